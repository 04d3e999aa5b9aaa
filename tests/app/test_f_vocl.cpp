// The main window on the offscreen platform over a program folder written by the data writer:
// start-up and restore, the lookup road, the chooser, part switching, the word list, the
// clipboard commands, the interface languages and what shut-down saves.
#include "appfixture.h"
#include "demodata.h"

#include "app/helprouter.h"
#include "app/tntedit.h"
#include "articleview/WClipbrd.h"
#include "foundation/codepages.h"
#include "langids.h"
#include "platform/keyboard.h"
#include "platform/traits.h"
#include "tests/support/testsupport.h"
#include "tools/zdata/faults.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QSplitter>
#include <QToolButton>

using namespace apptest;
using testsupport::Lines;

namespace {

using Window = WindowTest;

QString clipboardText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Absent text reads as "<no text>", so a check for an empty string (as after Copy with the
    // list focused) cannot pass on a clipboard that holds nothing.
    return data && data->hasText() ? data->text() : QStringLiteral("<no text>");
}

QPoint rowCentre(const TDrawGrid* grid, int row) {
    // x 30 lies inside the cell, and y is the middle of the row counted from the top visible row.
    // With a row height of 16 and top row 0, row 2 gives y 40.
    return QPoint(30, (row - grid->TopRow()) * grid->DefaultRowHeight() + grid->DefaultRowHeight() / 2);
}

// The dump of an entry of the fixture dictionaries: the headword, then the translation at level 1
// (styles 10 and 1 in the Azerbaijani dictionary, 5 and 11 in the English one).
QString entryDump(int dictionary, const char* headword, const char* translation) {
    // Only dictionary 2 takes the Azerbaijani styles; every other number takes the English ones.
    const bool az = dictionary == 2;
    // For example, entryDump(9, "book", "kniga") gives the line ¶ a5 "book" followed by ¶ a11
    // L10/F0 "kniga".
    return Lines(
        {QStringLiteral("¶ a%1 \"%2\"").arg(az ? 10 : 5).arg(QString::fromUtf8(headword)),
         QStringLiteral("¶ a%1 L10/F0 \"%2\"").arg(az ? 1 : 11).arg(QString::fromUtf8(translation))});
}

// The toolbar buttons by their numbers: TntSpeedButton1 .. 11 and the part buttons SubDictTSB_1 .. 12.
QToolButton* speedButton(const App& app, int number) {
    return app.child<QToolButton>(QStringLiteral("TntSpeedButton%1").arg(number));
}
QToolButton* partButton(const App& app, int number) {
    // Button number n shows part n - 1: the test of choosing a dictionary reads Tag i from button
    // i + 1.
    return app.child<QToolButton>(QStringLiteral("SubDictTSB_%1").arg(number));
}

// The dictionaries the chooser offers, in its order: each item holds its dictionary's number.
std::vector<std::uint8_t> chooserDictionaries(const App& app) {
    std::vector<std::uint8_t> numbers;
    // Each item's data is its dictionary's number; with no chooser found, the result is empty.
    const TDictChooser* chooser = app.child<TDictChooser>("DictGroupsCB");
    for (int i = 0; chooser && i < chooser->count(); ++i)
        numbers.push_back(std::uint8_t(chooser->itemData(i).toInt()));
    return numbers;
}

bool marked(App& app, int row) {
    QString text;
    bool m = false;
    // The result of RowText is not checked: a row it cannot fill counts as unmarked, since m
    // starts false.
    app.child<TFrame1>("Frame11")->RowText(row, text, m);
    return m;
}

} // namespace

// ---- Start-up and restore ---------------------------------------------------------------------

TEST_F(Window, EmptySettingsShowTheFirstInstalledDictionary) {
    App app(folder);
    // Dictionary 10 of the compiled-in table has an empty base name, which any ".wif" matches.
    EXPECT_EQ(chooserDictionaries(app), (std::vector<std::uint8_t>{2, 9, 10}));
    EXPECT_EQ(app.V->CurrentDictionary(), 2); // dictionary 1 is not installed
    EXPECT_EQ(app.child<TDictChooser>("DictGroupsCB")->currentIndex(), 0);
    // Ten rows are both parts of dictionary 2; with part 1 switched off, eight remain.
    EXPECT_EQ(app.grid()->RowCount(), 10);
    EXPECT_EQ(app.grid()->Row(), 1); // the stored row of a first start
    EXPECT_EQ(app.currentHeadword(), QStringLiteral("alma"));
    EXPECT_EQ(app.article(), entryDump(2, "alma", "apple"));
    EXPECT_TRUE(app.child<QAction>("aViewFull")->isChecked());
    EXPECT_TRUE(speedButton(app, 1)->isChecked());
    EXPECT_EQ(app.W->windowTitle(), QStringLiteral("Zorvalin dictionary"));
    EXPECT_TRUE(app.launched.isEmpty());
}

TEST_F(Window, StoredStateIsRestored) {
    SystemOptions.WindowPosX = 100;
    SystemOptions.WindowPosY = 120;
    SystemOptions.WindowWidth = 700;
    SystemOptions.WindowHeight = 500;
    SystemOptions.CurrentLangGroup = 9;
    SystemOptions.CurrentItemIndex = 3;
    SystemOptions.CurrentBoxWord = QStringLiteral("bo");
    SystemOptions.CurrentBoxWordLen = 2;
    SystemOptions.SplitterPos = 180;
    // Slot 1 with Visible false hides ToolBar2 and unchecks its menu command, while the first
    // toolbar stays shown.
    SystemOptions.ToolbarsCoords[1] = {40, 34, false};
    App app(folder);
    EXPECT_EQ(app.W->pos(), QPoint(100, 120));
    EXPECT_EQ(app.W->size(), QSize(700, 500));
    EXPECT_EQ(app.V->CurrentDictionary(), 9);
    EXPECT_EQ(app.child<TDictChooser>("DictGroupsCB")->currentIndex(), 1);
    EXPECT_EQ(app.child<TTntEdit>("TntEdit1")->text(), QStringLiteral("bo"));
    // The restored row wins over the row the restored word found ("book", row 2).
    EXPECT_EQ(app.grid()->Row(), 3);
    // Row 3 of dictionary 9 holds "cheese", so the article shows that row's entry and not the
    // entry of the restored word.
    EXPECT_EQ(app.currentHeadword(), QStringLiteral("cheese"));
    EXPECT_EQ(app.article(), entryDump(9, "cheese", "syr"));
    EXPECT_EQ(app.child<QSplitter>("Splitter1")->sizes().value(0), 180);
    EXPECT_TRUE(app.child<TToolBar>("ToolBar2")->isHidden());
    EXPECT_FALSE(app.child<QAction>("aViewDictLineVisible")->isChecked());
    EXPECT_TRUE(app.child<QAction>("aViewToolbarVisible")->isChecked());
}

