// Help: the page of the interface language opened at the help context of the focused control,
// of an open menu's item, or at the contents from the Help menu and the "?" button.
#include "demodata.h"

#include "app/helprouter.h"
#include "foundation/helpfiles.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QToolButton>

using namespace apptest;

namespace {

// Help tests over a folder with demo help pages for English and Azerbaijani only; no other
// language has a page there.
class Help : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        AddDemoHelp(folder, QStringLiteral("english"));
        AddDemoHelp(folder, QStringLiteral("azeri"));
    }

    // Returns the page and anchor last handed to the launcher, read from the App's record of
    // launches.
    static QString opened(const App& app) { return OpenedHelp(app.launched); }

    // True when the page of the folder has the anchor.
    bool hasAnchor(const QString& page, int context) const {
        // Reads the page's bytes and looks for the anchor as an id attribute, in UTF-8.
        return folder.readFile(page).contains(QStringLiteral("id=\"%1\"").arg(HelpAnchor(context)).toUtf8());
    }
};

} // namespace

TEST_F(Help, F1OpensThePageAtTheContextOfTheFocusedControl) {
    App app(folder);
    TTntEdit* input = app.child<TTntEdit>("TntEdit1");
    struct Case {
        const char* name;
        QWidget* focus;
        int context;
    } cases[] = {
        {"input box", input, 9},
        {"word list", app.grid(), 6},
        {"entry pane", app.child<TFrame2>("Frame21")->ArticleView1, 7},
        {"the window itself", app.W.get(), 2},
    };
    // The record of launches is cleared for each case, so only that F1 is seen. The focused
    // control picks the context: input box 9, word list 6, entry pane 7, and the window itself 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.launched.clear();
        c.focus->setFocus();
        QTest::keyClick(c.focus, Qt::Key_F1);
        EXPECT_EQ(opened(app), QStringLiteral("english.html#") + HelpAnchor(c.context));
        EXPECT_TRUE(hasAnchor(QStringLiteral("english.html"), c.context));
    }
    // The key goes no further: the input box keeps its text.
    app.type(QStringLiteral("ev"));
    QTest::keyClick(input, Qt::Key_F1);
    EXPECT_EQ(input->text(), QStringLiteral("ev"));
}

TEST_F(Help, F1InAnOpenMenuOpensTheHighlightedItemsContext) {
    App app(folder);
    QMenu* lists = app.W->findChild<QMenu*>(QStringLiteral("Proqramhaqqnda1"));
    QMenu* tools = app.W->findChild<QMenu*>(QStringLiteral("About1"));
    QMenu* dictionaries = app.child<QMenu>("Dictionariesgroup1");
    TFrame2* pane = app.child<TFrame2>("Frame21");
    ASSERT_TRUE(lists && tools && dictionaries && pane);
    struct Case {
        const char* name;
        QMenu* menu;
        QAction* item; // highlighted; none: the menu's own context
        int context;
    } cases[] = {
        {"Lists: Add to list", lists, app.child<QAction>("aListAdd"), 13},
        {"Lists: Clear list", lists, app.child<QAction>("aListClear"), 13},
        {"Tools, nothing highlighted", tools, nullptr, 14},
        {"a dictionary of the Dictionaries group", dictionaries, dictionaries->actions().value(0), 12},
        {"the entry pane's word menu", pane->TntPopupMenu1, pane->TntMenuItem3, 7},
    };
    // Each menu pops up near the window's corner. The item is made active when the case names one,
    // and the menu is hidden afterwards so the next case opens its menu afresh. Both Lists items
    // share context 13, and Tools with nothing active uses its own 14.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.launched.clear();
        c.menu->popup(app.W->mapToGlobal(QPoint(20, 20)));
        (void)QTest::qWaitForWindowExposed(c.menu);
        if (c.item) c.menu->setActiveAction(c.item);
        QTest::keyClick(c.menu, Qt::Key_F1);
        EXPECT_EQ(opened(app), QStringLiteral("english.html#") + HelpAnchor(c.context));
        c.menu->hide();
    }
}

