// The main window as a user reaches it: menus by Alt and a letter in every interface language,
// toolbars dragged to new places that are kept, the normal place of a window closed maximised or
// full screen, and the list commands that fit the list shown.
#include "demodata.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

using namespace apptest;

namespace {

// The mnemonic letters of a caption; "&&" is an ampersand, not a mark.
QString mnemonics(const QString& caption) {
    QString letters;
    for (qsizetype i = 0; i + 1 < caption.size(); ++i)
        if (caption[i] == QLatin1Char('&')) {
            if (caption[i + 1] != QLatin1Char('&')) letters += caption[i + 1].toUpper();
            ++i;
        }
    return letters;
}

// Each translated item of a menu has one mnemonic, and no letter serves two items.
void expectOwnMnemonics(const QString& where, const QList<QAction*>& items) {
    QMap<QChar, QString> taken;
    for (QAction* item : items) {
        const int tag = item->property("Tag").toInt();
        if (item->isSeparator() || tag <= 0 || tag > 220) continue; // dictionary names carry none
        const QString letters = mnemonics(item->text());
        EXPECT_EQ(letters.size(), 1) << where.toStdString() << ": " << item->text().toStdString();
        if (letters.size() != 1) continue;
        EXPECT_FALSE(taken.contains(letters[0])) << where.toStdString() << ": " << item->text().toStdString()
                                                 << " and " << taken.value(letters[0]).toStdString();
        taken.insert(letters[0], item->text());
    }
}

} // namespace

TEST_F(WindowTest, EveryMenuCaptionOfEveryInterfaceLanguageHasItsOwnMnemonic) {
    for (const QLatin1String name : LangNames)
        AddDemoLanguage(folder, name);
    App app(folder);
    for (int lang = 0; lang < int(LangNames.size()); ++lang) {
        const QString name = LangNames[size_t(lang)];
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(LoadLanguageFile(folder.path(name + QStringLiteral(".int"))));
        CurrentLang = lang;
        app.W->LangRemake();
        expectOwnMnemonics(QStringLiteral("menu bar"), app.W->menuBar()->actions());
        for (QAction* title : app.W->menuBar()->actions())
            expectOwnMnemonics(title->text(), title->menu()->actions());
        expectOwnMnemonics(QStringLiteral("word menu"), app.child<QMenu>("TntPopupMenu1")->actions());
        expectOwnMnemonics(QStringLiteral("selection menu"), app.child<QMenu>("TntPopupMenu2")->actions());
        expectOwnMnemonics(QStringLiteral("toolbar menu"), app.child<QMenu>("TntPanelsPopupMenu")->actions());
        // The same strings as hints show no mark.
        for (int i = 0; i < 10; ++i) {
            const QString hint = app.child<QToolButton>(QStringLiteral("TntSpeedButton%1").arg(i + 1))
                                     ->toolTip();
            EXPECT_FALSE(hint.isEmpty()) << i;
            EXPECT_FALSE(hint.contains(QLatin1Char('&'))) << hint.toStdString();
        }
        EXPECT_EQ(app.child<QToolButton>("TntSpeedButton1")->toolTip(),
                  StripMnemonics(app.child<QAction>("aViewFull")->text()));
    }
}

