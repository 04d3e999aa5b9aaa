/*
 * Tests how query words are prepared and how they are searched for in part indexes. SplitWords
 * splits the query text and PrepareQueryWords turns each word into upper-case variants for the
 * dictionary and part code pages. RunSearch then matches them against index files that
 * BuildPartIndex wrote for a fixture dictionary. Each result carries a part id and hits whose
 * 1-based positions point back into the descrambled article bytes. Other tests write synthetic
 * index files with writeIndexFiles to check entry counts past 16 bits, rejected records,
 * ExpandHits run expansion, and building and searching on worker threads. Every search takes a
 * SearchProgress and a cancel flag.
 */
#include "engine/idxsearch.h"

#include "foundation/password.h"
#include "tests/engine/indexfixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

namespace {

// ---------------------------------------------------------------------------------------------
// Query words

TEST(SplitWords, Table) {
    // Each row holds the input text, whether repeated words are dropped, and the expected list.
    // Empty text, or text made only of spaces, tabs, U+00A0 and control bytes, gives a list with
    // one null QString, not an empty list.
    struct {
        QString text;
        bool noDuplicates;
        QStringList expected;
    } const rows[] = {
        {QStringLiteral("  tree   house \t"), true, {QStringLiteral("tree"), QStringLiteral("house")}},
        {QStringLiteral("a b a c b"), true, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {QStringLiteral("a b a"), false, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}},
        {QStringLiteral(""), true, {QString()}},
        {QStringLiteral(" \u00A0\x01 "), true, {QString()}},
        {QStringLiteral("one"), true, {QStringLiteral("one")}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(SplitWords(r.text, r.noDuplicates), r.expected) << r.text.toStdString();
}

TEST(PrepareQueryWords, VariantsPerCodePage) {
    struct {
        const char* name;
        QStringList words;
        int dictionaryCp, partCp;
        QStringList expected;
    } const rows[] = {
        {"Latin word in 1251 and 1252: one variant",
         {QStringLiteral("tree")},
         1251,
         1252,
         {QStringLiteral("TREE")}},
        {"Cyrillic word: its 1251 form",
         {QStringLiteral("\u0451\u043B\u043A\u0430")},
         1251,
         1252,
         {QStringLiteral("\u0415\u041B\u041A\u0410")}},
        {"forms that differ: part first, then dictionary",
         {QStringLiteral("istanbul")},
         1254,
         1252,
         {QStringLiteral("ISTANBUL \u0130STANBUL")}},
        {"dotted capital I switches the rest of the query to 1254",
         {QStringLiteral("\u0130li"), QStringLiteral("kitab")},
         1252,
         1252,
         {QStringLiteral("\u0130L\u0130"), QStringLiteral("K\u0130TAB")}},
        {"folded as the index words: oe ligature",
         {QStringLiteral("c\u0153ur")},
         1252,
         1252,
         {QStringLiteral("C\u0152UR")}},
        {"y with diaeresis does not become sharp s",
         {QStringLiteral("\u00FF")},
         1252,
         1252,
         {QStringLiteral("\u0178")}},
        {"question marks stay", {QStringLiteral("tr?e")}, 1252, 1252, {QStringLiteral("TR?E TR?E")}},
        {"no code page has it: wide upper case",
         {QStringLiteral("\u03B1\u03B2")},
         1252,
         1251,
         {QStringLiteral("\u0391\u0392")}},
    };
    // w is a copy because PrepareQueryWords rewrites the list in place.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QStringList w = r.words;
        PrepareQueryWords(w, r.dictionaryCp, r.partCp);
        EXPECT_EQ(w, r.expected);
    }
}

// Hex and decimal LCIDs go through the same lookup; 0x082C and 1049 both give 1251.
TEST(PartCodePageOfLCID, Table) {
    EXPECT_EQ(PartCodePageOfLCID(1068), 1254);
    EXPECT_EQ(PartCodePageOfLCID(1049), 1251);
    EXPECT_EQ(PartCodePageOfLCID(1033), 1252);
    EXPECT_EQ(PartCodePageOfLCID(1031), 1252);
    EXPECT_EQ(PartCodePageOfLCID(1036), 1252);
    EXPECT_EQ(PartCodePageOfLCID(1055), 1254);
    EXPECT_EQ(PartCodePageOfLCID(1045), 1250);
    EXPECT_EQ(PartCodePageOfLCID(0x082C), 1251);
}

// ---------------------------------------------------------------------------------------------
// Search over built indexes

class SearchFixture : public ::testing::Test {
protected:
    // Builds the index of parts 0 and 1 of kIndexDictionary before each test. Each file is
    // recorded with its part id and article count, which lets the search reject entry ordinals
    // past the part. The request is kept so that article() can reread the article bytes. A failed
    // build stops the test through ASSERT_EQ.
    void SetUp() override {
        dict_ = folder_.add(kIndexDictionary);
        for (int part : {0, 1}) {
            const IndexBuildRequest r = folder_.request(dict_, part);
            IndexProgress progress;
            std::atomic<bool> cancel{false};
            ASSERT_EQ(BuildPartIndex(r, progress, cancel).Status, IndexBuildStatus::Done);
            files_.push_back({r.Job.IndexFile, part, std::int32_t(r.Articles.size())});
            requests_.push_back(r);
        }
    }

    // Splits the query with duplicates dropped and searches every built file. The defaults 1250
    // and 1252 are the dictionary and part code pages. progress_ and cancel_ are the fixture's
    // own, so a cancel flag set in one call still applies to later calls in the same test.
    SearchOutcome search(const QString& text, int dictionaryCp = 1250, int partCp = 1252) {
        SearchRequest r;
        r.SearchText = text;
        r.SearchWords = SplitWords(text, true);
        r.SearchIndexFiles = files_;
        r.DictionaryCodePage = dictionaryCp;
        r.PartCodePage = partCp;
        return RunSearch(r, progress_, cancel_);
    }

    // "part:entry" of every result.
    static QString entries(const SearchOutcome& o) {
        // Only the first hit's ordinal is printed, because a result's hits share one entry
        // (HitsPointAtTheWords checks this). Results are joined in the order RunSearch returns
        // them, so the string checks that order too.
        QStringList s;
        for (const auto& r : o.Results)
            s << QStringLiteral("%1:%2").arg(r.PartId).arg(r.Hits.front().EntryOrdinal);
        return s.join(' ');
    }

    // The descrambled article of a part's entry.
    QByteArray article(int part, int ordinal) {
        // Entry ordinals are 1-based, so entry n is Articles[n - 1].
        const auto& r = requests_[size_t(part)];
        const IndexArticle& a = r.Articles[size_t(ordinal - 1)];
        QFile f(r.ArticleFile);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // ArticleOffset counts from byte 7295 of the article file. The bytes read there are then
        // XORed with DictionaryKey to restore the text.
        f.seek(7295 + a.ArticleOffset);
        QByteArray text = f.read(a.ArticleLength);
        XorBuffer(text, DictionaryKey);
        return text;
    }

    IndexFolder folder_;
    zdata::CompiledDictionary dict_;
    // One file per built part, in part order, so the part 0 file comes first.
    std::vector<SearchIndexFile> files_;
    std::vector<IndexBuildRequest> requests_;
    SearchProgress progress_;
    std::atomic<bool> cancel_{false};
};

// A result needs every query word in one entry: "house tree big apple" finds nothing although
// "house tree big" finds 0:4. colour and color both find 0:3 because bracketed text is indexed in
// both its long and short forms. The Yo word matches only when the part code page is 1251, which
// folds it like the index did.
TEST_F(SearchFixture, OneTwoAndSeveralWords) {
    struct {
        const char* query;
        int dictionaryCp, partCp;
        const char* entries;
    } const rows[] = {
        {"tree", 1250, 1252, "0:1 0:4 0:5"},
        {"TREE house", 1250, 1252, "0:4 0:5"},
        {"house tree big", 1250, 1252, "0:4"},
        {"house tree big apple", 1250, 1252, ""},
        {"colour", 1250, 1252, "0:3"},
        {"color", 1250, 1252, "0:3"},
        {"noun", 1250, 1252, ""}, // a label style is not indexed
        {"tr?e", 1250, 1252, ""}, // the index holds no "?"
        {"house house", 1250, 1252, "0:4 0:5 1:1"},
        {"\u0434\u043E\u043C", 1250, 1252, "1:1 1:2"},
        {"\u0451\u043B\u043A\u0430", 1250, 1251, "1:1 1:2"},
        {"\u0451\u043B\u043A\u0430", 1250, 1252, ""}, // no code page folds its Yo
        {"c\u0153ur stra\u00DFe", 1250, 1252, "0:2"},
        {"\u00FF", 1250, 1252, ""},
    };
    // Each row runs with its own code pages, and none may report cancellation.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.query);
        const SearchOutcome o = search(QString::fromUtf8(r.query), r.dictionaryCp, r.partCp);
        EXPECT_FALSE(o.Cancelled);
        EXPECT_EQ(entries(o), QString::fromLatin1(r.entries));
    }
}

// Every hit points at the word in the article, and an entry's headword line and body are two runs.
TEST_F(SearchFixture, HitsPointAtTheWords) {
    // "tree house" is in entries 4 and 5 of part 0, so two results.
    const SearchOutcome o = search(QStringLiteral("tree house"));
    ASSERT_EQ(o.Results.size(), 2u);
    const SearchResultRecord& r = o.Results[0]; // entry 4: house on the headword line and twice below
    EXPECT_EQ(r.IndexFileNumber, 1);
    EXPECT_EQ(r.WordCountPlusOne, 3);
    EXPECT_EQ(r.PartId, 0);
    // Four hits: TREE once and HOUSE three times, as the comment above says.
    ASSERT_EQ(r.Hits.size(), 4u);
    const QByteArray text = article(0, 4);
    int firstLine = 0;
    for (const OneIdxRecord& h : r.Hits) {
        EXPECT_EQ(h.EntryOrdinal, 4);
        // TokenStart is 1-based, hence the -1. The slice is upper-cased before it is compared with
        // the folded word.
        const QByteArray at = text.mid(h.TokenStart - 1, h.TokenLength).toUpper();
        EXPECT_TRUE(at == "TREE" || at == "HOUSE") << at.constData();
        // FirstLineFlag 0 marks the headword line; only one of the four hits lies there.
        firstLine += h.FirstLineFlag == 0;
    }
    EXPECT_EQ(firstLine, 1);
}

TEST_F(SearchFixture, ProgressAndCancel) {
    search(QStringLiteral("tree house big"));
    // The total counts words times files: 3 words and 2 files make 6. Done reaches only 3.
    EXPECT_EQ(progress_.SearchProgressTotal.load(), 6);
    EXPECT_EQ(progress_.SearchProgressDone.load(), 3); // part 1 has no TREE: its file stops at once

    // With the flag set before the call, the search reports Cancelled, returns no results and
    // leaves the flag set.
    cancel_ = true;
    const SearchOutcome o = search(QStringLiteral("tree"));
    EXPECT_TRUE(o.Cancelled);
    EXPECT_TRUE(o.Results.empty());
    EXPECT_TRUE(cancel_.load());
}

TEST_F(SearchFixture, MissingIndexFilesFindNothing) {
    // Without part 0's position file, that part contributes nothing while part 1 is still
    // searched. "house" then finds only 1:1 instead of 0:4 0:5 1:1.
    QFile::remove(IndexFileReader::PositionFileName(files_[0].Path));
    EXPECT_EQ(entries(search(QStringLiteral("house"))), QStringLiteral("1:1"));
}

// Search results equal a naive scan of every article for entries holding all the words.
TEST_F(SearchFixture, MatchesANaiveScan) {
    // For each part, maps each entry ordinal to the set of words tokenizePart emits. This serves
    // as a reference that does not read the index files.
    std::vector<std::map<int, std::set<QString>>> wordsOf(2);
    for (int part : {0, 1}) {
        // job is a copy because tokenizePart advances it.
        IndexingInternalRecord job = requests_[size_t(part)].Job;
        for (const auto& w : tokenizePart(requests_[size_t(part)], job))
            wordsOf[size_t(part)][w.EntryOrdinal].insert(w.Word);
    }
    for (const char* q : {"a", "tree", "apple tree", "house of", "and a", "\u0434\u043E\u043C \u0438"}) {
        SCOPED_TRACE(q);
        QStringList expected;
        QStringList prepared = SplitWords(QString::fromUtf8(q), true);
        PrepareQueryWords(prepared, 1250, 1252);
        for (int part : {0, 1})
            for (const auto& [entry, set] : wordsOf[size_t(part)]) {
                bool all = true;
                // An entry matches when every prepared word has at least one of its
                // space-separated variants in the entry's set. Splitting the prepared word again
                // separates its part and dictionary forms.
                for (const QString& w : prepared) {
                    bool any = false;
                    for (const QString& v : SplitWords(w, true))
                        any = any || set.count(v);
                    all = all && any;
                }
                if (all) expected << QStringLiteral("%1:%2").arg(part).arg(entry);
            }
        // expected is built part by part, in ascending entry ordinal, which is the order RunSearch
        // must match.
        EXPECT_EQ(entries(search(QString::fromUtf8(q))), expected.join(' '));
    }
}

// ---------------------------------------------------------------------------------------------
// Synthetic and hostile index files

IndexWordRecord wordRecord(const QString& w, std::uint16_t count, std::uint32_t first,
                           std::uint8_t part = 4) {
    // Makes a word-table record: the folded word, how many entry records it owns, the index of the
    // first one, and its part id (4 by default).
    IndexWordRecord r;
    r.Word = MakeIndexWord(w);
    r.EntryRecordCount = count;
    r.FirstEntryRecord = first;
    r.PartId = part;
    return r;
}

// A word in more entries than the 16-bit count holds: all are found.
TEST(SearchIndexes, WordInMoreThan65535Entries) {
    QTemporaryDir dir;
    const QString tib = dir.filePath(QStringLiteral("s004.tib"));
    // Writes 70000 entry records for MANY, each naming entry k+1 with one position. The word
    // record's 16-bit count is held at 65535, yet all 70000 entries must be found.
    const std::uint32_t n = 70000;
    QList<IndexEntryRecord> entries;
    QList<IndexPositionRecord> positions;
    for (std::uint32_t k = 0; k < n; ++k) {
        entries.append({k + 1, k, 1, 4});
        positions.append({1, 10, 4});
    }
    // SOME owns one extra record, for entry 7 at position index n. Searching "many some" therefore
    // meets in entry 7 alone, with one hit per word.
    entries.append({7, n, 1, 4});
    positions.append({1, 20, 4});
    writeIndexFiles(tib,
                    {wordRecord(QStringLiteral("MANY"), 65535, 0), wordRecord(QStringLiteral("SOME"), 1, n)},
                    entries, positions);
    SearchRequest r;
    r.SearchWords = {QStringLiteral("many")};
    // Passing n as the entry count lets ordinals up to 70000 pass the part-size check.
    r.SearchIndexFiles = {{tib, 4, std::int32_t(n)}};
    SearchProgress progress;
    std::atomic<bool> cancel{false};
    SearchOutcome o = RunSearch(r, progress, cancel);
    ASSERT_EQ(o.Results.size(), size_t(n));
    EXPECT_EQ(o.Results.back().Hits.front().EntryOrdinal, std::int32_t(n));
    EXPECT_EQ(o.Results.back().PartId, 4);
    r.SearchWords = {QStringLiteral("many"), QStringLiteral("some")};
    o = RunSearch(r, progress, cancel);
    ASSERT_EQ(o.Results.size(), 1u);
    EXPECT_EQ(o.Results[0].Hits.size(), 2u);
}

// Index files whose records name what cannot be: the search finds nothing there and never crashes.
TEST(SearchIndexes, HostileRecordsAreRejected) {
    // One synthetic file per case: its entry and position records, the part id and entry count
    // handed to the search, and how many results to expect.
    struct Case {
        const char* name;
        QList<IndexEntryRecord> entries;
        QList<IndexPositionRecord> positions;
        std::int32_t partId, entryCount;
        std::size_t results;
    };
    // Entry records read {entry ordinal, first position index, run count, part id} and positions
    // read {line flag, start, length}. The rows show what is dropped: ordinal 0, an ordinal past
    // the entry count, another part's id, flag 7, start 0, start 0x80000000, and a run past the
    // last position. An entry count of -1 still rejects a huge ordinal.
    const Case cases[] = {
        {"sound", {{2, 0, 1, 4}}, {{1, 5, 3}}, 4, 10, 1},
        {"entry ordinal 0", {{0, 0, 1, 4}}, {{1, 5, 3}}, 4, 10, 0},
        {"entry ordinal past the part", {{11, 0, 1, 4}}, {{1, 5, 3}}, 4, 10, 0},
        // A record the part cannot hold drops that record only.
        {"past the part, one inside", {{2, 0, 1, 4}, {11, 1, 1, 4}}, {{1, 5, 3}, {1, 9, 3}}, 4, 10, 1},
        {"other part, one inside", {{2, 0, 1, 4}, {3, 1, 1, 5}}, {{1, 5, 3}, {1, 9, 3}}, 4, 10, 1},
        {"huge entry ordinal, part size unknown", {{0xFFFFFFF0u, 0, 1, 4}}, {{1, 5, 3}}, 4, -1, 0},
        {"another part's id", {{2, 0, 1, 5}}, {{1, 5, 3}}, 4, 10, 0},
        {"position with a bad line flag", {{2, 0, 1, 4}}, {{7, 5, 3}}, 4, 10, 0},
        {"position at byte 0", {{2, 0, 1, 4}}, {{1, 0, 3}}, 4, 10, 0},
        {"position past 2^31", {{2, 0, 1, 4}}, {{1, 0x80000000u, 3}}, 4, 10, 0},
        {"run past the positions", {{2, 0, 2, 4}}, {{1, 5, 3}}, 4, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString tib = dir.filePath(QStringLiteral("h004.tib"));
        // The word's count is the case's record count, so X owns every entry record.
        writeIndexFiles(tib, {wordRecord(QStringLiteral("X"), std::uint16_t(c.entries.size()), 0)}, c.entries,
                        c.positions);
        SearchRequest r;
        r.SearchWords = {QStringLiteral("x")};
        r.SearchIndexFiles = {{tib, c.partId, c.entryCount}};
        SearchProgress progress;
        std::atomic<bool> cancel{false};
        const SearchOutcome o = RunSearch(r, progress, cancel);
        EXPECT_EQ(o.Results.size(), c.results);
        // A result that is kept carries at least one hit.
        for (const auto& res : o.Results)
            EXPECT_FALSE(res.Hits.empty());
    }
}

TEST(ExpandHits, FailureEmptiesTheResult) {
    // Before expansion the hit's TokenStart holds a position index and RunCount gives how many
    // position records to read from it. ExpandHits replaces the hit with one hit per record; the
    // second one here gets start 9, flag 0 and length 2.
    QTemporaryDir dir;
    const QString tib = dir.filePath(QStringLiteral("e000.tib"));
    writeIndexFiles(tib, {}, {}, {{1, 5, 3}, {0, 9, 2}});
    SearchResultRecord r;
    OneIdxRecord h;
    h.EntryOrdinal = 1;
    h.TokenStart = 0;
    h.RunCount = 2;
    r.Hits = {h};
    ASSERT_TRUE(ExpandHits(tib, r));
    ASSERT_EQ(r.Hits.size(), 2u);
    EXPECT_EQ(r.Hits[1].TokenStart, 9);
    EXPECT_EQ(r.Hits[1].FirstLineFlag, 0);
    EXPECT_EQ(r.Hits[1].TokenLength, 2);
    // A run of 3 overreaches the two records. Like a missing file, this makes ExpandHits return
    // false and empties the hits.
    h.RunCount = 3;
    r.Hits = {h};
    EXPECT_FALSE(ExpandHits(tib, r));
    EXPECT_TRUE(r.Hits.empty());
    r.Hits = {h};
    EXPECT_FALSE(ExpandHits(dir.filePath(QStringLiteral("none.tib")), r));
    EXPECT_TRUE(r.Hits.empty());
}

// A search and a build on worker threads, reading only their requests.
TEST(Workers, BuildAndSearchOnThreads) {
    // Each worker thread is joined at once, so the results are read only after they are written.
    // The entry count of 5 matches part 0's five articles. Entry 1 holds APPLE three times, so
    // "apple" gives one result with three hits.
    IndexFolder f;
    const auto d = f.add(kIndexDictionary);
    const IndexBuildRequest r = f.request(d, 0);
    IndexProgress progress;
    std::atomic<bool> cancel{false};
    IndexBuildResult built;
    std::thread([&] { built = BuildPartIndex(r, progress, cancel); }).join();
    ASSERT_EQ(built.Status, IndexBuildStatus::Done);
    SearchRequest s;
    s.SearchWords = SplitWords(QStringLiteral("apple"), true);
    s.SearchIndexFiles = {{r.Job.IndexFile, 0, 5}};
    SearchProgress sp;
    SearchOutcome found;
    std::thread([&] { found = RunSearch(s, sp, cancel); }).join();
    ASSERT_EQ(found.Results.size(), 1u);
    EXPECT_EQ(found.Results[0].Hits.size(), 3u);
}

} // namespace