TEST_F(Help, HelpAndTheQuestionButtonOpenTheContentsOfTheLanguageInForce) {
    App app(folder);
    TArticleView* view = app.child<TFrame2>("Frame21")->ArticleView1;
    // The Help item and the "?" button both open the contents, context-1, of the English page.
    app.act("Help1");
    EXPECT_EQ(opened(app), QStringLiteral("english.html#context-1"));
    app.launched.clear();
    app.child<QToolButton>("TntSpeedButton11")->click();
    EXPECT_EQ(opened(app), QStringLiteral("english.html#context-1"));

    // After the Azerbaijani language file is loaded and chosen, LangRemake points help at
    // azeri.html, for the contents and for F1 alike.
    ASSERT_TRUE(LoadLanguageFile(folder.path(QStringLiteral("azeri.int"))));
    CurrentLang = 0;
    app.W->LangRemake();
    app.launched.clear();
    app.act("Help1");
    EXPECT_EQ(opened(app), QStringLiteral("azeri.html#context-1"));
    app.launched.clear();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F1);
    EXPECT_EQ(opened(app), QStringLiteral("azeri.html#context-7"));
    EXPECT_TRUE(hasAnchor(QStringLiteral("azeri.html"), 7));

    // A language without a page in the folder opens nothing, and says nothing.
    CurrentLang = 2;
    app.W->LangRemake();
    // Language 2 names russian.html, which SetUp never wrote, so neither the menu nor F1 launches
    // anything.
    EXPECT_EQ(app.child<THelpRouter>("HelpRouter1")->HelpFile, QStringLiteral("russian.html"));
    app.launched.clear();
    app.act("Help1");
    QTest::keyClick(app.child<TTntEdit>("TntEdit1"), Qt::Key_F1);
    EXPECT_TRUE(app.launched.isEmpty());
}

TEST_F(Help, EveryContextTheWindowAsksForHasATopic) {
    App app(folder);
    QSet<int> asked;
    const QList<QObject*> all = app.W->findChildren<QObject*>();
    // Every object under the window, and the window itself, counts when it carries a nonzero
    // HelpContext property. A missing property reads as 0 and is skipped. Actions are scanned
    // again, and the set drops repeats.
    for (QObject* o : all + QList<QObject*>{app.W.get()})
        if (const int c = o->property("HelpContext").toInt()) asked.insert(c);
    for (QAction* a : app.W->findChildren<QAction*>())
        if (const int c = a->property("HelpContext").toInt()) asked.insert(c);
    // The other windows: search 16, indexing 17, game 18, options 19 and its parts list 22.
    for (int later : {16, 17, 18, 19, 22})
        asked.insert(later);
    // The window must ask for at least 15 distinct contexts. Each must be listed in HelpContexts
    // and have an anchor in both pages.
    EXPECT_GE(asked.size(), 15);
    for (int c : asked) {
        EXPECT_TRUE(std::find(HelpContexts.begin(), HelpContexts.end(), c) != HelpContexts.end()) << c;
        EXPECT_TRUE(hasAnchor(QStringLiteral("english.html"), c)) << c;
        EXPECT_TRUE(hasAnchor(QStringLiteral("azeri.html"), c)) << c;
    }
}

TEST(HelpRouter, TheForwardPageLeadsToTheAnchorOfAnyPath) {
    QTemporaryDir dir;
    // The folder name has a space, a quote, an ampersand and angle brackets. The address for
    // context 17 is a local forward file, which must lead back to this exact page and anchor.
    const QString page = dir.filePath(QStringLiteral("a b\"&<c>/english.html"));
    const QUrl address = THelpRouter::HelpAddress(page, 17);
    ASSERT_TRUE(address.isLocalFile());
    const QUrl target = HelpForwardTarget(address.toLocalFile());
    EXPECT_EQ(target.toLocalFile(), page);
    EXPECT_EQ(target.fragment(), QStringLiteral("context-17"));
    QFile forward(address.toLocalFile());
    ASSERT_TRUE(forward.open(QIODevice::ReadOnly));
    EXPECT_FALSE(forward.readAll().contains("a b\"&<c>")); // the path is escaped in the page
}
