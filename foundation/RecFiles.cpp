#include "foundation/RecFiles.h"

#include <QFile>

#include <limits>

namespace {

// Byte offset of record n (n >= 0) or the byte offset -n (n < 0); false on overflow.
bool recordOffset(qint64 n, qint64 recordSize, qint64& offset) {
    if (n >= 0) return !__builtin_mul_overflow(n, recordSize, &offset);
    if (n == std::numeric_limits<qint64>::min()) return false;
    offset = -n;
    return true;
}

// Reads exactly `size` bytes at `offset` of an open file; the bytes read stay in the buffer.
bool readExactly(QFile& file, qint64 offset, qint64 size, void* buffer) {
    if (!file.isSequential() && offset > file.size()) return false; // nothing there to read
    if (!file.seek(offset) || file.pos() != offset) return false;
    return file.read(static_cast<char*>(buffer), size) == size;
}

} // namespace

qint64 RecordCount(const QString& fileName, qint64 recordSize) {
    if (recordSize <= 0) return 0;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return file.size() / recordSize;
}

bool ReadRecord(qint64 n, const QString& fileName, qint64 recordSize, void* buffer) {
    qint64 offset = 0;
    if (recordSize <= 0 || !buffer || !recordOffset(n, recordSize, offset)) return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return readExactly(file, offset, recordSize, buffer);
}

bool ReadAt(const QString& fileName, qint64 offset, qint64 size, void* buffer) {
    if (offset < 0 || size < 0 || (size > 0 && !buffer)) return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    if (size == 0) return offset <= file.size();
    return readExactly(file, offset, size, buffer);
}

QByteArray ReadBytesAt(const QString& fileName, qint64 offset, qint64 size, bool* ok) {
    if (ok) *ok = false;
    if (offset < 0 || size < 0) return {};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const qint64 fileSize = file.size();
    // Checked against the file before anything is allocated: sizes come from data files.
    if (offset > fileSize || size > fileSize - offset) return {};
    QByteArray data(size, Qt::Uninitialized);
    if (size > 0 && !readExactly(file, offset, size, data.data())) return {};
    if (ok) *ok = true;
    return data;
}

qint64 RecordCountOfHandle(QFile& file, qint64 recordSize) {
    if (recordSize <= 0 || !file.isOpen()) return 0;
    return file.size() / recordSize;
}

bool ReadRecordOfHandle(qint64 n, QFile& file, qint64 recordSize, void* buffer) {
    qint64 offset = 0;
    if (recordSize <= 0 || !buffer || !file.isOpen() || !recordOffset(n, recordSize, offset)) return false;
    return readExactly(file, offset, recordSize, buffer);
}
