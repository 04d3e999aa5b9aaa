/*
 * Turns game colours into pixels, decodes picture files by their type byte, paints an answered
 * piece into the cover by a span flood fill, and composes the picture area from a stretched
 * background and a colour-keyed cover. FillPiece changes the caller's image in place. It marks
 * visited pixels in its own mask, so pixels it has painted, or left unpainted between hatch lines,
 * are never walked twice. ComposeGamePicture builds a new image on each call and leaves its inputs
 * untouched.
 */
#include "engine/gamepicture.h"

#include "engine/gamedata.h"
#include "platform/bitmap.h"
#include "platform/jpeg.h"

#include <QPainter>

#include <vector>

QRgb GameColourToRgb(std::int32_t colour) {
    const auto c = std::uint32_t(colour);
    // The low byte is red, the next green and the third blue, and the top byte is dropped:
    // 0x00336699 gives red 0x99, green 0x66 and blue 0x33, which qRgb makes opaque.
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

bool DecodeGamePicture(std::uint8_t type, const QByteArray& bytes, QImage& image, QString* error) {
    switch (type) {
    case gpBitmap:
        return platform::DecodeBitmap(bytes, image, error);
    case gpJpeg:
        return platform::DecodeJpeg(bytes, image, error);
    default:
        if (error) *error = QStringLiteral("picture type %1 is neither a bitmap nor a JPEG").arg(type);
        return false;
    }
}

void FillPiece(QImage& picture, const GamePoint& seed, QRgb border, QRgb colour, bool hatched) {
    if (picture.isNull()) return;
    // Other formats are converted so that each scanline can be used as an array of QRgb; the
    // caller's image keeps the new format afterwards.
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    const int w = picture.width();
    const int h = picture.height();
    if (seed.x < 0 || seed.y < 0 || seed.x >= w || seed.y >= h) return;
    // Only the RGB part of the border takes part in the test, and the fill colour is forced
    // opaque.
    border &= 0xFFFFFF;
    colour |= 0xFF000000u;
    auto row = [&picture](int y) { return reinterpret_cast<QRgb*>(picture.scanLine(y)); };
    std::vector<std::uint8_t> done(size_t(w) * size_t(h), 0);
    // Open: not reached yet and not of the border colour (pixels painted by this fill are done).
    auto open = [&](const QRgb* line, int x, int y) {
        return done[size_t(y) * size_t(w) + size_t(x)] == 0 && (line[x] & 0xFFFFFF) != border;
    };
    if (!open(row(seed.y), seed.x, seed.y)) return;

    struct Span {
        int x, y;
    };
    std::vector<Span> stack{{seed.x, seed.y}};
    while (!stack.empty()) {
        const Span s = stack.back();
        stack.pop_back();
        QRgb* line = row(s.y);
        // A run can be pushed more than once before it is filled; a start pixel already done is
        // skipped.
        if (!open(line, s.x, s.y)) continue;
        int left = s.x;
        while (left > 0 && open(line, left - 1, s.y))
            --left;
        int right = s.x;
        while (right + 1 < w && open(line, right + 1, s.y))
            ++right;
        std::uint8_t* mark = done.data() + size_t(s.y) * size_t(w);
        for (int x = left; x <= right; ++x) {
            mark[x] = 1;
            // A hatched fill marks every pixel of the span as done but paints only those that
            // OnHatch picks, so the walk still spreads through the gaps between hatch lines.
            if (!hatched || OnHatch(x, s.y)) line[x] = colour;
        }
        // One entry per run of open pixels above and below the span.
        for (const int y : {s.y - 1, s.y + 1}) {
            if (y < 0 || y >= h) continue;
            const QRgb* next = row(y);
            bool inRun = false;
            for (int x = left; x <= right; ++x) {
                const bool o = open(next, x, y);
                if (o && !inRun) stack.push_back({x, y});
                inRun = o;
            }
        }
    }
}

QImage ComposeGamePicture(const QImage& background, const QImage& cover, QRgb key, QSize size,
                          bool withCover) {
    QImage out(size, QImage::Format_RGB32);
    if (out.isNull()) return out;
    out.fill(Qt::black);
    if (!background.isNull()) {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(out.rect(), background);
    }
    if (!withCover || cover.isNull()) return out;
    const QImage src = cover.format() == QImage::Format_RGB32 || cover.format() == QImage::Format_ARGB32
                           ? cover
                           : cover.convertToFormat(QImage::Format_RGB32);
    key &= 0xFFFFFF;
    const qint64 sw = src.width(), sh = src.height();
    const int w = size.width(), h = size.height();
    std::vector<int> columns(static_cast<size_t>(w));
    // Nearest-neighbour column map, floor(x * sw / w), computed in 64 bits: a 320-pixel cover over
    // 640 columns maps x = 5 to column 2.
    for (int x = 0; x < w; ++x)
        columns[size_t(x)] = int(qint64(x) * sw / w);
    for (int y = 0; y < h; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(src.constScanLine(int(qint64(y) * sh / h)));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = from[columns[size_t(x)]];
            // Key-coloured pixels are skipped so the background shows through; alpha plays no part
            // in the test and is set opaque in the copy.
            if ((p & 0xFFFFFF) != key) to[x] = p | 0xFF000000u;
        }
    }
    return out;
}
