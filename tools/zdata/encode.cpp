/*
 * Converts Unicode text into the programs' 8-bit byte encodings and refuses anything that would
 * not decode back unchanged. encodeStrict round-trips text through WideToAnsiCP and DecodeText.
 * encodeCyrLetters builds on encodeStrict: it maps code page 1254 bytes to Cyrillic letter bytes
 * through a table inverted from CyrToLatin, then checks the way back. encodePartCaption picks one
 * of the two per language index and joins the variants with markers. articleStyleEncoding serves a
 * fixed per-style table, and TextEncoder keeps one byte lookup table per code page behind a mutex.
 */
#include "tools/zdata/encode.h"

#include "foundation/AlphaCnv.h"
#include "foundation/codepages.h"
#include "foundation/langdata.h"

#include <map>
#include <memory>
#include <mutex>

namespace zdata {

namespace {

// Indexed by article style. An entry whose language id is 0 makes articleTextCodePage return 0,
// whatever its code page.
constexpr StyleEncoding kStyles[ArticleStyleCount] = {
    {1252, 1033}, {1252, 1033}, {1254, 1068}, {1251, 0},    {1252, 1033}, {1252, 1033}, {1251, 0},
    {1254, 1033}, {1251, 1031}, {1254, 1068}, {1254, 1068}, {1251, 1049}, {1251, 1049}, {0, 0},
    {1252, 1031}, {0, 0},       {1251, 1049}, {1251, 1049}, {1251, 1049}, {0, 0},       {0, 0},
};

// Cyrillic letter byte for each Latin byte that CyrToLatin produces from 0xC0..0xFF; -1 elsewhere.
std::array<int, 256> cyrInverse() {
    std::array<int, 256> inv;
    inv.fill(-1);
    for (int c = 0xC0; c <= 0xFF; ++c) {
        const QByteArray lat = CyrToLatin(QByteArray(1, char(c)));
        // Only single-byte results are inverted, and the lowest Cyrillic byte claims a Latin byte
        // when two map to it. Latin bytes that no Cyrillic byte produces stay -1.
        if (lat.size() == 1 && inv[std::uint8_t(lat[0])] < 0) inv[std::uint8_t(lat[0])] = c;
    }
    return inv;
}

} // namespace

StyleEncoding articleStyleEncoding(int style) {
    // Out-of-range styles get {0, 0}, which articleTextCodePage then reports as 0.
    if (style < 0 || style >= ArticleStyleCount) return {0, 0};
    return kStyles[style];
}

int articleTextCodePage(int style) {
    const StyleEncoding s = articleStyleEncoding(style);
    // Example: style 3 is {1251, 0}, so the result is 0 despite its code page; style 2 is {1254,
    // 1068} and gives 1254.
    return s.lcid == 0 ? 0 : s.codePage;
}

QString describeChar(QChar c) {
    // The code is padded to at least four upper-case hex digits, so a character at 0xE9 gives
    // U+00E9.
    const QString hex = QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    // Non-printable characters are shown by their code alone.
    if (c.isPrint()) return QStringLiteral("'%1' (%2)").arg(c).arg(hex);
    return hex;
}

bool encodeStrict(const QString& text, int codePage, QByteArray& out, QString* bad) {
    // Only these four code pages are accepted; anything else, including 0, fails before any
    // conversion.
    if (codePage != 1250 && codePage != 1251 && codePage != 1252 && codePage != 1254) {
        if (bad) *bad = QStringLiteral("code page %1 (use 1250, 1251, 1252 or 1254)").arg(codePage);
        return false;
    }
    out = WideToAnsiCP(text, codePage);
    const QString back = DecodeText(out, std::uint16_t(codePage));
    // The size test ensures each character became exactly one byte, so byte and character
    // positions line up for callers such as encodeCyrLetters.
    if (back == text && out.size() == text.size()) return true;
    // Finds the first character that decoding did not give back, so that it can be named in *bad.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i >= back.size() || back[i] != text[i]) {
            if (bad)
                *bad =
                    QStringLiteral("%1, which code page %2 lacks").arg(describeChar(text[i])).arg(codePage);
            return false;
        }
    }
    // Reached when the decoded text matches over the whole length of text but is longer, or when
    // the sizes differ even though the text survives.
    if (bad) *bad = QStringLiteral("text that code page %1 cannot hold").arg(codePage);
    return false;
}

