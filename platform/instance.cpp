#include "platform/instance.h"

#include "platform/system.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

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
// A socket path must fit sockaddr_un::sun_path with its terminating zero.
constexpr int MaxSocketPath = int(sizeof(sockaddr_un::sun_path)) - 1;
// A lock file is a plain file: any path will do.
constexpr int MaxLockPath = PATH_MAX - 1;

QString& fallbackBase() {
    static QString base = QStringLiteral("/tmp");
    return base;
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
        QCryptographicHash::hash(plain.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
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
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    while (runtime.size() > 1 && runtime.endsWith('/'))
        runtime.chop(1);
    if (!runtime.isEmpty()) {
        const QString why =
            runtime.startsWith('/') ? whyNotPrivate(runtime) : QStringLiteral("is not an absolute path");
        if (why.isEmpty()) return QFile::decodeName(runtime);
        qWarning().noquote() << QStringLiteral(
                                    "XDG_RUNTIME_DIR \"%1\" %2: a folder of the program's own is used.")
                                    .arg(QFile::decodeName(runtime), why);
    }
    const QString fallback = fallbackBase() + QStringLiteral("/zorvalin-%1").arg(::geteuid());
    const QByteArray encoded = QFile::encodeName(fallback);
    QString why;
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        why = QStringLiteral("cannot be made: %1").arg(systemErrorText(errno));
    else
        why = whyNotPrivate(encoded);
    if (why.isEmpty()) return fallback;
    qWarning().noquote()
        << QStringLiteral("The private folder \"%1\" %2: no single-instance lock or window socket is made.")
               .arg(fallback, why);
    return {};
}

QString SetRuntimeFallbackBaseForTests(const QString& base) {
    return std::exchange(fallbackBase(), base);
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

InstanceLock::InstanceLock(const QString& name) {
    const QString path = InstanceLockPath(name);
    if (path.isEmpty()) return;
    auto cannot = [&](const QString& why) {
        qWarning().noquote() << QStringLiteral("Cannot take the lock \"%1\": %2.").arg(path, why);
    };
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) {
        cannot(systemErrorText(errno));
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        cannot(QStringLiteral("it is no file of this user"));
        return;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        fd_ = fd;
        return;
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        existed_ = true;
    else
        cannot(systemErrorText(error));
}

InstanceLock::~InstanceLock() {
    // The file stays: removing it could let a second process lock a new file while a third
    // still holds the old one.
    if (fd_ >= 0) ::close(fd_);
}

// ---------------------------------------------------------------------------------------------

QString WindowEndpointPath(const QString& className, const QString& title) {
    return runtimePath(QStringLiteral("ZorvalinWindow.") + className + QLatin1Char('.') + title,
                       QStringLiteral("ZorvalinWindow."), QString(), MaxSocketPath);
}

QByteArray MessageRequest(int message) {
    return QByteArrayLiteral("MSG ") + QByteArray::number(message);
}

WindowEndpoint::WindowEndpoint(const QString& className, const QString& title, QObject* parent)
    : QObject(parent), className_(className), title_(title) {}

WindowEndpoint::~WindowEndpoint() {
    Close();
}

bool WindowEndpoint::Listen() {
    if (Listening()) return true;
    const QString path = WindowEndpointPath(className_, title_);
    if (path.isEmpty()) return false;
    auto server = std::make_unique<QLocalServer>();
    bool listening = server->listen(path);
    if (!listening && server->serverError() == QAbstractSocket::AddressInUseError) {
        // The file is there: a live window's, or one left by a process that was killed. Only the
        // latter is replaced.
        const SocketState state = probeSocket(path);
        if (state == SocketState::Stale) QFile::remove(path);
        if (state == SocketState::Stale || state == SocketState::Gone) listening = server->listen(path);
    }
    if (!listening) {
        qWarning().noquote()
            << QStringLiteral("Cannot answer on \"%1\": %2").arg(path, server->errorString());
        return false;
    }
    server_ = std::move(server);
    connect(server_.get(), &QLocalServer::newConnection, this, &WindowEndpoint::onConnection);
    return true;
}

void WindowEndpoint::Close() {
    if (server_) server_->close();
    server_.reset();
}

bool WindowEndpoint::Listening() const {
    return server_ && server_->isListening();
}

void WindowEndpoint::onConnection() {
    while (server_ && server_->hasPendingConnections()) {
        QLocalSocket* socket = server_->nextPendingConnection();
        if (!socket) break;
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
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

void ActivatePrevInst(bool CloseIt, bool Restore, const QString& Title) {
    const QString appClass = QLatin1String(ApplicationClassName);
    if (Title != QLatin1String(DictionaryExeName)) {
        // Another program's window: the agent, which only takes the close request.
        SendWindowRequest(appClass, Title, RequestClose);
        return;
    }
    if (Restore) SendWindowRequest(appClass, Title, RequestActivate);
    if (CloseIt) SendWindowRequest(appClass, Title, MessageRequest(WM_CLOSEVOCL));
}

} // namespace platform
