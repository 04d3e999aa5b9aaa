/*
 * Reads pronunciations out of a part's sound file and checks such files for damage. ReadSound does
 * the bounds-checked reading and descrambling from any open device. LoadSound finds the part's
 * file through the vocabulary and hands it to ReadSound. SoundFileDamage checks only the header
 * and the index, and names any fault in words for the user.
 */
#include "engine/sounds.h"

#include "engine/vocldata.h"

#include "foundation/bytes.h"
#include "foundation/password.h"
#include "platform/system.h"

#include <QFile>
#include <QIODevice>

namespace {

// Seeks, then reads exactly `length` bytes; a short read counts as a failure, so callers never
// work on a partly filled buffer.
bool readAt(QIODevice& file, qint64 pos, char* out, qint64 length) {
    return file.seek(pos) && file.read(out, length) == length;
}

} // namespace

QByteArray ReadSound(QIODevice& file, std::int32_t k) {
    const qint64 size = file.size();
    if (size < SoundHeaderSize) return {};
    char header[SoundHeaderSize];
    if (!readAt(file, 0, header, SoundHeaderSize)) return {};
    const qint64 count = bytes::le32s(header + SoundCountOffset);
    if (k < 1 || k > count) return {};

    // Index entry k sits at 142 + 8·(k−1), so k = 3 starts at byte 158; the whole entry must end
    // within the file.
    const qint64 entryPos = SoundHeaderSize + qint64(SoundIndexEntrySize) * (k - 1);
    if (entryPos + SoundIndexEntrySize > size) return {};
    char entry[SoundIndexEntrySize];
    if (!readAt(file, entryPos, entry, SoundIndexEntrySize)) return {};
    XorBuffer(entry, SoundIndexEntrySize, DictionaryKey);
    const qint64 offset = bytes::le32s(entry);
    const qint64 length = bytes::le32s(entry + 4);

    // The sounds start after the whole index; count, offset and length are each at most 2^31,
    // so the sums below cannot overflow 64 bits.
    const qint64 pos = SoundHeaderSize + qint64(SoundIndexEntrySize) * count + offset;
    // The sound must lie wholly inside the file before anything is allocated: a 1000-byte file
    // with pos 900 and length 200 fails, since 200 > 100.
    if (length <= 0 || pos < 0 || pos > size || length > size - pos) return {};
    QByteArray sound(length, Qt::Uninitialized);
    if (!readAt(file, pos, sound.data(), length)) return {};
    XorBuffer(sound, DictionaryKey);
    return sound;
}

QString SoundFileDamage(const QString& path) {
    QFile file;
    if (const QString why = platform::openForReading(path, QStringLiteral("sound file"), file);
        !why.isEmpty())
        return why;
    if (!file.isOpen()) return {}; // no sound file
    char header[SoundHeaderSize];
    if (!readAt(file, 0, header, SoundHeaderSize))
        return QStringLiteral("the sound file header is cut short");
    const qint64 count = bytes::le32s(header + SoundCountOffset);
    if (count < 0) return QStringLiteral("its header counts %1 sounds").arg(count);
    // Only the header and the index are checked; no sound is read or descrambled here.
    if (SoundHeaderSize + qint64(SoundIndexEntrySize) * count > file.size())
        return QStringLiteral("the sound index is cut short: the header counts %1 sounds").arg(count);
    return {};
}

QByteArray LoadSound(const Vocabulary& vocabulary, int d, int partId, std::int32_t k) {
    // Part ids outside 0..255 cannot name a part file, so they load nothing.
    if (!vocabulary.IsDictionaryNumber(d) || partId < 0 || partId > 255) return {};
    const QString path = vocabulary.PartFilePath(d, partId, ".snd");
    if (path.isEmpty()) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return ReadSound(file, k);
}
