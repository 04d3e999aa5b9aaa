/*
 * Keeps one process-wide foundation state. StartFoundation installs quit-signal handling, then the
 * options and language data, and StopFoundation undoes them in reverse order. A quit signal writes
 * one byte into a non-blocking socket pair. A QSocketNotifier on the read end brings that into the
 * Qt thread, where onWake empties the pair, records the request and ends the event loop if one
 * runs. RunEventLoop returns 0 at once when the request came earlier, so a signal that arrives
 * before exec is not lost.
 */
#include "foundation/startup.h"

#include "foundation/langdata.h"
#include "foundation/options.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> QuitSignals{SIGTERM, SIGINT, SIGHUP};

struct FoundationState {
    bool running = false;
    ProgramKind kind = ProgramKind::Dictionary;
    bool quitRequested = false;
    int wakeRead = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::array<struct sigaction, QuitSignals.size()> previous{};
    bool handlersInstalled = false;
};
FoundationState g_foundation;

// The write end of the wake-up pair; the only thing the signal handler touches.
volatile std::sig_atomic_t g_wakeWrite = -1;

// Runs in signal context, so it only writes to the socket pair. It restores errno because write
// may change it under the interrupted code. A failed or full write is ignored, since one pending
// byte is enough to wake the notifier.
extern "C" void onQuitSignal(int signal) {
    const int saved = errno;
    const int fd = g_wakeWrite;
    if (fd >= 0) {
        const char byte = char(signal);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void onWake() {
    char buffer[64];
    // Reads until the non-blocking pair is empty, so several signals give one wake-up and the
    // notifier stops firing.
    while (::read(g_foundation.wakeRead, buffer, sizeof buffer) > 0) {
    }
    g_foundation.quitRequested = true;
    // Before the event loop runs, RunEventLoop sees the request instead.
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

void installSignalHandling() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
        qWarning("Cannot watch for quit signals: %s", std::strerror(errno));
        return;
    }
    g_foundation.wakeRead = fds[0];
    // Set before the handlers are installed, so a signal right after installation finds a valid
    // descriptor. If socketpair fails, no handler is installed and the signals keep their previous
    // actions.
    g_wakeWrite = fds[1];
    g_foundation.notifier = std::make_unique<QSocketNotifier>(fds[0], QSocketNotifier::Read);
    QObject::connect(g_foundation.notifier.get(), &QSocketNotifier::activated, [] { onWake(); });

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Lets system calls interrupted by a quit signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < QuitSignals.size(); ++i)
        ::sigaction(QuitSignals[i], &action, &g_foundation.previous[i]);
    g_foundation.handlersInstalled = true;
}

void removeSignalHandling() {
    if (g_foundation.handlersInstalled) {
        for (size_t i = 0; i < QuitSignals.size(); ++i)
            ::sigaction(QuitSignals[i], &g_foundation.previous[i], nullptr);
        g_foundation.handlersInstalled = false;
    }
    g_foundation.notifier.reset();
    // The handlers are already restored here, but the handler's descriptor is still cleared before
    // it is closed.
    const int writeEnd = g_wakeWrite;
    g_wakeWrite = -1;
    if (writeEnd >= 0) ::close(writeEnd);
    if (g_foundation.wakeRead >= 0) ::close(g_foundation.wakeRead);
    g_foundation.wakeRead = -1;
}

} // namespace

void StartFoundation(ProgramKind kind) {
    if (g_foundation.running) return;
    g_foundation.running = true;
    g_foundation.kind = kind;
    g_foundation.quitRequested = false;
    installSignalHandling();
    InitOptions();
    InitLangData();
}

void StopFoundation() {
    if (!g_foundation.running) return;
    g_foundation.running = false;
    DoneLangData();
    DoneOptions();
    removeSignalHandling();
}

bool FoundationRunning() {
    return g_foundation.running;
}
ProgramKind CurrentProgramKind() {
    return g_foundation.kind;
}
bool QuitRequested() {
    return g_foundation.quitRequested;
}

int RunEventLoop() {
    if (g_foundation.quitRequested) return 0;
    return QCoreApplication::exec();
}
