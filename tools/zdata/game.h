#pragma once
// The education game's pictures: covers divided into pieces and the pictures behind them,
// drawn at build time from a small source (data/game/pictures.txt) and written as game files.
#include "tools/zdata/formats.h"
#include "tools/zdata/source.h"

#include <QColor>
#include <QImage>
#include <QSize>

namespace zdata {

struct GamePictureSource {
    bool foreground = true;
    int line = 0;
    QString format = QStringLiteral("bmp"); // bmp or jpeg
    QSize size{550, 300};
    QSize pieces{4, 3}; // columns x rows (covers)
    QColor border{0x20, 0x20, 0x20};
    QColor transparent{0xFF, 0x00, 0xFF};
    QString draw; // covers: waves, grid; pictures: sunset, mountains, sea, city, garden, night
    QVector<QColor> colours;
    QString text;
    QString file; // a picture file instead of a drawing (relative to the source)
    int seed = 1;
};

// Parses the game source: "%foreground" and "%background" sections of "name = value" lines.
bool parseGameSource(const QByteArray& utf8, const QString& file, QVector<GamePictureSource>& out,
                     Diagnostics& diags);

// A cover: pieces separated by lines of the border colour, none of its pixels in the border or
// the transparent colour; one seed point inside each piece, row by row.
QImage drawCover(const GamePictureSource& pic, QVector<QPoint>& seeds);
// A picture to uncover.
QImage drawScene(const GamePictureSource& pic);

// Checks a cover the way the game paints it: a four-way fill from each seed, bounded by the
// border colour, must reach no other seed, and no pixel may have the transparent colour.
bool checkCover(const QImage& cover, QRgb border, QRgb transparent, const QVector<QPoint>& seeds,
                QString* error);

// One seed per piece of a cover read from a file: each area that a four-way fill bounded by the
// border colour reaches (areas under 50 pixels are left out), in the order of their first pixel.
QVector<QPoint> findPieces(const QImage& cover, QRgb border);

// The picture file bytes of a drawn image: 24-bit BMP or JPEG.
QByteArray encodePicture(const QImage& image, const QString& format);

// Draws or reads every picture of the sources and builds the four game files.
bool buildGameFiles(const QVector<GamePictureSource>& sources, const QString& file, const QString& baseDir,
                    GameFiles& out, Diagnostics& diags);

} // namespace zdata
