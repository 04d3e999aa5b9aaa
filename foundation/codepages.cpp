/*
 * Converts between 8-bit text and UTF-16 through lookup tables: a 256-entry forward table per code
 * page for decoding and a 65536-entry reverse table for encoding. Two forward tables and one
 * reverse table are built lazily from the platform's 1254 and 1251 tables with a few entries
 * patched. widen and narrow do the per-unit lookup, with a fast path over runs of ASCII. The
 * public functions pick the table from the code page number.
 */
#include "foundation/codepages.h"

#include "platform/codepages.h"

#include <array>
#include <cstring>
#include <memory>

namespace {

using ForwardTable = std::array<char16_t, 256>;
using ReverseTable = std::array<std::uint8_t, 65536>;

// Code page 1254 with the schwa letters in the places of Æ and æ.
const char16_t* azLatinTable() {
    // Built once on the first call by function-local static initialisation; every later call
    // returns the same array.
    static const ForwardTable table = [] {
        ForwardTable t;
        std::memcpy(t.data(), platform::tables::cp1254, sizeof(char16_t) * 256);
        t[0xC6] = u'\u018F';
        t[0xE6] = u'\u0259';
        return t;
    }();
    return table.data();
}

// Code page 1251 with 15 bytes standing for symbols of the phonetic alphabet.
const char16_t* transcriptionTable() {
    static const ForwardTable table = [] {
        ForwardTable t;
        std::memcpy(t.data(), platform::tables::cp1251, sizeof(char16_t) * 256);
        static constexpr struct {
            std::uint8_t byte;
            char16_t unit;
        } symbols[] = {
            {0x44, u'\u00F0'}, {0x4E, u'\u014B'}, {0x54, u'\u03B8'}, {0x53, u'\u0283'}, {0x5A, u'\u0292'},
            {0xC7, u'\u02CC'}, {0xF9, u'\u02D0'}, {0x41, u'\u0251'}, {0x51, u'\u00E6'}, {0xAB, u'\u0259'},
            {0x45, u'\u025B'}, {0x49, u'\u026A'}, {0x8D, u'\u0254'}, {0xC3, u'\u028C'}, {0xC8, u'\u0027'},
        };
        for (const auto& s : symbols)
            t[s.byte] = s.unit;
        return t;
    }();
    return table.data();
}

// The 1254 reverse table with Ə and ə going to 0xC6 and 0xE6.
const std::uint8_t* azLatinReverse() {
    // The 64 KiB table is built once on the heap from the platform's 1254 reverse table before the
    // two schwa entries are patched.
    static const std::unique_ptr<ReverseTable> table = [] {
        auto t = std::make_unique<ReverseTable>();
        std::memcpy(t->data(), platform::UnicodeToCodePage(1254), t->size());
        (*t)[0x018F] = 0xC6;
        (*t)[0x0259] = 0xE6;
        return t;
    }();
    return table->data();
}

// Bit 7 of each of eight bytes: a word ANDed with it is zero exactly when all eight bytes are
// below 0x80.
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Byte-to-unit through a table. In the tables whose ASCII half is the identity, blocks of
// plain ASCII skip the lookup and widen directly (a loop the compiler vectorises).
QString widen(const QByteArray& text, const char16_t* table, bool asciiIsIdentity) {
    const qsizetype n = text.size();
    if (n == 0) return {};
    QString result(n, Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(result.data());
    const auto* in = reinterpret_cast<const unsigned char*>(text.constData());
    qsizetype i = 0;
    if (asciiIsIdentity) {
        // Sixteen bytes per block, read as two unaligned words through memcpy; for 20 bytes, one
        // block runs here and the last 4 go through the tail loop.
        for (; i + 16 <= n; i += 16) {
            std::uint64_t a, b;
            std::memcpy(&a, in + i, 8);
            std::memcpy(&b, in + i + 8, 8);
            if (((a | b) & kHighBits) == 0) {
                for (int k = 0; k < 16; ++k)
                    out[i + k] = in[i + k];
            } else {
                for (int k = 0; k < 16; ++k)
                    out[i + k] = table[in[i + k]];
            }
        }
    }
    // The tail, or the whole text when the ASCII half is not the identity and every byte must go
    // through the table.
    for (; i < n; ++i)
        out[i] = table[in[i]];
    return result;
}

// Unit-to-byte through a 65536-entry table; ASCII maps to itself in every code page here.
QByteArray narrow(const QString& text, const std::uint8_t* table) {
    const qsizetype n = text.size();
    QByteArray result(n, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(result.data());
    const auto* in = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype i = 0;
    // Eight units per block: OR-ing them gives a value below 0x80 only when every unit is ASCII,
    // and such units are copied as their own byte.
    for (; i + 8 <= n; i += 8) {
        char16_t any = 0;
        for (int k = 0; k < 8; ++k)
            any |= in[i + k];
        if (any < 0x80) {
            for (int k = 0; k < 8; ++k)
                out[i + k] = static_cast<unsigned char>(in[i + k]);
        } else {
            for (int k = 0; k < 8; ++k)
                out[i + k] = table[in[i + k]];
        }
    }
    for (; i < n; ++i)
        out[i] = table[in[i]];
    return result;
}

} // namespace

QString AnsiToWideCP(const QByteArray& text, int codePage, int /*flags*/) {
    if (codePage == 0) codePage = LocaleCodePage();
    const char16_t* table = platform::CodePageToUnicode(codePage);
    if (!table) return {};
    return widen(text, table, true);
}

QString AzLatinToWide(const QByteArray& text) {
    return widen(text, azLatinTable(), true);
}

QString TranscriptionToWide(const QByteArray& text) {
    // False because the transcription table replaces several ASCII bytes, so the fast path would
    // skip those replacements.
    return widen(text, transcriptionTable(), false);
}

QString DecodeText(const QByteArray& text, std::uint16_t codePage) {
    switch (codePage) {
    // Code page 0 means the transcription encoding here, not the locale's code page as in
    // AnsiToWideCP.
    case 0:
        return TranscriptionToWide(text);
    case 1254:
        return AzLatinToWide(text);
    default:
        return AnsiToWideCP(text, codePage, 0);
    }
}

void ReplaceWideChar(QString& text, QChar from, QChar to) {
    if (from == to) return;
    text.replace(from, to);
}

QByteArray WideToAnsiCP(const QString& text, int codePage) {
    if (codePage == 0) codePage = LocaleCodePage();
    // 1254 takes the patched reverse table so that the schwa letters encode to 0xC6 and 0xE6.
    const std::uint8_t* table = codePage == 1254 ? azLatinReverse() : platform::UnicodeToCodePage(codePage);
    // One '?' per UTF-16 unit keeps the output as long as the input.
    if (!table) return QByteArray(text.size(), '?');
    return narrow(text, table);
}

int LocaleCodePage() {
    return platform::SystemCodePage();
}
