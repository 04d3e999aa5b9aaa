#include "platform/jpeg.h"

#include <turbojpeg.h>

#include <memory>

namespace platform {

bool PictureSizeAllowed(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width <= MaxPictureSide && height <= MaxPictureSide &&
           width * height <= MaxPicturePixels;
}

bool DecodeJpeg(const QByteArray& bytes, QImage& image, QString* error) {
    auto fail = [error](const QString& message) {
        if (error) *error = message;
        return false;
    };
    if (bytes.isEmpty()) return fail(QStringLiteral("no JPEG data"));
    const std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
    if (!handle) return fail(QStringLiteral("the JPEG decoder could not be started"));
    tjhandle tj = handle.get();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(tj, data, size, &width, &height, &subsampling, &colourspace) != 0)
        return fail(QString::fromLocal8Bit(tjGetErrorStr2(tj)));
    if (!PictureSizeAllowed(width, height))
        return fail(QStringLiteral("a JPEG picture of %1 x %2 pixels is too large").arg(width).arg(height));
    // The decoder does not turn the inks of a CMYK picture (stored as CMYK or as YCCK) into RGB.
    if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK)
        return fail(QStringLiteral("a JPEG picture in CMYK colours cannot be shown; RGB and grey ones can"));
    QImage out(width, height, QImage::Format_RGB32);
    if (out.isNull()) return fail(QStringLiteral("no memory for a %1 x %2 picture").arg(width).arg(height));
    // Format_RGB32 holds 0xffRRGGBB words: on a little-endian machine the bytes B, G, R, X, where
    // the decoder writes 0xff into X.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the pixel format assumes a little-endian machine");
    if (tjDecompress2(tj, data, size, out.bits(), width, int(out.bytesPerLine()), height, TJPF_BGRX,
                      TJFLAG_STOPONWARNING) != 0)
        return fail(QString::fromLocal8Bit(tjGetErrorStr2(tj)));
    image = std::move(out);
    return true;
}

} // namespace platform
