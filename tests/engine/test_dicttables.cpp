// Records, compiled-in descriptors, collation and the lookup's bisection, without files.
#include "engine/dicttables.h"
#include "tools/zdata/collation.h"
#include "tools/zdata/formats.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copies the bytes up to the first NUL unchanged, with no conversion, so the escapes in the cases
// below reach CompareKeys as the raw bytes they spell.
QByteArray cp1254(const char* hexOrText) {
    return QByteArray(hexOrText);
}

TEST(Descriptors, CompiledInTableMatchesTheDataWriter) {
    // Two independent writers of the same ten records: they must agree to the byte.
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        QByteArray mine(DescriptorSize, '\0');
        // DefaultDescriptors is indexed from 0, while builtinDescriptor takes the numbers 1 to 10,
        // hence n - 1.
        DefaultDescriptors()[size_t(n - 1)].toBytes(mine.data());
        // Comparing the hex forms makes a failure print both records legibly, byte by byte.
        EXPECT_EQ(mine.toHex(), zdata::descriptorBytes(zdata::builtinDescriptor(n)).toHex());
    }
}

TEST(Descriptors, FieldsRoundTripToTheByte) {
    // Every byte of a record survives, the carried padding and reserved fields included.
    QByteArray record(DescriptorSize, '\0');
    // Multiplying by the odd 37 gives every byte in any run of 256 a different value (bytes 0, 1
    // and 2 are 11, 48 and 85), so a field read from or written to a shifted offset cannot go
    // unnoticed.
    for (int i = 0; i < DescriptorSize; ++i)
        record[i] = char((i * 37 + 11) & 0xFF);
    const DictionaryDescriptor d = DictionaryDescriptor::fromBytes(record.constData());
    QByteArray back(DescriptorSize, '\0');
    d.toBytes(back.data());
    EXPECT_EQ(back, record);
}

TEST(Descriptors, IconSizeIsClampedToItsField) {
    struct Case {
        std::int32_t size;
        int expected;
    } cases[] = {{0, 0}, {1, 1}, {4000, 4000}, {4001, 4000}, {0x7FFFFFFF, 4000}, {-1, 0}, {INT32_MIN, 0}};
    for (const Case& c : cases) {
        DictionaryDescriptor d;
        d.IconSize = c.size;
        EXPECT_EQ(d.iconBytes().size(), c.expected) << c.size;
    }
}

TEST(Descriptors, LengthBytesAreClampedToTheirFields) {
    QByteArray record = zdata::descriptorBytes(zdata::builtinDescriptor(1));
    record[61] = char(255);  // BaseName length above 60
    record[200] = char(200); // KeyboardLayout length above 8
    const DictionaryDescriptor d = DictionaryDescriptor::fromBytes(record.constData());
    // The length byte of 255 is cut to the 60-byte field, and the one of 200 to the 8-byte layout
    // field.
    EXPECT_EQ(d.baseNameText().size(), 60);
    EXPECT_EQ(d.keyboardLayoutText().size(), 8);
}

TEST(Descriptors, SafeBaseNames) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"vcl_ea", true}, {"", true},    {"a.b", true}, {"..", false},  {"../x", false}, {"a/b", false},
        {"a\\b", false},  {"x*", false}, {"x?", false}, {"[x]", false}, {"..x", false},
    };
    // An empty name and a dot inside a name pass. A leading "..", even without a separator as in
    // "..x", fails, and so does either slash, a wildcard or a bracket.
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeBaseName(QByteArray(c.name)), c.safe) << c.name;
    // The explicit length 3 keeps the embedded NUL, which the const char* constructor used in the
    // cases would stop at.
    EXPECT_FALSE(IsSafeBaseName(QByteArray("a\0b", 3)));
}

TEST(Records, WordEntryFieldsAsWritten) {
    zdata::WordEntryRec rec;
    rec.Headword = "bank II";
    rec.LookupKey = "BANK";
    rec.ArticleOffset = 123456;
    // The negative length and a part id above 127 show that the fields keep their sign and their
    // full width through the writer and the reader.
    rec.ArticleLength = -7;
    rec.PartId = 200;
    const QByteArray bytes = zdata::wordEntryBytes(rec);
    ASSERT_EQ(bytes.size(), WordEntrySize);
    WordEntry e;
    std::memcpy(e.raw.data(), bytes.constData(), WordEntrySize);
    EXPECT_EQ(e.Headword(), QByteArray("bank II"));
    EXPECT_EQ(e.LookupKey(), QByteArray("BANK"));
    // EntryKey gives the lookup key, not the headword.
    EXPECT_EQ(EntryKey(e), QByteArray("BANK"));
    EXPECT_EQ(e.ArticleOffset(), 123456);
    EXPECT_EQ(e.ArticleLength(), -7);
    EXPECT_EQ(e.PartId(), 200);
    // A length byte above the field is clamped.
    e.raw[0] = char(255);
    // Offsets 0 and 31 hold the length bytes of the headword and the lookup key. Each length of
    // 255 is cut to its field (30 and 32 bytes), and keyLength follows the cut value.
    e.raw[31] = char(255);
    EXPECT_EQ(e.Headword().size(), 30);
    EXPECT_EQ(e.LookupKey().size(), 32);
    EXPECT_EQ(e.keyLength(), 32);
}

