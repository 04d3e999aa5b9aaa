// Real dictionary program processes over a program folder written by the data writer, each run
// with private settings, data and runtime folders: a second start activates the first and
// leaves without writing; "OFF" closes the first, which saves its user lists; a quit signal
// runs the normal shut-down.
#include "appfixture.h"

#include "platform/instance.h"
#include "platform/registry.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QThread>

#include <csignal>

using namespace apptest;

namespace {

class Programs : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"config", "data", "runtime", "home", "work"})
            QDir(root_.path()).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(root_.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        FillStandardFolder(folder);
        // Settings of a program that has run before, pointing at the folder, without the agent.
        platform::SettingsRegistry store(root_.filePath(QStringLiteral("config/zorvalin")));
        auto key = store.openKey(platform::RegRoot::CurrentUser, QLatin1String(SettingsKeyPath), true);
        ASSERT_TRUE(key);
        key->setValue(QStringLiteral("FirstRun"), platform::RegValue::number(0));
        key->setValue(QStringLiteral("MainSystemDir"), platform::RegValue::string(folder.dir()));
        key->setValue(QStringLiteral("DisplayIconOnTaskBar"), platform::RegValue::number(0));
        key->setValue(QStringLiteral("CurrentLangGroup"), platform::RegValue::number(2));
        ASSERT_TRUE(key->flush());
        // The window requests of this test go to the programs of its own runtime folder.
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", root_.filePath(QStringLiteral("runtime")).toLocal8Bit());
    }
    void TearDown() override {
        for (auto& p : processes_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        qputenv("XDG_RUNTIME_DIR", savedRuntime_);
    }

    QProcess* start(const QStringList& arguments) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root_.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("HOME"), root_.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(root_.filePath(QStringLiteral("work")));
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(ZORVALIN_EXE), arguments);
        EXPECT_TRUE(p->waitForStarted(10000));
        processes_.push_back(std::move(p));
        return processes_.back().get();
    }

    // Waits until the running program answers requests.
    bool waitUntilAnswering(QProcess* p) {
        for (int i = 0; i < 300 && p->state() == QProcess::Running; ++i) {
            if (platform::SendWindowRequest(QStringLiteral("TApplication"), QStringLiteral("zorvalin"),
                                            platform::RequestActivate, 500))
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // Every file of the program folder and the settings folder with a digest of its bytes.
    QMap<QString, QByteArray> snapshot() const {
        QMap<QString, QByteArray> out;
        for (const QString& base : {folder.dir(), root_.filePath(QStringLiteral("config")) + QLatin1Char('/'),
                                    root_.filePath(QStringLiteral("data")) + QLatin1Char('/')}) {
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
        QFile f(root_.filePath(QStringLiteral("config/zorvalin/HKEY_CURRENT_USER.reg")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    ProgramFolder folder;

private:
    QTemporaryDir root_;
    QByteArray savedRuntime_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

} // namespace

TEST_F(Programs, ASecondStartActivatesTheFirstAndLeavesWithoutWriting) {
    QProcess* first = start({});
    ASSERT_TRUE(waitUntilAnswering(first));
    const auto before = snapshot();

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
                                            platform::MessageRequest(WM_CLOSEVOCL)));
    EXPECT_TRUE(lower->waitForFinished(30000));
}
