// The four lists and the user-list commands of the main window: list modes from every command
// and start, the check and enabled states that follow them, clearing, saving and loading list
// files (of this, another and an uninstalled dictionary) and marks that follow the entries; a list
// that cannot be saved, by the save command or when the window closes, and the question the close
// asks, which a close request from outside leaves to the user; descriptors that cannot be read,
// named at start and kept, with no question at close.
#include "searchfixture.h"

#include "engine/userlists.h"
#include "langids.h"
#include "platform/instance.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "tests/support/modal.h"
#include "tools/zdata/faults.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include <unistd.h>

using namespace apptest;
using testsupport::Lines;

namespace {

// The rows of dictionary 2: ac, alma, bal, çay, dəniz, ev, əl, ıldırım, iş, su.
constexpr int Alma = 1, Bal = 2, Ev = 5, Su = 9;

class Lists : public MainWindowTest {
protected:
    // The user list of the current dictionary marks exactly `entries`.
    static void markUserList(App& app, std::initializer_list<int> entries) {
        const int d = app.V->CurrentDictionary();
        NotepadARRAY m(size_t(app.V->EntryCounts(d)), 0);
        for (int e : entries)
            m[size_t(e)] = 1;
        app.V->SetListMarks(lmUserList, d, std::move(m));
    }
    static std::vector<int> marked(App& app, int list) {
        std::vector<int> out;
        const NotepadARRAY* m = app.V->ListMarks(list, app.V->CurrentDictionary());
        for (size_t i = 0; m && i < m->size(); ++i)
            if ((*m)[i]) out.push_back(int(i));
        return out;
    }
};

// What the window shows of its list state.
struct State {
    int mode = 0;
    std::vector<std::int32_t> filter;
    QStringList rows;
    QString checked; // the checked list action; its toolbar button must be the one checked
    bool add = false, remove = false, results = false;
    bool operator==(const State&) const = default;
};

std::ostream& operator<<(std::ostream& os, const State& s) {
    os << "mode " << s.mode << " filter";
    for (int f : s.filter)
        os << ' ' << f;
    return os << " rows " << s.rows.join(QLatin1Char(',')).toStdString() << " checked "
              << s.checked.toStdString() << " add " << s.add << " remove " << s.remove << " results "
              << s.results;
}

State stateOf(App& app) {
    State s;
    s.mode = app.V->ListMode();
    if (s.mode != lmFull) s.filter = app.V->FilterList(); // the full list has no filter list
    s.rows = rows(app);
    // The list actions and their toolbar buttons.
    const std::pair<int, const char*> buttons[4] = {
        {1, "aViewFull"}, {2, "aViewUserList"}, {3, "aViewGameList"}, {8, "aViewSearchList"}};
    for (const auto& [n, name] : buttons) {
        QAction* action = app.child<QAction>(QString::fromLatin1(name));
        EXPECT_EQ(speedButton(app, n)->isChecked(), action->isChecked()) << n;
        EXPECT_EQ(speedButton(app, n)->isEnabled(), action->isEnabled()) << n;
        if (action->isChecked()) s.checked += action->objectName();
    }
    s.add = app.child<QAction>("aListAdd")->isEnabled();
    s.remove = app.child<QAction>("aListRemove")->isEnabled();
    s.results = app.child<QAction>("aViewSearchList")->isEnabled();
    return s;
}

State shown(int mode, std::vector<std::int32_t> filter, QStringList rowTexts) {
    static const char* names[4] = {"aViewFull", "aViewUserList", "aViewGameList", "aViewSearchList"};
    return {
        mode, std::move(filter), std::move(rowTexts), QString::fromLatin1(names[mode]), mode == 0, mode <= 1,
        true};
}

TEST_F(Lists, EveryCommandFromEveryListShowsItsListWithTheStatesThatFollow) {
    App app(folder);
    buildIndexes(app, 2);
    search(app, QStringLiteral("apple"));
    const QStringList all = {"ac", "alma", "bal", "çay", "dəniz", "ev", "əl", "ıldırım", "iş", "su"};
    const State full = shown(0, {}, all);
    const State user = shown(1, {Ev, Su}, {"ev", "su"});
    const State game = shown(2, {}, {}); // the game list cannot be built without the game's data
    const State found = shown(3, {Alma}, {"alma"});
    const State byMode[4] = {full, user, game, found};
    TTntEdit* input = app.child<TTntEdit>("TntEdit1");

    struct Command {
        const char* name;
        std::function<void()> run;
        std::function<State(int start)> expect;
    };
    auto mode = [&](int m) { return [&byMode, m](int) { return byMode[m]; }; };
    const std::vector<Command> commands = {
        {"View: Full Dictionary", [&] { app.act("aViewFull"); }, mode(0)},
        {"View: User List", [&] { app.act("aViewUserList"); }, mode(1)},
        {"View: Game Auto List", [&] { app.act("aViewGameList"); }, mode(2)},
        {"View: Search Results", [&] { app.act("aViewSearchList"); }, mode(3)},
        {"full list button", [&] { speedButton(app, 1)->click(); }, mode(0)},
        {"user list button", [&] { speedButton(app, 2)->click(); }, mode(1)},
        {"game list button", [&] { speedButton(app, 3)->click(); }, mode(2)},
        {"search results button", [&] { speedButton(app, 8)->click(); }, mode(3)},
        {"Ctrl+D", [&] { QTest::keyClick(input, Qt::Key_D, Qt::ControlModifier); }, mode(0)},
        {"Ctrl+L", [&] { QTest::keyClick(input, Qt::Key_L, Qt::ControlModifier); }, mode(1)},
        {"clear list", [&] { speedButton(app, 4)->click(); },
         [&](int start) {
             // Only the user list is emptied; another list shown stays as it was.
             return start == 1 ? shown(1, {}, {}) : byMode[start];
         }},
        {"end of a search", [&] { search(app, QStringLiteral("apple")); }, mode(3)},
        {"to a dictionary without results and back",
         [&] {
             app.choose(9);
             app.choose(2);
         },
         [&](int start) {
             // Dictionary 9 has no results: the result list drops to all entries. Dictionary
             // 2 keeps its results, so their button is enabled again.
             return byMode[start == 3 ? 0 : start];
         }},
    };
    for (int start = 0; start < 4; ++start) {
        for (const Command& c : commands) {
            SCOPED_TRACE(std::string(c.name) + " from list " + std::to_string(start));
            // The start: the user list ev, su; the results of "apple" (alma); list `start` shown.
            app.choose(2);
            markUserList(app, {Ev, Su});
            if (!app.child<QAction>("aViewSearchList")->isEnabled()) search(app, QStringLiteral("apple"));
            app.W->SpeedButton1Click(start);
            ASSERT_EQ(stateOf(app), byMode[start]);
            app.W->activateWindow();
            c.run();
            EXPECT_EQ(stateOf(app), c.expect(start));
        }
    }
}

TEST_F(Lists, AnEmptyUserListShowsNoRowAndAnEmptyPane) {
    App app(folder);
    ASSERT_FALSE(app.child<TFrame2>("Frame21")->ArticleView1->ItemList().empty());
    QTest::keyClick(app.child<TTntEdit>("TntEdit1"), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(app.V->ListMode(), lmUserList);
    EXPECT_EQ(app.grid()->RowCount(), 1); // the grid keeps one row, drawn empty
    EXPECT_TRUE(rows(app).isEmpty());
    EXPECT_TRUE(app.child<TFrame2>("Frame21")->ArticleView1->ItemList().empty());
}

TEST_F(Lists, AGameListThatCannotBeBuiltIsEmpty) {
    App app(folder); // the folder has no game pictures
    app.V->SetListMarks(lmGameList, 2, NotepadARRAY{1, 1, 1});
    app.act("aViewGameList");
    EXPECT_EQ(*app.V->ListMarks(lmGameList, 2), NotepadARRAY(10, 0));
    EXPECT_TRUE(rows(app).isEmpty());
}

TEST_F(Lists, ClearingWhileTheGameListIsShownEmptiesOnlyTheUserList) {
    App app(folder);
    markUserList(app, {Ev});
    app.act("aViewGameList");
    app.V->SetListMark(lmGameList, 2, Bal, true);
    app.W->RefreshVoclScreen(0);
    ASSERT_EQ(rows(app), QStringList{"bal"});
    app.act("aListClear");
    EXPECT_TRUE(marked(app, lmUserList).empty());
    EXPECT_EQ(rows(app), QStringList{"bal"});
    EXPECT_EQ(app.V->ListMode(), lmGameList);
}

TEST_F(Lists, TheChoosersOfferListFilesAndRememberTheLastFolder) {
    App app(folder);
    app.act("aListLoad");
    app.act("aListSave");
    speedButton(app, 5)->click();
    ASSERT_EQ(dialogs.choices.size(), 3u);
    for (const FileChoice& c : dialogs.choices) {
        EXPECT_EQ(c.filter, QStringLiteral("User list files (*.npl);;All files (*)"));
        EXPECT_EQ(c.defaultSuffix, QStringLiteral("npl"));
        EXPECT_EQ(c.folder, folder.path(QStringLiteral("NOTEPADS")));
    }
    EXPECT_EQ(dialogs.choices[0].caption, LangString(LangId::ListLoad));
    EXPECT_EQ(dialogs.choices[1].caption, LangString(LangId::ListSave));

    // A list saved elsewhere: the next chooser starts there.
    QDir(folder.dir()).mkpath(QStringLiteral("mine"));
    markUserList(app, {Ev});
    dialogs.saveNames = {folder.path(QStringLiteral("mine/words.npl"))};
    speedButton(app, 6)->click();
    EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("mine/words.npl"))));
    app.act("aListLoad"); // cancelled: nothing changes
    EXPECT_EQ(dialogs.choices.back().folder, folder.path(QStringLiteral("mine")));
    EXPECT_EQ(marked(app, lmUserList), std::vector<int>{Ev});
}

