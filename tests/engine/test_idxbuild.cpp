/*
 * Tests the index builder, which turns a stream of word occurrences into three files: word records
 * in the .tib file, per-entry run records in .ID2 and per-occurrence position records in .ID3.
 * referenceIndex sorts the occurrences in memory and groups them into the same records, so the
 * builder's output can be compared byte for byte, including at sort budgets small enough to force
 * several sort runs. listInput feeds a fixed word list through the builder's input callbacks, and
 * word builds one occurrence. Further tests cover count saturation, token-length capping, cancel
 * and failure, progress, damage detection, leftover cleanup and the naming of index files,
 * including folders and files in another case.
 */
#include "engine/idxbuild.h"

#include "engine/dicttables.h"
#include "engine/idxsearch.h"
#include "tests/engine/indexfixture.h"
#include "tools/zdata/source.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <tuple>

namespace {

// ---------------------------------------------------------------------------------------------
// The index build against a plain in-memory reference.

struct IndexBytes {
    // Raw contents of the word (.tib), entry (.ID2) and position (.ID3) files of one index.
    QByteArray tib, id2, id3;
};

// The .ID2 and .ID3 paths are derived from the .tib path by IndexFileReader, so one name locates
// all three files.
IndexBytes readIndex(const QString& tib) {
    return {testsupport::readFile(tib), testsupport::readFile(IndexFileReader::EntryFileName(tib)),
            testsupport::readFile(IndexFileReader::PositionFileName(tib))};
}

// The three files computed directly: occurrences ordered by word, line kind, entry and start; a
// run for each (word, line kind, entry); a main record for each word.
IndexBytes referenceIndex(const std::vector<IndexWordInfo>& words) {
    using Occ = std::tuple<IndexWord, int, std::uint32_t, int, std::uint32_t, std::uint32_t>;
    // Tuple order is word, line flag, entry, part, start, length. Sorting compares in that order,
    // so within one entry the part id is compared before the token start.
    std::vector<Occ> occ;
    for (const auto& w : words)
        occ.emplace_back(MakeIndexWord(w.Word), w.FirstLineFlag, std::uint32_t(w.EntryOrdinal), w.PartId,
                         std::uint32_t(w.TokenStart), std::uint32_t(w.TokenLength));
    // The word order follows IndexWord's own comparison, not the alphabet; the "byte order" case
    // shows U+0410 sorting ahead of "A".
    std::sort(occ.begin(), occ.end());
    IndexBytes out;
    // These count the records written so far; each becomes the FirstEntryRecord or
    // FirstPositionRecord index of the next record.
    std::size_t id2 = 0, id3 = 0;
    for (std::size_t i = 0; i < occ.size();) {
        // Occurrences of one word are contiguous after the sort; wordEnd stops at the first
        // different word.
        std::size_t wordEnd = i;
        while (wordEnd < occ.size() && std::get<0>(occ[wordEnd]) == std::get<0>(occ[i]))
            ++wordEnd;
        IndexWordRecord wr;
        wr.Word = std::get<0>(occ[i]);
        // The word record takes its flag and part from the word's first, smallest occurrence.
        wr.FirstLineFlag = std::uint8_t(std::get<1>(occ[i]));
        wr.FirstEntryRecord = std::uint32_t(id2);
        wr.PartId = std::uint8_t(std::get<3>(occ[i]));
        std::size_t runs = 0;
        for (std::size_t j = i; j < wordEnd;) {
            std::size_t runEnd = j;
            // A run continues only while both line flag and entry stay equal. Sorted W from the
            // first case gives (0,5), (1,2), (1,5,12), (1,5,30), which makes the runs "5:0:1 2:1:1
            // 5:2:2".
            while (runEnd < wordEnd && std::get<1>(occ[runEnd]) == std::get<1>(occ[j]) &&
                   std::get<2>(occ[runEnd]) == std::get<2>(occ[j]))
                ++runEnd;
            // The position count is saturated by SaturateCount, but id3 below still advances by
            // the true number, so later runs keep exact start indexes.
            IndexEntryRecord er{std::get<2>(occ[j]), std::uint32_t(id3), SaturateCount(runEnd - j),
                                std::uint8_t(std::get<3>(occ[j]))};
            QByteArray b(IndexEntryRecordSize, '\0');
            EncodeEntryRecord(er, b.data());
            out.id2 += b;
            for (std::size_t k = j; k < runEnd; ++k) {
                IndexPositionRecord pr{std::uint8_t(std::get<1>(occ[k])), std::get<4>(occ[k]),
                                       std::uint8_t(std::min<std::uint32_t>(std::get<5>(occ[k]), 255))};
                QByteArray p(IndexPositionRecordSize, '\0');
                EncodePositionRecord(pr, p.data());
                out.id3 += p;
                ++id3;
            }
            ++id2;
            ++runs;
            j = runEnd;
        }
        // The run count is saturated the same way; the following word's FirstEntryRecord comes
        // from the exact id2.
        wr.EntryRecordCount = SaturateCount(runs);
        QByteArray b(IndexWordRecordSize, '\0');
        EncodeWordRecord(wr, b.data());
        out.tib += b;
        i = wordEnd;
    }
    return out;
}

// Input routines over a fixed list of words.
IndexInputRoutines listInput(const std::vector<IndexWordInfo>& words, int entryCount, std::size_t* next,
                             const std::function<void(std::size_t)>& onWord = {}) {
    IndexInputRoutines in;
    // Rewinding the shared cursor here lets one `next` variable serve several builds in a row, as
    // the cancel test does.
    in.OnBeginDictionary = [entryCount, next](IndexingInternalRecord& job) {
        job.EntryCount = entryCount;
        *next = 0;
    };
    // Returning false ends the input. The words vector is captured by reference and must outlive
    // the build.
    in.OnNextIndexWord = [&words, next, onWord](IndexingInternalRecord& job, IndexWordInfo& w) {
        if (*next >= words.size()) return false;
        // The hook sees the index of the word about to be handed over, before it is consumed;
        // tests use it to cancel or to sample progress mid-stream.
        if (onWord) onWord(*next);
        w = words[(*next)++];
        // CurrentEntry follows the entry of the last word handed over; the progress test reads
        // this as the tokenizing position.
        job.CurrentEntry = w.EntryOrdinal;
        return true;
    };
    return in;
}

// A length of 0 means the word's own UTF-16 length. Flag 0 marks the headword line and 1 the body,
// as the case names below use them.
IndexWordInfo word(const char* text, int flag, int entry, int start, int length = 0) {
    IndexWordInfo w;
    w.Word = QString::fromUtf8(text);
    w.FirstLineFlag = std::uint8_t(flag);
    w.EntryOrdinal = entry;
    w.TokenStart = start;
    w.TokenLength = length ? length : int(w.Word.size());
    return w;
}

// Besides the two named budgets, 48 KiB is small enough that the many-word test must sort in
// several runs.
const std::size_t kBudgets[] = {fsorting::ClassicSortBudget, fsorting::DefaultSortBudget, 48 * 1024};

TEST(BuildIndex, GroupsOccurrencesAsTheFormatSays) {
    // Expected strings: tib is "word:flag:runs:firstEntry", id2 is "entry:firstPosition:count",
    // and id3 lists token starts.
    struct Case {
        const char* name;
        std::vector<IndexWordInfo> words;
        const char* tib;
        const char* id2;
        const char* id3;
    };
    const Case cases[] = {
        {"runs split by entry and by line kind",
         {word("X", 1, 2, 7), word("W", 1, 5, 30), word("W", 1, 2, 40), word("W", 0, 5, 1),
          word("W", 1, 5, 12)},
         "W:0:3:0 X:1:1:3",
         "5:0:1 2:1:1 5:2:2 2:4:1",
         "1 40 12 30 7"},
        {"headword line and body of one entry are two runs",
         {word("W", 0, 5, 1), word("W", 1, 5, 12), word("W", 1, 5, 20)},
         "W:0:2:0",
         "5:0:1 5:1:2",
         "1 12 20"},
        {"a single occurrence", {word("ONE", 1, 3, 9)}, "ONE:1:1:0", "3:0:1", "9"},
        {"byte order, not alphabet",
         {word("A", 1, 1, 5), word("\u0410", 1, 1, 1)},
         "\u0410:1:1:0 A:1:1:1",
         "1:0:1 1:1:1",
         "1 5"},
        {"no words", {}, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        IndexingInternalRecord job;
        job.IndexFile = dir.filePath(QStringLiteral("t000.tib"));
        std::size_t next = 0;
        IndexProgress progress;
        std::atomic<bool> cancel{false};
        // Ten entries give a progress maximum of 30 below: the maximum is three times the entry
        // count.
        const auto result = BuildIndex(job, listInput(c.words, 10, &next), progress, cancel);
        ASSERT_EQ(result.Status, IndexBuildStatus::Done);
        const IndexBytes got = readIndex(job.IndexFile);
        QStringList tib, id2, id3;
        // Only whole records are decoded; a trailing partial record would simply not appear in the
        // strings.
        for (qsizetype i = 0; i + IndexWordRecordSize <= got.tib.size(); i += IndexWordRecordSize) {
            const auto w = DecodeWordRecord(got.tib.constData() + i);
            tib << QStringLiteral("%1:%2:%3:%4")
                       .arg(IndexWordText(w.Word))
                       .arg(w.FirstLineFlag)
                       .arg(w.EntryRecordCount)
                       .arg(w.FirstEntryRecord);
        }
        for (qsizetype i = 0; i + IndexEntryRecordSize <= got.id2.size(); i += IndexEntryRecordSize) {
            const auto e = DecodeEntryRecord(got.id2.constData() + i);
            id2 << QStringLiteral("%1:%2:%3")
                       .arg(e.EntryOrdinal)
                       .arg(e.FirstPositionRecord)
                       .arg(e.PositionRecordCount);
        }
        for (qsizetype i = 0; i + IndexPositionRecordSize <= got.id3.size(); i += IndexPositionRecordSize)
            id3 << QString::number(DecodePositionRecord(got.id3.constData() + i).TokenStart);
        EXPECT_EQ(tib.join(' '), QString::fromUtf8(c.tib));
        EXPECT_EQ(id2.join(' '), QString::fromUtf8(c.id2));
        EXPECT_EQ(id3.join(' '), QString::fromUtf8(c.id3));
        // After a build only the three final files remain in the folder; no temporaries are left.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).join(' '),
                  QStringLiteral("t000.ID2 t000.ID3 t000.tib"));
        EXPECT_EQ(InspectIndexFiles(job.IndexFile, 0), IndexFilesState::Whole);
        EXPECT_EQ(progress.IndexProgressPos.load(), 30);
        EXPECT_EQ(progress.IndexProgressMax.load(), 30);
        // The sort-phase flag must be cleared again once the build finishes.
        EXPECT_FALSE(progress.IndexSortPhase.load());
    }
}

// Many words in many entries, sorted in several runs at every budget: the files equal the
// reference's, byte for byte.
TEST(BuildIndex, MatchesTheReferenceAtEveryBudget) {
    // A fixed seed makes the vocabulary, the occurrences and hence the reference the same on every
    // run.
    std::mt19937 rng(5);
    std::vector<QString> vocabulary;
    for (int i = 0; i < 3000; ++i) {
        QString w;
        for (int k = 0, n = 1 + int(rng() % 40); k < n; ++k)
            w.append(QChar(char16_t(u'A' + rng() % 26)));
        // Every seventh word ends in a Cyrillic letter, so ordering beyond ASCII is exercised.
        if (i % 7 == 0) w.append(QChar(char16_t(0x0400 + rng() % 64)));
        vocabulary.push_back(w);
    }
    std::vector<IndexWordInfo> words;
    for (int entry = 1; entry <= 600; ++entry) {
        int start = 1;
        for (int k = 0, n = 1 + int(rng() % 80); k < n; ++k) {
            IndexWordInfo w;
            // The smaller of two draws skews toward low indexes, so some words recur often and get
            // many runs.
            w.Word = vocabulary[std::min<std::size_t>(rng() % 3000, rng() % 3000)];
            // The first two tokens of each entry count as the headword line, giving same-entry
            // runs split by line kind.
            w.FirstLineFlag = k < 2 ? 0 : 1;
            w.EntryOrdinal = entry;
            w.TokenStart = start;
            // Every thirteenth token is longer than 255, exercising the length cap against the
            // reference.
            w.TokenLength = int(w.Word.size()) + (k % 13 == 0 ? 300 : 0);
            start += w.TokenLength + 1;
            words.push_back(w);
        }
    }
    const IndexBytes expected = referenceIndex(words);
    for (std::size_t budget : kBudgets) {
        SCOPED_TRACE(budget);
        QTemporaryDir dir;
        IndexingInternalRecord job;
        job.IndexFile = dir.filePath(QStringLiteral("r007.tib"));
        std::size_t next = 0;
        IndexProgress progress;
        std::atomic<bool> cancel{false};
        // The budget is passed explicitly; the other tests use the builder's default.
        const auto result = BuildIndex(job, listInput(words, 600, &next), progress, cancel, budget);
        ASSERT_EQ(result.Status, IndexBuildStatus::Done);
        EXPECT_EQ(result.TokenCount, std::int64_t(words.size()));
        const IndexBytes got = readIndex(job.IndexFile);
        EXPECT_TRUE(got.tib == expected.tib);
        EXPECT_TRUE(got.id2 == expected.id2);
        EXPECT_TRUE(got.id3 == expected.id3);
        EXPECT_EQ(InspectIndexFiles(job.IndexFile, 0), IndexFilesState::Whole);
        // The default budget may hold everything in one run, so several runs are required only for
        // the other budgets.
        if (budget != fsorting::DefaultSortBudget) {
            EXPECT_GT(result.Sort.runs, 1);
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
    }
}

// The index of a data-writer dictionary equals the reference computed from the tokenizer's words.
TEST(BuildIndex, DictionaryPartIndexMatchesTheReference) {
    IndexFolder f;
    const auto d = f.add(kIndexDictionary);
    for (int part : {0, 1}) {
        SCOPED_TRACE(part);
        const IndexBuildRequest r = f.request(d, part);
        IndexingInternalRecord job = r.Job;
        // The reference is computed from the tokenizer's output on a copy of the job, i.e. the
        // same words the builder will index.
        const IndexBytes expected = referenceIndex(tokenizePart(r, job));
        IndexProgress progress;
        std::atomic<bool> cancel{false};
        const auto result = BuildPartIndex(r, progress, cancel);
        ASSERT_EQ(result.Status, IndexBuildStatus::Done);
        EXPECT_EQ(result.Job.EntryCount, int(r.Articles.size()));
        const IndexBytes got = readIndex(r.Job.IndexFile);
        EXPECT_TRUE(got.tib == expected.tib);
        EXPECT_TRUE(got.id2 == expected.id2);
        EXPECT_TRUE(got.id3 == expected.id3);
        EXPECT_TRUE(IndexFilesExist(r.Job.IndexFile));
        EXPECT_EQ(InspectIndexFiles(r.Job.IndexFile, part), IndexFilesState::Whole);
        // Each part's files are checked against their part number, so inspecting a part's files
        // under the other part number reports them as damaged.
        EXPECT_EQ(InspectIndexFiles(r.Job.IndexFile, 1 - part), IndexFilesState::Damaged); // another part's
    }
    // Each part gets its own three files, the base name followed by the part as three digits.
    EXPECT_EQ(f.files().join(' '),
              QStringLiteral(
                  "tst_ea000.ID2 tst_ea000.ID3 tst_ea000.tib tst_ea001.ID2 tst_ea001.ID3 tst_ea001.tib"));
}

TEST(BuildIndex, EmptyPartGivesThreeEmptyFiles) {
    IndexFolder f;
    const auto d = f.add(kIndexDictionary);
    IndexBuildRequest r = f.request(d, 0);
    // With no articles the builder still writes and publishes all three files, each empty.
    r.Articles.clear();
    IndexProgress progress;
    std::atomic<bool> cancel{false};
    ASSERT_EQ(BuildPartIndex(r, progress, cancel).Status, IndexBuildStatus::Done);
    const IndexBytes got = readIndex(r.Job.IndexFile);
    EXPECT_TRUE(got.tib.isEmpty() && got.id2.isEmpty() && got.id3.isEmpty());
    EXPECT_TRUE(IndexFilesExist(r.Job.IndexFile));
    EXPECT_EQ(InspectIndexFiles(r.Job.IndexFile, 0), IndexFilesState::Whole);
    EXPECT_EQ(f.files().size(), 3);
}

// Counts past their 16-bit fields: the writer saturates them and the search still finds everything.
TEST(BuildIndex, SaturatesCountsPastTheirFields) {
    // 70000 is past the 16-bit maximum of 65535. EVERYWHERE occurs once in each of 70000 entries
    // (70000 runs); AGAIN occurs 70000 times in entry 5 (one run of 70000 positions).
    const int n = 70000;
    std::vector<IndexWordInfo> words;
    for (int e = 1; e <= n; ++e)
        words.push_back(word("EVERYWHERE", 1, e, 1));
    for (int k = 0; k < n; ++k)
        words.push_back(word("AGAIN", 1, 5, 10 + 6 * k));
    QTemporaryDir dir;
    IndexingInternalRecord job;
    job.IndexFile = dir.filePath(QStringLiteral("b003.tib"));
    std::size_t next = 0;
    IndexProgress progress;
    std::atomic<bool> cancel{false};
    ASSERT_EQ(BuildIndex(job, listInput(words, n, &next), progress, cancel).Status, IndexBuildStatus::Done);
    const IndexBytes got = readIndex(job.IndexFile);
    // AGAIN orders before EVERYWHERE, so it is the first word record and owns the first .ID2
    // record.
    ASSERT_EQ(got.tib.size(), 2 * IndexWordRecordSize);
    const IndexWordRecord again = DecodeWordRecord(got.tib.constData());
    const IndexWordRecord everywhere = DecodeWordRecord(got.tib.constData() + IndexWordRecordSize);
    EXPECT_EQ(again.EntryRecordCount, 1);
    EXPECT_EQ(everywhere.EntryRecordCount, 65535);
    // This is AGAIN's single run, whose 70000 positions are stored as 65535.
    EXPECT_EQ(DecodeEntryRecord(got.id2.constData()).PositionRecordCount, 65535);
    EXPECT_EQ(InspectIndexFiles(job.IndexFile, 0), IndexFilesState::Whole);

    SearchRequest r;
    r.SearchIndexFiles = {{job.IndexFile, 0, n}};
    SearchProgress sp;
    r.SearchWords = {QStringLiteral("everywhere")};
    // All 70000 entries are still found although the stored run count is capped.
    EXPECT_EQ(RunSearch(r, sp, cancel).Results.size(), size_t(n));
    r.SearchWords = {QStringLiteral("again"), QStringLiteral("everywhere")};
    const SearchOutcome o = RunSearch(r, sp, cancel);
    ASSERT_EQ(o.Results.size(), 1u);
    // Entry 5 holds 70000 AGAIN hits plus one EVERYWHERE hit; its first hit reports the full run
    // count of 70000.
    EXPECT_EQ(o.Results[0].Hits.size(), size_t(n + 1));
    EXPECT_EQ(o.Results[0].Hits.front().RunCount, n);
}

TEST(BuildIndex, LongTokensAreCapped) {
    QTemporaryDir dir;
    IndexingInternalRecord job;
    job.IndexFile = dir.filePath(QStringLiteral("t000.tib"));
    std::vector<IndexWordInfo> words = {word("LONG", 1, 1, 3, 70000)};
    std::size_t next = 0;
    IndexProgress progress;
    std::atomic<bool> cancel{false};
    ASSERT_EQ(BuildIndex(job, listInput(words, 1, &next), progress, cancel).Status, IndexBuildStatus::Done);
    const IndexBytes got = readIndex(job.IndexFile);
    ASSERT_EQ(got.id3.size(), IndexPositionRecordSize);
    // The requested length of 70000 is stored as 255.
    EXPECT_EQ(DecodePositionRecord(got.id3.constData()).TokenLength, 255);
}

// A build cancelled half-way, or one whose folder is missing, leaves nothing behind; an index that
// was there before stays as it was.
TEST(BuildIndex, CancelAndFailureLeaveNothingBehind) {
    std::vector<IndexWordInfo> words;
    // 30000 occurrences of two words, ten per entry, across 3000 entries.
    for (int i = 0; i < 30000; ++i)
        words.push_back(word(i % 2 ? "ODD" : "EVEN", 1, 1 + i / 10, 1 + (i % 10) * 5));
    for (std::size_t budget : kBudgets) {
        SCOPED_TRACE(budget);
        QTemporaryDir dir;
        IndexingInternalRecord job;
        job.IndexFile = dir.filePath(QStringLiteral("c000.tib"));
        // An earlier complete index.
        std::size_t next = 0;
        IndexProgress progress;
        std::atomic<bool> cancel{false};
        const std::vector<IndexWordInfo> old = {word("OLD", 0, 1, 1)};
        // An earlier complete index is built first, so the test can show that a cancelled build
        // does not replace it.
        ASSERT_EQ(BuildIndex(job, listInput(old, 1, &next), progress, cancel).Status, IndexBuildStatus::Done);
        const IndexBytes before = readIndex(job.IndexFile);

        const auto result = BuildIndex(job,
                                       listInput(words, 3000, &next,
                                                 [&](std::size_t i) {
                                                     // Cancel is raised while the input is only half
                                                     // consumed, so the build stops mid-tokenizing.
                                                     if (i == words.size() / 2) cancel = true;
                                                 }),
                                       progress, cancel, budget);
        EXPECT_EQ(result.Status, IndexBuildStatus::Cancelled);
        EXPECT_TRUE(cancel.load()); // only the caller clears it
        EXPECT_FALSE(progress.IndexSortPhase.load());
        // Only the earlier index's three files remain; the cancelled build's temporaries are gone.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).join(' '),
                  QStringLiteral("c000.ID2 c000.ID3 c000.tib"));
        const IndexBytes after = readIndex(job.IndexFile);
        EXPECT_TRUE(after.tib == before.tib && after.id2 == before.id2 && after.id3 == before.id3);
    }
    {
        QTemporaryDir dir;
        IndexingInternalRecord job;
        // The folder "missing" does not exist, so the build cannot write and returns Failed
        // without creating anything.
        job.IndexFile = dir.filePath(QStringLiteral("missing/x000.tib"));
        std::size_t next = 0;
        IndexProgress progress;
        std::atomic<bool> cancel{false};
        EXPECT_EQ(BuildIndex(job, listInput(words, 3000, &next), progress, cancel).Status,
                  IndexBuildStatus::Failed);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }
}

TEST(BuildIndex, ProgressDuringThePhases) {
    QTemporaryDir dir;
    IndexingInternalRecord job;
    job.IndexFile = dir.filePath(QStringLiteral("p000.tib"));
    std::vector<IndexWordInfo> words;
    for (int i = 0; i < 100; ++i)
        words.push_back(word("W", 1, 1 + i, 1));
    std::size_t next = 0;
    IndexProgress progress;
    std::atomic<bool> cancel{false};
    std::vector<int> seen;
    const auto result = BuildIndex(job,
                                   listInput(words, 100, &next,
                                             [&](std::size_t) {
                                                 seen.push_back(progress.IndexProgressPos.load());
                                                 EXPECT_FALSE(progress.IndexSortPhase.load());
                                                 // The maximum stays at three times the entry count
                                                 // throughout tokenizing.
                                                 EXPECT_EQ(progress.IndexProgressMax.load(), 300);
                                             }),
                                   progress, cancel);
    ASSERT_EQ(result.Status, IndexBuildStatus::Done);
    // While tokenizing the position is the entry reached; the sort then animates between a third and
    // two thirds of the way.
    EXPECT_EQ(seen[1], 1);
    EXPECT_EQ(seen.back(), 99);
    // After tokenizing the sort moves between 100 and 200 of 300, the first and second thirds.
    EXPECT_EQ(progress.IndexSortLow.load(), 100);
    EXPECT_EQ(progress.IndexSortHigh.load(), 200);
    EXPECT_EQ(progress.IndexSortStep.load(), 5);
    EXPECT_EQ(progress.IndexSortDelay.load(), 1);
    EXPECT_EQ(progress.IndexProgressPos.load(), 300);
}

// The index check: each of the three files zero-filled or cut short makes the index damaged, named
// by that file; a file gone makes it missing.
TEST(InspectIndexFiles, EachFileZeroFilledOrCutShort) {
    IndexFolder f;
    const auto d = f.add(kIndexDictionary);
    const IndexBuildRequest r = f.request(d, 0);
    IndexProgress progress;
    std::atomic<bool> cancel{false};
    ASSERT_EQ(BuildPartIndex(r, progress, cancel).Status, IndexBuildStatus::Done);
    const QString tib = r.Job.IndexFile;
    const QStringList files = {tib, IndexFileReader::EntryFileName(tib),
                               IndexFileReader::PositionFileName(tib)};
    const IndexBytes whole = readIndex(tib);
    // Rewrites all three files from the whole copy so that each damage is tested alone.
    auto restore = [&] {
        ASSERT_TRUE(testsupport::writeFile(files[0], whole.tib));
        ASSERT_TRUE(testsupport::writeFile(files[1], whole.id2));
        ASSERT_TRUE(testsupport::writeFile(files[2], whole.id3));
    };
    // A whole index leaves the out-parameter untouched.
    QString named = QStringLiteral("unchanged");
    EXPECT_EQ(InspectIndexFiles(tib, 0, &named), IndexFilesState::Whole);
    EXPECT_EQ(named, QStringLiteral("unchanged"));

    struct Damage {
        const char* name;
        QByteArray (*apply)(const QByteArray&);
    };
    const Damage damages[] = {
        {"zero-filled", [](const QByteArray& b) { return QByteArray(b.size(), '\0'); }},
        {"cut to half", [](const QByteArray& b) { return b.left(b.size() / 2); }},
        {"cut by a byte", [](const QByteArray& b) { return b.chopped(1); }},
        {"emptied", [](const QByteArray&) { return QByteArray(); }},
    };
    for (const QString& file : files) {
        for (const Damage& damage : damages) {
            SCOPED_TRACE(file.toStdString() + " " + damage.name);
            restore();
            // Damages only one file; the expectation below requires that exact file to be named.
            ASSERT_TRUE(testsupport::writeFile(file, damage.apply(testsupport::readFile(file))));
            QString found;
            EXPECT_EQ(InspectIndexFiles(tib, 0, &found), IndexFilesState::Damaged);
            EXPECT_EQ(found, file);
        }
        restore();
        // Removing any one of the three files gives Missing rather than Damaged.
        ASSERT_TRUE(QFile::remove(file));
        EXPECT_EQ(InspectIndexFiles(tib, 0), IndexFilesState::Missing);
    }
    restore();
    EXPECT_EQ(InspectIndexFiles(tib, 0), IndexFilesState::Whole);
}

// What a build ended by a kill leaves: the names the build writes before it publishes, and only
// those, of parts no build is running on.
TEST(RemoveIndexBuildLeftovers, OnlyTheBuildsOwnFilesOfPartsNotBeingBuilt) {
    QTemporaryDir dir;
    const QString index = dir.path() + QLatin1Char('/');
    // A build writes occurrences to .TMP and the outputs to ".new" names before publishing them
    // under their final names.
    const IndexBuildTemporaries t = BuildTemporariesOf(index + QStringLiteral("vcl_ea000.tib"));
    EXPECT_EQ((QStringList{t.Occurrences, t.Words, t.Entries, t.Positions}),
              (QStringList{index + "vcl_ea000.TMP", index + "vcl_ea000.tib.new", index + "vcl_ea000.ID2.new",
                           index + "vcl_ea000.ID3.new"}));
    // Sort run files append ".sort_buf." and a three-digit run number to the occurrence file's
    // name.
    EXPECT_EQ(fsorting::FileSorter::RunFileName(t.Occurrences, 1), index + "vcl_ea000.TMP.sort_buf.001");

    // Names matching the build's temporaries for the given bases: mixed case is still matched,
    // part numbers are three digits (d10000 is d10 with part 000), and run files count whatever
    // their suffix after "sort_buf.".
    const QStringList stale = {
        "vcl_ea000.TMP",     "vcl_ea000.TMP.sort_buf.001",  "vcl_ea000.TMP.sort_buf.xxx",
        "vcl_ea000.tib.new", "vcl_ea000.ID2.new",           "vcl_ea000.ID3.new",
        "VCL_EA007.TMP",     "vcl_ea255.TMP.sort_buf.1000", "vcl_ae003.TIB.new",
        "d10000.TMP"};
    // Temporaries of vcl_ae001, whose build is named as running below, so they must survive.
    const QStringList building = {"vcl_ae001.TMP", "vcl_ae001.TMP.sort_buf.002", "vcl_ae001.ID3.new"};
    // Final index files and near-miss names: other suffixes, wrong digit counts, part 256, foreign
    // prefixes and other extensions.
    const QStringList kept = {"vcl_ea000.tib",
                              "vcl_ea000.ID2",
                              "vcl_ea000.ID3",
                              "vcl_ea000.TMP.bak",
                              "notes.new",
                              "vcl_ea000.new",
                              "vcl_ea000.tib.new.old",
                              "vcl_ea000.TMP.sort_buf.01",
                              "vcl_ea000.TMP.sort_buf.000",
                              "vcl_ea000.TMPx",
                              "vcl_ea.TMP",
                              "vcl_ea00.TMP",
                              "vcl_ea256.TMP",
                              "vcl_ea0000.TMP",
                              "xvcl_ea000.TMP",
                              "other000.TMP",
                              "vcl_ea000.ID4.new",
                              "vcl_ea000.wbf.new"};
    for (const QString& name : stale + building + kept)
        ASSERT_TRUE(testsupport::writeFile(index + name, name.endsWith(QLatin1String(".new")) ? "" : "data"));
    // A folder and a link named like leftovers are not files of a build.
    ASSERT_TRUE(QDir(index).mkdir(QStringLiteral("vcl_ea001.TMP")));
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("mine"));
    ASSERT_TRUE(testsupport::writeFile(target, "mine"));
    // A link named like a leftover must be kept, and its target left untouched.
    ASSERT_TRUE(QFile::link(target, index + QStringLiteral("vcl_ea002.TMP")));

