// The search and indexing flow without the main window: what it sends around a search (running,
// the results of a dictionary, the end and its status), what it does not send (an empty query, a
// second search, a missing index, a cancel), and its stop, which cancels and waits for a worker
// and drops a search's end that waits.
#include "searchfixture.h"

#include "app/findex.h"
#include "app/fsearch.h"
#include "app/searchflow.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <thread>

using namespace apptest;

namespace {

class Flow : public Indexing {
protected:
    void SetUp() override {
        Indexing::SetUp();
        V->SetCurrentDictionary(2);
        owner.resize(600, 400);
        flow = new TSearchFlow(*V, &owner);
        QObject::connect(flow, &TSearchFlow::runningChanged, [this](bool running) {
            sent << (running ? QStringLiteral("running") : QStringLiteral("ended"));
        });
        QObject::connect(flow, &TSearchFlow::resultsReady, [this](int d) {
            sent << QStringLiteral("results of %1: %2").arg(d).arg(V->SearchResults(d).size());
        });
        QObject::connect(flow, &TSearchFlow::searchStatus, [this](const QString& text) {
            sent << text.left(text.indexOf(QLatin1String(" time:")));
        });
    }
    // Builds the missing indexes of `d` through the flow (the question answered Yes).
    void buildIndexes(int d) {
        dialogs.answers.push_back(QMessageBox::Yes);
        EXPECT_FALSE(flow->CheckIndexFiles(d));
        ASSERT_TRUE(flow->IndexingRunning());
        ASSERT_TRUE(waitUntil([&] { return !flow->IndexingRunning(); }));
        ASSERT_TRUE(flow->CheckIndexFiles(d));
    }
    void search(int d, const QString& text) {
        flow->SearchInIndex(d, text);
        ASSERT_TRUE(waitUntil([&] { return !flow->SearchRunning(); }));
    }

