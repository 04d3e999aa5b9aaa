#pragma once
// The help router: opens the help page of the interface language (HelpFileName) from the program
// folder with the desktop's viewer, at the anchor of a help context. It also answers F1 in every
// window of the program: the context is that of the focused control, or of the highlighted item
// of an open menu, or else of the nearest parent that has one.
//
// Windows, controls and menu items carry their help context in the dynamic int property
// "HelpContext" (a submenu on its menuAction()); 0 or none means "ask the parent". A window may
// name its own page in the string property "HelpFile" (the game and the options dialog do);
// without one, the router's HelpFile is used.
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class THelpRouter : public QObject {
    Q_OBJECT
public:
    // Answers F1 from the moment it is made until it is destroyed.
    explicit THelpRouter(QObject* parent = nullptr);

    // The help page in force, without a folder; set by the main window's LangRemake.
    QString HelpFile;
    // Hands an address to the desktop; tests replace it.
    std::function<bool(const QUrl& url)> OpenUrl;

    // Opens the page `file` (HelpFile when empty) at help context `context`. False, with nothing
    // opened, when the program folder has no such page or the desktop refused.
    bool HelpContext(int context, const QString& file = {});

    // The help context F1 asks for when `target` has the keyboard: a menu's highlighted item,
    // then the menu, then `target` and its parents; 0 when none has one.
    static int ContextOf(QObject* target);
    // The page a window of `target` names, or empty.
    static QString HelpFileOf(QObject* target);

    // The address handed to the desktop for `page` at help context `context`. Desktop openers
    // drop the anchor of a file address, so this is a small page of the user's runtime folder
    // that forwards to the anchor; the page's own address with the anchor when that cannot be
    // written.
    static QUrl HelpAddress(const QString& page, int context);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
