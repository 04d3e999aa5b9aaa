/*
 * Checks how TColor values become a QColor or packed RGB against a palette. Plain values carry red
 * in the low byte, green in the next and blue in the third. Named system colours come from palette
 * roles, and some system numbers give fixed colours. An unknown system number gives black, and
 * clNone gives an invalid QColor. Each role is set to a different colour, so reading the wrong
 * role fails its case.
 */
#include "articleview/ViewColors.h"

#include <gtest/gtest.h>

TEST(ViewColors, ColourValuesBecomeQColors) {
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::Base, QColor(1, 2, 3));
    palette.setColor(QPalette::Active, QPalette::Text, QColor(4, 5, 6));
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(7, 8, 9));
    palette.setColor(QPalette::Active, QPalette::HighlightedText, QColor(10, 11, 12));
    palette.setColor(QPalette::Active, QPalette::Button, QColor(13, 14, 15));
    const struct {
        const char* name;
        TColor value;
        QColor expected;
    } cases[] = {
        {"black", clBlack, QColor(0, 0, 0)},
        {"red is the low byte", 0x0000FF, QColor(255, 0, 0)},
        {"green", clGreen, QColor(0, 128, 0)},
        {"blue is the third byte", clBlue, QColor(0, 0, 255)},
        {"navy", clNavy, QColor(0, 0, 128)},
        {"maroon", clMaroon, QColor(128, 0, 0)},
        {"any RGB", 0x00563412, QColor(0x12, 0x34, 0x56)},
        {"window: the palette's base", clWindow, QColor(1, 2, 3)},
        {"window text: the palette's text", clWindowText, QColor(4, 5, 6)},
        {"highlight", clHighlight, QColor(7, 8, 9)},
        {"highlight text", clHighlightText, QColor(10, 11, 12)},
        {"button face", clBtnFace, QColor(13, 14, 15)},
        {"info background has a role too", SystemColor(24), palette.color(QPalette::ToolTipBase)},
        {"desktop: a fixed colour", SystemColor(1), QColor(0, 0, 0)},
        {"inactive caption: a fixed colour", SystemColor(3), QColor(0xBF, 0xCD, 0xDB)},
        {"unknown system colour", SystemColor(200), QColor(0, 0, 0)},
        {"none: nothing to draw", clNone, QColor()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorToQColor(c.value, palette), c.expected) << c.name;

    // ColorToRGB packs the resolved colour in the same byte order: the text colour 4, 5, 6 becomes
    // 0x060504. A plain value passes through unchanged.
    EXPECT_EQ(ColorToRGB(clWindowText, palette), 0x060504);
    EXPECT_EQ(ColorToRGB(0x00123456, palette), 0x123456);
    EXPECT_TRUE(IsSystemColor(clWindow));
    EXPECT_FALSE(IsSystemColor(clNone));
}