TEST(Records, PartHeaderFieldsAndGlyphClamps) {
    zdata::PartHeaderRec rec;
    rec.PartCaption = "main";
    rec.EntryCount = 42;
    rec.PartLCID = 1068;
    rec.PartId = 7;
    rec.ButtonGlyph = QByteArray(100, 'b');
    rec.GridGlyph = QByteArray(50, 'g');
    QByteArray bytes = zdata::partHeaderBytes(rec);
    ASSERT_EQ(bytes.size(), SubVoclHeaderSize);
    SubVoclHeader h;
    std::memcpy(h.raw.data(), bytes.constData(), SubVoclHeaderSize);
    EXPECT_EQ(h.PartCaption(), QByteArray("main"));
    EXPECT_EQ(h.EntryCount(), 42);
    EXPECT_EQ(h.PartLCID(), 1068);
    EXPECT_EQ(h.PartId(), 7);
    EXPECT_EQ(h.ButtonGlyph(), QByteArray(100, 'b'));
    EXPECT_EQ(h.GridGlyph(), QByteArray(50, 'g'));
    // Sizes at the limit of their 16-bit fields are cut to the glyph fields.
    h.raw[291] = char(0xFF);
    h.raw[292] = char(0xFF);
    // The size bytes of the two glyphs are 4002 bytes apart, which is two size bytes plus the
    // 4000-byte button glyph field. A size of 0xFFFF is cut to 4000 for the button glyph and to
    // 3000 for the grid glyph.
    h.raw[4293] = char(0xFF);
    h.raw[4294] = char(0xFF);
    EXPECT_EQ(h.ButtonGlyph().size(), 4000);
    EXPECT_EQ(h.GridGlyph().size(), 3000);
}

// With is1254, A to Z and the inserted letters take ranks 129 to 160, and lowercase takes 161 to
// 192. The byte 0xC7 ranks 132, right after C at 131. Bytes outside the alphabet keep their own
// value (W gives 87, 0 gives 48), and 0x81 shares A's rank of 129. Without is1254 a byte ranks as
// its value. Only the first byte of "ABC" counts.
TEST(Collation, RanksOfTheAzerbaijaniAlphabet) {
    struct Case {
        const char* c;
        bool is1254;
        int rank;
    } cases[] = {
        {"A", true, 129},    {"Z", true, 160},     {"a", true, 161},    {"z", true, 192}, {"C", true, 131},
        {"\xC7", true, 132}, {"\xC6", true, 135},  {"\xE6", true, 167}, {"I", true, 141}, {"\xDD", true, 142},
        {"\xFD", true, 173}, {"i", true, 174},     {"W", true, 87},     {"0", true, 48},  {"\x81", true, 129},
        {"A", false, 65},    {"\xC7", false, 199}, {"ABC", true, 129},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollationRank(c.is1254, QByteArray(c.c)), c.rank) << c.c;
    // An empty key has no first byte and ranks -1.
    EXPECT_EQ(CollationRank(true, QByteArray()), -1);
    // Every byte ranks as the data writer ranks it.
    for (int b = 0; b < 256; ++b)
        for (bool is1254 : {false, true})
            EXPECT_EQ(CollationRankOfByte(is1254, std::uint8_t(b)),
                      zdata::collationRank(is1254, std::uint8_t(b)));
}