    ScriptedDialogs dialogs;
    DialogsInForce inForce{dialogs};
    QWidget owner; // frees the flow first, then the windows it made
    TSearchFlow* flow = nullptr;
    QStringList sent; // what the flow sent, in order; a status as "items: N"
};

TEST_F(Flow, ASearchSendsRunningItsResultsItsEndAndTheStatusOfTheCurrentDictionary) {
    buildIndexes(2);
    buildIndexes(9);
    ASSERT_TRUE(sent.isEmpty()); // a build is no search
    const struct {
        int dictionary;
        const char* query;
        QStringList sent;
    } cases[] = {
        {2, "apple", {"running", "results of 2: 1", "ended", "items: 1"}},
        // No results are results too: the window shows the empty list.
        {2, "apple tea", {"running", "results of 2: 0", "ended", "items: 0"}},
        // The flow switches nothing: the status counts the current dictionary, which the
        // window switches to the searched one on the results.
        {9, "kniga", {"running", "results of 9: 1", "ended", "items: 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        sent.clear();
        flow->SearchInIndex(c.dictionary, QString::fromUtf8(c.query));
        EXPECT_EQ(sent, QStringList{"running"});
        EXPECT_TRUE(flow->SearchRunning());
        EXPECT_EQ(flow->SearchText(), QString::fromUtf8(c.query));
        QPointer<TSearchForm> form = owner.findChild<TSearchForm*>(QStringLiteral("SearchForm"));
        ASSERT_TRUE(form);
        ASSERT_TRUE(waitUntil([&] { return !flow->SearchRunning(); }));
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(V->CurrentDictionary(), 2);
        EXPECT_EQ(V->ListMode(), lmFull);
        EXPECT_TRUE(waitUntil([&] { return form.isNull(); }));
    }
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(Flow, NothingIsSentForAnEmptyQueryASecondSearchOrAMissingIndexAndACancelSendsNoResults) {
    // A missing index: the question, answered Cancel; no build, no search.
    flow->SearchInIndex(2, QStringLiteral("apple"));
    EXPECT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(flow->PendingIndexJobs().size(), 2u);
    EXPECT_FALSE(flow->IndexingRunning());
    EXPECT_FALSE(flow->SearchRunning());
    EXPECT_TRUE(sent.isEmpty());

    buildIndexes(2);
    flow->SearchInIndex(2, QString());
    EXPECT_FALSE(flow->SearchRunning());
    EXPECT_TRUE(sent.isEmpty());

    search(2, QStringLiteral("apple"));
    sent.clear();
    // A second search while one runs is refused; the first one, cancelled, keeps the results
    // there are.
    flow->SearchInIndex(2, QStringLiteral("tea"));
    flow->SearchInIndex(2, QStringLiteral("water"));
    EXPECT_EQ(flow->SearchText(), QStringLiteral("tea"));
    auto* form = owner.findChild<TSearchForm*>(QStringLiteral("SearchForm"));
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->close());
    ASSERT_TRUE(waitUntil([&] { return !flow->SearchRunning(); }));
    EXPECT_EQ(sent, (QStringList{"running", "ended", "items: 1"}));
    EXPECT_EQ(V->SearchResults(2).size(), 1u);
}

TEST_F(Flow, StopCancelsAndWaitsForTheWorkersAndSendsNothingMore) {
    // A build held on part 0's articles; the gate opens only once the stop has begun.
    {
        Gate gate(folder.path(QStringLiteral("DICT/vcl_ae000.wbf")));
        dialogs.answers = {QMessageBox::Yes};
        flow->SearchInIndex(2, QStringLiteral("apple"));
        ASSERT_TRUE(flow->IndexingRunning());
        QPointer<TIndexingForm> form = owner.findChild<TIndexingForm*>(QStringLiteral("IndexingForm"));
        ASSERT_TRUE(form);
        std::atomic<bool> stopping{false}, stopped{false};
        std::thread opener([&] {
            while (!stopping && !stopped)
                ::usleep(1000);
            gate.openWhenRead(stopped);
        });
        stopping = true;
        flow->stopWorkers();
        stopped = true;
        opener.join();
        // The worker has ended, removed what it had begun and built no further, and its window
        // is gone when the stop returns.
        EXPECT_TRUE(form.isNull());
        EXPECT_FALSE(flow->IndexingRunning());
        EXPECT_TRUE(halfWritten(indexFiles()).isEmpty()) << indexFiles().join(QLatin1Char(' ')).toStdString();
        EXPECT_LT(indexFiles().size(), 6);
    }
    QTest::qWait(50);
    EXPECT_TRUE(dialogs.messages.isEmpty()); // a stopped build is no failed one

    for (const QString& f : indexFiles())
        QFile::remove(folder.path(QStringLiteral("DICT/INDEX/") + f));
    buildIndexes(2);
    struct Case {
        const char* name;
        bool underModal; // the search has ended; its end waits for a modal window to close
    };
    for (const Case c : {Case{"running", false}, Case{"ended under a modal window", true}}) {
        SCOPED_TRACE(c.name);
        sent.clear();
        QDialog modal(&owner);
        if (c.underModal) {
            modal.setWindowModality(Qt::ApplicationModal);
            modal.open();
        }
        flow->SearchInIndex(2, QStringLiteral("apple"));
        ASSERT_TRUE(flow->SearchRunning());
        QPointer<TSearchForm> form = owner.findChild<TSearchForm*>(QStringLiteral("SearchForm"));
        ASSERT_TRUE(form);
        auto* endTimer = flow->findChild<QTimer*>(QStringLiteral("EndOfSearchTimer"));
        if (c.underModal) {
            ASSERT_TRUE(waitUntil([&] { return endTimer->isActive(); }));
        }
        flow->stopWorkers();
        EXPECT_TRUE(form.isNull());
        EXPECT_FALSE(flow->SearchRunning());
        EXPECT_FALSE(endTimer->isActive());
        modal.close();
        QTest::qWait(200); // past the end timer's period
        EXPECT_EQ(sent, QStringList{"running"});
        EXPECT_TRUE(V->SearchResults(2).empty());
    }
}

} // namespace
