/*
 * Checks the byte layouts of the index records and the reader of written index files. Each record
 * kind is encoded into a fixed-size buffer and decoded back. ".TMP" records hold word, line flag,
 * entry ordinal, part id and token position, laid out so that a byte-wise sort orders them. The
 * main, entry and position files chain together: a word record names its first entry record and
 * count, and an entry record names its first position record and count. IndexFileReader opens the
 * three files written from an IndexFiles value, finds words, reads their runs and positions, and
 * uses findDisagreement to name the file that contradicts the others.
 */
#include "engine/indexrecords.h"

#include "tests/engine/indexfixture.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

using testsupport::hex;

namespace {

// Encodes into a zero-filled buffer of exactly IndexTmpRecordSize bytes, the size every layout and
// sort check below relies on.
QByteArray tmpBytes(const IndexTmpRecord& r) {
    QByteArray b(IndexTmpRecordSize, '\0');
    EncodeTmpRecord(r, b.data());
    return b;
}

TEST(IndexRecords, TmpRecordLayout) {
    IndexTmpRecord r;
    r.Word = MakeIndexWord(QStringLiteral("AB\u0410"));
    r.FirstLineFlag = 1;
    r.EntryOrdinal = 0x01020304;
    r.PartId = 7;
    r.TokenStart = 0x0A0B0C0D;
    r.TokenLength = 300;
    // The word is UTF-16 little-endian, zero-filled to 64 bytes (6 written plus 58 zeros). The
    // ordinal and token start appear most significant byte first (01 02 03 04, 0a 0b 0c 0d). The
    // 16-bit length is low byte first (2c 01 for 300), and the last byte ff is the 8-bit short
    // length, 300 capped to 255.
    const QByteArray expected =
        hex("41 00 42 00 10 04") + QByteArray(58, '\0') + hex("01 01 00 01 02 03 04 07 0a 0b 0c 0d 2c 01 ff");
    EXPECT_EQ(tmpBytes(r).toHex(' '), expected.toHex(' '));

    // Decoding the expected bytes rather than the encoder's output checks the decoder against the
    // layout on its own.
    const IndexTmpRecord back = DecodeTmpRecord(expected.constData());
    EXPECT_EQ(back.Word, r.Word);
    EXPECT_EQ(back.FirstLineFlag, 1);
    EXPECT_EQ(back.EntryOrdinal, 0x01020304u);
    EXPECT_EQ(back.PartId, 7);
    EXPECT_EQ(back.TokenStart, 0x0A0B0C0Du);
    EXPECT_EQ(back.TokenLength, 300u);
    EXPECT_EQ(TmpRecordShortLength(expected.constData()), 255);
}

// Each row gives a length and what the 16-bit field and the 8-bit short length must then hold. A
// value above a field's maximum clamps to it, so 256 gives 255 instead of wrapping to 0, and 65536
// gives 65535 instead of 0.
TEST(IndexRecords, TokenLengthsAreCappedNotWrapped) {
    struct {
        std::uint32_t length;
        std::uint16_t sixteen;
        std::uint8_t eight;
    } const rows[] = {
        {0, 0, 0},           {5, 5, 5},           {255, 255, 255},     {256, 256, 255},
        {65535, 65535, 255}, {65536, 65535, 255}, {70000, 65535, 255}, {0xFFFFFFFF, 65535, 255}};
    for (const auto& row : rows) {
        // The trace names the failing length, since all rows share one loop.
        SCOPED_TRACE(row.length);
        IndexTmpRecord r;
        r.TokenLength = row.length;
        const QByteArray b = tmpBytes(r);
        EXPECT_EQ(DecodeTmpRecord(b.constData()).TokenLength, row.sixteen);
        EXPECT_EQ(TmpRecordShortLength(b.constData()), row.eight);
    }
}

// The word record is the 64-byte word, a flag byte, then the count, first entry record and part
// id, with count and first record low byte first (03 02, 07 06 05 04).
TEST(IndexRecords, IndexFileRecordLayouts) {
    IndexWordRecord w;
    w.Word = MakeIndexWord(QStringLiteral("X"));
    w.FirstLineFlag = 0;
    w.EntryRecordCount = 0x0203;
    w.FirstEntryRecord = 0x04050607;
    w.PartId = 9;
    // Prefilling with 0x55 shows that EncodeWordRecord writes every byte, including the 62 zeros
    // after the single unit of "X".
    QByteArray b(IndexWordRecordSize, '\x55');
    EncodeWordRecord(w, b.data());
    EXPECT_EQ(b.toHex(' '),
              (hex("58 00") + QByteArray(62, '\0') + hex("00 03 02 07 06 05 04 09")).toHex(' '));
    const IndexWordRecord w2 = DecodeWordRecord(b.constData());
    EXPECT_EQ(w2.Word, w.Word);
    EXPECT_EQ(w2.EntryRecordCount, 0x0203);
    EXPECT_EQ(w2.FirstEntryRecord, 0x04050607u);
    EXPECT_EQ(w2.PartId, 9);

    // The entry record is 11 bytes: ordinal, first position record and position count, all
    // little-endian, then a one-byte part id.
    IndexEntryRecord e{0x11223344, 0x55667788, 0x99AA, 0xBB};
    QByteArray eb(IndexEntryRecordSize, '\0');
    EncodeEntryRecord(e, eb.data());
    EXPECT_EQ(eb, hex("44 33 22 11 88 77 66 55 aa 99 bb"));
    const IndexEntryRecord e2 = DecodeEntryRecord(eb.constData());
    EXPECT_EQ(e2.EntryOrdinal, e.EntryOrdinal);
    EXPECT_EQ(e2.FirstPositionRecord, e.FirstPositionRecord);
    EXPECT_EQ(e2.PositionRecordCount, e.PositionRecordCount);
    EXPECT_EQ(e2.PartId, e.PartId);

    // The position record is 6 bytes: the line flag, the token start little-endian, and a one-byte
    // length, here 200 as c8.
    IndexPositionRecord p{1, 0x01020304, 200};
    QByteArray pb(IndexPositionRecordSize, '\0');
    EncodePositionRecord(p, pb.data());
    EXPECT_EQ(pb, hex("01 04 03 02 01 c8"));
    const IndexPositionRecord p2 = DecodePositionRecord(pb.constData());
    EXPECT_EQ(p2.FirstLineFlag, 1);
    EXPECT_EQ(p2.TokenStart, 0x01020304u);
    EXPECT_EQ(p2.TokenLength, 200);
}

TEST(IndexRecords, IndexWords) {
    // 32 units are kept, the rest dropped; shorter words are zero-filled.
    const QString longWord(40, QChar(u'Z'));
    EXPECT_EQ(IndexWordText(MakeIndexWord(longWord)), QString(32, QChar(u'Z')));
    EXPECT_EQ(IndexWordText(MakeIndexWord(QString())), QString());
    // U+018F is one UTF-16 unit stored as 8F 01, and the emoji is two surrogate units. The word
    // therefore fills units 0 to 2 (bytes 0 to 5), and every byte from 6 on stays zero.
    const IndexWord w = MakeIndexWord(QStringLiteral("\u018F\U0001F600"));
    EXPECT_EQ(w[0], 0x8F);
    EXPECT_EQ(w[1], 0x01);
    EXPECT_EQ(IndexWordText(w), QStringLiteral("\u018F\U0001F600"));
    for (std::size_t i = 6; i < w.size(); ++i)
        EXPECT_EQ(w[i], 0);
    // The order is the bytes', not the alphabet's: U+0410 (10 04) before U+0041 (41 00).
    EXPECT_LT(CompareIndexWords(MakeIndexWord(QStringLiteral("\u0410")).data(),
                                MakeIndexWord(QStringLiteral("A")).data()),
              0);
    // Both words truncate to the same 32 units, so text past unit 32 cannot tell two words apart.
    EXPECT_TRUE(SameIndexWord(MakeIndexWord(longWord), MakeIndexWord(longWord + QStringLiteral("X"))));
    // SaturateCount clamps to the largest 16-bit value: 65534 and 65535 pass through, and 1048576
    // becomes 65535.
    EXPECT_EQ(SaturateCount(65534), 65534);
    EXPECT_EQ(SaturateCount(65535), 65535);
    EXPECT_EQ(SaturateCount(1u << 20), 65535);
}

// A byte-wise sort of whole ".TMP" records orders them by word, flag, entry, part and start.
TEST(IndexRecords, TmpByteOrderIsFieldOrder) {
    // A fixed seed gives the same 2000 records on every run.
    std::mt19937 rng(17);
    const QString words[] = {QStringLiteral("A"), QStringLiteral("AB"), QStringLiteral("\u0410"),
                             QStringLiteral("B")};
    std::vector<IndexTmpRecord> recs;
    for (int i = 0; i < 2000; ++i) {
        IndexTmpRecord r;
        r.Word = MakeIndexWord(words[rng() % 4]);
        r.FirstLineFlag = std::uint8_t(rng() % 2);
        // About a third of the ordinals, and half of the starts, are full 32-bit values so that
        // their high bytes differ. The rest fall in small ranges, so many records tie on earlier
        // fields and are ordered by later ones.
        r.EntryOrdinal = rng() % 3 == 0 ? rng() : rng() % 300;
        r.PartId = std::uint8_t(rng() % 3);
        r.TokenStart = rng() % 2 == 0 ? rng() : rng() % 1000;
        r.TokenLength = rng() % 300;
        recs.push_back(r);
    }
    // TokenLength is left out of the key: it comes after the start in the record, so it only
    // breaks ties the key treats as equal.
    auto key = [](const IndexTmpRecord& r) {
        return std::make_tuple(r.Word, r.FirstLineFlag, r.EntryOrdinal, r.PartId, r.TokenStart);
    };
    std::vector<IndexTmpRecord> byFields = recs;
    std::stable_sort(byFields.begin(), byFields.end(),
                     [&](const auto& a, const auto& b) { return key(a) < key(b); });
    std::vector<QByteArray> byBytes;
    for (const auto& r : recs)
        byBytes.push_back(tmpBytes(r));
    std::stable_sort(byBytes.begin(), byBytes.end(), [](const QByteArray& a, const QByteArray& b) {
        // A byte comparison matches the field order because the ordinal and token start are stored
        // most significant byte first, as the layout test shows.
        return std::memcmp(a.constData(), b.constData(), IndexTmpRecordSize) < 0;
    });
    // Records that tie on the key may stand in different orders in the two sorts, so only keys are
    // compared, never whole records.
    for (std::size_t i = 0; i < recs.size(); ++i)
        EXPECT_EQ(key(DecodeTmpRecord(byBytes[i].constData())), key(byFields[i]));
}

// ---------------------------------------------------------------------------------------------
// The checked reader over written index files.

struct IndexFiles {
    // The lists are written in order to the main, entry and position files, so a list index is the
    // record number that FirstEntryRecord and FirstPositionRecord refer to.
    QList<IndexWordRecord> words;
    QList<IndexEntryRecord> entries;
    QList<IndexPositionRecord> positions;
    int tibExtra = 0; // bytes of a partial record after the main file's records

