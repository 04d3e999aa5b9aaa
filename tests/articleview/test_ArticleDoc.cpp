/*
 * Tests how TArticleDocument builds items from text, lays them out into positioned pieces,
 * hit-tests points and turns selections into copied text and painted spans. Each test fills a
 * FakeDoc by adding items, then calls Layout(width), which sets LayoutWidth and runs LayoutPieces
 * with FakeMetrics and a left margin of 5. The tests then read the resulting PieceList, JumpList
 * and selection state. Pieces, hit tests and selection results only mean something after a layout:
 * SelectAll on a document that was never laid out returns false. Selection tests write the four
 * Sel fields directly through Select, with no call that orders or validates them.
 */
#include "articleview/ArticleDoc.h"
#include "tests/articleview/fakemetrics.h"

#include <array>
#include <gtest/gtest.h>
#include <random>
#include <tuple>

namespace {

// Expected text and rectangle of one laid-out piece, and whether it begins a line. The field order
// matches the brace lists below, e.g. {"one", 5, 1, 30, 11, true} is text, left, top, width,
// height, startsLine.
struct PieceExpect {
    QString text;
    int left, top, width, height;
    bool startsLine;
};

// Asserts the piece count first, so a wrong count stops the test before Piece, which uses at(), is
// given an index out of range. SCOPED_TRACE tags every later failure with its piece index.
void ExpectPieces(const FakeDoc& d, const std::vector<PieceExpect>& expected) {
    ASSERT_EQ(d.Pieces(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "piece " << i);
        const TDrawLineInfo& p = d.Piece(int(i));
        EXPECT_EQ(d.Text(int(i)), expected[i].text);
        EXPECT_EQ(p.Left, expected[i].left);
        EXPECT_EQ(p.Top, expected[i].top);
        EXPECT_EQ(p.Width, expected[i].width);
        EXPECT_EQ(p.Height, expected[i].height);
        EXPECT_EQ(p.StartsLine, expected[i].startsLine);
    }
}

} // namespace

// ------------------------------------------------------------------ content building

