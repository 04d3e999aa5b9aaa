// Full-text search and indexing driven through the main window: the index check and its question,
// builds (with a part switched off, into a read-only folder, cut short by the end of the program),
// searches shown as the search-result list with their hits highlighted, cancelled searches, and
// the end of a search that waits for a modal window.
#include "searchfixture.h"

#include "app/findex.h"
#include "app/fsearch.h"
#include "langids.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QToolButton>

#include <functional>
#include <map>
#include <thread>

using namespace apptest;
using testsupport::Lines;

namespace {

using Search = MainWindowTest;

TEST_F(Search, TheIndexCheckAsksOnlyForMissingFilesAndLoadsTheDictionaryFirst) {
    App app(folder);
    const QString question =
        LangString(LangId::FullTextSearch) + QLatin1Char('|') + LangString(LangId::IndexMissingQuestion);
    struct Case {
        const char* name;
        QStringList present;
        bool result;
        bool asked;
    };
    const QStringList all = {"vcl_ae000.tib", "vcl_ae000.ID2", "vcl_ae000.ID3",
                             "vcl_ae001.tib", "vcl_ae001.ID2", "vcl_ae001.ID3"};
    const std::vector<Case> cases = {
        {"no index", {}, false, true},
        {"one part's positions missing", all.mid(0, 5), false, true},
        {"one part's main file missing", all.mid(1), false, true},
        {"every file", all, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : indexFiles())
            QFile::remove(folder.path(QStringLiteral("DICT/INDEX/") + f));
        for (const QString& f : c.present)
            folder.writeFile(QStringLiteral("DICT/INDEX/") + f, {});
        dialogs.questions.clear();
        EXPECT_EQ(searchFlow(app).CheckIndexFiles(2), c.result);
        EXPECT_EQ(dialogs.questions, c.asked ? QStringList{question} : QStringList{});
        EXPECT_FALSE(searchFlow(app).IndexingRunning()); // the question was answered Cancel
    }
    // A dictionary that is not installed has nothing to index and nothing to search.
    dialogs.questions.clear();
    EXPECT_FALSE(searchFlow(app).CheckIndexFiles(1));
    EXPECT_TRUE(dialogs.questions.isEmpty());

    // A dictionary whose entries are not loaded is loaded first.
    app.V->Dictionaries[9].Loaded = 0;
    EXPECT_FALSE(searchFlow(app).CheckIndexFiles(9));
    EXPECT_EQ(app.V->Dictionaries[9].Loaded, 1);
    EXPECT_EQ(searchFlow(app).PendingIndexJobs().size(), 1u);
}

TEST_F(Search, NoOrCancelChangesNothingAndYesBuildsOnlyWhatIsMissingWithoutSearching) {
    App app(folder);
    // The question comes even for an empty query.
    app.type(QString());
    speedButton(app, 7)->click();
    EXPECT_EQ(dialogs.questions.size(), 1);
    app.type(QStringLiteral("ev"));
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Cancel}) {
        dialogs.answers = {answer};
        speedButton(app, 7)->click();
        EXPECT_FALSE(searchFlow(app).IndexingRunning());
        EXPECT_FALSE(searchFlow(app).SearchRunning());
        EXPECT_TRUE(indexFiles().isEmpty());
    }
    EXPECT_EQ(dialogs.questions.size(), 3);

    // Yes: only part 1's index was missing; its build runs in the indexing window.
    buildIndexes(app, 2);
    ASSERT_EQ(indexFiles().size(), 6);
    for (const char* f : {"vcl_ae001.tib", "vcl_ae001.ID2", "vcl_ae001.ID3"})
        QFile::remove(folder.path(QStringLiteral("DICT/INDEX/") + QLatin1String(f)));
    const QDateTime part0 = QFileInfo(folder.path(QStringLiteral("DICT/INDEX/vcl_ae000.ID3"))).lastModified();
    dialogs.answers = {QMessageBox::Yes};
    app.act("aToolsIdxSearch");
    ASSERT_TRUE(searchFlow(app).IndexingRunning());
    auto* form = app.W->findChild<TIndexingForm*>(QStringLiteral("IndexingForm"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->findChild<QProgressBar*>(QStringLiteral("Gauge1"))->maximum(), 300);
    ASSERT_TRUE(waitUntil([&] { return !searchFlow(app).IndexingRunning(); }));
    EXPECT_EQ(indexFiles().size(), 6);
    EXPECT_TRUE(dialogs.messages.isEmpty()); // built: nothing to tell
    EXPECT_EQ(QFileInfo(folder.path(QStringLiteral("DICT/INDEX/vcl_ae000.ID3"))).lastModified(), part0);
    // The search that led to the question is not started; the next one runs.
    EXPECT_EQ(app.V->ListMode(), lmFull);
    EXPECT_FALSE(app.child<QAction>("aViewSearchList")->isEnabled());
    QTest::keyClick(app.child<TTntEdit>("TntEdit1"), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !searchFlow(app).SearchRunning(); }));
    EXPECT_EQ(app.V->ListMode(), lmSearchList);
    EXPECT_EQ(dialogs.questions.size(), 5);
}

