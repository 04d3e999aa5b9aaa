// Every invariant the writer guarantees, broken in a source, gives an error naming its line; so
// does a game picture that the game would refuse to show.
#include "foundation/bytes.h"
#include "foundation/codepages.h"
#include "tests/zdata/zdatatest.h"
#include "tools/zdata/faults.h"
#include "tools/zdata/folder.h"
#include "tools/zdata/game.h"
#include "tools/zdata/pictures.h"
#include "tools/zdata/sounds.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

using zdatatest::source;

namespace {

// A source that must fail to compile, with the line and the part of the message that its error
// must carry.
struct Case {
    const char* name;
    QByteArray text;
    int line;
    const char* message; // a part of the expected message
};

// Warnings are skipped, so a warning on the right line cannot pass for the error a case expects.
bool hasError(const zdatatest::Result& r, int line, const QString& part) {
    for (const auto& d : r.diags)
        if (d.line == line && d.message.contains(part) && !d.message.startsWith(QLatin1String("warning:")))
            return true;
    return false;
}

// Source lines of zdatatest::source(): 1 %dictionary, 2 number, 3 base, 4 codepage, 5 the extra
// header line, 6 %part 0, 7 caption; the body starts at line 8.
const QByteArray kStart = "%dictionary\nnumber = 2\nbase = t\ncodepage = 1254\n";

} // namespace

