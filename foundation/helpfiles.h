#pragma once
// Help pages: one HTML page per interface language in the program folder, with an anchor for
// every help context that the windows and their controls ask for. The data writer makes them,
// the dictionary program opens them.
#include <QString>

#include <array>

// The help contexts that the windows, their controls and menu items ask for (their "HelpContext"
// property, THelpRouter). The numbers are the anchors of the help pages ("context-N") and the
// topics of the help sources (data/help): they never change.
namespace HelpContextId {
inline constexpr int Contents = 1;         // the page's start: the Help menu's Help, the "?" button
inline constexpr int MainWindow = 2;       // the main window itself
inline constexpr int ControlBar = 3;       // the bar that holds the toolbars
inline constexpr int CommandToolbar = 4;   // the toolbar of commands
inline constexpr int DictionariesBar = 5;  // the part buttons and the dictionary chooser
inline constexpr int WordList = 6;         // the word list
inline constexpr int EntryPane = 7;        // the entry pane and its popup menus
inline constexpr int InputBox = 9;         // the input box
inline constexpr int EditMenu = 11;        // the Edit menu and its items
inline constexpr int ViewMenu = 12;        // the View menu, its items and the Dictionaries group
inline constexpr int ListsMenu = 13;       // the Lists menu and its items
inline constexpr int ToolsMenu = 14;       // the Tools menu
inline constexpr int HelpMenu = 15;        // the Help menu and its items
inline constexpr int FullTextSearch = 16;  // the search window and the Tools menu's search
inline constexpr int Indexing = 17;        // the indexing window
inline constexpr int GameWindow = 18;      // the game's window
inline constexpr int Options = 19;         // the options dialog and the Tools menu's Options
inline constexpr int GameCommand = 21;     // the Tools menu's game, on the game's topic
inline constexpr int DictionaryParts = 22; // the options dialog's dictionary parts
} // namespace HelpContextId

// Every help context of HelpContextId: each help page has a topic for each.
inline constexpr std::array<int, 19> HelpContexts{
    HelpContextId::Contents,       HelpContextId::MainWindow,      HelpContextId::ControlBar,
    HelpContextId::CommandToolbar, HelpContextId::DictionariesBar, HelpContextId::WordList,
    HelpContextId::EntryPane,      HelpContextId::InputBox,        HelpContextId::EditMenu,
    HelpContextId::ViewMenu,       HelpContextId::ListsMenu,       HelpContextId::ToolsMenu,
    HelpContextId::HelpMenu,       HelpContextId::FullTextSearch,  HelpContextId::Indexing,
    HelpContextId::GameWindow,     HelpContextId::Options,         HelpContextId::GameCommand,
    HelpContextId::DictionaryParts};

// The help page of interface language `lang` (0 to 4; any other number is Azerbaijani's),
// without a folder: "english.html".
QString HelpFileName(int lang);
// The anchor of help context `context` in every page: "context-7".
QString HelpAnchor(int context);