TEST(LangHint, LeavesTheMnemonicMarksOut) {
    const std::pair<const char*, const char*> cases[] = {{"&Copy", "Copy"}, {"Cu&t", "Cut"}, {"R&&D", "R&D"},
                                                         {"&&&A", "&A"},    {"end&", "end"}, {"", ""}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StripMnemonics(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST_F(WindowTest, AltAndALetterOpenEveryMenuAndPickItsItems) {
    AddDemoLanguage(folder, QStringLiteral("english"));
    AddDemoLanguage(folder, QStringLiteral("azeri"));
    App app(folder);
    TTntEdit* edit = app.child<TTntEdit>("TntEdit1");
    auto altKey = [&](Qt::Key key) {
        QTest::keyClick(app.W.get(), key, Qt::AltModifier);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    const std::pair<Qt::Key, const char*> menus[] = {{Qt::Key_E, "A1"},
                                                     {Qt::Key_V, "B1"},
                                                     {Qt::Key_L, "Proqramhaqqnda1"},
                                                     {Qt::Key_T, "About1"},
                                                     {Qt::Key_H, "About2"}};
    for (const auto& [key, menu] : menus) {
        QMenu* open = altKey(key);
        ASSERT_TRUE(open) << menu;
        EXPECT_EQ(open->objectName(), QLatin1String(menu));
        QTest::keyClick(open, Qt::Key_Escape);
        QTest::keyClick(app.W->menuBar(), Qt::Key_Escape);
    }

    // View > User List, View > Full Dictionary, Lists > Add to list, Edit > Select All.
    edit->setFocus();
    QTest::keyClick(altKey(Qt::Key_V), Qt::Key_U);
    EXPECT_EQ(app.V->ListMode(), lmUserList);
    QTest::keyClick(altKey(Qt::Key_V), Qt::Key_F);
    EXPECT_EQ(app.V->ListMode(), lmFull);
    app.grid()->SetRow(3);
    QTest::keyClick(altKey(Qt::Key_L), Qt::Key_A);
    EXPECT_EQ((*app.V->ListMarks(lmUserList, 2))[3], 1);
    app.type(QStringLiteral("ev"));
    edit->setFocus();
    edit->deselect();
    QTest::keyClick(altKey(Qt::Key_E), Qt::Key_A);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("ev"));
    // The selection outlives the menu bar taking the keyboard: Copy, Cut and Paste by the menu.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(altKey(Qt::Key_E), Qt::Key_C);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ev"));
    QTest::keyClick(altKey(Qt::Key_E), Qt::Key_T);
    EXPECT_TRUE(edit->text().isEmpty());
    QTest::keyClick(altKey(Qt::Key_E), Qt::Key_P);
    EXPECT_EQ(edit->text(), QStringLiteral("ev"));

    // In Azerbaijani: Görünüş > İstifadəçi siyahısı.
    ASSERT_TRUE(LoadLanguageFile(folder.path(QStringLiteral("azeri.int"))));
    CurrentLang = 0;
    app.W->LangRemake();
    QTest::keyClick(altKey(Qt::Key_G), Qt::Key_S);
    EXPECT_EQ(app.V->ListMode(), lmUserList);

    // Alt and a letter that opens no menu (Tools is "Alətlər" here) types nothing.
    edit->setFocus();
    app.type(QStringLiteral("ev"));
    QTest::keyClick(edit, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("ev"));
    QTest::keyClick(edit, Qt::Key_T);
    EXPECT_EQ(edit->text(), QStringLiteral("evt"));
}

// ---- Toolbars ---------------------------------------------------------------------------------

TEST_F(WindowTest, AToolbarRowLeftEmptyClosesUpAndNoToolbarEverCoversTheOther) {
    App app(folder);
    TControlBar* bar = app.child<TControlBar>("TntControlBar1");
    TToolBar* t1 = app.child<TToolBar>("ToolBar1");
    TToolBar* t2 = app.child<TToolBar>("ToolBar2");
    const int oneRow = 2 + 26 + 4;
    const int twoRows = 34 + 26 + 4;
    auto apart = [&] {
        const QRect a = t1->geometry().adjusted(-11, 0, 0, 0), b = t2->geometry().adjusted(-11, 0, 0, 0);
        return t1->isHidden() || t2->isHidden() || !a.intersects(b);
    };

    // Hidden and shown again, in any order: the rows close up and the design rows come back.
    app.act("aViewToolbarVisible");
    EXPECT_EQ(t2->pos(), QPoint(11, 2));
    EXPECT_EQ(bar->height(), oneRow);
    app.act("aViewDictLineVisible");
    EXPECT_EQ(bar->height(), 0);
    app.act("aViewToolbarVisible");
    EXPECT_EQ(t1->pos(), QPoint(11, 2));
    app.act("aViewDictLineVisible");
    EXPECT_EQ(t1->pos(), QPoint(11, 2));
    EXPECT_EQ(t2->pos(), QPoint(11, 34));
    EXPECT_EQ(bar->height(), twoRows);
    app.act("aViewDictLineVisible");
    EXPECT_EQ(bar->height(), oneRow);
    app.act("aViewDictLineVisible");
    EXPECT_EQ(t2->pos(), QPoint(11, 34));

    // The toolbar dragged beside a short dictionaries bar (one part button) into one row...
    app.choose(9);
    const int shortEnd = t2->geometry().right();
    const QPoint grip = TControlBar::GripRect(t1).center();
    const QPoint offset = grip - t1->pos();
    const QPoint beside(shortEnd + 1 + 11 + 2, 34);
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QTest::mouseMove(bar, beside + offset);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, beside + offset);
    EXPECT_EQ(t1->pos(), QPoint(beside.x(), 2));
    EXPECT_EQ(t2->pos(), QPoint(11, 2));
    EXPECT_EQ(bar->height(), oneRow);
    // ...goes below when the bar grows with the parts of another dictionary, and comes back.
    app.choose(2);
    EXPECT_GT(t2->geometry().right(), shortEnd);
    EXPECT_TRUE(apart());
    EXPECT_EQ(t1->pos(), QPoint(beside.x(), 34));
    EXPECT_EQ(bar->height(), twoRows);
    app.choose(9);
    EXPECT_EQ(t1->pos(), QPoint(beside.x(), 2));
    // Shown onto a toolbar now at its place, the dictionaries bar yields.
    app.act("aViewDictLineVisible");
    QTest::mousePress(bar, Qt::LeftButton, {}, TControlBar::GripRect(t1).center());
    QTest::mouseMove(bar, QPoint(11, 2) + offset);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(11, 2) + offset);
    EXPECT_EQ(t1->pos(), QPoint(11, 2));
    app.act("aViewDictLineVisible");
    EXPECT_TRUE(apart());
    EXPECT_EQ(t1->pos(), QPoint(11, 2));
    EXPECT_EQ(t2->pos(), QPoint(11, 34));
}

TEST_F(WindowTest, AToolbarDraggedByItsGripStaysWhereItWasLeftAndComesBackThere) {
    SystemOptions.AutoSaveState = true;
    SystemOptions.WindowWidth = 900;
    const int oneRow = 2 + 26 + 4;
    {
        App app(folder);
        TControlBar* bar = app.child<TControlBar>("TntControlBar1");
        TToolBar* t2 = app.child<TToolBar>("ToolBar2");
        ASSERT_EQ(t2->pos(), QPoint(11, 34));
        const int twoRows = bar->height();
        const QPoint grip = TControlBar::GripRect(t2).center();
        const QPoint offset = grip - t2->pos();
        QTest::mousePress(bar, Qt::LeftButton, {}, grip);
        QTest::mouseMove(bar, QPoint(200, 10) + offset);
        EXPECT_EQ(t2->pos(), QPoint(200, 10)); // it follows the mouse
        QTest::mouseMove(bar, QPoint(341, 2) + offset);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(341, 2) + offset);
        EXPECT_EQ(t2->pos(), QPoint(341, 2));
        EXPECT_EQ(app.child<TToolBar>("ToolBar1")->pos(), QPoint(11, 2));
        EXPECT_EQ(bar->height(), oneRow);
        EXPECT_LT(bar->height(), twoRows);
        app.W->FormDestroy();
    }
    EXPECT_TRUE(SystemOptions.ToolbarsCoords[1] == (ToolbarCoord{341, 2, true}));
    {
        App app(folder);
        TControlBar* bar = app.child<TControlBar>("TntControlBar1");
        const TToolBar* t2 = app.child<TToolBar>("ToolBar2");
        EXPECT_EQ(t2->pos(), QPoint(341, 2));
        EXPECT_EQ(bar->height(), oneRow);
        // A press away from a grip moves nothing.
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(600, 40));
        QTest::mouseMove(bar, QPoint(20, 40));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(20, 40));
        EXPECT_EQ(t2->pos(), QPoint(341, 2));
    }
}

