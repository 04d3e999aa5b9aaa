// The named lock, the window requests between processes and the requests a starting program
// sends (ActivatePrevInst), in one process: the answering window runs its own event loop on a
// thread. Each test has a runtime folder of its own.
#include "platform/instance.h"
#include "tests/support/remotewindow.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform;

using testsupport::RemoteWindow;

namespace {

const QString Class = QStringLiteral("TApplication");

class Runtime : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        folder = makeFolder("runtime", 0700);
        tmp = makeFolder("tmp", 01777);
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
        savedBase_ = SetRuntimeFallbackBaseForTests(tmp);
    }
    void TearDown() override {
        SetRuntimeFallbackBaseForTests(savedBase_);
        qputenv("XDG_RUNTIME_DIR", savedRuntime_);
    }

    QString makeFolder(const QString& name, mode_t mode) {
        const QString path = root_.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }
    QString fallback() const { return tmp + QStringLiteral("/zorvalin-%1").arg(::geteuid()); }
    static QString unique(const char* stem) {
        return QStringLiteral("%1%2").arg(QLatin1String(stem)).arg(QCoreApplication::applicationPid());
    }

    QString folder; // the runtime folder of the test
    QString tmp;    // where the fallback folder goes

private:
    QTemporaryDir root_;
    QByteArray savedRuntime_;
    QString savedBase_;
};

struct stat statOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

sockaddr_un addressOf(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(qMin<qsizetype>(encoded.size(), 107)));
    return address;
}

// Connects to `path` and lets go at once without a word, as a crashed or impatient client does.
bool connectAndAbandon(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Sends `bytes` as they are and returns what comes back before the window lets go.
QByteArray exchange(const QString& path, const QByteArray& bytes, int timeoutMs = 5000) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs)) return "no connection";
    if (!bytes.isEmpty()) {
        socket.write(bytes);
        socket.waitForBytesWritten(timeoutMs);
    }
    QByteArray answer;
    QDeadlineTimer deadline(timeoutMs);
    while (!answer.endsWith('\n') && !deadline.hasExpired()) {
        answer += socket.readAll();
        if (answer.endsWith('\n') || socket.state() != QLocalSocket::ConnectedState) break;
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return answer + socket.readAll();
}

// The names of the local sockets bound on this machine; abstract ones begin with '@'.
QStringList unixSocketNames() {
    QFile table(QStringLiteral("/proc/net/unix"));
    EXPECT_TRUE(table.open(QIODevice::ReadOnly));
    QStringList names;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 8) names << QFile::decodeName(fields.at(7));
    }
    return names;
}

} // namespace

TEST_F(Runtime, OneHolderPerNameUntilItEnds) {
    const QString name = unique("ZorvalinTestLock.");
    auto first = std::make_unique<InstanceLock>(name);
    EXPECT_TRUE(first->Held());
    EXPECT_FALSE(first->AlreadyExisted());
    {
        InstanceLock second(name);
        EXPECT_TRUE(second.AlreadyExisted());
        EXPECT_FALSE(second.Held());
    }
    first.reset();
    InstanceLock third(name);
    EXPECT_TRUE(third.Held());
    EXPECT_FALSE(third.AlreadyExisted());
    InstanceLock other(name + QStringLiteral(".other"));
    EXPECT_TRUE(other.Held());
}

TEST_F(Runtime, EveryFurtherStartFindsTheHeldLockHoweverManyCome) {
    // Each start that finds the lock leaves at once; none of them may wear the lock out.
    const QString name = unique("ZorvalinTestLock.");
    InstanceLock held(name);
    ASSERT_TRUE(held.Held());
    int found = 0;
    for (int start = 0; start < 150; ++start) {
        InstanceLock further(name);
        if (further.AlreadyExisted() && !further.Held()) ++found;
    }
    EXPECT_EQ(found, 150);
}

