#pragma once
// The modal dialogs of the dictionary program behind one seam: the questions, a plain message, a
// warning and the open and save file choosers. The program shows Qt's; tests put a scripted
// stand-in in place.
#include <QMessageBox>
#include <QString>

class QWidget;

// What a file chooser offers.
struct FileChoice {
    QString caption;
    QString folder;        // where it starts
    QString filter;        // Qt's name-filter text, e.g. "User list files (*.npl);;All files (*)"
    QString defaultSuffix; // added to a typed name without one
};

class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // Yes, No and Cancel with a question icon; Yes is the default button, Esc answers Cancel.
    virtual QMessageBox::StandardButton askYesNoCancel(QWidget* owner, const QString& caption,
                                                       const QString& text);
    // Yes and No with a question icon; No is the default button and Esc answers it.
    virtual QMessageBox::StandardButton askYesNo(QWidget* owner, const QString& caption, const QString& text);
    // Retry, Discard and Cancel with a warning icon; Retry is the default button, Esc answers
    // Cancel.
    virtual QMessageBox::StandardButton askRetryDiscardCancel(QWidget* owner, const QString& caption,
                                                              const QString& text);
    // A plain message with an OK button.
    virtual void showMessage(QWidget* owner, const QString& text);
    // A warning under `caption` with an OK button.
    virtual void showWarning(QWidget* owner, const QString& caption, const QString& text);
    // The file chosen, or empty when the user cancelled. The save chooser never asks whether to
    // replace an existing file: its caller asks (askYesNo), after it has checked the file.
    virtual QString openFileName(QWidget* owner, const FileChoice& choice);
    virtual QString saveFileName(QWidget* owner, const FileChoice& choice);

    // The dialogs in force. set() takes a stand-in of the caller's (kept alive while in force);
    // nullptr puts Qt's back.
    static UserDialogs& current();
    static void set(UserDialogs* dialogs);
};