TEST_F(Lists, TheSearchResultsSavedAsAListLoadBackAsTheUserList) {
    App app(folder);
    buildIndexes(app, 2);
    markUserList(app, {Ev, Su});
    // Part 1 (bal, su) off: its user-list marks are kept for it, but they are no search results.
    app.W->SubDict1_SBClick(partButton(app, 2));
    search(app, QStringLiteral("apple"));
    ASSERT_EQ(rows(app), QStringList{"alma"});
    const QString file = folder.path(QStringLiteral("NOTEPADS/found.npl"));
    dialogs.saveNames = {file};
    app.act("aListSave");

    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    NotepadHeader header;
    ASSERT_TRUE(ReadNotepadHeader(saved, header));
    EXPECT_EQ(header.DictionaryNumber, 2);
    EXPECT_EQ(header.PartEntryCounts[0], 8);
    EXPECT_EQ(header.PartEntryCounts[1], 2);
    EXPECT_EQ(saved.readAll(), QByteArray("\0\1\0\0\0\0\0\0"
                                          "\0\0",
                                          10));

    app.act("aListClear");
    dialogs.openNames = {file};
    app.act("aListLoad");
    EXPECT_EQ(app.V->ListMode(), lmSearchList); // the list shown stays
    app.W->SubDict1_SBClick(partButton(app, 2));
    app.act("aViewUserList");
    EXPECT_EQ(rows(app), QStringList{"alma"});

    // Loaded while the user list is shown: the list and its current entry are shown.
    app.act("aListClear");
    app.W->SpeedButton1Click(lmUserList);
    ASSERT_TRUE(app.child<TFrame2>("Frame21")->ArticleView1->ItemList().empty());
    dialogs.openNames = {file};
    speedButton(app, 5)->click();
    EXPECT_EQ(rows(app), QStringList{"alma"});
    EXPECT_EQ(app.article(), Lines({"¶ a10 \"alma\"", "¶ a1 L10/F0 \"apple\""}));
}

