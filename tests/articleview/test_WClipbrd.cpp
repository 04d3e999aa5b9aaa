/*
 * Checks the shared clipboard object from WideClipboard, whose formats show on the Qt clipboard.
 * SetWideText stores UTF-16 text with a zero terminator and works while the clipboard is closed.
 * Open and Close nest through OpenCount, and formats put in one opening appear together. Each test
 * gets the same object, so the last test expects earlier tests to have left OpenCount at 0.
 */
#include "articleview/WClipbrd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

// The text u"abc" becomes 8 bytes: little-endian code units, then a zero unit. An empty text is
// the terminator alone.
TEST(WideClipboard, WideTextGoesOnWithItsTerminatingNul) {
    TClipboard& clipboard = WideClipboard();
    ASSERT_TRUE(clipboard.SetWideText(u"abc"));
    EXPECT_EQ(clipboard.Data(CF_UNICODETEXT), QByteArray("a\0b\0c\0\0\0", 8));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "abc");
    ASSERT_TRUE(clipboard.SetWideText(u""));
    EXPECT_EQ(clipboard.Data(CF_UNICODETEXT), QByteArray("\0\0", 2));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
    ASSERT_TRUE(clipboard.SetWideText(QString::fromUtf8("Əli ʃ")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Əli ʃ"));
    EXPECT_EQ(clipboard.OpenCount, 0);
}

// Empty drops the CF_TEXT bytes put earlier, so afterwards only the text is offered.
TEST(WideClipboard, EmptyThenSetLeavesOnlyTheText) {
    TClipboard& clipboard = WideClipboard();
    ASSERT_TRUE(clipboard.Open());
    const char raw[] = {1, 2, 3};
    ASSERT_TRUE(clipboard.PutData(CF_TEXT, raw, 3));
    clipboard.Close();
    ASSERT_TRUE(clipboard.Empty());
    ASSERT_TRUE(clipboard.SetWideText(u"x"));
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text(), "x");
    EXPECT_EQ(mime->formats().size(), 1) << mime->formats().join(", ").toStdString();
    EXPECT_TRUE(clipboard.Data(CF_TEXT).isEmpty());
}

// SetWideText inside an open session does not end it, so the text and the CF_TEXT bytes are
// offered together after the last Close.
TEST(WideClipboard, FormatsPutInOneOpeningStayTogether) {
    TClipboard& clipboard = WideClipboard();
    ASSERT_TRUE(clipboard.Open());
    ASSERT_TRUE(clipboard.Open());
    EXPECT_EQ(clipboard.OpenCount, 2);
    ASSERT_TRUE(clipboard.SetWideText(u"both"));
    const char raw[] = {'b', 'o', 't', 'h', 0};
    ASSERT_TRUE(clipboard.PutData(CF_TEXT, raw, 5));
    clipboard.Close();
    EXPECT_EQ(clipboard.OpenCount, 1);
    clipboard.Close();
    EXPECT_EQ(clipboard.OpenCount, 0);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(mime->text(), "both");
    EXPECT_EQ(mime->formats().size(), 2);
}

// Close at a count of 0 keeps the count at 0, and later calls still work.
TEST(WideClipboard, CloseWithoutOpenChangesNothing) {
    TClipboard& clipboard = WideClipboard();
    ASSERT_EQ(clipboard.OpenCount, 0);
    clipboard.Close();
    EXPECT_EQ(clipboard.OpenCount, 0);
    ASSERT_TRUE(clipboard.SetWideText(u"still works"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "still works");
}
