// Real dictionary program processes over a program folder written by the data writer, each run
// with private settings, data and runtime folders: a second start, however many came before
// it, activates the first and leaves without writing; "OFF" closes the first, which saves its
// user lists; a start waits for a copy that is still starting; a quit signal runs the normal
// shut-down, and never waits on a question about a list it cannot save.
#include "appfixture.h"

#include "app/dialogs.h"
#include "app/program.h"
#include "platform/instance.h"
#include "platform/registry.h"
#include "tests/support/remotewindow.h"
#include "tests/support/session.h"
#include "tests/support/testsupport.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QMessageBox>
#include <QProcess>

#include <csignal>
#include <memory>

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

    QProcess* start(const QStringList& arguments,
                    QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel) {
        return session_.start(QStringLiteral(ZORVALIN_EXE), arguments, channels);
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
    testsupport::PrivateSession& session() { return session_; }

    // The lock file of the dictionary program, and the processes that hold it open.
    static QString lockPath() { return platform::InstanceLockPath(QLatin1String(InstanceSemaphoreName)); }
    static QList<qint64> lockHolders() { return testsupport::PrivateSession::ProcessesWithOpen(lockPath()); }
    // Waits until `p` holds the lock, at most 30 s.
    static bool waitUntilHoldsTheLock(QProcess* p) {
        return QTest::qWaitFor([&] { return lockHolders().contains(p->processId()); }, 30000);
    }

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
    // kill ended; and files of the user's, some named like other programs' save copies.
    const QStringList stale = {folder.path(QStringLiteral("NOTEPADS/vcl_ae.npl.zorvsave-fdLHEx")),
                               folder.path(QStringLiteral("groups.dgi.zorvsave-QwErTy")),
                               settingsFolder() + QStringLiteral("/HKEY_CURRENT_USER.reg.zorvsave-AbCdEf")};
    const QStringList kept = {folder.path(QStringLiteral("NOTEPADS/words.npl.backup")),
                              folder.path(QStringLiteral("NOTEPADS/vcl_ae.npl.backup")),
                              folder.path(QStringLiteral("NOTEPADS/vcl_ae.npl.old")),
                              settingsFolder() + QStringLiteral("/other.reg.AbCdEf"),
                              settingsFolder() + QStringLiteral("/HKEY_CURRENT_USER.reg.backup"),
                              settingsFolder() + QStringLiteral("/HKEY_CURRENT_USER.reg.AbCdEf")};
    for (const QString& path : stale + kept)
        ASSERT_TRUE(testsupport::writeFile(path, QByteArray(2000, 'x')));
    // Two starts, each ended with the settings saved.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        QProcess* program = start({});
        ASSERT_TRUE(waitUntilAnswering(program));
        for (const QString& path : stale)
            EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        ::kill(pid_t(program->processId()), SIGTERM);
        testsupport::PrivateSession::ExpectCleanExit(program);
        for (const QString& path : kept)
            EXPECT_EQ(testsupport::readFile(path), QByteArray(2000, 'x')) << path.toStdString();
    }
}

TEST_F(Programs, AStartWhileTheLockFileIsGoneActivatesTheRunningOneWhichTakesItsLockAgain) {
    // A cleaner of old files removed the running dictionary's lock file.
    QProcess* first = start({});
    ASSERT_TRUE(waitUntilAnswering(first));
    ASSERT_TRUE(QFile::remove(lockPath()));

    QProcess* second = start({});
    testsupport::PrivateSession::ExpectCleanExit(second);
    EXPECT_EQ(first->state(), QProcess::Running);
    // The running one holds its lock again, so that a start that cannot reach its window still
    // finds it held.
    EXPECT_EQ(lockHolders(), QList<qint64>({first->processId()}));
    EXPECT_TRUE(platform::InstanceLock(QLatin1String(InstanceSemaphoreName)).AlreadyExisted());

    QProcess* off = start({QStringLiteral("OFF")});
    testsupport::PrivateSession::ExpectCleanExit(off);
    testsupport::PrivateSession::ExpectCleanExit(first);
}