TEST_F(Lists, TheGameListIsSavedWithoutMarks) {
    App app(folder);
    markUserList(app, {Ev});
    app.act("aViewGameList");
    const QString file = folder.path(QStringLiteral("NOTEPADS/game.npl"));
    dialogs.saveNames = {file};
    speedButton(app, 6)->click();
    EXPECT_EQ(folder.readFile(QStringLiteral("NOTEPADS/game.npl")).mid(NotepadHeaderSize),
              QByteArray(10, '\0'));
}

TEST_F(Lists, AListOfAnotherDictionarySwitchesToItAndOneOfAnUninstalledDictionaryChangesNothingButSaysSo) {
    App app(folder);
    app.choose(9);
    app.type(QStringLiteral("book"));
    app.act("aListAdd");
    dialogs.saveNames = {folder.path(QStringLiteral("NOTEPADS/english.npl"))};
    app.act("aListSave");
    app.act("aListClear");

    app.choose(2);
    app.act("aViewUserList");
    markUserList(app, {Ev});
    dialogs.openNames = {folder.path(QStringLiteral("NOTEPADS/english.npl"))};
    app.act("aListLoad");
    EXPECT_EQ(app.V->CurrentDictionary(), 9);
    EXPECT_EQ(app.child<TDictChooser>("DictGroupsCB")->currentIndex(), 1);
    EXPECT_EQ(app.V->ListMode(), lmUserList);
    EXPECT_EQ(rows(app), QStringList{"book"});

    // The same list claiming dictionary 5, which is not installed; then a file too short to be a list.
    QByteArray bytes = folder.readFile(QStringLiteral("NOTEPADS/english.npl"));
    bytes[NotepadDictionaryNumberOffset] = 5;
    folder.writeFile(QStringLiteral("NOTEPADS/five.npl"), bytes);
    folder.writeFile(QStringLiteral("NOTEPADS/short.npl"), bytes.left(100));
    app.choose(2);
    for (const char* name : {"NOTEPADS/five.npl", "NOTEPADS/short.npl"}) {
        dialogs.messages.clear();
        const QString file = folder.path(QString::fromLatin1(name));
        dialogs.openNames = {file};
        app.act("aListLoad");
        EXPECT_EQ(app.V->CurrentDictionary(), 2) << name;
        EXPECT_EQ(rows(app), QStringList{"ev"}) << name;
        // Nothing was loaded, and the user is told so.
        ASSERT_EQ(dialogs.messages.size(), 1) << name;
        EXPECT_TRUE(dialogs.messages[0].endsWith(QStringLiteral("\n\n") + file)) << name;
    }
}

