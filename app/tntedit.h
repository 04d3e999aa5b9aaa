#pragma once
// The input box. A plain line edit would handle Ctrl+C, Ctrl+X, Ctrl+V and Ctrl+A itself; this
// one hands them to the main window's actions, so the clipboard rules are the window's.
#include <QLineEdit>

#include <functional>

class QAction;

class TTntEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TTntEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

    QAction* CopyAction = nullptr;
    QAction* CutAction = nullptr;
    QAction* PasteAction = nullptr;
    QAction* SelectAllAction = nullptr;
    // The window's look at a key before the box; true when it used the key.
    std::function<bool(QKeyEvent* event)> OnKeyDown;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QAction* routedAction(QKeyEvent* event) const;
};
