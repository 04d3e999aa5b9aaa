/*
 * Tests the foundation's start-up and shut-down against fake platform services. StartFoundation
 * loads the settings from the fake registry and the language files from the program folder, and a
 * second start while running does nothing. StopFoundation writes back only the settings that
 * changed, empties the language list and acts only once. Quit signals must end RunEventLoop with 0
 * so that the stop after it still saves, whether they arrive inside the loop or before it. A last
 * test runs this same binary as a child process and ends it with SIGTERM.
 */
#include "foundation/langdata.h"
#include "foundation/options.h"
#include "foundation/startup.h"
#include "platform/fakes.h"
#include "tests/support/testsupport.h"
#include "tools/zdata/langfile_writer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

using platform::RegRoot;
using platform::RegValue;

namespace {

// Kept as a QString because every registry lookup in these tests takes the key path in that form.
const QString SettingsPath = QString::fromLatin1(SettingsKeyPath);

class Startup : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::FakeServices services;

    void SetUp() override {
        // The program folder is the temporary folder, so the language file the first test writes
        // there is the one StartFoundation finds.
        services.system.executable = dir.path() + "/zorvalin";
        services.fonts.folder = dir.path() + "/fonts/";
    }
    // Stops the foundation even after a failed assertion, so that no test starts with it still
    // running; a stop when nothing runs has no effect, as the first test checks.
    void TearDown() override { StopFoundation(); }
    // Returns nullopt when the value was never written under the current user's settings key.
    std::optional<RegValue> stored(const QString& name) const {
        return services.registry.get(RegRoot::CurrentUser, SettingsPath, name);
    }
    // Runs the event loop; a loop still running after 20 s counts as a failure (exit code 99).
    static int runLoopWithDeadline() {
        // The timer is local, so it is destroyed when the loop returns and cannot fire during a
        // later test.
        QTimer deadline;
        deadline.setSingleShot(true);
        // exit(99) makes RunEventLoop return 99, so the caller's comparison with 0 fails instead
        // of the test hanging.
        QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        deadline.start(20000);
        return RunEventLoop();
    }
};

} // namespace

TEST_F(Startup, StartLoadsTheSettingsThenTheLanguagesAndStopSaves) {
    ASSERT_TRUE(
        testsupport::writeFile(dir.path() + "/english.int", zdata::buildLangFile(1250, {{1, "English"}})));
    StartFoundation(ProgramKind::TrayAgent);
    EXPECT_TRUE(FoundationRunning());
    EXPECT_EQ(CurrentProgramKind(), ProgramKind::TrayAgent);
    // The start has already stored FirstRun as 0, in memory and in the registry.
    EXPECT_EQ(SystemOptions.FirstRun, 0);
    EXPECT_EQ(stored("FirstRun"), RegValue::number(0));
    // The languages were found in the program folder the settings gave.
    ASSERT_EQ(LangList.size(), 1);
    EXPECT_EQ(LangList[0].Caption, QStringLiteral("English"));

    // Emptied so that any write made by the second start would show up in the log.
    services.registry.writeLog.clear();
    StartFoundation(ProgramKind::Dictionary); // already running: nothing happens
    EXPECT_TRUE(services.registry.writeLog.isEmpty());

    SystemOptions.WindowPosX = 9;
    StopFoundation();
    EXPECT_FALSE(FoundationRunning());
    // Only the setting changed since the start is written back.
    EXPECT_EQ(services.registry.writeLog, QStringList{"WindowPosX"});
    EXPECT_EQ(stored("WindowPosX"), RegValue::number(9));
    EXPECT_TRUE(LangList.isEmpty());

    StopFoundation(); // once only
    EXPECT_EQ(services.registry.writeLog, QStringList{"WindowPosX"});
}