// Each case starts from reset settings and a new App, so only one stored value is out of range at
// a time and one ignored value cannot hide another.
TEST_F(Window, StoredValuesOutsideTheirRangesAreIgnoredOneByOne) {
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<void(App&)> check;
    };
    // The cases come in pairs on each side of a limit: width 200 is refused and 201 applied;
    // splitter 50 keeps the design width 223 and 51 is applied.
    const std::vector<Case> cases = {
        {"x equal to the screen width is applied", [] { SystemOptions.WindowPosX = 1280; },
         [](App& a) { EXPECT_EQ(a.W->x(), 1280); }},
        {"y equal to the screen height is not", [] { SystemOptions.WindowPosY = 1024; },
         [](App& a) { EXPECT_NE(a.W->y(), 1024); }},
        {"width 200 is not applied", [] { SystemOptions.WindowWidth = 200; },
         [](App& a) { EXPECT_NE(a.W->width(), 200); }},
        {"width 201 is", [] { SystemOptions.WindowWidth = 201; },
         [](App& a) { EXPECT_EQ(a.W->width(), 201); }},
        {"splitter 50 keeps the design width", [] { SystemOptions.SplitterPos = 50; },
         [](App& a) { EXPECT_EQ(a.child<QSplitter>("Splitter1")->sizes().value(0), 223); }},
        {"splitter 51 is applied", [] { SystemOptions.SplitterPos = 51; },
         [](App& a) { EXPECT_EQ(a.child<QSplitter>("Splitter1")->sizes().value(0), 51); }},
        {"a row beyond the list selects row 0", [] { SystemOptions.CurrentItemIndex = 999; },
         [](App& a) { EXPECT_EQ(a.grid()->Row(), 0); }},
        {"interface language 7 is stored back as 0", [] { SystemOptions.InterfaceLang = 7; },
         [](App& a) {
             // Language 7 is out of range: the stored value becomes 0, while the language in use
             // stays 1, whose title is the English one.
             EXPECT_EQ(SystemOptions.InterfaceLang, 0);
             EXPECT_EQ(CurrentLang, 1);
             EXPECT_EQ(a.W->windowTitle(), QStringLiteral("Zorvalin dictionary"));
         }},
        {"dictionary 0 chooses the first installed one", [] { SystemOptions.CurrentLangGroup = 0; },
         [](App& a) { EXPECT_EQ(a.V->CurrentDictionary(), 2); }},
        {"toolbars far outside are put back into the bar",
         [] {
             // Visible and far outside on both axes: x 5000 beyond any bar, y -40 above it.
             SystemOptions.ToolbarsCoords[0] = {5000, -40, true};
         },
         [](App& a) {
             const TToolBar* toolbar = a.child<TToolBar>("ToolBar1");
             EXPECT_GE(toolbar->x(), 0);
             EXPECT_LT(toolbar->x(), a.W->width());
             EXPECT_EQ(toolbar->y(), 2); // the first row's top
         }},
        {"maximised state", [] { SystemOptions.WindowState = 2; },
         [](App& a) { EXPECT_TRUE(a.W->isMaximized()); }},
        {"minimised state opens normal", [] { SystemOptions.WindowState = 1; },
         [](App& a) { EXPECT_FALSE(a.W->isMinimized()); }},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE names the case in any failure of its check.
        SCOPED_TRACE(c.name);
        ResetSettings(folder);
        // Set before the case's own setter, so the language case can still override it.
        SystemOptions.InterfaceLang = 1;
        CurrentLang = 1;
        c.set();
        App app(folder);
        c.check(app);
    }
}

TEST_F(Window, TheAgentStartsOnlyWhenTheSettingIsOnAndNotWithOff) {
    struct Case {
        bool display;
        bool off;
        int starts;
    } cases[] = {{true, false, 1}, {false, false, 0}, {true, true, 0}};
    for (const Case& c : cases) {
        ResetSettings(folder);
        SystemOptions.DisplayIconOnTaskBar = c.display;
        // The second argument is the case's off flag; with it set, no start is recorded even when
        // the setting asks for the agent.
        App app(folder, c.off);
        ASSERT_EQ(app.launched.size(), c.starts);
        if (c.starts) {
            // The agent is launched from the program folder and is given that folder.
            EXPECT_EQ(app.launched.front(), folder.dir() + QStringLiteral("zorvtray||") + folder.dir());
        }
    }
}

// ---- Lookup road ------------------------------------------------------------------------------

TEST_F(Window, TypingMovesTheListToTheNearestHeadwordAndShowsItsArticle) {
    struct Case {
        int dictionary;
        const char* typed;
        const char* headword;
        const char* article;
    } cases[] = {
        {2, "ev", "ev", "house"},
        {2, "  alma\t", "alma", "apple"},
        {2, "DƏ", "dəniz", "sea"},
        {2, "ə", "əl", "hand"},
        {2, "i", "iş", "work"},           // small i is capital dotted İ in
                                          // Azerbaijani
        {2, "ı", "ıldırım", "lightning"}, // dotless ı is capital I
        {2, "", "ac", "hungry"},
        {9, "BOO", "book", "kniga"},
        {9, "c", "cheese", "syr"},
        {9, "ba", "bank", "bank"},
        {9, "zz", "zebra", "zebra"}, // above all keys: the last entry
    };
    App app(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Choosing only when the dictionary differs keeps the cases of one dictionary in a single
        // chooser state.
        if (app.V->CurrentDictionary() != c.dictionary) app.choose(c.dictionary);
        app.type(QStringLiteral("#")); // leave the row the case expects
        app.type(QString::fromUtf8(c.typed));
        EXPECT_EQ(app.currentHeadword(), QString::fromUtf8(c.headword));
        EXPECT_EQ(app.article(), entryDump(c.dictionary, c.headword, c.article));
    }
}

TEST_F(Window, AWordThatKeepsTheRowDoesNotRedrawTheArticle) {
    // Typing "alm" after "alma" keeps the row on "alma". The view is cleared in between, so an
    // empty item list proves the article was not drawn again.
    App app(folder);
    app.type(QStringLiteral("alma"));
    ASSERT_EQ(app.currentHeadword(), QStringLiteral("alma"));
    TArticleView* view = app.child<TArticleView>("ArticleView1");
    view->Clear();
    app.type(QStringLiteral("alm"));
    EXPECT_TRUE(view->ItemList().empty());
}

TEST_F(Window, EnterEmptiesTheInputAndSelectsTheFirstRow) {
    App app(folder);
    app.type(QStringLiteral("ev"));
    TTntEdit* edit = app.child<TTntEdit>("TntEdit1");
    // Enter in the input box both clears it and moves the list to its first row.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(app.grid()->Row(), 0);
}

