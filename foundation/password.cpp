/*
 * Reads a packed archive whose directory sits at its end, extracts items descrambled with a
 * one-byte XOR key, and writes items out as dated files. The directory is read backwards: the
 * trailer's count and signature first, then the count records before them, each decoded into an
 * ArchItemRec whose Offset and Size drive ExtractArchiveItem. The path overloads open the file and
 * pass it to the device overloads. SaveArchiveItem dates a committed file through SetFileDateTime,
 * which converts the stored date with FileDateTimeOf; ReadFontList splits a font-list item into
 * names.
 */
#include "foundation/password.h"

// XOR with the same key twice restores the bytes, so one routine both scrambles and descrambles.
void XorBuffer(void* buffer, int length, std::uint8_t key) {
    auto* p = static_cast<unsigned char*>(buffer);
    for (int i = 0; i < length; ++i)
        p[i] ^= key;
}

#include "foundation/bytes.h"

#include <QDate>
#include <QFile>
#include <QSaveFile>
#include <QTime>
#include <QtDebug>

#include <cmath>
#include <cstring>

void ReadArchiveDirectory(std::uint8_t key, QIODevice& archive, DynArchItemRecArray& directory) {
    directory.clear();
    // A sequential device cannot seek to the trailer, so it gives an empty directory.
    if (!archive.isOpen() || !archive.isReadable() || archive.isSequential()) return;
    const qint64 size = archive.size();
    if (size < ArchTrailerSize) return;
    if (!archive.seek(size - ArchTrailerSize)) return;
    const QByteArray trailer = archive.read(ArchTrailerSize);
    if (trailer.size() != ArchTrailerSize) return;
    // The count is the trailer's first 4 bytes, the signature its last 6.
    if (std::memcmp(trailer.constData() + 4, ArchSignature, sizeof ArchSignature) != 0) return;
    const qint64 count = bytes::le32s(trailer.constData());
    if (count < 0 || count > ArchMaxItems) return;
    // Three items give 864 bytes, read from size - 10 - 864.
    const qint64 blockSize = count * ArchItemRecSize;
    // A block reaching before the file's start leaves the directory empty.
    if (blockSize + ArchTrailerSize > size) return;
    if (!archive.seek(size - ArchTrailerSize - blockSize)) return;
    QByteArray block = archive.read(blockSize);
    if (block.size() != blockSize) return;
    // The whole block is descrambled at once, before any record is decoded.
    XorBuffer(block, key);

    directory.reserve(int(count));
    for (qint64 i = 0; i < count; ++i) {
        const char* rec = block.constData() + i * ArchItemRecSize;
        ArchItemRec item;
        item.Name = bytes::shortString(rec + ArchNameOffset, ArchNameMax);
        item.FileDate = bytes::leDouble(rec + ArchFileDateOffset);
        item.Offset = bytes::le64s(rec + ArchDataOffsetOffset);
        item.Size = bytes::le32s(rec + ArchDataSizeOffset);
        directory.append(item);
    }
}

void ReadArchiveDirectory(std::uint8_t key, const QString& archivePath, DynArchItemRecArray& directory) {
    directory.clear();
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly)) return;
    ReadArchiveDirectory(key, file, directory);
}

int FindArchiveItem(const DynArchItemRecArray& directory, const QByteArray& name) {
    for (int i = 0; i < directory.size(); ++i)
        if (directory[i].Name == name) return i;
    return -1;
}

void ExtractArchiveItem(std::uint8_t key, QIODevice& archive, const ArchItemRec& item, QByteArray& stream) {
    stream.clear();
    if (!archive.isOpen() || !archive.isReadable() || archive.isSequential()) return;
    const qint64 size = archive.size();
    // Checked against the archive before anything is allocated: the stored offset and size
    // come from outside.
    if (item.Size <= 0 || item.Offset < 0 || item.Offset >= size) return;
    // Clips at the archive's end: offset 1000 and Size 500 in a 1200-byte archive give 200 bytes.
    const qint64 count = std::min<qint64>(item.Size, size - item.Offset);
    if (!archive.seek(item.Offset)) return;
    stream = archive.read(count);
    // Each item is descrambled on its own, from its first byte.
    XorBuffer(stream, key);
}

void ExtractArchiveItem(std::uint8_t key, const QString& archivePath, const ArchItemRec& item,
                        QByteArray& stream) {
    stream.clear();
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly)) return;
    ExtractArchiveItem(key, file, item, stream);
}

bool SaveArchiveItem(const QString& filePath, const ArchItemRec& item, const QByteArray& stream) {
    QSaveFile file(filePath);
    // Unbuffered, so a short write shows in the count instead of being lost at commit.
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(stream) == stream.size();
    // Cancelling makes the commit below fail, so the target is never replaced by a partial file.
    if (!ok) file.cancelWriting();
    ok = ok && file.commit();
    if (!ok) {
        qWarning().noquote()
            << QStringLiteral("Cannot create file \"%1\". %2").arg(filePath, file.errorString());
        return false;
    }
    // Dated only after a successful commit, when the file exists.
    SetFileDateTime(filePath, item.FileDate);
    return true;
}

QDateTime FileDateTimeOf(double dateTime) {
    // Days since 30 December 1899; the fraction is the time of day. Rounded to the
    // millisecond first, then down to the even second of DOS dates.
    constexpr double MsPerDay = 86400000.0;
    // The 100000-day cap keeps the millisecond product small before llround; later dates lie past
    // 2107 anyway.
    if (!std::isfinite(dateTime) || dateTime < 0 || dateTime > 100000) return {};
    // 36526.5 gives 3155889600000 ms: 36526 days and 43200000 ms, so 1 January 2000, 12:00:00.
    const qint64 totalMs = std::llround(dateTime * MsPerDay);
    const qint64 days = totalMs / qint64(MsPerDay);
    const qint64 msOfDay = totalMs % qint64(MsPerDay);
    const QDate date = QDate(1899, 12, 30).addDays(days);
    if (date.year() < 1980 || date.year() > 2107) return {};
    // Clearing the low bit rounds odd seconds down: 43201 becomes 43200.
    const int seconds = int(msOfDay / 1000) & ~1;
    return QDateTime(date, QTime(0, 0).addSecs(seconds), Qt::LocalTime);
}

void SetFileDateTime(const QString& filePath, double dateTime) {
    const QDateTime when = FileDateTimeOf(dateTime);
    if (!when.isValid()) return;
    QFile file(filePath);
    // ExistingOnly keeps a missing file from being created.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) return;
    file.setFileTime(when, QFileDevice::FileModificationTime);
}

bool IsPlainFileName(const QByteArray& name) {
    // Any "..", even inside a name such as "a..ttf", rejects it.
    return !name.isEmpty() && name != "." && !name.contains("..") && !name.contains('/') &&
           !name.contains('\\') && !name.contains('\0');
}

QList<QByteArray> ReadFontList(const QByteArray& data) {
    QList<QByteArray> names;
    // Whole records only: 65 bytes give two names and the last 5 bytes are ignored.
    for (qsizetype at = 0; at + FontListRecordSize <= data.size(); at += FontListRecordSize)
        names.append(bytes::shortString(data.constData() + at, FontNameMax));
    return names;
}
