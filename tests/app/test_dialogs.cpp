// The dialogs of the dictionary program as Qt shows them: the question before an index build is
// answered Yes by Enter and Cancel by Esc; the one before a close with unsaved lists Retry and
// Cancel.
#include "app/dialogs.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Presses `key` in the modal window that the next call opens.
void pressInNextModal(Qt::Key key) {
    QTimer::singleShot(0, [key] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        QTest::keyClick(modal, key);
    });
}

TEST(Dialogs, TheQuestionsTakeEnterAsTheirFirstButtonAndEscAsCancel) {
    QWidget owner;
    UserDialogs& dialogs = UserDialogs::current();
    const std::function<QMessageBox::StandardButton()> indexQuestion = [&] {
        return dialogs.askYesNoCancel(&owner, QStringLiteral("Full-text search"),
                                      QStringLiteral("Build it now?"));
    };
    const std::function<QMessageBox::StandardButton()> listQuestion = [&] {
        return dialogs.askRetryDiscardCancel(&owner, QStringLiteral("Zorvalin"),
                                             QStringLiteral("The list could not be saved."));
    };
    const struct {
        const std::function<QMessageBox::StandardButton()>& ask;
        Qt::Key key;
        QMessageBox::StandardButton answer;
    } cases[] = {{indexQuestion, Qt::Key_Return, QMessageBox::Yes},
                 {indexQuestion, Qt::Key_Escape, QMessageBox::Cancel},
                 {listQuestion, Qt::Key_Return, QMessageBox::Retry},
                 {listQuestion, Qt::Key_Escape, QMessageBox::Cancel}};
    for (const auto& c : cases) {
        pressInNextModal(c.key);
        EXPECT_EQ(c.ask(), c.answer);
    }
}

} // namespace
