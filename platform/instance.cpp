#include "platform/instance.h"

#include "platform/system.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// The longest request line with its line end is "MSG -2147483648\n"; anything longer is wrong.
constexpr int MaxRequestLine = 64;
// How long a connection may take to send its line.
constexpr int RequestWaitMs = 2000;
// A socket path must fit sockaddr_un::sun_path with its terminating zero; Qt's local sockets
// take one byte less (106 bytes).
constexpr int MaxSocketPath = int(sizeof(sockaddr_un::sun_path)) - 2;
// The prefix of the window sockets' names, and the length of the digest that stands in for a
// name that is too long or not plain.
constexpr char WindowPrefix[] = "ZorvalinWindow.";
constexpr int DigestLength = 16;
// The longest socket name the programs make in the runtime folder: a digest name. A folder
// where it does not fit is no runtime folder.
constexpr int LongestSocketName = int(sizeof WindowPrefix) - 1 + DigestLength;
// A lock file is a plain file: any path will do.
constexpr int MaxLockPath = PATH_MAX - 1;
// How long a start waits between two tries while a copy holds the lock and does not answer.
constexpr int MeetingPollMs = 100;
// How often a window checks that its server still listens.
constexpr int ListenCheckMs = 1000;

QString& fallbackBaseForTests() {
    static QString base;
    return base;
}

// Logs `text` the first time only: the runtime folder is looked for at every request, and a start
// that waits for a starting copy asks ten times a second.
void warnOnce(const QString& text) {
    static QMutex mutex;
    static QSet<QString> told;
    const QMutexLocker locker(&mutex);
    if (told.contains(text)) return;
    told.insert(text);
    qWarning().noquote() << text;
}

QByteArray withoutTrailingSlashes(QByteArray path) {
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// The value of the environment variable `name` when it is an absolute path, else empty.
QByteArray absoluteFromEnvironment(const char* name) {
    const QByteArray value = withoutTrailingSlashes(qgetenv(name));
    return value.startsWith('/') ? value : QByteArray();
}

// Empty when `path` is a real folder (not a symbolic link) of this user with mode 0700, else why
// it is not.
QString whyNotPrivate(const QByteArray& path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return QStringLiteral("cannot be used: %1").arg(systemErrorText(errno));
    if (S_ISLNK(st.st_mode)) return QStringLiteral("is a symbolic link");
    if (!S_ISDIR(st.st_mode)) return QStringLiteral("is not a folder");
    if (st.st_uid != ::geteuid()) return QStringLiteral("belongs to another user");
    if ((st.st_mode & 07777) != 0700)
        return QStringLiteral("has mode %1, not 0700").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

// Makes the folder `path`, with mode 0700, when it is not there; with `parents`, the folders
// above it that are not there too. Empty when nothing failed, else why.
QString makeFolder(const QByteArray& path, bool parents) {
    for (qsizetype from = parents ? 1 : path.size();;) {
        const qsizetype slash = path.indexOf('/', from);
        const QByteArray folder = slash < 0 ? path : path.left(slash);
        struct stat st {};
        if (::stat(folder.constData(), &st) != 0 && ::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("cannot be made: %1").arg(systemErrorText(errno));
        if (slash < 0) return {};
        from = slash + 1;
    }
}

// A folder that may hold the runtime files.
struct Candidate {
    QByteArray path;
    bool make = false;        // made when it is not there
    bool makeParents = false; // and the folders above it too
    QString refused;          // why it will not do, known from its name alone
};

// The folders that may hold the runtime files, in the order they are tried.
std::vector<Candidate> runtimeCandidates() {
    std::vector<Candidate> out;
    const QByteArray runtime = withoutTrailingSlashes(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty()) {
        out.push_back({runtime, false, false,
                       runtime.startsWith('/') ? QString() : QStringLiteral("is not an absolute path")});
    }
    // Under the user's home only the user can make names.
    QByteArray cache = absoluteFromEnvironment("XDG_CACHE_HOME");
    if (cache.isEmpty()) {
        const QByteArray home = absoluteFromEnvironment("HOME");
        if (!home.isEmpty()) cache = (home == "/" ? QByteArray() : home) + "/.cache";
    }
    if (!cache.isEmpty()) out.push_back({cache + "/zorvalin", true, true, {}});
    QByteArray base = QFile::encodeName(fallbackBaseForTests());
    if (base.isEmpty()) base = absoluteFromEnvironment("TMPDIR");
    if (base.isEmpty() || base == "/") base = "/tmp";
    out.push_back({base + "/zorvalin-" + QByteArray::number(::geteuid()), true, false, {}});
    return out;
}

// A path in the runtime folder: `plain` itself where it is made of plain characters and the
// path has at most `maxBytes`, else `prefix` and a digest of `plain`. Empty when even that does
// not fit.
QString runtimePath(const QString& plain, const QString& prefix, const QString& suffix, int maxBytes) {
    const QString folder = PrivateRuntimeFolder();
    if (folder.isEmpty()) return {};
    auto isPlain = [](const QString& name) {
        if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) return false;
        for (const QChar c : name)
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') &&
                c != QLatin1Char('-') && c != QLatin1Char('_'))
                return false;
        return true;
    };
    const QString readable = folder + QLatin1Char('/') + plain + suffix;
    if (isPlain(plain) && QFile::encodeName(readable).size() <= maxBytes) return readable;
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(plain.toUtf8(), QCryptographicHash::Sha1).toHex().left(DigestLength));
    const QString hashed = folder + QLatin1Char('/') + prefix + digest + suffix;
    if (QFile::encodeName(hashed).size() <= maxBytes) return hashed;
    qWarning().noquote()
        << QStringLiteral("The runtime folder \"%1\" is too long for \"%2\".").arg(folder, plain);
    return {};
}

