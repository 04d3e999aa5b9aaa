// Records pinned byte for byte against values worked out by hand from the file layouts.
#include "engine/dicttables.h"
#include "foundation/password.h"
#include "tests/zdata/zdatatest.h"
#include "tools/zdata/faults.h"
#include "tools/zdata/formats.h"
#include "tools/zdata/pictures.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using zdatatest::unhex;

namespace {

QByteArray zeros(int n) {
    return QByteArray(n, '\0');
}

// Takes its argument by value and XORs the copy with DictionaryKey; applied to a scrambled block
// it restores the plain bytes, as the word-index test relies on.
QByteArray descramble(QByteArray b) {
    XorBuffer(b, DictionaryKey);
    return b;
}

// The engine reads every field where the writer puts it.
#define SAME_FIELD(name) static_assert(dictlayout::name == zdata::layout::name, #name)
// Each assertion compares the engine's offset with the writer's at compile time, so moving a field
// on one side only stops the build.
SAME_FIELD(DescCaption);
SAME_FIELD(DescBaseName);
SAME_FIELD(DescLoaded);
SAME_FIELD(DescEnabledParts);
SAME_FIELD(DescRoleStyles);
SAME_FIELD(DescReservedA);
SAME_FIELD(DescReservedB);
SAME_FIELD(DescCodePage);
SAME_FIELD(DescKeyboardLayout);
SAME_FIELD(DescReservedC);
SAME_FIELD(DescIconSize);
SAME_FIELD(DescIcon);
SAME_FIELD(CaptionMax);
SAME_FIELD(BaseNameMax);
SAME_FIELD(KeyboardLayoutMax);
SAME_FIELD(IconMax);
SAME_FIELD(WifHighestPartId);
SAME_FIELD(WifPartSet);
SAME_FIELD(EntryHeadword);
SAME_FIELD(EntryLookupKey);
SAME_FIELD(EntryArticleOffset);
SAME_FIELD(EntryArticleLength);
SAME_FIELD(EntryPartId);
SAME_FIELD(HeadwordMax);
SAME_FIELD(LookupKeyMax);
SAME_FIELD(PartCaption);
SAME_FIELD(PartEntryCount);
SAME_FIELD(PartLCID);
SAME_FIELD(PartPartId);
SAME_FIELD(PartButtonGlyphSize);
SAME_FIELD(PartButtonGlyph);
SAME_FIELD(PartGridGlyphSize);
SAME_FIELD(PartGridGlyph);
SAME_FIELD(PartCaptionMax);
SAME_FIELD(ButtonGlyphMax);
SAME_FIELD(GridGlyphMax);
#undef SAME_FIELD
// Record and header sizes must agree as well as the field offsets.
static_assert(DescriptorSize == zdata::layout::DescriptorSize &&
              WordEntrySize == zdata::layout::WordEntrySize &&
              WordIndexHeaderSize == zdata::layout::WordIndexHeaderSize &&
              SubVoclHeaderSize == zdata::layout::SubVoclHeaderSize);

} // namespace

TEST(Formats, WordEntryIsPinned) {
    zdata::WordEntryRec e;
    e.Headword = "apple";
    e.LookupKey = "APPLE";
    e.ArticleOffset = 258;
    e.ArticleLength = 99;
    e.PartId = 2;
    // 76 bytes in all: each text field is a length byte, then its letters, then zero padding.
    // Numbers are little-endian, so 258 = 0x0102 is written 02 01 00 00.
    const QByteArray expected = unhex("05 61 70 70 6c 65") + zeros(25) + // Headword, 31 bytes
                                unhex("05 41 50 50 4c 45") + zeros(27) + // LookupKey, 33 bytes
                                unhex("02 01 00 00") +                   // ArticleOffset 258
                                unhex("63 00 00 00") +                   // ArticleLength 99
                                unhex("02 00 00 00");                    // PartId, 3 bytes not read
    EXPECT_EQ(zdata::wordEntryBytes(e).toHex(' '), expected.toHex(' '));
}

