/*
 * Translates menus by walking their actions recursively and setting each item's text from the
 * loaded language's string named by its Tag property.
 */
#include "foundation/langmenus.h"

#include "foundation/langdata.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QVariant>

void TranslateMenuItem(QAction* item) {
    if (!item) return;
    const int tag = item->property("Tag").toInt();
    if (tag > 0) {
        const QString caption = LangString(tag);
        // An empty string, as for an id the language lacks, keeps the item's current caption.
        if (!caption.isEmpty()) item->setText(caption);
    }
    // Sub-items are visited even when this item has no Tag.
    if (QMenu* sub = item->menu())
        for (QAction* child : sub->actions())
            TranslateMenuItem(child);
}

void TranslateMainMenu(QMenuBar& menu) {
    for (QAction* item : menu.actions())
        TranslateMenuItem(item);
}

void TranslatePopupMenu(QMenu& menu) {
    for (QAction* item : menu.actions())
        TranslateMenuItem(item);
}