TEST_F(Search, ATwoWordSearchShowsTheResultListWithTheHitsHighlighted) {
    App app(folder);
    buildIndexes(app, 2);
    app.type(QStringLiteral("alma apple"));
    speedButton(app, 7)->click();
    ASSERT_TRUE(searchFlow(app).SearchRunning());
    EXPECT_FALSE(speedButton(app, 7)->isEnabled());
    EXPECT_FALSE(app.child<QAction>("aToolsIdxSearch")->isEnabled());
    auto* form = app.W->findChild<TSearchForm*>(QStringLiteral("SearchForm"));
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isWindow());
    // A second search while one runs is refused.
    searchFlow(app).SearchInIndex(2, QStringLiteral("tea"));
    EXPECT_EQ(searchFlow(app).SearchText(), QStringLiteral("alma apple"));
    fireTimer(form, "Timer1");
    ASSERT_TRUE(waitUntil([&] { return !searchFlow(app).SearchRunning(); }));

    EXPECT_EQ(app.V->ListMode(), lmSearchList);
    EXPECT_TRUE(app.child<QAction>("aViewSearchList")->isChecked());
    EXPECT_TRUE(speedButton(app, 8)->isChecked());
    EXPECT_TRUE(speedButton(app, 8)->isEnabled());
    EXPECT_TRUE(speedButton(app, 7)->isEnabled());
    EXPECT_EQ(rows(app), QStringList{"alma"});
    EXPECT_EQ(app.article(), Lines({"¶ a10 * \"alma\"", "¶ a1 * L10/F0 \"apple\""}));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^items: 1 time:\\d\\d:\\d\\d \\d\\d\\.\\d\\d\\d$"))
                    .match(searchStatus(app)->text())
                    .hasMatch())
        << searchStatus(app)->text().toStdString();
    EXPECT_FALSE(searchStatus(app)->isVisible());
    EXPECT_TRUE(waitUntil([&] { return app.W->findChild<TSearchForm*>() == nullptr; }));

    // A query without results still shows the (empty) result list.
    search(app, QStringLiteral("apple tea"));
    EXPECT_EQ(app.V->ListMode(), lmSearchList);
    EXPECT_EQ(searchStatus(app)->text().left(9), QStringLiteral("items: 0 "));
    EXPECT_TRUE(speedButton(app, 8)->isEnabled());
    EXPECT_TRUE(app.V->FilterList().empty());
    EXPECT_TRUE(app.child<TFrame2>("Frame21")->ArticleView1->ItemList().empty());
}

TEST_F(Search, TheEntryPanesSearchItemSearchesTheFirstLineOfTheWord) {
    App app(folder);
    buildIndexes(app, 2);
    app.child<TFrame2>("Frame21")->SetPopupWord(QStringLiteral("honey\r\nwater"));
    app.child<TFrame2>("Frame21")->TntMenuItem5->trigger();
    EXPECT_EQ(app.child<TTntEdit>("TntEdit1")->text(), QStringLiteral("honey"));
    ASSERT_TRUE(waitUntil([&] { return !searchFlow(app).SearchRunning(); }));
    EXPECT_EQ(rows(app), QStringList{"bal"});
    EXPECT_EQ(app.article(), Lines({"¶ a10 \"bal\"", "¶ a1 * L10/F0 \"honey\""}));

    app.child<TFrame2>("Frame21")->SetPopupWord(QStringLiteral("house"));
    app.child<TFrame2>("Frame21")->Searchwordindictionaries1->trigger();
    ASSERT_TRUE(waitUntil([&] { return !searchFlow(app).SearchRunning(); }));
    EXPECT_EQ(rows(app), QStringList{"ev"});
}