TEST(SourceErrors, EachBrokenInvariantNamesItsLine) {
    // 31 bytes, one more than the 30-byte headword limit.
    const QByteArray longWord(31, 'a');
    const Case cases[] = {
        {"headword over 30 bytes", source("@ " + longWord + "\n{s2}x\n"), 8, "at most 30"},
        {"key over 32 bytes", source("@ a | " + QByteArray(33, 'A') + "\n{s2}x\n"), 8, "at most 32"},
        {"headword letter the code page lacks", source("@ şəhər\n{s0}x\n", 1252), 8, "U+015F"},
        {"key letter the code page lacks", source("@ a | ŁA\n{s2}x\n"), 8, "U+0141"},
        {"caption over 60 bytes", source("@ a\n{s2}x\n", 1254, "caption = " + QByteArray(61, 'a')), 5,
         "longer than 60"},
        {"caption outside the Cyrillic letter encoding", source("@ a\n{s2}x\n", 1254, "caption = café"), 5,
         "U+00E9"},
        {"unsafe base name", "%dictionary\nnumber = 2\nbase = ../x\n%part 0\n@ a\n{s2}x\n", 3, "base name"},
        {"base name over 60",
         "%dictionary\nnumber = 2\nbase = " + QByteArray(61, 'b') + "\n%part 0\n@ a\n{s2}x\n", 3,
         "longer than 60"},
        {"layout not 8 hex digits", source("@ a\n{s2}x\n", 1254, "layout = 0409"), 5, "8 hexadecimal"},
        {"number outside 1..10", "%dictionary\nnumber = 11\nbase = t\n%part 0\n@ a\n{s2}x\n", 2, "1..10"},
        {"unknown code page", "%dictionary\nnumber = 2\nbase = t\ncodepage = 1253\n%part 0\n@ a\n{s2}x\n", 4,
         "1253"},
        {"enabled part not declared", source("@ a\n{s2}x\n", 1254, "enabled = 0 5"), 5, "enabled part 5"},
        {"unknown setting", source("@ a\n{s2}x\n", 1254, "colour = red"), 5, "unknown setting"},
        {"icon over 4000 bytes", source("@ a\n{s2}x\n", 1254, "icon = gen:40x40:#ff0000"), 5, "at most 4000"},
        {"button glyph over 4000 bytes", source("button = gen:40x40:#ff0000\n@ a\n{s2}x\n"), 8,
         "at most 4000"},
        {"grid glyph over 3000 bytes", source("grid = gen:32x32:#ff0000\n@ a\n{s2}x\n"), 8, "at most 3000"},
        {"part caption over 200 bytes",
         kStart + "%part 0\ncaption.en = " + QByteArray(150, 'e') + "\ncaption.de = " + QByteArray(60, 'd') +
             "\n@ a\n{s2}x\n",
         6, "at most 200"},
        {"part caption variant the code page lacks",
         kStart + "%part 0\ncaption.en = Main\ncaption.fr = Thème\n@ a\n{s2}x\n", 7, "U+00E8"},
        {"caption and variants mixed", kStart + "%part 0\ncaption = Əsas\ncaption.en = Main\n@ a\n{s2}x\n", 6,
         "either"},
        {"part declared twice", source("%part 0\n@ a\n{s2}x\n"), 8, "declared twice"},
        {"entry before any part", kStart + "@ a\n{s2}x\n", 5, "before any %part"},
        {"entry without article", source("@ a\n@ b\n{s2}x\n"), 8, "no article"},
        {"article without a style tag first", source("@ a\nx{s2}y\n"), 9, "must start with a style tag"},
        {"level tag before the style tag", source("@ a\n{lvl 1}{s2}x\n"), 9, "must start with a style tag"},
        {"byte 1 inside text", source("@ a\n{s2}x\x01y\n"), 9, "U+0001"},
        {"control character inside text", source("@ a\n{s2}x\x07y\n"), 9, "control character"},
        {"style above 20", source("@ a\n{s21}x\n"), 9, "0..20"},
        {"level above 20", source("@ a\n{s2}{lvl 21}x\n"), 9, "0..20"},
        {"wide character tag not four digits", source("@ a\n{s2}{u 259}\n"), 9, "four hexadecimal"},
        {"unknown escape", source("@ a\n{s2}{bold}x\n"), 9, "unknown escape"},
        {"brace without its end", source("@ a\n{s2}x{y\n"), 9, "without \"}\""},
        {"translation end without its begin", source("@ a\n{s2}x{/tr}\n"), 9, "{/tr} without {tr}"},
        {"translation never closed", source("@ a\n{s2}{tr}x\n{s2}y\n"), 10, "not closed"},
        {"translation inside a translation", source("@ a\n{s2}{tr}x{tr}\n"), 9, "{tr} inside {tr}"},
        {"sound number without its sound", source("@ a\n{s2}x{snd 3}\n"), 9, "no \"sound 3\""},
        {"sound label outside 1..65535", source("sound 0 = tone:440:100\n@ a\n{s2}x\n"), 8, "1..65535"},
        {"tone outside its range", source("sound 1 = tone:5:100\n@ a\n{s2}{snd 1}\n"), 8, "20..11000"},
        {"spoken sound without espeak-ng", source("sound 1 = espeak:en:hello\n@ a\n{s2}{snd 1}\n"), 8,
         "espeak-ng"},
        {"say with a voice that is an option", source("@ a\n{s2}x{say -x}\n"), 9, "not a voice name"},
        {"text that is not UTF-8", source("@ a\xff\n{s2}x\n"), 8, "not UTF-8"},
    };
    for (const Case& c : cases) {
        // The default arguments are used, so speech that cannot be made is an error here, not the
        // warning the lenient run below gives.
        const auto r = zdatatest::compile(c.text);
        EXPECT_FALSE(r.ok) << c.name;
        // Both checks run for every case, so a case that compiles by mistake still reports whether
        // its line was named.
        EXPECT_TRUE(hasError(r, c.line, QString::fromUtf8(c.message)))
            << c.name << ": expected line " << c.line << " with \"" << c.message << "\", got:\n"
            << r.text().toStdString();
    }
}

