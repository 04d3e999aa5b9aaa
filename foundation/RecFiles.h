#pragma once
// Whole-file write and fixed-size record reads. Failures are results, never exceptions.
#include <QByteArray>
#include <QString>
#include <cstdint>

class QFile;

// The temporary copy that WriteWholeFile writes beside a file before it takes the file's place is
// named "<file name>" + SaveCopyInfix + six letters. A copy left by a process that was ended
// part-way can so be told from any file of the user's, such as "<file name>.backup".
inline constexpr char SaveCopyInfix[] = ".zorvsave-";

// The file that WriteWholeFile(`fileName`) writes, as an absolute path: a symbolic link is followed
// link by link to its final target, whether that exists yet or not (its save copy is made beside
// it); anything else is the file itself. Empty when the links go round in a loop.
QString WholeFileTarget(const QString& fileName);

// Writes the buffer as the whole file (temporary copy renamed over the old one, which keeps its
// permissions; a link is written through to its final target, WholeFileTarget; written in place
// where the folder refuses a temporary file). An existing file that may not be written is left
// alone. Bytes written, or -1 with the old file intact and the reason in `error` when one is given.
qint64 WriteWholeFile(const void* buffer, qint64 count, const QString& fileName, QString* error = nullptr);
inline qint64 WriteWholeFile(const QByteArray& data, const QString& fileName, QString* error = nullptr) {
    return WriteWholeFile(data.constData(), data.size(), fileName, error);
}
// File size div record size; 0 when the file cannot be opened or recordSize <= 0.
qint64 RecordCount(const QString& fileName, qint64 recordSize);
// n >= 0: record number n; n < 0: the byte offset -n. True when exactly recordSize bytes were read.
bool ReadRecord(qint64 n, const QString& fileName, qint64 recordSize, void* buffer);
// Reads `size` bytes at a byte offset; fails on a negative offset or size.
bool ReadAt(const QString& fileName, qint64 offset, qint64 size, void* buffer);
// Reads `size` bytes at `offset` into a new array, after checking them against the file size.
// Empty array (and false in *ok) when they do not lie inside the file.
QByteArray ReadBytesAt(const QString& fileName, qint64 offset, qint64 size, bool* ok = nullptr);
// The same on an open file that the caller owns; neither opens nor closes it.
qint64 RecordCountOfHandle(QFile& file, qint64 recordSize);
bool ReadRecordOfHandle(qint64 n, QFile& file, qint64 recordSize, void* buffer);