bool encodeCyrLetters(const QString& latin, QByteArray& out, QString* bad) {
    // Built once, on the first call.
    static const std::array<int, 256> inv = cyrInverse();
    QByteArray lat;
    // Going through code page 1254 first makes each character one byte, which the table below
    // looks up by its value.
    if (!encodeStrict(latin, 1254, lat, bad)) return false;
    out.resize(lat.size());
    for (qsizetype i = 0; i < lat.size(); ++i) {
        const std::uint8_t b = std::uint8_t(lat[i]);
        // Bytes that have a Cyrillic preimage are replaced. Other bytes below 0xC0 pass through
        // unchanged. A high byte without a preimage cannot be represented.
        if (inv[b] >= 0)
            out[i] = char(inv[b]);
        else if (b < 0xC0)
            out[i] = char(b);
        else {
            if (bad)
                *bad = QStringLiteral("%1, which the Azerbaijani Cyrillic letter encoding lacks")
                           .arg(describeChar(latin[i]));
            return false;
        }
    }
    // The final round trip catches any replaced or passed-through byte that CyrToLatin does not
    // turn back into the original Latin byte.
    if (CyrToLatin(out) != lat) {
        if (bad) *bad = QStringLiteral("text that does not come back through the Cyrillic letter encoding");
        return false;
    }
    return true;
}

bool encodePartCaption(const QString& plain, const QMap<int, QString>& variants, QByteArray& out,
                       QString* bad) {
    out.clear();
    // Without variants the caption is the plain text alone, with no markers.
    if (variants.isEmpty()) return encodeCyrLetters(plain, out, bad);
    for (auto it = variants.begin(); it != variants.end(); ++it) {
        const int k = it.key();
        // Each key must be an index into LangCodePages.
        if (k < 0 || k >= int(LangCodePages.size())) {
            if (bad) *bad = QStringLiteral("language index %1 outside 0..4").arg(k);
            return false;
        }
        // A zero character would look like the 0x00 that opens the next variant, so it is refused.
        if (it.value().contains(QChar(0))) {
            if (bad) *bad = QStringLiteral("a zero character");
            return false;
        }
        QByteArray text;
        // Index 0 uses the Cyrillic letter encoding and the others use their code page. QMap
        // iterates in ascending key order, so {0: a, 2: b} gives 00 01 <bytes of a> 00 03 <bytes
        // of b>.
        const bool ok = k == 0 ? encodeCyrLetters(it.value(), text, bad)
                               : encodeStrict(it.value(), LangCodePages[size_t(k)], text, bad);
        if (!ok) return false;
        out += '\0';
        out += char(k + 1);
        out += text;
    }
    return true;
}

// Every one of the 65536 UTF-16 units starts at -1, meaning no byte.
TextEncoder::TextEncoder(int codePage) : table_(65536, -1) {
    for (int b = 255; b >= 0; --b) { // the lowest byte wins where two decode alike
        const QString w = DecodeText(QByteArray(1, char(b)), std::uint16_t(codePage));
        // Bytes that decode to nothing or to several units are left out.
        if (w.size() == 1) table_[w[0].unicode()] = std::int16_t(b);
    }
}

const TextEncoder& TextEncoder::forCodePage(int codePage) {
    // Encoders are created lazily, one per code page, and are never freed, so a returned reference
    // stays valid. The mutex serialises both creation and lookup.
    static std::mutex lock;
    static std::map<int, std::unique_ptr<TextEncoder>> encoders;
    std::lock_guard<std::mutex> guard(lock);
    auto& e = encoders[codePage];
    if (!e) e.reset(new TextEncoder(codePage));
    return *e;
}

} // namespace zdata
