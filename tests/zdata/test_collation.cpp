// The order of the word index: Azerbaijani alphabet order for code page 1254, byte order otherwise.
#include "foundation/AlphaCnv.h"
#include "foundation/codepages.h"
#include "tests/zdata/zdatatest.h"
#include "tools/zdata/collation.h"

#include <QRandomGenerator>

#include <algorithm>

namespace {

QStringList headwordsInIndexOrder(const zdata::CompiledDictionary& d) {
    QStringList out;
    for (const auto& e : d.entries)
        out << DecodeText(e.Headword, std::uint16_t(d.descriptor.CodePage));
    return out;
}

QByteArray sourceOf(const QStringList& words, int codePage = 1254) {
    QByteArray body;
    for (const QString& w : words)
        body += "@ " + w.toUtf8() + "\n{s2}x\n";
    return zdatatest::source(body, codePage);
}

// The lookup's comparison of two keys: only the first differing byte counts (0 below, 1 equal, 2 above).
int lookupCompare(bool is1254, const QByteArray& a, const QByteArray& b) {
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    const int ra = i < a.size() ? zdata::collationRank(is1254, std::uint8_t(a[i])) : -1;
    const int rb = i < b.size() ? zdata::collationRank(is1254, std::uint8_t(b[i])) : -1;
    return ra < rb ? 0 : ra == rb ? 1 : 2;
}

} // namespace

TEST(Collation, AzerbaijaniWordsInAlphabetOrder) {
    // Every special letter in both cases, prefixes, equal keys (which keep their source order),
    // a letter outside the alphabet (W) and a digit.
    const QStringList source = {"zəng",  "Ala",  "çay",   "5 manat", "ılıq",   "almaz", "əl",
                                "web",   "iynə", "ala",   "qoğal",   "Çay",    "al",    "xalça",
                                "qız",   "üzüm", "kitab", "Əli",     "bal",    "şəhər", "ev",
                                "sakit", "alma", "öküz",  "fındıq",  "jurnal", "dağ",   "cəm",
                                "gül",   "hava", "lalə",  "ot",      "pul",    "un",    "yol"};
    const QStringList expected = {
        "5 manat", "web",  "al",  "Ala",    "ala", "alma",  "almaz", "bal",  "cəm",  "çay",    "Çay",   "dağ",
        "ev",      "əl",   "Əli", "fındıq", "gül", "hava",  "xalça", "ılıq", "iynə", "jurnal", "kitab", "qız",
        "qoğal",   "lalə", "ot",  "öküz",   "pul", "sakit", "şəhər", "un",   "üzüm", "yol",    "zəng"};
    const auto r = zdatatest::compile(sourceOf(source));
    ASSERT_TRUE(r.ok) << r.text().toStdString();
    EXPECT_EQ(headwordsInIndexOrder(r.dict), expected);
}

TEST(Collation, KeysAreTheLookupsUpperCase) {
    const auto r = zdatatest::compile(sourceOf({"fındıq", "iynə", "Əli", "şəhər"}));
    ASSERT_TRUE(r.ok) << r.text().toStdString();
    QStringList keys;
    for (const auto& e : r.dict.entries)
        keys << DecodeText(e.LookupKey, 1254);
    EXPECT_EQ(keys, QStringList({"ƏLİ", "FINDIQ", "İYNƏ", "ŞƏHƏR"}));
}

TEST(Collation, LookupExampleKeysAndCyrillicAndLatinByteOrder) {
    struct Case {
        int codePage;
        QByteArray body;
        QStringList expectedKeys;
    };
    const Case cases[] = {
        {1254,
         "@ b1 | BANKA\n{s2}x\n@ c | ÇAY\n{s2}x\n@ a | ABAD\n{s2}x\n@ b2 | BANK\n{s2}x\n@ b3 | "
         "BANK\n{s2}x\n@ d | C\n{s2}x\n",
         {"ABAD", "BANK", "BANK", "BANKA", "C", "ÇAY"}},
        // Code page 1252 compares bytes: Ç (0xC7) lies above Z.
        {1252, "@ c | ÇAY\n{s0}x\n@ z | ZZZ\n{s0}x\n@ a | ABAD\n{s0}x\n", {"ABAD", "ZZZ", "ÇAY"}},
        // Code page 1251: Ё (0xA8) below А (0xC0), Я last.
        {1251,
         "@ я\n{s11}x\n@ ёж\n{s11}x\n@ арбуз\n{s11}x\n@ Zebra\n{s11}x\n",
         {"ZEBRA", "ЁЖ", "АРБУЗ", "Я"}},
    };
    for (const Case& c : cases) {
        const auto r = zdatatest::compile(zdatatest::source(c.body, c.codePage));
        ASSERT_TRUE(r.ok) << r.text().toStdString();
        QStringList keys;
        for (const auto& e : r.dict.entries)
            keys << DecodeText(e.LookupKey, std::uint16_t(c.codePage));
        EXPECT_EQ(keys, c.expectedKeys) << c.codePage;
    }
}

TEST(Collation, BytesOfEqualRankAreOrderedByTheirValue) {
    // In code page 1254 Š (0x8A) has the rank of Ğ (0xD0): the lookup calls them equal.
    EXPECT_EQ(zdata::collationRank(true, 0x8A), zdata::collationRank(true, 0xD0));
    const auto r =
        zdatatest::compile(zdatatest::source("@ x | ŠB\n{s2}x\n@ y | ĞA\n{s2}x\n@ z | ŠA\n{s2}x\n"));
    ASSERT_TRUE(r.ok) << r.text().toStdString();
    QStringList keys;
    for (const auto& e : r.dict.entries)
        keys << DecodeText(e.LookupKey, 1254);
    EXPECT_EQ(keys, QStringList({"ŠA", "ĞA", "ŠB"}));
}

TEST(Collation, SortedKeysNeverLookDescendingToTheLookup) {
    // Random keys over bytes that include rank ties: no earlier key may compare above a later one.
    const QByteArray letters("ABCI\xDD\xC6\xD0\x8A\xC7\x81\x30 ", 12);
    QRandomGenerator rng(42);
    for (bool is1254 : {true, false}) {
        std::vector<QByteArray> keys;
        for (int i = 0; i < 400; ++i) {
            QByteArray k;
            for (int n = 1 + rng.bounded(4); n > 0; --n)
                k += letters[rng.bounded(int(letters.size()))];
            keys.push_back(k);
        }
        std::sort(keys.begin(), keys.end(), [is1254](const QByteArray& a, const QByteArray& b) {
            return zdata::keyLess(is1254, a, b);
        });
        for (size_t i = 0; i < keys.size(); ++i)
            for (size_t j = i + 1; j < keys.size(); ++j)
                ASSERT_NE(lookupCompare(is1254, keys[i], keys[j]), 2)
                    << keys[i].toHex().constData() << " " << keys[j].toHex().constData();
    }
}

TEST(Collation, RanksOfTheAlphabet) {
    EXPECT_EQ(zdata::collationRank(true, 'A'), 129);
    EXPECT_EQ(zdata::collationRank(true, 'Z'), 160);
    EXPECT_EQ(zdata::collationRank(true, 'a'), 161);
    EXPECT_EQ(zdata::collationRank(true, 'z'), 192);
    EXPECT_EQ(zdata::collationRank(true, 0xC6), 129 + 6); // Ə after E
    EXPECT_EQ(zdata::collationRank(true, 'W'), 'W');
    EXPECT_EQ(zdata::collationRank(false, 0xC7), 0xC7);
}