// ---- The window's place -----------------------------------------------------------------------

TEST_F(WindowTest, TheNormalPlaceOfAWindowClosedFullScreenOrMaximisedDoesNotCreep) {
    // Full screen drops the frame: the frame's offset then differs from that of the normal state.
    SystemOptions.AutoSavePos = true;
    SystemOptions.WindowPosX = 30;
    SystemOptions.WindowPosY = 40;
    SystemOptions.WindowWidth = 500;
    SystemOptions.WindowHeight = 400;
    for (bool fullScreen : {true, false, true, false}) {
        SCOPED_TRACE(fullScreen ? "full screen" : "maximised");
        App app(folder);
        if (fullScreen)
            app.W->showFullScreen();
        else
            app.W->showMaximized();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return fullScreen ? app.W->isFullScreen() : app.W->isMaximized(); }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.W->width() > 500; })); // the platform has placed it
        app.W->FormDestroy();
        EXPECT_EQ(SystemOptions.WindowPosX, 30);
        EXPECT_EQ(SystemOptions.WindowPosY, 40);
        EXPECT_EQ(SystemOptions.WindowWidth, 500);
        EXPECT_EQ(SystemOptions.WindowHeight, 400);
        SystemOptions.WindowState = 0;
    }
}

// ---- List commands ----------------------------------------------------------------------------

TEST_F(WindowTest, AddToListIsOfferedOverTheFullListOnly) {
    App app(folder);
    struct Case {
        std::uint8_t mode;
        bool add;
        bool remove;
    } cases[] = {{lmFull, true, true},
                 {lmUserList, false, true},
                 {lmSearchList, false, false},
                 {lmGameList, false, false},
                 {lmFull, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        app.W->SpeedButton1Click(c.mode);
        EXPECT_EQ(app.child<QAction>("aListAdd")->isEnabled(), c.add);
        EXPECT_EQ(app.child<QAction>("aListRemove")->isEnabled(), c.remove);
    }
    // The View menu's command does the same.
    app.act("aViewUserList");
    EXPECT_FALSE(app.child<QAction>("aListAdd")->isEnabled());
}
