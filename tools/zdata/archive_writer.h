#pragma once
// The packed archive "system.lib" and its font list "FONTS.STR".
#include "foundation/password.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>

namespace zdata {

struct ArchiveEntry {
    QByteArray name;     // 8-bit file name, at most 255 bytes
    QByteArray data;     // the item's plain bytes
    double fileDate = 0; // OLE Automation date, local time (oleDate)
    // Fault injection: the directory states another offset or size than the data has.
    std::optional<qint64> offset;
    std::optional<qint32> size;
};

// The exact bytes of an archive: the items' data in order, each scrambled with `key`, then
// the scrambled directory, the item count and the signature. Empty, with *error set, when a
// name is longer than 255 bytes or there are more than 2970 items.
QByteArray buildArchive(const QVector<ArchiveEntry>& items, std::uint8_t key = DictionaryKey,
                        QString* error = nullptr);

// Replaces the item count of a built archive (fault injection).
void setArchiveCount(QByteArray& archive, std::int32_t count);

// A "FONTS.STR" item: one 30-byte record per face name. Empty, with *error set, when a name
// is longer than 29 bytes.
QByteArray buildFontList(const QList<QByteArray>& faceNames, QString* error = nullptr);
// One raw 30-byte record with any length byte and up to 29 bytes of text (fault injection).
QByteArray fontListRecord(std::uint8_t lengthByte, const QByteArray& text);

// A local date and time as an OLE Automation date (days since 30 December 1899).
double oleDate(const QDateTime& local);

} // namespace zdata
