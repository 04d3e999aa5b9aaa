/*
 * Turns the parsed picture sources into the game's covers and the pictures behind them.
 * parseGameSource fills one GamePictureSource per %foreground or %background section.
 * buildGameFiles takes each source down one of two paths: it reads a file, or it draws a cover
 * with drawCover or a scene with drawScene. A cover read from a file gets its seed points from
 * findPieces, while drawCover returns its own. Covers must then pass checkCover, and every picture
 * is encoded and decoded again by the platform decoders. Problems go to Diagnostics with the
 * source line, and the game files are built only if no source failed.
 */
#include "tools/zdata/game.h"

#include "platform/bitmap.h"
#include "platform/jpeg.h"
#include "tools/zdata/pictures.h"
#include "tools/zdata/sections.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>
#include <numbers>

namespace zdata {

namespace {

// Packs the colour as 0x00BBGGRR, with red in the lowest byte; for example #102030 gives 0x302010.
std::uint32_t windowsColour(const QColor& c) {
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) | (std::uint32_t(c.blue()) << 16);
}

// Draws bold centred text in two passes: first a translucent black copy shifted 2 px right and
// down as a shadow, then the text itself in the given colour. It draws nothing for empty text or
// when guiRunning() is false.
void drawTitle(QPainter& p, const QRect& area, const QString& text, int pixelSize, const QColor& colour) {
    if (text.isEmpty() || !guiRunning()) return;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(pixelSize);
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, 140));
    p.drawText(area.translated(2, 2), Qt::AlignCenter, text);
    p.setPen(colour);
    p.drawText(area, Qt::AlignCenter, text);
}

} // namespace

// Each recognised heading starts a new source, and the settings lines after it fill that source's
// fields. The heading sets foreground before any setting is read, which the format check depends
// on.
bool parseGameSource(const QByteArray& utf8, const QString& file, QVector<GamePictureSource>& out,
                     Diagnostics& diags) {
    // Accepts one to four digits on each side, such as "550x300", so neither side can exceed 9999.
    static const QRegularExpression sizeRe(QStringLiteral("^(\\d{1,4})x(\\d{1,4})$"));
    // A foreground section starts with draw "waves" and a background section with "sunset". The
    // seed defaults to the heading's line number, so two sections with no seed setting still
    // differ. Any other heading returns false and adds nothing.
    auto heading = [&out](const QString& t, int n, const auto&) {
        if (t != QLatin1String("%foreground") && t != QLatin1String("%background")) return false;
        GamePictureSource s;
        s.foreground = t == QLatin1String("%foreground");
        s.line = n;
        s.draw = s.foreground ? QStringLiteral("waves") : QStringLiteral("sunset");
        s.seed = n;
        out.append(s);
        return true;
    };
    // For format, size, pieces and border/transparent, a rejected value is reported through error
    // and the previous value (a default or an earlier line) stays in place.
    auto setting = [](GamePictureSource& s, const QString& name, const QString& value, const auto& error) {
        if (name == QLatin1String("format")) {
            if (value != QLatin1String("bmp") && value != QLatin1String("jpeg"))
                error(QStringLiteral("format is bmp or jpeg"));
            else if (s.foreground && value == QLatin1String("jpeg"))
                error(QStringLiteral("a cover is bmp: the game fills its pieces up to the exact border "
                                     "colour, which JPEG does not keep"));
            else
                s.format = value;
        } else if (name == QLatin1String("size") || name == QLatin1String("pieces")) {
            const auto m = sizeRe.match(value);
            // This is built before the match is tested; on a failed match the captures are empty
            // and toInt gives 0, but hasMatch is checked first anyway.
            const QSize v(m.captured(1).toInt(), m.captured(2).toInt());
            if (!m.hasMatch() || v.width() < 1 || v.height() < 1)
                error(QStringLiteral("%1 is WxH").arg(name));
            else if (name == QLatin1String("size"))
                s.size = v;
            else
                s.pieces = v;
        } else if (name == QLatin1String("border") || name == QLatin1String("transparent")) {
            // QColor's own string parsing decides validity, so colour names it knows pass as well
            // as #rrggbb.
            const QColor c(value);
            if (!c.isValid())
                error(QStringLiteral("%1 is a colour #rrggbb").arg(name));
            else
                (name == QLatin1String("border") ? s.border : s.transparent) = c;
        } else if (name == QLatin1String("colours")) {
            // Each "colours" line replaces the whole palette rather than adding to it; entries are
            // separated by one or more spaces.
            s.colours.clear();
            for (const QString& c : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                if (!QColor(c).isValid()) error(QStringLiteral("\"%1\" is not a colour").arg(c));
                s.colours.append(QColor(c));
            }
        } else if (name == QLatin1String("draw")) {
            // Not checked here: drawCover treats any value other than "grid" as wavy, and
            // drawScene treats unknown names as the sunset.
            s.draw = value;
        } else if (name == QLatin1String("text")) {
            s.text = value;
        } else if (name == QLatin1String("file")) {
            s.file = value;
        } else if (name == QLatin1String("seed")) {
            bool ok = false;
            s.seed = value.toInt(&ok);
            if (!ok) error(QStringLiteral("seed is an integer"));
        } else {
            error(QStringLiteral("unknown setting \"%1\"").arg(name));
        }
    };
    return parseSections(utf8, file, QStringLiteral("%foreground, %background"), out, diags, heading,
                         setting);
}