TEST_F(Lists, OwnListFilesEndTheSessionHoldingTheirUserLists) {
    // Dictionary 2's user list (ev, su) is saved to its own list file; then the search results
    // and the lists of one dictionary are saved over own list files: each save is refused and
    // told, and the next start finds every user list as it was.
    AddDemoLanguage(folder, QStringLiteral("english"));
    const QString own = folder.path(QStringLiteral("NOTEPADS/vcl_ae.npl"));
    const QString english = folder.path(QStringLiteral("NOTEPADS/vcl_er.npl"));
    {
        App app(folder);
        buildIndexes(app, 2);
        markUserList(app, {Ev, Su});
        app.act("aViewUserList");
        dialogs.saveNames = {own};
        app.act("aListSave");
        ASSERT_TRUE(dialogs.warnings.isEmpty());
        search(app, QStringLiteral("apple"));
        ASSERT_EQ(rows(app), QStringList{"alma"});
        const QByteArray ownBefore = folder.readFile(QStringLiteral("NOTEPADS/vcl_ae.npl"));
        const struct {
            const char* name;
            int mode;
            QString file;
            int dictionary; // whose list file it is
        } cases[] = {
            {"the search results over the own list file", lmSearchList, own, 2},
            {"the search results over it by another name", lmSearchList,
             folder.path(QStringLiteral("NOTEPADS/../NOTEPADS/VCL_AE.NPL")), 2},
            {"the user list over another dictionary's own list file", lmUserList, english, 9},
            {"the search results over another dictionary's own list file", lmSearchList, english, 9},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            app.W->SpeedButton1Click(c.mode);
            dialogs.warnings.clear();
            dialogs.questions.clear();
            dialogs.saveNames = {c.file};
            app.act("aListSave");
            // Told under the program's caption, with the file and the reason: the dictionary
            // whose list file it is, by its name. Nothing is asked.
            EXPECT_TRUE(dialogs.questions.isEmpty());
            ASSERT_EQ(dialogs.warnings.size(), 1);
            EXPECT_EQ(dialogs.warnings[0],
                      LangString(LangId::MainWindowCaption) + QLatin1Char('|') +
                          LangString(LangId::ListNotSaved) + QStringLiteral("\n\n") + c.file +
                          QLatin1Char('\n') +
                          QStringLiteral(
                              "This is the user list file of the dictionary “%1”: only that dictionary's "
                              "user list is saved to it.")
                              .arg(LangString(LangId::DictionaryNameBase + c.dictionary)));
            EXPECT_EQ(folder.readFile(QStringLiteral("NOTEPADS/vcl_ae.npl")), ownBefore);
            EXPECT_FALSE(QFileInfo::exists(english));
        }
        app.choose(9);
        app.type(QStringLiteral("book"));
        app.act("aListAdd");
    }
    App app(folder);
    app.choose(2);
    EXPECT_EQ(marked(app, lmUserList), (std::vector<int>{Ev, Su}));
    app.choose(9);
    EXPECT_EQ(marked(app, lmUserList), std::vector<int>{2}); // book
}

TEST_F(Lists, SearchResultMarksFollowTheEntriesInMemory) {
    App app(folder);
    buildIndexes(app, 2);
    search(app, QStringLiteral("honey"));
    ASSERT_EQ(rows(app), QStringList{"bal"});
    app.act("aViewFull");
    app.W->SubDict1_SBClick(partButton(app, 2)); // part 1 off: 8 entries, "bal" gone
    ASSERT_EQ(app.V->EntryCounts(2), 8);
    speedButton(app, 8)->click();
    EXPECT_EQ(app.V->ListMode(), lmSearchList);
    EXPECT_TRUE(rows(app).isEmpty());
    EXPECT_EQ(app.V->ListMarks(lmSearchList, 2)->size(), 8u);
    app.W->SubDict1_SBClick(partButton(app, 2));
    EXPECT_EQ(rows(app), QStringList{"bal"});
    EXPECT_EQ(app.V->ListMarks(lmSearchList, 2)->size(), 10u);
}

TEST_F(Lists, ASaveThatFailsSaysWhichFileAndWhyAndTheFileKeepsWhatItHeld) {
    App app(folder);
    markUserList(app, {Ev});
    const QByteArray older("an older list");
    folder.writeFile(QStringLiteral("NOTEPADS/kept.npl"), older);
    ASSERT_TRUE(QDir(folder.dir()).mkpath(QStringLiteral("NOTEPADS/taken.npl")));
    ASSERT_TRUE(QDir(folder.dir()).mkpath(QStringLiteral("ro")));
    const struct {
        const char* name;
        int mode;
        const char* file;
        bool readOnly, full;
        QString reason; // empty: any
    } cases[] = {
        {"a folder of that name", lmUserList, "NOTEPADS/taken.npl", false, false, {}},
        {"a new file in a read-only folder", lmUserList, "ro/new.npl", true, false,
         QString::fromLocal8Bit(std::strerror(EACCES))},
        {"a full disk, the user list", lmUserList, "NOTEPADS/kept.npl", false, true,
         QString::fromLocal8Bit(std::strerror(EFBIG))},
        {"a full disk, the game list", lmGameList, "NOTEPADS/kept.npl", false, true,
         QString::fromLocal8Bit(std::strerror(EFBIG))},
        {"a read-only folder, the search results", lmSearchList, "ro/new.npl", true, false,
         QString::fromLocal8Bit(std::strerror(EACCES))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.V->SetListMode(TListMode(c.mode));
        dialogs.warnings.clear();
        const QString file = folder.path(QString::fromLatin1(c.file));
        dialogs.saveNames = {file};
        dialogs.answers = {QMessageBox::Yes}; // to replace a file that is there
        {
            std::optional<testsupport::ReadOnlyFolder> readOnly;
            std::optional<testsupport::FileSizeLimit> full;
            if (c.readOnly) readOnly.emplace(folder.path(QStringLiteral("ro")));
            if (c.full) full.emplace(NotepadHeaderSize); // nothing printed while it holds
            app.act("aListSave");
        }
        ASSERT_EQ(dialogs.warnings.size(), 1);
        const QStringList lines = dialogs.warnings[0].split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 4) << dialogs.warnings[0].toStdString();
        EXPECT_EQ(lines[2], file);
        EXPECT_FALSE(lines[3].isEmpty());
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(lines[3], c.reason);
        }
    }
    EXPECT_EQ(folder.readFile(QStringLiteral("NOTEPADS/kept.npl")), older);
    EXPECT_TRUE(QDir(folder.path(QStringLiteral("ro"))).isEmpty());
    EXPECT_EQ(marked(app, lmUserList), std::vector<int>{Ev});

    // Saved: nothing to tell.
    dialogs.warnings.clear();
    dialogs.saveNames = {folder.path(QStringLiteral("NOTEPADS/kept.npl"))};
    dialogs.answers = {QMessageBox::Yes};
    app.act("aListSave");
    EXPECT_TRUE(dialogs.warnings.isEmpty());
    EXPECT_NE(folder.readFile(QStringLiteral("NOTEPADS/kept.npl")), older);
}