TEST_F(Window, ChoosingADictionaryLooksTheInputUpInIt) {
    App app(folder);
    QMenu* dictionaries = app.child<QMenu>("Dictionariesgroup1");
    QToolButton* part0 = partButton(app, 1);
    QToolButton* part1 = partButton(app, 2);
    // In dictionary 2, "b" finds "bal"; after choosing 9, the same input finds "bank".
    app.type(QStringLiteral("b"));
    EXPECT_EQ(app.currentHeadword(), QStringLiteral("bal"));
    app.choose(9);
    EXPECT_EQ(app.V->CurrentDictionary(), 9);
    EXPECT_EQ(app.currentHeadword(), QStringLiteral("bank"));
    // The menu's second item stands for dictionary 9, the second installed one.
    EXPECT_TRUE(dictionaries->actions().at(1)->isChecked());
    EXPECT_TRUE(part0->isVisible());
    EXPECT_FALSE(part1->isVisible()); // one part

    dictionaries->actions().at(0)->trigger(); // "Dictionaries group" item of dictionary 2
    EXPECT_EQ(app.V->CurrentDictionary(), 2);
    EXPECT_EQ(app.child<TDictChooser>("DictGroupsCB")->currentIndex(), 0);
    // Going back through the menu looks the kept input "b" up again in dictionary 2.
    EXPECT_EQ(app.currentHeadword(), QStringLiteral("bal"));
    EXPECT_TRUE(part1->isVisible());
    // Each part button shows its part: id, caption, glyph, switched on or off.
    for (int i : {0, 1}) {
        const QToolButton* b = partButton(app, i + 1);
        // Each button's Tag is its part's id, 0 or 1, and each has a glyph.
        EXPECT_EQ(b->property("Tag").toInt(), i);
        EXPECT_FALSE(b->icon().isNull());
    }
    EXPECT_EQ(part0->toolTip(), QStringLiteral("Main vocabulary"));
    EXPECT_EQ(part1->toolTip(), QStringLiteral("Phrases"));
    EXPECT_TRUE(part0->isChecked());
    EXPECT_TRUE(part1->isChecked());
    // The chooser follows the last part button.
    EXPECT_EQ(app.child<TDictChooser>("DictGroupsCB")->x(), part1->geometry().right() + 1 + 8);
}

TEST_F(Window, SwitchingAPartOffAndOnKeepsTheUserListMarks) {
    App app(folder);
    app.type(QStringLiteral("alma"));
    app.act("aListAdd");
    app.type(QStringLiteral("bal"));
    app.act("aListAdd");
    // Row 1 holds "alma", added to the user list first.
    ASSERT_TRUE(marked(app, 1));
    ASSERT_EQ(app.grid()->RowCount(), 10);

    QToolButton* part1 = partButton(app, 2);
    ASSERT_EQ(part1->property("Tag").toInt(), 1);
    ASSERT_TRUE(part1->isChecked());
    // The click switches part 1 off: 10 rows become 8, the dictionary no longer lists part 1, and
    // the user list file is on disk.
    part1->click();
    EXPECT_FALSE(part1->isChecked());
    EXPECT_EQ(app.grid()->RowCount(), 8);
    EXPECT_FALSE(app.V->Dictionaries[2].EnabledParts.contains(1));
    EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("NOTEPADS/vcl_ae.npl"))));
    // "bal" is gone; the input word is looked up again.
    EXPECT_EQ(app.currentHeadword(), QStringLiteral("çay"));
    app.type(QStringLiteral("alma"));
    EXPECT_TRUE(marked(app, app.grid()->Row()));

    // Switching the part back on restores 10 rows, and "bal", absent while the part was off, shows
    // its mark again.
    part1->click();
    EXPECT_EQ(app.grid()->RowCount(), 10);
    app.type(QStringLiteral("bal"));
    EXPECT_EQ(app.currentHeadword(), QStringLiteral("bal"));
    EXPECT_TRUE(marked(app, app.grid()->Row()));
}

TEST_F(Window, AUserListThatCannotBeSavedKeepsItsMarksWhenAPartIsSwitched) {
    App app(folder);
    app.type(QStringLiteral("alma"));
    app.act("aListAdd");
    QToolButton* part1 = partButton(app, 2);
    part1->click(); // the list is saved with "alma"
    ASSERT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("NOTEPADS/vcl_ae.npl"))));

    app.type(QStringLiteral("çay"));
    app.act("aListAdd");
    {
        // The save before the reload fails as on a full disk; the older file stays.
        testsupport::FileSizeLimit full(100);
        part1->click();
    }
    // A save that fails leaves the part switched on.
    ASSERT_TRUE(part1->isChecked());
    app.type(QStringLiteral("çay"));
    // Both marks stay in memory: "çay" from after the last good save and "alma" from before it.
    EXPECT_TRUE(marked(app, app.grid()->Row()));
    app.type(QStringLiteral("alma"));
    EXPECT_TRUE(marked(app, app.grid()->Row()));
}

TEST_F(Window, SwitchingAPartOfADictionaryWithoutEntriesLeavesItsUserListAlone) {
    {
        App app(folder);
        app.type(QStringLiteral("alma"));
        app.act("aListAdd");
    } // the list is saved at close
    const QByteArray saved = folder.readFile(QStringLiteral("NOTEPADS/vcl_ae.npl"));
    // The saved list must hold a set mark, so a later write of an empty list would differ from it.
    ASSERT_GT(saved.size(), 1041);
    ASSERT_TRUE(saved.mid(1041).contains('\x01'));

    // A trailing partial record: the entries cannot be read, the part buttons still show.
    ASSERT_TRUE(zdata::faults::extendFile(folder.path(QStringLiteral("DICT/vcl_ae.wif")), 40));
    {
        App app(folder);
        ASSERT_EQ(app.V->CurrentDictionary(), 2);
        // No entries are read, yet part button 2 still shows and can be clicked.
        ASSERT_EQ(app.V->EntryCounts(2), 0);
        QToolButton* part1 = partButton(app, 2);
        ASSERT_TRUE(part1->isVisible());
        part1->click();
    }
    // Compared byte for byte: switching the part neither wrote nor truncated the list.
    EXPECT_EQ(folder.readFile(QStringLiteral("NOTEPADS/vcl_ae.npl")), saved);
}

