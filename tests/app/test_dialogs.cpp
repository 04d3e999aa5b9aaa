// The dialogs of the dictionary program as Qt shows them: the question before an index build is
// answered Yes by Enter and Cancel by Esc; the one before a close with unsaved lists Retry and
// Cancel.
#include "app/dialogs.h"
#include "tests/support/modal.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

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
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
        const testsupport::ModalRun run = testsupport::withModal([&] { answer = c.ask(); },
                                                                 [&](QWidget& modal) { QTest::keyClick(&modal, c.key); });
        ASSERT_TRUE(run.came) << "the question was not shown";
        EXPECT_EQ(answer, c.answer);
    }
}

TEST(Dialogs, ACallThatShowsNoModalWindowFailsAtOnce) {
    // The drive of a modal window must not wait for one that never comes, nor leave its timer
    // to act on a window of a later call.
    bool acted = false;
    EXPECT_FALSE(testsupport::withModal([] {}, [&](QWidget&) { acted = true; }).came);
    QWidget owner;
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    const testsupport::ModalRun run = testsupport::withModal(
        [&] {
            answer = UserDialogs::current().askYesNoCancel(&owner, QStringLiteral("Zorvalin"),
                                                           QStringLiteral("Left open?"));
        },
        [](QWidget&) {});
    EXPECT_TRUE(run.came);
    EXPECT_EQ(answer, QMessageBox::Cancel); // the question the actions left open was cancelled
    EXPECT_FALSE(acted);
}

} // namespace
