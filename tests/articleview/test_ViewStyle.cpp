/*
 * Checks TViewStyle's list of text styles. The list starts with six Arial 10-point entries, each
 * with its own style bits and colour. Appended entries are numbered on from the count, and numbers
 * out of range are refused by throwing. A list written into the style is copied. An entry keeps
 * its address while the list grows. TFontInfo::Assign copies each of its fields.
 */
#include "articleview/ViewStyle.h"

#include <gtest/gtest.h>
#include <stdexcept>

// Styles 4 and 5 are both underlined green. The other view colours default to system colours, and
// the hover colour defaults to clNone.
TEST(ViewStyle, StartsWithSixStylesAndTheDefaultColours) {
    TViewStyle style;
    ASSERT_EQ(style.TextStyles().Count(), 6);
    const struct {
        TFontStyles style;
        TColor color;
    } expected[] = {{0, clWindowText},    {fsBold, clBlue},       {fsBold, clNavy},
                    {fsItalic, clMaroon}, {fsUnderline, clGreen}, {fsUnderline, clGreen}};
    for (int i = 0; i < 6; ++i) {
        const TFontInfo* info = style.GetItem(i);
        EXPECT_EQ(info->FontName, "Arial") << i;
        EXPECT_EQ(info->Size, 10) << i;
        EXPECT_EQ(info->CharSet, DEFAULT_CHARSET) << i;
        EXPECT_EQ(info->Style, expected[i].style) << i;
        EXPECT_EQ(info->Color, expected[i].color) << i;
    }
    EXPECT_EQ(style.JumpCursor, 101);
    EXPECT_EQ(style.Color, clWindow);
    EXPECT_EQ(style.HoverColor, clNone);
    EXPECT_FALSE(style.FullRedraw);
    EXPECT_EQ(style.SelColor, clHighlight);
    EXPECT_EQ(style.SelTextColor, clHighlightText);
    EXPECT_EQ(style.GrayedColor, clBlack);
    EXPECT_EQ(style.GrayedTextColor, clBlack);
}

// AppendTextStyle returns the number of the new entry, which equals the count before the call. The
// new entry holds the values a fresh TFontInfo starts with.
TEST(ViewStyle, AppendedStylesAreNumberedOnWithCreationValues) {
    TViewStyle style;
    EXPECT_EQ(style.AppendTextStyle(), 6);
    EXPECT_EQ(style.AppendTextStyle(), 7);
    const TFontInfo* info = style.GetItem(6);
    EXPECT_EQ(info->FontName, "Arial");
    EXPECT_EQ(info->Size, 10);
    EXPECT_EQ(info->Color, clWindowText);
    EXPECT_EQ(info->Style, 0);
    EXPECT_EQ(info->CharSet, DEFAULT_CHARSET);
}

// GetItem throws std::out_of_range for a bad number, while Find on the list returns nullptr for
// it.
TEST(ViewStyle, NumbersOutsideTheStylesAreRefused) {
    TViewStyle style;
    EXPECT_THROW(style.GetItem(6), std::out_of_range);
    EXPECT_THROW(style.GetItem(-1), std::out_of_range);
    EXPECT_EQ(style.TextStyles().Find(6), nullptr);
    EXPECT_NE(style.TextStyles().Find(5), nullptr);
}

// SetTextStyles replaces the six entries with copies of the three. Later edits to the source list
// do not reach the style.
TEST(ViewStyle, WritingTheStylesCopiesThem) {
    TFontInfos three;
    for (int i = 0; i < 3; ++i)
        three.Add()->Size = 20 + i;
    TViewStyle style;
    TFontInfo* kept = style.GetItem(0);
    (void)kept;
    style.SetTextStyles(three);
    ASSERT_EQ(style.TextStyles().Count(), 3);
    EXPECT_EQ(style.GetItem(2)->Size, 22);
    three.GetItem(2)->Size = 99; // a copy, not shared
    EXPECT_EQ(style.GetItem(2)->Size, 22);
    EXPECT_NE(style.GetItem(0), three.GetItem(0));
}

TEST(ViewStyle, AssignCopiesEveryField) {
    TFontInfo a;
    a.FontName = "Times";
    a.Size = 14;
    a.Color = clRed;
    a.Style = fsBold | fsStrikeOut;
    a.CharSet = 204;
    TFontInfo b;
    b.Assign(a);
    EXPECT_EQ(b.FontName, "Times");
    EXPECT_EQ(b.Size, 14);
    EXPECT_EQ(b.Color, clRed);
    EXPECT_EQ(b.Style, fsBold | fsStrikeOut);
    EXPECT_EQ(b.CharSet, 204);
}

// Appending 100 entries leaves the first at its address, so a pointer from GetItem stays valid
// across AppendTextStyle.
TEST(ViewStyle, AddressesOfStylesStayValidAsTheListGrows) {
    TViewStyle style;
    TFontInfo* first = style.GetItem(0);
    for (int i = 0; i < 100; ++i)
        style.AppendTextStyle();
    EXPECT_EQ(style.GetItem(0), first);
}
