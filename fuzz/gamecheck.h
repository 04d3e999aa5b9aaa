#pragma once
// What the game fuzz targets check when they paint a piece, as an answer does: the fill reaches
// exactly the pixels that a four-way walk from the seed reaches without crossing a pixel of the
// border colour, paints them (hatched: those of them on the hatch) and leaves every other pixel
// as it was. The walk is done here on its own, not by the code under test.
#include "engine/gamedata.h"
#include "engine/gamepicture.h"

#include <QImage>

#include <vector>

namespace fuzzgame {

// Pictures above this many pixels are painted without the check, which costs a copy and a walk.
inline constexpr qint64 CheckedPixels = 128 * 128;

// Paints the piece around `seed` into `picture`; false when the paint broke the rule above.
inline bool FillAndCheck(QImage& picture, const GamePoint& seed, QRgb border, QRgb colour, bool hatched) {
    const bool checked = picture.format() == QImage::Format_RGB32 &&
                         qint64(picture.width()) * picture.height() <= CheckedPixels;
    const QImage before = checked ? picture.copy() : QImage();
    FillPiece(picture, seed, border, colour, hatched);
    if (!checked) return true;
    const int w = before.width(), h = before.height();
    if (picture.size() != before.size() || picture.format() != before.format()) return false;
    auto at = [](const QImage& image, int x, int y) {
        return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
    };
    auto open = [&](int x, int y) { return (at(before, x, y) & 0xFFFFFF) != (border & 0xFFFFFF); };
    std::vector<std::uint8_t> reached(size_t(w) * size_t(h), 0);
    std::vector<GamePoint> stack;
    if (seed.x >= 0 && seed.y >= 0 && seed.x < w && seed.y < h && open(seed.x, seed.y)) {
        reached[size_t(seed.y) * size_t(w) + size_t(seed.x)] = 1;
        stack.push_back(seed);
    }
    while (!stack.empty()) {
        const GamePoint p = stack.back();
        stack.pop_back();
        for (const GamePoint n : {GamePoint{p.x - 1, p.y}, GamePoint{p.x + 1, p.y}, GamePoint{p.x, p.y - 1},
                                  GamePoint{p.x, p.y + 1}}) {
            if (n.x < 0 || n.y < 0 || n.x >= w || n.y >= h) continue;
            std::uint8_t& r = reached[size_t(n.y) * size_t(w) + size_t(n.x)];
            if (r || !open(n.x, n.y)) continue;
            r = 1;
            stack.push_back(n);
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool painted = reached[size_t(y) * size_t(w) + size_t(x)] && (!hatched || OnHatch(x, y));
            if (at(picture, x, y) != (painted ? colour | 0xFF000000u : at(before, x, y))) return false;
        }
    return true;
}

} // namespace fuzzgame
