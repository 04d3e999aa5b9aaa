#pragma once
// Whole-file write and fixed-size record reads. Failures are results, never exceptions.
#include "platform/system.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

class QFile;

// The file that WriteWholeFile writes: platform::wholeFileTarget.
inline QString WholeFileTarget(const QString& fileName) {
    return platform::wholeFileTarget(fileName);
}

// Writes the buffer as the whole file through a temporary copy: platform::writeWholeFile.
inline qint64 WriteWholeFile(const void* buffer, qint64 count, const QString& fileName,
                             QString* error = nullptr) {
    return platform::writeWholeFile(buffer, count, fileName, error);
}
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