TEST_F(Window, FilesThatCannotBeReadAreToldOnceAndTheRestLoads) {
    QMap<int, QString> strings = EnglishStrings();
    // String 160 is the heading of the box that names the files.
    strings[160] = QStringLiteral("Cannot read:");
    folder.writeLanguage(QStringLiteral("english"), 1252, strings);
    // Part 1 of dictionary 2 zero-filled (its header names part 0); dictionary 9's word index
    // cut inside its header.
    ASSERT_TRUE(zdata::faults::zeroFill(folder.path(QStringLiteral("DICT/vcl_ae001.wbf"))));
    ASSERT_TRUE(zdata::faults::truncateFile(folder.path(QStringLiteral("DICT/vcl_er.wif")), 10));
    auto box = [](App& app) { return app.W->findChild<QMessageBox*>(QStringLiteral("UnreadableFilesBox")); };

    App app(folder);
    EXPECT_EQ(box(app), nullptr);   // nothing before the window shows
    app.W->ReportUnreadableFiles(); // as the program does once it shows
    QMessageBox* told = box(app);
    ASSERT_NE(told, nullptr);
    EXPECT_TRUE(told->isVisible());
    EXPECT_EQ(told->text(),
              Lines({QStringLiteral("Cannot read:"), QString(),
                     "Azerbaijani-English: " + folder.path(QStringLiteral("DICT/vcl_ae001.wbf")),
                     "English-Russian: " + folder.path(QStringLiteral("DICT/vcl_er.wif"))}));
    // The program goes on: dictionary 2 shows the entries of part 0.
    EXPECT_EQ(app.V->CurrentDictionary(), 2);
    // Part 1 is unreadable, so only the 8 rows of part 0 load.
    EXPECT_EQ(app.grid()->RowCount(), 8);
    // Deleting the box means a later lookup can find only a box shown anew.
    delete told;

    // Choosing and reloading the dictionaries again tells nothing new.
    app.choose(9);
    app.choose(2);
    QToolButton* part0 = partButton(app, 1);
    part0->click();
    part0->click();
    EXPECT_EQ(box(app), nullptr);

    // A file that fails later is told when it does.
    ASSERT_TRUE(QFile::remove(folder.path(QStringLiteral("DICT/vcl_ae000.wbf"))));
    part0->click();
    ASSERT_NE(box(app), nullptr);
    EXPECT_EQ(box(app)->text(),
              Lines({QStringLiteral("Cannot read:"), QString(),
                     "Azerbaijani-English: " + folder.path(QStringLiteral("DICT/vcl_ae000.wbf"))}));
}

TEST_F(Window, AStoredDictionaryThatCannotBeShownIsNamedAndStaysTheStoredChoice) {
    QMap<int, QString> strings = EnglishStrings();
    strings[160] = QStringLiteral("Cannot read:");
    folder.writeLanguage(QStringLiteral("english"), 1252, strings);
    // Dictionary 9, the stored one, without its word index; its part file is there.
    ASSERT_TRUE(QFile::remove(folder.path(QStringLiteral("DICT/vcl_er.wif"))));
    SystemOptions.CurrentLangGroup = 9;
    {
        App app(folder);
        // Dictionary 2 stands in for it, and the word index is named.
        EXPECT_EQ(app.V->CurrentDictionary(), 2);
        app.W->ReportUnreadableFiles();
        auto* told = app.W->findChild<QMessageBox*>(QStringLiteral("UnreadableFilesBox"));
        ASSERT_NE(told, nullptr);
        EXPECT_EQ(told->text(), Lines({QStringLiteral("Cannot read:"), QString(),
                                       "English-Russian: " + folder.path(QStringLiteral("DICT/vcl_er.wif"))}));
        delete told;
        app.W->FormDestroy();
        EXPECT_EQ(SystemOptions.CurrentLangGroup, 9);
    }
    {
        // Still a stand-in at the next start; once the user picks a dictionary, that is stored.
        App app(folder);
        EXPECT_EQ(app.V->CurrentDictionary(), 2);
        // Choosing 2 by hand, even though it is already shown, makes it the stored choice.
        app.choose(2);
        app.W->FormDestroy();
        EXPECT_EQ(SystemOptions.CurrentLangGroup, 2);
    }
}

// ---- Word list --------------------------------------------------------------------------------

TEST_F(Window, ARightClickTogglesTheMarkWithoutMovingTheRow) {
    App app(folder);
    // The selected row is 4 while rows 2 and 3 are toggled, so any move of the row would show.
    app.grid()->SetRow(4);
    QWidget* viewport = app.grid()->viewport();
    QTest::mouseClick(viewport, Qt::RightButton, {}, rowCentre(app.grid(), 2));
    EXPECT_TRUE(marked(app, 2));
    EXPECT_EQ(app.grid()->Row(), 4);
    QTest::mouseClick(viewport, Qt::RightButton, {}, rowCentre(app.grid(), 2));
    EXPECT_FALSE(marked(app, 2));
    // A mark byte of any non-zero value counts as marked and goes off.
    NotepadARRAY marks = *app.V->ListMarks(1, 2);
    marks[3] = 7;
    app.V->SetListMarks(1, 2, marks);
    QTest::mouseClick(viewport, Qt::RightButton, {}, rowCentre(app.grid(), 3));
    EXPECT_EQ((*app.V->ListMarks(1, 2))[3], 0);
    // A left click selects.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(app.grid(), 5));
    EXPECT_EQ(app.grid()->Row(), 5);
}

TEST_F(Window, RemovingFromTheUserListViewKeepsTheCurrentRowInPlace) {
    struct Case {
        int current;
        int clicked;
        int rowAfter;
        // Entries 0 to 6 are marked, so before the click row i shows entry i. After entry
        // `clicked` is removed, the six rows hold the remaining entries in order, e.g. 0, 1, 3, 4,
        // 5, 6 for clicked 2.
        int entryAfter; // index into the full list of the entry shown
    } cases[] = {
        {4, 2, 3, 4}, // a row above goes: the same entry stays current
        {5, 2, 5, 6}, // the last of the 6 rows stays current: the entry that followed
        {6, 6, 5, 5}, // the last row goes: the previous entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        App app(folder);
        NotepadARRAY marks = *app.V->ListMarks(1, 2);
        for (int i = 0; i < 7; ++i)
            marks[size_t(i)] = 1;
        app.V->SetListMarks(1, 2, marks);
        app.act("aViewUserList");
        ASSERT_EQ(app.V->ListMode(), lmUserList);
        ASSERT_EQ(app.grid()->RowCount(), 7);
        app.grid()->SetRow(c.current);
        QTest::mouseClick(app.grid()->viewport(), Qt::RightButton, {}, rowCentre(app.grid(), c.clicked));
        EXPECT_EQ(app.grid()->RowCount(), 6);
        EXPECT_EQ(app.grid()->Row(), c.rowAfter);
        // FilterList maps each row of the view to its entry in the full list.
        EXPECT_EQ(app.V->FilterList().at(size_t(app.grid()->Row())), c.entryAfter);
        EXPECT_EQ((*app.V->ListMarks(1, 2))[size_t(c.clicked)], 0);
        QString text;
        bool m = true;
        ASSERT_TRUE(app.child<TFrame1>("Frame11")->RowText(0, text, m));
        EXPECT_FALSE(m); // rows of the user-list view are never drawn marked
        app.act("aViewFull");
    }
}

// ---- Clipboard --------------------------------------------------------------------------------