TEST(Formats, WordIndexFileHasPlainHeaderAndScrambledEntries) {
    zdata::PartBits parts{};
    zdata::setPartBit(parts, 0);
    zdata::setPartBit(parts, 3);
    zdata::WordEntryRec e;
    e.Headword = "a";
    e.LookupKey = "A";
    const QByteArray file = zdata::wordIndexFile(3, parts, {e, e});
    ASSERT_EQ(file.size(), 49 + 2 * 76);
    EXPECT_EQ(file.left(16), zeros(16));
    EXPECT_EQ(quint8(file[16]), 3);                       // HighestPartId
    // The part set is a 32-byte bitmap with one bit per part id, counted from the lowest bit of
    // the first byte: bits 0 and 3 give 0x09.
    EXPECT_EQ(file.mid(17, 32), unhex("09") + zeros(31)); // parts 0 and 3
    EXPECT_EQ(descramble(file.mid(49, 76)), zdata::wordEntryBytes(e));
    EXPECT_NE(file.mid(49, 76), zdata::wordEntryBytes(e));
}

TEST(Formats, BuiltinDescriptorOneIsPinned) {
    QByteArray expected = zeros(4220);
    auto put = [&](int offset, const QByteArray& b) { expected.replace(offset, b.size(), b); };
    // "Инэилисъя-Азярбайъанъа лцьят" in code page 1251, 28 bytes.
    put(0, unhex("1c c8 ed fd e8 eb e8 f1 fa ff 2d c0 e7 ff f0 e1 e0 e9 fa e0 ed fa e0 20 eb f6 fc ff f2"));
    put(61, unhex("06") + "vcl_ea");
    put(123, unhex("03"));
    put(160, unhex("01000000 02000000 03000000 04000000 05000000 06000000 07000000 08000000"));
    put(194, unhex("0100"));     // ReservedB
    put(196, unhex("e2040000")); // CodePage 1250
    put(200, unhex("08") + "00000409");
    put(212, unhex("09040000")); // ReservedC 1033
    EXPECT_EQ(zdata::descriptorBytes(zdata::builtinDescriptor(1)).toHex(' '), expected.toHex(' '));
}

TEST(Formats, DescriptorCarriesIconAndLoadedFlag) {
    zdata::DescriptorRec d = zdata::builtinDescriptor(8);
    d.Loaded = true;
    d.Icon = "BM-icon";
    const QByteArray b = zdata::descriptorBytes(d);
    // Loaded is one byte at offset 122; the icon is a 32-bit little-endian length at 216 (here 7)
    // followed by its bytes from 220.
    EXPECT_EQ(quint8(b[122]), 1);
    EXPECT_EQ(b.mid(216, 4), unhex("07000000"));
    EXPECT_EQ(b.mid(220, 7), QByteArray("BM-icon"));
    EXPECT_EQ(b.mid(200, 9), unhex("08") + "0000042c"); // layout ids in small letters
}

TEST(Formats, GroupsFileWithTrailingPartialRecord) {
    const QByteArray g = zdata::groupsFile({zdata::builtinDescriptor(1), zdata::builtinDescriptor(2)}, 100);
    EXPECT_EQ(g.size(), 2 * 4220 + 100);
    // The second argument is the length of the partial record after the whole ones; with no
    // descriptors the writer throws WriteError even when given a tail length.
    EXPECT_THROW(zdata::groupsFile({}, 4220), zdata::WriteError);
}

TEST(Formats, SubVoclHeaderFieldsAtTheirOffsets) {
    zdata::PartHeaderRec h;
    h.PartCaption = QByteArray("\x00\x02Main", 6);
    h.EntryCount = 7;
    h.PartLCID = 1049;
    h.PartId = 4;
    h.ButtonGlyph = "BMbt";
    h.GridGlyph = "BM";
    const QByteArray b = zdata::partHeaderBytes(h);
    // The caption is copied by its length, not as a zero-terminated string: its first two bytes
    // are 00 02, yet all six follow the length byte 06.
    ASSERT_EQ(b.size(), 7295);
    EXPECT_EQ(b.left(77), zeros(77));
    EXPECT_EQ(b.mid(77, 7), unhex("06 00 02") + "Main");
    EXPECT_EQ(b.mid(278, 4), unhex("07000000"));
    EXPECT_EQ(b.mid(286, 4), unhex("19040000"));
    EXPECT_EQ(quint8(b[290]), 4);
    // The glyphs carry 16-bit lengths, the button glyph's at 291 and the grid glyph's at 4293. The
    // grid glyph's bytes then run to the record's end at 7295, leaving room for 3000.
    EXPECT_EQ(b.mid(291, 6), unhex("0400") + "BMbt");
    EXPECT_EQ(b.mid(4293, 4), unhex("0200") + "BM");
}

