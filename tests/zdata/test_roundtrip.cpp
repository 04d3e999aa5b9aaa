// Written files read back through the programs' own record, scrambling, code-page, alphabet and
// language routines, the way the readers read them.
#include "foundation/AlphaCnv.h"
#include "foundation/RecFiles.h"
#include "foundation/bytes.h"
#include "foundation/codepages.h"
#include "foundation/langdata.h"
#include "foundation/password.h"
#include "tests/zdata/zdatatest.h"
#include "tools/zdata/collation.h"
#include "tools/zdata/encode.h"
#include "tools/zdata/folder.h"
#include "tools/zdata/game.h"
#include "tools/zdata/pictures.h"
#include "tools/zdata/sounds.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

namespace {

// The source defines one dictionary with parts 0 and 2, four entries, one tone sound per part, and
// part 0's caption in three languages. The first round-trip test writes it and reads every file
// back.
const QByteArray kSource = R"(%dictionary
number = 8
caption = Azərbaycanca-rusca lüğət
base = vcl_ar
icon = gen:16x16:#c02020:AR
enabled = 0

%part 0
lcid = 1049
caption.az = Əsas lüğət
caption.en = Main vocabulary
caption.ru = Основной словарь
sound 1 = tone:440:40

@ ana
{s10}ana{snd 1}
{lvl 1}{s7}is. {s11}{tr}мать{/tr}

@ Əli | ƏLİ
{s10}Əli
{lvl 1}{s11}{tr}Али (имя){/tr}

@ çay I
{s10}çay {s3}[tʃɑj]{snd 1}
{lvl 1}{s7}is. {s11}{tr}чай{/tr}

%part 2
lcid = 1049
caption = İfadələr
sound 5 = tone:880:40

@ çox sağ ol
{s10}çox sağ ol{snd 5}
{lvl 1}{s11}{tr}большое спасибо{/tr}
)";

// An Entry holds one unscrambled 76-byte record of the word index.
struct Entry {
    QByteArray headword, key;
    qint32 offset, length;
    int part;
};

// The .wif file has a plain 49-byte header, followed by n records of 76 bytes scrambled as one
// block with DictionaryKey. The block is read at -49, after the header, and n comes from
// RecordCount with a record size of 76.
QVector<Entry> readWordIndex(const QString& path, QByteArray* header) {
    QVector<Entry> out;
    const qint64 n = RecordCount(path, 76);
    header->resize(49);
    if (!ReadRecord(0, path, 49, header->data())) return out;
    QByteArray block(n * 76, '\0');
    if (!ReadRecord(-49, path, n * 76, block.data())) return out;
    XorBuffer(block, DictionaryKey);
    for (qint64 i = 0; i < n; ++i) {
        const char* e = block.constData() + i * 76;
        // Fields are read as follows: headword as a short string at 0 (up to 30 bytes), key at 31
        // (up to 32), article offset at 64, length at 68, and part number at 72.
        out.append({bytes::shortString(e, 30), bytes::shortString(e + 31, 32), bytes::le32s(e + 64),
                    bytes::le32s(e + 68), int(bytes::u8(e + 72))});
    }
    return out;
}

// SelectVariant picks the caption variant for interface language lang from the 200-byte short
// string at 77 and reports which variant it used. Variant 0 goes through CyrToLatin first. The
// chosen value selects the code page in LangCodePages, and values above 4 use entry 0.
QString partCaption(const QByteArray& header, std::uint8_t lang) {
    std::uint8_t chosen = 0;
    QByteArray text = SelectVariant(lang, bytes::shortString(header.constData() + 77, 200), chosen);
    if (chosen == 0) text = CyrToLatin(text);
    return DecodeText(text, std::uint16_t(LangCodePages[chosen > 4 ? 0 : chosen]));
}