    // The return value is the number of files removed.
    EXPECT_EQ(RemoveIndexBuildLeftovers(index, {"vcl_ea", "vcl_ae", "d1", "d10"}, {index + "vcl_ae001.tib"}),
              stale.size());
    QStringList left = building + kept + QStringList{"vcl_ea001.TMP", "vcl_ea002.TMP"};
    left.sort();
    EXPECT_EQ(QDir(index).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              left);
    EXPECT_EQ(testsupport::readFile(target), QByteArray("mine"));

    // Once the build is over its leftovers go too; a missing folder has nothing to remove.
    EXPECT_EQ(RemoveIndexBuildLeftovers(index, {"vcl_ae"}, {}), building.size());
    EXPECT_EQ(RemoveIndexBuildLeftovers(index + QStringLiteral("missing"), {"vcl_ae"}, {}), 0);
}

TEST(IndexFileName, FromDescriptorAndPart) {
    DictionaryDescriptor d;
    d.setBaseName("vcl_ea");
    SubVoclHeader h{};
    h.raw.fill(0);
    // Header byte 290 supplies the part number, here 7, giving "007" in the name.
    h.raw[290] = 7;
    EXPECT_EQ(IndexFileName(QStringLiteral("/p/"), d, h), QStringLiteral("/p/DICT/INDEX/vcl_ea007.tib"));
    // A base name that climbs out of the folder yields an empty name.
    d.setBaseName("../../etc/x");
    EXPECT_EQ(IndexFileName(QStringLiteral("/p/"), d, h), QString());
}