// The scope's destructor runs while the exception unwinds, which stops the foundation and saves
// SplitterPos.
TEST_F(Startup, ScopeStopsOnEveryWayOut) {
    auto leave = [] {
        FoundationScope scope(ProgramKind::Dictionary);
        SystemOptions.SplitterPos = 42;
        throw std::runtime_error("early way out");
    };
    EXPECT_THROW(leave(), std::runtime_error);
    EXPECT_FALSE(FoundationRunning());
    EXPECT_EQ(stored("SplitterPos"), RegValue::number(42));
}

TEST_F(Startup, QuitSignalsEndTheEventLoopSoTheShutDownSaves) {
    const int quitSignals[] = {SIGTERM, SIGINT, SIGHUP};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(quitSignals[i]);
        StartFoundation(ProgramKind::Dictionary);
        SystemOptions.WindowPosX = 100 + i;
        const int signal = quitSignals[i];
        // A zero-delay timer fires only once the event loop runs, so the signal arrives inside the
        // loop.
        QTimer::singleShot(0, [signal] { std::raise(signal); });
        EXPECT_EQ(runLoopWithDeadline(), 0);
        EXPECT_TRUE(QuitRequested());
        StopFoundation();
        EXPECT_EQ(stored("WindowPosX"), RegValue::number(quint32(100 + i)));
        // The disposition the process had before is back.
        struct sigaction now {};
        ASSERT_EQ(::sigaction(signal, nullptr, &now), 0);
        // After the stop, the handler the foundation installed is gone and the default disposition
        // is back.
        EXPECT_EQ(now.sa_handler, SIG_DFL);
    }
}

TEST_F(Startup, ASignalBeforeTheEventLoopStillEndsIt) {
    StartFoundation(ProgramKind::Dictionary);
    std::raise(SIGTERM);
    QCoreApplication::processEvents(); // some start-up work handles events before the loop
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(runLoopWithDeadline(), 0);
    StopFoundation();

    // The second case raises SIGINT with no event handled before the loop, so the loop must notice
    // the pending signal as it starts.
    StartFoundation(ProgramKind::Dictionary);
    EXPECT_FALSE(QuitRequested());
    std::raise(SIGINT); // no event handled before the loop
    EXPECT_EQ(runLoopWithDeadline(), 0);
    EXPECT_TRUE(QuitRequested());
}

// The program of the next test: runs the foundation until a signal ends its event loop.
// Skipped in a normal run.
TEST(StartupChildProcess, RunsUntilSignalled) {
    // Without the variable this test would start a foundation in an ordinary run, so it skips
    // itself.
    if (qEnvironmentVariableIsEmpty("ZORV_STARTUP_CHILD"))
        GTEST_SKIP() << "runs only as the second process of a test";
    StartFoundation(ProgramKind::Dictionary);
    SystemOptions.InterfaceLang = 4;
    std::printf("ZORV-READY\n");
    // Flushed because stdout is a pipe here; the parent waits for this line before it sends
    // SIGTERM.
    std::fflush(stdout);
    const int rc = RunEventLoop();
    StopFoundation();
    EXPECT_EQ(rc, 0);
}

// Starts this test binary filtered to the child test, with its own config and data homes, so the
// saved settings land in a temporary folder that can be read afterwards.
TEST(StartupProcess, SigtermReachesTheShutDown) {
    QTemporaryDir config, data;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZORV_STARTUP_CHILD", "1");
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("XDG_DATA_HOME", data.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=StartupChildProcess.*"});
    QByteArray out;
    // Output can arrive in several pieces, so reading goes on until the marker has come.
    while (!out.contains("ZORV-READY")) {
        ASSERT_TRUE(child.waitForReadyRead(30000)) << out.toStdString();
        out += child.readAllStandardOutput();
    }
    child.terminate(); // SIGTERM
    ASSERT_TRUE(child.waitForFinished(30000));
    out += child.readAllStandardOutput();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    const QByteArray settings = testsupport::readFile(config.path() + "/zorvalin/HKEY_CURRENT_USER.reg");
    // The child set InterfaceLang to 4, so this line shows that its shutdown ran after the
    // SIGTERM.
    EXPECT_TRUE(settings.contains("\"InterfaceLang\"=dword:00000004\n")) << settings.toStdString();
}
