// The named lock, the window requests between processes, the requests a starting program sends
// (ActivatePrevInst) and how a start meets a running copy, in one process: the answering window
// runs its own event loop on a thread. Each test has a runtime folder, a cache folder, a home and
// a fallback base of its own.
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
#include <QThread>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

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
        cache = makeFolder("cache", 0700);
        home = makeFolder("home", 0700);
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"})
            savedEnvironment_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        qputenv("HOME", QFile::encodeName(home));
        savedBase_ = SetRuntimeFallbackBaseForTests(tmp);
    }
    void TearDown() override {
        SetRuntimeFallbackBaseForTests(savedBase_);
        for (const auto& [name, set, value] : savedEnvironment_) {
            if (set)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }

    QString makeFolder(const QString& name, mode_t mode) {
        const QString path = root_.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }
    // The two folders of the program's own: the one under the user's home, and the last one.
    QString homeFallback() const { return cache + QStringLiteral("/zorvalin"); }
    QString fallback() const { return tmp + QStringLiteral("/zorvalin-%1").arg(::geteuid()); }
    // Removes whatever stands at `path`.
    static void clear(const QString& path) {
        QFile::remove(path);
        QDir(path).removeRecursively();
    }
    static QString unique(const char* stem) {
        return QStringLiteral("%1%2").arg(QLatin1String(stem)).arg(QCoreApplication::applicationPid());
    }

    QString folder; // the runtime folder of the test
    QString tmp;    // where the last fallback folder goes
    QString cache;  // $XDG_CACHE_HOME, where the fallback folder under the home goes
    QString home;   // $HOME

private:
    struct Saved {
        const char* name;
        bool set;
        QByteArray value;
    };
    QTemporaryDir root_;
    std::vector<Saved> savedEnvironment_;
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
        {"mode 0755", QFile::encodeName(open), homeFallback()},
        {"mode 0710", QFile::encodeName(group), homeFallback()},
        {"a symbolic link to a private folder", QFile::encodeName(link), homeFallback()},
        {"a file", QFile::encodeName(file), homeFallback()},
        {"a folder that is not there", QFile::encodeName(tmp + "/none"), homeFallback()},
        {"a relative path", "runtime", homeFallback()},
        {"empty", "", homeFallback()},
        {"unset", QByteArray(), homeFallback()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear(homeFallback());
        if (c.variable.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", c.variable);
        EXPECT_EQ(PrivateRuntimeFolder(), c.expected);
        if (c.expected == homeFallback()) {
            const struct stat st = statOf(homeFallback());
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_EQ(st.st_uid, ::geteuid());
        }
        // The folders refused were left as they were, and the last fallback was not needed.
        EXPECT_EQ(statOf(open).st_mode & 07777, 0755u);
        EXPECT_EQ(statOf(group).st_mode & 07777, 0710u);
        EXPECT_FALSE(QFileInfo::exists(fallback()));
    }
    // A fallback folder that is there already and private is used as it is.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open));
    ASSERT_TRUE(testsupport::writeFile(homeFallback() + "/kept", "x"));
    EXPECT_EQ(PrivateRuntimeFolder(), homeFallback());
    EXPECT_TRUE(QFileInfo::exists(homeFallback() + "/kept"));
}

TEST_F(Runtime, TheFolderUnderTheHomeComesBeforeTheOneInTmpAndEachIsCheckedAlike) {
    qunsetenv("XDG_RUNTIME_DIR");
    const QString other = makeFolder("other", 0700);
    auto link = [&](const QString& path) { return QFile::link(other, path); };
    auto file = [&](const QString& path) { return testsupport::writeFile(path, "x"); };
    auto open = [&](const QString& path) {
        return QDir().mkdir(path) && ::chmod(QFile::encodeName(path).constData(), 0777) == 0;
    };
    const QString homeCache = home + QStringLiteral("/.cache/zorvalin");
    const QString blocker = QDir(tmp).filePath("blocker"); // a file where a folder would have to be
    ASSERT_TRUE(testsupport::writeFile(blocker, "x"));
    struct Case {
        const char* name;
        QByteArray cacheHome;                                  // XDG_CACHE_HOME; a null one is unset
        std::function<bool(const QString&)> takeHome, takeTmp; // what another put there first
        QString expected;
    } cases[] = {
        // What another user can do in /tmp does not matter: the folder under the home is used.
        {"a link in /tmp", QFile::encodeName(cache), nullptr, link, homeFallback()},
        {"a file in /tmp", QFile::encodeName(cache), nullptr, file, homeFallback()},
        {"an open folder in /tmp", QFile::encodeName(cache), nullptr, open, homeFallback()},
        {"no XDG_CACHE_HOME", QByteArray(), nullptr, link, homeCache},
        {"a relative XDG_CACHE_HOME", "cache", nullptr, link, homeCache},
        // The folder under the home is checked as the others are; /tmp comes next.
        {"a link under the home", QFile::encodeName(cache), link, nullptr, fallback()},
        {"a file under the home", QFile::encodeName(cache), file, nullptr, fallback()},
        {"an open folder under the home", QFile::encodeName(cache), open, nullptr, fallback()},
        {"a cache folder that cannot be made", QFile::encodeName(blocker + "/cache"), nullptr, nullptr,
         fallback()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& path : {homeFallback(), homeCache, fallback()})
            clear(path);
        clear(home + QStringLiteral("/.cache"));
        QDir(other).removeRecursively();
        QDir().mkpath(other);
        if (c.cacheHome.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", c.cacheHome);
        const QString homeCandidate = c.cacheHome == QFile::encodeName(cache) ? homeFallback() : homeCache;
        if (c.takeHome) {
            ASSERT_TRUE(c.takeHome(homeCandidate));
        }
        if (c.takeTmp) {
            ASSERT_TRUE(c.takeTmp(fallback()));
        }
        testsupport::LoggedWarnings log;
        EXPECT_EQ(PrivateRuntimeFolder(), c.expected);
        const struct stat st = statOf(c.expected);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        // The lock and the window go there, and work.
        EXPECT_EQ(QFileInfo(InstanceLockPath(QStringLiteral("n"))).absolutePath(), c.expected);
        InstanceLock lock(unique("ZorvalinTestLock."));
        EXPECT_TRUE(lock.Held());
        {
            RemoteWindow window(Class, unique("t"));
            EXPECT_TRUE(window.listening);
            EXPECT_TRUE(SendWindowRequest(Class, unique("t"), RequestActivate));
            EXPECT_EQ(window.activations, 1);
        }
        // Nothing went into a folder that another could have put there.
        EXPECT_TRUE(QDir(other).isEmpty());
    }
}

TEST_F(Runtime, WithoutAPrivateFolderNoLockIsTakenAndNoWindowAnswers) {
    // XDG_RUNTIME_DIR will not do, and the places of both folders of the program's own are taken
    // by something else.
    const QString other = makeFolder("other", 0700);
    struct Case {
        const char* name;
        std::function<bool(const QString&)> takePlace;
    } cases[] = {
        {"an open folder",
         [&](const QString& path) {
             return QDir().mkdir(path) && ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
         }},
        {"a symbolic link to a private folder",
         [&](const QString& path) { return QFile::link(other, path); }},
        {"a file", [&](const QString& path) { return testsupport::writeFile(path, "x"); }},
    };
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmp));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& path : {homeFallback(), fallback()}) {
            clear(path);
            ASSERT_TRUE(c.takePlace(path));
        }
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
        // The folders tried can be named to the user.
        EXPECT_EQ(RuntimeFolderCandidates(), QStringList({tmp, homeFallback(), fallback()}));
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