TEST(Formats, FieldsThatDoNotFitAreRefused) {
    zdata::WordEntryRec e;
    // 31 letters plus the length byte overflow the 31-byte headword field; a 3001-byte grid glyph
    // and a 4001-byte icon (4220 − 220 = 4000 room) are each one byte over.
    e.Headword = QByteArray(31, 'a');
    EXPECT_THROW(zdata::wordEntryBytes(e), zdata::WriteError);
    zdata::PartHeaderRec h;
    h.GridGlyph = QByteArray(3001, 'x');
    EXPECT_THROW(zdata::partHeaderBytes(h), zdata::WriteError);
    zdata::DescriptorRec d;
    d.Icon = QByteArray(4001, 'x');
    EXPECT_THROW(zdata::descriptorBytes(d), zdata::WriteError);
}

TEST(Formats, NotepadExampleOfTheUserListLayout) {
    // Parts 0 (3 entries) and 2 (2 entries); entries in file order part 0, 2, 0, 2, 0; marks 1, 0, 0, 1, 1.
    const QByteArray file =
        zdata::notepadFromMarks(3, {{0, 3}, {2, 2}}, {0, 2, 0, 2, 0}, QByteArray("\x01\x00\x00\x01\x01", 5));
    // A 1041-byte header followed by one mark byte per entry. The header holds the tag with its
    // length byte at 0, the first argument at 16, and each part's entry count as a 32-bit
    // little-endian value at 17 + 4 × part id.
    QByteArray expected = zeros(1041);
    expected.replace(0, 14, unhex("0d") + "ZRVKKWORBNTPD");
    expected[16] = 3;
    expected.replace(17, 4, unhex("03000000"));     // part 0
    expected.replace(17 + 8, 4, unhex("02000000")); // part 2
    expected += unhex("01 00 01 00 01");            // part 0: 1, 0, 1; part 2: 0, 1
    EXPECT_EQ(file.size(), 1041 + 5);
    EXPECT_EQ(file.toHex(' '), expected.toHex(' '));
}

TEST(Formats, SoundIndexEntriesArePinned) {
    const QByteArray file = zdata::soundFile({"abc", "defgh"});
    // A 142-byte header (138 zeros, then the entry count), two 8-byte entries, then the 3 + 5
    // sound bytes.
    ASSERT_EQ(file.size(), 142 + 2 * 8 + 8);
    EXPECT_EQ(file.left(138), zeros(138));
    EXPECT_EQ(file.mid(138, 4), unhex("02000000"));
    // (offset 0, length 3) and (offset 3, length 5), each byte XOR 0x5A.
    EXPECT_EQ(file.mid(142, 16).toHex(' '), unhex("5a5a5a5a 595a5a5a 595a5a5a 5f5a5a5a").toHex(' '));
    // The sound bytes follow the index with no padding and are scrambled with DictionaryKey,
    // unlike the index entries.
    EXPECT_EQ(descramble(file.mid(158)), QByteArray("abcdefgh"));
}

TEST(Formats, GameRecordsArePinned) {
    zdata::GameForeground f;
    f.Type = zdata::PictureBmp;
    f.BorderColour = 0x202020;
    f.TransparentColour = 0xFF00FF;
    f.Seeds = {QPoint(10, 20), QPoint(30, 40)};
    f.Picture = "BMPDATA";
    zdata::GameBackground b{zdata::PictureJpeg, "JPG"};
    const zdata::GameFiles g = zdata::gameFiles({f, f}, {b, b});
    // Each foreground record holds a type byte, the border and transparent colours, an offset into
    // the picture file, the seed count, 16 bytes for two seeds and the picture length. The second
    // offset, 0x17 = 23, lies 16 + 7 past the first.
    EXPECT_EQ(descramble(g.NobaseIdx).toHex(' '),
              (unhex("01 20202000 ff00ff00 00000000 02000000 10000000 07000000") +
               unhex("01 20202000 ff00ff00 17000000 02000000 10000000 07000000"))
                  .toHex(' '));
    // Seeds are stored as 32-bit little-endian x, y pairs, directly followed by the picture bytes.
    EXPECT_EQ(descramble(g.NobaseNob).left(23), unhex("0a000000 14000000 1e000000 28000000") + "BMPDATA");
    // Background records are a type byte, an offset and a length; the two JPG pictures sit back to
    // back at offsets 0 and 3.
    EXPECT_EQ(descramble(g.BkbaseIdx).toHex(' '),
              unhex("02 00000000 03000000 02 03000000 03000000").toHex(' '));
    EXPECT_EQ(descramble(g.BkbaseBob), QByteArray("JPGJPG"));
}

