/*
 * Produces the uncompressed 24-bit BMP bytes the data files store for pictures. makePicture reads
 * a source's picture text and either draws a tile (drawTile, then bmp24) or loads a file. A file
 * that isBmp24 accepts is kept as it is, and any other is decoded by decodePictureFile and
 * re-encoded by bmp24. guiRunning decides whether tiles get their letters.
 */
#include "tools/zdata/pictures.h"

#include "foundation/bytes.h"
#include "platform/bitmap.h"
#include "platform/jpeg.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>

namespace zdata {

// Writes the 14-byte file header and 40-byte info header, then bottom-up rows in BGR order, each
// padded to a multiple of 4. A width of 5 gives 15 bytes of pixels and a 16-byte row. The
// compression field stays 0 from the zero fill.
QByteArray bmp24(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const int w = image.width(), h = image.height();
    const int row = (w * 3 + 3) & ~3;
    const int dataSize = row * h;
    QByteArray out(54 + dataSize, '\0');
    char* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    bytes::putLe32(p + 2, std::uint32_t(out.size()));
    bytes::putLe32(p + 10, 54);
    bytes::putLe32(p + 14, 40);
    bytes::putLe32(p + 18, std::uint32_t(w));
    bytes::putLe32(p + 22, std::uint32_t(h));
    bytes::putLe16(p + 26, 1);
    bytes::putLe16(p + 28, 24);
    bytes::putLe32(p + 34, std::uint32_t(dataSize));
    bytes::putLe32(p + 38, 2835); // 72 dpi
    bytes::putLe32(p + 42, 2835);
    for (int y = 0; y < h; ++y) {
        const uchar* src = image.constScanLine(h - 1 - y);
        char* dst = p + 54 + y * row;
        for (int x = 0; x < w; ++x) {
            dst[3 * x] = char(src[3 * x + 2]);
            dst[3 * x + 1] = char(src[3 * x + 1]);
            dst[3 * x + 2] = char(src[3 * x]);
        }
    }
    return out;
}

// Accepts top-down files (negative height) and info headers longer than 40 bytes. The size field
// must equal the byte count exactly, and the pixel data from its offset must fit. For width 10 and
// height -4, rows are 32 bytes and 128 bytes are needed; *height receives 4.
bool isBmp24(const QByteArray& b, int* width, int* height) {
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    const char* p = b.constData();
    const std::int32_t w = bytes::le32s(p + 18), h = bytes::le32s(p + 22);
    if (bytes::le32(p + 14) < 40 || bytes::le16(p + 28) != 24 || bytes::le32(p + 30) != 0) return false;
    if (w <= 0 || h == 0 || w > 65535 || h > 65535 || h < -65535) return false;
    const qint64 row = (qint64(w) * 3 + 3) & ~qint64(3);
    const qint64 need = qint64(bytes::le32(p + 10)) + row * (h < 0 ? -qint64(h) : qint64(h));
    if (bytes::le32(p + 2) != std::uint32_t(b.size()) || need > b.size()) return false;
    if (width) *width = w;
    if (height) *height = h < 0 ? -h : h;
    return true;
}

// The kind is chosen by the first bytes, and a Qt-decoded image replaces `image` only on success.
bool decodePictureFile(const QByteArray& bytes, QImage& image, QString* why) {
    if (bytes.startsWith("BM")) return platform::DecodeBitmap(bytes, image, why);
    if (bytes.startsWith("\xFF\xD8")) return platform::DecodeJpeg(bytes, image, why);
    QImage other;
    if (!other.loadFromData(bytes)) {
        if (why) *why = QStringLiteral("not a picture");
        return false;
    }
    image = other;
    return true;
}

// False both with no application and when the instance is only a QCoreApplication.
bool guiRunning() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

QImage drawTile(int width, int height, const QColor& colour, const QString& text) {
    QImage img(width, height, QImage::Format_RGB888);
    img.fill(colour);
    QPainter painter(&img);
    painter.setPen(colour.darker(170));
    painter.drawRect(0, 0, width - 1, height - 1);
    if (!text.isEmpty() && guiRunning()) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        // The font is 12/16 of the height for one letter and 9/16 for more, never below 6 px: a
        // 32-pixel tile gets 24 px for "A" and 18 px for "AB".
        font.setPixelSize(std::max(6, height * (text.size() > 1 ? 9 : 12) / 16));
        painter.setFont(font);
        painter.setPen(colour.lightness() > 150 ? Qt::black : Qt::white);
        painter.drawText(QRect(0, 0, width, height), Qt::AlignCenter, text);
    }
    painter.end();
    return img;
}

// "none" succeeds with an empty `bmp`. The gen form allows 1 to 3 digits per side (at most 999)
// and 1 to 3 letters of text, as in "gen:16x16:#ff0000:A".
bool makePicture(const QString& text, const QString& baseDir, QByteArray& bmp, QString* error) {
    bmp.clear();
    if (text == QLatin1String("none")) return true;
    if (text.startsWith(QLatin1String("gen:"))) {
        static const QRegularExpression re(
            QStringLiteral("^gen:(\\d{1,3})x(\\d{1,3}):(#[0-9A-Fa-f]{6})(?::(.{1,3}))?$"));
        const auto m = re.match(text);
        const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
        if (!m.hasMatch() || w < 1 || h < 1) {
            if (error) *error = QStringLiteral("picture \"%1\" is not gen:WxH:#rrggbb[:TEXT]").arg(text);
            return false;
        }
        bmp = bmp24(drawTile(w, h, QColor(m.captured(3)), m.captured(4)));
        return true;
    }
    if (text.startsWith(QLatin1String("file:"))) {
        const QString path = QDir(baseDir).filePath(text.mid(5));
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            if (error) *error = QStringLiteral("cannot read picture %1").arg(path);
            return false;
        }
        const QByteArray data = f.readAll();
        // A file that is already a 24-bit BMP is copied byte for byte, so a top-down one stays
        // top-down.
        if (isBmp24(data)) {
            bmp = data;
            return true;
        }
        QImage img;
        QString why;
        if (!decodePictureFile(data, img, &why)) {
            if (error) *error = QStringLiteral("%1 cannot be shown: %2").arg(path, why);
            return false;
        }
        bmp = bmp24(img);
        return true;
    }
    if (error) *error = QStringLiteral("picture \"%1\" is not gen:…, file:… or none").arg(text);
    return false;
}

} // namespace zdata