TEST_F(Lists, SaveListRefusesAFileBeforeAskingToReplaceItAndSaysWhyInTheInterfaceLanguage) {
    // A Russian interface; dictionary 2's game list shown, saved over dictionary 9's own list file.
    AddDemoLanguage(folder, QStringLiteral("russian"));
    SystemOptions.InterfaceLang = 2;
    CurrentLang = 2;
    const QString other = folder.path(QStringLiteral("NOTEPADS/vcl_er.npl"));
    const QByteArray englishList = zdata::notepadFile(9, {{0, QByteArray("\1\0\1\0\0", 5)}});
    folder.writeFile(QStringLiteral("NOTEPADS/vcl_er.npl"), englishList);
    App app(folder);
    app.choose(2);
    app.act("aViewGameList");
    const QString caption = QStringLiteral("Zorvalin — многоязычный словарь");
    dialogs.saveNames = {other};
    app.act("aListSave");
    // Refused at once, nothing asked; the chooser opens again for another name.
    EXPECT_TRUE(dialogs.questions.isEmpty()) << dialogs.questions.join('\n').toStdString();
    ASSERT_EQ(dialogs.warnings.size(), 1);
    EXPECT_EQ(
        dialogs.warnings[0],
        caption + QStringLiteral("|Не удалось сохранить список:\n\n") + other +
            QStringLiteral("\nЭто файл пользовательского списка словаря «Англо-русский»: в него сохраняется "
                           "только пользовательский список этого словаря."));
    EXPECT_EQ(dialogs.choices.size(), 2u);
    EXPECT_EQ(folder.readFile(QStringLiteral("NOTEPADS/vcl_er.npl")), englishList);
    // The choosers' file filter, in Russian.
    EXPECT_EQ(dialogs.choices[0].filter,
              QStringLiteral("Файлы пользовательских списков (*.npl);;Все файлы (*)"));

    // A file it may replace: the question, in Russian. No brings the chooser back and writes
    // nothing; Yes writes.
    const QString mine = folder.path(QStringLiteral("NOTEPADS/mine.npl"));
    folder.writeFile(QStringLiteral("NOTEPADS/mine.npl"), "mine");
    dialogs.warnings.clear();
    dialogs.saveNames = {mine, mine};
    dialogs.answers = {QMessageBox::No, QMessageBox::Yes};
    app.act("aListSave");
    const QString question = caption + QStringLiteral("|Этот файл уже существует. Заменить его?\n\n") + mine;
    EXPECT_EQ(dialogs.questions, (QStringList{question, question}));
    EXPECT_TRUE(dialogs.warnings.isEmpty());
    const QByteArray saved = folder.readFile(QStringLiteral("NOTEPADS/mine.npl"));
    ASSERT_EQ(saved.size(), NotepadHeaderSize + 10);
    EXPECT_EQ(saved[NotepadDictionaryNumberOffset], 2);
}

