#pragma once
// Pronunciations in a part's sound file (".snd"): a 142-byte header whose int32 at 138 is the
// sound count N, N scrambled 8-byte index entries (int32 offset from the end of the index, int32
// length), then the scrambled sounds, each a complete audio file.
#include <QByteArray>
#include <QString>

#include <cstdint>

class QIODevice;
class Vocabulary;

inline constexpr int SoundHeaderSize = 142;
inline constexpr int SoundCountOffset = 138;
inline constexpr int SoundIndexEntrySize = 8;

// The descrambled bytes of sound k (1-based) of a sound file; empty when the header, the index
// entry or the sound cannot be read, when k lies outside 1..N, or when the sound's length is 0.
// Every position is computed in 64 bits and checked against the file's size before anything is
// allocated.
QByteArray ReadSound(QIODevice& file, std::int32_t k);

// Why the sound file at `path` cannot be played from, for the user; empty when it can, and when
// there is none (a part without sounds has no sound file). Named: a file that cannot be opened,
// that is not a regular file (a folder), or whose header or index is cut short.
QString SoundFileDamage(const QString& path);

// Sound k of part `partId` of dictionary d: "DICT/" + base name + the part id in three digits +
// ".snd", found case-insensitively; empty when the file is missing or ReadSound is.
QByteArray LoadSound(const Vocabulary& vocabulary, int d, int partId, std::int32_t k);