// Sound k of a part file, read as the pronunciation buttons read it.
QByteArray loadSound(const QString& path, int k) {
    // A sound file starts with a 142-byte header whose 32-bit value at 138 is n, the number of
    // sounds. Next come n scrambled 8-byte index entries, each holding the sound's offset at 0 and
    // its length at 4.
    char header[142];
    if (!ReadRecord(0, path, 142, header)) return {};
    const qint32 n = bytes::le32s(header + 138);
    // Sound numbers run from 1 to n. A number of 0, or one past n, returns empty bytes.
    if (k < 1 || k > n) return {};
    QByteArray index(8, '\0');
    if (!ReadRecord(-(142 + 8 * (k - 1)), path, 8, index.data())) return {};
    XorBuffer(index, DictionaryKey);
    QByteArray sound(bytes::le32s(index.constData() + 4), '\0');
    // Sound data begins after the header and all n index entries, so sound k starts at 142 + 8n
    // plus its own offset.
    if (!ReadRecord(-(142 + 8 * n + bytes::le32s(index.constData())), path, sound.size(), sound.data()))
        return {};
    XorBuffer(sound, DictionaryKey);
    return sound;
}

} // namespace

TEST(RoundTrip, DictionaryFilesReadBackThroughTheProgramsRoutines) {
    QTemporaryDir dir;
    const auto r = zdatatest::compile(kSource);
    ASSERT_TRUE(r.ok) << r.text().toStdString();
    QString error;
    // The dictionary's files go into the temporary folder, named from "base = vcl_ar".
    ASSERT_TRUE(zdata::writeDictionary(r.dict, dir.path(), &error)) << error.toStdString();
    const QDir d(dir.path());

    QByteArray header;
    const QVector<Entry> entries = readWordIndex(d.filePath("vcl_ar.wif"), &header);
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(quint8(header[16]), 2);    // HighestPartId
    EXPECT_EQ(quint8(header[17]), 0x05); // parts 0 and 2
    QStringList headwords;
    for (const Entry& e : entries)
        headwords << DecodeText(e.headword, 1254);
    // The index lists the headwords in this order, with "Əli" last.
    EXPECT_EQ(headwords, QStringList({"ana", "çay I", "çox sağ ol", "Əli"}));
    // Each key is the headword put through LatCaseMode mode 2, except for "Əli", whose source line
    // supplies its own key after "|".
    for (const Entry& e : entries) {
        if (e.headword != "Əli") {
            EXPECT_EQ(e.key, LatCaseMode(e.headword, 2));
        }
    }
    // entries[3] is "Əli", and its key decodes to the text given after "|".
    EXPECT_EQ(DecodeText(entries[3].key, 1254), QStringLiteral("ƏLİ"));

    // Part headers and articles.
    QMap<int, int> counts;
    // Entries are counted per part so each count can be compared with the entry count in that
    // part's header.
    for (const Entry& e : entries)
        ++counts[e.part];
    for (int part : {0, 2}) {
        const QString wbf = d.filePath(zdata::partFileName("vcl_ar", part));
        // Each part file opens with a 7295-byte header. It holds the part number at 290, entry
        // count at 278, lcid at 286, and two BMP images whose 16-bit lengths sit at 291 and 4293,
        // just before their data.
        QByteArray h(7295, '\0');
        ASSERT_TRUE(ReadRecord(0, wbf, 7295, h.data()));
        EXPECT_EQ(bytes::u8(h.constData() + 290), part);
        EXPECT_EQ(bytes::le32s(h.constData() + 278), counts[part]);
        EXPECT_EQ(bytes::le32s(h.constData() + 286), 1049);
        const int button = bytes::le16(h.constData() + 291), grid = bytes::le16(h.constData() + 4293);
        EXPECT_TRUE(zdata::isBmp24(h.mid(293, button)));
        EXPECT_TRUE(zdata::isBmp24(h.mid(4295, grid)));
        if (part == 0) {
            EXPECT_EQ(partCaption(h, 0), QStringLiteral("Əsas lüğət"));
            EXPECT_EQ(partCaption(h, 1), QStringLiteral("Main vocabulary"));
            EXPECT_EQ(partCaption(h, 2), QStringLiteral("Основной словарь"));
            EXPECT_EQ(partCaption(h, 4), QStringLiteral("Əsas lüğət")); // no French variant: the first
        } else {
            EXPECT_EQ(partCaption(h, 3), QStringLiteral("İfadələr"));
        }
    }
    int ordinal = 0;
    // Each article is read at 7295 plus its index offset in its part's file, then unscrambled.
    // Every source article begins with {s10}, contains a {tr} run and spans two lines, so the
    // article must show all three.
    for (const Entry& e : entries) {
        QByteArray a(e.length, '\0');
        ASSERT_TRUE(ReadRecord(-(7295 + qint64(e.offset)), d.filePath(zdata::partFileName("vcl_ar", e.part)),
                               e.length, a.data()));
        XorBuffer(a, DictionaryKey);
        EXPECT_TRUE(a.startsWith("\x01\x01\x0a\xff")) << ordinal;
        EXPECT_TRUE(a.contains(QByteArray("\x01\x05\x01\xff", 4)));
        EXPECT_TRUE(a.contains("\r\n"));
        ++ordinal;
    }

    // Sounds: label 1 of part 0 is sound 1, label 5 of part 2 is sound 1 of its own file.
    EXPECT_TRUE(zdata::isCompleteAudio(loadSound(d.filePath("vcl_ar000.snd"), 1)));
    EXPECT_TRUE(zdata::isCompleteAudio(loadSound(d.filePath("vcl_ar002.snd"), 1)));
    // Part 0 declares only one sound, so sound 2 is out of range and reads back empty.
    EXPECT_TRUE(loadSound(d.filePath("vcl_ar000.snd"), 2).isEmpty());
    // The stored sound equals the bytes toneWav produces for "tone:440:40", with no change in
    // between.
    EXPECT_EQ(loadSound(d.filePath("vcl_ar000.snd"), 1), zdata::toneWav(440, 40));

    // The descriptor as "groups.dgi" stores it.
    const QString groups = d.filePath("groups.dgi");
    // groupsFile writes one 4220-byte record per descriptor. The built-in descriptor is first and
    // the source's second, so the source's descriptor is record 1.
    ASSERT_EQ(WriteWholeFile(zdata::groupsFile({zdata::builtinDescriptor(1), r.dict.descriptor}), groups),
              2 * 4220);
    ASSERT_EQ(RecordCount(groups, 4220), 2);
    QByteArray desc(4220, '\0');
    ASSERT_TRUE(ReadRecord(1, groups, 4220, desc.data()));
    // The caption is a short string of up to 60 bytes at 0. It is read back through CyrToLatin and
    // code page 1254, the same way the built-in captions are read.
    EXPECT_EQ(DecodeText(CyrToLatin(bytes::shortString(desc.constData(), 60)), 1254),
              QStringLiteral("Azərbaycanca-rusca lüğət"));
    // The base name is a short string of up to 60 bytes at 61, stored without any conversion.
    EXPECT_EQ(bytes::shortString(desc.constData() + 61, 60), QByteArray("vcl_ar"));
    EXPECT_EQ(bytes::u8(desc.constData() + 123), 0x01); // enabled = 0
    // The code page is stored as a 32-bit value at 196.
    EXPECT_EQ(bytes::le32s(desc.constData() + 196), 1254);
    EXPECT_EQ(bytes::shortString(desc.constData() + 200, 8), QByteArray("0000042c"));
    // The icon's byte length is at 216, and its BMP data starts at 220. "gen:16x16" must produce a
    // 16 by 16 image.
    const int iconSize = bytes::le32s(desc.constData() + 216);
    QImage icon;
    ASSERT_TRUE(icon.loadFromData(desc.mid(220, iconSize), "BMP"));
    EXPECT_EQ(icon.size(), QSize(16, 16));
}

