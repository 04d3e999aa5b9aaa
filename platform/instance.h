#pragma once
// Single instance and window messages between processes of one user.
//
// Both live in the user's private runtime folder ($XDG_RUNTIME_DIR when it is a folder of this
// user with mode 0700, else a folder of the program's own, made and checked the same way), where
// no other user can make, see or reach a name. A named lock is a lock file held with flock: the
// kernel frees it when its process ends, so it never goes stale. A window that another program
// must reach answers on a socket file there named from its class and title; a request is one
// line ("ACTIVATE", "CLOSE", "MSG <number>") and the answer "OK", or "ERR" for anything else.
// Both ends also check that the peer runs as the same user.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace platform {

// The folder of this user's locks and window sockets: $XDG_RUNTIME_DIR when it is an absolute
// path of a real folder (no symbolic link) owned by this user with mode 0700; else the folder
// "zorvalin-<uid>" in the fallback base ("/tmp"), made with mode 0700 and checked the same way.
// Empty, with a warning logged, when neither will do: then no lock is taken and no window
// answers.
QString PrivateRuntimeFolder();
// Tests put the fallback folder somewhere of their own; returns the base in force before.
QString SetRuntimeFallbackBaseForTests(const QString& base);

// True when the process at the other end of a connected local socket runs as this user.
bool PeerIsSameUser(qintptr socketDescriptor);

// The lock file of `name` in the private runtime folder; empty when there is none.
QString InstanceLockPath(const QString& name);

// A name that one process of this user holds at a time (the stand-in of a named semaphore).
class InstanceLock {
public:
    explicit InstanceLock(const QString& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when another process of this user held the name at construction. A lock that cannot
    // be made (no private folder, a lock path that is no file of this user) counts as free.
    bool AlreadyExisted() const { return existed_; }
    // True when this process holds the name.
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    bool existed_ = false;
};

// The socket file of a window of `className` titled `title`; empty when there is no private
// runtime folder or the path would not fit a socket address.
QString WindowEndpointPath(const QString& className, const QString& title);

// The two programs of the program folder. Each one's application window is reached by the
// other under the class ApplicationClassName and its executable's name as the title; the
// message WM_CLOSEVOCL closes the main window of the one that receives it.
inline constexpr char DictionaryExeName[] = "zorvalin";
inline constexpr char AgentExeName[] = "zorvtray";
inline constexpr char ApplicationClassName[] = "TApplication";
inline constexpr int WM_CLOSEVOCL = 0x04DE;
// How long a sender waits at most for the answer to one request.
inline constexpr int RequestTimeoutMs = 2000;

// Request lines, without the line end the sender adds.
inline constexpr char RequestActivate[] = "ACTIVATE";
inline constexpr char RequestClose[] = "CLOSE";
QByteArray MessageRequest(int message); // "MSG <message>"

// The receiving end of a window. Requests are handled on the thread that owns it; the answer
// goes back once the handler has returned, so a sender knows its message was handled. Every
// connection is taken and let go: one exact request line is handled, anything else, or no whole
// line within 2 s, is answered "ERR".
class WindowEndpoint : public QObject {
    Q_OBJECT
public:
    WindowEndpoint(const QString& className, const QString& title, QObject* parent = nullptr);
    ~WindowEndpoint() override;

    // Starts answering; false when a live window answers there or the socket cannot be made. A
    // socket file left by a process that was killed is replaced.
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
    void settle(QLocalSocket* socket);
    void reply(QLocalSocket* socket, bool handled);

    QString className_;
    QString title_;
    std::unique_ptr<QLocalServer> server_;
};

// Sends one request line to the window of `className` titled `title` and waits at most
// `timeoutMs` in all for its answer. True when a same-user window answered "OK".
bool SendWindowRequest(const QString& className, const QString& title, const QByteArray& request,
                       int timeoutMs = RequestTimeoutMs);

// The requests of a program that starts while the dictionary program runs, or that switches the
// agent off. For the dictionary program's title (DictionaryExeName): brings its window forward
// (Restore), then has it close its main window (CloseIt). For any other title (the agent): sends
// that window the close request, whatever the flags. Each request waits RequestTimeoutMs at
// most; a window that does not answer is left alone.
void ActivatePrevInst(bool CloseIt, bool Restore, const QString& Title);

} // namespace platform