TEST_F(Runtime, ALongRuntimeFolderGetsShortSocketNamesOrGivesWayToTheNextFolder) {
    const QString title = unique("t");
    const int rootBytes = int(QFile::encodeName(QFileInfo(folder).path()).size());
    // A folder of the test of `bytes` bytes in all.
    auto folderOf = [&](int bytes, char letter) {
        return makeFolder(QString(bytes - rootBytes - 1, QLatin1Char(letter)), 0700);
    };
    // The longest socket path has a digest name of 31 bytes: a folder of 74 bytes holds it in the
    // 106 that Qt takes of a socket address, one of 75 does not and gives way to the next
    // folder, as the folder under the home does to the one in /tmp.
    const QString fits = folderOf(74, 'r');
    const QString tooLong = folderOf(75, 's');
    // A cache folder whose "zorvalin" has 75 bytes.
    const QString cacheTooLong = QFileInfo(folder).path() + QLatin1Char('/') +
                                 QString(75 - rootBytes - 1 - int(sizeof "/zorvalin" - 1), QLatin1Char('c'));
    struct Case {
        const char* name;
        QString runtime, cacheHome;
        QString expected;
    } cases[] = {
        {"a runtime folder that fits", fits, cache, fits},
        {"a runtime folder too long", tooLong, cache, homeFallback()},
        {"a folder under the home too long", tooLong, cacheTooLong, fallback()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(c.runtime));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(c.cacheHome));
        EXPECT_EQ(PrivateRuntimeFolder(), c.expected);
        // The plain name does not fit; its digest does, in the folder found.
        const QString path = WindowEndpointPath(Class, title + QString(60, QLatin1Char('x')));
        EXPECT_EQ(QFileInfo(path).absolutePath(), c.expected);
        EXPECT_LE(QFile::encodeName(path).size(), 106);
        {
            RemoteWindow window(Class, title + QString(60, QLatin1Char('x')));
            ASSERT_TRUE(window.listening);
            EXPECT_TRUE(SendWindowRequest(Class, title + QString(60, QLatin1Char('x')), RequestActivate));
            EXPECT_EQ(window.activations, 1);
        }
        InstanceLock lock(unique("ZorvalinTestLock."));
        EXPECT_TRUE(lock.Held());
        EXPECT_EQ(QFileInfo(InstanceLockPath(unique("ZorvalinTestLock."))).absolutePath(), c.expected);
    }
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