TEST_F(Search, ACancelledSearchKeepsThePreviousResultsMarksAndList) {
    App app(folder);
    buildIndexes(app, 2);
    search(app, QStringLiteral("apple"));
    ASSERT_EQ(rows(app), QStringList{"alma"});
    app.act("aViewFull");
    const SearchResultsArray before = app.V->SearchResults(2);

    // Cancelled before the worker could start.
    searchFlow(app).SearchInIndex(2, QStringLiteral("tea"));
    auto* form = app.W->findChild<TSearchForm*>(QStringLiteral("SearchForm"));
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->close());
    ASSERT_TRUE(waitUntil([&] { return !searchFlow(app).SearchRunning(); }));
    EXPECT_EQ(app.V->ListMode(), lmFull);
    EXPECT_EQ(app.V->SearchResults(2).size(), before.size());
    EXPECT_TRUE(app.child<QAction>("aViewFull")->isChecked());

    // Cancelled with Esc, whether the worker is still searching or already done: the window
    // only closes when the worker has ended, and nothing of the run is shown. (A worker held up
    // inside the search is cancelled in test_fsearch.)
    searchFlow(app).SearchInIndex(2, QStringLiteral("water"));
    form = app.W->findChild<TSearchForm*>(QStringLiteral("SearchForm"));
    ASSERT_NE(form, nullptr);
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !searchFlow(app).SearchRunning(); }));
    EXPECT_EQ(app.V->ListMode(), lmFull);
    app.act("aViewSearchList");
    EXPECT_EQ(rows(app), QStringList{"alma"});
}

TEST_F(Search, TheEndOfASearchWaitsForAModalWindowToClose) {
    App app(folder);
    buildIndexes(app, 2);
    QDialog modal(app.W.get());
    modal.setWindowModality(Qt::ApplicationModal);
    modal.open();
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);
    searchFlow(app).SearchInIndex(2, QStringLiteral("apple"));
    auto* form = app.W->findChild<TSearchForm*>(QStringLiteral("SearchForm"));
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(waitUntil([&] { return form->SearchFinished(); }));
    fireTimer(app.W.get(), "EndOfSearchTimer");
    EXPECT_TRUE(searchFlow(app).SearchRunning());
    EXPECT_EQ(app.V->ListMode(), lmFull);
    EXPECT_EQ(rows(app).size(), 10);

    modal.close();
    fireTimer(app.W.get(), "EndOfSearchTimer");
    EXPECT_FALSE(searchFlow(app).SearchRunning());
    EXPECT_EQ(app.V->ListMode(), lmSearchList);
    EXPECT_EQ(rows(app), QStringList{"alma"});
}

TEST_F(Search, AResultInAnotherDictionarySwitchesTheChooserToIt) {
    App app(folder);
    buildIndexes(app, 9);
    searchFlow(app).SearchInIndex(9, QStringLiteral("kniga"));
    ASSERT_EQ(app.V->CurrentDictionary(), 2);
    ASSERT_TRUE(waitUntil([&] { return !searchFlow(app).SearchRunning(); }));
    EXPECT_EQ(app.V->CurrentDictionary(), 9);
    EXPECT_EQ(app.child<TDictChooser>("DictGroupsCB")->currentIndex(), 1);
    EXPECT_EQ(rows(app), QStringList{"book"});

    // Back in a dictionary without results the list drops to all entries.
    app.choose(2);
    EXPECT_EQ(app.V->ListMode(), lmFull);
    EXPECT_TRUE(app.child<QAction>("aViewFull")->isChecked());
    EXPECT_FALSE(speedButton(app, 8)->isEnabled());
    app.choose(9);
    EXPECT_TRUE(speedButton(app, 8)->isEnabled());
}