// Splits a W x H image into a cols x rows grid whose dividing lines are sine waves with a random
// phase per line, taken from the seed. Each pixel becomes border or is given to one cell. The cell
// tint is computed first, then a ring and the title are blended over the pieces only. The size
// parser makes cols and rows at least 1, and buildGameFiles requires at least 8 px per piece
// before calling this.
QImage drawCover(const GamePictureSource& pic, QVector<QPoint>& seeds) {
    const int W = pic.size.width(), H = pic.size.height();
    const int cols = pic.pieces.width(), rows = pic.pieces.height();
    QRandomGenerator rng(quint32(pic.seed));
    // Example: a 550x300 cover with 4x3 pieces gives cw = 137.5, ch = 100 and amp = 10, a wobble
    // far smaller than half a cell, so neighbouring lines never cross.
    const double cw = double(W) / cols, ch = double(H) / rows;
    const double amp = std::min(cw, ch) * 0.10;
    QVector<double> phaseV(cols), phaseH(rows);
    for (double& p : phaseV)
        p = rng.bounded(2.0 * std::numbers::pi);
    for (double& p : phaseH)
        p = rng.bounded(2.0 * std::numbers::pi);
    // X position of vertical line i at height y: one full sine period per cell height around the
    // straight position i * cw.
    auto lineX = [&](int i, double y) {
        return i * cw + amp * std::sin(2 * std::numbers::pi * y / ch + phaseV[i]);
    };
    auto lineY = [&](int j, double x) {
        return j * ch + amp * std::sin(2 * std::numbers::pi * x / cw + phaseH[j]);
    };
    // Any draw value except "grid" gives wavy lines.
    const bool wavy = pic.draw != QLatin1String("grid");
    QVector<QColor> palette = pic.colours;
    if (palette.isEmpty())
        palette = {QColor(0xE7, 0x6F, 0x51), QColor(0xF4, 0xA2, 0x61), QColor(0xE9, 0xC4, 0x6A),
                   QColor(0x2A, 0x9D, 0x8F), QColor(0x26, 0x46, 0x53), QColor(0x8A, 0xB1, 0x7D)};

    // Cell of every pixel (-1 for the border), and the cells' centres.
    QVector<int> cell(W * H, -1);
    // Running sums of x, y and pixel count per cell, giving each cell's centroid for the rings and
    // the seeds.
    QVector<double> sx(cols * rows, 0), sy(cols * rows, 0), count(cols * rows, 0);
    QImage img(W, H, QImage::Format_RGB32);
    const QRgb border = pic.border.rgb();
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // A 2-pixel frame of border colour around the whole image closes the outer pieces.
            bool edge = x < 2 || y < 2 || x >= W - 2 || y >= H - 2;
            int c = 0, r = 0;
            // Because the lines increase with i, c ends as the highest line lying left of x, which
            // is the pixel's column. Pixels within 1.6 px of a line become border, making lines
            // about three pixels wide. The loop stops early on an edge pixel, but c is not used
            // then.
            for (int i = 1; i < cols && !edge; ++i) {
                const double lx = wavy ? lineX(i, y) : i * cw;
                if (std::abs(x - lx) < 1.6) edge = true;
                if (x > lx) c = i;
            }
            for (int j = 1; j < rows && !edge; ++j) {
                const double ly = wavy ? lineY(j, x) : j * ch;
                if (std::abs(y - ly) < 1.6) edge = true;
                if (y > ly) r = j;
            }
            if (edge) {
                img.setPixel(x, y, border);
                continue;
            }
            // Cells are numbered row by row, which is also the order of the seeds.
            const int k = r * cols + c;
            cell[y * W + x] = k;
            sx[k] += x;
            sy[k] += y;
            count[k] += 1;
            // Each piece lit from its upper left.
            const QColor base = palette[(c + r * 3) % palette.size()];
            const double fx = (x - c * cw) / cw, fy = (y - r * ch) / ch;
            // The factor falls from 125 at a cell's upper-left corner to 90 at its lower-right (fx
            // + fy = 2). Values under 100 make QColor::lighter darken. Wavy lines can push fx or
            // fy slightly outside 0..1.
            img.setPixel(x, y, base.lighter(int(125 - 35 * (fx + fy) / 2)).rgb());
        }
    }
    // Decoration: a ring in each piece and the title across the cover.
    QImage overlay(W, H, QImage::Format_ARGB32_Premultiplied);
    // A premultiplied transparent layer, so the blend below can add its channels directly.
    overlay.fill(Qt::transparent);
    {
        QPainter p(&overlay);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 90), 3));
        // A ring is drawn only for cells that got pixels, at the centroid, with a radius of 22% of
        // the smaller cell side.
        for (int k = 0; k < cols * rows; ++k)
            if (count[k] > 0)
                p.drawEllipse(QPointF(sx[k] / count[k], sy[k] / count[k]), std::min(cw, ch) * 0.22,
                              std::min(cw, ch) * 0.22);
        // The title's pixel size is H/6 but at least 12, so a 300-pixel-high cover gets 50.
        drawTitle(p, QRect(0, 0, W, H), pic.text, std::max(12, H / 6), QColor(255, 255, 255, 200));
    }
    const QRgb transparent = pic.transparent.rgb();
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // Border pixels are skipped, so rings and title never paint over the dividing lines
            // and cannot close or open a piece.
            if (cell[y * W + x] < 0) continue;
            const QRgb o = overlay.pixel(x, y), b = img.pixel(x, y);
            const int a = qAlpha(o);
            // A premultiplied "over" blend: the overlay channels already include their alpha, so
            // each result is o + b(255 - a)/255; with a = 0 the base pixel is kept.
            QRgb v = qRgb((qRed(o) * 255 + qRed(b) * (255 - a)) / 255,
                          (qGreen(o) * 255 + qGreen(b) * (255 - a)) / 255,
                          (qBlue(o) * 255 + qBlue(b) * (255 - a)) / 255);
            // qRgb and QColor::rgb both give alpha 0xFF, so the comparison is exact. Flipping the
            // lowest bit of blue moves the pixel by one step off the matching colour.
            if (v == border || v == transparent) v ^= 1; // never the two colours the game looks for
            img.setPixel(x, y, v);
        }
    }
    // Seeds: the pixel of each piece nearest its centre.
    seeds.clear();
    // One seed per cell in cell order. A cell that got no pixels keeps (-1, -1), which checkCover
    // rejects as outside the picture.
    for (int k = 0; k < cols * rows; ++k) {
        QPoint best(-1, -1);
        if (count[k] > 0) {
            const double cx = sx[k] / count[k], cy = sy[k] / count[k];
            // The centroid of a wavy or clipped cell can fall outside it, so the seed is the
            // cell's own pixel nearest that centroid. The scan covers the whole image for each
            // cell.
            double bestD = 1e18;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (cell[y * W + x] == k) {
                        const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                        if (d < bestD) {
                            bestD = d;
                            best = QPoint(x, y);
                        }
                    }
        }
        seeds.append(best);
    }
    return img;
}

