#pragma once
// Fault injection for the edge tests: changes written data files in place. Every routine is
// false when the file cannot be read or written, or the offset lies outside it. Also files that
// the programs must refuse, written at test time.
#include "tools/zdata/formats.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>

namespace zdata::faults {

// Cuts the file to `size` bytes.
bool truncateFile(const QString& path, qint64 size);
// Appends `count` bytes of `fill`.
bool extendFile(const QString& path, qint64 count, char fill = '\0');
// Overwrites every byte of the file with 0, keeping its size.
bool zeroFill(const QString& path);

// Puts a little-endian value at a byte offset (offsets of zdata::layout name the fields). With
// `scrambled`, the value is XORed with DictionaryKey first, for fields inside scrambled blocks.
bool patch8(const QString& path, qint64 offset, std::uint8_t value, bool scrambled = false);
bool patch16(const QString& path, qint64 offset, std::uint16_t value, bool scrambled = false);
bool patch32(const QString& path, qint64 offset, std::uint32_t value, bool scrambled = false);
// Offset of field `field` of word entry `index` (0-based) in a ".wif" file (scrambled block).
inline qint64 wordEntryOffset(int index, int field = 0) {
    return layout::WordIndexHeaderSize + qint64(index) * layout::WordEntrySize + field;
}

// Gives the header of a ".wbf" part file another part id.
bool setPartHeaderId(const QString& partFile, std::uint8_t partId);
// Sets EntryCount of a ".wbf" part file header (too small or too large).
bool setEntryCount(const QString& partFile, std::int32_t count);
// Removes part `partId`'s ".wbf" (and ".snd") from `dictDir`.
bool removePartFile(const QString& dictDir, const QString& baseName, int partId);
// Writes "groups.dgi" with a trailing partial record of `trailing` bytes (1..4219).
bool writeGroupsWithTrailing(const QString& path, const QVector<DescriptorRec>& descriptors, int trailing);

// A picture file the game refuses: a JPEG of `image` in CMYK colours, stored as YCCK as print
// tools write it. Other picture readers show it; empty when it cannot be encoded.
QByteArray cmykJpeg(const QImage& image);

} // namespace zdata::faults
