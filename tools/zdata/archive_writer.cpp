/*
 * Builds the byte images of a packed archive and of a font list. buildArchive appends each item's
 * data scrambled with the key, then fills one fixed-size directory record per item and scrambles
 * the whole directory in one pass, and ends with an unscrambled trailer that holds the count and
 * the signature. Offsets default to the running output size, so they count from the archive's
 * first byte. setArchiveCount patches that trailer afterwards, and oleDate gives the value stored
 * as each item's date.
 */
#include "tools/zdata/archive_writer.h"

#include "foundation/bytes.h"

#include <cstring>

namespace zdata {

QByteArray buildArchive(const QVector<ArchiveEntry>& items, std::uint8_t key, QString* error) {
    // The item limit is checked before any bytes are built, so an oversized list yields an empty
    // result and no partial archive.
    if (items.size() > ArchMaxItems) {
        if (error)
            *error = QStringLiteral("an archive holds at most %1 items, not %2")
                         .arg(ArchMaxItems)
                         .arg(items.size());
        return {};
    }
    QByteArray out;
    // The directory is zero-filled, so any record bytes the puts below do not write stay zero.
    QByteArray directory(items.size() * ArchItemRecSize, '\0');
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ArchiveEntry& item = items[i];
        char* rec = directory.data() + i * ArchItemRecSize;
        // A name that does not fit makes the whole build fail and discards the items already laid
        // out.
        if (!bytes::putShortString(rec + ArchNameOffset, ArchNameMax, item.name)) {
            if (error)
                *error = QStringLiteral("item name longer than %1 bytes: %2")
                             .arg(ArchNameMax)
                             .arg(QString::fromLatin1(item.name));
            return {};
        }
        bytes::putLeDouble(rec + ArchFileDateOffset, item.fileDate);
        // By default the offset is the output size before this item's data is appended. For
        // example, items of 10 and 20 bytes get offsets 0 and 10. An override is written as given.
        bytes::putLe64(rec + ArchDataOffsetOffset, quint64(item.offset.value_or(out.size())));
        // A size override goes into the directory only; the full data is still appended below.
        bytes::putLe32(rec + ArchDataSizeOffset, quint32(item.size.value_or(std::int32_t(item.data.size()))));
        // XorBuffer works in place and item is const, so a copy is scrambled.
        QByteArray data = item.data;
        XorBuffer(data, key);
        out += data;
    }
    // The directory is scrambled only after every record is filled, and the trailer that follows
    // stays plain.
    XorBuffer(directory, key);
    out += directory;
    QByteArray trailer(ArchTrailerSize, '\0');
    bytes::putLe32(trailer.data(), quint32(items.size()));
    std::memcpy(trailer.data() + 4, ArchSignature, sizeof ArchSignature);
    out += trailer;
    return out;
}

void setArchiveCount(QByteArray& archive, std::int32_t count) {
    // A buffer shorter than a trailer is left unchanged. Otherwise the count's 4 bytes at the
    // trailer's start are overwritten.
    if (archive.size() < ArchTrailerSize) return;
    bytes::putLe32(archive.data() + archive.size() - ArchTrailerSize, quint32(count));
}

QByteArray buildFontList(const QList<QByteArray>& faceNames, QString* error) {
    QByteArray out;
    for (const QByteArray& name : faceNames) {
        if (name.size() > FontNameMax) {
            if (error)
                *error = QStringLiteral("font face name longer than %1 bytes: %2")
                             .arg(FontNameMax)
                             .arg(QString::fromLatin1(name));
            return {};
        }
        // The length byte is the true name size, which the check above keeps within FontNameMax.
        out += fontListRecord(std::uint8_t(name.size()), name);
    }
    return out;
}

QByteArray fontListRecord(std::uint8_t lengthByte, const QByteArray& text) {
    QByteArray rec(FontListRecordSize, '\0');
    rec[0] = char(lengthByte);
    // At most FontNameMax bytes are copied after the length byte and the rest stays zero, so the
    // length byte may disagree with the text actually stored.
    std::memcpy(rec.data() + 1, text.constData(), size_t(std::min<qsizetype>(text.size(), FontNameMax)));
    return rec;
}

double oleDate(const QDateTime& local) {
    // The value is converted to local time first, so its date and time of day are local ones. For
    // example, 31 December 1899 at noon gives 1 day + 43200000 / 86400000 = 1.5.
    const QDateTime t = local.toLocalTime();
    const qint64 days = QDate(1899, 12, 30).daysTo(t.date());
    return double(days) + double(t.time().msecsSinceStartOfDay()) / 86400000.0;
}

} // namespace zdata
