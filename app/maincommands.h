#pragma once
// The main window's commands as its menu bar and its two toolbars show them: the actions (object
// names, the interface strings of their captions, shortcuts, help contexts), the menus that hold
// them, the command toolbar's buttons, the part buttons and the dictionary chooser. Built once
// from their tables; the window connects them to its handlers.
#include <array>

class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;
class QToolButton;
class QWidget;
class TControlBar;
class TDictChooser;
class TToolBar;
class Vocabulary;

struct TMainCommands {
    QAction* aEditCut;             // Edit > Cut: the input box's selection to the clipboard
    QAction* aEditCopy;            // Edit > Copy: the input box's or the entry pane's selection
    QAction* aEditPaste;           // Edit > Paste: the clipboard's text into the input box
    QAction* aEditSelectAll;       // Edit > Select All: the whole input box or entry pane
    QAction* aViewFull;            // View > Full Dictionary: the list shows every entry
    QAction* aViewUserList;        // View > User List: the entries the user marked
    QAction* aViewGameList;        // View > Game Auto List: the entries the game can ask
    QAction* aViewSearchList;      // View > Search Results: what the last full-text search found
    QAction* aViewToolbarVisible;  // View > Toolbar: shows or hides the command toolbar
    QAction* aViewDictLineVisible; // View > Dictionaries bar: the part buttons and the chooser
    QAction* aListAdd;             // Lists > Add to list: marks the current entry
    QAction* aListRemove;          // Lists > Remove from list: unmarks the current entry
    QAction* aListClear;           // Lists > Clear list: empties the user list
    QAction* aListLoad;            // Lists > Load list: a list file as the user list
    QAction* aListSave;            // Lists > Save List: the list shown to a list file
    QAction* aToolsIdxSearch;      // Tools > Search words: full-text search of the typed words
    QAction* aToolsGame;           // Tools > Education game
    QAction* aToolsOptions;        // Tools > Options
    QAction* Help1;                // Help > Help: the help page, at its start
    QAction* ZorvalinintheWeb1;    // Help > Zorvalin in the Web: the product's web page
    QAction* About3;               // Help > About...
    QAction* servSetClipBoard;     // entry pane menus > Copy To Clipboard
    QAction* servSearchInList;     // entry pane menus > Search word in list
    QAction* servIdxSearch;        // entry pane menus > Search word in dictionaries
    QActionGroup* ListItems;       // the four list actions, one of them checked
    QMenu* Dictionariesgroup1;     // View > Dictionaries group: an item per installed dictionary
    QActionGroup* DictionaryItems; // its items, one of them checked
    QMenu* TntPanelsPopupMenu;     // the control bar's right-click menu (Toolbar, Dictionaries bar)

    TToolBar* ToolBar1; // the command toolbar
    TToolBar* ToolBar2; // the dictionaries bar
    // TntSpeedButton1 .. TntSpeedButton11: Full Dictionary, User List, Game Auto List, Clear list,
    // Load list, Save List, Search words, Search Results, Education game, Options, Help. The list
    // buttons (1, 2, 3, 8) carry the View menu's list actions.
    std::array<QToolButton*, 11> SpeedButtons{};
    std::array<QToolButton*, 12> SubDictTSB{}; // SubDictTSB_1 .. SubDictTSB_12: the part buttons
    QWidget* ToolButton4;                      // the divider before the chooser
    TDictChooser* DictGroupsCB;                // the dictionary chooser
};

// Creates the actions as children of `window` and its menus in its menu bar, and the two toolbars
// on `bar`, the chooser over `vocabulary`. Nothing is connected; the toolbars are not placed.
TMainCommands BuildMainCommands(QMainWindow& window, TControlBar& bar, Vocabulary& vocabulary);