TEST_F(Window, ClipboardCommandsFollowTheFocus) {
    App app(folder);
    TTntEdit* edit = app.child<TTntEdit>("TntEdit1");
    TArticleView* view = app.child<TArticleView>("ArticleView1");
    // A known text first, so a copy that writes nothing would leave "before" and fail the check.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    // Copy from the input box through its own Ctrl+C.
    edit->setFocus();
    app.type(QStringLiteral("alma"));
    edit->setSelection(0, 3);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), QStringLiteral("alm"));

    // Paste cuts the second line off and looks the word up.
    QGuiApplication::clipboard()->setText(QStringLiteral("ev\r\ndeniz"));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("ev"));
    EXPECT_EQ(app.currentHeadword(), QStringLiteral("ev"));

    // Paste without text deletes the selection.
    QGuiApplication::clipboard()->clear();
    edit->selectAll();
    app.act("aEditPaste");
    EXPECT_TRUE(edit->text().isEmpty());

    // Cut in the input box.
    app.type(QStringLiteral("çay"));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), QStringLiteral("çay"));
    EXPECT_TRUE(edit->text().isEmpty());

    // Ctrl+C with the word list focused puts an empty text.
    app.grid()->setFocus();
    // The check expects an empty string, which differs from "before" and from "<no text>", so Copy
    // must have written an empty text.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    app.act("aEditCopy");
    EXPECT_EQ(clipboardText(), QString());

    // Cut with the entry pane focused does nothing.
    app.type(QStringLiteral("ev"));
    view->setFocus();
    // "kept" stays on the clipboard and "ev" stays in the box: Cut with the article focused
    // changes neither.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    app.act("aEditCut");
    EXPECT_EQ(clipboardText(), QStringLiteral("kept"));
    EXPECT_EQ(edit->text(), QStringLiteral("ev"));

    // Paste with the entry pane focused does nothing either.
    app.act("aEditPaste");
    EXPECT_EQ(edit->text(), QStringLiteral("ev"));

    // Select All outside the input box selects the article; Copy then takes it.
    app.grid()->setFocus();
    app.act("aEditSelectAll");
    EXPECT_TRUE(view->HasSelection());
    view->setFocus();
    app.act("aEditCopy");
    // The article shown is that of "ev", whose translation is "house".
    EXPECT_TRUE(clipboardText().contains(QStringLiteral("house")));
}

// ---- Entry pane -------------------------------------------------------------------------------

TEST(EntryPane, TrimWordDelimitersDropsOnlyTrailingMarks) {
    // Only marks at the end are dropped, all of them: "x;,./@!?" gives "x". Inner and leading
    // marks stay, as in "a.b." giving "a.b" and "@home@" giving "@home". A string of marks only
    // gives an empty string.
    const std::pair<const char*, const char*> cases[] = {{"word!?", "word"},  {"!?", ""}, {"a.b.", "a.b"},
                                                         {"@home@", "@home"}, {"", ""},   {"x;,./@!?", "x"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TrimWordDelimiters(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST_F(Window, RightClickMenusOfTheEntryPane) {
    App app(folder);
    TFrame2* pane = app.child<TFrame2>("Frame21");
    QStringList popups;
    // PopupAt is replaced, so each menu's name is recorded instead of the menu being shown.
    pane->PopupAt = [&](QMenu* menu, const QPoint&) { popups << menu->objectName(); };
    // The clicked word "sea!?" is trimmed to "sea", which becomes both the popup word and the
    // caption of item word1.
    pane->ArticleView1AVRightClick(QStringLiteral("sea!?"), 0, 0);
    EXPECT_EQ(popups, QStringList{QStringLiteral("TntPopupMenu1")});
    EXPECT_EQ(pane->PopupWord(), QStringLiteral("sea"));
    EXPECT_EQ(app.child<QAction>("word1")->text(), QStringLiteral("sea"));
    // "!?" trims to nothing, so no menu opens and the count stays 1.
    pane->ArticleView1AVRightClick(QStringLiteral("!?"), 0, 0);
    EXPECT_EQ(popups.size(), 1);

    // "Search word in list" puts the first line into the input box over the full list.
    pane->SetPopupWord(QStringLiteral("ev\r\nsecond line"));
    app.act("TntMenuItem4");
    EXPECT_EQ(app.child<TTntEdit>("TntEdit1")->text(), QStringLiteral("ev"));
    EXPECT_EQ(app.currentHeadword(), QStringLiteral("ev"));
    app.act("TntMenuItem3");
    EXPECT_EQ(clipboardText(), QStringLiteral("ev\r\nsecond line"));

    app.child<TArticleView>("ArticleView1")->SelectAll();
    // With a selection and no clicked word, the second menu opens, and the popup word is the
    // selected article text.
    pane->ArticleView1AVRightClick(QString(), 0, 0);
    EXPECT_EQ(popups.last(), QStringLiteral("TntPopupMenu2"));
    EXPECT_TRUE(pane->PopupWord().contains(QStringLiteral("house")));
}

TEST_F(Window, TheEntryPaneKeepsItsSixFormStylesBeforeTheArticleStyles) {
    // The form's six styles (4 and 5 are the jump styles) come first; the 21 article styles follow them.
    App app(folder);
    TViewStyle* style = app.child<TViewStyle>("ViewStyle1");
    // Six form styles plus 21 article styles: article style a is pane style 6 + a, so 0 maps to 6
    // and 20 to 26.
    ASSERT_EQ(style->TextStyles().Count(), 6 + 21);
    EXPECT_EQ(style->GetItem(1)->Style, fsBold);
    EXPECT_EQ(style->GetItem(4)->Style, fsUnderline);
    EXPECT_EQ(style->GetItem(5)->Style, fsUnderline);
    for (int a = 0; a < 21; ++a)
        EXPECT_EQ(app.V->ArticleStyles[size_t(a)].PaneStyleNo, 6 + a) << a;
}

// ---- Interface languages ----------------------------------------------------------------------

TEST_F(Window, RecaptionsInTwoInterfaceLanguages) {
    App app(folder);
    auto menuTitle = [&](int i) { return app.W->menuBar()->actions().at(i)->text(); };
    EXPECT_EQ(app.W->windowTitle(), QStringLiteral("Zorvalin dictionary"));
    EXPECT_EQ(menuTitle(0), QStringLiteral("Edit"));
    EXPECT_EQ(app.child<QAction>("aEditCopy")->text(), QStringLiteral("Copy"));
    EXPECT_EQ(app.child<QAction>("aEditCut")->text(), QStringLiteral("Cut")); // no string: the design caption
    EXPECT_EQ(app.child<QAction>("aViewFull")->text(), QStringLiteral("Full dictionary"));
    EXPECT_EQ(app.child<QAction>("TntMenuItem3")->text(), QStringLiteral("Copy word"));
    QMenu* dictionaries = app.child<QMenu>("Dictionariesgroup1");
    EXPECT_EQ(dictionaries->actions().at(0)->text(), QStringLiteral("Azerbaijani-English"));
    EXPECT_EQ(speedButton(app, 1)->toolTip(), QStringLiteral("Full dictionary"));
    const THelpRouter* help = app.child<THelpRouter>("HelpRouter1");
    EXPECT_EQ(help->HelpFile, QStringLiteral("english.html"));

    // Order matters: the language file is loaded, the language number set, and only then does
    // LangRemake recaption the window.
    ASSERT_TRUE(LoadLanguageFile(folder.path(QStringLiteral("azeri.int"))));
    CurrentLang = 0;
    app.W->LangRemake();
    EXPECT_EQ(app.W->windowTitle(), QStringLiteral("Zorvalin lüğəti"));
    EXPECT_EQ(menuTitle(0), QStringLiteral("Düzəliş"));
    EXPECT_EQ(menuTitle(1), QStringLiteral("Görünüş"));
    EXPECT_EQ(app.child<QAction>("aEditCopy")->text(), QStringLiteral("Köçür"));
    // Cut has no string in either language, so the design caption stays.
    EXPECT_EQ(app.child<QAction>("aEditCut")->text(), QStringLiteral("Cut"));
    EXPECT_EQ(app.child<QAction>("TntMenuItem3")->text(), QStringLiteral("Sözü köçür"));
    EXPECT_EQ(dictionaries->actions().at(1)->text(), QStringLiteral("İngiliscə-rusca"));
    EXPECT_EQ(help->HelpFile, QStringLiteral("azeri.html"));

    // Help opens the page of the language when the folder has it (test_helprouter.cpp has more).
    app.launched.clear();
    // With no azeri.html in the folder, Help launches nothing.
    app.act("Help1");
    EXPECT_TRUE(app.launched.isEmpty());
    folder.writeFile(QStringLiteral("azeri.html"), "help");
    // Once the page is there, toolbar button 11 opens it.
    speedButton(app, 11)->click();
    ASSERT_EQ(app.launched.size(), 1);
    EXPECT_EQ(OpenedHelp(app.launched), QStringLiteral("azeri.html#context-1"));
}

// ---- Shut-down --------------------------------------------------------------------------------

TEST_F(Window, ShutDownSavesExactlyWhatAutoSavePosAndAutoSaveStateSay) {
    // All four combinations of the two settings, each from reset settings.
    for (bool pos : {false, true}) {
        for (bool state : {false, true}) {
            SCOPED_TRACE(testing::Message() << "pos " << pos << " state " << state);
            ResetSettings(folder);
            SystemOptions.InterfaceLang = 1;
            SystemOptions.AutoSavePos = pos;
            SystemOptions.AutoSaveState = state;
            // A copy from before the window runs, to show that the settings switched off leave
            // their values as they were.
            const OptionsRecord before = SystemOptions;
            {
                App app(folder);
                app.W->move(150, 160);
                app.W->resize(640, 480);
                app.child<QSplitter>("Splitter1")->setSizes({120, 500});
                app.choose(9);
                app.type(QStringLiteral("bo"));
                app.act("aViewToolbarVisible");
                app.grid()->SetRow(4);
                // Every change above is made before FormDestroy, which writes the settings.
                app.W->FormDestroy();
            }
            if (pos) {
                EXPECT_EQ(SystemOptions.WindowPosX, 150);
                EXPECT_EQ(SystemOptions.WindowPosY, 160);
                EXPECT_EQ(SystemOptions.WindowWidth, 640);
                EXPECT_EQ(SystemOptions.WindowHeight, 480);
                // State 0 is the normal window, as moved and resized above.
                EXPECT_EQ(SystemOptions.WindowState, 0);
                EXPECT_EQ(SystemOptions.SplitterPos, 120);
            } else {
                EXPECT_EQ(SystemOptions.WindowPosX, before.WindowPosX);
                EXPECT_EQ(SystemOptions.WindowWidth, before.WindowWidth);
                EXPECT_EQ(SystemOptions.SplitterPos, before.SplitterPos);
            }
            if (state) {
                EXPECT_EQ(SystemOptions.CurrentLangGroup, 9);
                EXPECT_EQ(SystemOptions.CurrentItemIndex, 4);
                EXPECT_EQ(SystemOptions.CurrentBoxWord, QStringLiteral("bo"));
                EXPECT_EQ(SystemOptions.CurrentBoxWordLen, 2);
                // aViewToolbarVisible hid the first toolbar, so slot 0 is stored hidden and slot 1
                // shown.
                EXPECT_FALSE(SystemOptions.ToolbarsCoords[0].Visible);
                EXPECT_TRUE(SystemOptions.ToolbarsCoords[1].Visible);
            } else {
                EXPECT_EQ(SystemOptions.CurrentItemIndex, before.CurrentItemIndex);
                EXPECT_EQ(SystemOptions.CurrentBoxWord, before.CurrentBoxWord);
                EXPECT_TRUE(SystemOptions.ToolbarsCoords[0] == before.ToolbarsCoords[0]);
            }
        }
    }
    // The user lists of the loaded dictionaries are written at shut-down.
    EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("NOTEPADS/vcl_ae.npl"))));
    EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("NOTEPADS/vcl_er.npl"))));
}

