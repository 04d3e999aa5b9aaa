#pragma once
// Help pages: one HTML page per interface language in the program folder, with an anchor for
// every help context that the windows and their controls ask for. The data writer makes them,
// the dictionary program opens them.
#include <QString>

#include <array>

// The help contexts that the windows, their controls and menu items ask for: the main window
// (1 the contents, 2 to 15), full-text search 16, indexing 17, the game 18 and 21, the options
// dialog 19 and its dictionary parts 22.
inline constexpr std::array<int, 19> HelpContexts{1,  2,  3,  4,  5,  6,  7,  9,  11, 12,
                                                  13, 14, 15, 16, 17, 18, 19, 21, 22};

// The help page of interface language `lang` (0 to 4; any other number is Azerbaijani's),
// without a folder: "english.html".
QString HelpFileName(int lang);
// The anchor of help context `context` in every page: "context-7".
QString HelpAnchor(int context);
