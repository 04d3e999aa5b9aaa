#pragma once
// Single instance and window messages between processes of one user.
//
// Both live in the user's private runtime folder ($XDG_RUNTIME_DIR when it is a folder of this
// user with mode 0700, else a folder of the program's own under the user's home or in /tmp, made
// and checked the same way), where no other user can make, see or reach a name. A named lock is
// a lock file held with flock: the kernel frees it when its process ends, so it never goes
// stale. A window that another program must reach answers on a socket file there named from its
// class and title; a request is one line ("ACTIVATE", "CLOSE", "MSG <number>") and the answer
// "OK", or "ERR" for anything else. Both ends also check that the peer runs as the same user.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace platform {

// The folder of this user's locks and window sockets, the first of these that is a real folder
// (no symbolic link) owned by this user with mode 0700, and short enough for every socket path
// of the programs:
//  - $XDG_RUNTIME_DIR, when it is an absolute path;
//  - "zorvalin" in $XDG_CACHE_HOME (an absolute path), else in $HOME/.cache: only the user can
//    make names there, so no one else can take its place first;
//  - "zorvalin-<uid>" in the fallback base: $TMPDIR when it is an absolute path, else "/tmp".
// The last two are made, with mode 0700, when they are not there. Both programs find the same
// folder from the same environment. Empty, with a warning logged, when none will do: then no
// lock is taken and no window answers.
QString PrivateRuntimeFolder();
// The folders PrivateRuntimeFolder considers, in its order (to name them to the user).
QStringList RuntimeFolderCandidates();
// Tests put the fallback base somewhere of their own (an empty base is the one of the
// environment); returns the base in force before.
QString SetRuntimeFallbackBaseForTests(const QString& base);

// True when the process at the other end of a connected local socket runs as this user.
bool PeerIsSameUser(qintptr socketDescriptor);

// The lock file of `name` in the private runtime folder; empty when there is none.
QString InstanceLockPath(const QString& name);

// A name that one process of this user holds at a time (the stand-in of a named semaphore).
class InstanceLock {
public:
    // Tries to take the name.
    explicit InstanceLock(const QString& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when another process of this user held the name at the last try. A lock that cannot
    // be made (no private folder, a lock path that is no file of this user) counts as free.
    bool AlreadyExisted() const { return existed_; }
    // True when this process holds the name.
    bool Held() const { return fd_ >= 0; }
    // Tries again to take the name; true when this process holds it.
    bool TryTake();
    // Makes sure that the name stays this process's when its lock file is gone (a cleaner of
    // old files removed it) or is another file now: the lock file there is made again, or taken
    // when no one holds it. True when this process holds the file at the lock path.
    bool Retake();

private:
    QString path_; // the lock file, found once: every try and retake is of that file
    int fd_ = -1;
    bool existed_ = false;
};

// The socket file of a window of `className` titled `title`; empty when there is no private
// runtime folder.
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
// line within 2 s, is answered "ERR". At most MaxConnections are open at a time: one beyond them
// is closed at once, so that silent connections cannot use up the process's file descriptors.
// A server that stops listening (its socket file removed when taking a connection failed) is
// made to listen again.
class WindowEndpoint : public QObject {
    Q_OBJECT
public:
    WindowEndpoint(const QString& className, const QString& title, QObject* parent = nullptr);
    ~WindowEndpoint() override;

    // The most connections open at a time.
    static constexpr int MaxConnections = 256;

    // Starts answering; false when a live window answers there or the socket cannot be made. A
    // socket file left by a process that was killed is replaced.
    bool Listen();
    void Close();
    bool Listening() const;
    // The lock of the program this window belongs to: at each connection taken, it is taken
    // again when its file is gone or replaced (InstanceLock::Retake). Null keeps none.
    void KeepLock(InstanceLock* lock) { lock_ = lock; }

signals:
    void activateRequested();
    void closeRequested();
    void messageReceived(int message);

private:
    void listenAgain();
    void onConnection();
    void onReadable(QLocalSocket* socket);
    void settle(QLocalSocket* socket);
    void reply(QLocalSocket* socket, bool handled);

    QString className_;
    QString title_;
    QLocalServer* server_ = nullptr; // a child of the endpoint while it listens
    QTimer* watch_ = nullptr;        // checks that the server still listens
    InstanceLock* lock_ = nullptr;
    int connections_ = 0; // taken and not yet let go
    bool relistenFailed_ = false;
};

// Sends one request line to the window of `className` titled `title` and waits at most
// `timeoutMs` in all for its answer. True when a same-user window answered "OK".
bool SendWindowRequest(const QString& className, const QString& title, const QByteArray& request,
                       int timeoutMs = RequestTimeoutMs);

// The requests of a program that starts while the dictionary program runs, or that switches the
// agent off. For the dictionary program's title (DictionaryExeName): brings its window forward
// (Restore), then has it close its main window (CloseIt). For any other title (the agent): sends
// that window the close request, whatever the flags. Each request waits RequestTimeoutMs at most;
// a window that does not answer is left alone. True when at least one request was sent and the
// window answered each one.
bool ActivatePrevInst(bool CloseIt, bool Restore, const QString& Title);

// What a start of a program that keeps to one running copy finds.
enum class InstanceMeeting {
    First,      // no copy runs: this start holds the lock now
    Answered,   // the running copy's window answered the activation
    Unanswered, // another process holds the lock, and no window answered in time
};

// How long a start waits for a copy that holds the lock but does not answer yet: a first start
// opens its window only once it has loaded every dictionary.
inline constexpr int StartWaitMs = 25000;

// Meets the running copy of a program whose lock is `lockName` and whose application window is
// titled `title`. The window is asked first, whatever the lock file says: one that answers the
// activation request runs. Else the lock is taken into `lock`. While another process holds it
// and no window answers, both are tried again for `waitMs` at most: a copy that is starting
// answers once it has loaded, and a holder that only quits (a further start, "OFF") lets go.
InstanceMeeting MeetRunningInstance(const QString& lockName, const QString& title, int waitMs,
                                    std::optional<InstanceLock>& lock);

} // namespace platform