    // Writes all three files for the main file at tib; the reader finds the other two through
    // EntryFileName and PositionFileName of that same path.
    void write(const QString& tib) const { writeIndexFiles(tib, words, entries, positions, tibExtra); }
};

// Builds a word record from Latin-1 text, leaving every other field at its default.
IndexWordRecord wordRec(const char* w, std::uint16_t count, std::uint32_t first) {
    IndexWordRecord r;
    r.Word = MakeIndexWord(QString::fromLatin1(w));
    r.EntryRecordCount = count;
    r.FirstEntryRecord = first;
    return r;
}

// Two words: APPLE with entries 3 and 5 (runs of 1 and 2), PEAR with entry 5 (run of 1).
IndexFiles sampleIndex() {
    // Entry records are {ordinal, first position, count, part}. APPLE's records 0 and 1 cover
    // positions 0 and 1..2, and PEAR's record 2 covers position 3, so each run starts where the
    // previous one ended and every position is used once.
    IndexFiles f;
    f.words = {wordRec("APPLE", 2, 0), wordRec("PEAR", 1, 2)};
    f.entries = {{3, 0, 1, 0}, {5, 1, 2, 0}, {5, 3, 1, 0}};
    // Position records are {line flag, token start, length}.
    f.positions = {{0, 1, 5}, {1, 10, 5}, {1, 30, 5}, {1, 20, 4}};
    return f;
}

TEST(IndexFileReader, FindsEveryWordAndItsRuns) {
    QTemporaryDir dir;
    const QString tib = dir.filePath(QStringLiteral("x000.tib"));
    sampleIndex().write(tib);
    IndexFileReader r(tib);
    ASSERT_TRUE(r.open());
    EXPECT_EQ(r.wordCount(), 2);
    EXPECT_EQ(r.findWord(MakeIndexWord(QStringLiteral("APPLE"))), 0);
    // PEAR is the last record, so the search must reach the end of the word file.
    EXPECT_EQ(r.findWord(MakeIndexWord(QStringLiteral("PEAR"))), 1); // the last record
    // A prefix of a stored word is no match; a word that is not found gives -1.
    EXPECT_EQ(r.findWord(MakeIndexWord(QStringLiteral("APPL"))), -1);
    EXPECT_EQ(r.findWord(MakeIndexWord(QStringLiteral("ZZZ"))), -1);
    IndexWordRecord w;
    ASSERT_TRUE(r.readWord(0, w));
    std::vector<IndexEntryRun> runs;
    // APPLE's runs come from entry records 0 and 1; run 1 is ordinal 5 with positions 1 and 2.
    ASSERT_TRUE(r.readEntryRuns(0, w, runs));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].EntryOrdinal, 5u);
    EXPECT_EQ(runs[1].FirstPositionRecord, 1u);
    EXPECT_EQ(runs[1].PositionRecordCount, 2);
    std::vector<IndexPositionRecord> pos;
    ASSERT_TRUE(r.readPositions(1, 2, pos));
    // pos[1] is position record 2, whose start is 30 in sampleIndex.
    EXPECT_EQ(pos[1].TokenStart, 30u);
}