TEST(Formats, MakeTagAndPartFileNames) {
    // MakeTag is 0x01 followed by its three arguments; part file names pad the part id to three
    // digits and default to .wbf.
    EXPECT_EQ(zdata::MakeTag(9, 1, 2), unhex("01 09 01 02"));
    EXPECT_EQ(zdata::partFileName(QStringLiteral("vcl_ea"), 0), QStringLiteral("vcl_ea000.wbf"));
    EXPECT_EQ(zdata::partFileName(QStringLiteral("vcl_ea"), 27, ".snd"), QStringLiteral("vcl_ea027.snd"));
}

TEST(Pictures, Bmp24IsPinned) {
    QImage img(2, 2, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(1, 0, qRgb(0, 255, 0));
    img.setPixel(0, 1, qRgb(0, 0, 255));
    img.setPixel(1, 1, qRgb(255, 255, 255));
    // Each 2-pixel row is 6 bytes padded to 8, so the pixel data is 16 (0x10) bytes and the file
    // 54 + 16 = 70 (0x46). Pixels are stored blue, green, red, and rows run bottom up.
    const QByteArray expected = unhex("424d 46000000 0000 0000 36000000"                       // file header
                                      "28000000 02000000 02000000 0100 1800 00000000 10000000" // info header
                                      "130b0000 130b0000 00000000 00000000"
                                      "ff0000 ffffff 0000"   // bottom row first: blue, white
                                      "0000ff 00ff00 0000"); // then red, green
    const QByteArray bmp = zdata::bmp24(img);
    EXPECT_EQ(bmp.toHex(' '), expected.toHex(' '));
    int w = 0, h = 0;
    EXPECT_TRUE(zdata::isBmp24(bmp, &w, &h));
    EXPECT_EQ(w, 2);
    EXPECT_FALSE(zdata::isBmp24(bmp.left(69)));
}

TEST(Pictures, SpecsMakeTwentyFourBitTilesWithinTheirLimits) {
    QByteArray bmp;
    QString error;
    ASSERT_TRUE(zdata::makePicture(QStringLiteral("gen:16x16:#2060c0:ER"), QString(), bmp, &error));
    // 54 header bytes plus 16 rows of 16 × 3 = 48 bytes, which is already a multiple of 4.
    EXPECT_EQ(bmp.size(), 54 + 16 * 48);
    EXPECT_TRUE(zdata::isBmp24(bmp));
    EXPECT_TRUE(zdata::makePicture(QStringLiteral("none"), QString(), bmp, &error));
    EXPECT_TRUE(bmp.isEmpty());
    EXPECT_FALSE(zdata::makePicture(QStringLiteral("gen:16:#2060c0"), QString(), bmp, &error));
    EXPECT_FALSE(zdata::makePicture(QStringLiteral("file:no/such.bmp"), QString(), bmp, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no/such.bmp")));

    // A picture file is read with the checks of the game's decoders: a bitmap cut short is refused,
    // not completed from memory.
    QTemporaryDir dir;
    QImage tile(16, 16, QImage::Format_RGB32);
    tile.fill(qRgb(20, 90, 160));
    {
        QFile f(dir.filePath(QStringLiteral("tile.bmp")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(zdata::bmp24(tile));
    }
    EXPECT_TRUE(zdata::makePicture(QStringLiteral("file:tile.bmp"), dir.path(), bmp, &error));
    EXPECT_EQ(bmp, zdata::bmp24(tile));
    // Cut to the header plus half of the 768 pixel bytes.
    ASSERT_TRUE(zdata::faults::truncateFile(dir.filePath(QStringLiteral("tile.bmp")), 54 + 16 * 16 * 3 / 2));
    EXPECT_FALSE(zdata::makePicture(QStringLiteral("file:tile.bmp"), dir.path(), bmp, &error));
    EXPECT_TRUE(
        error.contains(QStringLiteral("tile.bmp cannot be shown: the pixels of a 16 x 16 bitmap need")))
        << error.toStdString();
}
