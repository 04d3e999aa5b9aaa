/*
 * Changes data files in place at byte offsets and writes deliberately malformed files for tests.
 * patch8, patch16 and patch32 encode their value little-endian and hand it to patchBytes, which
 * can XOR the bytes with DictionaryKey. patchBytes overwrites only when the whole value lies
 * inside the existing file. The part-level helpers name their fields through layout offsets and
 * partFileName. cmykJpeg inverts an image into CMYK inks and compresses it with TurboJPEG.
 */
#include "tools/zdata/faults.h"

#include "foundation/bytes.h"
#include "foundation/password.h"

#include <QDir>
#include <QFile>

#include <turbojpeg.h>

#include <memory>

namespace zdata::faults {

namespace {

bool patchBytes(const QString& path, qint64 offset, const char* data, int size, bool scrambled) {
    QFile f(path);
    // The range check keeps writes from growing the file: a 4-byte patch at offset size - 3 is
    // refused.
    if (!f.open(QIODevice::ReadWrite) || offset < 0 || offset + size > f.size()) return false;
    QByteArray b(data, size);
    if (scrambled) XorBuffer(b, DictionaryKey);
    return f.seek(offset) && f.write(b) == size;
}

} // namespace

bool truncateFile(const QString& path, qint64 size) {
    QFile f(path);
    // Only shrinking, or keeping the current size, is allowed. A size above the current length
    // fails instead of growing the file.
    return f.exists() && size >= 0 && size <= f.size() && f.resize(size);
}

bool extendFile(const QString& path, qint64 count, char fill) {
    QFile f(path);
    // Append mode creates a missing file. A count of 0 writes nothing and succeeds.
    if (count < 0 || !f.open(QIODevice::Append)) return false;
    return f.write(QByteArray(count, fill)) == count;
}

bool zeroFill(const QString& path) {
    QFile f(path);
    const qint64 size = f.size();
    // The write starts at offset 0 and covers exactly the old length, so the size does not change.
    return f.exists() && f.open(QIODevice::ReadWrite) && f.write(QByteArray(size, '\0')) == size;
}

bool patch8(const QString& path, qint64 offset, std::uint8_t value, bool scrambled) {
    const char b = char(value);
    return patchBytes(path, offset, &b, 1, scrambled);
}

bool patch16(const QString& path, qint64 offset, std::uint16_t value, bool scrambled) {
    char b[2];
    // Little-endian: 0x1234 is stored as 34 12.
    bytes::putLe16(b, value);
    return patchBytes(path, offset, b, 2, scrambled);
}

bool patch32(const QString& path, qint64 offset, std::uint32_t value, bool scrambled) {
    char b[4];
    bytes::putLe32(b, value);
    return patchBytes(path, offset, b, 4, scrambled);
}

bool setPartHeaderId(const QString& partFile, std::uint8_t partId) {
    // The part id in the part header is written as a plain byte, without scrambling.
    return patch8(partFile, layout::PartPartId, partId);
}

bool setEntryCount(const QString& partFile, std::int32_t count) {
    // The count is reinterpreted as unsigned, so negative values keep their two's-complement
    // bytes: -1 is stored as FF FF FF FF.
    return patch32(partFile, layout::PartEntryCount, std::uint32_t(count));
}

bool removePartFile(const QString& dictDir, const QString& baseName, int partId) {
    QDir dir(dictDir);
    // The result reflects only the .wbf removal. The .snd file is removed when present, and its
    // absence is ignored.
    const bool removed = dir.remove(partFileName(baseName, partId));
    dir.remove(partFileName(baseName, partId, ".snd"));
    return removed;
}

bool writeGroupsWithTrailing(const QString& path, const QVector<DescriptorRec>& descriptors, int trailing) {
    // Zero trailing bytes, or a whole record, are refused here, even though groupsFile itself
    // accepts 0.
    if (trailing < 1 || trailing >= layout::DescriptorSize) return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray data = groupsFile(descriptors, trailing);
    return f.write(data) == data.size();
}

QByteArray cmykJpeg(const QImage& image) {
    // RGB888 gives three bytes per pixel in R, G, B order, which the loop indexes as 3 * x.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int w = rgb.width(), h = rgb.height();
    if (w <= 0 || h <= 0) return {};
    // Inks of the colours: no black, each ink the complement of its light.
    QByteArray inks(qsizetype(w) * h * 4, '\0');
    for (int y = 0; y < h; ++y) {
        const uchar* from = rgb.constScanLine(y);
        auto* to = reinterpret_cast<uchar*>(inks.data()) + qsizetype(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            to[4 * x] = uchar(255 - from[3 * x]);
            to[4 * x + 1] = uchar(255 - from[3 * x + 1]);
            to[4 * x + 2] = uchar(255 - from[3 * x + 2]);
            // The fourth channel is always 0.
            to[4 * x + 3] = 0;
        }
    }
    // The unique_ptr calls tjDestroy on every return path.
    const std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitCompress(), tjDestroy);
    if (!handle) return {};
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // A pitch of 0 tells TurboJPEG that rows are packed at w * 4 bytes. TJSAMP_444 keeps full
    // chroma resolution, and the quality is 90.
    const int failed = tjCompress2(handle.get(), reinterpret_cast<const unsigned char*>(inks.constData()), w,
                                   0, h, TJPF_CMYK, &jpeg, &size, TJSAMP_444, 90, 0);
    QByteArray out;
    if (!failed) out = QByteArray(reinterpret_cast<const char*>(jpeg), qsizetype(size));
    // The result is copied into out before the TurboJPEG buffer is freed, and the free runs
    // whether or not compression succeeded.
    tjFree(jpeg);
    return out;
}

} // namespace zdata::faults
