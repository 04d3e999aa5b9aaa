#pragma once
// A file under the system's own calls, for the few places that move large blocks without a
// buffer of Qt's in between (the external sort, the index build and the index readers). Reads and
// writes go on over interrupted and partial transfers until they are whole. Failures are results
// (false, -1), never exceptions: error() keeps the system error (errno) of the last one and
// errorString() its text.
#include <QString>

#include <cstddef>
#include <cstdint>

class RawFile {
public:
    RawFile() = default;
    // Closes the file, ignoring errors; callers who need the error call close().
    ~RawFile();
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    // Opens an existing file for reading; a file open before is closed first.
    bool openRead(const QString& fileName);
    // Creates the file, or empties an existing one, for writing.
    bool create(const QString& fileName);
    // False when the system reports a failure; the file is closed all the same.
    bool close();
    bool isOpen() const { return fd_ >= 0; }

    // Bytes of the open file; -1 when it cannot be told or the file is not a regular file.
    std::int64_t size() const;
    // Moves to a byte offset from the start.
    bool seek(std::int64_t offset);
    // Reads up to `size` bytes from the current offset, fewer only at the end of the file. The
    // count read, or -1 on an error.
    std::int64_t read(void* buffer, std::size_t size);
    // Writes all `size` bytes at the current offset; a write that stores nothing (a full disk)
    // fails with ENOSPC.
    bool write(const void* buffer, std::size_t size);
    // Reads exactly `size` bytes at a byte offset without moving the current offset; false when
    // fewer are there, or on a negative offset.
    bool readAt(std::int64_t offset, void* buffer, std::size_t size) const;

    // The system error of the last failure, 0 when none failed yet.
    int error() const { return error_; }
    QString errorString() const;

    // Writes the file's contents through to the disk.
    static bool syncFile(const QString& fileName);
    // Writes a folder's entries (names renamed or removed in it) through to the disk.
    static bool syncFolder(const QString& folder);
    // Renames `from` to `to`, replacing an existing `to` in one step.
    static bool renameOver(const QString& from, const QString& to);

private:
    bool open(const QString& fileName, int flags);
    bool fail(int code) const;
    std::int64_t failCount(int code) const;

    int fd_ = -1;
    mutable int error_ = 0;
};