TEST_F(Runtime, TheLockAndTheWindowAreFilesOfTheRuntimeFolderAndNoAbstractNames) {
    const QString name = unique("ZorvalinTestLock.");
    const QString title = unique("t");
    InstanceLock lock(name);
    ASSERT_TRUE(lock.Held());
    const QString lockPath = InstanceLockPath(name);
    EXPECT_EQ(QFileInfo(lockPath).absolutePath(), folder);
    const struct stat lockStat = statOf(lockPath);
    EXPECT_TRUE(S_ISREG(lockStat.st_mode));
    EXPECT_EQ(lockStat.st_mode & 07777, 0600u);

    const QString socketPath = WindowEndpointPath(Class, title);
    EXPECT_EQ(QFileInfo(socketPath).absolutePath(), folder);
    {
        RemoteWindow window(Class, title);
        ASSERT_TRUE(window.listening);
        EXPECT_TRUE(S_ISSOCK(statOf(socketPath).st_mode));
        const QStringList names = unixSocketNames();
        EXPECT_TRUE(names.contains(socketPath));
        for (const QString& bound : names) {
            if (!bound.startsWith(QLatin1Char('@'))) continue;
            EXPECT_FALSE(bound.contains(name)) << bound.toStdString();
            EXPECT_FALSE(bound.contains(title)) << bound.toStdString();
        }
    }
    // A window that closes takes its socket file with it.
    EXPECT_FALSE(QFileInfo::exists(socketPath));
}

TEST_F(Runtime, OnlyAPrivateFolderOfThisUserIsTheRuntimeFolder) {
    const QString other = makeFolder("other", 0700);
    const QString open = makeFolder("open", 0755);
    const QString group = makeFolder("group", 0710);
    const QString link = QDir(tmp).filePath("link");
    ASSERT_TRUE(QFile::link(other, link));
    const QString file = QDir(tmp).filePath("file");
    ASSERT_TRUE(testsupport::writeFile(file, "x"));
    struct Case {
        const char* name;
        QByteArray variable; // XDG_RUNTIME_DIR; a null one is unset
        QString expected;
    } cases[] = {
        {"a folder of ours with mode 0700", QFile::encodeName(other), other},
        {"the same with a slash at the end", QFile::encodeName(other) + '/', other},
        {"mode 0755", QFile::encodeName(open), fallback()},
        {"mode 0710", QFile::encodeName(group), fallback()},
        {"a symbolic link to a private folder", QFile::encodeName(link), fallback()},
        {"a file", QFile::encodeName(file), fallback()},
        {"a folder that is not there", QFile::encodeName(tmp + "/none"), fallback()},
        {"a relative path", "runtime", fallback()},
        {"empty", "", fallback()},
        {"unset", QByteArray(), fallback()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(fallback()).removeRecursively();
        if (c.variable.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", c.variable);
        EXPECT_EQ(PrivateRuntimeFolder(), c.expected);
        if (c.expected == fallback()) {
            const struct stat st = statOf(fallback());
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_EQ(st.st_uid, ::geteuid());
        }
        // The folders refused were left as they were.
        EXPECT_EQ(statOf(open).st_mode & 07777, 0755u);
        EXPECT_EQ(statOf(group).st_mode & 07777, 0710u);
    }
    // A fallback folder that is there already and private is used as it is.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open));
    ASSERT_TRUE(testsupport::writeFile(fallback() + "/kept", "x"));
    EXPECT_EQ(PrivateRuntimeFolder(), fallback());
    EXPECT_TRUE(QFileInfo::exists(fallback() + "/kept"));
}

TEST_F(Runtime, WithoutAPrivateFolderNoLockIsTakenAndNoWindowAnswers) {
    // XDG_RUNTIME_DIR will not do, and the fallback's place is taken by something else.
    const QString other = makeFolder("other", 0700);
    struct Case {
        const char* name;
        std::function<bool()> takePlace;
    } cases[] = {
        {"an open folder",
         [&] {
             return QDir().mkdir(fallback()) && ::chmod(QFile::encodeName(fallback()).constData(), 0755) == 0;
         }},
        {"a symbolic link to a private folder", [&] { return QFile::link(other, fallback()); }},
        {"a file", [&] { return testsupport::writeFile(fallback(), "x"); }},
    };
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmp));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(fallback());
        QDir(fallback()).removeRecursively();
        ASSERT_TRUE(c.takePlace());
        testsupport::LoggedWarnings log;
        EXPECT_EQ(PrivateRuntimeFolder(), QString());
        EXPECT_FALSE(log.lines().isEmpty());
        // The start counts as the only one, as when a lock cannot be made.
        InstanceLock lock(unique("ZorvalinTestLock."));
        EXPECT_FALSE(lock.Held());
        EXPECT_FALSE(lock.AlreadyExisted());
        WindowEndpoint endpoint(Class, unique("t"));
        EXPECT_FALSE(endpoint.Listen());
        EXPECT_FALSE(SendWindowRequest(Class, unique("t"), RequestActivate, 300));
        EXPECT_TRUE(QDir(other).isEmpty());
    }
}