bool checkCover(const QImage& cover, QRgb border, QRgb transparent, const QVector<QPoint>& seeds,
                QString* error) {
    const int W = cover.width(), H = cover.height();
    // The index of the fill that reached each pixel, or -1 while no fill has reached it.
    QVector<int> owner(W * H, -1);
    auto fail = [error](const QString& m) {
        if (error) *error = m;
        return false;
    };
    // Alpha is masked off so images of any pixel format compare on colour alone.
    auto colour = [&](int x, int y) { return cover.pixel(x, y) & 0xFFFFFF; };
    border &= 0xFFFFFF;
    transparent &= 0xFFFFFF;
    // Every pixel is checked, border pixels included, before any fill starts.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (colour(x, y) == transparent)
                return fail(QStringLiteral("pixel %1,%2 has the transparent colour").arg(x).arg(y));
    // Maps a pixel to the index of the seed on it. It rejects seeds outside the image, on a
    // border, or sharing a pixel. Messages number seeds from 1.
    QVector<int> seedAt(W * H, -1);
    for (int k = 0; k < seeds.size(); ++k) {
        const QPoint s = seeds[k];
        if (s.x() < 0 || s.y() < 0 || s.x() >= W || s.y() >= H)
            return fail(QStringLiteral("seed %1 lies outside the picture").arg(k + 1));
        if (colour(s.x(), s.y()) == border)
            return fail(QStringLiteral("seed %1 lies on a border").arg(k + 1));
        if (seedAt[s.y() * W + s.x()] >= 0)
            return fail(
                QStringLiteral("seeds %1 and %2 coincide").arg(seedAt[s.y() * W + s.x()] + 1).arg(k + 1));
        seedAt[s.y() * W + s.x()] = k;
    }
    // An explicit stack instead of recursion, since a recursive fill would nest once per pixel of
    // a piece.
    QVector<int> stack;
    for (int k = 0; k < seeds.size(); ++k) {
        const int start = seeds[k].y() * W + seeds[k].x();
        // A start already owned means an earlier fill reached this seed.
        if (owner[start] >= 0)
            return fail(
                QStringLiteral("pieces %1 and %2 are not separated").arg(owner[start] + 1).arg(k + 1));
        stack = {start};
        owner[start] = k;
        while (!stack.isEmpty()) {
            const int p = stack.takeLast();
            const int x = p % W, y = p / W;
            // Tested when a pixel is popped, so the fill's own start passes and reaching any other
            // seed's pixel fails.
            if (seedAt[p] >= 0 && seedAt[p] != k)
                return fail(
                    QStringLiteral("pieces %1 and %2 are not separated").arg(k + 1).arg(seedAt[p] + 1));
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : next) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= W || n[1] >= H) continue;
                const int q = n[1] * W + n[0];
                // Owner is set when a pixel is pushed, so no pixel is pushed twice and later fills
                // never re-enter earlier pieces. Moves are four-way only, so border pixels that
                // touch only diagonally still keep two pieces apart.
                if (owner[q] >= 0 || colour(n[0], n[1]) == border) continue;
                owner[q] = k;
                stack.append(q);
            }
        }
    }
    // Pixels that no fill reached stay unowned, which is not an error.
    return true;
}

