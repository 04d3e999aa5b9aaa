// The dialogs of the dictionary program as Qt shows them: the question before an index build is
// answered Yes by Enter and Cancel by Esc; the one before a close with unsaved lists Retry and
// Cancel.
#include "app/dialogs.h"
#include "tests/support/modal.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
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

TEST(Dialogs, TheReplaceQuestionTakesEnterAndEscAsNo) {
    QWidget owner;
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
        const testsupport::ModalRun run = testsupport::withModal(
            [&] {
                answer = UserDialogs::current().askYesNo(&owner, QStringLiteral("Zorvalin"),
                                                         QStringLiteral("Replace?"));
            },
            [&](QWidget& modal) { QTest::keyClick(&modal, key); });
        ASSERT_TRUE(run.came) << "the question was not shown";
        EXPECT_EQ(answer, QMessageBox::No);
    }
}

TEST(Dialogs, TheSaveChooserTakesAFileThatIsThereWithoutAsking) {
    // Its caller checks the file first, and then asks itself whether to replace it.
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::writeFile(dir.filePath(QStringLiteral("list.npl")), "x"));
    QWidget owner;
    const FileChoice choice{QStringLiteral("Save List"), dir.path(),
                            QStringLiteral("User list files (*.npl);;All files (*)"), QStringLiteral("npl")};
    QString chosen;
    bool asked = false;
    const auto chooseTheFileThatIsThere = [&](QWidget& modal) {
        auto* name = modal.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) return;
        name->setText(QStringLiteral("list.npl"));
        // A question the chooser asked itself, in the loop of its own that Enter starts, is
        // noted and cancelled.
        QTimer question;
        question.setInterval(10);
        QObject::connect(&question, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = true;
                testsupport::cancelModal(*box);
            }
        });
        question.start();
        QTest::keyClick(name, Qt::Key_Return);
    };
    const testsupport::ModalRun run = testsupport::withModal(
        [&] { chosen = UserDialogs::current().saveFileName(&owner, choice); }, chooseTheFileThatIsThere);
    ASSERT_TRUE(run.came) << "the chooser was not shown";
    EXPECT_FALSE(asked);
    EXPECT_EQ(QFileInfo(chosen).canonicalFilePath(),
              QFileInfo(dir.filePath(QStringLiteral("list.npl"))).canonicalFilePath());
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
