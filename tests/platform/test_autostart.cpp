/*
 * Tests the autostart side of the platform layer: how a program path is turned into a
 * desktop-entry Exec value, and how XdgAutostart finds, reads, rewrites and removes one named
 * entry file in its folder. Most tests use a fixture whose XdgAutostart points at a private
 * temporary folder. A missing file, or a file with no [Desktop Entry] group, is never created or
 * changed.
 */
#include "platform/autostart.h"

#include "tests/support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::writeFile;

TEST(DesktopExecValue, QuotesByTheDesktopEntryRules) {
    struct Case {
        const char* program;
        const char* value; // as it stands in the file
    };
    // The expected values show the quoting: a plain path, even one with non-ASCII letters, stays
    // bare with only % doubled. A space, quote, shell sign, newline or tab puts the whole path in
    // double quotes, and the empty path becomes two quotes.
    const Case cases[] = {
        {"/opt/zorvalin/zorvtray", "/opt/zorvalin/zorvtray"},
        {"/opt/Zorvalin Dict/zorvtray", "\"/opt/Zorvalin Dict/zorvtray\""},
        {"/home/a'b/zorvtray", "\"/home/a'b/zorvtray\""},
        {"/x/$HOME/zorvtray", "\"/x/\\\\$HOME/zorvtray\""},
        {"/x/`id`/zorvtray", "\"/x/\\\\`id\\\\`/zorvtray\""},
        {"/x/\"q\"/zorvtray", "\"/x/\\\\\"q\\\\\"/zorvtray\""},
        {"/x/back\\slash/zorvtray", "\"/x/back\\\\\\\\slash/zorvtray\""},
        {"/x/100%/zorvtray", "/x/100%%/zorvtray"},
        {"/x/a;b&c|d/zorvtray", "\"/x/a;b&c|d/zorvtray\""},
        {"/x/new\nline/zorvtray", "\"/x/new\\nline/zorvtray\""},
        {"/x/tab\there", "\"/x/tab\\there\""},
        {"/x/ümlaut/zorvtray", "/x/ümlaut/zorvtray"},
        {"", "\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // Inside quotes, $, backtick and double quote get a backslash and a backslash becomes two,
        // and each of those backslashes is then doubled again as the file stores it, so "$HOME"
        // reaches the file as \\$HOME.
        EXPECT_EQ(platform::desktopExecValue(QString::fromUtf8(c.program)), QString::fromUtf8(c.value));
    }
}

// XDG_CONFIG_HOME is set for the call alone and put back afterwards, so later tests see the
// environment they started with.
TEST(XdgAutostartLocation, FollowsXdgConfigHome) {
    QTemporaryDir config;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    EXPECT_EQ(platform::XdgAutostart().entryPath("Zorvalin"), config.path() + "/autostart/Zorvalin.desktop");
    qputenv("XDG_CONFIG_HOME", old);
}

// dir is declared before entries, so the temporary folder exists when entries is built from its
// path.
class XdgAutostartTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::XdgAutostart entries{dir.path()};
    QString path() const { return dir.path() + "/Zorvalin.desktop"; }
};

// Removing an entry that is not there counts as success.
TEST_F(XdgAutostartTest, MissingEntryIsNeverCreated) {
    EXPECT_EQ(entries.execValue("Zorvalin"), std::nullopt);
    EXPECT_FALSE(entries.setExecValue("Zorvalin", "/opt/z/zorvtray"));
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_TRUE(entries.removeEntry("Zorvalin"));
}

// Only the Exec of the [Desktop Entry] group changes, and its spacing is made "Exec=". CRLF
// endings, the comment, the other keys and the Quit action's Exec stay byte for byte.
TEST_F(XdgAutostartTest, RewritesOnlyTheMainGroupsExec) {
    const QByteArray before = "# written by hand\r\n"
                              "[Desktop Entry]\r\n"
                              "Type=Application\r\n"
                              "Name=Zorvalin\r\n"
                              "Exec = /old/zorvtray --flag\r\n"
                              "X-Other=1\r\n"
                              "\r\n"
                              "[Desktop Action Quit]\r\n"
                              "Exec=/old/zorvtray quit\r\n";
    ASSERT_TRUE(writeFile(path(), before));
    EXPECT_EQ(entries.execValue("Zorvalin"), QStringLiteral("/old/zorvtray --flag"));
    ASSERT_TRUE(entries.setExecValue("Zorvalin", "\"/new dir/zorvtray\""));
    QByteArray after = before;
    after.replace("Exec = /old/zorvtray --flag", "Exec=\"/new dir/zorvtray\"");
    EXPECT_EQ(readFile(path()), after);
    EXPECT_EQ(entries.execValue("Zorvalin"), QStringLiteral("\"/new dir/zorvtray\""));
    // Only the file was replaced: no temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Zorvalin.desktop"});
}

// A group with no Exec yields an empty string rather than nullopt, and the new key goes straight
// under the group header.
TEST_F(XdgAutostartTest, AddsExecWhenTheGroupHasNone) {
    ASSERT_TRUE(writeFile(path(), "[Desktop Entry]\nType=Application\n"));
    EXPECT_EQ(entries.execValue("Zorvalin"), QString());
    ASSERT_TRUE(entries.setExecValue("Zorvalin", "/z/zorvtray"));
    EXPECT_EQ(readFile(path()), QByteArray("[Desktop Entry]\nExec=/z/zorvtray\nType=Application\n"));
}

TEST_F(XdgAutostartTest, FileWithoutDesktopEntryGroupIsLeftAlone) {
    ASSERT_TRUE(writeFile(path(), "Exec=/z/zorvtray\n"));
    EXPECT_EQ(entries.execValue("Zorvalin"), std::nullopt);
    EXPECT_FALSE(entries.setExecValue("Zorvalin", "/y/zorvtray"));
    EXPECT_EQ(readFile(path()), QByteArray("Exec=/z/zorvtray\n"));
}

TEST_F(XdgAutostartTest, RemoveDeletesTheEntry) {
    ASSERT_TRUE(writeFile(path(), "[Desktop Entry]\nExec=/z/zorvtray\n"));
    EXPECT_TRUE(entries.removeEntry("Zorvalin"));
    EXPECT_FALSE(QFileInfo::exists(path()));
}

// Names with a slash, an empty name, "." and ".." get no path, so every operation fails and the
// file one folder up stays as it was.
TEST_F(XdgAutostartTest, NamesThatAreNotPlainFileNamesReachNoFile) {
    ASSERT_TRUE(writeFile(dir.path() + "/victim.desktop", "[Desktop Entry]\nExec=/z\n"));
    QDir(dir.path()).mkdir("sub");
    platform::XdgAutostart inSub(dir.path() + "/sub");
    for (const char* name : {"../victim", "", ".", "..", "a/b"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(inSub.entryPath(name).isEmpty());
        EXPECT_EQ(inSub.execValue(name), std::nullopt);
        EXPECT_FALSE(inSub.setExecValue(name, "/evil"));
        EXPECT_FALSE(inSub.removeEntry(name));
    }
    EXPECT_EQ(readFile(dir.path() + "/victim.desktop"), QByteArray("[Desktop Entry]\nExec=/z\n"));
}
