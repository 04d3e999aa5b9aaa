// Fuzz target: the education game's files as the game reads them. The four files (gameinput.h)
// are written into a program folder; the game list picks its cover, then covers and pictures are
// loaded into the one game in turn, as new games do. A failed load must leave the game exactly as
// it was; a load that succeeds holds its own record, and the pieces of each cover are painted as
// answers paint them before the picture area is composed.
#include "engine/gamedata.h"
#include "engine/gamepicture.h"
#include "foundation/password.h"
#include "fuzz/gamecheck.h"
#include "fuzz/gameinput.h"
#include "platform/jpeg.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

bool samePicture(const PictureRecord& a, const PictureRecord& b) {
    return a.PictureType == b.PictureType && a.BorderColor == b.BorderColor &&
           a.TransparentColor == b.TransparentColor && a.Offset == b.Offset && a.PieceCount == b.PieceCount &&
           a.TableLength == b.TableLength && a.PictureLength == b.PictureLength;
}

bool sameBackground(const BackgroundRecord& a, const BackgroundRecord& b) {
    return a.PictureType == b.PictureType && a.Offset == b.Offset && a.PictureLength == b.PictureLength;
}

// The same picture, not an equal one: a failed load must not even assign.
bool sameImage(const QImage& a, const QImage& b) {
    return a.cacheKey() == b.cacheKey() && a == b;
}

// What the loads may change, as it was.
struct Snapshot {
    PictureRecord picture;
    std::vector<GamePoint> seeds;
    BackgroundRecord back;
    QImage foreground, background, composite;
    explicit Snapshot(const GameInfoRecord& g)
        : picture(g.Picture), seeds(g.Seeds), back(g.BackRecord), foreground(g.Foreground),
          background(g.Background), composite(g.Composite) {}
    bool same(const GameInfoRecord& g) const {
        return samePicture(picture, g.Picture) && seeds == g.Seeds && sameBackground(back, g.BackRecord) &&
               sameImage(foreground, g.Foreground) && sameImage(background, g.Background) &&
               sameImage(composite, g.Composite);
    }
};

bool decodable(std::uint8_t type) {
    return type == gpBitmap || type == gpJpeg;
}

bool allowedPicture(const QImage& image) {
    return image.format() == QImage::Format_RGB32 &&
           platform::PictureSizeAllowed(image.width(), image.height());
}

// Paints the first pieces of the cover as right and wrong answers do, solid and hatched.
void paintPieces(GameInfoRecord& g) {
    const int n = std::min(g.PieceCount(), 12);
    for (int k = 1; k <= n; ++k) {
        const QRgb colour = GameColourToRgb(k % 2 != 0 ? g.Picture.TransparentColor : g.WrongColor);
        if (!fuzzgame::FillAndCheck(g.Foreground, g.Seeds[size_t(k - 1)],
                                    GameColourToRgb(g.Picture.BorderColor), colour, k > 2))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    if (!dir.isValid()) return 0;
    const QString folder = dir.path() + QLatin1Char('/');
    QDir(folder).mkpath(QStringLiteral("GAME"));
    const fuzzgame::Files files = fuzzgame::Unpack(data, size);
    for (size_t k = 0; k < files.size(); ++k) {
        QByteArray scrambled = files[k];
        XorBuffer(scrambled, DictionaryKey);
        // A new file each time: a file cut to nothing and written again is flushed to the disk.
        QFile f(folder + fuzzgame::FileNames[k]);
        f.remove();
        if (!f.open(QIODevice::WriteOnly) || f.write(scrambled) != scrambled.size()) return 0;
    }
    const QByteArray& covers = files[0];
    const QByteArray& pictures = files[2];

    GameData g(folder);
    g.SeedRandom(1);
    g.GameWrongColour = 0x000000FF;
    g.Game.WrongColor = g.GameWrongColour;
    if (g.ForegroundPictureCount != covers.size() / PictureRecordSize ||
        g.BackgroundPictureCount != pictures.size() / BackgroundRecordSize)
        __builtin_trap();

    // The game list's choice loads its cover into the game.
    int fg = -1, bg = -1, pieces = 0;
    g.PickForegroundPicture(fg, bg, pieces, 0.4);
    if (pieces != g.Game.PieceCount() || fg < 0 || bg < 0) __builtin_trap();

    GameInfoRecord& game = g.Game;
    const int rounds = std::max(std::min(g.ForegroundPictureCount, 6), std::min(g.BackgroundPictureCount, 6));
    for (int i = -1; i <= rounds; ++i) {
        {
            const Snapshot before(game);
            if (!g.LoadForegroundPicture(game, QStringLiteral("GAME/"), QStringLiteral("nobase"), i)) {
                if (!before.same(game)) __builtin_trap();
            } else {
                if (i < 0 || i >= g.ForegroundPictureCount) __builtin_trap();
                // Its own record, with the piece count clamped to the table.
                PictureRecord record =
                    PictureRecord::fromBytes(covers.constData() + qsizetype(i) * PictureRecordSize);
                if (record.TableLength < 0 || record.TableLength % 8 != 0 ||
                    game.Seeds.size() != size_t(record.TableLength / 8))
                    __builtin_trap();
                record.PieceCount =
                    std::clamp<std::int32_t>(record.PieceCount, 0, std::int32_t(game.Seeds.size()));
                if (!samePicture(record, game.Picture) || game.PieceCount() > MaxGamePieces) __builtin_trap();
                if (decodable(record.PictureType) ? !allowedPicture(game.Foreground)
                                                  : !sameImage(before.foreground, game.Foreground))
                    __builtin_trap();
                paintPieces(game);
            }
        }
        {
            const Snapshot before(game);
            if (!g.LoadBackgroundPicture(game, QStringLiteral("GAME/"), QStringLiteral("bkbase"), i)) {
                if (!before.same(game)) __builtin_trap();
            } else {
                if (i < 0 || i >= g.BackgroundPictureCount) __builtin_trap();
                const BackgroundRecord record =
                    BackgroundRecord::fromBytes(pictures.constData() + qsizetype(i) * BackgroundRecordSize);
                if (!sameBackground(record, game.BackRecord)) __builtin_trap();
                if (decodable(record.PictureType) ? !allowedPicture(game.Background)
                                                  : !sameImage(before.background, game.Background))
                    __builtin_trap();
            }
        }
    }

    // The picture area, with and without the cover (a tenth of the game's, which costs a tenth).
    const QRgb key = GameColourToRgb(game.Picture.TransparentColor);
    for (const bool withCover : {true, false}) {
        const QImage area =
            ComposeGamePicture(game.Background, game.Foreground, key, QSize(55, 30), withCover);
        if (area.size() != QSize(55, 30) || area.format() != QImage::Format_RGB32) __builtin_trap();
    }
    return 0;
}