TEST(RoundTrip, BuiltinCaptionsRenderAsTheProgramsShowThem) {
    // For each built-in descriptor 1 to 9, the stored caption, read through CyrToLatin and 1254,
    // must equal builtinCaptionText.
    for (int n = 1; n <= 9; ++n) {
        const zdata::DescriptorRec d = zdata::builtinDescriptor(n);
        EXPECT_EQ(DecodeText(CyrToLatin(d.Caption), 1254), zdata::builtinCaptionText(n)) << n;
    }
    // Dictionary 1 as stored, read in code page 1251.
    EXPECT_EQ(DecodeText(zdata::builtinDescriptor(1).Caption, 1251),
              QStringLiteral("Инэилисъя-Азярбайъанъа лцьят"));
}

TEST(RoundTrip, EncodersAgreeWithTheDecoder) {
    // For each code page, every byte that decodes to exactly one UTF-16 unit must map back through
    // byteOf to a byte that decodes to the same unit. Bytes decoding to zero or two units are
    // skipped. The check compares decoded text, so byteOf may return a different byte with the
    // same meaning.
    for (int cp : {0, 1250, 1251, 1252, 1254}) {
        const zdata::TextEncoder& e = zdata::TextEncoder::forCodePage(cp);
        for (int b = 0; b < 256; ++b) {
            const QString w = DecodeText(QByteArray(1, char(b)), std::uint16_t(cp));
            if (w.size() != 1) continue;
            const int back = e.byteOf(w[0].unicode());
            ASSERT_GE(back, 0) << cp << " " << b;
            EXPECT_EQ(DecodeText(QByteArray(1, char(back)), std::uint16_t(cp)), w) << cp << " " << b;
        }
    }
}

