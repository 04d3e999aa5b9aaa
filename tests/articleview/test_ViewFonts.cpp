/*
 * Checks how style entries become Qt fonts and measurements. Point sizes become pixel sizes at 96
 * per inch, face names map to faces that are installed, and MakeFont sets bold, italic, underline
 * and strike-out from the style bits and turns kerning and shaping off. TStyleMetrics measures the
 * styles of a TViewStyle it is given. The advances per character must add up to Qt's width of the
 * whole run.
 */
#include "articleview/StyleMetrics.h"
#include "articleview/ViewFonts.h"
#include "articleview/ViewStyle.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <gtest/gtest.h>

// Pixels are points × 96 / 72 rounded to the nearest value: 10 gives 13.33, so 13, and 14 gives
// 18.67, so 19. Negative sizes keep their sign.
TEST(ViewFonts, PointsBecomePixelsAt96PerInch) {
    const struct {
        int points, pixels;
    } cases[] = {{10, 13}, {8, 11}, {9, 12}, {12, 16}, {14, 19}, {15, 20}, {0, 0}, {-3, -4}, {72, 96}};
    for (const auto& c : cases)
        EXPECT_EQ(PointsToPixels(c.points), c.pixels) << c.points;
}

// Matching ignores case, and an empty name resolves like Arial. Two names map to the application's
// UI family, and a name with no mapping passes through unchanged.
TEST(ViewFonts, FaceNamesOfTheStylesResolveToInstalledFaces) {
    const QString ui = QGuiApplication::font().family();
    const struct {
        const char* name;
        QString family;
    } cases[] = {
        {"Arial", "Liberation Sans"},           {"arial", "Liberation Sans"}, {"", "Liberation Sans"},
        {"Arial Unicode MS", "DejaVu Sans"},    {"MS Sans Serif", ui},        {"MS Shell Dlg 2", ui},
        {"Times New Roman", "Times New Roman"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveFontFamily(QString::fromLatin1(c.name)), c.family) << c.name;
}

// A default TFontInfo is 10 points, so 13 pixels.
TEST(ViewFonts, FontOfAStyleMeasuresWithoutKerningOrShaping) {
    TFontInfo info;
    info.Style = fsBold | fsItalic | fsUnderline | fsStrikeOut;
    const QFont f = MakeFont(info);
    EXPECT_EQ(f.pixelSize(), 13);
    EXPECT_TRUE(f.bold());
    EXPECT_TRUE(f.italic());
    EXPECT_TRUE(f.underline());
    EXPECT_TRUE(f.strikeOut());
    EXPECT_FALSE(f.kerning());
    EXPECT_TRUE(f.styleStrategy() & QFont::PreferNoShaping);
    EXPECT_EQ(f.hintingPreference(), QFont::PreferFullHinting);

    // A size of zero or below falls back to 10 points; 24 points give 32 pixels.
    info.Size = 0; // 10 points
    info.Style = 0;
    EXPECT_EQ(MakeFont(info).pixelSize(), 13);
    info.Size = -5;
    EXPECT_EQ(MakeFont(info).pixelSize(), 13);
    info.Size = 24;
    EXPECT_EQ(MakeFont(info).pixelSize(), 32);
    EXPECT_FALSE(MakeFont(info).bold());
}

// QFontInfo reports the face the font really matched, so this fails when a substitute is not
// installed. Each listed phonetic letter must have a glyph in that face.
TEST(ViewFonts, SubstituteFacesAreInstalledAndCoverTheirScripts) {
    TFontInfo arial;
    EXPECT_EQ(QFontInfo(MakeFont(arial)).family(), "Liberation Sans");
    TFontInfo unicode;
    unicode.FontName = "Arial Unicode MS";
    const QFont ipa = MakeFont(unicode);
    EXPECT_EQ(QFontInfo(ipa).family(), "DejaVu Sans");
    const QFontMetrics metrics(ipa);
    for (char16_t c : {u'\u0283', u'\u0259', u'\u02D0', u'\u014B', u'\u018F'})
        EXPECT_TRUE(metrics.inFont(QChar(c))) << int(c);
}

TEST(ViewFonts, TextIsAsWideAsTheSumOfItsCharacters) {
    // What the layout measures character by character is what drawing a whole run takes.
    TViewStyle style;
    style.GetItem(0)->FontName = "Arial";
    style.GetItem(3)->FontName = "Arial Unicode MS";
    TStyleMetrics metrics;
    metrics.SetStyle(&style);
    const QString text = QString::fromUtf8("The quick brown fox, Əli ʃɪp ˈwɜːd — Съешь же ещё этих мягких");
    // Style 0 uses the plain face, style 1 the same face in bold, and style 3 the Unicode
    // substitute.
    for (int s : {0, 1, 3}) {
        std::vector<int> advances;
        metrics.CharAdvances(s, text, advances);
        int sum = 0;
        for (int a : advances)
            sum += a;
        EXPECT_EQ(QFontMetrics(metrics.Font(s)).horizontalAdvance(text), sum) << "style " << s;
    }
}

// Changing the style after SetStyle changes what the metrics report. A style number past the count
// measures as zeros, with one zero advance per character.
TEST(ViewFonts, MetricsFollowAStyleThatChanges) {
    TViewStyle style;
    TStyleMetrics metrics;
    metrics.SetStyle(&style);
    const int before = metrics.GetFontMetrics(0).Ascent;
    style.GetItem(0)->Size = 30;
    EXPECT_GT(metrics.GetFontMetrics(0).Ascent, before);
    EXPECT_EQ(metrics.StyleCount(), 6);
    EXPECT_EQ(metrics.GetFontMetrics(6).Ascent, 0); // no such style: nothing measured
    std::vector<int> advances;
    metrics.CharAdvances(17, u"abc", advances);
    EXPECT_EQ(advances, std::vector<int>({0, 0, 0}));
}
