#pragma once
// Azerbaijani Cyrillic (code page 1251 positions) to Latin (1254 with schwa bytes), and case modes.
#include <QByteArray>
#include <cstdint>

QByteArray CyrToLatin(const QByteArray& text);
// kind: 1 lower, 2 upper, 4 toggle; any other kind returns the byte unchanged.
std::uint8_t CyrCharCase(std::uint8_t c, std::uint8_t kind);
std::uint8_t LatCharCase(std::uint8_t c, std::uint8_t kind);
QByteArray FoldYo(const QByteArray& text);
// mode: 0 sentence, 1 lower, 2 upper, 3 title, 4 toggle; any other mode returns the text unchanged.
QByteArray CyrCaseMode(const QByteArray& text, std::uint8_t mode);
QByteArray LatCaseMode(const QByteArray& text, std::uint8_t mode);