TEST(RoundTrip, SourcesOfTheDemoFolderCompile) {
    // Every dictionary source shipped in data/dict compiles (speech left out).
    const QDir dict(QStringLiteral(ZORV_SOURCE_DIR "/data/dict"));
    const QStringList files = dict.entryList({QStringLiteral("*.txt")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& f : files) {
        // The true argument leaves speech out, and the dict folder is passed along with each
        // source.
        const auto r = zdatatest::compile(zdatatest::readAll(dict.filePath(f)), dict.path(), true);
        EXPECT_TRUE(r.ok) << f.toStdString() << "\n" << r.text().toStdString();
        EXPECT_GT(r.dict.entries.size(), 0) << f.toStdString();
    }
}

TEST(RoundTrip, GameFilesReadBackAsTheGameReadsThem) {
    // The source defines one cover cut into 3x2 pieces and two backgrounds, the first JPEG and the
    // second BMP.
    const QByteArray source = "%foreground\npieces = 3x2\ntext = Zorvalin\n"
                              "%background\nformat = jpeg\ndraw = city\ntext = Bakı\n"
                              "%background\nformat = bmp\ndraw = garden\n";
    QVector<zdata::GamePictureSource> sources;
    zdata::Diagnostics diags;
    ASSERT_TRUE(zdata::parseGameSource(source, "pictures.txt", sources, diags))
        << zdata::diagnosticsText(diags).toStdString();
    zdata::GameFiles files;
    ASSERT_TRUE(zdata::buildGameFiles(sources, "pictures.txt", QString(), files, diags))
        << zdata::diagnosticsText(diags).toStdString();
    QTemporaryDir dir;
    const QDir d(dir.path());
    ASSERT_GT(WriteWholeFile(files.NobaseIdx, d.filePath("nobase.IDX")), 0);
    ASSERT_GT(WriteWholeFile(files.NobaseNob, d.filePath("nobase.NOB")), 0);
    ASSERT_GT(WriteWholeFile(files.BkbaseIdx, d.filePath("bkbase.IDX")), 0);
    ASSERT_GT(WriteWholeFile(files.BkbaseBob, d.filePath("bkbase.BOB")), 0);

    // nobase.IDX holds one 25-byte record for the single cover, and bkbase.IDX holds one 9-byte
    // record per background.
    ASSERT_EQ(RecordCount(d.filePath("nobase.IDX"), 25), 1);
    ASSERT_EQ(RecordCount(d.filePath("bkbase.IDX"), 9), 2);
    QByteArray rec(25, '\0');
    ASSERT_TRUE(ReadRecord(0, d.filePath("nobase.IDX"), 25, rec.data()));
    XorBuffer(rec, DictionaryKey);
    // Byte 0 of the cover record is expected to be 1. The record also holds the offset at 9, the
    // piece count at 13, the table length at 17 and the picture length at 21.
    EXPECT_EQ(bytes::u8(rec.constData()), 1);
    const qint32 offset = bytes::le32s(rec.constData() + 9), pieces = bytes::le32s(rec.constData() + 13);
    const qint32 tableLength = bytes::le32s(rec.constData() + 17),
                 pictureLength = bytes::le32s(rec.constData() + 21);
    EXPECT_EQ(pieces, 6);
    // The table holds one 8-byte entry per piece, two 32-bit numbers giving the seed point, so 6
    // pieces make 48 bytes.
    EXPECT_EQ(tableLength, 8 * 6);
    QByteArray table(tableLength, '\0'), picture(pictureLength, '\0');
    ASSERT_TRUE(ReadRecord(-offset, d.filePath("nobase.NOB"), tableLength, table.data()));
    // In nobase.NOB the picture follows directly after the table.
    ASSERT_TRUE(ReadRecord(-(offset + tableLength), d.filePath("nobase.NOB"), pictureLength, picture.data()));
    XorBuffer(table, DictionaryKey);
    XorBuffer(picture, DictionaryKey);
    QImage cover;
    ASSERT_TRUE(cover.loadFromData(picture, "BMP"));
    EXPECT_EQ(cover.size(), QSize(550, 300));
    QVector<QPoint> seeds;
    for (int k = 0; k < pieces; ++k)
        seeds << QPoint(bytes::le32s(table.constData() + 8 * k), bytes::le32s(table.constData() + 8 * k + 4));
    // Bytes 1 to 3 of the record give the border colour, and bytes 5 to 7 the transparent colour.
    const QRgb border = 0xFF000000u | qRgb(bytes::u8(rec.constData() + 1), bytes::u8(rec.constData() + 2),
                                           bytes::u8(rec.constData() + 3));
    const QRgb transparent =
        0xFF000000u |
        qRgb(bytes::u8(rec.constData() + 5), bytes::u8(rec.constData() + 6), bytes::u8(rec.constData() + 7));
    QString why;
    // checkCover is given the seeds read from the table and must accept the cover as written.
    EXPECT_TRUE(zdata::checkCover(cover, border, transparent, seeds, &why)) << why.toStdString();

    for (int i = 0; i < 2; ++i) {
        QByteArray b(9, '\0');
        ASSERT_TRUE(ReadRecord(i, d.filePath("bkbase.IDX"), 9, b.data()));
        XorBuffer(b, DictionaryKey);
        // A background record holds a format byte at 0, the data offset at 1 and the length at 5.
        // The format byte is 2 for the first background (JPEG) and 1 for the second (BMP),
        // matching the source order.
        QByteArray pic(bytes::le32s(b.constData() + 5), '\0');
        ASSERT_TRUE(
            ReadRecord(-bytes::le32s(b.constData() + 1), d.filePath("bkbase.BOB"), pic.size(), pic.data()));
        XorBuffer(pic, DictionaryKey);
        QImage img;
        EXPECT_TRUE(img.loadFromData(pic, bytes::u8(b.constData()) == 2 ? "JPEG" : "BMP")) << i;
        EXPECT_EQ(bytes::u8(b.constData()), i == 0 ? 2 : 1);
    }
}

TEST(RoundTrip, GameSourceNamesEachBrokenLine) {
    const QByteArray source = "pieces = 2x2\n"       // 1: before any section
                              "%foreground\n"        // 2
                              "# a comment\n"        // 3
                              "format = jpeg\n"      // 4: a cover is never JPEG
                              "size = 0x5\n"         // 5
                              "border = no colour\n" // 6
                              "colours = #fff bad\n" // 7
                              "seed = x\n"           // 8
                              "%background\n"        // 9
                              "format = gif\n"       // 10
                              "shape = round\n"      // 11
                              "just words\n"         // 12
                              "  %foreground  \r\n"  // 13: trimmed, a heading
                              "= 5\n";               // 14: no name
    QVector<zdata::GamePictureSource> sources;
    zdata::Diagnostics diags;
    EXPECT_FALSE(zdata::parseGameSource(source, "p.txt", sources, diags));
    const QString expected = "expected %foreground, %background or \"name = value\" after one";
    EXPECT_EQ(
        zdata::diagnosticsText(diags),
        QStringList({"p.txt:1: " + expected,
                     "p.txt:4: a cover is bmp: the game fills its pieces up to the exact border colour, "
                     "which JPEG does not keep",
                     "p.txt:5: size is WxH", "p.txt:6: border is a colour #rrggbb",
                     "p.txt:7: \"bad\" is not a colour", "p.txt:8: seed is an integer",
                     "p.txt:10: format is bmp or jpeg", "p.txt:11: unknown setting \"shape\"",
                     "p.txt:12: " + expected, "p.txt:14: " + expected})
            .join('\n'));
    ASSERT_EQ(sources.size(), 3);
    EXPECT_EQ(sources[2].line, 13);
    EXPECT_TRUE(sources[2].foreground);

    diags.clear();
    // Text that is not UTF-8 is rejected as a whole, with no line number, and it leaves sources
    // empty even though sources held three entries before the call.
    EXPECT_FALSE(zdata::parseGameSource("%foreground\n\xff\n", "p.txt", sources, diags));
    EXPECT_EQ(zdata::diagnosticsText(diags), "p.txt: not UTF-8 text");
    EXPECT_TRUE(sources.isEmpty());
}

TEST(RoundTrip, CoverCheckFindsPiecesThatRunTogether) {
    // drawCover makes a 120 by 80 cover with 3x2 pieces and fills seeds, one seed per piece. It
    // uses pic's default border and transparent colours.
    zdata::GamePictureSource pic;
    pic.size = QSize(120, 80);
    pic.pieces = QSize(3, 2);
    QVector<QPoint> seeds;
    QImage cover = zdata::drawCover(pic, seeds);
    QString why;
    ASSERT_TRUE(zdata::checkCover(cover, pic.border.rgb(), pic.transparent.rgb(), seeds, &why))
        << why.toStdString();
    // Open a gap in the border between the first two pieces.
    QImage broken = cover;
    // Inside the 20 by 20 square at (30,10), border pixels get a colour that is neither border nor
    // transparent, so the first two pieces run into each other.
    for (int y = 10; y < 30; ++y)
        for (int x = 30; x < 50; ++x)
            if (broken.pixel(x, y) == pic.border.rgb()) broken.setPixel(x, y, qRgb(1, 2, 3));
    EXPECT_FALSE(zdata::checkCover(broken, pic.border.rgb(), pic.transparent.rgb(), seeds, &why));
    QImage see = cover;
    // A transparent pixel at the first seed makes the check fail as well.
    see.setPixel(seeds[0], pic.transparent.rgb());
    EXPECT_FALSE(zdata::checkCover(see, pic.border.rgb(), pic.transparent.rgb(), seeds, &why));
}

TEST(RoundTrip, ProgramFolderFromSources) {
    QTemporaryDir data, out;
    const QDir src(data.path());
    // Only the dict, lang and game folders are made. The lang file's string 223 is read back from
    // english.int below.
    src.mkpath("dict");
    src.mkpath("lang");
    src.mkpath("game");
    auto put = [&](const char* name, const QByteArray& text) {
        QFile f(src.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    put("dict/one.txt",
        "%dictionary\nnumber = 3\nbase = vcl_da\n%part 0\ncaption = Əsas\nsound 1 = tone:440:20\n"
        "@ Haus\n{s14}Haus{snd 1}\n{lvl 1}{s2}{tr}ev{/tr}\n");
    put("lang/english.txt", "codepage 1252\n1\tEnglish\n223\tGerman-Azerbaijani\n");
    put("game/pictures.txt", "%foreground\npieces = 2x2\n%background\nformat = jpeg\ndraw = sea\n");
    zdata::FolderOptions o;
    o.dataDir = data.path();
    o.outDir = out.path();
    o.speech = false;
    // The font is added only when this system has it, so the system.lib checks run only in that
    // case.
    const QString font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const bool haveFont = QFileInfo::exists(font);
    if (haveFont) o.fonts << font;
    zdata::Diagnostics diags;
    ASSERT_TRUE(zdata::writeProgramFolder(o, diags)) << zdata::diagnosticsText(diags).toStdString();

    const QDir p(out.path());
    for (const char* sub : {"DICT", "DICT/INDEX", "NOTEPADS", "GAME"})
        EXPECT_TRUE(p.exists(QLatin1String(sub))) << sub;
    // Descriptors 1 and 2 are the built-in ones, 3 the source's.
    ASSERT_EQ(RecordCount(p.filePath("groups.dgi"), 4220), 3);
    QByteArray desc(4220, '\0');
    ASSERT_TRUE(ReadRecord(0, p.filePath("groups.dgi"), 4220, desc.data()));
    // Record 0 must equal built-in descriptor 1 byte for byte.
    EXPECT_EQ(desc, zdata::descriptorBytes(zdata::builtinDescriptor(1)));
    ASSERT_TRUE(ReadRecord(2, p.filePath("groups.dgi"), 4220, desc.data()));
    EXPECT_EQ(bytes::shortString(desc.constData() + 61, 60), QByteArray("vcl_da"));
    EXPECT_EQ(bytes::le32s(desc.constData() + 196), 1252); // the built-in code page of number 3
    // The part's sound goes into DICT under the base name given in the source.
    EXPECT_TRUE(zdata::isCompleteAudio(loadSound(p.filePath("DICT/vcl_da000.snd"), 1)));
    ASSERT_TRUE(LoadLanguageFile(p.filePath("english.int")));
    EXPECT_EQ(LangString(223), QStringLiteral("German-Azerbaijani"));
    EXPECT_EQ(RecordCount(p.filePath("GAME/nobase.IDX"), 25), 1);
    EXPECT_EQ(RecordCount(p.filePath("GAME/bkbase.IDX"), 9), 1);
    if (haveFont) {
        DynArchItemRecArray dir;
        ReadArchiveDirectory(DictionaryKey, p.filePath("system.lib"), dir);
        // system.lib holds two items: the font file, and FONTS.STR, a 30-byte list whose first 29
        // bytes hold the family name as a short string.
        ASSERT_EQ(dir.size(), 2);
        EXPECT_EQ(dir[0].Name, QByteArray("DejaVuSans.ttf"));
        QByteArray list;
        ExtractArchiveItem(DictionaryKey, p.filePath("system.lib"), dir[FindArchiveItem(dir, "FONTS.STR")],
                           list);
        ASSERT_EQ(list.size(), 30);
        EXPECT_EQ(bytes::shortString(list.constData(), 29), QByteArray("DejaVu Sans"));
        QByteArray ttf;
        ExtractArchiveItem(DictionaryKey, p.filePath("system.lib"), dir[0], ttf);
        // The font is stored unchanged; extracting it gives back the file's exact bytes.
        EXPECT_EQ(ttf, zdatatest::readAll(font));
    }
}

TEST(RoundTrip, ProgramFolderStopsOnABrokenSource) {
    QTemporaryDir data, out;
    QDir(data.path()).mkpath("dict");
    QFile f(QDir(data.path()).filePath("dict/bad.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%dictionary\nnumber = 3\n%part 0\n@ x\nno style\n");
    f.close();
    zdata::FolderOptions o;
    o.dataDir = data.path();
    o.outDir = out.path();
    o.speech = false;
    zdata::Diagnostics diags;
    EXPECT_FALSE(zdata::writeProgramFolder(o, diags));
    ASSERT_FALSE(diags.isEmpty());
    EXPECT_EQ(diags[0].file, QStringLiteral("dict/bad.txt"));
    EXPECT_EQ(diags[0].line, 5);
}

TEST(RoundTrip, CoverReadFromAFileIsSplitAtItsBorderLines) {
    // A 60x40 picture cut into three columns by two lines of the border colour.
    QImage img(60, 40, QImage::Format_RGB32);
    // Two full-height border-colour columns at x 20 and x 40 split the picture into three pieces.
    img.fill(qRgb(200, 180, 40));
    for (int y = 0; y < 40; ++y) {
        img.setPixel(20, y, qRgb(0x20, 0x20, 0x20));
        img.setPixel(40, y, qRgb(0x20, 0x20, 0x20));
    }
    EXPECT_EQ(zdata::findPieces(img, qRgb(0x20, 0x20, 0x20)).size(), 3);
    QTemporaryDir dir;
    ASSERT_TRUE(img.save(QDir(dir.path()).filePath("cover.png")));
    QVector<zdata::GamePictureSource> sources;
    zdata::Diagnostics diags;
    // "file =" names a picture that buildGameFiles looks up in the folder passed to it.
    ASSERT_TRUE(zdata::parseGameSource("%foreground\nfile = cover.png\n", "p.txt", sources, diags));
    zdata::GameFiles files;
    ASSERT_TRUE(zdata::buildGameFiles(sources, "p.txt", dir.path(), files, diags))
        << zdata::diagnosticsText(diags).toStdString();
    QByteArray rec = files.NobaseIdx;
    XorBuffer(rec, DictionaryKey);
    // The piece count at 13 of the cover record comes from the three columns found in the file.
    EXPECT_EQ(bytes::le32s(rec.constData() + 13), 3);
    // With the transparent colour inside, the picture is refused.
    img.setPixel(5, 5, qRgb(0xFF, 0x00, 0xFF));
    ASSERT_TRUE(img.save(QDir(dir.path()).filePath("cover.png")));
    // The same sources and diags are passed again; only the picture on disk has changed.
    EXPECT_FALSE(zdata::buildGameFiles(sources, "p.txt", dir.path(), files, diags));
}
