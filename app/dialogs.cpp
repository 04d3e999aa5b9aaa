/*
 * Provides the Qt dialogs behind UserDialogs. Each virtual method builds a modal QMessageBox or
 * QFileDialog over the caller's owner, runs it with exec() and returns the button pressed or the
 * file chosen. The two three-button questions share ask(), and the two file choosers share
 * chooseFile(), differing only in accept mode. current() returns whatever object set() last
 * installed, or a function-local instance of the base class while none is installed.
 */
#include "app/dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace {

// The object set() installed; it is not owned here. While it is null, current() returns its own
// base-class instance.
UserDialogs* installed = nullptr;

// Open mode accepts only an existing file, while save mode accepts any name and appends the
// default suffix to a typed name without one. The result is an empty string when the dialog is
// rejected, and also when it is accepted with nothing selected.
QString chooseFile(QWidget* owner, const FileChoice& choice, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(owner, choice.caption, choice.folder, choice.filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setDefaultSuffix(choice.defaultSuffix);
    // The caller checks the file before it asks whether to replace it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

// Three buttons, the first the default, Cancel also on Esc.
QMessageBox::StandardButton ask(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                                const QString& text, QMessageBox::StandardButton first,
                                QMessageBox::StandardButton second) {
    // Cancel is always the third button, so both questions built on this helper can be dismissed.
    QMessageBox box(icon, caption, text, first | second | QMessageBox::Cancel, owner);
    box.setDefaultButton(first);
    box.setEscapeButton(QMessageBox::Cancel);
    // exec() returns the value of the StandardButton that was clicked, cast back here; Esc yields
    // Cancel.
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

QMessageBox::StandardButton UserDialogs::askYesNoCancel(QWidget* owner, const QString& caption,
                                                        const QString& text) {
    return ask(owner, QMessageBox::Question, caption, text, QMessageBox::Yes, QMessageBox::No);
}

QMessageBox::StandardButton UserDialogs::askYesNo(QWidget* owner, const QString& caption,
                                                  const QString& text) {
    // Built by hand rather than through ask(): it has no Cancel button, and No is both the default
    // button and the Esc answer.
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return QMessageBox::StandardButton(box.exec());
}

QMessageBox::StandardButton UserDialogs::askRetryDiscardCancel(QWidget* owner, const QString& caption,
                                                               const QString& text) {
    return ask(owner, QMessageBox::Warning, caption, text, QMessageBox::Retry, QMessageBox::Discard);
}

void UserDialogs::showMessage(QWidget* owner, const QString& text) {
    // The caption is the application name, not one given by the caller.
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok, owner);
    box.exec();
}

void UserDialogs::showWarning(QWidget* owner, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

QString UserDialogs::openFileName(QWidget* owner, const FileChoice& choice) {
    return chooseFile(owner, choice, QFileDialog::AcceptOpen);
}

QString UserDialogs::saveFileName(QWidget* owner, const FileChoice& choice) {
    return chooseFile(owner, choice, QFileDialog::AcceptSave);
}

UserDialogs& UserDialogs::current() {
    // Constructed on first call and kept until program exit, so the reference returned stays
    // valid.
    static UserDialogs qtDialogs;
    return installed ? *installed : qtDialogs;
}

void UserDialogs::set(UserDialogs* dialogs) {
    installed = dialogs;
}
