// Real dictionary program processes over a program folder written by the data writer, each run
// with private settings, data and runtime folders: a second start, however many came before
// it, activates the first and leaves without writing; "OFF" closes the first, which saves its
// user lists; a quit signal runs the normal shut-down, and never waits on a question about a
// list it cannot save.
#include "appfixture.h"

#include "app/program.h"
#include "platform/instance.h"
#include "platform/registry.h"
#include "tests/support/session.h"
#include "tests/support/testsupport.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>

#include <csignal>

using namespace apptest;

namespace {

class Programs : public ::testing::Test {
protected:
    void SetUp() override {
        FillStandardFolder(folder);
        // Settings of a program that has run before, pointing at the folder, without the agent.
        platform::SettingsRegistry store(session_.settingsFolder());
        auto key = store.openKey(platform::RegRoot::CurrentUser, QLatin1String(SettingsKeyPath), true);
        ASSERT_TRUE(key);
        key->setValue(QStringLiteral("FirstRun"), platform::RegValue::number(0));
        key->setValue(QStringLiteral("MainSystemDir"), platform::RegValue::string(folder.dir()));
        key->setValue(QStringLiteral("DisplayIconOnTaskBar"), platform::RegValue::number(0));
        key->setValue(QStringLiteral("CurrentLangGroup"), platform::RegValue::number(2));
        ASSERT_TRUE(key->flush());
    }

    QProcess* start(const QStringList& arguments) {
        return session_.start(QStringLiteral(ZORVALIN_EXE), arguments);
    }

    // Waits until the running program answers requests.
    static bool waitUntilAnswering(QProcess* p) {
        return testsupport::PrivateSession::WaitUntilAnswering(QStringLiteral("zorvalin"), p);
    }

