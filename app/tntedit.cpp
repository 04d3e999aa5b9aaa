#include "app/tntedit.h"

#include <QAction>
#include <QFocusEvent>
#include <QKeyEvent>

QAction* TTntEdit::routedAction(QKeyEvent* event) const {
    if (event->matches(QKeySequence::Copy)) return CopyAction;
    if (event->matches(QKeySequence::Cut)) return CutAction;
    if (event->matches(QKeySequence::Paste)) return PasteAction;
    if (event->matches(QKeySequence::SelectAll)) return SelectAllAction;
    return nullptr;
}

bool TTntEdit::event(QEvent* event) {
    // Claim the routed keys so that they arrive here once, as key presses, and not also as the
    // window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride && routedAction(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void TTntEdit::keyPressEvent(QKeyEvent* event) {
    if (QAction* action = routedAction(event)) {
        if (action->isEnabled()) action->trigger();
        event->accept();
        return;
    }
    if (OnKeyDown && OnKeyDown(event)) {
        event->accept();
        return;
    }
    // Alt and a letter that opens no menu types nothing (Ctrl and Alt together may be AltGr).
    const Qt::KeyboardModifiers held = event->modifiers();
    if ((held & Qt::AltModifier) && !(held & Qt::ControlModifier) && !event->text().isEmpty() &&
        event->text().at(0).isPrint()) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TTntEdit::focusOutEvent(QFocusEvent* event) {
    // Alt and a letter give the keyboard to the menu bar; the selection stays for Cut and Copy,
    // as it does for a menu opened by the mouse.
    if (event->reason() == Qt::MenuBarFocusReason) {
        QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
        QLineEdit::focusOutEvent(&popup);
        return;
    }
    QLineEdit::focusOutEvent(event);
}