TEST_F(Runtime, ALockPathThatIsNoFileOfOursIsNeitherTakenNorFollowed) {
    const QString name = unique("ZorvalinTestLock.");
    const QString path = InstanceLockPath(name);
    const QString target = QDir(tmp).filePath("target");
    struct Case {
        const char* name;
        std::function<bool()> make;
    } cases[] = {
        {"a symbolic link to a file",
         [&] { return testsupport::writeFile(target, "kept") && QFile::link(target, path); }},
        {"a symbolic link to nothing", [&] { return QFile::link(target, path); }},
        {"a folder", [&] { return QDir().mkdir(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(target);
        QFile::remove(path);
        QDir(path).removeRecursively();
        ASSERT_TRUE(c.make());
        const bool targetWas = QFileInfo::exists(target);
        testsupport::LoggedWarnings log;
        InstanceLock lock(name);
        EXPECT_FALSE(lock.Held());
        EXPECT_FALSE(lock.AlreadyExisted());
        EXPECT_EQ(log.lines().size(), 1);
        EXPECT_EQ(QFileInfo::exists(target), targetWas);
        if (targetWas) {
            EXPECT_EQ(testsupport::readFile(target), "kept");
        }
    }
}

TEST_F(Runtime, TheWindowAnswersTheRequestsItKnows) {
    const QString title = unique("t");
    RemoteWindow window(Class, title);
    ASSERT_TRUE(window.listening);
    EXPECT_TRUE(SendWindowRequest(Class, title, RequestActivate));
    EXPECT_EQ(window.activations, 1);
    EXPECT_TRUE(SendWindowRequest(Class, title, MessageRequest(1246)));
    EXPECT_EQ(window.lastMessage, 1246);
    EXPECT_TRUE(SendWindowRequest(Class, title, RequestClose));
    EXPECT_EQ(window.closes, 1);
    // Unknown or malformed requests are refused; nothing is handled.
    for (const QByteArray& bad :
         {QByteArray("BOGUS"), QByteArray("MSG x"), QByteArray("ACTIVATE\nCLOSE"), QByteArray(100, 'A')})
        EXPECT_FALSE(SendWindowRequest(Class, title, bad)) << bad.constData();
    EXPECT_EQ(window.activations, 1);
    EXPECT_EQ(window.closes, 1);
    // Another class or title is another window.
    EXPECT_FALSE(SendWindowRequest(QStringLiteral("TOther"), title, RequestActivate, 300));
    // A second window of the same name cannot listen while the first does.
    WindowEndpoint twin(Class, title);
    EXPECT_FALSE(twin.Listen());
    EXPECT_TRUE(SendWindowRequest(Class, title, RequestActivate));
}

TEST_F(Runtime, OnlyTheExactRequestLinesAreHandled) {
    const QString title = unique("t");
    RemoteWindow window(Class, title);
    ASSERT_TRUE(window.listening);
    const QString path = WindowEndpointPath(Class, title);
    struct Case {
        QByteArray bytes;
        const char* answer;
        int activations, closes, message;
    } cases[] = {
        {"ACTIVATE\n", "OK\n", 1, 0, 0},
        {"CLOSE\n", "OK\n", 0, 1, 0},
        {"MSG 1246\n", "OK\n", 0, 0, 1246},
        {"MSG 0\n", "OK\n", 0, 0, 0},
        {"MSG -7\n", "OK\n", 0, 0, -7},
        {"MSG 2147483647\n", "OK\n", 0, 0, 2147483647},
        {QByteArray("MSG 1246\0xyz\n", 13), "ERR\n", 0, 0, 0},
        {QByteArray("ACTIVATE\0\n", 10), "ERR\n", 0, 0, 0},
        {"MSG 1246 \n", "ERR\n", 0, 0, 0},
        {" MSG 1246\n", "ERR\n", 0, 0, 0},
        {"MSG  1246\n", "ERR\n", 0, 0, 0},
        {"MSG +1246\n", "ERR\n", 0, 0, 0},
        {"MSG 01246\n", "ERR\n", 0, 0, 0},
        {"MSG -0\n", "ERR\n", 0, 0, 0},
        {"MSG 0x4DE\n", "ERR\n", 0, 0, 0},
        {"MSG 2147483648\n", "ERR\n", 0, 0, 0},
        {"MSG \n", "ERR\n", 0, 0, 0},
        {"MSG\n", "ERR\n", 0, 0, 0},
        {"msg 1246\n", "ERR\n", 0, 0, 0},
        {"ACTIVATE\r\n", "ERR\n", 0, 0, 0},
        {"activate\n", "ERR\n", 0, 0, 0},
        {"CLOSE extra\n", "ERR\n", 0, 0, 0},
        {"CLOSE\nCLOSE\n", "ERR\n", 0, 0, 0},
        {"ACTIVATE\nMSG 1246\n", "ERR\n", 0, 0, 0},
        {"\n", "ERR\n", 0, 0, 0},
        {QByteArray(100, 'A') + '\n', "ERR\n", 0, 0, 0},
        {"MSG " + QByteArray(80, '1') + '\n', "ERR\n", 0, 0, 0},
        {QByteArray(5000, 'A'), "ERR\n", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromLatin1(c.bytes.left(40).toPercentEncoding()).toStdString());
        window.activations = 0;
        window.closes = 0;
        window.lastMessage = 0;
        EXPECT_EQ(exchange(path, c.bytes), QByteArray(c.answer));
        EXPECT_EQ(window.activations, c.activations);
        EXPECT_EQ(window.closes, c.closes);
        EXPECT_EQ(window.lastMessage, c.message);
    }
}

TEST_F(Runtime, AbandonedAndSilentConnectionsLeaveTheWindowAnswering) {
    const QString title = unique("t");
    RemoteWindow window(Class, title);
    ASSERT_TRUE(window.listening);
    const QString path = WindowEndpointPath(Class, title);
    int connected = 0;
    for (int i = 0; i < 200; ++i)
        connected += connectAndAbandon(path) ? 1 : 0;
    EXPECT_EQ(connected, 200);
    EXPECT_TRUE(SendWindowRequest(Class, title, RequestActivate));
    EXPECT_EQ(window.activations, 1);
    // A client that never sends its line is answered and let go.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(exchange(path, {}, 10000), "ERR\n");
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(window.activations, 1);
}

TEST_F(Runtime, ASocketFileLeftByAKilledWindowIsReplacedButNothingElse) {
    // A socket file that no one listens on any more, as a killed process leaves it.
    const QString title = unique("t");
    const QString path = WindowEndpointPath(Class, title);
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(fd, 5), 0);
        ::close(fd);
    }
    ASSERT_TRUE(S_ISSOCK(statOf(path).st_mode));
    EXPECT_FALSE(SendWindowRequest(Class, title, RequestActivate, 300));
    {
        RemoteWindow window(Class, title);
        ASSERT_TRUE(window.listening);
        EXPECT_TRUE(SendWindowRequest(Class, title, RequestActivate));
        EXPECT_EQ(window.activations, 1);
    }
    // A file that is no socket is not ours to remove.
    const QString other = unique("u");
    const QString otherPath = WindowEndpointPath(Class, other);
    ASSERT_TRUE(testsupport::writeFile(otherPath, "kept"));
    WindowEndpoint endpoint(Class, other);
    EXPECT_FALSE(endpoint.Listen());
    EXPECT_EQ(testsupport::readFile(otherPath), "kept");
}

TEST_F(Runtime, ALongRuntimeFolderGetsShortSocketNamesOrNone) {
    const QString title = unique("t");
    // Long enough that the plain name does not fit a socket address, short enough for a digest.
    const QString longFolder = makeFolder(QString(qMax(1, 72 - int(folder.size())), QLatin1Char('r')), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(longFolder));
    const QString path = WindowEndpointPath(Class, title);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QFileInfo(path).absolutePath(), longFolder);
    EXPECT_LT(QFile::encodeName(path).size(), 108);
    {
        RemoteWindow window(Class, title);
        ASSERT_TRUE(window.listening);
        EXPECT_TRUE(SendWindowRequest(Class, title, RequestActivate));
        EXPECT_EQ(window.activations, 1);
    }
    // Where not even a digest fits, no window answers; the lock, a plain file, still works.
    const QString tooLong = makeFolder(QString(110, QLatin1Char('s')), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tooLong));
    EXPECT_EQ(WindowEndpointPath(Class, title), QString());
    WindowEndpoint endpoint(Class, title);
    EXPECT_FALSE(endpoint.Listen());
    EXPECT_FALSE(SendWindowRequest(Class, title, RequestActivate, 300));
    InstanceLock lock(unique("ZorvalinTestLock."));
    EXPECT_TRUE(lock.Held());
    EXPECT_EQ(QFileInfo(InstanceLockPath(unique("ZorvalinTestLock."))).absolutePath(), tooLong);
}