    // Every file of the program folder and the settings folder with a digest of its bytes.
    QMap<QString, QByteArray> snapshot() const {
        QMap<QString, QByteArray> out;
        for (const QString& base : {folder.dir(), session_.path("config") + QLatin1Char('/'),
                                    session_.path("data") + QLatin1Char('/')}) {
            QDirIterator it(base, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                QFile f(path);
                if (!f.open(QIODevice::ReadOnly)) continue;
                out.insert(path, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
            }
        }
        return out;
    }

    QString settingsText() const {
        QFile f(session_.settingsFolder() + QStringLiteral("/HKEY_CURRENT_USER.reg"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QString settingsFolder() const { return session_.settingsFolder(); }

    ProgramFolder folder;

private:
    // The window requests of this test go to the programs of its own runtime folder.
    testsupport::PrivateSession session_;
};

} // namespace

TEST_F(Programs, ASecondStartActivatesTheFirstAndLeavesWithoutWriting) {
    QProcess* first = start({});
    ASSERT_TRUE(waitUntilAnswering(first));
    const auto before = snapshot();

    // However many starts come while it runs, each finds it: none may use up the lock.
    for (int start = 0; start < 120; ++start)
        ASSERT_TRUE(platform::InstanceLock(QLatin1String(InstanceSemaphoreName)).AlreadyExisted()) << start;
    QProcess* second = start({});
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(snapshot(), before);

    // A quit signal runs the normal shut-down: settings and user lists are written.
    ::kill(pid_t(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(30000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("NOTEPADS/vcl_ae.npl"))));
    EXPECT_TRUE(settingsText().contains(QStringLiteral("\"WindowWidth\"")));
}

TEST_F(Programs, OffClosesTheFirstWhichSavesItsUserListsWhileOffWritesNothing) {
    ASSERT_FALSE(QFileInfo::exists(folder.path(QStringLiteral("NOTEPADS/vcl_ae.npl"))));
    QProcess* first = start({});
    ASSERT_TRUE(waitUntilAnswering(first));

    QProcess* off = start({QStringLiteral("OFF")});
    ASSERT_TRUE(off->waitForFinished(30000));
    EXPECT_EQ(off->exitCode(), 0);
    ASSERT_TRUE(first->waitForFinished(30000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("NOTEPADS/vcl_ae.npl"))));
    EXPECT_TRUE(QFileInfo::exists(folder.path(QStringLiteral("NOTEPADS/vcl_er.npl"))));
    const auto after = snapshot();

    // "OFF" with nothing running leaves at once and writes nothing either; a lower-case "off"
    // is no "OFF" and starts the program.
    QProcess* alone = start({QStringLiteral("OFF")});
    ASSERT_TRUE(alone->waitForFinished(30000));
    EXPECT_EQ(alone->exitCode(), 0);
    EXPECT_EQ(snapshot(), after);
    QProcess* lower = start({QStringLiteral("off")});
    EXPECT_TRUE(waitUntilAnswering(lower));
    EXPECT_TRUE(platform::SendWindowRequest(QStringLiteral("TApplication"), QStringLiteral("zorvalin"),
                                            platform::MessageRequest(platform::WM_CLOSEVOCL)));
    EXPECT_TRUE(lower->waitForFinished(30000));
}

TEST_F(Programs, AQuitSignalEndsTheProgramEvenWhenAListCannotBeSaved) {
    // A folder in place of dictionary 2's list file: its list cannot be saved there.
    const QString own = folder.path(QStringLiteral("NOTEPADS/vcl_ae.npl"));
    ASSERT_TRUE(QDir().mkpath(own));

    // A quit signal alone ends the program: there is no one to ask.
    QProcess* first = start({});
    ASSERT_TRUE(waitUntilAnswering(first));
    ::kill(pid_t(first->processId()), SIGTERM);
    testsupport::PrivateSession::ExpectCleanExit(first);
    EXPECT_TRUE(QFileInfo(own).isDir());
    EXPECT_TRUE(QFileInfo(folder.path(QStringLiteral("NOTEPADS/vcl_er.npl"))).isFile());

    // A close request asks the user about the list: the request is not answered while the
    // question waits, the program still is; a quit signal that comes meanwhile ends it. (A folder
    // there at start is named then and kept: with no change to lose, nothing is asked of it. This
    // one comes while the program runs.)
    ASSERT_TRUE(QDir().rmdir(own));
    QProcess* second = start({});
    ASSERT_TRUE(waitUntilAnswering(second));
    ASSERT_TRUE(QDir().mkpath(own));
    EXPECT_FALSE(platform::SendWindowRequest(QStringLiteral("TApplication"), QStringLiteral("zorvalin"),
                                             platform::MessageRequest(platform::WM_CLOSEVOCL), 1000));
    EXPECT_TRUE(waitUntilAnswering(second));
    ::kill(pid_t(second->processId()), SIGTERM);
    testsupport::PrivateSession::ExpectCleanExit(second);
}

TEST_F(Programs, WhatASaveEndedByAKillLeftIsRemovedAtTheNextStart) {
    // Full copies left beside the list file, the descriptors and the settings by saves that a
    // kill ended; and files that only look like them.
    const QStringList stale = {folder.path(QStringLiteral("NOTEPADS/vcl_ae.npl.zorvsave-fdLHEx")),
                               folder.path(QStringLiteral("groups.dgi.zorvsave-QwErTy")),
                               settingsFolder() + QStringLiteral("/HKEY_CURRENT_USER.reg.AbCdEf")};
    const QStringList kept = {folder.path(QStringLiteral("NOTEPADS/words.npl.backup")),
                              folder.path(QStringLiteral("NOTEPADS/vcl_ae.npl.backup")),
                              folder.path(QStringLiteral("NOTEPADS/vcl_ae.npl.old")),
                              settingsFolder() + QStringLiteral("/other.reg.AbCdEf")};
    for (const QString& path : stale + kept)
        ASSERT_TRUE(testsupport::writeFile(path, QByteArray(2000, 'x')));
    QProcess* first = start({});
    ASSERT_TRUE(waitUntilAnswering(first));
    for (const QString& path : stale)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    ::kill(pid_t(first->processId()), SIGTERM);
    testsupport::PrivateSession::ExpectCleanExit(first);
}
