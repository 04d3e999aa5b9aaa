#pragma once
// Real program processes run in a private session: their own settings, data, runtime, cache,
// temporary and home folders, and a working folder that is not the program folder (as at
// log-in). While it lives, the test process's own window requests and locks are those of the
// session's runtime folder (or of the session's fallback folders, see dropRuntimeFolder).
#include "platform/instance.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <unistd.h>

namespace testsupport {

class PrivateSession {
public:
    PrivateSession() {
        for (const char* sub : {"config", "data", "runtime", "home", "work", "cache", "tmp"})
            QDir(root_.path()).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        savedCache_ = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_RUNTIME_DIR", path("runtime").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", path("cache").toLocal8Bit());
        savedBase_ = platform::SetRuntimeFallbackBaseForTests(path("tmp"));
    }
    ~PrivateSession() {
        for (auto& p : processes_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        platform::SetRuntimeFallbackBaseForTests(savedBase_);
        qputenv("XDG_CACHE_HOME", savedCache_);
        qputenv("XDG_RUNTIME_DIR", savedRuntime_);
    }
    PrivateSession(const PrivateSession&) = delete;
    PrivateSession& operator=(const PrivateSession&) = delete;

    // A folder of the session: "config", "data", "runtime", "home", "work", "cache" ($XDG_CACHE_HOME),
    // "tmp" ($TMPDIR) or below them.
    QString path(const char* relative) const { return root_.filePath(QString::fromLatin1(relative)); }
    // The settings store's folder of the session.
    QString settingsFolder() const { return path("config/zorvalin"); }

    // From now on neither the test process nor the programs it starts have $XDG_RUNTIME_DIR:
    // both use the folders of the program's own, in the session's cache or temporary folder.
    void dropRuntimeFolder() {
        runtimeFolder_ = false;
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // Starts a program in the session on the offscreen platform; the session ends it if it
    // still runs then. Its error output goes to the test's unless `channels` says otherwise.
    QProcess* start(const QString& program, const QStringList& arguments = {},
                    QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("TMPDIR"), path("tmp"));
        if (runtimeFolder_)
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        else
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(path("work"));
        p->setProcessChannelMode(channels);
        p->start(program, arguments);
        EXPECT_TRUE(p->waitForStarted(10000));
        processes_.push_back(std::move(p));
        return processes_.back().get();
    }

    // Waits until the application window of program `title` answers requests, at most 30 s, or
    // until `p` (when given) has ended.
    static bool WaitUntilAnswering(const QString& title, QProcess* p = nullptr) {
        for (int i = 0; i < 300 && (!p || p->state() == QProcess::Running); ++i) {
            if (platform::SendWindowRequest(QStringLiteral("TApplication"), title, platform::RequestActivate,
                                            500))
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // The processes of this user that have `path` open, as the holder of a lock file does.
    static QList<qint64> ProcessesWithOpen(const QString& path) {
        QList<qint64> out;
        const QByteArray wanted = QFile::encodeName(path);
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool isPid = false;
            const qint64 number = pid.toLongLong(&isPid);
            if (!isPid) continue;
            for (const QByteArray& target : openFiles(number)) {
                if (target != wanted) continue;
                out << number;
                break;
            }
        }
        return out;
    }

    // The names of the local sockets that process `pid` has bound (listening ones included);
    // names in the abstract namespace begin with '@'.
    static QStringList BoundSocketNames(qint64 pid) {
        QSet<QByteArray> inodes;
        for (const QByteArray& target : openFiles(pid))
            if (target.startsWith("socket:[") && target.endsWith(']')) inodes << target.mid(8).chopped(1);
        QFile table(QStringLiteral("/proc/net/unix"));
        if (!table.open(QIODevice::ReadOnly)) return {};
        QStringList names;
        // Num RefCount Protocol Flags Type St Inode Path
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 8 && inodes.contains(fields.at(6))) names << QFile::decodeName(fields.at(7));
        }
        return names;
    }

    // Waits for a program to end by itself and expects a normal exit with status 0.
    static void ExpectCleanExit(QProcess* p) {
        ASSERT_TRUE(p->waitForFinished(30000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }

private:
    // What the open file descriptors of process `pid` name.
    static QList<QByteArray> openFiles(qint64 pid) {
        QList<QByteArray> out;
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
            char target[4096];
            const ssize_t size =
                ::readlink(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(), target, sizeof target);
            if (size > 0) out << QByteArray(target, size);
        }
        return out;
    }

    QTemporaryDir root_;
    QByteArray savedRuntime_;
    QByteArray savedCache_;
    QString savedBase_;
    bool runtimeFolder_ = true;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

} // namespace testsupport
