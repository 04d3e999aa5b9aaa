// Fuzz target: a picture of the game files decoded as the game decodes it (the BMP reader behind
// its check of the header against the bytes present, the JPEG decoder, and their size limits),
// then painted as a cover and composed into the picture area. Input: the picture type (1 BMP, 2 JPEG; any other is refused), then the picture file.
// A refused picture leaves the image untouched and says why.
#include "engine/gamepicture.h"
#include "engine/gamedata.h"
#include "fuzz/gamecheck.h"
#include "platform/jpeg.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t type = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    static const QImage untouched = [] {
        QImage i(3, 2, QImage::Format_RGB32);
        i.fill(qRgb(1, 2, 3));
        return i;
    }();
    QImage image = untouched;
    QString error;
    if (!DecodeGamePicture(type, bytes, image, &error)) {
        if (image.cacheKey() != untouched.cacheKey() || error.isEmpty()) __builtin_trap();
        return 0;
    }
    if (type != gpBitmap && type != gpJpeg) __builtin_trap();
    if (image.format() != QImage::Format_RGB32 ||
        !platform::PictureSizeAllowed(image.width(), image.height()))
        __builtin_trap();

    // As a cover: the colour of the top left pixel is the border (the writer's covers are framed),
    // pieces are painted from the centre, the corners' neighbours and the middle of each edge.
    const QImage picture = image;
    const int w = image.width(), h = image.height();
    const QRgb border = image.pixel(0, 0);
    const GamePoint seeds[] = {{w / 2, h / 2}, {1, 1}, {w - 2, h - 2}, {w / 2, 0},
                               {0, h / 2},     {w, h}, {-1, 0}};
    auto colour = [](int k) { return qRgb(k * 30, 255 - k * 30, k * 7); };
    int k = 0;
    for (const GamePoint& seed : seeds) {
        if (!fuzzgame::FillAndCheck(image, seed, border, colour(k), k % 2 != 0)) __builtin_trap();
        ++k;
    }

    // The picture area, larger and smaller than the picture: the painted cover over the picture,
    // the first piece's colour letting the picture through.
    const QRgb key = colour(0);
    for (const QSize area : {QSize(61, 33), QSize(7, 5)}) {
        const QImage out = ComposeGamePicture(picture, image, key, area, true);
        if (out.size() != area || out.format() != QImage::Format_RGB32) __builtin_trap();
    }
    return 0;
}