// Paints the background named by draw, with any unknown name giving the sunset. All randomness
// comes from a generator seeded with pic.seed, which hills also uses as its phase, so the same
// source always gives the same picture.
QImage drawScene(const GamePictureSource& pic) {
    const int W = pic.size.width(), H = pic.size.height();
    QImage img(W, H, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator rng(quint32(pic.seed));
    const QString& d = pic.draw;
    // Fills the whole image with a vertical gradient ending at H * to; below that point the
    // gradient's default pad spread repeats the bottom colour.
    auto sky = [&](const QColor& top, const QColor& bottom, double to) {
        QLinearGradient g(0, 0, 0, H * to);
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.fillRect(img.rect(), g);
    };
    // A filled band of 41 points across the width whose top swings between H*level and H*(level -
    // height), with bumps half-periods across the image. For example, level 0.85 and height 0.12
    // put the hilltops between 0.73H and 0.85H.
    auto hills = [&](const QColor& c, double level, double height, int bumps) {
        QPainterPath path(QPointF(0, H));
        for (int i = 0; i <= 40; ++i) {
            const double x = W * i / 40.0;
            path.lineTo(x,
                        H * level -
                            height * H * (0.5 + 0.5 * std::sin(x / W * bumps * std::numbers::pi + pic.seed)));
        }
        path.lineTo(W, H);
        p.fillPath(path, c);
    };
    if (d == QLatin1String("mountains")) {
        sky(QColor(0x4A, 0x90, 0xD9), QColor(0xCF, 0xE8, 0xFF), 0.7);
        // Four peaks start at 0.1, 0.37, 0.64 and 0.91 of the width, each shifted right by up to
        // 40 px. The tips lie between 0.15H and 0.45H over a base at 0.8H. Each is a shade darker
        // than the last, from darker(100), which leaves the colour unchanged, to darker(130).
        for (int i = 0; i < 4; ++i) {
            const double cx = W * (0.1 + 0.27 * i) + rng.bounded(40),
                         top = H * (0.15 + 0.1 * rng.bounded(3.0));
            const double half = W * 0.22;
            QPolygonF m({QPointF(cx - half, H * 0.8), QPointF(cx, top), QPointF(cx + half, H * 0.8)});
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x5B, 0x64, 0x7A).darker(100 + 10 * i));
            p.drawPolygon(m);
            // The cap covers the top quarter of each slope; its fourth point sits higher, at 0.8
            // of that depth, which notches the lower edge.
            const double f = 0.25;
            QPolygonF snow({QPointF(cx - half * f, top + (H * 0.8 - top) * f), QPointF(cx, top),
                            QPointF(cx + half * f, top + (H * 0.8 - top) * f),
                            QPointF(cx, top + (H * 0.8 - top) * f * 0.8)});
            p.setBrush(Qt::white);
            p.drawPolygon(snow);
        }
        hills(QColor(0x5A, 0x9E, 0x4B), 0.85, 0.12, 3);
    } else if (d == QLatin1String("sea")) {
        sky(QColor(0x87, 0xCE, 0xEB), QColor(0xE0, 0xF6, 0xFF), 0.55);
        p.fillRect(QRectF(0, H * 0.55, W, H * 0.45), QColor(0x1E, 0x6F, 0x9F));
        p.setPen(QPen(QColor(255, 255, 255, 150), 2));
        for (int i = 0; i < 60; ++i) {
            const double x = rng.bounded(W), y = H * 0.58 + rng.bounded(H * 0.4);
            // Qt arc angles are in sixteenths of a degree, so 0 to 180*16 draws the upper half of
            // an 18x8 ellipse as a wave crest.
            p.drawArc(QRectF(x, y, 18, 8), 0, 180 * 16);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x8B, 0x4A, 0x2B));
        // A hull with a white triangular sail above it, and a sun in the upper left.
        p.drawPolygon(QPolygonF({QPointF(W * 0.55, H * 0.62), QPointF(W * 0.72, H * 0.62),
                                 QPointF(W * 0.69, H * 0.68), QPointF(W * 0.58, H * 0.68)}));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF(
            {QPointF(W * 0.635, H * 0.32), QPointF(W * 0.635, H * 0.6), QPointF(W * 0.56, H * 0.6)}));
        p.setBrush(QColor(0xFF, 0xD5, 0x4F));
        p.drawEllipse(QPointF(W * 0.15, H * 0.18), H * 0.08, H * 0.08);
    } else if (d == QLatin1String("city") || d == QLatin1String("night")) {
        sky(QColor(0x0B, 0x10, 0x2A), QColor(0x3A, 0x2A, 0x6A), 1.0);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 120; ++i) {
            // Stars have alpha 100 to 254 and lie in the top 70% of the sky.
            p.setBrush(QColor(255, 255, 255, 100 + int(rng.bounded(155))));
            p.drawEllipse(QPointF(rng.bounded(W), rng.bounded(H * 0.7)), 1.2, 1.2);
        }
        p.setBrush(QColor(0xFF, 0xF3, 0xC4));
        p.drawEllipse(QPointF(W * 0.82, H * 0.2), H * 0.09, H * 0.09);
        p.setBrush(QColor(0x0B, 0x10, 0x2A));
        // A disc in the sky's top colour, offset up and right over the moon, leaves a crescent.
        p.drawEllipse(QPointF(W * 0.84, H * 0.18), H * 0.08, H * 0.08); // a crescent
        if (d == QLatin1String("city")) {
            // Three flame-shaped towers and a skyline.
            for (int i = 0; i < 3; ++i) {
                // Towers stand at 0.38, 0.48 and 0.58 of the width, with tips alternating between
                // 0.18H and 0.24H. Each is a quadratic-curved spire filled with an orange-to-red
                // gradient.
                const double cx = W * (0.38 + 0.1 * i), top = H * (0.18 + 0.06 * (i % 2)), half = W * 0.04;
                QPainterPath tower(QPointF(cx - half, H));
                tower.lineTo(cx - half, H * 0.55);
                tower.quadTo(cx - half, top + H * 0.1, cx, top);
                tower.quadTo(cx + half * 1.2, top + H * 0.15, cx + half, H * 0.55);
                tower.lineTo(cx + half, H);
                QLinearGradient g(cx, top, cx, H);
                g.setColorAt(0, QColor(0xFF, 0x8C, 0x1A));
                g.setColorAt(1, QColor(0xC0, 0x20, 0x10));
                p.fillPath(tower, g);
            }
            for (int i = 0; i < 14; ++i) {
                // Fourteen buildings of 12% to 30% of the height, with 3 px gaps between them and
                // six lit windows each. The max() calls keep the random bounds positive on narrow
                // or low images.
                const double x = W * i / 14.0, h = H * (0.12 + rng.bounded(0.18));
                p.fillRect(QRectF(x, H - h, W / 14.0 - 3, h), QColor(0x1A, 0x1A, 0x2E));
                p.setBrush(QColor(0xFF, 0xE0, 0x82));
                for (int w = 0; w < 6; ++w)
                    p.drawRect(QRectF(x + 4 + rng.bounded(std::max(1, int(W / 14.0) - 12)),
                                      H - h + 5 + rng.bounded(std::max(1.0, h - 12)), 3, 4));
            }
        } else {
            hills(QColor(0x10, 0x18, 0x10), 0.85, 0.1, 2);
        }
    } else if (d == QLatin1String("garden")) {
        sky(QColor(0xBF, 0xE6, 0xFF), QColor(0xF0, 0xFF, 0xE0), 0.6);
        hills(QColor(0x6A, 0xB0, 0x4C), 0.7, 0.08, 2);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 9; ++i) {
            // Nine fruits across the width at random heights between 0.55H and 0.8H. Each gets a
            // leaf, a body lit from its upper left by the radial gradient, and a small triangular
            // crown.
            const QPointF c(W * (0.08 + 0.105 * i), H * (0.55 + 0.25 * rng.bounded(1.0)));
            const double r = H * (0.06 + rng.bounded(0.04));
            p.setBrush(QColor(0x3E, 0x7A, 0x2E));
            p.drawEllipse(c + QPointF(r * 0.9, -r * 0.9), r * 0.6, r * 0.3);
            QRadialGradient g(c - QPointF(r * 0.3, r * 0.3), r * 1.3);
            g.setColorAt(0, QColor(0xFF, 0x60, 0x60));
            g.setColorAt(1, QColor(0x9B, 0x10, 0x20));
            p.setBrush(g);
            p.drawEllipse(c, r, r); // a pomegranate with its crown
            p.setBrush(QColor(0x7B, 0x10, 0x1A));
            p.drawPolygon(QPolygonF({c + QPointF(-r * 0.25, -r * 0.9), c + QPointF(0, -r * 1.3),
                                     c + QPointF(r * 0.25, -r * 0.9)}));
        }
    } else { // sunset
        sky(QColor(0x3B, 0x1F, 0x5C), QColor(0xFF, 0x9A, 0x3C), 0.6);
        p.setPen(Qt::NoPen);
        // The sun is centred at 0.58H; the sea drawn next from 0.6H covers its lower part, leaving
        // it half set.
        QRadialGradient sun(QPointF(W * 0.5, H * 0.58), H * 0.2);
        sun.setColorAt(0, QColor(0xFF, 0xF1, 0x76));
        sun.setColorAt(1, QColor(0xFF, 0x70, 0x30));
        p.setBrush(sun);
        p.drawEllipse(QPointF(W * 0.5, H * 0.58), H * 0.16, H * 0.16);
        p.fillRect(QRectF(0, H * 0.6, W, H * 0.4), QColor(0x2B, 0x3A, 0x67));
        p.setPen(QPen(QColor(0xFF, 0xC8, 0x70, 180), 2));
        // Twelve reflection strokes below the horizon, each 0.03H lower and a little shorter than
        // the one above.
        for (int i = 0; i < 12; ++i) {
            const double y = H * 0.63 + i * H * 0.03, half = W * (0.12 - 0.008 * i);
            p.drawLine(QPointF(W * 0.5 - half, y), QPointF(W * 0.5 + half, y));
        }
        hills(QColor(0x1B, 0x12, 0x30), 0.62, 0.07, 3);
    }
    // The title goes in the bottom quarter, sized H/9 but at least 12 px.
    drawTitle(p, QRect(0, int(H * 0.75), W, int(H * 0.25)), pic.text, std::max(12, H / 9),
              QColor(0xFF, 0xFF, 0xFF));
    // Ends the painter before returning, so all painting is finished in img.
    p.end();
    return img;
}