// What answers at a socket path that is taken.
enum class SocketState { Live, Stale, Gone, NotOurs };

SocketState probeSocket(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0)
        return errno == ENOENT ? SocketState::Gone : SocketState::NotOurs;
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return SocketState::NotOurs;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return SocketState::NotOurs;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = errno;
    SocketState state = SocketState::NotOurs;
    if (result == 0)
        state = PeerIsSameUser(fd) ? SocketState::Live : SocketState::NotOurs;
    else if (error == EAGAIN || error == EINPROGRESS)
        state = SocketState::Live; // a server whose queue is full is still alive
    else if (error == ECONNREFUSED)
        state = SocketState::Stale;
    else if (error == ENOENT)
        state = SocketState::Gone;
    ::close(fd);
    return state;
}

enum class Request { Invalid, Activate, Close, Message };

// The request of the bytes a connection sent: exactly one line as the senders write it.
Request parseRequest(const QByteArray& bytes, int* message) {
    if (!bytes.endsWith('\n')) return Request::Invalid;
    const QByteArray line = bytes.chopped(1);
    if (line == QByteArrayView(RequestActivate)) return Request::Activate;
    if (line == QByteArrayView(RequestClose)) return Request::Close;
    if (!line.startsWith("MSG ")) return Request::Invalid;
    bool ok = false;
    const int number = line.mid(4).toInt(&ok);
    // Only the number as MessageRequest spells it: no plus sign, leading zero or space, and
    // nothing after it.
    if (!ok || MessageRequest(number) != line) return Request::Invalid;
    *message = number;
    return Request::Message;
}

} // namespace

QString PrivateRuntimeFolder() {
    for (const Candidate& candidate : runtimeCandidates()) {
        QString why = candidate.refused;
        if (why.isEmpty() && candidate.path.size() + 1 + LongestSocketName > MaxSocketPath)
            why = QStringLiteral("is too long for the path of a socket");
        if (why.isEmpty() && candidate.make) why = makeFolder(candidate.path, candidate.makeParents);
        if (why.isEmpty()) why = whyNotPrivate(candidate.path);
        if (why.isEmpty()) return QFile::decodeName(candidate.path);
        warnOnce(QStringLiteral("The runtime folder \"%1\" %2.").arg(QFile::decodeName(candidate.path), why));
    }
    warnOnce(QStringLiteral("No private runtime folder: no single-instance lock or window socket is made."));
    return {};
}

QStringList RuntimeFolderCandidates() {
    QStringList out;
    for (const Candidate& candidate : runtimeCandidates())
        out << QFile::decodeName(candidate.path);
    return out;
}

QString SetRuntimeFallbackBaseForTests(const QString& base) {
    return std::exchange(fallbackBaseForTests(), base);
}

bool PeerIsSameUser(qintptr socketDescriptor) {
    if (socketDescriptor < 0) return false;
    struct ucred cred {};
    socklen_t size = sizeof cred;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
    return size == sizeof cred && cred.uid == ::getuid();
}

// ---------------------------------------------------------------------------------------------

QString InstanceLockPath(const QString& name) {
    return runtimePath(name, QStringLiteral("ZorvalinLock."), QStringLiteral(".lock"), MaxLockPath);
}

