/*
 * Converts single-byte Azerbaijani text. Cyrillic bytes become Latin bytes through one 256-entry
 * table, and case changes go through lower, upper and toggle tables for each alphabet. makeTable
 * applies each rule function to all 256 byte values at compile time, so every public call is one
 * lookup per byte. caseMode adds the sentence and title modes, which pick the upper or lower table
 * for each byte from the bytes before it.
 */
#include "foundation/AlphaCnv.h"

#include <array>

namespace {

using ByteTable = std::array<std::uint8_t, 256>;

// The rules of each alphabet, evaluated once into tables at compile time. The ranges
// 0xC0..0xDF and 0xE0..0xFF pair as whole blocks, 0xD7/0xF7 and 0xDF/0xFF included:
// dictionary keys were folded this way when the data was made.

constexpr std::uint8_t cyrLower(std::uint8_t c) {
    // A..Z and the whole 0xC0..0xDF block move up by 0x20, so 0xC1 becomes 0xE1; digits and
    // punctuation come back unchanged.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF)) return std::uint8_t(c + 0x20);
    if (c == 0xA8) return 0xB8; // Ё -> ё
    return c;
}

constexpr std::uint8_t cyrUpper(std::uint8_t c) {
    if ((c >= 'a' && c <= 'z') || c >= 0xE0) return std::uint8_t(c - 0x20);
    if (c == 0xB8) return 0xA8; // ё -> Ё
    return c;
}

// A byte that lowering changes was upper case; otherwise upper is tried, so 'a' gives 'A' and '5'
// stays '5'.
constexpr std::uint8_t cyrToggle(std::uint8_t c) {
    const std::uint8_t lower = cyrLower(c);
    return lower != c ? lower : cyrUpper(c);
}

// Azerbaijani Latin: I/ı (0x49/0xFD) and İ/i (0xDD/0x69) are separate letters.
constexpr std::uint8_t latLower(std::uint8_t c) {
    if (c == 'I') return 0xFD;
    if (c == 0xDD) return 'i';
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF)) return std::uint8_t(c + 0x20);
    return c;
}

constexpr std::uint8_t latUpper(std::uint8_t c) {
    if (c == 'i') return 0xDD;
    if (c == 0xFD) return 'I';
    if ((c >= 'a' && c <= 'z') || c >= 0xE0) return std::uint8_t(c - 0x20);
    return c;
}

// The byte's range picks the direction, so the dotted and dotless pairs swap: 'I' gives 0xFD and
// 'i' gives 0xDD.
constexpr std::uint8_t latToggle(std::uint8_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF)) return latLower(c);
    if ((c >= 'a' && c <= 'z') || c >= 0xE0) return latUpper(c);
    return c;
}

template <typename F> constexpr ByteTable makeTable(F f) {
    ByteTable t{};
    for (int c = 0; c < 256; ++c)
        t[std::size_t(c)] = f(std::uint8_t(c));
    return t;
}

struct CaseTables {
    ByteTable lower, upper, toggle;
};

constexpr CaseTables kCyr{makeTable(cyrLower), makeTable(cyrUpper), makeTable(cyrToggle)};
constexpr CaseTables kLat{makeTable(latLower), makeTable(latUpper), makeTable(latToggle)};

// Cyrillic letters 0xC0..0xFF of the Azerbaijani Cyrillic encoding to Azerbaijani Latin (1254).
constexpr std::array<std::uint8_t, 32> kCyrToLatUpper = {
    'A', 'B', 'V', 'Q', 'D', 'E', 'J',  'Z',  0xDD, 'Y', 'K', 'L', 'M',  'N', 'O',  'P',
    'R', 'S', 'T', 'U', 'F', 'X', 0xDC, 0xC7, 0xDE, 'H', 'C', 'I', 0xD0, 'G', 0xD6, 0xC6,
};
constexpr std::array<std::uint8_t, 32> kCyrToLatLower = {
    'a', 'b', 'v', 'q', 'd', 'e', 'j',  'z',  'i',  'y', 'k', 'l',  'm',  'n', 'o',  'p',
    'r', 's', 't', 'u', 'f', 'x', 0xFC, 0xE7, 0xFE, 'h', 'c', 0xFD, 0xF0, 'g', 0xF6, 0xE6,
};

