#pragma once
// JPEG pictures: libjpeg-turbo's TurboJPEG API decoding from memory straight into 32-bit pixels.
// The header is read first and the size checked before any pixel memory is taken; every error is
// a result, never an exit.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace platform {

// The largest picture the decoders accept: at most this many pixels on a side and in all.
inline constexpr int MaxPictureSide = 8192;
inline constexpr qint64 MaxPicturePixels = qint64(4096) * 4096;

// True when width x height lies inside the limits above (and both are positive).
bool PictureSizeAllowed(qint64 width, qint64 height);

// Decodes a whole JPEG file into a Format_RGB32 image. False, with `image` untouched and the
// reason in *error, for a damaged or truncated file (a warning of the decoder counts as damage),
// for a picture in CMYK colours and for a picture past the size limits.
bool DecodeJpeg(const QByteArray& bytes, QImage& image, QString* error = nullptr);

} // namespace platform
