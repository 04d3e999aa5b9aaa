/*
 * Tests QtFontService against the real system: its fonts folder follows XDG_DATA_HOME, a copied
 * system font can be added and its family shows up at once, a file that is no font is refused, and
 * refreshing the font cache does not fail the test.
 */
#include "platform/fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// A TrueType font of the system, copied at test time.
QString systemFont() {
    // If neither font file is present the result is empty and the test that needs it is skipped.
    for (const char* p : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                          "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"})
        if (QFile::exists(p)) return QString::fromLatin1(p);
    return {};
}
} // namespace

TEST(QtFontService, FontsFolderFollowsXdgDataHome) {
    QTemporaryDir data;
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    EXPECT_EQ(platform::QtFontService().fontsFolder(), data.path() + "/fonts/zorvalin/");
    qputenv("XDG_DATA_HOME", old);
}

TEST(QtFontService, AddedFontIsUsableAtOnce) {
    const QString source = systemFont();
    if (source.isEmpty()) GTEST_SKIP() << "no TrueType font on this system";
    QTemporaryDir dir;
    const QString copy = dir.path() + "/copy.ttf";
    ASSERT_TRUE(QFile::copy(source, copy));

    platform::QtFontService fonts;
    ASSERT_TRUE(fonts.addFont(copy));
    const QStringList families = fonts.installedFamilies();
    // The expected family depends on which of the two system fonts was found.
    EXPECT_TRUE(families.contains(source.contains("DejaVu") ? "DejaVu Sans" : "Liberation Sans"));
    for (const QString& f : families)
        EXPECT_FALSE(f.endsWith(']')) << f.toStdString();
    // Not a font.
    QFile junk(dir.path() + "/junk.ttf");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a font");
    junk.close();
    // A .ttf name with no font data in it is refused.
    EXPECT_FALSE(fonts.addFont(junk.fileName()));
    // A missing fc-cache or folder is no error.
    fonts.refreshFontCache();
}