// ---- A lock file that is lost ----------------------------------------------------------------

TEST_F(Runtime, AHolderWhoseLockFileIsGoneOrReplacedTakesTheNameAgain) {
    const QString name = unique("ZorvalinTestLock.");
    const QString path = InstanceLockPath(name);
    struct Case {
        const char* name;
        std::function<bool()> lose;
        bool anotherHoldsIt; // the file now there is another process's
    } cases[] = {
        {"removed", [&] { return QFile::remove(path); }, false},
        {"replaced by a file no one holds",
         [&] { return QFile::remove(path) && testsupport::writeFile(path, ""); }, false},
        {"replaced by a file another holds", [&] { return QFile::remove(path); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstanceLock held(name);
        ASSERT_TRUE(held.Held());
        EXPECT_TRUE(held.Retake()); // nothing lost: nothing to do
        ASSERT_TRUE(c.lose());
        std::optional<InstanceLock> other;
        if (c.anotherHoldsIt) {
            other.emplace(name);
            ASSERT_TRUE(other->Held());
        }
        testsupport::LoggedWarnings log;
        EXPECT_EQ(held.Retake(), !c.anotherHoldsIt);
        EXPECT_TRUE(held.Held());
        // A further start finds the name held, by this holder or the other one.
        InstanceLock further(name);
        EXPECT_TRUE(further.AlreadyExisted());
        EXPECT_EQ(log.lines().size(), c.anotherHoldsIt ? 1 : 0);
        EXPECT_TRUE(S_ISREG(statOf(path).st_mode));
        other.reset();
    }
}

TEST_F(Runtime, TheWindowOfAHolderTakesItsLockAgainWhenAConnectionComes) {
    const QString name = unique("ZorvalinTestLock.");
    const QString title = unique("t");
    InstanceLock held(name);
    ASSERT_TRUE(held.Held());
    RemoteWindow window(Class, title, &held);
    ASSERT_TRUE(window.listening);
    ASSERT_TRUE(QFile::remove(InstanceLockPath(name)));
    // The next connection the window takes has it take its lock again.
    EXPECT_TRUE(SendWindowRequest(Class, title, RequestActivate));
    EXPECT_TRUE(QFileInfo::exists(InstanceLockPath(name)));
    EXPECT_TRUE(InstanceLock(name).AlreadyExisted());
}

// ---- How a start meets a running copy --------------------------------------------------------

TEST_F(Runtime, AStartFindsTheWindowFirstWhateverTheLockSays) {
    const QString name = unique("ZorvalinTestLock.");
    const QString title = unique("t");
    RemoteWindow window(QLatin1String(ApplicationClassName), title);
    ASSERT_TRUE(window.listening);
    // Its lock file is gone (or was never there): the window answers all the same, and the
    // start leaves the lock alone.
    std::optional<InstanceLock> lock;
    EXPECT_EQ(MeetRunningInstance(name, title, 0, lock), InstanceMeeting::Answered);
    EXPECT_EQ(window.activations, 1);
    EXPECT_FALSE(lock.has_value());
    EXPECT_FALSE(QFileInfo::exists(InstanceLockPath(name)));
}

TEST_F(Runtime, AStartWaitsForACopyThatHoldsTheLockUntilItAnswersOrLetsGo) {
    const QString name = unique("ZorvalinTestLock.");
    const QString title = unique("t");
    const QString appClass = QLatin1String(ApplicationClassName);
    // A start waits 20 s at most here; each of these copies acts long before.
    constexpr int waitMs = 20000;
    {
        SCOPED_TRACE("nothing runs");
        std::optional<InstanceLock> lock;
        EXPECT_EQ(MeetRunningInstance(name, title, waitMs, lock), InstanceMeeting::First);
        ASSERT_TRUE(lock.has_value());
        EXPECT_TRUE(lock->Held());
    }
    {
        SCOPED_TRACE("a copy that is starting: its window comes up a little later");
        InstanceLock starting(name);
        RemoteWindow window(appClass, title, &starting, false);
        std::thread later([&] {
            QThread::msleep(300);
            window.Listen();
        });
        std::optional<InstanceLock> lock;
        const InstanceMeeting meeting = MeetRunningInstance(name, title, waitMs, lock);
        later.join();
        EXPECT_EQ(meeting, InstanceMeeting::Answered);
        EXPECT_EQ(window.activations, 1);
        EXPECT_FALSE(lock && lock->Held());
    }
    {
        SCOPED_TRACE("a holder that only quits: it lets go a little later");
        auto quitting = std::make_unique<InstanceLock>(name);
        ASSERT_TRUE(quitting->Held());
        std::thread later([&] {
            QThread::msleep(300);
            quitting.reset();
        });
        std::optional<InstanceLock> lock;
        const InstanceMeeting meeting = MeetRunningInstance(name, title, waitMs, lock);
        later.join();
        EXPECT_EQ(meeting, InstanceMeeting::First);
        EXPECT_TRUE(lock && lock->Held());
    }
    {
        SCOPED_TRACE("a copy that never answers: the wait ends");
        InstanceLock stuck(name);
        std::optional<InstanceLock> lock;
        EXPECT_EQ(MeetRunningInstance(name, title, 500, lock), InstanceMeeting::Unanswered);
        ASSERT_TRUE(lock.has_value());
        EXPECT_FALSE(lock->Held());
        EXPECT_TRUE(stuck.Held());
        // With no wait at all, at once.
        EXPECT_EQ(MeetRunningInstance(name, title, 0, lock), InstanceMeeting::Unanswered);
    }
}

// ---- A window that keeps answering -------------------------------------------------------------

TEST_F(Runtime, ConnectionsBeyondTheBoundAreClosedAtOnceAndTheWindowAnswersAgain) {
    const QString title = unique("t");
    RemoteWindow window(Class, title);
    ASSERT_TRUE(window.listening);
    const QString path = WindowEndpointPath(Class, title);
    // Silent connections, kept open, up to the bound: each holds a descriptor of the window's
    // until its 2 s are up.
    std::vector<int> silent;
    for (int i = 0; i < WindowEndpoint::MaxConnections; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(path);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        silent.push_back(fd);
    }
    // One more is let go at once, without an answer, while they wait.
    EXPECT_EQ(exchange(path, {}, 10000), QByteArray());
    // Once they have been answered and let go, the window answers again.
    QDeadlineTimer deadline(20000);
    bool answered = false;
    while (!answered && !deadline.hasExpired()) {
        answered = SendWindowRequest(Class, title, RequestActivate);
        if (!answered) QThread::msleep(100);
    }
    EXPECT_TRUE(answered);
    for (const int fd : silent)
        ::close(fd);
}

TEST_F(Runtime, AWindowWhoseServerStoppedListeningListensAgain) {
    const QString title = unique("t");
    RemoteWindow window(Class, title);
    ASSERT_TRUE(window.listening);
    const QString path = WindowEndpointPath(Class, title);
    // The server closes, and removes its socket file, as it does when taking a connection fails.
    bool closed = false;
    window.onThread([&](WindowEndpoint& endpoint) {
        for (QLocalServer* server : endpoint.findChildren<QLocalServer*>())
            server->close();
        closed = !endpoint.Listening() && !QFileInfo::exists(path);
    });
    EXPECT_TRUE(closed);
    QDeadlineTimer deadline(20000);
    bool answered = false;
    while (!answered && !deadline.hasExpired()) {
        answered = SendWindowRequest(Class, title, RequestActivate);
        if (!answered) QThread::msleep(100);
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(window.activations, 1);
    EXPECT_TRUE(S_ISSOCK(statOf(path).st_mode));
}
