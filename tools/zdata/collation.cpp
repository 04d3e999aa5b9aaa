/*
 * Gives each byte of a key a collation rank: in code page 1254 from a 256-entry table built at
 * compile time out of the 64-byte alphabet, in other code pages the byte itself. keyLess compares
 * rank by rank and then falls back to raw bytes, so distinct keys of equal rank still get a fixed
 * order. rankString lets a caller compute the ranks once and sort on them.
 */
#include "tools/zdata/collation.h"

#include <algorithm>
#include <array>

namespace zdata {

namespace {

// The alphabet in code page 1254, schwa as 0xC6/0xE6.
constexpr std::uint8_t kAlphabet[64] = {
    'A', 'B', 'C', 0xC7, 'D', 'E',  0xC6, 'F', 'G', 0xD0, 'H', 'X', 'I',  0xDD, 'J', 'K',
    'Q', 'L', 'M', 'N',  'O', 0xD6, 'P',  'R', 'S', 0xDE, 'T', 'U', 0xDC, 'V',  'Y', 'Z',
    'a', 'b', 'c', 0xE7, 'd', 'e',  0xE6, 'f', 'g', 0xF0, 'h', 'x', 0xFD, 'i',  'j', 'k',
    'q', 'l', 'm', 'n',  'o', 0xF6, 'p',  'r', 's', 0xFE, 't', 'u', 0xFC, 'v',  'y', 'z',
};

// The table starts as the identity, then alphabet index i gets rank 129 + i (129..192). Walking
// downward writes the lowest index last, so a byte listed twice keeps its first position. Bytes
// outside the alphabet keep their own value and may share a rank with a letter.
constexpr std::array<std::uint8_t, 256> makeRanks() {
    std::array<std::uint8_t, 256> r{};
    for (int b = 0; b < 256; ++b)
        r[size_t(b)] = std::uint8_t(b);
    for (int i = 63; i >= 0; --i)
        r[kAlphabet[i]] = std::uint8_t(129 + i); // first occurrence wins
    return r;
}

constexpr std::array<std::uint8_t, 256> kRanks1254 = makeRanks();

// Bytes are compared as unsigned. As plain char, bytes from 0x80 up could sort before ASCII.
bool bytesLess(const QByteArray& a, const QByteArray& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return std::uint8_t(x) < std::uint8_t(y); });
}

} // namespace

// Bytes outside code page 1254's table rank as their own value, 0..255.
int collationRank(bool is1254, std::uint8_t byte) {
    return is1254 ? kRanks1254[byte] : byte;
}

QByteArray rankString(bool is1254, const QByteArray& key) {
    if (!is1254) return key;
    QByteArray r(key.size(), '\0');
    for (qsizetype i = 0; i < key.size(); ++i)
        r[i] = char(kRanks1254[std::uint8_t(key[i])]);
    return r;
}

bool keyLess(bool is1254, const QByteArray& a, const QByteArray& b) {
    if (is1254) {
        const qsizetype n = std::min(a.size(), b.size());
        for (qsizetype i = 0; i < n; ++i) {
            const std::uint8_t ra = kRanks1254[std::uint8_t(a[i])], rb = kRanks1254[std::uint8_t(b[i])];
            if (ra != rb) return ra < rb;
        }
        // When one key is a prefix of the other in ranks, the shorter comes first. Equal lengths
        // with equal ranks fall through to the raw bytes, so two keys that differ only in equally
        // ranked bytes still order.
        if (a.size() != b.size()) return a.size() < b.size();
    }
    // Outside 1254 the order is purely unsigned bytes, prefix first.
    return bytesLess(a, b);
}

} // namespace zdata