// ---- Keyboard layouts and the 8-bit platform branches -----------------------------------------

namespace {
struct RecordingKeyboard : platform::KeyboardLayouts {
    QStringList ids;
    // Records every id asked for and reports success, so no real layout changes.
    bool Activate(const QString& id) override {
        ids << id;
        return true;
    }
};
} // namespace

TEST_F(Window, ChoosingADictionaryActivatesItsKeyboardLayout) {
    struct Case {
        bool win9x;
        bool synchronize;
        QStringList expected;
    } cases[] = {
        {false, true, {QStringLiteral("0000042c"), QStringLiteral("00000409")}},
        {true, true, {QStringLiteral("0000041f"), QStringLiteral("00000409")}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        RecordingKeyboard keyboard;
        platform::SetKeyboardLayouts(&keyboard);
        // Set in every case; the last case leaves it false for later tests.
        platform::PlatformTraits::setWin9xForTests(c.win9x);
        ResetSettings(folder);
        SystemOptions.SynchronizeLayout = c.synchronize;
        App app(folder);
        // Cleared after start-up, so only the two choices below are recorded.
        keyboard.ids.clear();
        app.choose(2);
        app.choose(9);
        EXPECT_EQ(keyboard.ids, c.expected);
        if (c.win9x) {
            // The caption comes from the 8-bit string in the system code page.
            EXPECT_EQ(app.W->windowTitle(), AnsiToWideCP(LangStringA(LangId::MainWindowCaption), 0));
            const QMenu* wordMenu = app.child<QMenu>("TntPopupMenu1");
            EXPECT_FALSE(wordMenu->actions().contains(app.child<QAction>("word1")));
            // On the 9x branch, the word menu lacks word1 and has 3 items.
            EXPECT_EQ(wordMenu->actions().size(), 3);
        }
        app.W->FormDestroy();
        // The recorder is local to the loop body and is gone after this iteration, so it is
        // unregistered first.
        platform::SetKeyboardLayouts(nullptr);
    }
}

TEST(Keyboard, XkbGroupsOfTheUsersLayouts) {
    // The id is matched without regard to case: "0000042C" and "0000042c" are both used in this
    // file.
    EXPECT_EQ(platform::XkbLayoutForId(QStringLiteral("0000042C")), QStringLiteral("az"));
    EXPECT_EQ(platform::XkbLayoutForId(QStringLiteral("0000041f")), QStringLiteral("tr"));
    EXPECT_TRUE(platform::XkbLayoutForId(QStringLiteral("12345678")).isEmpty());
    const struct {
        const char* symbols;
        const char* layout;
        int group;
    } cases[] = {
        {"pc+us+az:2+inet(evdev)", "az", 1},
        {"pc+us+az:2+inet(evdev)", "us", 0},
        {"pc+de(nodeadkeys)+ru:2+tr:3+inet(evdev)+group(alt_shift_toggle)", "tr", 2},
        {"pc+us+inet(evdev)", "az", -1},
        {"pc+gb+us:2", "us", 1},
        {"", "us", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::FindXkbGroup(QString::fromLatin1(c.symbols), QString::fromLatin1(c.layout)),
                  c.group)
            << c.symbols << " " << c.layout;
    // Without an X11 display nothing is switched.
    platform::XkbKeyboardLayouts real;
    EXPECT_FALSE(real.Activate(QStringLiteral("0000042c")));
}

// ---- No installed dictionary ------------------------------------------------------------------

TEST(EmptyFolder, EveryCommandToleratesNoDictionary) {
    // Fake services stand in for the platform for the whole test, since no fixture provides them
    // here.
    platform::FakeServices fakes;
    ProgramFolder empty;
    ResetSettings(empty);
    App app(empty);
    EXPECT_TRUE(chooserDictionaries(app).empty());
    EXPECT_EQ(app.child<TDictChooser>("DictGroupsCB")->count(), 0);
    // One row, even with no dictionary.
    EXPECT_EQ(app.grid()->RowCount(), 1);
    app.type(QStringLiteral("anything"));
    app.W->ComboBox1Change();
    app.act("aListAdd");
    app.act("aListRemove");
    app.act("aViewUserList");
    app.act("aViewFull");
    app.act("aListClear");
    app.act("aEditSelectAll");
    // A right click on row 0 of that row must also be tolerated.
    QTest::mouseClick(app.grid()->viewport(), Qt::RightButton, {}, rowCentre(app.grid(), 0));
    for (int number = 1; number <= 12; ++number)
        EXPECT_FALSE(partButton(app, number)->isVisible()) << number;
    EXPECT_TRUE(app.child<TArticleView>("ArticleView1")->ItemList().empty());
}

// ---- Commands ---------------------------------------------------------------------------------

TEST_F(Window, EveryCommandIsEnabledButTheSearchResultsBeforeASearch) {
    App app(folder);
    // The search results are there only after a search.
    EXPECT_FALSE(app.child<QAction>("aViewSearchList")->isEnabled());
    // Button 8 is the search-results view, disabled with its command until there are results.
    EXPECT_FALSE(speedButton(app, 8)->isEnabled());
    for (const char* name : {"aToolsIdxSearch", "aViewGameList", "aListLoad", "aListSave", "servIdxSearch",
                             "TntMenuItem5", "Searchwordindictionaries1", "aToolsOptions", "About3"})
        EXPECT_TRUE(app.child<QAction>(name)->isEnabled()) << name;
    for (int number : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11})
        EXPECT_TRUE(speedButton(app, number)->isEnabled()) << number;
    EXPECT_EQ(app.child<QAction>("aEditCopy")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_EQ(app.child<QAction>("aViewUserList")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    // 16 is the help context read from the command's HelpContext property.
    EXPECT_EQ(app.child<QAction>("aToolsIdxSearch")->property("HelpContext").toInt(), 16);
}

// ---- Drawing ----------------------------------------------------------------------------------

namespace {

// Pixels of `color` in a picture, give or take `tolerance` per channel (text is antialiased).
int countColor(const QImage& image, QColor color, int tolerance = 0) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // With tolerance 24, the pixel (10, 10, 10) counts as black, but (30, 0, 0) does not.
            if (std::abs(p.red() - color.red()) <= tolerance &&
                std::abs(p.green() - color.green()) <= tolerance &&
                std::abs(p.blue() - color.blue()) <= tolerance)
                ++n;
        }
    return n;
}

QImage drawCell(App& app, int row, bool selected) {
    QImage image(200, app.grid()->DefaultRowHeight(), QImage::Format_RGB32);
    // Magenta marks every pixel the cell leaves unpainted.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    app.child<TFrame1>("Frame11")->DrawGrid1DrawCell(painter, row, image.rect(), selected);
    return image;
}

} // namespace

TEST_F(Window, GridCellsShowSelectionAndMarksInTheirColours) {
    App app(folder);
    const QColor white(255, 255, 255), navy(0, 0, 0x80), markText(0x21, 0x1C, 0x2D), yellow(255, 255, 0);
    struct Case {
        bool mark;
        bool selected;
        QColor background;
        QColor text;
    } cases[] = {{false, false, white, QColor(0, 0, 0)},
                 {false, true, navy, white},
                 {true, false, white, markText},
                 {true, true, navy, yellow}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "marked " << c.mark << " selected " << c.selected);
        // Sets or clears the mark of row 1 before each drawing, so each case starts from its own
        // mark.
        app.V->SetListMark(1, 2, 1, c.mark);
        const QImage image = drawCell(app, 1, c.selected);
        EXPECT_EQ(image.pixelColor(199, 0), c.background);
        // The first 20 columns are cut off, so the text colour is looked for from x 20 on.
        EXPECT_GT(countColor(image.copy(20, 0, 180, image.height()), c.text, 24), 0);
        EXPECT_EQ(countColor(image, Qt::magenta), 0);
    }
    // A row beyond the list draws nothing.
    EXPECT_EQ(countColor(drawCell(app, 50, false), Qt::magenta), 200 * app.grid()->DefaultRowHeight());
    // In the user-list view no row is drawn marked.
    app.act("aViewUserList");
    // Row 0 of the user list is drawn without the mark's text colour.
    const QImage listed = drawCell(app, 0, false);
    EXPECT_EQ(countColor(listed, markText), 0);
}