// Scans pixels row by row; each non-border pixel not yet seen starts a four-way fill that collects
// one region. Regions under 50 pixels give no seed, but their pixels stay marked as seen. Each
// seed is the region pixel nearest the region's centroid, so it always lies inside its piece.
QVector<QPoint> findPieces(const QImage& cover, QRgb border) {
    const int W = cover.width(), H = cover.height();
    border &= 0xFFFFFF;
    QVector<int> seen(W * H, 0);
    QVector<QPoint> seeds;
    QVector<int> stack, region;
    for (int start = 0; start < W * H; ++start) {
        if (seen[start] || (cover.pixel(start % W, start / W) & 0xFFFFFF) == border) continue;
        // One piece: every pixel a four-way fill reaches without crossing the border colour.
        region.clear();
        stack = {start};
        seen[start] = 1;
        double sx = 0, sy = 0;
        while (!stack.isEmpty()) {
            const int p = stack.takeLast();
            region.append(p);
            const int x = p % W, y = p / W;
            sx += x;
            sy += y;
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : next) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= W || n[1] >= H) continue;
                const int q = n[1] * W + n[0];
                if (seen[q] || (cover.pixel(n[0], n[1]) & 0xFFFFFF) == border) continue;
                seen[q] = 1;
                stack.append(q);
            }
        }
        if (region.size() < 50) continue; // specks between lines are no pieces
        const double cx = sx / region.size(), cy = sy / region.size();
        int best = region[0];
        double bestD = 1e18;
        for (int p : region) {
            const double d = (p % W - cx) * (p % W - cx) + (p / W - cy) * (p / W - cy);
            if (d < bestD) {
                bestD = d;
                best = p;
            }
        }
        seeds.append(QPoint(best % W, best / W));
    }
    return seeds;
}

