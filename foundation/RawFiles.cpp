/*
 * Wraps one POSIX descriptor behind calls that report failure by their result. fail and failCount
 * store errno in error_ and return false or -1; error_ is mutable so that const members such as
 * size and readAt can record it. open closes any previous file first. read and write loop over
 * interrupted and partial transfers, and readAt uses pread so the current offset is left where it
 * was. The static helpers work through a temporary RawFile of their own.
 */
#include "foundation/RawFiles.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RawFile::~RawFile() {
    if (fd_ >= 0) ::close(fd_);
}

// Returning false lets a caller write `succeeded || fail(errno)` in one expression.
bool RawFile::fail(int code) const {
    error_ = code;
    return false;
}

std::int64_t RawFile::failCount(int code) const {
    error_ = code;
    return -1;
}

bool RawFile::open(const QString& fileName, int flags) {
    close();
    const QByteArray path = QFile::encodeName(fileName);
    do {
        fd_ = ::open(path.constData(), flags | O_CLOEXEC, 0666);
    } while (fd_ < 0 && errno == EINTR);
    // errno here is the one set by the last open, since nothing runs in between.
    return fd_ >= 0 || fail(errno);
}

bool RawFile::openRead(const QString& fileName) {
    return open(fileName, O_RDONLY);
}

bool RawFile::create(const QString& fileName) {
    return open(fileName, O_WRONLY | O_CREAT | O_TRUNC);
}

bool RawFile::close() {
    if (fd_ < 0) return true;
    // The descriptor is gone after close() whatever it returns.
    const int r = ::close(fd_);
    // The descriptor is cleared before r is checked, so a failed close is never retried.
    fd_ = -1;
    return r == 0 || fail(errno);
}

std::int64_t RawFile::size() const {
    if (fd_ < 0) return failCount(EBADF);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return failCount(errno);
    // A pipe or a device yields -1 with EINVAL.
    if (!S_ISREG(st.st_mode)) return failCount(EINVAL);
    return std::int64_t(st.st_size);
}

bool RawFile::seek(std::int64_t offset) {
    if (fd_ < 0) return fail(EBADF);
    if (offset < 0) return fail(EINVAL);
    return ::lseek(fd_, off_t(offset), SEEK_SET) == off_t(offset) || fail(errno);
}

std::int64_t RawFile::read(void* buffer, std::size_t size) {
    if (fd_ < 0) return failCount(EBADF);
    auto* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t r = ::read(fd_, p + got, size - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            // An error after some bytes have arrived still returns -1; the count already read is
            // lost, though the offset has moved.
            return failCount(errno);
        }
        if (r == 0) break;
        got += std::size_t(r);
    }
    return std::int64_t(got);
}

bool RawFile::write(const void* buffer, std::size_t size) {
    if (fd_ < 0) return fail(EBADF);
    const auto* p = static_cast<const char*>(buffer);
    while (size > 0) {
        const ssize_t w = ::write(fd_, p, size);
        if (w < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (w == 0) return fail(ENOSPC);
        p += w;
        size -= std::size_t(w);
    }
    return true;
}

bool RawFile::readAt(std::int64_t offset, void* buffer, std::size_t size) const {
    if (fd_ < 0) return fail(EBADF);
    if (offset < 0) return fail(EINVAL);
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        // Each retry continues at offset + done, so partial reads join up.
        const ssize_t r = ::pread(fd_, p + done, size - done, off_t(offset + std::int64_t(done)));
        if (r < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (r == 0) return fail(ENODATA); // fewer bytes there than asked for
        done += std::size_t(r);
    }
    return true;
}

QString RawFile::errorString() const {
    return QString::fromStdString(std::generic_category().message(error_));
}

bool RawFile::syncFile(const QString& fileName) {
    RawFile file;
    if (!file.openRead(fileName)) return false;
    // Both the fsync and the close must succeed; the error code stays in the local RawFile and is
    // not reported.
    const bool synced = ::fsync(file.fd_) == 0;
    return file.close() && synced;
}

bool RawFile::syncFolder(const QString& folder) {
    RawFile dir;
    if (!dir.open(folder, O_RDONLY | O_DIRECTORY)) return false;
    const bool synced = ::fsync(dir.fd_) == 0;
    return dir.close() && synced;
}

bool RawFile::renameOver(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}
