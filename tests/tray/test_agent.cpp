// Real agent processes, each run with private settings, data and runtime folders: a second agent
// and an agent switched off leave at once without writing; the dictionary program starts the
// agent and its close request ends it, and the agent then writes nothing it did not change; both
// answer on socket files of the runtime folder, none in the abstract namespace; a killed agent
// leaves no lock behind, and one whose lock file is gone is still found; Exit closes a running
// dictionary, which keeps its new list marks.
#include "app/program.h"
#include "tests/app/appfixture.h"
#include "tests/support/session.h"
#include "tests/support/testsupport.h"
#include "tray/ftray.h"
#include "tray/program.h"

#include "platform/instance.h"
#include "platform/registry.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>

#include <csignal>

using namespace apptest;
using platform::ActivatePrevInst;
using platform::AgentExeName;
using platform::DictionaryExeName;
using platform::RegValue;
using platform::WM_CLOSEVOCL;

namespace {

class Agents : public ::testing::Test {
protected:
    void SetUp() override { FillStandardFolder(folder); }
    void TearDown() override {
        // An agent started by a dictionary program is no child of the test.
        platform::SendWindowRequest(QStringLiteral("TApplication"), QStringLiteral("zorvtray"),
                                    platform::RequestClose, 2000);
    }

    // Settings of programs that have run before, pointing at the folder.
    void storeSettings(const QMap<QString, RegValue>& values) {
        platform::SettingsRegistry store(session.settingsFolder());
        auto key = store.openKey(platform::RegRoot::CurrentUser, QLatin1String(SettingsKeyPath), true);
        ASSERT_TRUE(key);
        for (auto it = values.begin(); it != values.end(); ++it)
            key->setValue(it.key(), it.value());
        ASSERT_TRUE(key->flush());
    }
    QMap<QString, RegValue> ranBefore(bool displayIcon) const {
        return {{QStringLiteral("FirstRun"), RegValue::number(0)},
                {QStringLiteral("MainSystemDir"), RegValue::string(folder.dir())},
                {QStringLiteral("DisplayIconOnTaskBar"), RegValue::number(displayIcon ? 1 : 0)}};
    }
    QByteArray settingsBytes() const {
        return testsupport::readFile(session.settingsFolder() + QStringLiteral("/HKEY_CURRENT_USER.reg"));
    }

    QProcess* startAgent() { return session.start(QStringLiteral(ZORVTRAY_EXE)); }

    // True when the program's application window answers (the agent ignores the activation).
    static bool answers(const char* title, int timeoutMs = 500) {
        return platform::SendWindowRequest(QStringLiteral("TApplication"), QLatin1String(title),
                                           platform::RequestActivate, timeoutMs);
    }
    static bool agentAnswers(int timeoutMs = 500) { return answers(AgentExeName, timeoutMs); }
    static bool waitUntilAnswers(const char* title, QProcess* p = nullptr) {
        return testsupport::PrivateSession::WaitUntilAnswering(QLatin1String(title), p);
    }
    static bool waitUntilAgentAnswers(QProcess* p = nullptr) { return waitUntilAnswers(AgentExeName, p); }
    // True once no agent holds the agent's lock (the probe takes it and lets it go).
    static bool waitUntilNoAgent() {
        for (int i = 0; i < 300; ++i) {
            if (!platform::InstanceLock(QLatin1String(AgentSemaphoreName)).AlreadyExisted()) return true;
            QThread::msleep(100);
        }
        return false;
    }

    testsupport::PrivateSession session;
    ProgramFolder folder;
};

} // namespace

TEST_F(Agents, ASecondAgentLeavesAtOnceAndTheDictionarysCloseRequestEndsTheFirstWithoutWriting) {
    storeSettings(ranBefore(true));
    QProcess* first = startAgent();
    ASSERT_TRUE(waitUntilAgentAnswers(first));
    const QByteArray before = settingsBytes();

    // However many starts come while it runs, each finds it: none may use up the lock.
    for (int start = 0; start < 120; ++start)
        ASSERT_TRUE(platform::InstanceLock(QLatin1String(AgentSemaphoreName)).AlreadyExisted()) << start;
    QProcess* second = startAgent();
    testsupport::PrivateSession::ExpectCleanExit(second);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(settingsBytes(), before);

    // The dictionary program saves while the agent runs; the agent's exit keeps what it saved.
    storeSettings({{QStringLiteral("WindowWidth"), RegValue::number(777)},
                   {QStringLiteral("InterfaceLang"), RegValue::number(0)},
                   {QStringLiteral("CurrentBoxWord"), RegValue::binary(QByteArray("s\0u\0", 4))},
                   {QStringLiteral("CurrentBoxWordLen"), RegValue::number(2)}});
    const QByteArray saved = settingsBytes();
    ActivatePrevInst(false, false, QLatin1String(AgentExeName)); // the dictionary program's request
    testsupport::PrivateSession::ExpectCleanExit(first);
    EXPECT_EQ(settingsBytes(), saved);
}

TEST_F(Agents, AFurtherAgentFindsTheFirstByItsWindowWhenItsLockFileIsGone) {
    storeSettings(ranBefore(true));
    QProcess* first = startAgent();
    ASSERT_TRUE(waitUntilAgentAnswers(first));
    // A cleaner of old files removed the running agent's lock file.
    const QString lock = platform::InstanceLockPath(QLatin1String(AgentSemaphoreName));
    ASSERT_TRUE(QFile::remove(lock));

    QProcess* second = startAgent();
    testsupport::PrivateSession::ExpectCleanExit(second);
    EXPECT_EQ(first->state(), QProcess::Running);
    // The first holds its lock again.
    EXPECT_EQ(testsupport::PrivateSession::ProcessesWithOpen(lock), QList<qint64>({first->processId()}));

    ActivatePrevInst(false, false, QLatin1String(AgentExeName));
    testsupport::PrivateSession::ExpectCleanExit(first);
}