// The results read 0 when a sorts first, 2 when it sorts after and 1 when the two are equal. A key
// that is a prefix of the other sorts first. "\xC7AY" against "ZZZ" flips with the table: 132 is
// below 160, but 199 is above 90. W ranks 87 against A's 129 under is1254, yet 87 is above 65 as
// plain bytes. For "ABZ" against "ACA" the second byte decides, so the Z is never looked at.
TEST(Collation, CompareKeysLooksAtTheFirstDifferingByteOnly) {
    struct Case {
        const char* a;
        const char* b;
        bool is1254;
        int result;
    } cases[] = {
        {"BANK", "BANKA", true, 0},
        {"BANKA", "BANK", true, 2},
        {"BANK", "BANK", true, 1},
        {"", "", true, 1},
        {"", "A", true, 0},
        {"C", "\xC7", true, 0},
        {"C", "\xC7", false, 0},
        {"\xC7"
         "AY",
         "ZZZ", true, 0},
        {"\xC7"
         "AY",
         "ZZZ", false, 2},
        {"W", "A", true, 0},
        {"W", "A", false, 2},
        {"\x81", "A", true, 1}, // equal rank, different bytes
        {"ABZ", "ACA", true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareKeys(c.is1254, cp1254(c.a), cp1254(c.b)), c.result) << c.a << " / " << c.b;
}

int findIn(const QList<QByteArray>& keys, const QByteArray& query, bool is1254) {
    // FindKeyRow asks for rows 1 to count through the callback, which maps each row to keys[i - 1]
    // and hands back its bytes and length.
    return FindKeyRow(is1254, query, int(keys.size()), [&](int i, const std::uint8_t*& k, int& n) {
        k = reinterpret_cast<const std::uint8_t*>(keys[i - 1].constData());
        n = int(keys[i - 1].size());
    });
}

TEST(Collation, BisectionPicksTheRowOfThePart) {
    const QList<QByteArray> keys{"ABAD", "BANK", "BANK", "BANKA",
                                 "\xC7"
                                 "AY"};
    struct Case {
        const char* query;
        int row;
    } cases[] = {{"A", 0},
                 {"BANK", 2},
                 {"BANKAS", 4},
                 {"C", 4},
                 {"ZZZ", 4},
                 {"0", 0},
                 {"ABAD", 0},
                 {"ABA", 0},
                 {"B", 1},
                 {"BANKA", 3},
                 {"\xC7", 4},
                 {"\xC7"
                  "AY",
                  4},
                 {"AC", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(findIn(keys, QByteArray(c.query), true), c.row) << c.query;
    // One key: every query gives row 0.
    EXPECT_EQ(findIn({"M"}, "A", true), 0);
    EXPECT_EQ(findIn({"M"}, "Z", true), 0);
}

TEST(BitSet, BitsAsStored) {
    // Bit b lives in byte b / 8 under the mask 1 << (b % 8). So 9 sets 0x02 in byte 1, and 255
    // sets 0x80 in byte 31.
    BitSet256 s = BitSet256::of({0, 9, 255});
    EXPECT_EQ(s.bits[0], 0x01);
    EXPECT_EQ(s.bits[1], 0x02);
    EXPECT_EQ(s.bits[31], 0x80);
    EXPECT_TRUE(s.contains(9));
    EXPECT_FALSE(s.contains(8));
    // An index outside 0 to 255 is reported absent instead of reaching outside the 32 bytes.
    EXPECT_FALSE(s.contains(-1));
    EXPECT_FALSE(s.contains(256));
    s.toggle(9);
    EXPECT_FALSE(s.contains(9));
    s.remove(0);
    s.remove(255);
    EXPECT_TRUE(s.empty());
}

TEST(Tables, CheckedAccessRejectsEveryOutsideIndex) {
    DictionaryTables t;
    // Default tables hold no parts, so even index 0 is refused. -1 and 256 lie outside any byte
    // part id.
    EXPECT_EQ(t.partPosition(0), -1);
    EXPECT_EQ(t.partPosition(-1), -1);
    EXPECT_EQ(t.partPosition(256), -1);
    EXPECT_EQ(t.entryIndex(0, 1), -1);
    EXPECT_EQ(t.entry(0), nullptr);
    EXPECT_EQ(t.entry(-1), nullptr);
    EXPECT_EQ(t.partHeader(0), nullptr);
    EXPECT_EQ(t.partEntryCount(0), 0);
}

// The word index as ReadDictionaryTables keeps it: the entries of the switched-on parts in file
// order, each part's ordinals mapped to them. Enough entries for many read pieces, parts in runs
// of every length, so that kept and dropped entries meet at every place of a piece.
TEST(Tables, ReadKeepsTheSwitchedOnPartsInFileOrder) {
    constexpr int Count = 20011;
    QVector<zdata::WordEntryRec> entries;
    std::array<int, 3> perPart{};
    std::uint32_t random = 7;
    for (int i = 0; i < Count;) {
        // A fixed linear congruential step from the seed 7, so every run builds the same entries.
        random = random * 1103515245u + 12345u;
        const std::uint8_t part = std::uint8_t((random >> 16) % 3);
        // Bits 16 and up choose the part (0 to 2), and bits 8 and up choose a run length of 1 to
        // 40. A run is cut short at Count.
        for (int run = int((random >> 8) % 40) + 1; run > 0 && i < Count; --run, ++i) {
            zdata::WordEntryRec e;
            e.Headword = "w" + QByteArray::number(i);
            e.LookupKey = e.Headword.toUpper();
            e.ArticleOffset = i;
            e.PartId = part;
            entries << e;
            // perPart becomes each part header's EntryCount, the number of ordinals a part's list
            // must have.
            ++perPart[part];
        }
    }
    zdata::PartBits parts{};
    for (int p = 0; p < 3; ++p)
        zdata::setPartBit(parts, p);
    // All three parts are marked in the file, so only the enabled set passed to
    // ReadDictionaryTables decides which entries are kept.
    const QByteArray file = zdata::wordIndexFile(2, parts, entries);
    // Builds each part's header with the writer, carrying just the id and the part's full count,
    // and reports success for every id.
    auto readPartHeader = [&](int partId, SubVoclHeader& h) {
        zdata::PartHeaderRec rec;
        rec.PartId = std::uint8_t(partId);
        rec.EntryCount = perPart[size_t(partId)];
        const QByteArray bytes = zdata::partHeaderBytes(rec);
        std::memcpy(h.raw.data(), bytes.constData(), SubVoclHeaderSize);
        return true;
    };

    struct Case {
        const char* name;
        qsizetype bytes; // of the file
        BitSet256 enabled;
        TablesStatus status;
    } const cases[] = {
        {"every part", file.size(), BitSet256::of({0, 1, 2}), TablesStatus::Loaded},
        {"parts 0 and 2", file.size(), BitSet256::of({0, 2}), TablesStatus::Loaded},
        {"part 1", file.size(), BitSet256::of({1}), TablesStatus::Loaded},
        {"no part", file.size(), BitSet256{}, TablesStatus::Loaded},
        {"a partial record after the last", file.size() - 60, BitSet256::of({0, 2}), TablesStatus::Loaded},
        {"header only", WordIndexHeaderSize, BitSet256::of({0, 2}), TablesStatus::Loaded},
        // The size promises more records than the block holds: cut in the first piece, in a later one.
        {"cut in the first record", 86, BitSet256::of({0, 2}), TablesStatus::NoEntries},
        {"cut in a later piece", WordIndexHeaderSize + 5000 * WordEntrySize - 30, BitSet256::of({0, 2}),
         TablesStatus::NoEntries},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = file.left(c.bytes);
        QBuffer wif(&bytes);
        ASSERT_TRUE(wif.open(QIODevice::ReadOnly));
        const TablesResult r = ReadDictionaryTables(wif, readPartHeader, c.enabled);
        ASSERT_EQ(r.status, c.status);
        // The whole records the cut bytes can hold. This bounds both the expected entries and the
        // length of each part's list.
        const qsizetype records = bytes.size() / WordEntrySize;
        QStringList expected, kept;
        std::array<std::vector<std::int32_t>, 3> lists;
        // The expected lists stay empty unless the status is Loaded. The checks below still read
        // r.tables, so a NoEntries result must carry tables with no entries.
        for (qsizetype i = 0; i < records && c.status == TablesStatus::Loaded; ++i) {
            const auto& e = entries[i];
            if (!c.enabled.contains(e.PartId)) continue;
            // Each kept entry takes the next position in Entries as its part's next ordinal. If
            // the first kept entries belong to parts 0 and then 2, lists[0] starts {0} and
            // lists[2] starts {1}.
            lists[e.PartId].push_back(std::int32_t(expected.size()));
            // The part id goes with each headword, so a mismatch shows which part went astray.
            expected << QString::fromLatin1(e.Headword + ' ' + QByteArray::number(e.PartId));
        }
        for (const WordEntry& e : r.tables->Entries)
            kept << QString::fromLatin1(e.Headword() + ' ' + QByteArray::number(e.PartId()));
        EXPECT_EQ(kept, expected);
        ASSERT_EQ(r.tables->PartEntryLists.size(), 3u);
        for (int p = 0; p < 3; ++p) {
            std::vector<std::int32_t> list = lists[size_t(p)];
            // Ordinals without an entry; a part's count is bounded by the records of the file.
            list.resize(size_t(std::min<qsizetype>(perPart[size_t(p)], records)), -1);
            EXPECT_EQ(r.tables->PartEntryLists[size_t(p)], list) << p;
        }
    }
}

} // namespace
