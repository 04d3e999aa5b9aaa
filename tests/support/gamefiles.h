#pragma once
// Game files for tests, written by the data writer: covers made of a grid of pieces and pictures
// to uncover, as BMP or JPEG.
#include "tools/zdata/formats.h"
#include "tools/zdata/game.h"
#include "tools/zdata/pictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QVector>

namespace gametest {

// Dictionary 4 with three entries, each with a translation: alma (apple), bal (honey), çay (tea).
inline const QByteArray TranslatedWords = R"(
%dictionary
number = 4
base = vcl_ad
codepage = 1254
layout = 0000042c

%part 0
caption.en = Words
@ alma
{s10}alma
{lvl 1}{s1}{tr}apple{/tr}
@ bal
{s10}bal
{lvl 1}{s1}{tr}honey{/tr}
@ çay
{s10}çay
{lvl 1}{s1}{tr}tea{/tr}
)";

// Colours of the test covers, as pixels and in the files' 0x00BBGGRR layout.
inline constexpr QRgb Border = 0xFF202020;
inline constexpr QRgb Key = 0xFFFF00FF; // the transparent colour
inline constexpr std::uint32_t BorderColour = 0x202020;
inline constexpr std::uint32_t KeyColour = 0xFF00FF;

// The colour of cell k of a test cover: none is the border or the key.
inline QRgb CellColour(int k) {
    return qRgb(40 + 13 * (k % 11), 90 + 7 * (k % 17), 200 - 5 * (k % 23));
}

// A cover of cols x rows cells of cellW x cellH pixels, with one-pixel lines of the border colour
// between and around them; `seeds` receives each cell's centre, row by row.
inline QImage GridCover(int cols, int rows, int cellW, int cellH, QVector<QPoint>* seeds = nullptr) {
    QImage image(cols * (cellW + 1) + 1, rows * (cellH + 1) + 1, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool line = x % (cellW + 1) == 0 || y % (cellH + 1) == 0;
            image.setPixel(x, y, line ? Border : CellColour((y / (cellH + 1)) * cols + x / (cellW + 1)));
        }
    if (seeds) {
        seeds->clear();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                seeds->append(QPoint(c * (cellW + 1) + 1 + cellW / 2, r * (cellH + 1) + 1 + cellH / 2));
    }
    return image;
}

// A BMP cover of the grid with its seeds.
inline zdata::GameForeground GridForeground(int cols, int rows, int cellW = 20, int cellH = 20) {
    zdata::GameForeground f;
    f.Type = zdata::PictureBmp;
    f.BorderColour = BorderColour;
    f.TransparentColour = KeyColour;
    f.Picture = zdata::bmp24(GridCover(cols, rows, cellW, cellH, &f.Seeds));
    return f;
}

// A picture of one colour with a lighter square in its upper left quarter.
inline QImage Scene(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    for (int y = 0; y < height / 4; ++y)
        for (int x = 0; x < width / 4; ++x)
            image.setPixel(x, y, qRgb(250, 250, 250));
    return image;
}

inline zdata::GameBackground SceneBackground(int width, int height, QRgb colour, bool jpeg) {
    const QImage image = Scene(width, height, colour);
    return {jpeg ? zdata::PictureJpeg : zdata::PictureBmp,
            zdata::encodePicture(image, jpeg ? QStringLiteral("jpeg") : QStringLiteral("bmp"))};
}

// Writes the four game files into `programDir` + "GAME/".
inline bool WriteGameFiles(const QString& programDir, const QVector<zdata::GameForeground>& covers,
                           const QVector<zdata::GameBackground>& pictures) {
    const zdata::GameFiles files = zdata::gameFiles(covers, pictures);
    QDir dir(programDir);
    if (!dir.mkpath(QStringLiteral("GAME"))) return false;
    const std::pair<const char*, const QByteArray*> all[] = {{"GAME/nobase.IDX", &files.NobaseIdx},
                                                             {"GAME/nobase.NOB", &files.NobaseNob},
                                                             {"GAME/bkbase.IDX", &files.BkbaseIdx},
                                                             {"GAME/bkbase.BOB", &files.BkbaseBob}};
    for (const auto& [name, bytes] : all) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(*bytes) != bytes->size())
            return false;
    }
    return true;
}

} // namespace gametest
