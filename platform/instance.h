#pragma once
// Single instance and window messages between processes of one user.
//
// A named lock is a local server in the abstract namespace: the kernel frees the name when its
// process ends, so it never goes stale. A window that another program must reach answers on a
// local socket named from its class and title; a request is one line ("ACTIVATE", "CLOSE",
// "MSG <number>") and the answer "OK". Both ends check that the peer runs as the same user.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace platform {

// `name` made private to the current user (and to the session of its runtime folder).
QString UserScopedName(const QString& name);
// True when the process at the other end of a connected local socket runs as this user.
bool PeerIsSameUser(qintptr socketDescriptor);

// A name that one process of this user holds at a time (the stand-in of a named semaphore).
class InstanceLock {
public:
    explicit InstanceLock(const QString& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when another process of this user already held the name at construction.
    bool AlreadyExisted() const { return existed_; }
    // True when this process holds the name.
    bool Held() const;

private:
    std::unique_ptr<QLocalServer> server_;
    bool existed_ = false;
};

// The socket name of a window of `className` titled `title`.
QString WindowEndpointName(const QString& className, const QString& title);

// Request lines.
inline constexpr char RequestActivate[] = "ACTIVATE";
inline constexpr char RequestClose[] = "CLOSE";
QByteArray MessageRequest(int message); // "MSG <message>"

// The receiving end of a window. Requests are handled on the thread that owns it; the answer
// goes back once the handler has returned, so a sender knows its message was handled.
class WindowEndpoint : public QObject {
    Q_OBJECT
public:
    WindowEndpoint(const QString& className, const QString& title, QObject* parent = nullptr);
    ~WindowEndpoint() override;

    // Starts answering; false when the name is taken by a live window or cannot be listened on.
    bool Listen();
    void Close();
    bool Listening() const;

signals:
    void activateRequested();
    void closeRequested();
    void messageReceived(int message);

private:
    void onConnection();
    void onReadable(QLocalSocket* socket);

    QString name_;
    std::unique_ptr<QLocalServer> server_;
};

// Sends one request line to the window of `className` titled `title` and waits at most
// `timeoutMs` in all for its answer. True when a same-user window answered "OK".
bool SendWindowRequest(const QString& className, const QString& title, const QByteArray& request,
                       int timeoutMs = 2000);

} // namespace platform
