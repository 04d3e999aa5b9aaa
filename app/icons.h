#pragma once
// The main window's toolbar pictures, drawn in code.
#include <QIcon>

enum class ToolbarIcon {
    FullList,
    UserList,
    GameList,
    ClearList,
    LoadList,
    SaveList,
    Search,
    SearchResults,
    Game,
    Options,
    Help,
};

QIcon MakeToolbarIcon(ToolbarIcon which);
// The tiled background of the entry pane.
QPixmap EntryPaneBackground();