TEST_F(Window, TheChooserDrawsTheNameFromTheInterfaceStringOnly) {
    App app(folder);
    auto draw = [&](int index) {
        QImage image(300, 18, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        app.child<TDictChooser>("DictGroupsCB")->DrawItem(painter, index, image.rect(), false);
        return image;
    };
    auto inked = [](const QImage& image, int fromX) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = fromX; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) ++n;
        return n;
    };
    EXPECT_GT(inked(draw(0), 68), 0);                 // string 222
    // Drawing from x 0 finds more ink than from x 20, so part of the drawing lies in the icon's 20
    // columns.
    EXPECT_GT(inked(draw(0), 0), inked(draw(0), 20)); // the icon at the left
    // A language without the dictionary's name: only the icon shows.
    folder.writeLanguage(QStringLiteral("english"), 1252, {{3, QStringLiteral("Zorvalin")}});
    ASSERT_TRUE(LoadLanguageFile(folder.path(QStringLiteral("english.int"))));
    app.W->LangRemake();
    EXPECT_EQ(inked(draw(0), 68), 0);
    EXPECT_GT(inked(draw(0), 0), 0);
    EXPECT_EQ(inked(draw(1), 0), 0); // dictionary 9 has no icon and no name
}

TEST_F(Window, ADictionaryWithoutSearchResultsLeavesTheSearchResultsList) {
    App app(folder);
    SearchResultRecord hit;
    hit.PartId = 0;
    // One hit in dictionary 2 on entry 1, as the filter list checked below shows.
    hit.Hits.push_back(OneIdxRecord{2, 1, 1, 0, 0, 4});
    app.V->SetSearchResults(2, {hit});
    app.choose(2);
    QToolButton* results = speedButton(app, 8);
    EXPECT_TRUE(results->isEnabled());
    EXPECT_TRUE(app.child<QAction>("aViewSearchList")->isEnabled());
    // The button is checked by hand before its handler runs, as a click would leave it.
    results->setChecked(true);
    app.W->SpeedButton1Click(lmSearchList);
    EXPECT_EQ(app.grid()->RowCount(), 1);
    EXPECT_EQ(app.V->FilterList(), (std::vector<std::int32_t>{1}));

    app.choose(9);
    // Dictionary 9 has no results, so the view falls back to the full list: button 1 and aViewFull
    // checked, 5 rows.
    EXPECT_EQ(app.V->ListMode(), lmFull);
    EXPECT_FALSE(results->isEnabled());
    EXPECT_TRUE(speedButton(app, 1)->isChecked());
    EXPECT_TRUE(app.child<QAction>("aViewFull")->isChecked());
    EXPECT_EQ(app.grid()->RowCount(), 5);
}

