// The seed corpora of the game fuzz targets, written by the data writer. The test fails when the
// saved seeds no longer match what the writer makes; to rewrite them run
//   ZORV_WRITE_FUZZ_SEEDS=1 game_tests --gtest_filter=GameFuzzSeeds.*
#include "foundation/password.h"
#include "fuzz/gameinput.h"
#include "tests/support/gamefiles.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

using namespace gametest;

namespace {

using Seeds = testsupport::FuzzSeeds;

// The target's input for game files written by the writer.
QByteArray gameFilesInput(const QVector<zdata::GameForeground>& covers,
                          const QVector<zdata::GameBackground>& pictures) {
    const zdata::GameFiles written = zdata::gameFiles(covers, pictures);
    fuzzgame::Files files = {written.NobaseIdx, written.NobaseNob, written.BkbaseIdx, written.BkbaseBob};
    for (QByteArray& file : files)
        XorBuffer(file, DictionaryKey);
    return fuzzgame::Pack(files);
}

Seeds gameFilesSeeds() {
    zdata::GameForeground jpegCover = GridForeground(2, 1, 6, 6);
    jpegCover.Type = zdata::PictureJpeg;
    jpegCover.Picture = zdata::encodePicture(GridCover(2, 1, 6, 6), QStringLiteral("jpeg"));
    zdata::GameForeground noPieces = GridForeground(1, 1, 4, 4);
    noPieces.Seeds.clear();
    return {
        {QStringLiteral("covers-and-pictures"),
         gameFilesInput({GridForeground(2, 2, 6, 6), GridForeground(3, 1, 5, 4)},
                        {SceneBackground(12, 8, qRgb(0, 90, 0), false),
                         SceneBackground(16, 16, qRgb(0, 0, 160), true)})},
        {QStringLiteral("jpeg-cover"),
         gameFilesInput({jpegCover}, {SceneBackground(4, 4, qRgb(7, 7, 7), false)})},
        {QStringLiteral("cover-without-pieces"),
         gameFilesInput({noPieces}, {SceneBackground(8, 8, qRgb(7, 7, 7), true)})},
    };
}

// The picture type, then the picture file.
QByteArray pictureInput(std::uint8_t type, const QByteArray& picture) {
    return char(type) + picture;
}

Seeds gamePictureSeeds() {
    return {
        {QStringLiteral("bitmap-cover"),
         pictureInput(zdata::PictureBmp, zdata::bmp24(GridCover(3, 2, 5, 5)))},
        {QStringLiteral("jpeg-cover"),
         pictureInput(zdata::PictureJpeg,
                      zdata::encodePicture(GridCover(3, 2, 5, 5), QStringLiteral("jpeg")))},
        {QStringLiteral("jpeg-scene"),
         pictureInput(zdata::PictureJpeg,
                      zdata::encodePicture(Scene(16, 16, qRgb(0, 0, 160)), QStringLiteral("jpeg")))},
    };
}

} // namespace

TEST(GameFuzzSeeds, SavedSeedsMatchTheWriter) {
    testsupport::ExpectSavedFuzzSeeds(QStringLiteral(ZORV_SOURCE_DIR "/fuzz/corpus/gamefiles/"),
                                      gameFilesSeeds());
    testsupport::ExpectSavedFuzzSeeds(QStringLiteral(ZORV_SOURCE_DIR "/fuzz/corpus/gamepicture/"),
                                      gamePictureSeeds());
}
