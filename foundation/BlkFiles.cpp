/*
 * Reads and writes fixed-size records through one buffer window of Capacity records that starts at
 * record WindowStart. Valid counts the records in it that hold data, and Dirty marks changes not
 * yet written. BlkRead and BlkWrite copy within the window; on a miss, loadWindow writes a dirty
 * window back and reads the next one. The descriptor's byte position is tracked in BytePos, so
 * seekToRecord calls lseek only when a transfer is not where the last one ended. Every system
 * failure becomes a BlkIoError carrying errno, the file name and the operation.
 */
#include "foundation/BlkFiles.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string describe(int code, const QString& fileName, const char* operation) {
    return std::string("block file ") + operation + " failed on \"" + fileName.toStdString() +
           "\": " + std::generic_category().message(code);
}

// The default code is errno as it stands at the call, so fail must follow the failing system call
// with nothing in between.
[[noreturn]] void fail(const BlockFile& f, const char* operation, int code = errno) {
    throw BlkIoError(code, f.File.Name, operation);
}

void requireOpen(const BlockFile& f, const char* operation) {
    if (f.File.Fd < 0) fail(f, operation, EBADF);
    if (!f.Buffer) fail(f, operation, EINVAL);
}

std::int64_t byteOffset(const BlockFile& f, std::int64_t record) {
    return record * std::int64_t(f.RecLen);
}

void seekToRecord(BlockFile& f, std::int64_t record) {
    const std::int64_t target = byteOffset(f, record);
    // After a window is read sequentially, BytePos already sits at its end: with RecLen 10 and
    // Capacity 100, loading record 100 needs byte 1000, where the first read stopped, so no lseek
    // is made.
    if (f.File.BytePos == target) return;
    if (::lseek(f.File.Fd, off_t(target), SEEK_SET) == off_t(-1)) fail(f, "seek");
    f.File.BytePos = target;
}

// Reads until `size` bytes or the end of the file; the count read.
std::int64_t readUpTo(BlockFile& f, char* buffer, std::int64_t size) {
    std::int64_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(f.File.Fd, buffer + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(f, "read");
        }
        if (n == 0) break;
        done += n;
        f.File.BytePos += n;
    }
    return done;
}

// Writes all `size` bytes; a write that stores nothing (a full disk) is an error.
void writeAll(BlockFile& f, const char* buffer, std::int64_t size) {
    std::int64_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(f.File.Fd, buffer + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(f, "write");
        }
        if (n == 0) fail(f, "write", ENOSPC);
        done += n;
        f.File.BytePos += n;
    }
}

// Loads the window at Position: the window before it is written back first; a new file
// being written needs nothing read.
void loadWindow(BlockFile& f, bool forWrite) {
    if (f.Dirty) BlkFlush(f);
    // The window is marked as not loaded before the seek and the read, so a throw from either
    // leaves no stale window taken for data.
    f.Valid = -1;
    seekToRecord(f, f.Position);
    f.WindowStart = f.Position;
    if (f.Mode == 1 && forWrite) {
        f.Valid = 0;
        return;
    }
    // A short read at the end of the file is not an error: with RecLen 10, 95 bytes read make
    // Valid 9.
    const std::int64_t bytes = readUpTo(f, f.Buffer.get(), std::int64_t(f.Capacity) * f.RecLen);
    f.Valid = bytes / f.RecLen; // a trailing partial record is not data
}

// Reads and writes pass Capacity, so any slot of the buffer counts; BlkEof passes Valid, so only
// slots holding data do. Valid -1 fails every test.
bool inWindow(const BlockFile& f, std::int64_t limit) {
    const std::int64_t slot = f.Position - f.WindowStart;
    return f.Valid >= 0 && slot >= 0 && slot < limit;
}

void closeHandle(BlockFile& f, std::optional<BlkIoError>& error) {
    if (f.File.Fd < 0) return;
    // The descriptor is gone after close() whatever it returns; EINTR is not a failure.
    if (::close(f.File.Fd) != 0 && errno != EINTR && !error) error.emplace(errno, f.File.Name, "close");
    f.File.Fd = -1;
    f.File.BytePos = 0;
}

void openHandle(BlockFile& f, int flags, const char* operation) {
    if (!f.Buffer) fail(f, operation, EINVAL);
    std::optional<BlkIoError> ignored;
    // Any previous descriptor is closed first, with its close error dropped, and the window is
    // reset, so a reopen starts at record 0.
    closeHandle(f, ignored);
    const QByteArray path = QFile::encodeName(f.File.Name);
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) fail(f, operation);
    f.File.Fd = fd;
    f.File.BytePos = 0;
    f.Position = 0;
    f.WindowStart = 1; // with Valid = -1: no window, the first transfer loads one
    f.Valid = -1;
}

} // namespace

