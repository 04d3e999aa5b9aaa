#include "platform/bitmap.h"

#include "platform/jpeg.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <climits>

namespace platform {

namespace {

constexpr qint64 FileHeaderSize = 14;
// The info header sizes the reader takes: OS/2 1.x, Windows 3, OS/2 2.x, Windows 4 and 5.
constexpr quint32 CoreHeader = 12;
constexpr quint32 InfoHeader = 40;
constexpr quint32 Os2Header = 64;
constexpr quint32 V4Header = 108;
constexpr quint32 V5Header = 124;

enum Compression : quint32 { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };

// Pixels a run of two bytes paints at most.
constexpr qint64 MaxRun = 255;

struct Layout {
    qint64 width = 0;
    qint64 height = 0; // rows, whatever their order
    int bits = 0;
    quint32 compression = Rgb;
    qint64 colours = 0;    // entries of the colour table
    qint64 pixelStart = 0; // where the reader takes the pixel data from
};

quint16 le16(const uchar* p) {
    return qFromLittleEndian<quint16>(p);
}
quint32 le32(const uchar* p) {
    return qFromLittleEndian<quint32>(p);
}

// Reads the headers as Qt's reader does; false, with the reason, for anything it would misread.
bool readLayout(const QByteArray& bytes, Layout& out, QString& why) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < FileHeaderSize + 4 || p[0] != 'B' || p[1] != 'M') {
        why = QStringLiteral("not a bitmap file");
        return false;
    }
    const quint32 dataOffset = le32(p + 10);
    const quint32 infoSize = le32(p + 14);
    if (infoSize != CoreHeader && infoSize != InfoHeader && infoSize != Os2Header && infoSize != V4Header &&
        infoSize != V5Header) {
        why = QStringLiteral("a bitmap header of %1 bytes is not one of the kinds read").arg(infoSize);
        return false;
    }
    if (size < FileHeaderSize + qint64(infoSize)) {
        why = QStringLiteral("the bitmap header is cut short");
        return false;
    }
    const uchar* info = p + FileHeaderSize;
    qint64 width = 0, height = 0;
    int planes = 0;
    quint32 colours = 0;
    Layout l;
    if (infoSize == CoreHeader) {
        width = qint16(le16(info + 4));
        height = qint16(le16(info + 6));
        planes = le16(info + 8);
        l.bits = le16(info + 10);
    } else {
        width = qint32(le32(info + 4));
        height = qint32(le32(info + 8));
        planes = le16(info + 12);
        l.bits = le16(info + 14);
        l.compression = le32(info + 16);
        colours = le32(info + 32);
    }
    const int b = l.bits;
    const bool depthKnown = b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32;
    const bool compressionKnown = l.compression == Rgb || (l.compression == Rle8 && b == 8) ||
                                  (l.compression == Rle4 && b == 4) ||
                                  (l.compression == BitFields && (b == 16 || b == 32));
    if (planes != 1 || !depthKnown || !compressionKnown) {
        why = QStringLiteral("a bitmap of %1 bits per pixel in compression %2 is not one of the kinds read")
                  .arg(b)
                  .arg(l.compression);
        return false;
    }
    l.width = width;
    l.height = height < 0 ? -height : height;
    if (!PictureSizeAllowed(l.width, l.height)) {
        why = QStringLiteral("a bitmap of %1 x %2 pixels is too large").arg(width).arg(height);
        return false;
    }
    // The reader takes the colour masks and the colour table right behind the info header, and
    // the pixels from the data offset, or right behind the table when the offset points before it.
    const qint64 masks = infoSize < V4Header && l.compression == BitFields ? 12 : 0;
    qint64 table = 0;
    if (b <= 8) {
        const qint64 entries = colours != 0 ? qint64(colours) : qint64(1) << b;
        if (entries > 256) {
            why = QStringLiteral("a colour table of %1 entries is too long").arg(entries);
            return false;
        }
        table = entries * (infoSize == CoreHeader ? 3 : 4);
        l.colours = entries;
    }
    l.pixelStart = std::max<qint64>(dataOffset, FileHeaderSize + infoSize + masks + table);
    out = l;
    return true;
}

// The least number of pixel bytes that can fill the picture.
qint64 leastPixelBytes(const Layout& l) {
    if (l.compression == Rle8 || l.compression == Rle4)
        return 2 * l.height * ((l.width + MaxRun - 1) / MaxRun);
    const qint64 row = (l.width * l.bits + 31) / 32 * 4;
    return row * l.height;
}

} // namespace

bool DecodeBitmap(const QByteArray& bytes, QImage& image, QString* error) {
    auto fail = [error](const QString& message) {
        if (error) *error = message;
        return false;
    };
    Layout layout;
    QString why;
    if (!readLayout(bytes, layout, why)) return fail(why);
    const qint64 present = std::max<qint64>(0, bytes.size() - layout.pixelStart);
    const qint64 needed = leastPixelBytes(layout);
    if (present < needed)
        return fail(QStringLiteral("the pixels of a %1 x %2 bitmap need %3 bytes, the file holds %4")
                        .arg(layout.width)
                        .arg(layout.height)
                        .arg(needed)
                        .arg(present));

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    QImage out;
    // The reader paints run-length pixels into the picture it is given when that has the size and
    // format it would make, and leaves the pixels that escapes skip as they are: they are given
    // colour 0 beforehand, never left to what the memory held.
    const bool runLength = layout.compression == Rle8 || layout.compression == Rle4;
    const uchar* prepared = nullptr;
    if (runLength) {
        out = QImage(int(layout.width), int(layout.height), QImage::Format_Indexed8);
        if (out.isNull())
            return fail(
                QStringLiteral("no memory for a %1 x %2 picture").arg(layout.width).arg(layout.height));
        out.setColorCount(int(layout.colours));
        out.fill(0);
        prepared = out.constBits();
    }
    if (!reader.read(&out)) return fail(reader.errorString());
    if (runLength && out.constBits() != prepared)
        return fail(QStringLiteral("the run-length bitmap was not decoded into its prepared picture"));
    if (out.size() != QSize(int(layout.width), int(layout.height)))
        return fail(QStringLiteral("the bitmap decodes to another size than it declares"));
    image = out.convertToFormat(QImage::Format_RGB32);
    return true;
}

} // namespace platform
