#pragma once
// Menus in the interface language. The widget part of the interface languages, a library of its
// own (`langmenus`) so that what needs only the strings links no widgets.
class QAction;
class QMenu;
class QMenuBar;

// Menu items carry their string id in the dynamic int property "Tag" (a submenu on its
// menuAction()). An item with Tag above 0 takes LangString(Tag) as its text unless that is
// empty; then its sub-items are translated, whatever its own Tag.
void TranslateMenuItem(QAction* item);
void TranslateMainMenu(QMenuBar& menu);
void TranslatePopupMenu(QMenu& menu);