// Folders named otherwise than "DICT/INDEX/", as data prepared elsewhere may have them: the index is
// built there, and an index whose files are named in other cases is found and read.
TEST(IndexFileName, FoldersAndFilesInAnotherCase) {
    QTemporaryDir tmp;
    const QString root = tmp.path() + QLatin1Char('/');
    // Mixed-case folders stand in for "DICT/INDEX/", which IndexFileName is expected to find.
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Dict/Index")));
    zdata::CompiledDictionary dict;
    zdata::Diagnostics diags;
    ASSERT_TRUE(zdata::compileDictionarySource(kIndexDictionary, QStringLiteral("test.txt"), root,
                                               zdata::CompileOptions{}, dict, diags));
    QString error;
    ASSERT_TRUE(zdata::writeDictionary(dict, root + QStringLiteral("Dict/"), &error)) << error.toStdString();

    DictionaryDescriptor d;
    d.setBaseName("tst_ea");
    SubVoclHeader h{};
    h.raw.fill(0);
    // The existing Dict/Index folder is used rather than an upper-case one being made.
    const QString tib = IndexFileName(root, d, h);
    EXPECT_EQ(tib, root + QStringLiteral("Dict/Index/tst_ea000.tib"));
    IndexBuildRequest r;
    r.Job.IndexFile = tib;
    r.Job.Dictionary = 1;
    // These upper-case DICT paths still reach the files written under Dict/, as the asserts that
    // follow require.
    r.ArticleFile = root + QStringLiteral("DICT/tst_ea000.wbf");
    ASSERT_TRUE(ReadPartArticles(root + QStringLiteral("DICT/tst_ea.wif"), 0, r.Articles));
    IndexProgress progress;
    std::atomic<bool> cancel{false};
    ASSERT_EQ(BuildPartIndex(r, progress, cancel).Status, IndexBuildStatus::Done);
    EXPECT_TRUE(IndexFilesExist(tib));

    const QString index = root + QStringLiteral("Dict/Index/");
    // The .tib is renamed fully upper-case and .ID2 lower-case, so each file differs in case from
    // its expected name.
    ASSERT_TRUE(QFile::rename(tib, index + QStringLiteral("TST_EA000.TIB")));
    ASSERT_TRUE(
        QFile::rename(index + QStringLiteral("tst_ea000.ID2"), index + QStringLiteral("tst_ea000.id2")));
    // IndexFileName returns the name as it is now on disk.
    EXPECT_EQ(IndexFileName(root, d, h), index + QStringLiteral("TST_EA000.TIB"));
    // An all-upper-case path still locates all three renamed files.
    EXPECT_TRUE(IndexFilesExist(root + QStringLiteral("DICT/INDEX/tst_ea000.tib")));
    SearchRequest s;
    s.SearchWords = {QStringLiteral("tree")};
    s.SearchIndexFiles = {{IndexFileName(root, d, h), 0, std::int32_t(r.Articles.size())}};
    SearchProgress searchProgress;
    const SearchOutcome o = RunSearch(s, searchProgress, cancel);
    QStringList found;
    for (const auto& result : o.Results)
        found << QString::number(result.Hits.front().EntryOrdinal);
    // Entries 1, 4 and 5 of the test dictionary contain "tree"; the search reads the renamed
    // files.
    EXPECT_EQ(found.join(QLatin1Char(' ')), QStringLiteral("1 4 5"));
}

} // namespace