QByteArray encodePicture(const QImage& image, const QString& format) {
    // Any format other than "bmp" is encoded as JPEG at quality 90 from RGB888; a failed save
    // gives an empty array, which callers treat as failure.
    if (format == QLatin1String("bmp")) return bmp24(image);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_RGB888).save(&buf, "JPEG", 90)) return {};
    return out;
}

// Every source is processed even after an error, so one run reports all problems; out is set only
// if none failed. Any picture is kept only after the platform decoder the game uses has read the
// final bytes back.
bool buildGameFiles(const QVector<GamePictureSource>& sources, const QString& file, const QString& baseDir,
                    GameFiles& out, Diagnostics& diags) {
    QVector<GameForeground> fgs;
    QVector<GameBackground> bgs;
    bool ok = true;
    for (const GamePictureSource& s : sources) {
        // Records the problem at the source's section line and marks the whole build as failed.
        auto error = [&](const QString& m) {
            diags.append({file, s.line, m});
            ok = false;
        };
        // The game's own limits and decoders judge every picture: what it would refuse to show
        // is refused here, before anything is written.
        auto tooLarge = [&](QSize size, const QString& what) {
            if (platform::PictureSizeAllowed(size.width(), size.height())) return false;
            error(QStringLiteral("%1 is %2 x %3 pixels; the game shows at most %4 on a side and %5 in all")
                      .arg(what)
                      .arg(size.width())
                      .arg(size.height())
                      .arg(platform::MaxPictureSide)
                      .arg(platform::MaxPicturePixels));
            return true;
        };
        // Decodes the final bytes with the decoder matching the stored type, so only bytes that
        // decoder accepts are kept.
        auto shown = [&](std::uint8_t type, const QByteArray& bytes, const QString& what) {
            QImage image;
            QString why;
            const bool decoded = type == PictureJpeg ? platform::DecodeJpeg(bytes, image, &why)
                                                     : platform::DecodeBitmap(bytes, image, &why);
            if (!decoded) error(QStringLiteral("the game cannot show %1: %2").arg(what, why));
            return decoded;
        };
        const std::uint8_t type = s.format == QLatin1String("jpeg") ? PictureJpeg : PictureBmp;
        if (!s.file.isEmpty()) {
            // The file name is taken relative to baseDir.
            QFile f(QDir(baseDir).filePath(s.file));
            if (!f.open(QIODevice::ReadOnly)) {
                error(QStringLiteral("cannot read %1").arg(f.fileName()));
                continue;
            }
            const QByteArray bytes = f.readAll();
            QBuffer header;
            header.setData(bytes);
            header.open(QIODevice::ReadOnly);
            // QImageReader reads only the header here, so an oversized file is refused before it
            // is fully decoded. When the header gives no valid size, the check waits for the
            // decoded image.
            const QSize declared = QImageReader(&header).size();
            if (declared.isValid() && tooLarge(declared, f.fileName())) continue;
            // A BMP or JPEG file is read by the game's own decoders, checks first.
            QImage probe;
            QString why;
            if (!decodePictureFile(bytes, probe, &why)) {
                error(QStringLiteral("the game cannot show %1: %2").arg(f.fileName(), why));
                continue;
            }
            // Checked again on the decoded size, which also covers files whose header gave no
            // size.
            if (tooLarge(probe.size(), f.fileName())) continue;
            if (s.foreground) {
                // With equal colours every border pixel would also count as transparent.
                if (s.border == s.transparent) {
                    error(QStringLiteral("the border and the transparent colour must differ"));
                    continue;
                }
                const QImage cover = probe.convertToFormat(QImage::Format_RGB32);
                // Pieces are found from the border colour alone, then verified with the same fill
                // the drawn covers pass.
                QVector<QPoint> seeds = findPieces(cover, s.border.rgb());
                if (seeds.isEmpty() || seeds.size() > 400)
                    error(QStringLiteral("%1 has %2 pieces bounded by the border colour; 1..400 are needed")
                              .arg(f.fileName())
                              .arg(seeds.size()));
                else if (!checkCover(cover, s.border.rgb(), s.transparent.rgb(), seeds, &why))
                    error(QStringLiteral("%1: %2").arg(f.fileName(), why));
                else if (const QByteArray picture = bmp24(cover); shown(PictureBmp, picture, f.fileName()))
                    fgs.append(
                        {PictureBmp, windowsColour(s.border), windowsColour(s.transparent), seeds, picture});
                continue;
            }
            // Checks for the JPEG start-of-image marker: a JPEG file wanted as JPEG keeps its own
            // bytes and is not compressed a second time. Any other file is re-encoded, and a BMP
            // target is always rewritten as 24-bit BMP.
            const bool isJpeg = bytes.startsWith("\xFF\xD8\xFF");
            const QByteArray picture =
                type == PictureJpeg ? (isJpeg ? bytes : encodePicture(probe, s.format)) : bmp24(probe);
            if (shown(type, picture, f.fileName())) bgs.append({type, picture});
            continue;
        }
        if (tooLarge(s.size, s.foreground ? QStringLiteral("the cover") : QStringLiteral("the picture")))
            continue;
        if (s.foreground) {
            // At most 400 pieces and at least 8 px per piece on each side; for example a 550x300
            // cover allows at most 37 rows, and 400 pieces in all.
            if (s.pieces.width() * s.pieces.height() > 400 || s.pieces.width() * 8 > s.size.width() ||
                s.pieces.height() * 8 > s.size.height()) {
                error(QStringLiteral("too many pieces for the picture"));
                continue;
            }
            if (s.border == s.transparent) {
                error(QStringLiteral("the border and the transparent colour must differ"));
                continue;
            }
            QVector<QPoint> seeds;
            // Drawn covers use the seeds drawCover returns rather than findPieces, and must still
            // pass the same separation check.
            const QImage cover = drawCover(s, seeds);
            QString why;
            if (!checkCover(cover, s.border.rgb(), s.transparent.rgb(), seeds, &why)) {
                error(QStringLiteral("the cover does not split into its pieces: %1").arg(why));
                continue;
            }
            const QByteArray picture = bmp24(cover);
            if (shown(PictureBmp, picture, QStringLiteral("the cover")))
                fgs.append(
                    {PictureBmp, windowsColour(s.border), windowsColour(s.transparent), seeds, picture});
        } else {
            const QByteArray bytes = encodePicture(drawScene(s), s.format);
            if (bytes.isEmpty()) {
                error(QStringLiteral("cannot encode the picture as %1").arg(s.format));
                continue;
            }
            if (shown(type, bytes, QStringLiteral("the picture"))) bgs.append({type, bytes});
        }
    }
    // All or nothing: a single failed source leaves out untouched.
    if (!ok) return false;
    out = gameFiles(fgs, bgs);
    return true;
}

} // namespace zdata