BlkIoError::BlkIoError(int code, const QString& fileName, const char* operation)
    : std::runtime_error(describe(code, fileName, operation)), code_(code), fileName_(fileName) {}

BlockFile::~BlockFile() {
    if (File.Fd < 0 && !Buffer) return;
    try {
        BlkClose(*this);
    } catch (...) {
        // A destructor reports nothing; callers who need the error call BlkClose.
    }
}

void BlkInit(BlockFile& f, std::uint16_t recordCount, std::uint16_t recordLength) {
    if (recordLength == 0) fail(f, "init", EINVAL);
    std::uint32_t capacity = recordCount;
    // The product fits in 32 bits; 1000 records of 100 bytes make 100000, which exceeds the cap,
    // so capacity becomes 655 (65500 bytes). A record count of 0 is raised to 1.
    if (capacity * recordLength > 65535u) capacity = 65535u / recordLength;
    if (capacity == 0) capacity = 1;
    f.Buffer = std::make_unique<char[]>(capacity * recordLength);
    f.Capacity = std::uint16_t(capacity);
    f.RecLen = recordLength;
    f.OwnsBuffer = true;
    f.Dirty = false;
    f.Valid = -1;
    f.Position = 0;
    f.WindowStart = 0;
}

void BlkAssign(BlockFile& f, const QString& fileName) {
    f.File.Name = fileName;
}

void BlkReset(BlockFile& f) {
    // The window is flushed before openHandle resets it, since the records it holds would
    // otherwise be dropped unwritten.
    if (f.Dirty) BlkFlush(f);
    openHandle(f, O_RDWR, "open");
    f.Mode = 0;
}

void BlkRewrite(BlockFile& f) {
    f.Dirty = false;
    openHandle(f, O_RDWR | O_CREAT | O_TRUNC, "create");
    f.Mode = 1;
}

void BlkRead(BlockFile& f, void* destination) {
    requireOpen(f, "read");
    // A slot inside Capacity but past Valid does not reload: at the end of the data the same
    // window stays and the read throws.
    if (!inWindow(f, f.Capacity)) loadWindow(f, false);
    const std::int64_t slot = f.Position - f.WindowStart;
    // Beyond the last whole record there is no data to hand out.
    if (slot >= f.Valid) fail(f, "read", ENODATA);
    std::memcpy(destination, f.Buffer.get() + slot * f.RecLen, f.RecLen);
    ++f.Position;
}

void BlkWrite(BlockFile& f, const void* source) {
    requireOpen(f, "write");
    if (!inWindow(f, f.Capacity)) loadWindow(f, true);
    const std::int64_t slot = f.Position - f.WindowStart;
    f.Dirty = true;
    std::memcpy(f.Buffer.get() + slot * f.RecLen, source, f.RecLen);
    // Position moves one record at a time, so Valid grows without gaps and BlkFlush writes slots
    // 0..Valid-1 as one block.
    if (slot >= f.Valid) f.Valid = slot + 1;
    ++f.Position;
}

bool BlkEof(BlockFile& f) {
    requireOpen(f, "end-of-file test");
    // Inside the loaded data the answer is known without a system call; otherwise the file size
    // decides: size 95, RecLen 10 and Position 9 leave 5 bytes, so the result is true.
    if (inWindow(f, f.Valid)) return false;
    struct stat st;
    if (::fstat(f.File.Fd, &st) != 0) fail(f, "end-of-file test");
    return std::int64_t(st.st_size) - byteOffset(f, f.Position) < std::int64_t(f.RecLen);
}

void BlkFlush(BlockFile& f) {
    // A clean window is what the file already holds.
    if (!f.Dirty) return;
    if (f.Valid <= 0) {
        f.Dirty = false;
        return;
    }
    requireOpen(f, "write");
    seekToRecord(f, f.WindowStart);
    writeAll(f, f.Buffer.get(), f.Valid * f.RecLen); // on failure the records stay Dirty
    f.Dirty = false;
}

void BlkClose(BlockFile& f) {
    std::optional<BlkIoError> error;
    try {
        if (f.Dirty) BlkFlush(f);
    } catch (const BlkIoError& e) {
        error = e;
    }
    f.Dirty = false;
    // Once the buffer is freed, transfers fail with EINVAL until BlkInit runs again.
    f.Buffer.reset();
    f.OwnsBuffer = false;
    f.Valid = -1;
    closeHandle(f, error);
    if (error) throw *error;
}