TEST_F(Search, APartSwitchedOffIsIndexedWithItsOwnEntries) {
    App app(folder);
    app.W->SubDict1_SBClick(partButton(app, 2)); // part 1 off
    ASSERT_EQ(app.V->EntryCounts(2), 8);
    buildIndexes(app, 2);
    EXPECT_GT(QFileInfo(folder.path(QStringLiteral("DICT/INDEX/vcl_ae001.tib"))).size(), 0);

    // Its words are found, but its entries are not in the list while it is off.
    search(app, QStringLiteral("water"));
    EXPECT_EQ(app.V->SearchResults(2).size(), 1u);
    EXPECT_TRUE(rows(app).isEmpty());
    app.W->SubDict1_SBClick(partButton(app, 2)); // on again: the list follows
    app.act("aViewSearchList");
    EXPECT_EQ(rows(app), QStringList{"su"});
    EXPECT_EQ(app.article(), Lines({"¶ a10 \"su\"", "¶ a1 * L10/F0 \"water\""}));
}

TEST_F(Search, AFailedBuildSaysSoLeavesNoFileAndTheNextSearchAsksAgain) {
    App app(folder);
    {
        ReadOnlyFolder readOnly(folder.path(QStringLiteral("DICT/INDEX")));
        buildIndexes(app, 2);
    }
    // The window's end is no index made: the user is told, with the folder of the index files.
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(
        dialogs.messages[0].endsWith(QStringLiteral("\n\n") + folder.path(QStringLiteral("DICT/INDEX"))))
        << dialogs.messages[0].toStdString();
    EXPECT_TRUE(indexFiles().isEmpty()) << indexFiles().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QDir(folder.path(QStringLiteral("DICT")))
                    .entryList(QDir::Files)
                    .filter(QStringLiteral(".TMP"))
                    .isEmpty());
    EXPECT_TRUE(app.W->findChildren<TIndexingForm*>().isEmpty() ||
                waitUntil([&] { return app.W->findChildren<TIndexingForm*>().isEmpty(); }));
    dialogs.questions.clear();
    searchFlow(app).SearchInIndex(2, QStringLiteral("apple"));
    EXPECT_EQ(dialogs.questions.size(), 1);
}

TEST_F(Search, ABuildThatEndsUnderTheWaitMessageFreesItsWindowOnlyAfterIt) {
    App app(folder);
    // The build waits on part 0's articles until the message is up; it then ends while the
    // message still runs its own event loop, which delivers the end and deferred deletions.
    Gate gate(folder.path(QStringLiteral("DICT/vcl_ae000.wbf")));
    dialogs.answers = {QMessageBox::Yes};
    searchFlow(app).SearchInIndex(2, QStringLiteral("x"));
    QPointer<TIndexingForm> form = app.W->findChild<TIndexingForm*>(QStringLiteral("IndexingForm"));
    ASSERT_TRUE(form);
    bool built = false, formKept = false, stillRunning = false;
    dialogs.whileMessageShown = [&] {
        gate.open();
        built = waitUntil([&] { return indexFiles().size() == 6; });
        QTest::qWait(20);
        formKept = !form.isNull();
        stillRunning = searchFlow(app).IndexingRunning();
    };
    EXPECT_FALSE(form->close());
    EXPECT_EQ(dialogs.messages.size(), 1);
    ASSERT_TRUE(built);
    EXPECT_TRUE(formKept);
    EXPECT_TRUE(stillRunning);
    ASSERT_TRUE(waitUntil([&] { return !searchFlow(app).IndexingRunning(); }));
    EXPECT_TRUE(waitUntil([&] { return form.isNull(); }));
}