TEST_F(Programs, AStartWaitsForACopyThatHoldsTheLockUntilItAnswersOrLetsGo) {
    // The copy is this test: it holds the lock as a dictionary does while it loads, then its
    // window comes up (or it lets go, as a start that only quits does).
    struct Case {
        const char* name;
        QStringList arguments;
        bool windowComes; // else the holder lets go
    } cases[] = {
        {"a further start", {}, true},
        {"OFF", {QStringLiteral("OFF")}, true},
        {"a first start behind a holder that quits", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto holder = std::make_unique<platform::InstanceLock>(QLatin1String(InstanceSemaphoreName));
        ASSERT_TRUE(holder->Held());
        testsupport::RemoteWindow window(QStringLiteral("TApplication"), QStringLiteral("zorvalin"), nullptr,
                                         false);
        QProcess* p = start(c.arguments);
        // It waits: no window answers yet, and the lock is held.
        EXPECT_FALSE(p->waitForFinished(1500));
        if (c.windowComes) {
            ASSERT_TRUE(window.Listen());
            testsupport::PrivateSession::ExpectCleanExit(p);
            EXPECT_GE(window.activations, 1);
            EXPECT_EQ(window.lastMessage, c.arguments.isEmpty() ? 0 : platform::WM_CLOSEVOCL);
        } else {
            holder.reset();
            ASSERT_TRUE(waitUntilAnswering(p));
            EXPECT_TRUE(platform::SendWindowRequest(QStringLiteral("TApplication"),
                                                    QStringLiteral("zorvalin"),
                                                    platform::MessageRequest(platform::WM_CLOSEVOCL)));
            testsupport::PrivateSession::ExpectCleanExit(p);
        }
    }

    // The real thing: "OFF" right after a start reaches the starting dictionary, which closes.
    QProcess* first = start({});
    ASSERT_TRUE(waitUntilHoldsTheLock(first));
    QProcess* off = start({QStringLiteral("OFF")});
    testsupport::PrivateSession::ExpectCleanExit(off);
    testsupport::PrivateSession::ExpectCleanExit(first);
}

TEST_F(Programs, OffThatReachesNoWindowWhileTheLockIsHeldSaysSoAndFails) {
    // A copy holds the lock and never answers (it hangs, or has no socket): "OFF" waits for it,
    // then says on its error output that nothing was closed, with a status that is not 0.
    platform::InstanceLock stuck{QLatin1String(InstanceSemaphoreName)};
    ASSERT_TRUE(stuck.Held());
    QProcess* off = start({QStringLiteral("OFF")}, QProcess::SeparateChannels);
    ASSERT_TRUE(off->waitForFinished(platform::StartWaitMs + 30000));
    EXPECT_EQ(off->exitStatus(), QProcess::NormalExit);
    EXPECT_NE(off->exitCode(), 0);
    EXPECT_TRUE(off->readAllStandardError().contains("nothing was closed"));
}

TEST_F(Programs, WithoutARuntimeFolderAndAHostileEntryInTmpTwoStartsLeaveOneDictionary) {
    // No $XDG_RUNTIME_DIR, and /tmp/zorvalin-<uid> is another's: a link to a folder that is not
    // the user's to use.
    session().dropRuntimeFolder();
    const QString foreign = session().path("tmp/foreign");
    ASSERT_TRUE(QDir().mkpath(foreign));
    ASSERT_TRUE(
        QFile::link(foreign, session().path("tmp") + QStringLiteral("/zorvalin-%1").arg(::geteuid())));

    QProcess* first = start({});
    ASSERT_TRUE(waitUntilAnswering(first));
    QProcess* second = start({});
    testsupport::PrivateSession::ExpectCleanExit(second);
    EXPECT_EQ(first->state(), QProcess::Running);
    // Both met in the folder under the home; nothing went to the other one.
    EXPECT_EQ(QFileInfo(lockPath()).absolutePath(), session().path("cache/zorvalin"));
    EXPECT_EQ(lockHolders(), QList<qint64>({first->processId()}));
    EXPECT_TRUE(QDir(foreign).isEmpty());

    QProcess* off = start({QStringLiteral("OFF")});
    testsupport::PrivateSession::ExpectCleanExit(off);
    testsupport::PrivateSession::ExpectCleanExit(first);
}

TEST_F(Programs, OffWithoutAPrivateFolderSaysItCannotFindADictionaryAndFails) {
    // No $XDG_RUNTIME_DIR, and the places of both folders of the program's own are taken: there
    // is no lock, so "OFF" cannot know whether a dictionary runs.
    session().dropRuntimeFolder();
    ASSERT_TRUE(testsupport::writeFile(session().path("cache/zorvalin"), "x"));
    ASSERT_TRUE(
        testsupport::writeFile(session().path("tmp") + QStringLiteral("/zorvalin-%1").arg(::geteuid()), "x"));
    QProcess* off = start({QStringLiteral("OFF")}, QProcess::SeparateChannels);
    ASSERT_TRUE(off->waitForFinished(30000));
    EXPECT_EQ(off->exitStatus(), QProcess::NormalExit);
    EXPECT_NE(off->exitCode(), 0);
    EXPECT_TRUE(off->readAllStandardError().contains("nothing was closed"));
}

namespace {

// The warnings shown, as "caption|text".
struct WarningsShown : UserDialogs {
    QStringList warnings;
    void showWarning(QWidget*, const QString& caption, const QString& text) override {
        warnings << caption + QLatin1Char('|') + text;
    }
};

} // namespace

TEST(StartMessages, AStartThatGetsNoAnswerSaysSoInTheStoredLanguageAndWritesNothing) {
    platform::FakeServices fakes;
    ProgramFolder folder;
    FillStandardFolder(folder);
    QMap<int, QString> english = EnglishStrings();
    english[170] = QStringLiteral("Running but not answering.");
    QMap<int, QString> azeri = AzeriStrings();
    azeri[170] = QStringLiteral("İşləyir, amma cavab vermir.");
    folder.writeLanguage(QStringLiteral("english"), 1252, english);
    folder.writeLanguage(QStringLiteral("azeri"), 1254, azeri);
    const QString key = QLatin1String(SettingsKeyPath);
    const auto user = platform::RegRoot::CurrentUser;
    struct Case {
        const char* name;
        std::optional<int> language; // InterfaceLang stored
        QString expected;
    } cases[] = {
        {"English", 1, QStringLiteral("Zorvalin dictionary|Running but not answering.")},
        {"Azerbaijani", 0, QStringLiteral("Zorvalin lüğəti|İşləyir, amma cavab vermir.")},
        {"none stored", std::nullopt, QStringLiteral("Zorvalin lüğəti|İşləyir, amma cavab vermir.")},
        {"a language without its file", 2, QStringLiteral("Zorvalin dictionary|Running but not answering.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes.registry.clear();
        fakes.registry.put(user, key, QStringLiteral("MainSystemDir"),
                           platform::RegValue::string(folder.dir()));
        if (c.language)
            fakes.registry.put(user, key, QStringLiteral("InterfaceLang"),
                               platform::RegValue::number(*c.language));
        fakes.registry.writeLog.clear();
        WarningsShown dialogs;
        UserDialogs::set(&dialogs);
        TellInstanceNotAnswering();
        UserDialogs::set(nullptr);
        EXPECT_EQ(dialogs.warnings, QStringList({c.expected}));
        EXPECT_TRUE(fakes.registry.writeLog.isEmpty());
        EXPECT_EQ(fakes.registry.flushCount, 0);
    }
}

TEST(StartMessages, WithoutAPrivateRuntimeFolderTheWindowTellsSoOnceAndNamesTheFoldersTried) {
    platform::FakeServices fakes;
    testsupport::PrivateSession session;
    ProgramFolder folder;
    FillStandardFolder(folder);
    QMap<int, QString> english = EnglishStrings();
    english[171] = QStringLiteral("No private folder.");
    folder.writeLanguage(QStringLiteral("english"), 1252, english);
    auto told = [](App& app) {
        return app.W->findChildren<QMessageBox*>(QStringLiteral("NoPrivateFolderBox"));
    };
    {
        SCOPED_TRACE("a private runtime folder");
        ResetSettings(folder);
        SystemOptions.InterfaceLang = 1;
        App app(folder);
        app.W->StartAnswering();
        EXPECT_TRUE(told(app).isEmpty());
    }
    {
        SCOPED_TRACE("none at all");
        // No $XDG_RUNTIME_DIR, and the places of both folders of the program's own are taken.
        session.dropRuntimeFolder();
        const QString underHome = session.path("cache/zorvalin");
        const QString inTmp = session.path("tmp") + QStringLiteral("/zorvalin-%1").arg(::geteuid());
        ASSERT_TRUE(testsupport::writeFile(underHome, "x"));
        ASSERT_TRUE(testsupport::writeFile(inTmp, "x"));
        ResetSettings(folder);
        SystemOptions.InterfaceLang = 1;
        testsupport::LoggedWarnings log;
        App app(folder);
        EXPECT_TRUE(told(app).isEmpty()); // nothing before the window answers
        app.W->StartAnswering();
        app.W->StartAnswering();
        const QList<QMessageBox*> boxes = told(app);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes.front()->isVisible());
        EXPECT_EQ(boxes.front()->windowTitle(), QStringLiteral("Zorvalin dictionary"));
        EXPECT_EQ(boxes.front()->text(), QStringLiteral("No private folder.\n\n") + underHome + '\n' + inTmp);
        delete boxes.front();
    }
}