TEST_F(Lists, AListFileThatCannotBeReadIsNamedAtStartAndTheCloseLeavesIt) {
    AddDemoLanguage(folder, QStringLiteral("english"));
    const QString own = folder.path(QStringLiteral("NOTEPADS/vcl_ae.npl"));
    const QString english = folder.path(QStringLiteral("NOTEPADS/vcl_er.npl"));
    // Dictionary 2's list: ac, çay, ev, ıldırım of part 0; bal, su of part 1.
    const QByteArray list =
        zdata::notepadFile(2, {{0, QByteArray("\1\0\1\0\1\0\1\0", 8)}, {1, QByteArray("\1\1", 2)}});
    struct Case {
        const char* name;
        std::function<void()> damage;
        bool unreadableFolder;
        std::vector<std::pair<int, QString>> named; // dictionary and file
    } cases[] = {
        {"its dictionary number set to 0",
         [&] { ASSERT_TRUE(zdata::faults::patch8(own, NotepadDictionaryNumberOffset, 0)); },
         false,
         {{2, own}}},
        {"a folder in its place",
         [&] { ASSERT_TRUE(QFile::remove(own) && QDir().mkpath(own)); },
         false,
         {{2, own}}},
        {"the list folder unreadable", [] {}, true, {{2, own}, {9, english}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(own).removeRecursively();
        folder.writeFile(QStringLiteral("NOTEPADS/vcl_ae.npl"), list);
        c.damage();
        const QByteArray before = folder.readFile(QStringLiteral("NOTEPADS/vcl_ae.npl"));
        const bool folderInPlace = QFileInfo(own).isDir();
        for (const bool marked : {false, true}) {
            SCOPED_TRACE(marked ? "a mark made" : "nothing changed");
            std::optional<testsupport::Unreadable> locked;
            if (c.unreadableFolder) locked.emplace(folder.path(QStringLiteral("NOTEPADS")));
            App app(folder);
            const QString ownLine = LangString(LangId::DictionaryNameBase + 2) + QStringLiteral(": ") + own;
            app.W->ReportUnreadableFiles();
            auto* told = app.W->findChild<QMessageBox*>(QStringLiteral("UnreadableFilesBox"));
            ASSERT_NE(told, nullptr);
            QStringList lines{LangString(LangId::UnreadableFiles), QString()};
            for (const auto& [d, file] : c.named)
                lines << LangString(LangId::DictionaryNameBase + d) + QStringLiteral(": ") + file;
            EXPECT_EQ(told->text(), Lines(lines));
            delete told;
            app.choose(2);
            if (marked) markUserList(app, {Alma});
            // Nothing changed: the close asks nothing. A mark made: the close names the file as
            // kept, and Discard closes without it.
            dialogs.questions.clear();
            dialogs.answers = {QMessageBox::Discard};
            EXPECT_TRUE(app.W->close());
            if (marked) {
                ASSERT_EQ(dialogs.questions.size(), 1);
                EXPECT_TRUE(dialogs.questions[0].contains(ownLine + QLatin1Char('\n') +
                                                          LangString(LangId::ListFileKeptUnread)))
                    << dialogs.questions[0].toStdString();
            } else {
                EXPECT_TRUE(dialogs.questions.isEmpty()) << dialogs.questions.join('\n').toStdString();
            }
            app.W->FormDestroy();
        }
        EXPECT_EQ(QFileInfo(own).isDir(), folderInPlace);
        EXPECT_EQ(folder.readFile(QStringLiteral("NOTEPADS/vcl_ae.npl")).toHex(), before.toHex());
    }
}

TEST_F(Lists, AUserListThatCannotBeSavedAtCloseIsNamedAndTheUserDecides) {
    // A folder in place of dictionary 2's list file: its list cannot be saved there.
    const QString own = folder.path(QStringLiteral("NOTEPADS/vcl_ae.npl"));
    const auto block = [&] { ASSERT_TRUE(QDir().mkpath(own)); };
    const auto unblock = [&] { ASSERT_TRUE(QDir().rmdir(own)); };
    {
        SCOPED_TRACE("Cancel keeps the window open with its marks; Retry saves once the cause is gone");
        App app(folder);
        markUserList(app, {Ev});
        block();
        dialogs.answers = {QMessageBox::Cancel};
        EXPECT_FALSE(app.W->close());
        EXPECT_TRUE(app.W->isVisible());
        ASSERT_EQ(dialogs.questions.size(), 1);
        // The dictionary by name, its list file and the reason; the other dictionary's list was saved.
        const QString ownLine = LangString(LangId::DictionaryNameBase + 2) + QStringLiteral(": ") + own;
        EXPECT_TRUE(dialogs.questions[0].contains(ownLine + QLatin1Char('\n'))) << dialogs.questions[0].toStdString();
        EXPECT_FALSE(dialogs.questions[0].contains(QStringLiteral("vcl_er")));
        EXPECT_TRUE(QFileInfo(folder.path(QStringLiteral("NOTEPADS/vcl_er.npl"))).isFile());
        EXPECT_EQ(marked(app, lmUserList), std::vector<int>{Ev});

        dialogs.answers = {QMessageBox::Retry, QMessageBox::Retry};
        int asked = 0;
        dialogs.whileAsked = [&] {
            if (++asked == 2) unblock();
        };
        EXPECT_TRUE(app.W->close());
        EXPECT_EQ(dialogs.questions.size(), 3);
        // Part 0 (ac, alma, çay, dəniz, ev, ...) then part 1 (bal, su): "ev" is the fifth mark.
        EXPECT_EQ(folder.readFile(QStringLiteral("NOTEPADS/vcl_ae.npl")).mid(NotepadHeaderSize),
                  QByteArray("\0\0\0\0\1\0\0\0"
                             "\0\0",
                             10));
        dialogs.whileAsked = nullptr;
    }
    {
        SCOPED_TRACE("Discard closes; the file stays as it was");
        QFile::remove(own);
        App app(folder);
        markUserList(app, {Su});
        block();
        dialogs.questions.clear();
        dialogs.answers = {QMessageBox::Discard};
        EXPECT_TRUE(app.W->close());
        EXPECT_EQ(dialogs.questions.size(), 1);
        app.W->FormDestroy();
        EXPECT_TRUE(QFileInfo(own).isDir());
    }
}

TEST_F(Lists, SettingsThatCannotBeSavedAtCloseAreNamedAndTheUserDecides) {
    // The settings in a store of files, as the program keeps them.
    QTemporaryDir config;
    const QString settingsFolder = config.path() + QStringLiteral("/zorvalin");
    platform::SettingsRegistry store(settingsFolder);
    platform::Services::setRegistry(&store);
    const QString settings = store.fileName(platform::RegRoot::CurrentUser);
    const QString groups = folder.path(QStringLiteral("groups.dgi"));
    struct Case {
        const char* name;
        std::function<void()> damage;
        bool readOnly;
        QString file;
        QString reason; // empty: any
    } cases[] = {
        {"a read-only settings folder", [&] { ASSERT_TRUE(QDir().mkpath(settingsFolder)); }, true, settings,
         QString::fromLocal8Bit(std::strerror(EACCES))},
        {"a folder in place of the settings file", [&] { ASSERT_TRUE(QDir().mkpath(settings)); }, false, settings,
         {}},
        {"descriptors whose file links into a folder that is gone",
         [&] { ASSERT_TRUE(QFile::remove(groups) && QFile::link(folder.path("gone/groups.dgi"), groups)); }, false,
         groups, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(settingsFolder).removeRecursively();
        folder.writeGroups();
        c.damage();
        const QByteArray groupsBefore = folder.readFile(QStringLiteral("groups.dgi"));
        App app(folder);
        app.type(QStringLiteral("ev"));
        auto close = [&] {
            std::optional<ReadOnlyFolder> readOnly;
            if (c.readOnly) readOnly.emplace(settingsFolder);
            return app.W->close();
        };
        dialogs.questions.clear();
        dialogs.answers = {QMessageBox::Cancel};
        EXPECT_FALSE(close());
        EXPECT_TRUE(app.W->isVisible());
        ASSERT_EQ(dialogs.questions.size(), 1);
        // The file and the reason, in the question.
        const QString question = dialogs.questions[0];
        const qsizetype at = question.indexOf(QStringLiteral("\n\n") + c.file + QLatin1Char('\n'));
        ASSERT_GE(at, 0) << question.toStdString();
        const QString reason = question.mid(at + 3 + c.file.size()).section(QLatin1Char('\n'), 0, 0);
        EXPECT_FALSE(reason.isEmpty());
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(reason, c.reason);
        }
        // Discard closes; the file keeps what it held.
        dialogs.answers = {QMessageBox::Discard};
        EXPECT_TRUE(close());
        EXPECT_EQ(dialogs.questions.size(), 2);
        app.W->FormDestroy();
        EXPECT_EQ(folder.readFile(QStringLiteral("groups.dgi")), groupsBefore);
        if (c.file == settings) {
            EXPECT_FALSE(QFileInfo(settings).isFile());
        }
    }
    platform::Services::setRegistry(&fakes_.registry);
}

TEST_F(Lists, ADamagedDescriptorsFileIsNamedAtStartAndKeptAsItIsWithNoQuestionAtClose) {
    QMap<int, QString> strings = EnglishStrings();
    strings[160] = QStringLiteral("Cannot read:");
    strings[175] = QStringLiteral("Kept as it is.");
    folder.writeLanguage(QStringLiteral("english"), 1252, strings);
    const QString groups = folder.path(QStringLiteral("groups.dgi"));
    struct Case {
        const char* name;
        std::function<void()> damage;
        bool asRootToo = true;
    } cases[] = {
        {"cut inside a record", [&] { ASSERT_TRUE(zdata::faults::truncateFile(groups, 379)); }},
        {"cut at a record boundary plus bytes",
         [&] { ASSERT_TRUE(zdata::faults::truncateFile(groups, 2 * DescriptorSize + 100)); }},
        {"empty", [&] { ASSERT_TRUE(zdata::faults::truncateFile(groups, 0)); }},
        {"a folder in its place", [&] { ASSERT_TRUE(QFile::remove(groups) && QDir().mkpath(groups)); }},
        {"unreadable", [&] { ASSERT_TRUE(QFile::setPermissions(groups, {})); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.asRootToo && ::geteuid() == 0) continue; // root reads any file
        folder.writeGroups();
        c.damage();
        const QByteArray before = testsupport::readFileAnyMode(groups);
        const QFile::Permissions permissions = QFileInfo(groups).permissions();
        // The stored dictionary: one past the descriptors that a cut file still holds whole.
        SystemOptions.CurrentLangGroup = 9;
        dialogs.questions.clear();
        {
            App app(folder);
            // The compiled-in descriptors stand in, and the stored dictionary shows.
            EXPECT_EQ(app.V->CurrentDictionary(), 9);
            // Named at start with what keeping it means, once.
            app.W->ReportUnreadableFiles();
            auto* told = app.W->findChild<QMessageBox*>(QStringLiteral("UnreadableFilesBox"));
            ASSERT_NE(told, nullptr);
            EXPECT_EQ(told->text(), Lines({QStringLiteral("Cannot read:"), QString(), groups,
                                           QStringLiteral("Kept as it is.")}));
            delete told;
            app.W->ReportUnreadableFiles();
            EXPECT_EQ(app.W->findChild<QMessageBox*>(QStringLiteral("UnreadableFilesBox")), nullptr);
            // A part switched meanwhile is not remembered; the close asks nothing about the file.
            partButton(app, 1)->click();
            EXPECT_TRUE(app.W->close());
            EXPECT_TRUE(dialogs.questions.isEmpty()) << dialogs.questions.join('\n').toStdString();
            app.W->FormDestroy();
            EXPECT_EQ(SystemOptions.CurrentLangGroup, 9);
        } // the program's shut-down
        EXPECT_EQ(QFileInfo(groups).isDir(), QLatin1String(c.name) == QLatin1String("a folder in its place"));
        EXPECT_EQ(QFileInfo(groups).permissions(), permissions);
        EXPECT_TRUE(testsupport::readFileAnyMode(groups) == before);
        ASSERT_TRUE(QFileInfo(groups).isDir() ? QDir().rmdir(groups) : QFile::remove(groups));
    }
}

// What "zorvalin OFF" (and so the agent's Exit, which runs it) sends to a running dictionary: the
// activation, then the close request. Sent from another thread, as another process would, while
// this one's event loop runs until both are answered. True when both were.
bool SendOffAndWait() {
    std::atomic<bool> answered = false, done = false;
    std::thread off([&] {
        const QString cls = QLatin1String(platform::ApplicationClassName);
        const QString title = QLatin1String(platform::DictionaryExeName);
        answered = platform::SendWindowRequest(cls, title, platform::RequestActivate) &&
                   platform::SendWindowRequest(cls, title, platform::MessageRequest(platform::WM_CLOSEVOCL));
        done = true;
    });
    (void)QTest::qWaitFor([&] { return done.load(); }, 10000);
    off.join();
    QCoreApplication::processEvents(); // what the requests posted
    return answered;
}

TEST_F(Lists, ACloseRequestFromOutsideLeavesTheCloseQuestionToTheUser) {
    // A folder in place of dictionary 2's list file: its list cannot be saved at close, and the
    // close asks Retry, Discard or Cancel. A close request that comes while the question is open
    // is answered; the question stays until the user answers it.
    const QString own = folder.path(QStringLiteral("NOTEPADS/vcl_ae.npl"));
    struct Case {
        const char* name;
        std::function<void(App&)> close;
    } cases[] = {
        // Alt+F4 or the title bar's button: the close comes from the window system.
        {"a close from the window system",
         [](App& app) {
             QCloseEvent close;
             QCoreApplication::sendEvent(app.W->windowHandle(), &close);
         }},
        {"a first close request", [](App& app) { app.W->WMCloseVocl(); }},
    };
    UserDialogs qtDialogs; // Qt's own question, in a modal loop of its own
    DialogsInForce inForceHere{qtDialogs};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(own);
        QDir(own).removeRecursively();
        App app(folder);
        app.W->StartAnswering();
        markUserList(app, {Ev});
        ASSERT_TRUE(QDir().mkpath(own));

        // What was seen while the question was open, checked once it has gone.
        bool answered = false, questionOpen = false, windowShown = false, lastWindowClosed = false;
        QMetaObject::Connection closed = QObject::connect(qApp, &QGuiApplication::lastWindowClosed,
                                                          [&lastWindowClosed] { lastWindowClosed = true; });
        testsupport::ModalRun run;
        // As in the program, the close runs within the application's event loop, which the last
        // window closed would end.
        QTimer::singleShot(0, qApp, [&] {
            run = testsupport::withModal([&] { c.close(app); },
                                         [&](QWidget& question) {
                                             answered = SendOffAndWait();
                                             questionOpen = question.isVisible();
                                             windowShown = app.W->isVisible();
                                             // Left open, the question is cancelled.
                                         });
            QCoreApplication::exit(0);
        });
        QCoreApplication::exec();
        QObject::disconnect(closed);
        EXPECT_TRUE(run.came);
        EXPECT_TRUE(answered);
        EXPECT_TRUE(questionOpen);
        EXPECT_TRUE(windowShown);
        // Nothing ended with the request: Cancel, the user's answer, keeps the window open, with
        // the marks the file could not take.
        EXPECT_FALSE(lastWindowClosed);
        EXPECT_TRUE(app.W->isVisible());
        EXPECT_EQ(marked(app, lmUserList), std::vector<int>{Ev});
        EXPECT_TRUE(QFileInfo(own).isDir());
    }
}

} // namespace
