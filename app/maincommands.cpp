/*
 * Creates the main window's actions, menus and toolbars, and returns pointers to them in a
 * TMainCommands. buildActions runs first, because buildMenus and buildToolbars attach those same
 * actions to menu entries and buttons. Each action carries its interface-string id in the "Tag"
 * property and an English caption until the interface language renames it. Menus and toolbars
 * carry "HelpContext" properties, which THelpRouter::ContextOf reads for F1. All objects are
 * parented to the window, the control bar or their toolbar, which own them.
 */
#include "app/maincommands.h"

#include "app/controlbar.h"
#include "app/dictchooser.h"
#include "app/icons.h"
#include "foundation/helpfiles.h"
#include "langids.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include <utility>

namespace {

void buildActions(QMainWindow& window, TMainCommands& c) {
    // Member, object name, Tag (the interface string of the caption), caption until the interface
    // language names it, shortcut.
    using C = TMainCommands;
    const struct {
        // A pointer to member, so a single table row names both the new action and the
        // TMainCommands field that receives it.
        QAction* C::*member;
        const char* name;
        int tag;
        const char* caption;
        QKeySequence shortcut;
    } actions[] = {
        {&C::aEditCut, "aEditCut", LangId::EditCut, "Cut", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {&C::aEditCopy, "aEditCopy", LangId::EditCopy, "Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {&C::aEditPaste, "aEditPaste", LangId::EditPaste, "Paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {&C::aEditSelectAll, "aEditSelectAll", LangId::EditSelectAll, "Select All",
         QKeySequence(Qt::CTRL | Qt::Key_A)},
        {&C::aViewFull, "aViewFull", LangId::ViewFullDictionary, "Full Dictionary",
         QKeySequence(Qt::CTRL | Qt::Key_D)},
        {&C::aViewUserList, "aViewUserList", LangId::ViewUserList, "User List",
         QKeySequence(Qt::CTRL | Qt::Key_L)},
        {&C::aViewGameList, "aViewGameList", LangId::ViewGameList, "Game Auto List", {}},
        {&C::aViewSearchList, "aViewSearchList", LangId::ViewSearchResults, "Search Results", {}},
        {&C::aViewToolbarVisible, "aViewToolbarVisible", LangId::ViewToolbar, "Toolbar", {}},
        {&C::aViewDictLineVisible,
         "aViewDictLineVisible",
         LangId::ViewDictionariesBar,
         "Dictionaries bar",
         {}},
        {&C::aListAdd, "aListAdd", LangId::ListAdd, "Add to list", {}},
        {&C::aListRemove, "aListRemove", LangId::ListRemove, "Remove from list", {}},
        {&C::aListClear, "aListClear", LangId::ListClear, "Clear list", {}},
        {&C::aListLoad, "aListLoad", LangId::ListLoad, "Load list", {}},
        {&C::aListSave, "aListSave", LangId::ListSave, "Save List", {}},
        {&C::aToolsIdxSearch, "aToolsIdxSearch", LangId::ToolsSearchWords, "Search words",
         QKeySequence(Qt::CTRL | Qt::Key_F)},
        {&C::aToolsGame, "aToolsGame", LangId::ToolsGame, "Education game",
         QKeySequence(Qt::CTRL | Qt::Key_G)},
        {&C::aToolsOptions, "aToolsOptions", LangId::ToolsOptions, "Options",
         QKeySequence(Qt::CTRL | Qt::Key_O)},
        {&C::Help1, "Help1", LangId::HelpContents, "Help", {}},
        {&C::ZorvalinintheWeb1, "ZorvalinintheWeb1", LangId::HelpWebPage, "Zorvalin in the Web", {}},
        {&C::About3, "About3", LangId::HelpAbout, "About...", {}},
        {&C::servSetClipBoard, "servSetClipBoard", 0, "", {}},
        {&C::servSearchInList, "servSearchInList", 0, "", {}},
        {&C::servIdxSearch, "servIdxSearch", 0, "", {}},
    };
    for (const auto& a : actions) {
        // The window owns every action; TMainCommands only holds pointers.
        auto* action = new QAction(QString::fromUtf8(a.caption), &window);
        action->setObjectName(QString::fromLatin1(a.name));
        // Tag 0 with an empty caption marks the three service actions, which have no caption of
        // their own to translate.
        action->setProperty("Tag", a.tag);
        // An empty sequence would clear nothing but is skipped, so actions without a row shortcut
        // keep none.
        if (!a.shortcut.isEmpty()) action->setShortcut(a.shortcut);
        // Applies the member pointer to this particular TMainCommands, filling the field named in
        // the table row.
        c.*a.member = action;
    }

    for (QAction* a : {c.aViewFull, c.aViewUserList, c.aViewGameList, c.aViewSearchList,
                       c.aViewToolbarVisible, c.aViewDictLineVisible})
        a->setCheckable(true);
    // A QActionGroup is exclusive by default, so checking one of the four list views unchecks the
    // others.
    c.ListItems = new QActionGroup(&window);
    for (QAction* a : {c.aViewFull, c.aViewUserList, c.aViewGameList, c.aViewSearchList})
        c.ListItems->addAction(a);
    // The search results are there only after a search.
    c.aViewSearchList->setEnabled(false);
}

void buildMenus(QMainWindow& window, TMainCommands& c) {
    // Tag and HelpContext go on the menu's menuAction, which is where ContextOf looks for a menu's
    // context when no highlighted item has one.
    auto title = [&window](const char* name, int tag, const char* caption, int help) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromUtf8(caption));
        menu->setObjectName(QString::fromLatin1(name));
        menu->menuAction()->setProperty("Tag", tag);
        menu->menuAction()->setProperty("HelpContext", help);
        return menu;
    };
    auto add = [](QMenu* menu, QAction* action, int help) {
        menu->addAction(action);
        // A help of 0 sets no property, so F1 on that item falls back to the context of its menu.
        if (help) action->setProperty("HelpContext", help);
    };

    // A1: the Edit menu
    QMenu* edit = title("A1", LangId::MenuEdit, "Edit", HelpContextId::EditMenu);
    for (QAction* a : {c.aEditCut, c.aEditCopy, c.aEditPaste, c.aEditSelectAll})
        add(edit, a, HelpContextId::EditMenu);

    // B1: the View menu
    QMenu* view = title("B1", LangId::MenuView, "View", HelpContextId::ViewMenu);
    for (QAction* a : {c.aViewFull, c.aViewUserList, c.aViewGameList, c.aViewSearchList})
        add(view, a, HelpContextId::ViewMenu);
    view->addSeparator();
    // The dictionaries-group submenu and DictionaryItems start empty here; this function adds no
    // items to either.
    c.Dictionariesgroup1 = view->addMenu(QStringLiteral("Dictionaries group"));
    c.Dictionariesgroup1->setObjectName(QStringLiteral("Dictionariesgroup1"));
    c.Dictionariesgroup1->menuAction()->setProperty("Tag", LangId::ViewDictionariesGroup);
    c.Dictionariesgroup1->menuAction()->setProperty("HelpContext", HelpContextId::ViewMenu);
    c.DictionaryItems = new QActionGroup(&window);
    view->addSeparator();
    add(view, c.aViewToolbarVisible, HelpContextId::ViewMenu);
    add(view, c.aViewDictLineVisible, HelpContextId::ViewMenu);

    // Proqramhaqqnda1: the Lists menu
    QMenu* lists = title("Proqramhaqqnda1", LangId::MenuLists, "Lists", HelpContextId::ListsMenu);
    add(lists, c.aListAdd, HelpContextId::ListsMenu);
    add(lists, c.aListRemove, HelpContextId::ListsMenu);
    // The separator returned is disabled so it cannot be highlighted or triggered.
    lists->addSeparator()->setEnabled(false);
    add(lists, c.aListClear, HelpContextId::ListsMenu);
    add(lists, c.aListLoad, HelpContextId::ListsMenu);
    add(lists, c.aListSave, HelpContextId::ListsMenu);

    // About1: the Tools menu
    QMenu* tools = title("About1", LangId::MenuTools, "Tools", HelpContextId::ToolsMenu);
    // The Tools items each carry their own help context rather than the ToolsMenu one, so F1 on an
    // item opens that command's topic.
    add(tools, c.aToolsIdxSearch, HelpContextId::FullTextSearch);
    add(tools, c.aToolsGame, HelpContextId::GameCommand);
    tools->addSeparator();
    add(tools, c.aToolsOptions, HelpContextId::Options);

    // About2: the Help menu
    QMenu* help = title("About2", LangId::MenuHelp, "Help", HelpContextId::HelpMenu);
    add(help, c.Help1, HelpContextId::HelpMenu);
    help->addSeparator();
    add(help, c.ZorvalinintheWeb1, 0); // none of its own: the menu's
    help->addSeparator();
    add(help, c.About3, HelpContextId::HelpMenu);

    // The panels popup adds the same two toggle actions as the View menu, so both always show the
    // same checked state.
    c.TntPanelsPopupMenu = new QMenu(&window);
    c.TntPanelsPopupMenu->setObjectName(QStringLiteral("TntPanelsPopupMenu"));
    c.TntPanelsPopupMenu->addAction(c.aViewToolbarVisible);
    c.TntPanelsPopupMenu->addAction(c.aViewDictLineVisible);
    // The entry pane's popup commands work as shortcuts of the window too.
    window.addActions({c.servSetClipBoard, c.servSearchInList, c.servIdxSearch});
}

void buildToolbars(TControlBar& bar, Vocabulary& vocabulary, TMainCommands& c) {
    c.ToolBar1 = new TToolBar(&bar);
    c.ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    // Each toolbar carries its own context, so F1 over a button reaches the toolbar's topic
    // through the parent walk in ContextOf.
    c.ToolBar1->setProperty("HelpContext", HelpContextId::CommandToolbar);
    c.ToolBar2 = new TToolBar(&bar);
    c.ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    c.ToolBar2->setProperty("HelpContext", HelpContextId::DictionariesBar);

    const ToolbarIcon icons[11] = {ToolbarIcon::FullList,  ToolbarIcon::UserList,      ToolbarIcon::GameList,
                                   ToolbarIcon::ClearList, ToolbarIcon::LoadList,      ToolbarIcon::SaveList,
                                   ToolbarIcon::Search,    ToolbarIcon::SearchResults, ToolbarIcon::Game,
                                   ToolbarIcon::Options,   ToolbarIcon::Help};
    // Only the list buttons at indexes 1, 2 and 7 carry a nonzero Tag, 1, 2 and 3 in order; the
    // full-list button and the command buttons carry 0.
    const int tags[11] = {0, 1, 2, 0, 0, 0, 0, 3, 0, 0, 0};
    for (int i = 0; i < 11; ++i) {
        auto* b = new QToolButton(c.ToolBar1);
        b->setObjectName(QStringLiteral("TntSpeedButton%1").arg(i + 1));
        b->setAutoRaise(true);
        b->setIcon(MakeToolbarIcon(icons[i]));
        b->setIconSize(QSize(20, 20));
        // NoFocus keeps a click on a button from taking keyboard focus away from the control that
        // holds it, so F1 still answers for that control.
        b->setFocusPolicy(Qt::NoFocus);
        b->setProperty("Tag", tags[i]);
        c.SpeedButtons[size_t(i)] = b;
        c.ToolBar1->Append(b, ButtonSide);
        // Dividers follow the buttons at indexes 2, 5 and 7, giving groups of three, three, two
        // and three buttons.
        if (i == 2 || i == 5 || i == 7) c.ToolBar1->AppendDivider();
    }
    // The list buttons carry the View menu's list actions, whose group keeps one of them checked.
    const std::pair<int, QAction*> listButtons[4] = {
        {0, c.aViewFull}, {1, c.aViewUserList}, {2, c.aViewGameList}, {7, c.aViewSearchList}};
    for (const auto& [i, action] : listButtons) {
        // setDefaultAction copies the action's icon onto the button, so the action first takes the
        // button's painted icon; otherwise the button would show the action's empty icon.
        action->setIcon(c.SpeedButtons[size_t(i)]->icon());
        // Keeps the View menu's list entries text-only, although their actions now have icons.
        action->setIconVisibleInMenu(false);
        c.SpeedButtons[size_t(i)]->setDefaultAction(action);
    }

    // Twelve checkable buttons start hidden and have no icon; this function shows none of them.
    for (int i = 0; i < 12; ++i) {
        auto* b = new QToolButton(c.ToolBar2);
        b->setObjectName(QStringLiteral("SubDictTSB_%1").arg(i + 1));
        b->setAutoRaise(true);
        b->setCheckable(true);
        b->setIconSize(QSize(20, 20));
        b->setFocusPolicy(Qt::NoFocus);
        b->setVisible(false);
        c.SubDictTSB[size_t(i)] = b;
        c.ToolBar2->Append(b, ButtonSide);
    }
    // A plain widget, not a button, that takes DividerWidth as a gap before the chooser.
    c.ToolButton4 = new QWidget(c.ToolBar2);
    c.ToolButton4->setObjectName(QStringLiteral("ToolButton4"));
    c.ToolBar2->Append(c.ToolButton4, DividerWidth);
    c.DictGroupsCB = new TDictChooser(vocabulary, c.ToolBar2);
    c.DictGroupsCB->setObjectName(QStringLiteral("DictGroupsCB"));
    c.ToolBar2->Append(c.DictGroupsCB, 281);
}

} // namespace

TMainCommands BuildMainCommands(QMainWindow& window, TControlBar& bar, Vocabulary& vocabulary) {
    // The returned struct holds only pointers; the objects live on in the window and the control
    // bar after it is copied out.
    TMainCommands c;
    buildActions(window, c);
    buildMenus(window, c);
    buildToolbars(bar, vocabulary, c);
    return c;
}
