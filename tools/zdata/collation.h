#pragma once
// The order of the word index: the lookup's collation ranks (Azerbaijani alphabet order for code
// page 1254, byte values otherwise), made a true total order for sorting.
#include <QByteArray>
#include <cstdint>

namespace zdata {

// The rank the lookup gives one byte of a key: in code page 1254 a letter of the alphabet
// "ABCÇDEƏFGĞHXIİJKQLMNOÖPRSŞTUÜVYZabcçdeəfgğhxıijkqlmnoöprsştuüvyz" ranks 128 + its
// 1-based position there; every other byte ranks its own value.
int collationRank(bool is1254, std::uint8_t byte);

// The key with every byte replaced by its rank (all ranks fit a byte).
QByteArray rankString(bool is1254, const QByteArray& key);

// The sort order of keys: lexicographic on the ranks (a prefix first), ties broken by the raw
// bytes. Never the lookup's own comparison, which calls two different bytes of one rank equal.
bool keyLess(bool is1254, const QByteArray& a, const QByteArray& b);

} // namespace zdata