// Damaged or hostile files: each lookup fails the documented way instead of reading out of bounds.
TEST(IndexFileReader, HostileFilesFindNothing) {
    struct Case {
        const char* name;
        void (*damage)(IndexFiles&);
        const char* word;
        bool opens;
        bool runsRead;
    };
    // Each case damages one field of sampleIndex. The word is still found and its record read, but
    // readEntryRuns must fail and leave runs empty, except where only trailing bytes were added. A
    // saturated 65535 contradicts a true count derivable as 2 from the next word's first record.
    const Case cases[] = {
        {"word points past the entry file", [](IndexFiles& f) { f.words[1].FirstEntryRecord = 3; }, "PEAR",
         true, false},
        {"word count runs past the entry file", [](IndexFiles& f) { f.words[1].EntryRecordCount = 2; },
         "PEAR", true, false},
        {"huge first entry record", [](IndexFiles& f) { f.words[0].FirstEntryRecord = 0xFFFFFFF0u; }, "APPLE",
         true, false},
        {"zero entry records", [](IndexFiles& f) { f.words[0].EntryRecordCount = 0; }, "APPLE", true, false},
        {"run past the position file", [](IndexFiles& f) { f.entries[2].FirstPositionRecord = 4; }, "PEAR",
         true, false},
        {"run length past the position file", [](IndexFiles& f) { f.entries[1].PositionRecordCount = 9; },
         "APPLE", true, false},
        {"empty run", [](IndexFiles& f) { f.entries[0].PositionRecordCount = 0; }, "APPLE", true, false},
        {"saturated word count too small to be true",
         [](IndexFiles& f) { f.words[0].EntryRecordCount = 65535; }, "APPLE", true, false},
        {"saturated run too small to be true",
         [](IndexFiles& f) { f.entries[2].PositionRecordCount = 65535; }, "PEAR", true, false},
        {"partial main record is ignored", [](IndexFiles& f) { f.tibExtra = 40; }, "PEAR", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory per case keeps one case's files from being read by the next.
        QTemporaryDir dir;
        const QString tib = dir.filePath(QStringLiteral("x000.tib"));
        IndexFiles files = sampleIndex();
        c.damage(files);
        files.write(tib);
        IndexFileReader r(tib);
        ASSERT_EQ(r.open(), c.opens);
        const std::int64_t i = r.findWord(MakeIndexWord(QString::fromLatin1(c.word)));
        ASSERT_GE(i, 0);
        IndexWordRecord w;
        ASSERT_TRUE(r.readWord(i, w));
        std::vector<IndexEntryRun> runs;
        EXPECT_EQ(r.readEntryRuns(i, w, runs), c.runsRead);
        if (!c.runsRead) {
            EXPECT_TRUE(runs.empty());
        }
    }
}

// Files that contradict themselves or each other: the file that does not hold what the others
// say is found, whatever a search would happen to read.
TEST(IndexFileReader, FilesThatDoNotAgreeAreFound) {
    using R = IndexFileReader::FileRole;
    struct Case {
        const char* name;
        void (*damage)(IndexFiles&);
        R found;
        int partId = 0;
    };
    // partId is the part the reader expects; with -1 any part is accepted, so a word of part 1 is
    // no disagreement. Each case names the file role expected to be blamed.
    const Case cases[] = {
        {"as written", [](IndexFiles&) {}, R::None},
        {"nothing to index", [](IndexFiles& f) { f = IndexFiles{}; }, R::None},
        {"a partial main record", [](IndexFiles& f) { f.tibExtra = 40; }, R::Words},
        {"words out of order", [](IndexFiles& f) { std::swap(f.words[0].Word, f.words[1].Word); }, R::Words},
        {"a word twice", [](IndexFiles& f) { f.words[1].Word = f.words[0].Word; }, R::Words},
        {"a word without entry records", [](IndexFiles& f) { f.words[0].EntryRecordCount = 0; }, R::Words},
        {"the first word not from record 0", [](IndexFiles& f) { f.words[0].FirstEntryRecord = 1; },
         R::Words},
        {"a word's records not following the last's", [](IndexFiles& f) { f.words[1].FirstEntryRecord = 3; },
         R::Words},
        {"a saturated word count too small to be true",
         [](IndexFiles& f) { f.words[0].EntryRecordCount = 65535; }, R::Words},
        {"a word of another part", [](IndexFiles& f) { f.words[1].PartId = 1; }, R::Words},
        {"another part's index, any part taken", [](IndexFiles& f) { f.words[1].PartId = 1; }, R::None, -1},
        {"the last word past the entry file", [](IndexFiles& f) { f.words[1].EntryRecordCount = 2; },
         R::Entries},
        {"the main file one word short", [](IndexFiles& f) { f.words.removeLast(); }, R::Words},
        {"the entry file one record short", [](IndexFiles& f) { f.entries.removeLast(); }, R::Entries},
        {"no entry records", [](IndexFiles& f) { f.entries.clear(); }, R::Entries},
        {"entry ordinal 0", [](IndexFiles& f) { f.entries[0].EntryOrdinal = 0; }, R::Entries},
        {"an empty run", [](IndexFiles& f) { f.entries[0].PositionRecordCount = 0; }, R::Entries},
        {"a run of another part", [](IndexFiles& f) { f.entries[2].PartId = 7; }, R::Entries},
        {"a run not following the last's", [](IndexFiles& f) { f.entries[2].FirstPositionRecord = 4; },
         R::Entries},
        {"the last run past the position file", [](IndexFiles& f) { f.entries[2].PositionRecordCount = 2; },
         R::Positions},
        {"a saturated run too small to be true",
         [](IndexFiles& f) { f.entries[2].PositionRecordCount = 65535; }, R::Positions},
        {"the position file one record short", [](IndexFiles& f) { f.positions.removeLast(); }, R::Positions},
        {"the position file one record long",
         [](IndexFiles& f) {
             // Five position records where the runs cover four: the position file itself is
             // intact, so the entry file is named for not reaching its end.
             f.positions.append({1, 40, 3});
         },
         R::Entries},
        {"no position records", [](IndexFiles& f) { f.positions.clear(); }, R::Positions},
        {"token start 0", [](IndexFiles& f) { f.positions[3].TokenStart = 0; }, R::Positions},
        {"a line flag of 2", [](IndexFiles& f) { f.positions[0].FirstLineFlag = 2; }, R::Positions},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString tib = dir.filePath(QStringLiteral("x000.tib"));
        IndexFiles files = sampleIndex();
        c.damage(files);
        files.write(tib);
        IndexFileReader r(tib);
        ASSERT_TRUE(r.open());
        EXPECT_EQ(r.findDisagreement(c.partId), c.found);
    }
    // A file cut inside a record.
    QTemporaryDir dir;
    const QString tib = dir.filePath(QStringLiteral("x000.tib"));
    // Each pass rewrites all files before cutting one byte from one of them, so the cut entry file
    // is whole again when the position file is cut.
    for (const auto& [file, found] : {std::pair{IndexFileReader::EntryFileName(tib), R::Entries},
                                      std::pair{IndexFileReader::PositionFileName(tib), R::Positions}}) {
        sampleIndex().write(tib);
        QFile f(file);
        ASSERT_TRUE(f.resize(f.size() - 1));
        IndexFileReader r(tib);
        ASSERT_TRUE(r.open());
        EXPECT_EQ(r.findDisagreement(0), found) << file.toStdString();
    }
}

TEST(IndexFileReader, MissingOrShortFiles) {
    QTemporaryDir dir;
    const QString tib = dir.filePath(QStringLiteral("x000.tib"));
    // With nothing written, open fails; with only the position file removed, both open and
    // openPositions fail.
    EXPECT_FALSE(IndexFileReader(tib).open());
    sampleIndex().write(tib);
    QFile::remove(IndexFileReader::PositionFileName(tib));
    EXPECT_FALSE(IndexFileReader(tib).open());
    EXPECT_FALSE(IndexFileReader(tib).openPositions());

    // An index with no records still opens, with zero words.
    IndexFiles empty;
    empty.write(tib);
    IndexFileReader r(tib);
    ASSERT_TRUE(r.open());
    EXPECT_EQ(r.wordCount(), 0);
    EXPECT_EQ(r.findWord(MakeIndexWord(QStringLiteral("A"))), -1);
    std::vector<IndexPositionRecord> pos;
    // A range of zero records at 0 is valid even with no positions; a range that needs record 0,
    // or starts at -1, is not.
    EXPECT_FALSE(r.readPositions(0, 1, pos));
    EXPECT_FALSE(r.readPositions(-1, 0, pos));
    EXPECT_TRUE(r.readPositions(0, 0, pos));
    IndexWordRecord w;
    EXPECT_FALSE(r.readWord(0, w));
    EXPECT_FALSE(r.readWord(-1, w));
}

// Counts past 65535: the writer saturates the 16-bit fields and the reader derives the true counts
// from the following record or the file's end.
TEST(IndexFileReader, SaturatedCountsAreDerived) {
    QTemporaryDir dir;
    const QString tib = dir.filePath(QStringLiteral("x000.tib"));
    const std::uint32_t manyEntries = 70000;
    const std::uint32_t manyPositions = 66000;
    IndexFiles f;
    // BIG: 70000 entries, the last with a run of 66000; then SMALL with one entry of one position.
    f.words = {wordRec("BIG", 65535, 0), wordRec("SMALL", 1, manyEntries)};
    for (std::uint32_t k = 0; k < manyEntries; ++k)
        f.entries.append({k + 1, k, std::uint16_t(k + 1 == manyEntries ? 65535 : 1), 0});
    f.entries.append({1, manyEntries - 1 + manyPositions, 1, 0});
    // 69999 single positions, 66000 for the last run and one for SMALL make 136000 records. Starts
    // begin at 1 because a token start of 0 is a disagreement.
    for (std::uint32_t k = 0; k < manyEntries - 1 + manyPositions + 1; ++k)
        f.positions.append({1, k + 1, 3});
    f.write(tib);
    IndexFileReader r(tib);
    ASSERT_TRUE(r.open());
    IndexWordRecord w;
    ASSERT_TRUE(r.readWord(0, w));
    std::vector<IndexEntryRun> runs;
    ASSERT_TRUE(r.readEntryRuns(0, w, runs));
    ASSERT_EQ(runs.size(), size_t(manyEntries));
    EXPECT_EQ(runs.back().PositionRecordCount, manyPositions);
    EXPECT_EQ(runs.front().PositionRecordCount, 1);
    // Counts that are saturated but derivable without contradiction are not a disagreement.
    EXPECT_EQ(r.findDisagreement(0), IndexFileReader::FileRole::None);

    // The same as the last word of the files: the counts come from the file sizes.
    f.words.removeLast();
    f.entries.removeLast();
    f.positions.removeLast();
    f.write(tib);
    IndexFileReader r2(tib);
    ASSERT_TRUE(r2.open());
    ASSERT_TRUE(r2.readWord(0, w));
    ASSERT_TRUE(r2.readEntryRuns(0, w, runs));
    ASSERT_EQ(runs.size(), size_t(manyEntries));
    EXPECT_EQ(runs.back().PositionRecordCount, manyPositions);
    EXPECT_EQ(r2.findDisagreement(0), IndexFileReader::FileRole::None);
}

} // namespace
