#pragma once
// The game's pictures: decoding the picture files, painting an answered piece into the cover and
// composing the picture area (the background with the cover over it).
#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QSize>
#include <QString>

#include <cstdint>

struct GamePoint;

// A colour of the game files (0x00BBGGRR) as an opaque pixel.
QRgb GameColourToRgb(std::int32_t colour);

// Decodes a whole BMP (type 1) or JPEG (type 2) file into a Format_RGB32 image. False, with
// `image` untouched and the reason in *error, for another type, a damaged file, a picture past
// the size limits or one whose pixel data could not fill it (checked before pixels are decoded:
// platform::DecodeBitmap, platform::DecodeJpeg). The data writer refuses what these refuse.
bool DecodeGamePicture(std::uint8_t type, const QByteArray& bytes, QImage& image, QString* error = nullptr);

// Paints the piece around `seed`: every pixel that a four-way walk from the seed reaches without
// crossing a pixel of `border`. Solid: each such pixel takes `colour`; hatched: only those on an
// 8x8 diagonal cross aligned to the picture's origin. A seed outside the picture or on the border
// paints nothing. The walk keeps its own stack, so any area size is safe.
void FillPiece(QImage& picture, const GamePoint& seed, QRgb border, QRgb colour, bool hatched);
// True for the pixels of the hatch pattern.
inline bool OnHatch(int x, int y) {
    return ((x + y) & 7) == 0 || ((x - y) & 7) == 0;
}

// The picture area of `size`: the background stretched over it (black without one), then, when
// `withCover`, the cover stretched pixel for pixel (nearest neighbour, so the key stays exact)
// with its pixels of `key` letting the background through.
QImage ComposeGamePicture(const QImage& background, const QImage& cover, QRgb key, QSize size,
                          bool withCover);