TEST(SourceErrors, IncompleteSoundFileIsRefused) {
    QTemporaryDir dir;
    // A 50 ms tone with its last 10 bytes cut, so its header declares more samples than the file
    // holds.
    QByteArray wav = zdata::toneWav(440, 50);
    QFile f(QDir(dir.path()).filePath(QStringLiteral("cut.wav")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wav.left(wav.size() - 10));
    f.close();
    const auto r = zdatatest::compile(source("sound 1 = file:cut.wav\n@ a\n{s2}{snd 1}\n"), dir.path());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(hasError(r, 8, QStringLiteral("not a complete WAV"))) << r.text().toStdString();
}

TEST(SourceErrors, MissingSpeechIsLeftOutOnlyWhenAsked) {
    // Label 1 cannot be spoken; label 2 is a tone. Left out, the tone becomes sound 1 and the
    // button of the missing sound disappears.
    const QByteArray text =
        source("sound 1 = espeak:en:hello\nsound 2 = tone:440:30\n@ a\n{s2}x{snd 1}y{snd 2}\n");
    const auto strict = zdatatest::compile(text);
    EXPECT_FALSE(strict.ok);
    // The third argument drops sounds that cannot be spoken, with a warning, instead of failing.
    const auto lenient = zdatatest::compile(text, QString(), true);
    ASSERT_TRUE(lenient.ok) << lenient.text().toStdString();
    // The dictionary gets a single summary warning, not one for each dropped sound or reference.
    ASSERT_EQ(lenient.diags.size(), 1); // one warning for the whole dictionary
    EXPECT_TRUE(lenient.diags[0].message.startsWith(QStringLiteral("warning:")));
    EXPECT_TRUE(lenient.diags[0].message.contains(QStringLiteral("1 spoken sounds left out")));
    const auto& part = lenient.dict.parts[0];
    ASSERT_EQ(part.sounds.size(), 1);
    EXPECT_TRUE(zdata::isCompleteAudio(part.sounds[0]));
    // Where {snd 1} stood, nothing is left between x and y; the bytes after y are the reference to
    // the remaining tone.
    EXPECT_EQ(part.articles[0], zdatatest::unhex("01 01 02 ff") + "xy" + zdatatest::unhex("01 09 00 01"));
}

TEST(SourceErrors, SeveralErrorsAreAllReported) {
    const auto r =
        zdatatest::compile(source("@ " + QByteArray(31, 'a') + "\n{s2}x\n@ b\nno style\n@ c\n{s2}{bad}\n"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(hasError(r, 8, QStringLiteral("at most 30")));
    EXPECT_TRUE(hasError(r, 11, QStringLiteral("style tag")));
    EXPECT_TRUE(hasError(r, 13, QStringLiteral("unknown escape")));
}

TEST(SourceErrors, GamePicturesTheGameCannotShowNameTheirSection) {
    // Pictures given as files: a CMYK JPEG (other readers show it) and one wider than the game's
    // limit of 8192 pixels on a side.
    QTemporaryDir dir;
    const QDir d(dir.path());
    QImage scene(40, 30, QImage::Format_RGB32);
    scene.fill(qRgb(30, 60, 200));
    // A 40 x 30 scene in one colour, encoded as a CMYK JPEG; an empty result would leave nothing
    // to test.
    const QByteArray cmyk = zdata::faults::cmykJpeg(scene);
    ASSERT_FALSE(cmyk.isEmpty());
    {
        QFile f(d.filePath(QStringLiteral("cmyk.jpg")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cmyk);
    }
    // 8200 is above the 8192-pixel limit for a side, while its 16400 pixels stay far under the
    // limit for the total.
    QImage wide(8200, 2, QImage::Format_RGB32);
    wide.fill(qRgb(200, 100, 0));
    ASSERT_TRUE(wide.save(d.filePath(QStringLiteral("wide.png"))));

    // Each refusal is expected at the line of its section header. Section 8 is 5000 x 4000 =
    // 20,000,000 pixels: both sides are under 8192, but the total is over 16,777,216. Section 11
    // shows that a cover obeys the same limits.
    const QByteArray source = "%background\n"      // 1
                              "format = jpeg\n"    // 2
                              "file = cmyk.jpg\n"  // 3
                              "%background\n"      // 4
                              "file = wide.png\n"  // 5
                              "%background\n"      // 6
                              "size = 9000x100\n"  // 7
                              "%background\n"      // 8
                              "format = jpeg\n"    // 9
                              "size = 5000x4000\n" // 10
                              "%foreground\n"      // 11
                              "size = 8200x30\n"   // 12
                              "pieces = 2x2\n"     // 13
                              "%background\n"      // 14: one the game shows
                              "size = 120x80\n"    // 15
                              "%foreground\n"      // 16: and a cover it shows
                              "size = 120x80\n"    // 17
                              "pieces = 2x2\n";    // 18
    QVector<zdata::GamePictureSource> sources;
    zdata::Diagnostics diags;
    // Parsing accepts every section; the refusals come from buildGameFiles below.
    ASSERT_TRUE(zdata::parseGameSource(source, "p.txt", sources, diags))
        << zdata::diagnosticsText(diags).toStdString();
    zdata::GameFiles files;
    EXPECT_FALSE(zdata::buildGameFiles(sources, "p.txt", dir.path(), files, diags));
    const QString limits =
        QStringLiteral(" pixels; the game shows at most 8192 on a side and 16777216 in all");
    // The exact text also fixes the order of the messages: a picture read from a file is named by
    // its path, and a generated one is called the picture or the cover.
    EXPECT_EQ(zdata::diagnosticsText(diags).toStdString(),
              QStringList({"p.txt:1: the game cannot show " + d.filePath("cmyk.jpg") +
                               ": a JPEG picture in CMYK colours cannot be shown; RGB and grey ones can",
                           "p.txt:4: " + d.filePath("wide.png") + " is 8200 x 2" + limits,
                           "p.txt:6: the picture is 9000 x 100" + limits,
                           "p.txt:8: the picture is 5000 x 4000" + limits,
                           "p.txt:11: the cover is 8200 x 30" + limits})
                  .join('\n')
                  .toStdString());

    // The program folder is not written, and the data writer fails.
    QTemporaryDir data, out;
    // The same CMYK file, this time sent through the whole data writer from a game folder inside
    // the data directory.
    const QDir game(data.path() + QStringLiteral("/game"));
    ASSERT_TRUE(game.mkpath(QStringLiteral(".")));
    ASSERT_TRUE(
        QFile::copy(d.filePath(QStringLiteral("cmyk.jpg")), game.filePath(QStringLiteral("cmyk.jpg"))));
    {
        QFile f(game.filePath(QStringLiteral("pictures.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%foreground\npieces = 2x2\n%background\nformat = jpeg\nfile = cmyk.jpg\n");
    }
    zdata::FolderOptions o;
    o.dataDir = data.path();
    o.outDir = out.path();
    // With speech off, the run needs no espeak-ng.
    o.speech = false;
    diags.clear();
    EXPECT_FALSE(zdata::writeProgramFolder(o, diags));
    bool named = false;
    for (const auto& e : diags)
        named = named || (e.file == QStringLiteral("game/pictures.txt") && e.line == 3);
    EXPECT_TRUE(named) << zdata::diagnosticsText(diags).toStdString();
    // The absence of bkbase.BOB shows that no game output was written after the refusal.
    EXPECT_FALSE(QFileInfo::exists(QDir(out.path()).filePath(QStringLiteral("GAME/bkbase.BOB"))));
}

TEST(SourceErrors, GamePictureFilesAreCheckedByTheGamesDecodersBeforeTheyAreRead) {
    // Picture files that cannot hold the picture they declare are refused at the line of their
    // section, and the data writer ends with a failure; whole files are taken. A cover drawn
    // first leaves its pixels in memory that a reader left to itself would hand on.
    // A busy picture, so that most of its JPEG is scan data: half the file is half the picture.
    QImage scene(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < scene.height(); ++y)
        for (int x = 0; x < scene.width(); ++x)
            scene.setPixel(x, y, qRgb(2 * x, (x * y * 37) & 0xff, (x ^ y) * 3 & 0xff));
    // bmp24 stores the scene uncompressed, with its pixels starting at byte 54, which the cut
    // below depends on.
    const QByteArray bmp = zdata::bmp24(scene);
    const QByteArray jpeg = zdata::encodePicture(scene, QStringLiteral("jpeg"));
    ASSERT_FALSE(jpeg.isEmpty());
    // 38 bytes declaring 2541 x 1024: the data writer's file header, an OS/2 header of 12 bytes
    // and one row of four 24-bit pixels.
    QByteArray tiny = bmp.left(14) + QByteArray(12, '\0') + bmp.mid(54, 12);
    // Field offsets follow the BMP layout: the file size at 2 and the pixel offset 26 = 14 + 12 at
    // 10, then the 12-byte core header with 16-bit width, height, planes and bit count.
    bytes::putLe32(tiny.data() + 2, std::uint32_t(tiny.size()));
    bytes::putLe32(tiny.data() + 10, 26);
    bytes::putLe32(tiny.data() + 14, 12);
    bytes::putLe16(tiny.data() + 18, 2541);
    bytes::putLe16(tiny.data() + 20, 1024);
    bytes::putLe16(tiny.data() + 22, 1);
    bytes::putLe16(tiny.data() + 24, 24);
    // Its pixels would need 2541 x 3 = 7623 bytes per row, padded to 7624, times 1024 rows, which
    // is 7,806,976 bytes; the file holds 12.
    ASSERT_EQ(tiny.size(), 38);

    struct Case {
        const char* name;
        const char* section;
        const char* format;
        QByteArray file;
        const char* reason; // a part of the reason of the refusal; null when the file is taken
    };
    const Case cases[] = {
        {"a BMP cut in half", "%background", "bmp", bmp.left(bmp.size() / 2), "need"},
        {"a cover BMP cut in half", "%foreground", "bmp", bmp.left(bmp.size() / 2), "need"},
        {"38 bytes declaring 2541 x 1024", "%background", "bmp", tiny, "2541 x 1024"},
        {"a JPEG cut in half, to be a BMP", "%background", "bmp", jpeg.left(jpeg.size() / 2), ""},
        {"a JPEG cut in half, kept", "%background", "jpeg", jpeg.left(jpeg.size() / 2), ""},
        {"a whole BMP", "%background", "bmp", bmp, nullptr},
        {"a whole JPEG, to be a BMP", "%background", "bmp", jpeg, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data, out;
        const QDir game(data.filePath(QStringLiteral("game")));
        ASSERT_TRUE(game.mkpath(QStringLiteral(".")));
        const QString picture = game.filePath(QStringLiteral("picture"));
        {
            QFile f(picture);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.file);
            QFile s(game.filePath(QStringLiteral("pictures.txt")));
            ASSERT_TRUE(s.open(QIODevice::WriteOnly));
            s.write(QByteArray("%foreground\nsize = 120x80\npieces = 2x2\n") +    // 1-3: a drawn cover
                    c.section + "\nformat = " + c.format + "\nfile = picture\n"); // 4-6
        }
        // The writer runs as its own process, so the exit status below shows whether it ended
        // normally or crashed.
        QProcess zdata;
        zdata.start(QStringLiteral(ZDATA_EXE),
                    {QStringLiteral("folder"), QStringLiteral("--data"), data.path(), QStringLiteral("--out"),
                     out.path(), QStringLiteral("--no-speech")});
        ASSERT_TRUE(zdata.waitForFinished(60000));
        const QString errors = QString::fromLocal8Bit(zdata.readAllStandardError());
        EXPECT_EQ(zdata.exitStatus(), QProcess::NormalExit);
        const bool written = QFileInfo::exists(QDir(out.path()).filePath(QStringLiteral("GAME/bkbase.BOB")));
        // An accepted file must give exit code 0 and a written bkbase.BOB.
        if (!c.reason) {
            EXPECT_EQ(zdata.exitCode(), 0) << errors.toStdString();
            EXPECT_TRUE(written);
            continue;
        }
        // A refusal must end the writer with exit code 1 and leave no bkbase.BOB behind.
        EXPECT_EQ(zdata.exitCode(), 1);
        const QString refusal = QStringLiteral("game/pictures.txt:4: the game cannot show %1: ").arg(picture);
        const qsizetype at = errors.indexOf(refusal);
        EXPECT_GE(at, 0) << errors.toStdString();
        if (at >= 0) {
            // Only the rest of the refusal's own line is searched, so a reason printed for another
            // diagnostic cannot pass the check.
            EXPECT_TRUE(errors.mid(at + refusal.size()).section(QLatin1Char('\n'), 0, 0).contains(c.reason))
                << errors.toStdString();
        }
        EXPECT_FALSE(written);
    }
}
