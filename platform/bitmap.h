#pragma once
// BMP pictures: Qt's BMP reader behind a check of the file's header. The header is read first,
// and the picture is refused before any pixel memory is taken when its size lies past the limits
// of platform/jpeg.h or when its pixel data could not fill the picture it declares: a reader left
// to itself takes and fills the whole declared picture from a few bytes.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace platform {

// Decodes a whole BMP file into a Format_RGB32 image. False, with `image` untouched and the reason
// in *error, for a damaged file, a header, bit depth or compression the reader does not take, a
// picture past the size limits, and pixel data too short for the picture:
// - uncompressed (and bit-field) pixels: every row of the picture must be in the file;
// - run-length pixels (RLE8, RLE4): two bytes paint at most 255 pixels of one row (a run is a
//   count and a colour, and no run crosses a row's end), so a picture that defines each of its
//   pixels holds at least two bytes per 255 pixels of every row. Fewer bytes leave pixels that
//   only the escapes skip, which have no colour; such a picture is refused, and so the pixels
//   decoded stay within 128 per byte of the file. Pixels that escapes skip in a picture with
//   enough bytes (the end of a row or of the picture before its last pixel, a jump) take colour 0
//   of the table.
bool DecodeBitmap(const QByteArray& bytes, QImage& image, QString* error = nullptr);

} // namespace platform