TEST_F(Search, ClosingTheMainWindowStopsABuildAndASearchCleanly) {
    {
        App app(folder);
        // The build waits on part 0's articles until the window is being destroyed, which
        // cancels it and waits for it.
        Gate gate(folder.path(QStringLiteral("DICT/vcl_ae000.wbf")));
        dialogs.answers = {QMessageBox::Yes};
        searchFlow(app).SearchInIndex(2, QStringLiteral("x"));
        ASSERT_TRUE(searchFlow(app).IndexingRunning());
        std::atomic<bool> destroying{false}, destroyed{false};
        std::thread opener([&] {
            while (!destroying && !destroyed)
                ::usleep(1000);
            gate.openWhenRead(destroyed);
        });
        app.W->close();
        destroying = true;
        app.W->FormDestroy();
        destroyed = true;
        opener.join();
        EXPECT_FALSE(searchFlow(app).IndexingRunning());
    }
    EXPECT_TRUE(halfWritten(indexFiles()).isEmpty()) << indexFiles().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("NOTEPADS/vcl_ae.npl"))));

    // The second window builds the indexes afresh, whatever the first build got to.
    for (const QString& f : indexFiles())
        QFile::remove(folder.path(QStringLiteral("DICT/INDEX/") + f));
    {
        App app(folder);
        buildIndexes(app, 2);
        searchFlow(app).SearchInIndex(2, QStringLiteral("water"));
        ASSERT_TRUE(searchFlow(app).SearchRunning());
        app.W->close();
        app.W->FormDestroy();
        EXPECT_FALSE(searchFlow(app).SearchRunning());
        EXPECT_EQ(app.V->ListMode(), lmFull);
    }
}

// What a build ended by a kill leaves in the index folder (the occurrences, a run of their sort, its
// merge output and the unfinished files, empty), and files of the user's that only look like them.
const QStringList kBuildLeftovers = {
    "vcl_ae000.TMP",     "vcl_ae000.TMP.sort_buf.001", "vcl_ae000.TMP.sort_buf.xxx",
    "vcl_ae000.tib.new", "vcl_ae000.ID2.new",          "vcl_ae000.ID3.new",
    "vcl_er000.TMP"};
const QStringList kLookAlikes = {
    "vcl_ae000.TMP.bak",         "notes.new",  "vcl_ae000.new", "vcl_ae000.tib.new.old",
    "vcl_ae000.TMP.sort_buf.01", "vcl_ae.TMP", "my_ae000.TMP"};

void plant(const ProgramFolder& folder, const QStringList& names) {
    for (const QString& name : names)
        folder.writeFile(QStringLiteral("DICT/INDEX/") + name,
                         name.endsWith(QLatin1String(".new")) ? QByteArray() : QByteArray(79, 'x'));
}

QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

TEST_F(Search, WhatAKilledBuildLeftGoesAtTheNextStartAndIndexCheckAndNothingElse) {
    {
        App app(folder);
        buildIndexes(app, 2);
    }
    const QStringList index = indexFiles();
    ASSERT_EQ(index.size(), 6);
    plant(folder, kBuildLeftovers + kLookAlikes);
    ASSERT_TRUE(QDir().mkpath(folder.path(QStringLiteral("DICT/INDEX/vcl_ae001.TMP"))));
    dialogs.questions.clear();
    {
        App app(folder);
        EXPECT_EQ(indexFiles(), sorted(index + kLookAlikes));
        EXPECT_TRUE(QFileInfo(folder.path(QStringLiteral("DICT/INDEX/vcl_ae001.TMP"))).isDir());

        // An index check removes them too; the complete index is searched as it is.
        plant(folder, kBuildLeftovers);
        search(app, QStringLiteral("water"));
        EXPECT_EQ(indexFiles(), sorted(index + kLookAlikes));
        EXPECT_EQ(rows(app), QStringList{"su"});
        EXPECT_TRUE(dialogs.questions.isEmpty());
    }
}

