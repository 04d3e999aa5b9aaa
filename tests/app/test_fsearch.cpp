// The search window and its worker: the gauge without widgets, the request made from the loaded
// tables, searches that finish, are cancelled before they start or while they wait on a file.
#include "searchfixture.h"

#include "app/fsearch.h"
#include "app/src_thrd.h"
#include "langids.h"

#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTimer>

using namespace apptest;

namespace {

// Each case gives done, total and the expected per-mille, which truncates: 2 of 3 is 666 and 1 of
// 2000 is 0. A zero or negative total, or a negative done, gives 0, and done past total stops at
// 1000. 2147483647 of 2147483647 must still reach 1000, though 2147483647 times 1000 does not fit
// in 32 bits.
TEST(SearchGauge, PerMilleOfTheWorkDoneIn64Bits) {
    struct Case {
        std::int64_t done, total;
        int value;
    };
    const std::vector<Case> cases = {
        {0, 0, 0},
        {5, 0, 0},
        {3, -1, 0},
        {0, 3, 0},
        {1, 3, 333},
        {2, 3, 666},
        {3, 3, 1000},
        {4, 3, 1000},
        {-1, 3, 0},
        {2147483647, 2147483647, 1000},
        {1, 2000, 0},
        {2, 2000, 1},
        {std::int64_t(1) << 40, std::int64_t(1) << 41, 500},
    };
    // The streamed done/total names the failing case in the test output.
    for (const Case& c : cases)
        EXPECT_EQ(searchGaugeValue(c.done, c.total), c.value) << c.done << "/" << c.total;
}

// The status shows the elapsed milliseconds as hours, minutes, seconds and milliseconds. For
// example, 3723004 ms is 1 h 2 min 3.004 s, shown as 01:02 03.004. A whole day wraps back to
// 00:00, and a negative time shows as zero.
TEST(SearchStatus, ItemsAndTheTimeSinceTheStart) {
    const struct {
        int items;
        std::int64_t ms;
        const char* text;
    } cases[] = {
        {12, 3250, "items: 12 time:00:00 03.250"},
        {0, 0, "items: 0 time:00:00 00.000"},
        {1, 3723004, "items: 1 time:01:02 03.004"},
        {7, (24 * 3600 + 5) * 1000, "items: 7 time:00:00 05.000"}, // the hours of a day, as a time
        {3, -20, "items: 3 time:00:00 00.000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(searchStatusText(c.items, c.ms), QString::fromLatin1(c.text));
}

// Searches read the index files that an indexing run writes, so each worker test first builds them
// with buildIndexes for the dictionary under test.
class Searching : public Indexing {
protected:
    void buildIndexes(int d) {
        // The indexing worker runs on its own thread. A run that does not end within 60 s, or ends
        // without success, fails the test.
        TIndexingThread thread(jobs(d));
        thread.start();
        ASSERT_TRUE(thread.wait(60000));
        ASSERT_TRUE(thread.succeeded());
    }
    // "ordinal@part" of each result.
    static QStringList found(const SearchOutcome& o) {
        // A result without hits shows -1 as its ordinal; otherwise the ordinal of its first hit is
        // used.
        QStringList out;
        for (const SearchResultRecord& r : o.Results)
            out << QStringLiteral("%1@%2")
                       .arg(r.Hits.empty() ? -1 : r.Hits.front().EntryOrdinal)
                       .arg(r.PartId);
        return out;
    }
};

TEST_F(Searching, TheRequestNamesEveryPartsIndexWithItsIdAndEntryCount) {
    // The text is kept as typed, but the words are split at spaces only. The tab stays inside
    // "tea\tapple", the spaces around are dropped, and the second "apple" is not kept again. Each
    // of the two parts gives its own index file: vcl_ae000.tib with 8 entries and vcl_ae001.tib
    // with 2.
    const SearchRequest r = buildSearchRequest(*V, 2, QStringLiteral("  apple tea\tapple "));
    EXPECT_EQ(r.SearchText, QStringLiteral("  apple tea\tapple "));
    EXPECT_EQ(r.SearchWords, (QStringList{"apple", "tea\tapple"}));
    ASSERT_EQ(r.SearchIndexFiles.size(), 2u);
    EXPECT_EQ(r.SearchIndexFiles[0].Path, folder.path(QStringLiteral("DICT/INDEX/vcl_ae000.tib")));
    EXPECT_EQ(r.SearchIndexFiles[0].PartId, 0);
    EXPECT_EQ(r.SearchIndexFiles[0].EntryCount, 8);
    EXPECT_EQ(r.SearchIndexFiles[1].Path, folder.path(QStringLiteral("DICT/INDEX/vcl_ae001.tib")));
    EXPECT_EQ(r.SearchIndexFiles[1].PartId, 1);
    EXPECT_EQ(r.SearchIndexFiles[1].EntryCount, 2);
    // The dictionary's code page and its parts' code page are kept apart. The part's code page
    // comes from the language id of the first part header.
    EXPECT_EQ(r.DictionaryCodePage, 1254);
    EXPECT_EQ(r.PartCodePage, PartCodePageOfLCID(V->Tables(2)->PartHeaders[0].PartLCID()));

    // A dictionary without parts searches no file, in its own code page.
    const SearchRequest none = buildSearchRequest(*V, 1, QStringLiteral("x"));
    EXPECT_TRUE(none.SearchIndexFiles.empty());
    EXPECT_EQ(none.PartCodePage, none.DictionaryCodePage);
}

TEST_F(Searching, AQueryKeepsAtMost255DistinctWords) {
    // Three hundred distinct words, each written twice, make 600 words. With the copies dropped
    // and the rest cut at 255, w0 through w254 are left in the order typed.
    QStringList words;
    for (int i = 0; i < 300; ++i)
        words << QStringLiteral("w%1").arg(i) << QStringLiteral("w%1").arg(i);
    const SearchRequest r = buildSearchRequest(*V, 2, words.join(QLatin1Char(' ')));
    ASSERT_EQ(r.SearchWords.size(), 255);
    EXPECT_EQ(r.SearchWords.first(), QStringLiteral("w0"));
    EXPECT_EQ(r.SearchWords.last(), QStringLiteral("w254"));
}

TEST_F(Searching, TheWorkerNamesTheEntryAndPartItFound) {
    buildIndexes(2);
    // The request comes from the loaded tables, and the worker reads the index files that
    // buildIndexes wrote.
    TSearchThread thread(buildSearchRequest(*V, 2, QStringLiteral("water")));
    thread.start();
    ASSERT_TRUE(thread.wait(60000));
    EXPECT_FALSE(thread.failed());
    const SearchOutcome o = thread.takeOutcome();
    EXPECT_FALSE(o.Cancelled);
    EXPECT_EQ(found(o), QStringList{"2@1"}); // "su", the second entry of part 1
}

TEST_F(Searching, ACancelBeforeTheWorkerStartsFindsNothing) {
    buildIndexes(2);
    TSearchThread thread(buildSearchRequest(*V, 2, QStringLiteral("apple")));
    EXPECT_FALSE(thread.cancelRequested());
    // The cancel flag is set before start, so the run reports itself cancelled and keeps no
    // result.
    thread.cancel();
    thread.start();
    ASSERT_TRUE(thread.wait(60000));
    const SearchOutcome o = thread.takeOutcome();
    EXPECT_TRUE(o.Cancelled);
    EXPECT_TRUE(o.Results.empty());
}

TEST_F(Searching, TheWindowShowsTheWorkersProgressOnlyAtItsTimer) {
    buildIndexes(2);
    QWidget owner;
    // The form is a child of owner, which deletes it when the test ends.
    auto* form = new TSearchForm(&owner, buildSearchRequest(*V, 2, QStringLiteral("apple")));
    QSignalSpy done(form, &TSearchForm::done);
    form->FormCreate();
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("TntLabel1"))->text(),
              LangString(LangId::FullTextSearch));
    auto* gauge = form->findChild<QProgressBar*>(QStringLiteral("Gauge1"));
    // The gauge counts in per-mille, the range that searchGaugeValue returns.
    EXPECT_EQ(gauge->maximum(), 1000);
    EXPECT_TRUE(gauge->isTextVisible());
    ASSERT_TRUE(done.wait(60000));
    EXPECT_TRUE(form->SearchFinished());
    EXPECT_FALSE(form->cancelled());
    EXPECT_EQ(gauge->value(), 0); // a search shorter than the timer's period never moves it
    // Emitting Timer1's timeout by name makes the form take one reading of the finished worker's
    // progress.
    QMetaObject::invokeMethod(form->findChild<QTimer*>(QStringLiteral("Timer1")), "timeout");
    // One word over two files: the second file has no "apple" and stops before counting it.
    EXPECT_EQ(gauge->value(), 500);
    EXPECT_EQ(found(form->takeOutcome()), QStringList{"2@0"});
    EXPECT_TRUE(form->close());
}

TEST_F(Searching, AskingTheWindowToCloseCancelsTheSearchItWaitsFor) {
    buildIndexes(2);
    // The gate holds the worker on the first index file, so the search is still waiting when the
    // window is asked to close.
    Gate gate(folder.path(QStringLiteral("DICT/INDEX/vcl_ae000.tib")));
    QWidget owner;
    auto* form = new TSearchForm(&owner, buildSearchRequest(*V, 2, QStringLiteral("apple")));
    QSignalSpy done(form, &TSearchForm::done);
    form->FormCreate();
    // While the worker runs, close is refused and becomes a cancel. Escape and Alt+F4 go the same
    // way and leave the window shown.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->cancelled());
    QTest::keyClick(form, Qt::Key_Escape);
    QTest::keyClick(form, Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(form->isVisible());
    // Once the file is let through, the cancelled worker ends with no result, and close now
    // succeeds.
    gate.open();
    ASSERT_TRUE(done.wait(60000));
    EXPECT_TRUE(form->cancelled());
    EXPECT_TRUE(form->takeOutcome().Results.empty());
    EXPECT_TRUE(form->close());
}

} // namespace