TEST_F(Runtime, ASilentPeerCostsAtMostTheTimeout) {
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(WindowEndpointPath(Class, QStringLiteral("silent"))));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(SendWindowRequest(Class, QStringLiteral("silent"), RequestActivate, 400));
    EXPECT_LT(clock.elapsed(), 2000);
    clock.restart();
    EXPECT_FALSE(SendWindowRequest(Class, QStringLiteral("nobody"), RequestActivate));
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(Runtime, ActivatePrevInstSendsTheDictionaryItsRequestsAndAnyOtherProgramTheCloseRequest) {
    const QString appClass = QLatin1String(ApplicationClassName);
    RemoteWindow dictionary(appClass, QLatin1String(DictionaryExeName));
    RemoteWindow agent(appClass, QLatin1String(AgentExeName));
    ASSERT_TRUE(dictionary.listening);
    ASSERT_TRUE(agent.listening);
    struct Case {
        bool closeIt, restore;
        const char* title;
        int activations, message; // what the dictionary program's window received
        int agentCloses;
    } cases[] = {
        {false, true, DictionaryExeName, 1, 0, 0},
        {true, true, DictionaryExeName, 1, WM_CLOSEVOCL, 0},
        {true, false, DictionaryExeName, 0, WM_CLOSEVOCL, 0},
        {false, false, DictionaryExeName, 0, 0, 0},
        {true, false, AgentExeName, 0, 0, 1},
        {false, true, AgentExeName, 0, 0, 1},
        {false, false, AgentExeName, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.title << " CloseIt " << c.closeIt << " Restore " << c.restore);
        dictionary.activations = 0;
        dictionary.lastMessage = 0;
        agent.activations = 0;
        agent.closes = 0;
        agent.lastMessage = 0;
        ActivatePrevInst(c.closeIt, c.restore, QLatin1String(c.title));
        // Each request has been handled when the call returns.
        EXPECT_EQ(dictionary.activations, c.activations);
        EXPECT_EQ(dictionary.lastMessage, c.message);
        EXPECT_EQ(dictionary.closes, 0);
        EXPECT_EQ(agent.closes, c.agentCloses);
        EXPECT_EQ(agent.activations, 0);
        EXPECT_EQ(agent.lastMessage, 0);
    }
}

TEST_F(Runtime, ActivatePrevInstWithNoWindowOrASilentOneReturnsWithinItsTimeouts) {
    // No window answers: nothing waits.
    QElapsedTimer clock;
    clock.start();
    ActivatePrevInst(true, true, QLatin1String(DictionaryExeName));
    ActivatePrevInst(true, false, QLatin1String(AgentExeName));
    EXPECT_LT(clock.elapsed(), RequestTimeoutMs);
    // A window that takes the connection and never answers costs each of the two requests its
    // timeout at most: the call never waits for ever.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(
        WindowEndpointPath(QLatin1String(ApplicationClassName), QLatin1String(DictionaryExeName))));
    clock.restart();
    ActivatePrevInst(true, true, QLatin1String(DictionaryExeName));
    EXPECT_LT(clock.elapsed(), 2 * RequestTimeoutMs + 2000);
}