// Bytes below 0xC0, 0xA8 and 0xB8 included, map to themselves; byte 0xC0 + c takes
// kCyrToLatUpper[c] and 0xE0 + c takes kCyrToLatLower[c].
constexpr ByteTable kCyrToLatin = [] {
    ByteTable t{};
    for (int c = 0; c < 0xC0; ++c)
        t[std::size_t(c)] = std::uint8_t(c);
    for (int c = 0; c < 32; ++c) {
        t[std::size_t(0xC0 + c)] = kCyrToLatUpper[std::size_t(c)];
        t[std::size_t(0xE0 + c)] = kCyrToLatLower[std::size_t(c)];
    }
    return t;
}();

// The result has the input's length, one looked-up byte per input byte; reading as unsigned char
// keeps bytes above 0x7F from indexing the table negatively.
QByteArray mapBytes(const QByteArray& text, const ByteTable& table) {
    QByteArray result(text.size(), Qt::Uninitialized);
    const auto* in = reinterpret_cast<const unsigned char*>(text.constData());
    auto* out = reinterpret_cast<unsigned char*>(result.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = table[in[i]];
    return result;
}

std::uint8_t charCase(const CaseTables& t, std::uint8_t c, std::uint8_t kind) {
    switch (kind) {
    case 1:
        return t.lower[c];
    case 2:
        return t.upper[c];
    case 4:
        return t.toggle[c];
    default:
        return c;
    }
}

bool isDelimiter(char c) {
    return c == '\t' || c == ' ' || c == ',' || c == '.' || c == ':' || c == ';';
}

QByteArray caseMode(const QByteArray& text, std::uint8_t mode, const CaseTables& t) {
    switch (mode) {
    case 1:
        return mapBytes(text, t.lower);
    case 2:
        return mapBytes(text, t.upper);
    case 4:
        return mapBytes(text, t.toggle);
    // Sentence mode: the first byte, and the first byte after '.', '!' or '?', are upper-cased and
    // the rest lowered. Delimiters pass through with the capital still pending, so "ab. cd" gives
    // "Ab. Cd"; any other byte, such as a newline or a quote, takes the capital itself.
    case 0: {
        QByteArray result(text.size(), Qt::Uninitialized);
        bool capitalDue = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char c = text[i];
            const auto u = static_cast<std::uint8_t>(c);
            if (i == 0 || capitalDue) {
                result[i] = char(t.upper[u]);
                if (!isDelimiter(c)) capitalDue = false;
            } else {
                result[i] = char(t.lower[u]);
            }
            // The flag is set after this byte's own case is chosen, so it applies from the next
            // byte on.
            if (c == '.' || c == '!' || c == '?') capitalDue = true;
        }
        return result;
    }
    // Title mode: a byte at the start or after a delimiter is upper-cased, so "ab,cd" gives
    // "Ab,Cd"; '!' and '?' start no word here.
    case 3: {
        QByteArray result(text.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const auto u = static_cast<std::uint8_t>(text[i]);
            const bool first = i == 0 || isDelimiter(text[i - 1]);
            result[i] = char(first ? t.upper[u] : t.lower[u]);
        }
        return result;
    }
    default:
        return text;
    }
}

} // namespace

QByteArray CyrToLatin(const QByteArray& text) {
    return mapBytes(text, kCyrToLatin);
}

std::uint8_t CyrCharCase(std::uint8_t c, std::uint8_t kind) {
    return charCase(kCyr, c, kind);
}

std::uint8_t LatCharCase(std::uint8_t c, std::uint8_t kind) {
    return charCase(kLat, c, kind);
}

// 0xA8 becomes 0xC5 and 0xB8 becomes 0xE5, an upper-block and a lower-block byte, so the folded
// letter keeps its case.
QByteArray FoldYo(const QByteArray& text) {
    QByteArray result = text;
    for (char& c : result) {
        if (c == '\xA8')
            c = '\xC5';
        else if (c == '\xB8')
            c = '\xE5';
    }
    return result;
}

QByteArray CyrCaseMode(const QByteArray& text, std::uint8_t mode) {
    return caseMode(text, mode, kCyr);
}

QByteArray LatCaseMode(const QByteArray& text, std::uint8_t mode) {
    return caseMode(text, mode, kLat);
}
