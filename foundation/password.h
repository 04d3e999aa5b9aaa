#pragma once
// One-byte XOR scrambling of the data files, and the packed-archive reader.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>
#include <cstdint>

class QIODevice;

// Key of the dictionary files, the game files and the packed archive.
inline constexpr std::uint8_t DictionaryKey = 0x5A;
// Key of the interface-language files and the credits text.
inline constexpr std::uint8_t LangFileKey = 0xA7;

// XOR of the first `length` bytes of `buffer` with `key`; length <= 0 changes nothing.
void XorBuffer(void* buffer, int length, std::uint8_t key);
inline void XorBuffer(QByteArray& buffer, std::uint8_t key) {
    XorBuffer(buffer.data(), int(buffer.size()), key);
}

// ---- The packed archive ("system.lib") ------------------------------------------------
// From its end backwards: 6 signature bytes, the int32 item count, then the directory of
// Count records of 288 bytes (scrambled as a whole); item data lies anywhere before it,
// each item scrambled on its own. Little-endian throughout.

// One directory record: Name (length-prefixed, at most 255 bytes) at 0, FileDate (double)
// at 256, Offset (int64) at 272, Size (int32) at 280; the other bytes are reserved.
struct ArchItemRec {
    QByteArray Name;     // 8-bit file name as stored; use it as a path only if IsPlainFileName
    double FileDate = 0; // OLE Automation date (days since 30 December 1899), local time
    qint64 Offset = 0;   // of the item's data in the archive
    qint32 Size = 0;     // byte count of the item's data
};
using DynArchItemRecArray = QVector<ArchItemRec>;

inline constexpr int ArchItemRecSize = 288;
inline constexpr int ArchNameMax = 255;
inline constexpr int ArchNameOffset = 0;
inline constexpr int ArchFileDateOffset = 256;
inline constexpr int ArchDataOffsetOffset = 272;
inline constexpr int ArchDataSizeOffset = 280;
inline constexpr int ArchMaxItems = 2970;
inline constexpr int ArchTrailerSize = 10; // Count and signature
inline constexpr char ArchSignature[6] = {0x05, char(0xA6), 'A', 'R', 'C', 'H'};

// The list of font faces the texts need, an item of the archive: 30-byte records, each a
// length-prefixed name of at most 29 bytes.
inline constexpr char FontListItemName[] = "FONTS.STR";
inline constexpr int FontListRecordSize = 30;
inline constexpr int FontNameMax = 29;

// Reads the directory; it is empty when the archive is missing, shorter than its trailer,
// has another signature, an item count below 0 or above 2970, or a directory larger than
// the file.
void ReadArchiveDirectory(std::uint8_t key, const QString& archivePath, DynArchItemRecArray& directory);
// The same on an open, seekable device.
void ReadArchiveDirectory(std::uint8_t key, QIODevice& archive, DynArchItemRecArray& directory);

// Index of the first item whose Name equals `name` exactly (case-sensitive), or -1.
int FindArchiveItem(const DynArchItemRecArray& directory, const QByteArray& name);

// The item's descrambled bytes: empty for a negative size or an offset outside the archive,
// fewer than Size when the archive ends earlier.
void ExtractArchiveItem(std::uint8_t key, const QString& archivePath, const ArchItemRec& item,
                        QByteArray& stream);
void ExtractArchiveItem(std::uint8_t key, QIODevice& archive, const ArchItemRec& item, QByteArray& stream);

// Writes the bytes as the file (a temporary file renamed into place), then dates it with the
// item's FileDate. False, with the reason logged, when the file could not be written.
bool SaveArchiveItem(const QString& filePath, const ArchItemRec& item, const QByteArray& stream);

// Sets the file's last-write time from an OLE Automation date in local time, at the 2-second
// resolution of DOS dates (years 1980 to 2107; other dates leave the file alone, as does a
// file that cannot be opened).
void SetFileDateTime(const QString& filePath, double dateTime);
// The time SetFileDateTime gives a file for that date; invalid outside the years 1980-2107.
QDateTime FileDateTimeOf(double dateTime);

// True when an item name can serve as a file name: not empty, no "/", "\" or NUL, no "..",
// not ".".
bool IsPlainFileName(const QByteArray& name);

// The face names of a "FONTS.STR" item, one per whole 30-byte record; a length byte above
// 29 counts as 29.
QList<QByteArray> ReadFontList(const QByteArray& data);