TEST_F(Agents, AnAgentSwitchedOffLeavesAtOnceWithoutWriting) {
    storeSettings(ranBefore(false));
    const QByteArray before = settingsBytes();
    QProcess* agent = startAgent();
    testsupport::PrivateSession::ExpectCleanExit(agent);
    EXPECT_EQ(settingsBytes(), before);
    EXPECT_FALSE(agentAnswers());
}

TEST_F(Agents, AnAgentFindsItsOwnFolderAndAKilledOneLeavesNoLockBehind) {
    // Neither folder nor dictionary program stored: both come from the agent's own place, not
    // from its working folder.
    storeSettings({{QStringLiteral("FirstRun"), RegValue::number(0)}});
    QProcess* killed = startAgent();
    ASSERT_TRUE(waitUntilAgentAnswers(killed));
    ::kill(pid_t(killed->processId()), SIGKILL);
    ASSERT_TRUE(killed->waitForFinished(30000));

    QProcess* next = startAgent();
    ASSERT_TRUE(waitUntilAgentAnswers(next));
    // A quit signal runs the normal shut-down.
    ::kill(pid_t(next->processId()), SIGTERM);
    testsupport::PrivateSession::ExpectCleanExit(next);

    const QString programDir = QFileInfo(QStringLiteral(ZORVTRAY_EXE)).absolutePath();
    const QString text = QString::fromUtf8(settingsBytes());
    EXPECT_TRUE(text.contains("\"MainSystemDir\"=\"" + programDir + "/\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"ApplicationExeFile\"=\"" + programDir + "/zorvalin\""))
        << text.toStdString();
}

TEST_F(Agents, TheDictionaryStartsTheAgentWhileTheSwitchIsOnAndItLivesOn) {
    ASSERT_TRUE(QFile::link(QStringLiteral(ZORVTRAY_EXE), folder.path(QStringLiteral("zorvtray"))));
    storeSettings(ranBefore(true));
    QProcess* dictionary = session.start(QStringLiteral(ZORVALIN_EXE));
    ASSERT_TRUE(waitUntilAgentAnswers());
    ASSERT_TRUE(waitUntilAnswers(DictionaryExeName, dictionary));

    // One process holds each lock, and answers on a socket file of the session's runtime folder;
    // neither has a name in the abstract namespace, where any user could have taken it first.
    for (const auto& [lock, title] :
         {std::pair{InstanceSemaphoreName, DictionaryExeName}, std::pair{AgentSemaphoreName, AgentExeName}}) {
        SCOPED_TRACE(title);
        const QList<qint64> holders =
            testsupport::PrivateSession::ProcessesWithOpen(platform::InstanceLockPath(QLatin1String(lock)));
        ASSERT_EQ(holders.size(), 1);
        const QStringList bound = testsupport::PrivateSession::BoundSocketNames(holders.first());
        const QString endpoint =
            platform::WindowEndpointPath(QStringLiteral("TApplication"), QLatin1String(title));
        EXPECT_EQ(QFileInfo(endpoint).absolutePath(), session.path("runtime"));
        EXPECT_TRUE(bound.contains(endpoint)) << bound.join(' ').toStdString();
        EXPECT_TRUE(bound.filter(QRegularExpression("^@")).isEmpty()) << bound.join(' ').toStdString();
    }

    // Closing the dictionary leaves the agent in the notification area.
    EXPECT_TRUE(platform::SendWindowRequest(QStringLiteral("TApplication"), QStringLiteral("zorvalin"),
                                            platform::MessageRequest(WM_CLOSEVOCL)));
    testsupport::PrivateSession::ExpectCleanExit(dictionary);
    EXPECT_TRUE(agentAnswers(2000));

    ActivatePrevInst(false, false, QLatin1String(AgentExeName));
    EXPECT_TRUE(waitUntilNoAgent());
}

TEST_F(Agents, ExitFromTheAgentClosesTheRunningDictionaryWhichSavesItsNewMarks) {
    // The dictionary runs in this process, answering like the program; the agent's Exit starts
    // the real dictionary program with "OFF", which closes it.
    platform::FakeServices services;
    ResetSettings(folder);
    SystemOptions.ApplicationExeFile.release();
    SystemOptions.ApplicationExeFile = QStringLiteral(ZORVALIN_EXE);
    platform::InstanceLock running{QLatin1String(InstanceSemaphoreName)};
    ASSERT_TRUE(running.Held());
    {
        App app(folder);
        app.W->StartAnswering();
        app.type(QStringLiteral("alma"));
        app.act("aListAdd");

        TAgentMainForm agent;
        QSignalSpy agentClosed(&agent, &TAgentMainForm::Closed);
        agent.FormCreate();
        agent.findChild<QAction*>(QStringLiteral("Exit1"))->trigger();
        EXPECT_EQ(agentClosed.count(), 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !app.W->isVisible(); }, 30000));
        // The window saved the user lists as it closed.
        const QByteArray list = folder.readFile(QStringLiteral("NOTEPADS/vcl_ae.npl"));
        ASSERT_GT(list.size(), NotepadHeaderSize);
        EXPECT_TRUE(list.mid(NotepadHeaderSize).contains('\x01'));
    } // the program's shut-down: the user lists stay saved
    const QByteArray list = folder.readFile(QStringLiteral("NOTEPADS/vcl_ae.npl"));
    ASSERT_GT(list.size(), NotepadHeaderSize);
    EXPECT_TRUE(list.mid(NotepadHeaderSize).contains('\x01'));
}
