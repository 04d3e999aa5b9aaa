#pragma once
// Text into the programs' 8-bit encodings, strictly: a character that would not come back
// unchanged through the programs' own decoding is reported, never replaced.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace zdata {

// Code page and language id of the article styles 0..20 (the programs' built-in table).
// Text in a style whose language id is 0 is in the transcription encoding.
struct StyleEncoding {
    int codePage;
    int lcid;
};
inline constexpr int ArticleStyleCount = 21;
StyleEncoding articleStyleEncoding(int style);
// The DecodeText code page of text in `style`: 0 (transcription) when its language id is 0.
int articleTextCodePage(int style);

// `text` in `codePage` (1250, 1251, 1252 or 1254) through the programs' WideToAnsiCP. False when
// a character does not survive the way back through DecodeText; *bad then describes it.
bool encodeStrict(const QString& text, int codePage, QByteArray& out, QString* bad);

// Azerbaijani Latin text in the Cyrillic letter encoding that CyrToLatin turns back into it.
bool encodeCyrLetters(const QString& latin, QByteArray& out, QString* bad);

// A part caption: one text (`plain`, no markers) or variants by interface-language index 0..4,
// each introduced by 0x00 and index + 1. Azerbaijani in the Cyrillic letter encoding, the others
// in their language's code page.
bool encodePartCaption(const QString& plain, const QMap<int, QString>& variants, QByteArray& out,
                       QString* bad);

// Describes a character for messages: "'ş' (U+015F)".
QString describeChar(QChar c);

// Per code unit inverse of DecodeText for one code page (0 = transcription): the byte that
// decodes to the unit, or -1. Built once from the programs' decoder.
class TextEncoder {
public:
    static const TextEncoder& forCodePage(int codePage);
    int byteOf(char16_t unit) const { return table_[unit]; }

private:
    explicit TextEncoder(int codePage);
    std::vector<std::int16_t> table_;
};

} // namespace zdata