TEST(NormalizeLineBreaks, EveryLineEndBecomesCrLf) {
    // Every lone CR, every lone LF and every CR LF ends one line, and each line end comes out as
    // CR LF. For "\n\r" the LF and the CR are two line ends, not one reversed pair. For "\r\r\n"
    // the first CR stands alone and becomes CR LF, then the CR LF is kept, giving two line ends.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"a\nb", "a\r\nb"},
        {"a\rb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"\n\r", "\r\n\r\n"},
        {"\r\r\n", "\r\n\r\n"},
        {"a\r", "a\r\n"},
        {"\n\n", "\r\n\r\n"},
    };
    // The input is streamed after the check so that a failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeLineBreaks(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

namespace {
// Expected text of one item and whether it continues the line of the item before it.
struct ItemExpect {
    QString text;
    bool continues;
};
// Reads ItemList directly. The count is asserted first so that indexing stays within the list.
void ExpectItems(const TArticleDocument& doc, const std::vector<ItemExpect>& expected) {
    ASSERT_EQ(doc.ItemCount(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(doc.ItemList[i].Text, expected[i].text) << "item " << i;
        EXPECT_EQ(doc.ItemList[i].Info.ContinuesLine, expected[i].continues) << "item " << i;
    }
}
} // namespace

// The first line of appended text continues the current line, and each later line becomes a new
// paragraph. The only exception is the very first item of an empty document, which starts a line.
TEST(ArticleContent, AppendTextSplitsIntoContinuedLineAndParagraphs) {
    {
        TArticleDocument doc;
        doc.AppendText("abc", 0); // nothing before it: starts the first line
        ExpectItems(doc, {{"abc", false}});
        doc.AppendText("def", 0);
        ExpectItems(doc, {{"abc", false}, {"def", true}});
    }
    {
        TArticleDocument doc;
        doc.AddParagraph("x", 0);
        doc.AppendText("\r\ny", 0); // an empty continuing item first
        ExpectItems(doc, {{"x", false}, {"", true}, {"y", false}});
    }
    {
        TArticleDocument doc;
        doc.AddParagraph("x", 0);
        // Trace after "x": "a" continues x's line, "b" starts a paragraph, the empty text between
        // "\n\n" is an empty paragraph, and "c" is the last.
        doc.AppendText("a\rb\n\nc", 0);
        ExpectItems(doc, {{"x", false}, {"a", true}, {"b", false}, {"", false}, {"c", false}});
    }
    {
        TArticleDocument doc;
        doc.AppendText("a\r\n", 0); // a final line break adds no empty paragraph
        doc.AppendText("", 0);      // an empty text adds nothing
        ExpectItems(doc, {{"a", false}});
    }
}

// AppendLines makes each line its own paragraph. An empty text still adds one empty item, and a
// trailing CR LF adds no item. Every item keeps the style it was given, here 1.
TEST(ArticleContent, AppendLinesMakesEveryLineAParagraph) {
    TArticleDocument doc;
    doc.AppendLines("", 1);
    doc.AppendLines("a\nb", 1);
    doc.AppendLines("c\r\n", 1);
    ExpectItems(doc, {{"", false}, {"a", false}, {"b", false}, {"c", false}});
    for (const TItem& item : doc.ItemList)
        EXPECT_EQ(item.Info.StyleIndex, 1);
}

// AddTextToLine continues the line and copies Centered from the item before it. Centring therefore
// carries past a control item (index 3) but not past a rule (index 5). Item 0, with nothing before
// it, neither continues a line nor is centred.
TEST(ArticleContent, AddTextToLineTakesCentringFromTheItemBefore) {
    TArticleDocument doc;
    doc.AddTextToLine("first", 0);
    EXPECT_FALSE(doc.ItemList[0].Info.ContinuesLine);
    EXPECT_FALSE(doc.ItemList[0].Info.Centered);
    doc.AddCentredParagraph("title", 0);
    doc.AddTextToLine("more", 0);
    EXPECT_TRUE(doc.ItemList[2].Info.ContinuesLine);
    EXPECT_TRUE(doc.ItemList[2].Info.Centered);
    doc.AddControlItem(nullptr, true, true);
    doc.AddTextToLine("after control", 0);
    EXPECT_TRUE(doc.ItemList[4].Info.Centered);
    doc.AddRuleLine();
    doc.AddTextToLine("after break", 0);
    EXPECT_FALSE(doc.ItemList[6].Info.Centered);
    EXPECT_EQ(doc.ItemList[3].Info.StyleIndex, siControl);
    EXPECT_FALSE(doc.ItemList[3].Info.ContinuesLine);
    EXPECT_EQ(doc.ItemList[5].Info.StyleIndex, siBreak);
}

// CurHighlight and CurParaMetrics are read as each item is added. Changing them affects only later
// items, and all three lines from AppendText take them.
TEST(ArticleContent, HighlightAndParagraphSettingsApplyToLaterItemsOnly) {
    TArticleDocument doc;
    doc.AddParagraph("plain", 0);
    doc.CurHighlight = true;
    doc.CurParaMetrics.LeftIndent = 12;
    doc.AppendText("a\nb\nc", 0);
    doc.CurHighlight = false;
    doc.AddParagraph("after", 0);
    ASSERT_EQ(doc.ItemCount(), 5);
    EXPECT_FALSE(doc.ItemList[0].Info.Highlighted);
    EXPECT_EQ(doc.ItemList[0].Info.Para.LeftIndent, 0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(doc.ItemList[size_t(i)].Info.Highlighted);
        EXPECT_EQ(doc.ItemList[size_t(i)].Info.Para.LeftIndent, 12);
    }
    EXPECT_FALSE(doc.ItemList[4].Info.Highlighted);
}

// ClearItems removes the items, clears the highlight and zeroes the indents and spacings, but
// keeps ControlPadding. It leaves LayoutWidth and LayoutHeight as they were.
TEST(ArticleContent, ClearKeepsControlPaddingAndEndsTheHighlight) {
    TArticleDocument doc;
    // Brace order: LeftIndent, RightIndent, FirstLineIndent, LineSpacing, ParaSpacing, then
    // ControlPadding Left, Top, Right, Bottom, the same order the check below compares.
    doc.CurParaMetrics = {7, 7, 7, 7, 7, {7, 7, 7, 7}};
    doc.CurHighlight = true;
    doc.AddParagraph("x", 0);
    doc.LayoutWidth = 123;
    doc.LayoutHeight = 45;
    doc.ClearItems();
    const TParaMetrics& m = doc.CurParaMetrics;
    EXPECT_EQ(std::vector<int>({m.LeftIndent, m.RightIndent, m.FirstLineIndent, m.LineSpacing, m.ParaSpacing,
                                m.ControlPadding.Left, m.ControlPadding.Top, m.ControlPadding.Right,
                                m.ControlPadding.Bottom}),
              std::vector<int>({0, 0, 0, 0, 0, 7, 7, 7, 7}));
    EXPECT_FALSE(doc.CurHighlight);
    EXPECT_EQ(doc.ItemCount(), 0);
    EXPECT_EQ(doc.LayoutWidth, 123);
    EXPECT_EQ(doc.LayoutHeight, 45);
}

TEST(ArticleContent, TextIsKeptUpToItsFirstNul) {
    TArticleDocument doc;
    // The explicit length 5 keeps the NUL inside the QString, so the stored item text stops at it.
    doc.AddParagraph(QString::fromUtf16(u"ab\0cd", 5), 0);
    EXPECT_EQ(doc.ItemList[0].Text, "ab");
}

// ------------------------------------------------------------------ layout
// Style 0: 10 px per character, ascent 8, descent 3, leading 1 (a line is 12 px).

TEST(ArticleLayout, ParagraphsStackByLeadingAscentAndDescent) {
    // Trace with E = 1, A = 8, D = 3: tops are 1, 1 + 11 + 1 = 13 and 25. Each piece is 3 × 10 =
    // 30 wide and A + D = 11 high, and starts at the margin 5. The layout height is 3 × 12 + 1 =
    // 37.
    FakeDoc d;
    d.Doc.AddParagraph("one", 0);
    d.Doc.AddParagraph("two", 0);
    d.Doc.AddParagraph("six", 0);
    ASSERT_TRUE(d.Layout(300));
    // Tops E, 2E + A + D, 3E + 2A + 2D; height 3 (E + A + D) + 1.
    ExpectPieces(d,
                 {{"one", 5, 1, 30, 11, true}, {"two", 5, 13, 30, 11, true}, {"six", 5, 25, 30, 11, true}});
    EXPECT_EQ(d.Doc.LayoutHeight, 37);
}

TEST(ArticleLayout, WrapsAtSpacesAndCutsWordsLongerThanTheLine) {
    struct Case {
        const char* name;
        int width;
        std::vector<std::pair<QString, bool>> items; // text, continues the line
        std::vector<PieceExpect> pieces;
    };
    // Width 45 fits four characters (40), and a fifth would need 50, so the word is cut. Width 60
    // cannot hold "ab cdefg" (80), so the line wraps at the space. Width 40 takes "aaa", drops the
    // first space and keeps the second, so " bbb" is exactly 40. "defghi" (60) does not fit beside
    // "abc" in the 30 left, so it moves whole instead of being cut. Width 5 still takes one 10 px
    // character per line.
    const std::vector<Case> cases = {
        {"a word longer than the line is cut where the room ends",
         45,
         {{"abcdefghij", false}},
         {{"abcd", 5, 1, 40, 11, true}, {"efgh", 5, 13, 40, 11, true}, {"ij", 5, 25, 20, 11, true}}},
        {"the space at the wrap is dropped",
         60,
         {{"ab cdefg", false}},
         {{"ab", 5, 1, 20, 11, true}, {"cdefg", 5, 13, 50, 11, true}}},
        {"of two spaces the second begins the next line",
         40,
         {{"aaa  bbb", false}},
         {{"aaa", 5, 1, 30, 11, true}, {" bbb", 5, 13, 40, 11, true}}},
        {"a word that does not fit after a continued line moves whole",
         60,
         {{"abc", false}, {"defghi", true}},
         {{"abc", 5, 1, 30, 11, true}, {"defghi", 5, 13, 60, 11, true}}},
        {"a character on a line too narrow keeps its real width",
         5,
         {{"ab", false}},
         {{"a", 5, 1, 10, 11, true}, {"b", 5, 13, 10, 11, true}}},
        {"empty items make no piece and take no height",
         100,
         {{"a", false}, {"", false}, {"", true}, {"b", false}},
         {{"a", 5, 1, 10, 11, true}, {"b", 5, 13, 10, 11, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDoc d;
        // continues chooses AddTextToLine, otherwise AddParagraph.
        for (const auto& [text, continues] : c.items) {
            if (continues)
                d.Doc.AddTextToLine(text, 0);
            else
                d.Doc.AddParagraph(text, 0);
        }
        ASSERT_TRUE(d.Layout(c.width));
        ExpectPieces(d, c.pieces);
    }
}

TEST(ArticleLayout, PiecesHoldAtMost4000Characters) {
    FakeDoc d;
    // 4500 characters fit the 1000000 px width on one line (45000 px), so the split into 4000 and
    // 500 comes only from the per-piece character limit.
    d.Doc.AddParagraph(QString(4500, u'a'), 0);
    ASSERT_TRUE(d.Layout(1000000));
    ASSERT_EQ(d.Pieces(), 2);
    EXPECT_EQ(d.Piece(0).TextLength, 4000);
    EXPECT_EQ(d.Piece(1).TextLength, 500);
    // The second piece starts one past the 4000 characters of the first, which agrees with item
    // offsets counted from 1 in the selection tests.
    EXPECT_EQ(d.Piece(1).TextPos, 4001);
}

TEST(ArticleLayout, SurrogatePairsStayWholeWhereNothingFits) {
    FakeDoc d; // the pair's width on its first unit, as the view measures
    // U+1F600 is the UTF-16 pair D83D DE00. Giving DE00 zero width leaves the whole pair 10 px on
    // its high unit.
    d.Metrics.Wide[0xDE00] = 0;
    const QString smile = QString::fromUtf16(u"\U0001F600");
    d.Doc.AddParagraph("a" + smile + "b", 0);
    d.Doc.AddParagraph(smile, 0);
    // Nothing fits in width 5, yet each line still takes one character, and the pair is never
    // split across lines.
    ASSERT_TRUE(d.Layout(5)); // not even one character fits
    ExpectPieces(d, {{"a", 5, 1, 10, 11, true},
                     {smile, 5, 13, 10, 11, true},
                     {"b", 5, 25, 10, 11, true},
                     {smile, 5, 37, 10, 11, true}});
    d.Doc.SelectAll();
    // "a", the pair and "b" belong to one item and join with no separator. The second paragraph
    // follows a CR LF.
    EXPECT_EQ(d.Doc.SelectedText(), "a" + smile + "b\r\n" + smile);
}

TEST(ArticleLayout, TextAndControlsAfterARuleStartANewLine) {
    // Runs once with text and once with a control right after the rule, checking that both take
    // the same placement.
    for (const bool control : {false, true}) {
        SCOPED_TRACE(control ? "a control" : "text");
        FakeDoc d;
        d.Doc.AddParagraph("before", 0);
        d.Doc.AddRuleLine();
        if (control)
            d.Doc.AddControlItem(nullptr, false, false);
        else
            d.Doc.AddTextToLine("after", 0);
        d.Doc.AddTextToLine("more", 0);
        ASSERT_TRUE(d.Layout(300));
        ASSERT_EQ(d.Pieces(), 4);
        // The line before the rule and the rule stay where a rule alone puts them.
        EXPECT_EQ(d.Piece(0).Top, 1);
        // The rule's top is the first line's top plus its ascent and descent: 1 + 8 + 3 = 12.
        EXPECT_EQ(d.Piece(1).Top, 1 + 8 + 3);
        // What follows begins at the left below the rule, and the next item continues its line.
        const TDrawLineInfo& after = d.Piece(2);
        EXPECT_TRUE(after.StartsLine);
        EXPECT_EQ(after.Left, 5);
        EXPECT_GE(after.Top, d.Piece(1).Top + d.Piece(1).Height);
        EXPECT_FALSE(d.Piece(3).StartsLine);
        EXPECT_EQ(d.Piece(3).Left, after.Left + after.Width);
    }
    // A control that continues nothing at the very start stands inside the document.
    FakeDoc first;
    // The first item is a control that continues nothing. The check is that it starts a line and
    // gets no negative top.
    first.Doc.AddControlItem(nullptr, false, false);
    ASSERT_TRUE(first.Layout(300));
    EXPECT_TRUE(first.Piece(0).StartsLine);
    EXPECT_GE(first.Piece(0).Top, 0);
}

TEST(ArticleLayout, MixedSizesShareTheBaseline) {
    FakeDoc d; // style 1: 14 px per character, ascent 12, descent 4, leading 2
    d.Doc.AddParagraph("ab", 0);
    d.Doc.AddTextToLine("cd", 1);
    ASSERT_TRUE(d.Layout(300));
    // The line's leading and ascent are the larger of the two styles, 2 and 12, so the baseline is
    // at 14. "ab" gets top 14 − 8 = 6 and "cd" gets 14 − 12 = 2. "cd" starts at 5 + 20 = 25 and is
    // 2 × 14 = 28 wide and 12 + 4 = 16 high.
    ExpectPieces(d, {{"ab", 5, 6, 20, 11, true}, {"cd", 25, 2, 28, 16, false}});
    EXPECT_EQ(d.Piece(0).Top + 8, d.Piece(1).Top + 12); // one baseline
    // Height = leading 2 + ascent 12 + largest descent 4 + the trailing 1.
    EXPECT_EQ(d.Doc.LayoutHeight, 14 + 4 + 1);
}

TEST(ArticleLayout, CentredLinesAreRecentredAsTheyGrow) {
    FakeDoc d;
    d.Doc.AddCentredParagraph("ab", 0);
    d.Doc.AddTextToLine("cd", 0); // continues the centred line, centred itself
    d.Doc.AddCentredParagraph("xyz", 0);
    ASSERT_TRUE(d.Layout(101));
    // "abcd" is 40 wide: (101 - 40) div 2 = 30 from the text area's left edge.
    ExpectPieces(d,
                 {{"ab", 35, 1, 20, 11, true}, {"cd", 55, 1, 20, 11, false}, {"xyz", 40, 13, 30, 11, true}});
}

TEST(ArticleLayout, IndentsAndSpacingFollowTheParagraphSettings) {
    FakeDoc d;
    // Left indent 20, right indent 10, first-line indent 15, line spacing 3, paragraph spacing 7,
    // no control padding. The room is 105 − 10 = 95.
    d.Doc.CurParaMetrics = {20, 10, 15, 3, 7, {}};
    d.Doc.AddParagraph("aaaa bbbb cccc", 0);
    d.Doc.AddParagraph("dd", 0);
    ASSERT_TRUE(d.Layout(105)); // room 95
    // First line indented by L + F = 35 (60 wide room left): "aaaa"; then L = 20: "bbbb cccc" does not
    // fit in 75, so "bbbb"; then "cccc". Line spacing 3 between lines, paragraph spacing 7 before each.
    ExpectPieces(d, {{"aaaa", 40, 1 + 3 + 7, 40, 11, true},
                     {"bbbb", 25, 11 + 12 + 3, 40, 11, true},
                     {"cccc", 25, 26 + 15, 40, 11, true},
                     {"dd", 40, 41 + 15 + 7, 20, 11, true}});
}

TEST(ArticleLayout, InlineControlStandsOnTheBaselineWithItsPadding) {
    FakeDoc d;
    // Padding order is Left, Top, Right, Bottom: 2 px at each side and 2 px below.
    d.Doc.CurParaMetrics.ControlPadding = {2, 0, 2, 2};
    d.Doc.AddParagraph("ab", 3);
    d.Doc.AddControlItem(nullptr, false, false); // a 19 x 19 pronunciation button
    d.Doc.AddTextToLine("c", 3);
    d.Doc.AddParagraph("d", 3);
    // The leading is changed after the items are added but before the layout. Metrics are read
    // during Layout, so style 3 lines have no leading.
    d.Metrics.Styles[3].Leading = 0;
    ASSERT_TRUE(d.Layout(200));
    ASSERT_EQ(d.Pieces(), 4);
    const int baseline = d.Piece(0).Top + 8;
    const TDrawLineInfo& button = d.Piece(1);
    EXPECT_EQ(button.Width, 19);
    // 19 of control height plus the bottom padding of 2 gives 21.
    EXPECT_EQ(button.Height, 21);
    EXPECT_EQ(button.Top, baseline - 17);
    // Margin 5, plus "ab" at 2 × 10, plus the left padding 2.
    EXPECT_EQ(button.Left, 5 + 20 + 2);
    // The text after the button starts after its 19 px width and the right padding of 2.
    EXPECT_EQ(d.Piece(2).Left, button.Left + 19 + 2);
    EXPECT_EQ(d.Piece(2).Top + 8, baseline);
    // The next line begins below the button's piece, not inside it.
    EXPECT_GE(d.Piece(3).Top, button.Top + button.Height);
}

TEST(ArticleLayout, ClickOnTheLowestRowOfAButtonLineStaysOnThatLine) {
    FakeDoc d;
    d.Doc.CurParaMetrics.ControlPadding = {2, 0, 2, 2};
    d.Doc.AddParagraph("ab", 3);
    d.Doc.AddControlItem(nullptr, false, false);
    d.Doc.AddTextToLine("c", 3);
    d.Doc.AddParagraph("d", 3);
    d.Metrics.Styles[3].Leading = 0;
    ASSERT_TRUE(d.Layout(200));
    const TDrawLineInfo& button = d.Piece(1);
    // The bottom pixel row of the button piece, which reaches lower than the text pieces beside
    // it.
    const int lowest = button.Top + button.Height - 1;
    int piece = -1, pos = -1;
    // A click at x over "c" on that row must resolve to the button's line (piece 2), not to the
    // paragraph below.
    d.Doc.HitTestPosition(d.Metrics, d.Piece(2).Left + 2, lowest, piece, pos);
    EXPECT_EQ(piece, 2);
    d.Doc.HitTestPosition(d.Metrics, d.Piece(3).Left + 2, d.Piece(3).Top, piece, pos);
    EXPECT_EQ(piece, 3);
}

TEST(ArticleLayout, ControlThatDoesNotFitMovesToTheNextLine) {
    FakeDoc d;
    d.Doc.AddParagraph("abcde", 0);
    d.Doc.AddControlItem(nullptr, false, false);
    // Controls is keyed by item number, and item 1 is the control. It is made 30 × 10 instead of
    // the default 19 × 19.
    d.Metrics.Controls[1] = QSize(30, 10);
    ASSERT_TRUE(d.Layout(70)); // 50 used, 20 left: the 30 wide control goes below
    ASSERT_EQ(d.Pieces(), 2);
    EXPECT_TRUE(d.Piece(1).StartsLine);
    EXPECT_EQ(d.Piece(1).Left, 5);
    EXPECT_GT(d.Piece(1).Top, d.Piece(0).Top + d.Piece(0).Height - 1);
}

TEST(ArticleLayout, BreakIsAnElevenPixelPieceBetweenTheIndents) {
    FakeDoc d;
    d.Doc.AddParagraph("a", 0);
    // Both indents are set after "a" was added and before the rule, so only the rule and later
    // items get them.
    d.Doc.CurParaMetrics.FirstLineIndent = 7;
    d.Doc.CurParaMetrics.RightIndent = 11;
    d.Doc.AddRuleLine();
    d.Doc.AddParagraph("b", 0);
    ASSERT_TRUE(d.Layout(200));
    ASSERT_EQ(d.Pieces(), 3);
    const TDrawLineInfo& rule = d.Piece(1);
    EXPECT_EQ(rule.Left, 5 + 7);
    // The rule runs from 5 + 7 = 12 to 5 + 200 − 11 = 194.
    EXPECT_EQ(rule.Left + rule.Width, 5 + 200 - 11);
    EXPECT_EQ(rule.Height, 11);
    EXPECT_EQ(rule.Top, 1 + 8 + 3); // just below the line before it
    EXPECT_FALSE(rule.StartsLine);
    // With the rule at top 12, "b" starts at 12 + 11 + 5 + 1 = 29.
    EXPECT_EQ(d.Piece(2).Top, rule.Top + 11 + 5 + 1);
}

// Styles 4 and 5 are the jump styles. Each item in one of them takes the next id, even an empty
// item with no piece, and each of its pieces adds a JumpList entry.
TEST(ArticleLayout, JumpAreasTakeOneIdPerItemInAJumpStyle) {
    FakeDoc d;
    d.Doc.AddParagraph("x", 4);
    d.Doc.AddParagraph("y", 0);
    d.Doc.AddParagraph("", 5); // no piece, still an id
    d.Doc.AddParagraph("z w", 4);
    ASSERT_TRUE(d.Layout(20)); // "z" and "w" on two lines
    ASSERT_EQ(d.Doc.JumpList.size(), 3u);
    EXPECT_EQ(d.Doc.JumpList[0].JumpId, 0);
    // Item 2 took id 1 but made no piece, so the next entries carry id 2: one each for "z" and
    // "w".
    EXPECT_EQ(d.Doc.JumpList[1].JumpId, 2);
    EXPECT_EQ(d.Doc.JumpList[2].JumpId, 2);
    EXPECT_EQ(d.Doc.NextJumpId, 3);
    // Each jump area must equal its piece's final rectangle.
    for (const TJumpInfo& j : d.Doc.JumpList) {
        const TDrawLineInfo& p = d.Piece(j.PieceIndex);
        EXPECT_EQ(std::make_tuple(j.Left, j.Top, j.Width, j.Height),
                  std::make_tuple(p.Left, p.Top, p.Width, p.Height));
    }
    EXPECT_EQ(d.Doc.ItemList[3].Info.JumpId, 2);
}

TEST(ArticleLayout, JumpAreasFollowPiecesThatMoveDown) {
    FakeDoc d;
    d.Doc.AddParagraph("go", 4);
    // "go" lands at top 14 − 8 = 6 on the shared baseline, and its jump area must follow it there
    // rather than keep the first-pass top.
    d.Doc.AddTextToLine("BIG", 1); // moves the jump piece down to the shared baseline
    ASSERT_TRUE(d.Layout(300));
    ASSERT_EQ(d.Doc.JumpList.size(), 1u);
    EXPECT_EQ(d.Doc.JumpList[0].Top, d.Piece(0).Top);
    EXPECT_EQ(d.Piece(0).Top, 6);
}

TEST(ArticleLayout, StyleThatDoesNotExistStopsTheRunAtThatItem) {
    FakeDoc d;
    d.Doc.AddParagraph("a", 0);
    // Style 9 is beyond the six styles FakeMetrics has.
    d.Doc.AddParagraph("b", 9);
    d.Doc.AddParagraph("c", 0);
    EXPECT_FALSE(d.Layout(100));
    ASSERT_EQ(d.Pieces(), 1);
    EXPECT_EQ(d.Text(0), "a");
    // Only "a" is laid out before the failure, so the height is 1 + 8 + 3 + 1 = 13.
    EXPECT_EQ(d.Doc.LayoutHeight, 1 + 8 + 3 + 1);
}

TEST(ArticleLayout, WidestControlIsTheLargestControlWidth) {
    FakeDoc d;
    // An empty document has no control, so the result is 0.
    EXPECT_EQ(d.Doc.GetWidestControl(d.Metrics), 0);
    d.Doc.AddControlItem(nullptr, false, true);
    d.Doc.AddParagraph("x", 0);
    d.Doc.AddControlItem(nullptr, false, true);
    // Item 0 keeps the default 19 px width and item 2 is 40, so the widest is 40.
    d.Metrics.Controls[2] = QSize(40, 5);
    EXPECT_EQ(d.Doc.GetWidestControl(d.Metrics), 40);
}

TEST(ArticleLayout, FindFirstVisiblePieceGoesBackTwoLines) {
    FakeDoc d; // ten one-piece lines at tops 1, 13, 25, ... 109
    for (int i = 0; i < 10; ++i)
        d.Doc.AddParagraph("line", 0);
    ASSERT_TRUE(d.Layout(100));
    const struct {
        int y;
        int piece;
    } cases[] = {{-5, 0}, {0, 0}, {1, 0}, {14, 0}, {40, 2}, {100, 6}, {1000, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(d.Doc.FindFirstVisiblePiece(c.y), c.piece) << "y " << c.y;

    FakeDoc lines; // lines of two pieces: the result is the last piece of a line
    for (int i = 0; i < 6; ++i) {
        lines.Doc.AddParagraph("ab", 0);
        lines.Doc.AddTextToLine("cd", 0);
    }
    ASSERT_TRUE(lines.Layout(100));
    // Each line holds two pieces, so piece 8 starts the fifth line. The result 7 is the second
    // piece of the fourth line.
    const int found = lines.Doc.FindFirstVisiblePiece(lines.Piece(8).Top + 1);
    EXPECT_EQ(found, 7);
    EXPECT_FALSE(lines.Piece(found).StartsLine);
}

TEST(ArticleLayout, FirstVisibleItemOfAnEmptyDocumentIsNone) {
    FakeDoc d;
    // With no pieces there is no visible item, so the result is −1.
    EXPECT_EQ(d.Doc.FirstVisibleItem(0), -1);
    d.Doc.AddParagraph("a", 0);
    d.Doc.AddParagraph("b", 0);
    ASSERT_TRUE(d.Layout(100));
    EXPECT_EQ(d.Doc.FirstVisibleItem(0), 0);
}

// ------------------------------------------------------------------ hit tests

namespace {
// "abcdef" at (5, 1), 60 x 11; "gh" at (5, 13), 20 x 11.
FakeDoc TwoLines() {
    FakeDoc d;
    d.Doc.AddParagraph("abcdef", 0);
    d.Doc.AddParagraph("gh", 0);
    // The layout result is not checked here. The tests below depend on the positions given in the
    // comment above.
    d.Layout(300);
    return d;
}
} // namespace

// Positions count characters from 1: a point over the k-th character gives k. Only a point past
// the end of the last line gives length + 1.
TEST(ArticleHitTest, PositionsAroundAndInsideLines) {
    const FakeDoc d = TwoLines();
    const struct {
        const char* name;
        int x, y, piece, pos;
    } cases[] = {
        {"left of the line", 0, 5, 0, 1},
        {"above the first line", 20, 0, 0, 1},
        {"right of a line: the next piece", 200, 5, 1, 1},
        {"right of the last line: after its end", 200, 15, 1, 3},
        {"below the last line", 10, 100, 1, 3},
        {"middle of the third character", 30, 5, 0, 3},
        {"left edge", 5, 5, 0, 1},
        {"right edge: never after the last character", 65, 5, 0, 6},
        {"second line", 16, 14, 1, 2},
    };
    for (const auto& c : cases) {
        int piece = -9, pos = -9;
        FakeMetrics m;
        d.Doc.HitTestPosition(m, c.x, c.y, piece, pos);
        EXPECT_EQ(piece, c.piece) << c.name;
        EXPECT_EQ(pos, c.pos) << c.name;
    }
    FakeDoc empty;
    int piece = 0, pos = 0;
    // With no pieces the result is −1 for the piece.
    empty.Doc.HitTestPosition(empty.Metrics, 1, 1, piece, pos);
    EXPECT_EQ(piece, -1);
}

TEST(ArticleHitTest, GapBeforeAControlGivesThePositionBeforeIt) {
    FakeDoc d;
    // The 6 px left padding leaves a gap from 25 to 31 before the control. x = 28 falls inside
    // that gap.
    d.Doc.CurParaMetrics.ControlPadding = {6, 0, 0, 0};
    d.Doc.AddParagraph("ab", 0);
    d.Doc.AddControlItem(nullptr, false, false);
    ASSERT_TRUE(d.Layout(200));
    int piece = -1, pos = -1;
    d.Doc.HitTestPosition(d.Metrics, 5 + 20 + 3, d.Piece(1).Top + 5, piece, pos);
    EXPECT_EQ(piece, 1);
    EXPECT_EQ(pos, 0);
    d.Doc.HitTestPosition(d.Metrics, d.Piece(1).Left + 5, d.Piece(1).Top + 5, piece, pos);
    EXPECT_EQ(pos, 1); // on the control: after it
}

// Pieces are half-open rectangles. "abcdef" covers x 5 to 64 and y 1 to 11, so (65, 5) and (10,
// 12) hit nothing, and neither does (0, 5) in the margin.
TEST(ArticleHitTest, PieceAtPointExcludesRightAndBottomEdges) {
    const FakeDoc d = TwoLines();
    const struct {
        int x, y, piece;
    } cases[] = {{10, 5, 0}, {64, 11, 0}, {65, 5, -1}, {10, 12, -1}, {10, 13, 1}, {300, 5, -1}, {0, 5, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(d.Doc.PieceAtPoint(c.x, c.y), c.piece) << c.x << "," << c.y;
    EXPECT_EQ(FakeDoc().Doc.PieceAtPoint(0, 0), -1);
}

TEST(ArticleHitTest, WordUnderThePointerEndsAtDelimiters) {
    FakeDoc d;
    d.Doc.AddParagraph("(word) x", 2);
    // At width 80 the 120 px word is cut after eight characters.
    d.Doc.AddParagraph("abcdefghijkl", 0); // cut into "abcdefgh" and "ijkl"
    d.Doc.AddControlItem(nullptr, false, true);
    ASSERT_TRUE(d.Layout(80));
    // Characters that end a word, including both parentheses.
    const QString delimiters = " .;,:(){}\"";
    const struct {
        const char* name;
        int x, y;
        bool found;
        const char* word;
        int style;
    } cases[] = {
        {"inside a word in parentheses", 30, 5, true, "word", 2},
        {"on the parenthesis itself", 8, 5, true, "", 2},
        {"a word split by the wrap gives its part on the line", 12, d.Piece(2).Top + 2, true, "ijkl", 0},
        {"on a control", d.Piece(3).Left + 3, d.Piece(3).Top + 3, true, "", siControl},
        {"nowhere", 300, 5, false, "", 0},
    };
    for (const auto& c : cases) {
        QString word = "unchanged";
        int style = 0;
        EXPECT_EQ(d.Doc.WordAt(d.Metrics, c.x, c.y, delimiters, word, style), c.found) << c.name;
        // When nothing is found, word and style are not checked.
        if (!c.found) continue;
        EXPECT_EQ(word, QString::fromLatin1(c.word)) << c.name;
        EXPECT_EQ(style, c.style) << c.name;
    }
}

// ------------------------------------------------------------------ selection

namespace {
// "Hello world" + "foo" (same line), "bar", a break, "baz".
FakeDoc SelectionDoc() {
    FakeDoc d;
    d.Doc.AddParagraph("Hello world", 0);
    d.Doc.AddTextToLine("foo", 0);
    d.Doc.AddParagraph("bar", 0);
    d.Doc.AddRuleLine();
    d.Doc.AddParagraph("baz", 0);
    // Pieces: 0 "Hello world", 1 "foo" on the same line, 2 "bar", 3 the rule, 4 "baz".
    d.Layout(500);
    return d;
}
// Writes the anchor and the moving end as given. Nothing orders them or checks that they are in
// range.
void Select(TArticleDocument& doc, int startPiece, int startPos, int endPiece, int endPos) {
    doc.SelStartPiece = startPiece;
    doc.SelStartPos = startPos;
    doc.SelEndPiece = endPiece;
    doc.SelEndPos = endPos;
}
} // namespace

TEST(ArticleSelection, SelectedTextJoinsItemsByTheirLines) {
    FakeDoc d = SelectionDoc();
    ASSERT_EQ(d.Pieces(), 5);
    const struct {
        const char* name;
        int sp, spos, ep, epos;
        const char* text;
    } cases[] = {
        {"characters 1 to 5 of one piece", 0, 1, 0, 6, "Hello"},
        {"items on one line join without a separator", 0, 7, 1, 4, "worldfoo"},
        {"a new paragraph begins after CR LF", 0, 7, 2, 3, "worldfoo\r\nba"},
        {"a break adds its own line break", 2, 1, 4, 2, "bar\r\n\r\nb"},
        {"the moving end before the anchor", 2, 3, 0, 7, "worldfoo\r\nba"},
        {"a click without a drag", 1, 2, 1, 2, ""},
        {"position 0, before a piece, as select-all anchors", 0, 0, 0, 3, "He"},
    };
    for (const auto& c : cases) {
        Select(d.Doc, c.sp, c.spos, c.ep, c.epos);
        EXPECT_EQ(d.Doc.SelectedText(), QString::fromLatin1(c.text)) << c.name;
    }
    ASSERT_TRUE(d.Doc.SelectAll());
    EXPECT_EQ(d.Doc.SelectedText(), "Hello worldfoo\r\nbar\r\n\r\nbaz");
}

TEST(ArticleSelection, BoundsAreOrderedFromStartToEnd) {
    FakeDoc d = SelectionDoc();
    int sp, ep, spos, epos;
    Select(d.Doc, 2, 3, 0, 5);
    d.Doc.SelectionBounds(sp, ep, spos, epos);
    // The output order is start piece, end piece, start position, end position.
    EXPECT_EQ(std::make_tuple(sp, ep, spos, epos), std::make_tuple(0, 2, 5, 3));
    Select(d.Doc, 1, 4, 1, 2);
    d.Doc.SelectionBounds(sp, ep, spos, epos);
    EXPECT_EQ(std::make_tuple(sp, ep, spos, epos), std::make_tuple(1, 1, 2, 4));
    Select(d.Doc, 7, 1, 9, 1); // pieces that no longer exist are no selection
    d.Doc.SelectionBounds(sp, ep, spos, epos);
    EXPECT_EQ(sp, -1);
    EXPECT_FALSE(d.Doc.HasSelection());
}

TEST(ArticleSelection, HasSelectionNeedsTwoDifferentPositions) {
    FakeDoc d = SelectionDoc();
    EXPECT_FALSE(d.Doc.HasSelection());
    Select(d.Doc, 1, 2, 1, 2);
    EXPECT_FALSE(d.Doc.HasSelection());
    Select(d.Doc, 1, 2, 1, 3);
    EXPECT_TRUE(d.Doc.HasSelection());
    // Position 12 is after the 11 characters of "Hello world", and (1, 1) is before "foo". No
    // character lies between them, yet they count as two positions.
    Select(d.Doc, 0, 12, 1, 1); // after one piece, before the next: still two positions
    EXPECT_TRUE(d.Doc.HasSelection());
    d.Doc.DropSelection();
    EXPECT_FALSE(d.Doc.HasSelection());
}

TEST(ArticleSelection, SelectAllEndsAfterTheLastCharacter) {
    FakeDoc d = SelectionDoc();
    ASSERT_TRUE(d.Doc.SelectAll());
    // Start before the first character of piece 0. End after the three characters of "baz", at
    // position 4.
    EXPECT_EQ(std::make_tuple(d.Doc.SelStartPiece, d.Doc.SelStartPos, d.Doc.SelEndPiece, d.Doc.SelEndPos),
              std::make_tuple(0, 0, 4, 4));

    FakeDoc control;
    control.Doc.AddParagraph("a", 0);
    control.Doc.AddControlItem(nullptr, false, true);
    control.Layout(100);
    ASSERT_TRUE(control.Doc.SelectAll());
    // When the last piece is a control, the end position is 0.
    EXPECT_EQ(control.Doc.SelEndPos, 0);

    FakeDoc empty; // nothing laid out: nothing selected
    empty.Doc.AddParagraph("not laid out", 0);
    EXPECT_FALSE(empty.Doc.SelectAll());
    EXPECT_EQ(empty.Doc.SelStartPiece, -1);
}

TEST(ArticleSelection, ItemBoundsSurviveANewLayout) {
    FakeDoc d;
    d.Doc.AddParagraph("abc defgh", 0);
    ASSERT_TRUE(d.Layout(60)); // "abc" and "defgh"
    ASSERT_EQ(d.Pieces(), 2);
    Select(d.Doc, 1, 2, 1, 4);
    EXPECT_EQ(d.Doc.SelectedText(), "ef");
    int si, ei, so, eo;
    d.Doc.SelectionItemBounds(si, ei, so, eo);
    // "abc " takes four item characters, so "ef" at piece positions 2 to 4 of "defgh" is item
    // offsets 6 to 8.
    EXPECT_EQ(std::make_tuple(si, ei, so, eo), std::make_tuple(0, 0, 6, 8));

    ASSERT_TRUE(d.Layout(200)); // one piece now
    // A new layout drops the selection. Item bounds taken before the layout are how it is brought
    // back.
    EXPECT_FALSE(d.Doc.HasSelection());
    d.Doc.RestoreSelection(si, ei, so, eo);
    EXPECT_EQ(std::make_tuple(d.Doc.SelStartPiece, d.Doc.SelStartPos, d.Doc.SelEndPiece, d.Doc.SelEndPos),
              std::make_tuple(0, 6, 0, 8));
    EXPECT_EQ(d.Doc.SelectedText(), "ef");
}

TEST(ArticleSelection, BoundOnASpaceDroppedAtANewWrapGoesToTheNearestPiece) {
    FakeDoc d;
    d.Doc.AddParagraph("abc def", 0);
    ASSERT_TRUE(d.Layout(200));
    // On one piece, position 4 is the space and position 8 is after "def".
    Select(d.Doc, 0, 4, 0, 8); // " def": starts on the space
    int si, ei, so, eo;
    d.Doc.SelectionItemBounds(si, ei, so, eo);
    // "abc def" (70) does not fit in 40, so it wraps and the space is dropped.
    ASSERT_TRUE(d.Layout(40)); // wraps at that space: "abc" and "def"
    ASSERT_EQ(d.Pieces(), 2);
    d.Doc.RestoreSelection(si, ei, so, eo);
    EXPECT_EQ(std::make_tuple(d.Doc.SelStartPiece, d.Doc.SelStartPos), std::make_tuple(0, 4)); // after "abc"
    EXPECT_EQ(std::make_tuple(d.Doc.SelEndPiece, d.Doc.SelEndPos), std::make_tuple(1, 4));     // after "def"
    // The dropped space is still copied, because the selection starts at it in item terms.
    EXPECT_EQ(d.Doc.SelectedText(), " def");
}

TEST(ArticleSelection, BoundsBeforeAndAfterAnItemMapToItsEnds) {
    FakeDoc d;
    d.Doc.AddParagraph("abcdef", 0);
    d.Doc.AddParagraph("gh", 0);
    ASSERT_TRUE(d.Layout(30)); // "abc", "def", "gh"
    // Offset 0 of item 0 maps to before its first character. Offset 9 is past "gh", so it maps to
    // after its last character, (2, 3).
    d.Doc.RestoreSelection(0, 1, 0, 9);
    EXPECT_EQ(std::make_tuple(d.Doc.SelStartPiece, d.Doc.SelStartPos), std::make_tuple(0, 0));
    EXPECT_EQ(std::make_tuple(d.Doc.SelEndPiece, d.Doc.SelEndPos), std::make_tuple(2, 3));
    // Item 0 offsets 5 to 7 are "ef", characters 2 to 4 of the second piece "def".
    d.Doc.RestoreSelection(0, 0, 5, 7); // "ef", and the end after the last character
    EXPECT_EQ(std::make_tuple(d.Doc.SelStartPiece, d.Doc.SelStartPos, d.Doc.SelEndPiece, d.Doc.SelEndPos),
              std::make_tuple(1, 2, 1, 4));
    d.Doc.RestoreSelection(5, 5, 1, 2); // an item that does not exist: no selection
    EXPECT_FALSE(d.Doc.HasSelection());
}

// Spans are zero-based and half-open per piece, while Sel positions count from 1. Across three
// pieces, (0, 2) to (2, 3) gives [1, 5), all of piece 1, and [0, 2).
TEST(ArticleSelection, SelectedSpanOfEachPieceAsPaintingDrawsIt) {
    FakeDoc d; // three pieces of five characters
    d.Doc.AddParagraph("aaaaa", 0);
    d.Doc.AddParagraph("bbbbb", 0);
    d.Doc.AddParagraph("ccccc", 0);
    ASSERT_TRUE(d.Layout(100));
    const struct {
        const char* name;
        int sp, spos, ep, epos;
        std::array<std::pair<int, int>, 3> spans;
    } cases[] = {
        {"no selection", -1, 0, -1, 0, {{{0, 0}, {0, 0}, {0, 0}}}},
        {"across three pieces", 0, 2, 2, 3, {{{1, 5}, {0, 5}, {0, 2}}}},
        {"from the first character: the whole first piece", 0, 1, 1, 2, {{{0, 5}, {0, 1}, {0, 0}}}},
        {"after the last character: the whole last piece", 0, 3, 1, 6, {{{2, 5}, {0, 5}, {0, 0}}}},
        {"inside one piece", 1, 2, 1, 4, {{{0, 0}, {1, 3}, {0, 0}}}},
        {"inside one piece to its end", 1, 2, 1, 6, {{{0, 0}, {1, 5}, {0, 0}}}},
        {"a click without a drag", 1, 3, 1, 3, {{{0, 0}, {0, 0}, {0, 0}}}},
        {"select all", 0, 0, 2, 6, {{{0, 5}, {0, 5}, {0, 5}}}},
    };
    for (const auto& c : cases) {
        Select(d.Doc, c.sp, c.spos, c.ep, c.epos);
        for (int i = 0; i < 3; ++i) {
            const TSelSpan span = d.Doc.SelectedSpan(i);
            // An empty span is compared as (0, 0), whatever its fields hold.
            const std::pair<int, int> got = span.Empty() ? std::pair(0, 0) : std::pair(span.Start, span.End);
            EXPECT_EQ(got, c.spans[size_t(i)]) << c.name << ", piece " << i;
        }
    }
}

// A line that ends with a continuing item's leading space: the space makes an empty piece at the
// line's end, and a selection from there copies what is painted.
TEST(ArticleSelection, FromTheEmptyPieceAtALineEndCopiesWhatIsPainted) {
    FakeDoc d;
    d.Doc.AddParagraph("abcde", 0);
    d.Doc.AddTextToLine(" fgh", 0);
    // "abcde" fills the 50 px line, so the leading space of " fgh" makes an empty piece at that
    // line's end, and "fgh" goes below.
    ASSERT_TRUE(d.Layout(50));
    ASSERT_EQ(d.Pieces(), 3);
    ASSERT_EQ(d.Piece(1).TextLength, 0);
    int sp, spos, ep, epos;
    // x = 55 is just past the right end of the first line.
    d.Doc.HitTestPosition(d.Metrics, 55, 5, sp, spos);                      // the end of the first line
    d.Doc.HitTestPosition(d.Metrics, 5 + 25, d.Piece(2).Top + 2, ep, epos); // in "g"
    Select(d.Doc, sp, spos, ep, epos);
    // The copy holds "fg", which piece 2 paints, plus the space that the empty piece 1 stands for.
    EXPECT_EQ(d.Doc.SelectedText(), " fg");
    EXPECT_EQ(d.Doc.SelectedSpan(2).End, 2);
}

// Many selections over many random documents: what is copied is what is painted selected, plus
// only the spaces that no piece shows (dropped at wraps) and the line breaks between items.
TEST(ArticleSelection, CopiedTextIsWhatIsPaintedSelected) {
    // The fixed seed makes every run build the same documents. The loop stops early after five
    // failures.
    std::mt19937 random(20240611);
    auto chance = [&](int percent) { return int(random() % 100) < percent; };
    int selections = 0, failures = 0;
    for (int doc = 0; doc < 300 && failures < 5; ++doc) {
        FakeDoc d;
        // One to eight items, each text zero to thirteen characters with about one in four spaces.
        const int items = 1 + int(random() % 8);
        for (int i = 0; i < items; ++i) {
            QString text;
            const int length = int(random() % 14);
            for (int k = 0; k < length; ++k)
                text += chance(25) ? QChar(u' ') : QChar(char16_t(u'a' + random() % 26));
            // About 10% rules, then 10% of the rest controls, then 60% of the remainder continuing
            // text, else paragraphs, in styles 0 or 1.
            if (chance(10)) {
                d.Doc.AddRuleLine();
            } else if (chance(10)) {
                d.Doc.AddControlItem(nullptr, false, chance(50));
                // The key is the just-added control's item number. Its width of 5 to 34 forces
                // some controls to wrap.
                d.Metrics.Controls[d.Doc.ItemCount() - 1] = QSize(5 + int(random() % 30), 8);
            } else if (chance(60)) {
                // The text may be empty or all spaces, which covers empty pieces and dropped
                // spaces.
                d.Doc.AddTextToLine(text, int(random() % 2));
            } else {
                d.Doc.AddParagraph(text, int(random() % 2));
            }
        }
        // Width from 20 to 139.
        ASSERT_TRUE(d.Layout(20 + int(random() % 120)));
        for (int n = 0; n < 30; ++n) {
            int sp, spos, ep, epos;
            // Points reach 20 px right of and 10 px below the layout, so clicks outside all pieces
            // are tested too.
            const int h = d.Doc.LayoutHeight + 10, w = d.Doc.LayoutWidth + 20;
            d.Doc.HitTestPosition(d.Metrics, int(random() % w), int(random() % h), sp, spos);
            d.Doc.HitTestPosition(d.Metrics, int(random() % w), int(random() % h), ep, epos);
            Select(d.Doc, sp, spos, ep, epos);
            ++selections;
            QString painted;
            for (int i = 0; i < d.Pieces(); ++i) {
                const TSelSpan span = d.Doc.SelectedSpan(i);
                // Only text pieces add characters. Controls and rules paint nothing to copy.
                if (d.Doc.IsTextPiece(i) && !span.Empty())
                    painted += d.Doc.PieceText(i).mid(span.Start, span.End - span.Start);
            }
            const QString copied = d.Doc.SelectedText();
            qsizetype j = 0; // the painted characters, in order, with nothing but blanks between
            bool agree = true;
            for (const QChar c : copied) {
                if (j < painted.size() && c == painted[j])
                    ++j;
                else if (c != u' ' && c != u'\r' && c != u'\n')
                    agree = false;
            }
            // It passes only if every painted character was matched in order and the copy held
            // nothing else but blanks and line breaks.
            if (agree && j == painted.size()) continue;
            ++failures;
            ADD_FAILURE() << "document " << doc << ", selection " << sp << ":" << spos << " to " << ep << ":"
                          << epos << ": painted \"" << painted.toStdString() << "\", copied \""
                          << QString(copied).replace("\r\n", "|").toStdString() << "\"";
        }
    }
    // The count of selections tried is streamed in, so a failure shows how many were checked.
    EXPECT_EQ(failures, 0) << "of " << selections << " selections";
}
