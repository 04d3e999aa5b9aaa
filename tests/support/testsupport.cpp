/*
 * File helpers for tests, and scoped guards that change process state and put it back in their
 * destructors. The guards set a file-size limit, make a folder read-only or a path unreadable, and
 * capture Qt warnings. The folder guards also lower root's DAC-override capabilities, so the modes
 * bind even when the tests run as root.
 */
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QByteArray readFileAnyMode(const QString& path) {
    const QFile::Permissions permissions = QFileInfo(path).permissions();
    // Owner read is added only for the read, then the exact earlier permissions return, so a test
    // can inspect a file it made unreadable.
    QFile::setPermissions(path, permissions | QFile::ReadOwner);
    const QByteArray bytes = readFile(path);
    QFile::setPermissions(path, permissions);
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(data) == data.size();
}

QByteArray hex(const char* text) {
    // Spaces are removed first, so "0A 1B" and "0A1B" give the same two bytes.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

void ExpectSavedFuzzSeeds(const QString& corpus, const FuzzSeeds& seeds) {
    const bool rewrite = qEnvironmentVariableIsSet("ZORV_WRITE_FUZZ_SEEDS");
    for (const auto& [name, bytes] : seeds) {
        SCOPED_TRACE(name.toStdString());
        // With ZORV_WRITE_FUZZ_SEEDS set, each seed is written before the check, so the comparison
        // below passes and the corpus is refreshed.
        if (rewrite) {
            ASSERT_TRUE(writeFile(corpus + name, bytes));
        }
        EXPECT_TRUE(readFile(corpus + name) == bytes) << "stale seed; see the comment of the test";
    }
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    // Ignoring SIGXFSZ makes writes past the limit fail with an error instead of ending the
    // process.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    // Only the soft limit changes; the hard limit stays as it was.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
}

ReadOnlyFolder::ReadOnlyFolder(const QString& path) : path_(QFile::encodeName(path)) {
    EXPECT_EQ(::chmod(path_.constData(), 0555), 0);
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    // If the capabilities cannot be read, none are lowered and only the mode change applies.
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    // Without CAP_DAC_OVERRIDE, even root is bound by mode 0555, so writes into the folder fail.
    lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    dropped_ = ::syscall(SYS_capset, &header_, lowered) == 0;
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (dropped_) ::syscall(SYS_capset, &header_, saved_);
    ::chmod(path_.constData(), 0755);
}

Unreadable::Unreadable(const QString& path) : path_(QFile::encodeName(path)) {
    struct stat st {};
    EXPECT_EQ(::stat(path_.constData(), &st), 0);
    // The permission bits, including setuid, setgid and sticky, are kept for the destructor to
    // restore.
    mode_ = st.st_mode & 07777;
    EXPECT_EQ(::chmod(path_.constData(), 0), 0);
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    // CAP_DAC_READ_SEARCH is lowered too, because it alone would still let root read the path
    // despite mode 0.
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    dropped_ = ::syscall(SYS_capset, &header_, lowered) == 0;
}

Unreadable::~Unreadable() {
    if (dropped_) ::syscall(SYS_capset, &header_, saved_);
    ::chmod(path_.constData(), mode_);
}

namespace {
LoggedWarnings* g_warnings = nullptr;
}

LoggedWarnings::LoggedWarnings() {
    g_warnings = this;
    // The lambda captures nothing, so it reaches the instance through g_warnings. It keeps only
    // warnings and passes no message on to the previous handler.
    previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg && g_warnings) g_warnings->lines_ << text;
    });
}

LoggedWarnings::~LoggedWarnings() {
    qInstallMessageHandler(previous_);
    // The pointer is cleared after the old handler is back, so no later warning writes into a
    // destroyed instance.
    g_warnings = nullptr;
}

} // namespace testsupport
