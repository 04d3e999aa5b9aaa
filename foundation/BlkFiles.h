#pragma once
// Buffered, record-at-a-time access to files of fixed-size records: a window of up to
// 65535 bytes over the file, so that a sequential pass costs one system call per window.
// Calling order: BlkInit, BlkAssign, BlkRewrite or BlkReset, then BlkWrite, or BlkEof and
// BlkRead, then BlkClose. File errors throw BlkIoError.
#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>

// A failed file operation of a block file, with the system error (errno) and the file name.
class BlkIoError : public std::runtime_error {
public:
    BlkIoError(int code, const QString& fileName, const char* operation);
    int code() const { return code_; }
    const QString& fileName() const { return fileName_; }

private:
    int code_;
    QString fileName_;
};

// The file under a block file: its name and, while open, the descriptor and the byte
// position of the descriptor (kept here so that sequential transfers never seek).
struct BlockFileHandle {
    QString Name;
    int Fd = -1;
    std::int64_t BytePos = 0;
};

// Caller-owned; one thread at a time. Positions are record numbers from 0.
struct BlockFile {
    std::uint8_t Mode = 0; // 0 after BlkReset (read and update), 1 after BlkRewrite (new file)
    BlockFileHandle File;
    std::uint16_t RecLen = 0;
    std::unique_ptr<char[]> Buffer; // Capacity x RecLen bytes
    std::uint16_t Capacity = 0;
    std::int64_t Valid = -1;      // records of the window holding data; -1 = no window loaded
    std::int64_t Position = 0;    // record that the next transfer reads or writes
    std::int64_t WindowStart = 0; // record held in the first buffer slot
    bool Dirty = false;
    bool OwnsBuffer = false;

    BlockFile() = default;
    BlockFile(const BlockFile&) = delete;
    BlockFile& operator=(const BlockFile&) = delete;
    // Writes back what is still buffered and closes the file, ignoring errors.
    ~BlockFile();
};

// Capacity := recordCount, capped to 65535 bytes of buffer and at least 1. A record length
// of 0 throws BlkIoError (EINVAL).
void BlkInit(BlockFile& f, std::uint16_t recordCount, std::uint16_t recordLength);
void BlkAssign(BlockFile& f, const QString& fileName);
// Opens the existing file for reading and updating at record 0.
void BlkReset(BlockFile& f);
// Creates the file, or truncates an existing one, at record 0; buffered records are dropped.
void BlkRewrite(BlockFile& f);
// Copies the record at Position (RecLen bytes) and advances. Reading where no whole record
// is left throws BlkIoError (ENODATA).
void BlkRead(BlockFile& f, void* destination);
// Stores RecLen bytes at Position and advances.
void BlkWrite(BlockFile& f, const void* source);
// True when fewer than a whole record is left from Position on.
bool BlkEof(BlockFile& f);
// Writes the window's records back when it holds unwritten ones.
void BlkFlush(BlockFile& f);
// Flushes, frees the buffer and closes the file; when the flush or the close fails, the
// buffer is freed and the file closed all the same before the error is thrown.
void BlkClose(BlockFile& f);