TEST_F(Search, TheFilesOfThePartsBeingBuiltAreLeftToTheirBuild) {
    App app(folder);
    // The build of dictionary 2 (parts 0 and 1) waits on part 0's articles.
    Gate gate(folder.path(QStringLiteral("DICT/vcl_ae000.wbf")));
    dialogs.answers = {QMessageBox::Yes};
    searchFlow(app).SearchInIndex(2, QStringLiteral("x"));
    ASSERT_TRUE(searchFlow(app).IndexingRunning());
    const QStringList building = {"vcl_ae000.TMP.sort_buf.001", "vcl_ae001.TMP", "vcl_ae001.ID2.new"};
    const QStringList stale = {"vcl_er000.TMP", "vcl_er000.tib.new"};
    plant(folder, building + stale);
    dialogs.questions.clear();
    EXPECT_FALSE(searchFlow(app).CheckIndexFiles(9)); // no index, and no question while a build runs
    EXPECT_TRUE(dialogs.questions.isEmpty());
    for (const QString& f : building)
        EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("DICT/INDEX/") + f))) << f.toStdString();
    for (const QString& f : stale)
        EXPECT_FALSE(QFileInfo::exists(folder.path(QStringLiteral("DICT/INDEX/") + f))) << f.toStdString();

    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !searchFlow(app).IndexingRunning(); }));
    // What the build did not write itself goes at the next check.
    EXPECT_TRUE(searchFlow(app).CheckIndexFiles(2));
    EXPECT_EQ(indexFiles(), (QStringList{"vcl_ae000.ID2", "vcl_ae000.ID3", "vcl_ae000.tib", "vcl_ae001.ID2",
                                         "vcl_ae001.ID3", "vcl_ae001.tib"}));
}

TEST_F(Search, AnIndexWhoseFilesDoNotAgreeIsNamedAndBuiltAgainLikeAMissingOne) {
    App app(folder);
    buildIndexes(app, 2);
    std::map<QString, QByteArray> whole;
    for (const QString& f : indexFiles())
        whole[f] = folder.readFile(QStringLiteral("DICT/INDEX/") + f);
    ASSERT_EQ(whole.size(), 6u);
    auto restore = [&] {
        for (const auto& [f, bytes] : whole)
            folder.writeFile(QStringLiteral("DICT/INDEX/") + f, bytes);
    };
    const QString question =
        LangString(LangId::FullTextSearch) + QLatin1Char('|') + LangString(LangId::IndexMissingQuestion);
    struct Damage {
        const char* name;
        std::function<QByteArray(const QByteArray&)> apply;
    };
    const std::vector<Damage> damages = {
        {"zero-filled", [](const QByteArray& b) { return QByteArray(b.size(), '\0'); }},
        {"cut to half", [](const QByteArray& b) { return b.left(b.size() / 2); }},
        {"cut by a byte", [](const QByteArray& b) { return b.chopped(1); }},
    };
    for (const auto& [file, bytes] : whole) {
        for (const Damage& d : damages) {
            SCOPED_TRACE(file.toStdString() + " " + d.name);
            restore();
            folder.writeFile(QStringLiteral("DICT/INDEX/") + file, d.apply(bytes));
            dialogs.questions.clear();
            EXPECT_FALSE(searchFlow(app).CheckIndexFiles(2));
            EXPECT_EQ(dialogs.questions, QStringList{question + QStringLiteral("\n\n") +
                                                     folder.path(QStringLiteral("DICT/INDEX/") + file)});
            ASSERT_EQ(searchFlow(app).PendingIndexJobs().size(), 1u);
            EXPECT_EQ(searchFlow(app).PendingIndexJobs()[0].PartId,
                      file.startsWith(QLatin1String("vcl_ae000")) ? 0 : 1);
            EXPECT_FALSE(searchFlow(app).IndexingRunning());
        }
    }

    // The whole index is searched with no question.
    restore();
    dialogs.questions.clear();
    search(app, QStringLiteral("water"));
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_EQ(rows(app), QStringList{"su"});

    // Yes builds the damaged part again, and the search finds what the whole index found.
    folder.writeFile(QStringLiteral("DICT/INDEX/vcl_ae000.ID3"),
                     QByteArray(whole["vcl_ae000.ID3"].size(), '\0'));
    dialogs.answers = {QMessageBox::Yes};
    search(app, QStringLiteral("apple"));
    ASSERT_EQ(dialogs.questions.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return !searchFlow(app).IndexingRunning(); }));
    EXPECT_EQ(folder.readFile(QStringLiteral("DICT/INDEX/vcl_ae000.ID3")), whole["vcl_ae000.ID3"]);
    search(app, QStringLiteral("apple"));
    EXPECT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(rows(app), QStringList{"alma"});
}

} // namespace
