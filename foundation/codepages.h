#pragma once
// Conversions between 8-bit text with an explicit code page and wide (UTF-16) text.
// In DecodeText code page 0 is the phonetic-transcription encoding and 1254 is Azerbaijani Latin with
// the schwa letters stored as 0xC6 (capital) and 0xE6 (small).
#include <QByteArray>
#include <QString>
#include <cstdint>

// 8-bit text of a code page to wide text, one code unit per byte; code page 0 means the
// locale's code page. An unknown code page gives the empty text. `flags` is not used.
QString AnsiToWideCP(const QByteArray& text, int codePage, int flags = 0);
QString AzLatinToWide(const QByteArray& text);
QString TranscriptionToWide(const QByteArray& text);
// 0: transcription, 1254: Azerbaijani Latin, else AnsiToWideCP.
QString DecodeText(const QByteArray& text, std::uint16_t codePage);
// Replaces every `from` by `to` in place.
void ReplaceWideChar(QString& text, QChar from, QChar to);
// Wide text to exactly one byte per UTF-16 code unit. Code page 0 means the locale's code page.
// A unit the code page lacks becomes its closest letter without diacritics, else '?'
// (a surrogate too); an unknown code page gives one '?' per unit.
QByteArray WideToAnsiCP(const QString& text, int codePage);
// The locale's ANSI code page: Turkic 1254, Cyrillic 1251, Central European 1250, else 1252.
int LocaleCodePage();