// The chooser keeps the list in force and the list commands choose one, and both make it anew from
// the entries in memory alike: the same rows and the same entry shown, whatever the marks held.
TEST_F(Window, TheChooserAndTheListCommandsMakeTheListInForceAlike) {
    App app(folder);
    SearchResultRecord hit;
    hit.PartId = 0;
    hit.Hits.push_back(OneIdxRecord{2, 0, 1, 0, 0, 0}); // alma, nothing highlighted
    app.V->SetSearchResults(2, {hit});
    // The same hit, now on entry 3, "book", serves as dictionary 9's results.
    hit.Hits.front().EntryOrdinal = 3; // book
    app.V->SetSearchResults(9, {hit});
    NotepadARRAY user(10, 0);
    user[5] = user[9] = 1; // ev, su
    app.V->SetListMarks(lmUserList, 2, user);
    // Marks of dictionary 2 that no longer agree with its entries.
    const auto stale = [&app] {
        // Every mark set: if either list were made from these marks, its rows would be all 10
        // entries.
        app.V->SetListMarks(lmGameList, 2, NotepadARRAY(10, 1));
        app.V->SetListMarks(lmSearchList, 2, NotepadARRAY(10, 1));
    };
    struct Case {
        TListMode mode;
        std::vector<std::int32_t> rows; // the entries of the list
        QString article;                // of its first row
    };
    const std::vector<Case> cases = {
        {lmUserList, {5, 9}, entryDump(2, "ev", "house")},
        {lmGameList, {}, QString()}, // the folder has no game pictures: the game list drawn is empty
        {lmSearchList, {1}, entryDump(2, "alma", "apple")},
    };
    for (const Case& c : cases) {
        const auto check = [&](const char* how) {
            SCOPED_TRACE(testing::Message() << "list " << int(c.mode) << " " << how);
            EXPECT_EQ(app.V->ListMode(), c.mode);
            EXPECT_EQ(app.V->FilterList(), c.rows);
            EXPECT_EQ(app.article(), c.article);
        };
        // The full list first, so the command for c.mode really switches views.
        app.choose(2);
        app.W->SpeedButton1Click(lmFull);
        stale();
        app.W->SpeedButton1Click(c.mode);
        check("by its command");
        // Choosing 9 and back to 2, with stale marks set in between, must give the same rows and
        // article as the command did.
        app.choose(9);
        stale();
        app.choose(2);
        check("kept by the chooser");
    }
}

TEST_F(Window, AWindowClosedMaximisedSavesItsNormalPlace) {
    SystemOptions.WindowPosX = 30;
    SystemOptions.WindowPosY = 40;
    SystemOptions.WindowWidth = 500;
    SystemOptions.WindowHeight = 400;
    {
        App app(folder);
        app.W->showMaximized();
        // A short wait lets the offscreen window take the maximised state before it is checked.
        QTest::qWait(50);
        ASSERT_TRUE(app.W->isMaximized());
        app.W->FormDestroy();
    }
    // State 2 is maximised, and the stored size and place stay the normal ones set before start.
    EXPECT_EQ(SystemOptions.WindowState, 2);
    EXPECT_EQ(SystemOptions.WindowWidth, 500);
    EXPECT_EQ(SystemOptions.WindowHeight, 400);
    EXPECT_EQ(SystemOptions.WindowPosX, 30);
    EXPECT_EQ(SystemOptions.WindowPosY, 40);
}

TEST_F(Window, HidingAToolbarUnchecksItInBothMenusAndTheBarShrinks) {
    App app(folder);
    QMenu* popup = app.child<QMenu>("TntPanelsPopupMenu");
    TControlBar* bar = app.child<TControlBar>("TntControlBar1");
    const TToolBar* toolbar = app.child<TToolBar>("ToolBar1");
    QAction* inPopup = popup->actions().at(0);
    const int fullHeight = bar->height();
    EXPECT_TRUE(inPopup->isChecked());
    app.act("aViewToolbarVisible");
    EXPECT_TRUE(toolbar->isHidden());
    EXPECT_FALSE(app.child<QAction>("aViewToolbarVisible")->isChecked());
    EXPECT_FALSE(inPopup->isChecked());
    app.act("aViewDictLineVisible");
    // With both toolbars hidden, the bar shrinks to height 0.
    EXPECT_EQ(bar->height(), 0);
    // The popup's first two items show the two toolbars again, and the bar returns to its full
    // height.
    inPopup->trigger();
    popup->actions().at(1)->trigger();
    EXPECT_FALSE(toolbar->isHidden());
    EXPECT_FALSE(app.child<TToolBar>("ToolBar2")->isHidden());
    EXPECT_EQ(bar->height(), fullHeight);

    // A right button released over the bar opens its popup menu.
    QTest::mouseRelease(bar, Qt::RightButton, {}, QPoint(400, 5));
    EXPECT_TRUE(popup->isVisible());
    popup->hide();
}

TEST_F(Window, TheWebPageCommandOpensTheProductsAddress) {
    App app(folder);
    app.act("ZorvalinintheWeb1");
    ASSERT_EQ(app.launched.size(), 1);
    // A launch of an address is recorded as "url|" followed by the address.
    EXPECT_EQ(app.launched.front(), QStringLiteral("url|") + QLatin1String(ProductWebAddress));
}
