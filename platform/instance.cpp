#include "platform/instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int MaxRequestLine = 64;

void useAbstractNamespace(QLocalServer& server) {
    server.setSocketOptions(QLocalServer::AbstractNamespaceOption);
}
void useAbstractNamespace(QLocalSocket& socket) {
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
}

// Connects to `name`; true when a process of this user answers there.
bool sameUserHolds(const QString& name, QDeadlineTimer deadline) {
    QLocalSocket probe;
    useAbstractNamespace(probe);
    probe.connectToServer(name);
    if (!probe.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) return false;
    const bool same = PeerIsSameUser(probe.socketDescriptor());
    probe.abort();
    return same;
}

} // namespace

QString UserScopedName(const QString& name) {
    // The user's runtime folder names the session: one per user on a desktop, and a private one
    // for each test run that sets its own.
    QString scoped = name + QStringLiteral(".uid%1").arg(::getuid());
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        scoped +=
            QLatin1Char('.') +
            QString::fromLatin1(QCryptographicHash::hash(runtime, QCryptographicHash::Sha1).toHex().left(12));
    return scoped;
}

bool PeerIsSameUser(qintptr socketDescriptor) {
    if (socketDescriptor < 0) return false;
    struct ucred cred {};
    socklen_t size = sizeof cred;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
    return size == sizeof cred && cred.uid == ::getuid();
}

// ---------------------------------------------------------------------------------------------

InstanceLock::InstanceLock(const QString& name) : server_(std::make_unique<QLocalServer>()) {
    const QString scoped = UserScopedName(name);
    useAbstractNamespace(*server_);
    if (server_->listen(scoped)) return;
    // The name is taken. Only a process of this user counts as a running instance; a name
    // squatted by anyone else is not ours to defer to.
    existed_ = sameUserHolds(scoped, QDeadlineTimer(1000));
    server_.reset();
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::Held() const {
    return server_ && server_->isListening();
}

// ---------------------------------------------------------------------------------------------

QString WindowEndpointName(const QString& className, const QString& title) {
    return UserScopedName(QStringLiteral("ZorvalinWindow.") + className + QLatin1Char('.') + title);
}

QByteArray MessageRequest(int message) {
    return QByteArrayLiteral("MSG ") + QByteArray::number(message);
}

WindowEndpoint::WindowEndpoint(const QString& className, const QString& title, QObject* parent)
    : QObject(parent), name_(WindowEndpointName(className, title)) {}

WindowEndpoint::~WindowEndpoint() {
    Close();
}

bool WindowEndpoint::Listen() {
    if (Listening()) return true;
    server_ = std::make_unique<QLocalServer>();
    useAbstractNamespace(*server_);
    if (!server_->listen(name_)) {
        server_.reset();
        return false;
    }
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
        if (!PeerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        if (socket->bytesAvailable() > 0) onReadable(socket);
    }
}

void WindowEndpoint::onReadable(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > MaxRequestLine) socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(MaxRequestLine + 1).trimmed();
    QPointer<QLocalSocket> guard(socket);
    bool known = true;
    if (line == RequestActivate) {
        emit activateRequested();
    } else if (line == RequestClose) {
        emit closeRequested();
    } else if (line.startsWith("MSG ")) {
        bool ok = false;
        const int message = line.mid(4).toInt(&ok);
        if (ok)
            emit messageReceived(message);
        else
            known = false;
    } else {
        known = false;
    }
    if (!guard) return;
    guard->write(known ? QByteArrayLiteral("OK\n") : QByteArrayLiteral("ERR\n"));
    guard->flush();
    guard->disconnectFromServer();
}

bool SendWindowRequest(const QString& className, const QString& title, const QByteArray& request,
                       int timeoutMs) {
    if (request.contains('\n') || request.size() > MaxRequestLine) return false;
    QDeadlineTimer deadline(timeoutMs);
    auto remaining = [&] { return int(qMax<qint64>(1, deadline.remainingTime())); };
    QLocalSocket socket;
    useAbstractNamespace(socket);
    socket.connectToServer(WindowEndpointName(className, title));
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
    return socket.readLine(MaxRequestLine).trimmed() == "OK";
}

} // namespace platform