namespace {

// Opens the lock file at `path`, made when it is not there, and locks it: the descriptor, or -1
// with `busy` set when another process holds it, else with `why` set.
int openLocked(const QString& path, bool* busy, QString* why) {
    *busy = false;
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) {
        *why = systemErrorText(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        *why = QStringLiteral("it is no file of this user");
        return -1;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return fd;
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        *busy = true;
    else
        *why = systemErrorText(error);
    return -1;
}

} // namespace

InstanceLock::InstanceLock(const QString& name) : path_(InstanceLockPath(name)) {
    TryTake();
}

InstanceLock::~InstanceLock() {
    // The file stays: removing it could let a second process lock a new file while a third
    // still holds the old one.
    if (fd_ >= 0) ::close(fd_);
}

bool InstanceLock::TryTake() {
    if (fd_ >= 0) return true;
    existed_ = false;
    if (path_.isEmpty()) return false;
    QString why;
    fd_ = openLocked(path_, &existed_, &why);
    if (fd_ < 0 && !existed_)
        qWarning().noquote() << QStringLiteral("Cannot take the lock \"%1\": %2.").arg(path_, why);
    return fd_ >= 0;
}

bool InstanceLock::Retake() {
    if (fd_ < 0) return false;
    struct stat held {};
    struct stat there {};
    if (::fstat(fd_, &held) == 0 && ::lstat(QFile::encodeName(path_).constData(), &there) == 0 &&
        held.st_dev == there.st_dev && held.st_ino == there.st_ino)
        return true;
    bool busy = false;
    QString why;
    const int fd = openLocked(path_, &busy, &why);
    if (fd < 0) {
        qWarning().noquote() << QStringLiteral(
                                    "The lock file \"%1\" is gone or replaced and cannot be taken again: %2.")
                                    .arg(path_, busy ? QStringLiteral("another process holds it") : why);
        return false;
    }
    // The new file is locked before the old one is let go: the name is never free meanwhile.
    ::close(fd_);
    fd_ = fd;
    qInfo().noquote()
        << QStringLiteral("The lock file \"%1\" was gone or replaced: it is taken again.").arg(path_);
    return true;
}

// ---------------------------------------------------------------------------------------------

QString WindowEndpointPath(const QString& className, const QString& title) {
    return runtimePath(QLatin1String(WindowPrefix) + className + QLatin1Char('.') + title,
                       QLatin1String(WindowPrefix), QString(), MaxSocketPath);
}

QByteArray MessageRequest(int message) {
    return QByteArrayLiteral("MSG ") + QByteArray::number(message);
}

WindowEndpoint::WindowEndpoint(const QString& className, const QString& title, QObject* parent)
    : QObject(parent), className_(className), title_(title) {}

WindowEndpoint::~WindowEndpoint() {
    Close();
}

namespace {

// Listens on `path`. A socket file there that no one listens on any more, as a killed process
// leaves it, is replaced; a live window's, or anything that is no socket of this user, is not.
bool listenOn(QLocalServer& server, const QString& path) {
    bool listening = server.listen(path);
    if (!listening && server.serverError() == QAbstractSocket::AddressInUseError) {
        const SocketState state = probeSocket(path);
        if (state == SocketState::Stale) QFile::remove(path);
        if (state == SocketState::Stale || state == SocketState::Gone) listening = server.listen(path);
    }
    return listening;
}

} // namespace

bool WindowEndpoint::Listen() {
    if (Listening()) return true;
    const QString path = WindowEndpointPath(className_, title_);
    if (path.isEmpty()) return false;
    auto* server = new QLocalServer(this);
    if (!listenOn(*server, path)) {
        qWarning().noquote()
            << QStringLiteral("Cannot answer on \"%1\": %2").arg(path, server->errorString());
        delete server;
        return false;
    }
    Close();
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &WindowEndpoint::onConnection);
    // The server closes itself, and removes its socket file, when taking a connection fails (no
    // file descriptor left); no signal tells it.
    watch_ = new QTimer(this);
    watch_->setInterval(ListenCheckMs);
    connect(watch_, &QTimer::timeout, this, &WindowEndpoint::listenAgain);
    watch_->start();
    return true;
}

void WindowEndpoint::listenAgain() {
    if (!server_ || server_->isListening()) return;
    const QString path = WindowEndpointPath(className_, title_);
    if (!path.isEmpty() && listenOn(*server_, path)) {
        relistenFailed_ = false;
        qInfo().noquote() << QStringLiteral("Answering on \"%1\" again.").arg(path);
        return;
    }
    if (!relistenFailed_)
        qWarning().noquote() << QStringLiteral(
                                    "The window \"%1\" stopped answering and cannot answer again: %2")
                                    .arg(title_, server_->errorString());
    relistenFailed_ = true;
}

