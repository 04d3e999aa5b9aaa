// The dialogs of the dictionary program as Qt shows them: the question before an index build is
// answered Yes by Enter and Cancel by Esc; the one before a close with unsaved lists Retry and
// Cancel.
#include "app/dialogs.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Presses `key` in the modal window that the next call opens.
void pressInNextModal(Qt::Key key) {
    QTimer::singleShot(0, [key] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        QTest::keyClick(modal, key);
    });
}

TEST(Dialogs, TheQuestionTakesEnterAsYesAndEscAsCancel) {
    QWidget owner;
    const struct {
        Qt::Key key;
        QMessageBox::StandardButton answer;
    } cases[] = {{Qt::Key_Return, QMessageBox::Yes}, {Qt::Key_Escape, QMessageBox::Cancel}};
    for (const auto& c : cases) {
        pressInNextModal(c.key);
        EXPECT_EQ(UserDialogs::current().askYesNoCancel(&owner, QStringLiteral("Full-text search"),
                                                        QStringLiteral("Build it now?")),
                  c.answer);
    }
}

TEST(Dialogs, TheRetryQuestionTakesEnterAsRetryAndEscAsCancel) {
    QWidget owner;
    const struct {
        Qt::Key key;
        QMessageBox::StandardButton answer;
    } cases[] = {{Qt::Key_Return, QMessageBox::Retry}, {Qt::Key_Escape, QMessageBox::Cancel}};
    for (const auto& c : cases) {
        pressInNextModal(c.key);
        EXPECT_EQ(UserDialogs::current().askRetryDiscardCancel(&owner, QStringLiteral("Zorvalin"),
                                                               QStringLiteral("The list could not be saved.")),
                  c.answer);
    }
}

} // namespace
