// The data of the splash window and the about box: the credits source compiled into its 8-bit
// markup (every error naming its line) and the picture source parsed and drawn.
#include "tools/zdata/forms.h"

#include <gtest/gtest.h>

namespace {

// True when any diagnostic on that line contains the text, so the tests require the expected error
// to be among the diagnostics, not to be the only one.
bool hasError(const zdata::Diagnostics& diags, int line, const QString& part) {
    for (const auto& d : diags)
        if (d.line == line && d.message.contains(part)) return true;
    return false;
}

} // namespace

// The output drops the # comment line, keeps the empty line, ends each line with CR LF and leaves
// the ##n and #*n codes as written, converting only the text between them.
TEST(FormsCredits, TextIsStoredInTheCodePageOfItsLanguageLineByLine) {
    const QByteArray source = "# A comment.\n"
                              "##1#*0Zorvalin\n"
                              "\n"
                              "##2#*1Спасибо!\n"
                              "##3Danke schön! ##0Bakı\n";
    QByteArray out;
    zdata::Diagnostics diags;
    ASSERT_TRUE(zdata::compileCredits(source, QStringLiteral("credits.txt"), out, diags))
        << zdata::diagnosticsText(diags).toStdString();
    // Russian in 1251, German in 1250, Azerbaijani in its Cyrillic letter encoding (ı is 0xFB).
    EXPECT_EQ(out, QByteArray("##1#*0Zorvalin\r\n"
                              "\r\n"
                              "##2#*1\xd1\xef\xe0\xf1\xe8\xe1\xee!\r\n"
                              "##3Danke sch\xf6n! ##0\xc1\xe0\xea\xfb\r\n"));
}

TEST(FormsCredits, EachBrokenRuleNamesItsLine) {
    struct Case {
        const char* name;
        QByteArray text;
        int line;
        const char* message;
    } const cases[] = {
        {"text before any language", "# c\nZorvalin\n", 2, "before the first language code"},
        {"a # that starts no code", "##1a\n##1a#b\n", 2, "starts a code only"},
        {"a # at the end", "##1a#\n", 1, "starts a code only"},
        {"language 5", "##5a\n", 1, "language is ##0 to ##4"},
        {"style 2", "##1#*2a\n", 1, "style is #*0"},
        {"a letter the code page lacks", "##1ə\n", 1, "U+0259"},
        {"a letter Azerbaijani lacks", "##0ж\n", 1, "U+0436"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out;
        zdata::Diagnostics diags;
        EXPECT_FALSE(zdata::compileCredits(c.text, QStringLiteral("credits.txt"), out, diags));
        EXPECT_TRUE(hasError(diags, c.line, QString::fromUtf8(c.message)))
            << zdata::diagnosticsText(diags).toStdString();
    }
}

TEST(FormsPictures, SectionsAreParsedAndDrawnAtTheirSize) {
    const QByteArray source = "# pictures\n"
                              "%picture splash\n"
                              "size = 248x291\n"
                              "text = Zorvalin\n"
                              "%picture banner\n"
                              "size = 120x30\n"
                              "draw = banner\n"
                              "text = Z\n"
                              "%picture tile\n"
                              "size = 64x48\n"
                              "draw = stars\n"
                              "%picture scene\n"
                              "size = 90x120\n"
                              "draw = city\n";
    QVector<zdata::FormPictureSource> pictures;
    zdata::Diagnostics diags;
    ASSERT_TRUE(zdata::parseFormPictures(source, QStringLiteral("pictures.txt"), pictures, diags))
        << zdata::diagnosticsText(diags).toStdString();
    ASSERT_EQ(pictures.size(), 4);
    // The splash picture names no draw, so the parser fills in emblem.
    EXPECT_EQ(pictures[0].draw, QStringLiteral("emblem"));
    const QSize sizes[] = {{248, 291}, {120, 30}, {64, 48}, {90, 120}};
    // Each picture is drawn at exactly the size its section gives, whatever it draws.
    for (int i = 0; i < 4; ++i) {
        const QImage image = zdata::drawFormPicture(pictures[i]);
        EXPECT_EQ(image.size(), sizes[i]) << pictures[i].name.toStdString();
    }
    // The banner lets the box show through around its text.
    const QImage banner = zdata::drawFormPicture(pictures[1]);
    // The banner's top-right corner lies outside its text, so it must be fully transparent.
    EXPECT_EQ(qAlpha(banner.pixel(banner.width() - 1, 0)), 0);
}

TEST(FormsPictures, EachBrokenLineIsNamed) {
    const QByteArray source = "size = 10x10\n"
                              "%picture a\n"
                              "size = 0x10\n"
                              "draw = waves\n"
                              "colour = red\n"
                              "%picture a\n"
                              "%picture B\n";
    QVector<zdata::FormPictureSource> pictures;
    zdata::Diagnostics diags;
    // Parsing goes on after an error, so one run reports every broken line: a setting before any
    // section, a zero width, an unknown drawing, an unknown key, a repeated name and a name with a
    // capital.
    EXPECT_FALSE(zdata::parseFormPictures(source, QStringLiteral("pictures.txt"), pictures, diags));
    EXPECT_TRUE(hasError(diags, 1, QStringLiteral("after one")));
    EXPECT_TRUE(hasError(diags, 3, QStringLiteral("size is WxH")));
    EXPECT_TRUE(hasError(diags, 4, QStringLiteral("draw is one of")));
    EXPECT_TRUE(hasError(diags, 5, QStringLiteral("unknown setting")));
    // The repeated name is reported against the line of the first a.
    EXPECT_TRUE(hasError(diags, 6, QStringLiteral("already defined on line 2")));
    EXPECT_TRUE(hasError(diags, 7, QStringLiteral("small letters")));
}