void WindowEndpoint::Close() {
    delete watch_;
    watch_ = nullptr;
    if (server_) server_->close();
    delete server_; // with the connections it took
    server_ = nullptr;
}

bool WindowEndpoint::Listening() const {
    return server_ && server_->isListening();
}

void WindowEndpoint::onConnection() {
    while (server_ && server_->hasPendingConnections()) {
        QLocalSocket* socket = server_->nextPendingConnection();
        if (!socket) break;
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Another user's connection, or one beyond the bound, is let go at once.
        if (!PeerIsSameUser(socket->socketDescriptor()) || connections_ >= MaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++connections_;
        connect(socket, &QObject::destroyed, this, [this] { --connections_; });
        if (lock_) lock_->Retake();
        // A connection that sends no whole line in time is answered and let go.
        auto* wait = new QTimer(socket);
        wait->setSingleShot(true);
        connect(wait, &QTimer::timeout, this, [this, socket] {
            settle(socket);
            reply(socket, false);
        });
        wait->start(RequestWaitMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        if (socket->bytesAvailable() > 0) onReadable(socket);
    }
}

void WindowEndpoint::onReadable(QLocalSocket* socket) {
    const qint64 available = socket->bytesAvailable();
    if (available <= MaxRequestLine && !socket->canReadLine()) return; // the rest is on its way
    settle(socket);
    int message = 0;
    const Request request =
        available <= MaxRequestLine ? parseRequest(socket->readAll(), &message) : Request::Invalid;
    QPointer<QLocalSocket> guard(socket);
    switch (request) {
    case Request::Activate:
        emit activateRequested();
        break;
    case Request::Close:
        emit closeRequested();
        break;
    case Request::Message:
        emit messageReceived(message);
        break;
    case Request::Invalid:
        break;
    }
    if (guard) reply(guard, request != Request::Invalid);
}

// The connection's request is taken: later bytes and the deadline no longer count.
void WindowEndpoint::settle(QLocalSocket* socket) {
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    if (auto* wait = socket->findChild<QTimer*>()) wait->stop();
}

void WindowEndpoint::reply(QLocalSocket* socket, bool handled) {
    socket->write(handled ? QByteArrayLiteral("OK\n") : QByteArrayLiteral("ERR\n"));
    socket->flush();
    socket->disconnectFromServer();
}

bool SendWindowRequest(const QString& className, const QString& title, const QByteArray& request,
                       int timeoutMs) {
    if (request.contains('\n') || request.size() >= MaxRequestLine) return false;
    const QString path = WindowEndpointPath(className, title);
    if (path.isEmpty()) return false;
    QDeadlineTimer deadline(timeoutMs);
    auto remaining = [&] { return int(qMax<qint64>(1, deadline.remainingTime())); };
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(remaining())) return false;
    if (!PeerIsSameUser(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(remaining())) return false;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || socket.state() != QLocalSocket::ConnectedState) break;
        if (!socket.waitForReadyRead(remaining())) break;
    }
    if (!socket.canReadLine()) return false;
    return socket.readLine(MaxRequestLine) == "OK\n";
}

bool ActivatePrevInst(bool CloseIt, bool Restore, const QString& Title) {
    const QString appClass = QLatin1String(ApplicationClassName);
    if (Title != QLatin1String(DictionaryExeName)) {
        // Another program's window: the agent, which only takes the close request.
        return SendWindowRequest(appClass, Title, RequestClose);
    }
    bool answered = Restore || CloseIt;
    if (Restore) answered = SendWindowRequest(appClass, Title, RequestActivate) && answered;
    if (CloseIt) answered = SendWindowRequest(appClass, Title, MessageRequest(WM_CLOSEVOCL)) && answered;
    return answered;
}

InstanceMeeting MeetRunningInstance(const QString& lockName, const QString& title, int waitMs,
                                    std::optional<InstanceLock>& lock) {
    auto answers = [&] {
        return SendWindowRequest(QLatin1String(ApplicationClassName), title, RequestActivate);
    };
    if (answers()) return InstanceMeeting::Answered;
    lock.emplace(lockName);
    const QDeadlineTimer deadline(waitMs);
    while (lock->AlreadyExisted()) {
        if (deadline.hasExpired()) return InstanceMeeting::Unanswered;
        QThread::msleep(ulong(qBound(qint64(1), deadline.remainingTime(), qint64(MeetingPollMs))));
        if (answers()) return InstanceMeeting::Answered;
        lock->TryTake();
    }
    return InstanceMeeting::First;
}

} // namespace platform
