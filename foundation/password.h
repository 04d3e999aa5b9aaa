#pragma once
// One-byte XOR scrambling of the data files, and the packed-archive reader.
#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>

class QIODevice;

// Key of the dictionary files, the game files and the packed archive.
inline constexpr std::uint8_t DictionaryKey = 0x5A;
// Key of the interface-language files and the credits text.
inline constexpr std::uint8_t LangFileKey = 0xA7;

// XOR of the first `length` bytes of `buffer` with `key`; length <= 0 changes nothing.
void XorBuffer(void* buffer, int length, std::uint8_t key);
inline void XorBuffer(QByteArray& buffer, std::uint8_t key) { XorBuffer(buffer.data(), int(buffer.size()), key); }
