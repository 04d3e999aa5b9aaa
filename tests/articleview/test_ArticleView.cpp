/*
 * GoogleTest checks of TArticleView's layout, painting, scrolling and input handling. Each test
 * builds a BoxView with the box test font, where each character is a square BoxEm (20 px) wide, so
 * positions and pixel colours can be worked out by hand. A test adds paragraphs, calls LayoutAll,
 * and then either inspects PieceList and the scroll state, renders the view to an image, or sends
 * synthetic mouse, key and wheel events to the viewport and records what the On… handlers report.
 * Layout must come first: SelectAll, drawing and hit testing work on laid-out pieces only. Text
 * starts at a 5 px left margin, and a scroll step is 10 px unless it is set otherwise.
 */
#include "articleview/ArticleView.h"
#include "articleview/WClipbrd.h"
#include "tests/articleview/boxview.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Mouse and wheel events go to the viewport rather than to the scroll area itself; inline controls
// are also parented to the viewport.
QWidget* Vp(BoxView& b) {
    return b.View->viewport();
}

void Press(BoxView& b, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(Vp(b), button, {}, p);
}
void Release(BoxView& b, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseRelease(Vp(b), button, {}, p);
}
void MoveTo(BoxView& b, QPoint p, Qt::MouseButtons buttons = Qt::LeftButton) {
    // The event is built by hand so that the held buttons can be set. The default LeftButton makes
    // a move between Press and Release count as dragging, while Qt::NoButton gives the plain hover
    // move used by the jump tests.
    QMouseEvent e(QEvent::MouseMove, QPointF(p), Vp(b)->mapToGlobal(QPointF(p)), Qt::NoButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(Vp(b), &e);
}
void Drag(BoxView& b, QPoint from, QPoint to) {
    // Only one move is sent, so the selection end comes from `to` alone; with from equal to `to`
    // this is a plain click.
    Press(b, from);
    MoveTo(b, to);
    Release(b, to);
}
// A double click as the platform delivers it: press, release, double-click, release.
void DoubleClick(BoxView& b, QPoint p) {
    QTest::mouseClick(Vp(b), Qt::LeftButton, {}, p);
    QTest::mouseDClick(Vp(b), Qt::LeftButton, {}, p);
    QTest::mouseRelease(Vp(b), Qt::LeftButton, {}, p);
}
void Wheel(BoxView& b, int delta) {
    const QPointF p(10, 10);
    // A vertical angle delta of 120 is one notch. The position is fixed at (10,10) inside the
    // viewport, so the wheel tests do not depend on where the pointer is.
    QWheelEvent e(p, Vp(b)->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(Vp(b), &e);
}
// `count` one-line paragraphs of style 0, 20 px each.
void Lines(TArticleView& v, int count) {
    for (int i = 0; i < count; ++i)
        v.AddParagraph(QStringLiteral("line %1").arg(i), 0);
}
QColor Rgb(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

// Each test needs the box font, because every expected position assumes square characters. A
// failed load stops the test in SetUp instead of producing misleading pixel failures later.
class ArticleViewTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadBoxFont()) << "the box test font " ZORV_BOXFONT " is missing"; }
};

} // namespace

// ------------------------------------------------------------------ the real measuring path

TEST_F(ArticleViewTest, BoxFontMeasuresEmSquares) {
    BoxView b(300, 200);
    const TFontMetricsInfo m = b.View->StyleMetrics().GetFontMetrics(0);
    EXPECT_EQ(m.Ascent, BoxAscent);
    EXPECT_EQ(m.Descent, BoxDescent);
    EXPECT_EQ(m.ExternalLeading, 0);
    std::vector<int> advances;
    // All seven characters of the mixed-script string, space and tab included, advance by exactly
    // one BoxEm.
    b.View->StyleMetrics().CharAdvances(0, QString::fromUtf8("Əli ʃ\tж"), advances);
    EXPECT_EQ(advances, std::vector<int>(7, BoxEm));
    b.View->AddParagraph("abc", 0);
    // The style 2 run is appended to the same line as "abc" rather than starting a new paragraph.
    b.View->AddTextToLine("de", 2); // 40 px characters share the baseline
    ASSERT_TRUE(b.View->LayoutAll());
    const auto& pieces = b.View->PieceList();
    ASSERT_EQ(pieces.size(), 2u);
    // Worked: "abc" starts at the 5 px margin and is 3 × 20 = 60 wide. "de" in the 40 px style
    // starts at 5 + 60 = 65 and is 2 × 40 = 80 wide and 40 high.
    EXPECT_EQ(std::make_tuple(pieces[0].Left, pieces[0].Width, pieces[0].Height), std::make_tuple(5, 60, 20));
    EXPECT_EQ(std::make_tuple(pieces[1].Left, pieces[1].Width, pieces[1].Height),
              std::make_tuple(65, 80, 40));
    // The runs share a baseline: the large run's top plus its 32 px ascent equals the small run's
    // top plus BoxAscent.
    EXPECT_EQ(pieces[0].Top + BoxAscent, pieces[1].Top + 32);
    // The line height is the largest ascent (32) plus the largest descent (8), and the layout
    // height adds one more pixel. The 20000-line test shows the same extra pixel (400001).
    EXPECT_EQ(b.View->LayoutHeight(), 32 + 8 + 1);
}

TEST_F(ArticleViewTest, TextIsDrawnInItsStyleColourToThePixel) {
    BoxView b(300, 200);
    b.View->AddParagraph("ab c", 0);
    b.View->AddParagraph("d", 1);
    ASSERT_TRUE(b.View->LayoutAll());
    const QImage img = b.Render();
    // "ab c" at (5, 0): squares at 5-24, 25-44, the space 45-64, 65-84; 20 rows from 0.
    const struct {
        int x, y;
        QColor color;
    } pixels[] = {
        {4, 10, box::Background},  {5, 0, box::Text},         {24, 19, box::Text}, {44, 10, box::Text},
        {45, 10, box::Background}, {64, 10, box::Background}, {65, 10, box::Text}, {84, 19, box::Text},
        {85, 10, box::Background}, {5, 20, box::Red},         {24, 39, box::Red},  {25, 30, box::Background},
        {5, 40, box::Background},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(Rgb(img, p.x, p.y), p.color) << p.x << "," << p.y;
}

TEST_F(ArticleViewTest, SelectedCharactersAreDrawnInTheSelectionColours) {
    BoxView b(300, 200);
    b.View->AddParagraph("ab cd", 0);
    ASSERT_TRUE(b.View->LayoutAll());
    int selects = 0;
    b.View->OnSelect = [&](QObject*) { ++selects; };
    // From the middle of character 2 to the middle of character 5: characters 2 to 4.
    Drag(b, QPoint(35, 10), QPoint(95, 10));
    // The whole drag raises OnSelect once, not once per press and move.
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(b.View->SelectedText(), "b c");
    const QImage img = b.Render();
    // Traced across the row: 10 is the unselected "a", 30 is "b", 50 is the selected space, 75 is
    // "c", 90 is the unselected "d", and 105 lies past the 100 px run.
    EXPECT_EQ(Rgb(img, 10, 10), box::Text);
    EXPECT_EQ(Rgb(img, 30, 10), box::SelectionText);
    EXPECT_EQ(Rgb(img, 50, 10), box::Selection); // the space shows the background
    EXPECT_EQ(Rgb(img, 75, 10), box::SelectionText);
    EXPECT_EQ(Rgb(img, 90, 10), box::Text);
    EXPECT_EQ(Rgb(img, 105, 10), box::Background);
}

TEST_F(ArticleViewTest, ClickWithoutDragSelectsNothing) {
    BoxView b(300, 200);
    b.View->AddParagraph("abc", 0);
    ASSERT_TRUE(b.View->LayoutAll());
    Drag(b, QPoint(35, 10), QPoint(35, 10));
    EXPECT_FALSE(b.View->HasSelection());
    EXPECT_EQ(Rgb(b.Render(), 30, 10), box::Text);
}

TEST_F(ArticleViewTest, HighlightedTextIsDrawnInTheInverseColourOnGrey) {
    BoxView b(300, 200);
    // SetHighlight affects paragraphs added while it is on, so only "a b" is highlighted and "c"
    // keeps its red style colour.
    b.View->SetHighlight(true);
    b.View->AddParagraph("a b", 1); // red
    b.View->SetHighlight(false);
    b.View->AddParagraph("c", 1);
    ASSERT_TRUE(b.View->LayoutAll());
    QImage img = b.Render();
    // Highlighted characters take the inverse of red, (0,255,255), and the highlighted space at x
    // 30 shows the grey fill.
    EXPECT_EQ(Rgb(img, 10, 10), QColor(0, 255, 255));
    EXPECT_EQ(Rgb(img, 30, 10), box::Grayed);
    EXPECT_EQ(Rgb(img, 10, 30), box::Red);
    // Inside the selection the selection colours win.
    b.View->SelectAll();
    img = b.Render();
    EXPECT_EQ(Rgb(img, 10, 10), box::SelectionText);
    EXPECT_EQ(Rgb(img, 30, 10), box::Selection);
}

TEST_F(ArticleViewTest, BreakIsAOnePixelLineInsideItsPiece) {
    BoxView b(300, 200);
    b.View->AddParagraph("a", 0);
    b.View->AddRuleLine();
    ASSERT_TRUE(b.View->LayoutAll());
    // The rule is the second piece, placed directly under the 20 px first line.
    const TDrawLineInfo& rule = b.View->PieceList().at(1);
    EXPECT_EQ(rule.Top, 20);
    const QImage img = b.Render();
    // Worked: DocWidth 300 minus RightMargin 5 minus 5 gives 290. The rule is a one-pixel row at
    // Top + 5, running from x 10 to 289.
    const int y = rule.Top + 5;
    const int right = b.View->DocWidth() - b.View->RightMargin - 5; // the first pixel not drawn
    EXPECT_EQ(right, 290);
    EXPECT_EQ(Rgb(img, 9, y), box::Background);
    EXPECT_EQ(Rgb(img, 10, y), box::Text);
    EXPECT_EQ(Rgb(img, right - 1, y), box::Text);
    EXPECT_EQ(Rgb(img, right, y), box::Background);
    EXPECT_EQ(Rgb(img, 100, y - 1), box::Background);
    EXPECT_EQ(Rgb(img, 100, y + 1), box::Background);
}

TEST_F(ArticleViewTest, OnlyFullLinesAreDrawnWhenAsked) {
    BoxView b(300, 100);
    for (int i = 0; i < 3; ++i)
        b.View->AddParagraph("x", 2); // 40 px lines at 0, 40, 80
    ASSERT_TRUE(b.View->LayoutAll());
    ASSERT_GT(b.View->height(), 100);
    ASSERT_LT(b.View->height(), 120); // the third line reaches below the control's bottom edge
    // The lines sit at 0-39, 40-79 and 80-119, so y 90 is inside the third line, which is only
    // partly visible; by default it is drawn.
    EXPECT_EQ(Rgb(b.Render(), 10, 90), box::Blue);
    b.View->SetShowOnlyFullLines(true);
    EXPECT_EQ(Rgb(b.Render(), 10, 90), box::Background);
    EXPECT_EQ(Rgb(b.Render(), 10, 50), box::Blue);
    b.View->SetTopStep(1); // the first line now begins above the top edge
    QImage img = b.Render();
    // After a 10 px scroll the first line spans -10 to 30. With only full lines shown it is
    // skipped, so even its visible part at y 5 shows background.
    EXPECT_EQ(Rgb(img, 10, 5), box::Background);
    b.View->SetShowOnlyFullLines(false);
    img = b.Render();
    EXPECT_EQ(Rgb(img, 10, 5), box::Blue);
}

TEST_F(ArticleViewTest, HoveredJumpIsDrawnInTheHoverColour) {
    BoxView b(300, 200);
    // A hover colour must be set for jumps to hover at all, as the next test shows. FirstJumpNo
    // 100 offsets the numbers reported to OnAVMouseMove and OnJump.
    b.Style->HoverColor = TColor(0xFF00FF);
    b.View->FirstJumpNo = 100;
    b.View->AddParagraph("plain", 0);
    // Style 4 makes "go" a jump on the second line, rows 20-39.
    b.View->AddParagraph("go", 4);
    ASSERT_TRUE(b.View->LayoutAll());
    std::vector<int> moves, jumps;
    b.View->OnAVMouseMove = [&](QObject*, int id) { moves.push_back(id); };
    b.View->OnJump = [&](QObject*, int id) { jumps.push_back(id); };

    // Over "go", PointerJump gives the jump's index 0. The cursor becomes a bitmap cursor with hot
    // spot (6,0), and the jump is drawn in the hover colour.
    MoveTo(b, QPoint(15, 30), Qt::NoButton);
    EXPECT_TRUE(b.View->Hovering());
    EXPECT_EQ(b.View->PointerJump(), 0);
    EXPECT_EQ(Vp(b)->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(Vp(b)->cursor().hotSpot(), QPoint(6, 0));
    EXPECT_EQ(Rgb(b.Render(), 15, 30), box::Hover);
    MoveTo(b, QPoint(15, 10), Qt::NoButton);
    EXPECT_FALSE(b.View->Hovering());
    EXPECT_NE(Vp(b)->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(Rgb(b.Render(), 15, 30), box::Jump);
    // OnAVMouseMove reports FirstJumpNo plus the index, 100, on entering the jump, and -1 on
    // leaving it.
    EXPECT_EQ(moves, std::vector<int>({100, -1}));

    // A click at y 25 lies inside the jump's rows, so OnJump receives 100.
    QTest::mouseClick(Vp(b), Qt::LeftButton, {}, QPoint(30, 25));
    EXPECT_EQ(jumps, std::vector<int>({100}));
    QTest::mouseClick(Vp(b), Qt::LeftButton, {}, QPoint(30, 10)); // not on the jump
    EXPECT_EQ(jumps.size(), 1u);
}

TEST_F(ArticleViewTest, WithoutAHoverColourJumpsAreNeverHovered) {
    BoxView b(300, 200);
    b.View->AddParagraph("go", 5);
    ASSERT_TRUE(b.View->LayoutAll());
    // No HoverColor is set here, so a move over the style 5 jump neither hovers nor changes its
    // colour.
    MoveTo(b, QPoint(15, 10), Qt::NoButton);
    EXPECT_FALSE(b.View->Hovering());
    EXPECT_EQ(b.View->PointerJump(), 0);
    EXPECT_EQ(Rgb(b.Render(), 15, 10), box::Jump);
}

TEST_F(ArticleViewTest, ViewWithoutAStyleShowsAnErrorText) {
    BoxView b(300, 100);
    b.View->SetStyle(nullptr);
    b.View->AddParagraph("hidden", 0);
    // With a null style, LayoutAll still reports success.
    EXPECT_TRUE(b.View->LayoutAll()); // nothing is laid out without a style
    EXPECT_TRUE(b.View->PieceList().empty());
    const QImage img = b.Render();
    // The fallback painting frames the client area in the window-text colour. It also draws a
    // message near the top left, detected as more than 50 non-window pixels in a 149 × 13 block.
    const QColor frame = ColorToQColor(clWindowText, b.View->palette());
    EXPECT_EQ(Rgb(img, 0, 50), frame);
    EXPECT_EQ(Rgb(img, 299, 50), frame);
    int ink = 0;
    for (int y = 1; y < 14; ++y)
        for (int x = 1; x < 150; ++x)
            ink += Rgb(img, x, y) != ColorToQColor(clWindow, b.View->palette());
    EXPECT_GT(ink, 50);
}

TEST_F(ArticleViewTest, StyleThatGoesAwayIsForgotten) {
    BoxView b(300, 100);
    b.View->AddParagraph("abc", 0);
    ASSERT_TRUE(b.View->LayoutAll());
    // Destroying the style object clears the view's style pointer, and rendering afterwards still
    // yields an image.
    b.Style.reset();
    EXPECT_EQ(b.View->Style(), nullptr);
    EXPECT_FALSE(b.Render().isNull());
}

TEST_F(ArticleViewTest, UnknownStyleNumberLaysOutWhatComesBeforeIt) {
    BoxView b(300, 100);
    b.View->AddParagraph("ok", 0);
    b.View->AddParagraph("bad", 42);
    b.View->AddParagraph("after", 0);
    // LayoutAll stops at the paragraph whose style number 42 the style lacks and returns false.
    // "after" is therefore not laid out, leaving only the "ok" piece.
    EXPECT_FALSE(b.View->LayoutAll());
    ASSERT_EQ(b.View->PieceList().size(), 1u);
    EXPECT_EQ(Rgb(b.Render(), 10, 10), box::Text);
}

// ------------------------------------------------------------------ backgrounds

TEST_F(ArticleViewTest, TiledBackgroundStaysOrMovesWithTheText) {
    // Worked: the tile is 4 × 20, with rows 0-9 red and rows 10-19 blue.
    QPixmap tile(4, 20); // red over blue
    {
        tile.fill(Qt::blue);
        QPainter p(&tile);
        p.fillRect(0, 0, 4, 10, Qt::red);
    }
    for (const auto& [style, scrolled] : {std::pair(bsTiled, false), std::pair(bsTiledAndScrolled, true)}) {
        BoxView b(200, 100);
        Lines(*b.View, 30);
        b.View->SetBackgroundBitmap(&tile);
        b.View->SetBackgroundStyle(style);
        // A background that stays fixed while the text scrolls needs the whole view repainted on
        // scroll, so RepaintOnScroll is set for bsTiled but not for bsTiledAndScrolled.
        EXPECT_EQ(b.View->RepaintOnScroll, !scrolled);
        ASSERT_TRUE(b.View->LayoutAll());
        EXPECT_EQ(Rgb(b.Render(), 1, 2), box::Red);
        EXPECT_EQ(Rgb(b.Render(), 1, 12), box::Blue);
        b.View->SetTopStep(1); // 10 px
        // After one 10 px step, row 2 of a fixed tile is still red, while a scrolled tile now
        // shows its row 12, which is blue.
        EXPECT_EQ(Rgb(b.Render(), 1, 2), scrolled ? box::Blue : box::Red) << int(style);
    }
}

TEST_F(ArticleViewTest, StretchedBackgroundCoversTheClientArea) {
    QPixmap picture(2, 1);
    {
        picture.fill(Qt::red);
        QPainter p(&picture);
        p.fillRect(1, 0, 1, 1, Qt::blue);
    }
    BoxView b(200, 100);
    b.View->SetBackgroundBitmap(&picture);
    // Stretched over the 200 px width, the 2 × 1 picture becomes a red left half and a blue right
    // half; stretching also needs repaint on scroll.
    b.View->SetBackgroundStyle(bsStretched);
    EXPECT_TRUE(b.View->RepaintOnScroll);
    ASSERT_TRUE(b.View->LayoutAll());
    const QImage img = b.Render();
    EXPECT_EQ(Rgb(img, 2, 50), box::Red);
    EXPECT_EQ(Rgb(img, 197, 50), box::Blue);
}

TEST_F(ArticleViewTest, EmptyPictureIsNoPicture) {
    BoxView b(200, 100);
    const QPixmap empty;
    // An empty pixmap counts as no picture for every style: RepaintOnScroll stays off and only the
    // background colour is drawn.
    b.View->SetBackgroundBitmap(&empty);
    for (TBackgroundStyle style : {bsNoBitmap, bsStretched, bsTiled, bsTiledAndScrolled}) {
        b.View->SetBackgroundStyle(style);
        EXPECT_FALSE(b.View->RepaintOnScroll);
        EXPECT_EQ(Rgb(b.Render(), 50, 50), box::Background) << int(style);
    }
    b.View->SetBackgroundBitmap(nullptr);
    EXPECT_TRUE(b.View->BackgroundBitmap().isNull());
}

// ------------------------------------------------------------------ layout in the widget

TEST_F(ArticleViewTest, ResizeRewrapsAndKeepsTheSameCharactersSelected) {
    BoxView b(240, 200);
    b.View->AddParagraph("aaa bbb ccc", 0);
    ASSERT_TRUE(b.View->LayoutAll());
    ASSERT_EQ(b.View->PieceList().size(), 1u);
    // Worked: "aaa bbb ccc" is 11 squares, 220 px, which fits on one line of the 240 px view.
    // "bbb" covers x 85-144, and the drag runs from 87 to 147.
    Drag(b, QPoint(5 + 4 * BoxEm + 2, 10), QPoint(5 + 7 * BoxEm + 2, 10)); // "bbb"
    ASSERT_EQ(b.View->SelectedText(), "bbb");
    int resized = 0;
    b.View->OnResized = [&](QObject*) { ++resized; };
    // At a client width of 90, each word wraps onto its own line. The selection keeps covering the
    // same characters, now both ends in piece 1.
    b.SetClientSize(10 + 4 * BoxEm, 200);
    EXPECT_GE(resized, 1);
    ASSERT_EQ(b.View->PieceList().size(), 3u);
    EXPECT_EQ(b.View->SelectedText(), "bbb");
    int sp, ep, spos, epos;
    b.View->SelectionBounds(sp, ep, spos, epos);
    EXPECT_EQ(std::make_tuple(sp, ep, spos, epos), std::make_tuple(1, 1, 1, 4));
}

// The about box and the game lay their views out before showing them: a hidden view measures the
// client area it will have, so showing it changes nothing.
TEST_F(ArticleViewTest, HiddenViewLaysOutForTheClientAreaItWillHave) {
    BoxView b(100, 100);
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "with a vertical scroll bar" : "without one");
        // The view is configured, resized and laid out while it has never been shown.
        TArticleView hidden;
        hidden.SetStyle(b.Style.get());
        hidden.SetVScrollVisible(vertical);
        hidden.resize(400, 300);
        Lines(hidden, 40);
        ASSERT_TRUE(hidden.LayoutAll());
        // These values are recorded before show() so they can be compared with the values after
        // it.
        const QSize client(hidden.ClientWidth(), hidden.ClientHeight());
        const int layoutWidth = hidden.LayoutWidth(), maxTop = hidden.GetMaxTopStep();
        const int firstItem = hidden.FirstVisibleItem();
        hidden.SetTopStep(maxTop);
        const int lastPage = hidden.FirstVisibleItem();

        // Showing must change neither the viewport size nor any layout result. The client loses
        // the vertical bar's width only when that bar is visible, and it always loses the
        // horizontal bar's height.
        hidden.show();
        QApplication::processEvents();
        EXPECT_EQ(hidden.viewport()->size(), client);
        EXPECT_EQ(client.width(), 400 - (vertical ? hidden.verticalScrollBar()->width() : 0));
        EXPECT_EQ(client.height(), 300 - hidden.horizontalScrollBar()->height());
        EXPECT_EQ(hidden.LayoutWidth(), layoutWidth);
        EXPECT_EQ(hidden.GetMaxTopStep(), maxTop);
        EXPECT_EQ(hidden.FirstVisibleItem(), lastPage);
        hidden.SetTopStep(0);
        EXPECT_EQ(hidden.FirstVisibleItem(), firstItem);
    }
}

TEST_F(ArticleViewTest, HeightOnlyResizeKeepsThePiecesAndThePosition) {
    BoxView b(200, 100);
    Lines(*b.View, 40);
    ASSERT_TRUE(b.View->LayoutAll());
    b.View->SetTopStep(20);
    const auto before = b.View->PieceList();
    // Changing only the height keeps every piece's Top and the top step of 20, so the wrapped
    // lines are not rebuilt.
    b.SetClientSize(200, 150);
    ASSERT_EQ(b.View->PieceList().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(b.View->PieceList()[i].Top, before[i].Top);
    EXPECT_EQ(b.View->GetTopStep(), 20);
}

TEST_F(ArticleViewTest, WidthChangeScrollsBackToTheSameDocumentPosition) {
    BoxView b(300, 100);
    for (int i = 0; i < 40; ++i)
        b.View->AddParagraph("aaaa bbbb", 0);
    ASSERT_TRUE(b.View->LayoutAll());
    b.View->SetTopStep(30);               // 300 px: line 15
    // At 110 px, "aaaa " still fits but "bbbb" moves to a second line.
    b.SetClientSize(10 + 5 * BoxEm, 100); // every paragraph now takes two lines
    // The top step stays 30, and the first visible item is the item of the piece found at document
    // y 300 in the new layout.
    EXPECT_EQ(b.View->GetTopStep(), 30);
    EXPECT_EQ(b.View->FirstVisibleItem(),
              b.View->PieceList()[size_t(b.View->FindFirstVisiblePiece(300))].ItemNumber);
}

TEST_F(ArticleViewTest, MaxTextWidthLimitsLinesNotTheHorizontalRange) {
    BoxView b(600, 100);
    // MaxTextWidth caps the wrap width at 300 px even though the client is 600 px wide. The 30 x's
    // (600 px) break into lines ending within 5 + 300, while DocWidth, the horizontal range, stays
    // 600.
    b.View->MaxTextWidth = 300;
    b.View->AddParagraph(QString(30, u'x') + " " + QString(5, u'y'), 0);
    ASSERT_TRUE(b.View->LayoutAll());
    EXPECT_EQ(b.View->LayoutWidth(), 300);
    ASSERT_GE(b.View->PieceList().size(), 2u);
    for (const TDrawLineInfo& p : b.View->PieceList())
        EXPECT_LE(p.Left + p.Width, 5 + 300);
    EXPECT_EQ(b.View->DocWidth(), 600);
}

TEST_F(ArticleViewTest, InlineControlsSitOnTheirLinesAndMoveWithTheText) {
    BoxView b(300, 100);
    TParaMetrics para;
    // The checks below show that the first value, 2, is added before the control and the third
    // value, 2, after its 19 px width.
    para.ControlPadding = {2, 0, 2, 2};
    b.View->SetParaMetrics(para);
    Lines(*b.View, 10);
    b.View->AddParagraph("ab", 0);
    auto* button = new QWidget;
    button->resize(19, 19);
    b.View->InsertControlItem(button, false, false);
    b.View->AddTextToLine("c", 0);
    ASSERT_TRUE(b.View->LayoutAll());
    EXPECT_EQ(button->parentWidget(), Vp(b));
    EXPECT_TRUE(button->isVisible());
    const TDrawLineInfo& piece = b.View->PieceList().at(11);
    // Worked: ten lines fill pieces 0-9, and "ab" is piece 10 at x 5-44. The control is piece 11
    // at 5 + 40 + 2 = 47, and "c" (piece 12) starts at 47 + 19 + 2 = 68.
    EXPECT_EQ(piece.Left, 5 + 40 + 2);
    EXPECT_EQ(button->pos(), QPoint(piece.Left, piece.Top));
    EXPECT_EQ(b.View->PieceList().at(12).Left, piece.Left + 19 + 2);
    // Three 10 px steps move the control up 30 px, and its child tag follows the same position.
    b.View->SetTopStep(3);
    EXPECT_EQ(button->pos(), QPoint(piece.Left, piece.Top - 30));
    EXPECT_EQ(TViewScroller::ChildTag(button), piece.Top - 30);

    QPointer<QWidget> watch(button);
    int selects = 0;
    b.View->OnSelect = [&](QObject*) { ++selects; };
    // Clear raises OnSelect once and hides the control immediately. It only schedules the
    // control's deletion, which happens when deferred deletes are processed.
    b.View->Clear();
    EXPECT_EQ(selects, 1);
    EXPECT_FALSE(watch.isNull()); // released later, not under a running handler
    EXPECT_FALSE(watch->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(ArticleViewTest, ClearFromTheControlsOwnClickIsSafe) {
    BoxView b(300, 100);
    auto* button = new QPushButton("x");
    button->resize(19, 19);
    b.View->AddParagraph("word", 0);
    b.View->InsertControlItem(button, false, false);
    ASSERT_TRUE(b.View->LayoutAll());
    // The button's own click handler clears the view. The button is not deleted while its handler
    // runs; the deferred delete afterwards removes it, and the view holds only the new article.
    QObject::connect(button, &QPushButton::clicked, [&] {
        b.View->Clear();
        b.View->AddParagraph("next article", 0);
        b.View->LayoutAll();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(b.View->PieceList().size(), 1u);
    EXPECT_EQ(b.View->Document().PieceText(0), QStringLiteral("next article"));
}

TEST_F(ArticleViewTest, ChildTopIsClampedWhileItsTagIsKept) {
    BoxView b(300, 100);
    // 600 lines of 20 px make 12000 px, and the control becomes the last piece.
    Lines(*b.View, 600); // 12000 px
    auto* control = new QWidget;
    control->resize(10, 10);
    b.View->InsertControlItem(control, false, true);
    ASSERT_TRUE(b.View->LayoutAll());
    const int top = b.View->PieceList().back().Top;
    ASSERT_GT(top, 10000);
    EXPECT_EQ(TViewScroller::ChildTag(control), top);
    // The widget's y is clamped to 10000 while its tag keeps the true top. After scrolling 300
    // steps (3000 px) the top is back under the limit, so y and tag agree.
    EXPECT_EQ(control->y(), 10000);
    b.View->SetTopStep(300);
    EXPECT_EQ(TViewScroller::ChildTag(control), top - 3000);
    EXPECT_EQ(control->y(), top - 3000);
}

// ------------------------------------------------------------------ scrolling

TEST_F(ArticleViewTest, StepLimitGrowsTheStepForVeryLongDocuments) {
    BoxView b(400, 100);
    // 20000 lines of 20 px plus the extra pixel give a layout height of 400001.
    Lines(*b.View, 20000); // 400000 px
    ASSERT_TRUE(b.View->LayoutAll());
    EXPECT_EQ(b.View->LayoutHeight(), 400001);
    // Worked: with 13 px steps the document has 400001 / 13 = 30769 steps. 100 / 13 = 7 steps fit
    // on the page, so the last top step is 30769 − 6 = 30763.
    EXPECT_EQ(b.View->StepHeight(), 13);
    EXPECT_EQ(b.View->DocSteps(), 30769);
    EXPECT_EQ(b.View->GetMaxTopStep(), 30769 - (100 / 13 - 1));
    // An out-of-range top step is clamped to the maximum.
    b.View->SetTopStep(1 << 30);
    EXPECT_EQ(b.View->GetTopStep(), b.View->GetMaxTopStep());
    b.View->SetStepHeight(1); // would make more than 30000 steps: ignored
    EXPECT_EQ(b.View->StepHeight(), 13);
}

TEST_F(ArticleViewTest, OnePixelStepSetBeforeTheFirstLayoutHolds) {
    BoxView b(200, 100);
    // A 1 px step set before any layout survives the layout, and DocSteps then equals the pixel
    // height.
    b.View->SetStepHeight(1);
    EXPECT_EQ(b.View->StepHeight(), 1);
    Lines(*b.View, 30);
    ASSERT_TRUE(b.View->LayoutAll());
    EXPECT_EQ(b.View->StepHeight(), 1);
    EXPECT_EQ(b.View->DocSteps(), b.View->LayoutHeight());
    b.View->SetTopStep(b.View->GetTopStep() + 1);
    EXPECT_EQ(b.View->GetTopStep(), 1);
    // Zero and negative step heights are ignored.
    b.View->SetStepHeight(0);
    b.View->SetStepHeight(-2);
    EXPECT_EQ(b.View->StepHeight(), 1);
}

TEST_F(ArticleViewTest, ScrollBarsArePresentAndDisabledWhenNotNeeded) {
    BoxView b(200, 100);
    b.View->AddParagraph("short", 0);
    ASSERT_TRUE(b.View->LayoutAll());
    // The horizontal bar is always present and is only disabled while the text fits. The vertical
    // bar follows SetVScrollVisible.
    EXPECT_TRUE(b.View->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(b.View->horizontalScrollBar()->isEnabled());
    EXPECT_FALSE(b.View->verticalScrollBar()->isVisible()); // VScrollVisible is off by default
    b.View->SetVScrollVisible(true);
    QApplication::processEvents();
    EXPECT_TRUE(b.View->verticalScrollBar()->isVisible());
    EXPECT_FALSE(b.View->verticalScrollBar()->isEnabled());
    Lines(*b.View, 30);
    ASSERT_TRUE(b.View->LayoutAll());
    EXPECT_TRUE(b.View->verticalScrollBar()->isEnabled());
    // The bar's range ends at the last valid top step.
    EXPECT_EQ(b.View->verticalScrollBar()->maximum(), b.View->GetMaxTopStep());
}

TEST_F(ArticleViewTest, ScrollBarPageIsTenStepsAndTrackingCanWaitForTheRelease) {
    BoxView b(200, 100);
    b.View->SetVScrollVisible(true);
    Lines(*b.View, 60);
    ASSERT_TRUE(b.View->LayoutAll());
    QScrollBar* bar = b.View->verticalScrollBar();
    int scrolled = 0;
    b.View->OnVScrolled = [&](QObject*) { ++scrolled; };
    // A page is 10 steps and a single step is 1. OnVScrolled fires only when the top step actually
    // changes, so the repeated move to the maximum adds no event.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(b.View->GetTopStep(), 10);
    EXPECT_EQ(bar->value(), 10);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(b.View->GetTopStep(), 11);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(b.View->GetTopStep(), b.View->GetMaxTopStep());
    EXPECT_EQ(scrolled, 3);
    bar->triggerAction(QAbstractSlider::SliderToMaximum); // already there: no event
    EXPECT_EQ(scrolled, 3);

    b.View->SetTopStep(0);
    // With tracking off, moving a held slider leaves the view alone until the slider is released.
    // With tracking on, the view follows each position.
    b.View->SetTracking(false);
    bar->setSliderDown(true);
    bar->setSliderPosition(25);
    EXPECT_EQ(b.View->GetTopStep(), 0);
    bar->setSliderDown(false);
    EXPECT_EQ(b.View->GetTopStep(), 25);
    b.View->SetTracking(true);
    bar->setSliderDown(true);
    bar->setSliderPosition(5);
    EXPECT_EQ(b.View->GetTopStep(), 5);
    bar->setSliderDown(false);
}

TEST_F(ArticleViewTest, NavigationKeysScroll) {
    BoxView b(200, 100);
    Lines(*b.View, 60);
    ASSERT_TRUE(b.View->LayoutAll());
    const struct {
        Qt::Key key;
        int top;
    } steps[] = {{Qt::Key_PageDown, 10}, {Qt::Key_Down, 11}, {Qt::Key_Up, 10}, {Qt::Key_PageUp, 0},
                 {Qt::Key_Up, 0},        {Qt::Key_End, -1},  {Qt::Key_Home, 0}};
    for (const auto& s : steps) {
        QTest::keyClick(b.View.get(), s.key);
        EXPECT_EQ(b.View->GetTopStep(), s.top < 0 ? b.View->GetMaxTopStep() : s.top) << s.key;
    }
    QTest::keyClick(b.View.get(), Qt::Key_Right); // the document fits across
    EXPECT_EQ(b.View->ScrollLeft(), 0);

    std::vector<int> keys;
    b.View->OnKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers) { keys.push_back(key); };
    // With the tab stop off, navigation keys no longer scroll, but OnKeyDown still receives them.
    b.View->SetTabStop(false);
    QTest::keyClick(b.View.get(), Qt::Key_PageDown);
    EXPECT_EQ(b.View->GetTopStep(), 0);
    EXPECT_EQ(keys, std::vector<int>({Qt::Key_PageDown})); // the key events still come
}

TEST_F(ArticleViewTest, HorizontalKeysScrollByOneStepOfPixels) {
    BoxView b(100, 100);
    // MinTextWidth 400 plus the two 5 px margins gives a 410 px document, wider than the 100 px
    // client, so the horizontal bar is enabled.
    b.View->MinTextWidth = 400;
    b.View->AddParagraph("wide", 0);
    ASSERT_TRUE(b.View->LayoutAll());
    EXPECT_TRUE(b.View->horizontalScrollBar()->isEnabled());
    QTest::keyClick(b.View.get(), Qt::Key_Right);
    // Right moves 10 px, one step. SB_BOTTOM goes to 410 − 100 = 310, and SB_PAGELEFT moves back
    // one client width to 210.
    EXPECT_EQ(b.View->ScrollLeft(), 10);
    b.View->WMHScroll(TScrollModel::SB_BOTTOM);
    EXPECT_EQ(b.View->ScrollLeft(), 410 - 100);
    b.View->WMHScroll(TScrollModel::SB_PAGELEFT);
    EXPECT_EQ(b.View->ScrollLeft(), 210);
}

TEST_F(ArticleViewTest, WheelScrollsByNotchesAndAddsUpSmallDeltas) {
    // Each 120-unit notch scrolls three steps.
    QApplication::setWheelScrollLines(3);
    BoxView b(200, 100);
    Lines(*b.View, 60);
    ASSERT_TRUE(b.View->LayoutAll());
    b.View->SetTopStep(20);
    const struct {
        int delta, top;
    } steps[] = {{120, 17}, {-120, 20}, {60, 20},  {60, 17}, {40, 17},
                 {-40, 17}, {-80, 20},  {-40, 20}, {240, 14}};
    for (const auto& s : steps) {
        Wheel(b, s.delta);
        EXPECT_EQ(b.View->GetTopStep(), s.top) << s.delta;
    }
    b.View->SetVScrollVisible(false); // the wheel scrolls without a visible bar too
    Wheel(b, -120);
    EXPECT_EQ(b.View->GetTopStep(), 17);
}

// ------------------------------------------------------------------ mouse and keys

TEST_F(ArticleViewTest, DraggingSelectsAcrossParagraphs) {
    BoxView b(300, 200);
    b.View->AddParagraph("ab", 0);
    b.View->AddParagraph("cd", 0);
    ASSERT_TRUE(b.View->LayoutAll());
    Press(b, QPoint(15, 10));
    // A left press starts both selecting and the auto-scroll timer; the release stops both.
    EXPECT_TRUE(b.View->Selecting());
    EXPECT_TRUE(b.View->AutoScrollRunning());
    MoveTo(b, QPoint(35, 30));
    // Paragraphs in the selected text are joined by "\r\n". The move to x 35 on the second line
    // ends before "d".
    EXPECT_EQ(b.View->SelectedText(), "ab\r\nc");
    Release(b, QPoint(35, 30));
    EXPECT_FALSE(b.View->Selecting());
    EXPECT_FALSE(b.View->AutoScrollRunning());
    EXPECT_EQ(b.View->SelectedText(), "ab\r\nc");
    // Pressing below the last line anchors after its last character.
    Drag(b, QPoint(200, 150), QPoint(15, 30));
    EXPECT_EQ(b.View->SelectedText(), "cd");
}

TEST_F(ArticleViewTest, DraggingOutsideScrollsAndExtendsTheSelection) {
    BoxView b(200, 100);
    Lines(*b.View, 40); // 20 px lines
    ASSERT_TRUE(b.View->LayoutAll());
    Press(b, QPoint(15, 10));
    const struct {
        int y, direction, top;
    } steps[] = {{125, 10, 10}, {110, 1, 11}, {-30, -10, 1}, {-5, -1, 0}, {50, 0, 0}};
    for (const auto& s : steps) {
        MoveTo(b, QPoint(15, s.y));
        EXPECT_EQ(b.View->ScrollDirection(), s.direction) << s.y;
        // AutoScrollTick takes one timer step directly instead of waiting for the timer.
        b.View->AutoScrollTick();
        EXPECT_EQ(b.View->GetTopStep(), s.top) << s.y;
    }
    MoveTo(b, QPoint(15, 125));
    b.View->AutoScrollTick();
    // The moving end follows the text: the line at the view's bottom edge (document y 200).
    int sp, ep, spos, epos;
    b.View->SelectionBounds(sp, ep, spos, epos);
    EXPECT_EQ(sp, 0);
    EXPECT_EQ(ep, 10);
    Release(b, QPoint(15, 125));
    EXPECT_FALSE(b.View->AutoScrollRunning());
}

TEST_F(ArticleViewTest, AutoScrollTimerTicksEveryTenthOfASecond) {
    BoxView b(200, 100);
    Lines(*b.View, 200);
    ASSERT_TRUE(b.View->LayoutAll());
    Press(b, QPoint(15, 10));
    MoveTo(b, QPoint(15, 130));
    // Held far below, the timer ticks about every 100 ms, each tick moving ten steps. The top ends
    // at a multiple of 10, and after the release 250 ms more change nothing.
    QTest::qWait(450);
    const int top = b.View->GetTopStep();
    EXPECT_GE(top, 10);
    EXPECT_EQ(top % 10, 0);
    Release(b, QPoint(15, 130));
    QTest::qWait(250);
    EXPECT_EQ(b.View->GetTopStep(), top);
}

TEST_F(ArticleViewTest, DoubleClickGivesTheWordInTheOriginalEventOrder) {
    BoxView b(400, 100);
    b.View->AddParagraph("(word) x", 0);
    ASSERT_TRUE(b.View->LayoutAll());
    std::vector<QString> log;
    b.View->OnClick = [&](QObject*) { log.push_back("click"); };
    b.View->OnSelect = [&](QObject*) { log.push_back("select"); };
    b.View->OnAVDblClick = [&](TArticleView*, const QString& word, int style) {
        log.push_back("dblclick " + word + " " + QString::number(style));
    };
    // In "(word) x", x 50 lies in "o" (45-64). The word is reported without its parentheses,
    // together with its style 0.
    DoubleClick(b, QPoint(5 + 2 * BoxEm + 5, 10)); // on "o"
    EXPECT_EQ(log, std::vector<QString>({"click", "select", "dblclick word 0", "select"}));
    log.clear();
    DoubleClick(b, QPoint(5 + 5, 10)); // on the parenthesis: an empty word, still an event
    EXPECT_EQ(log, std::vector<QString>({"click", "select", "dblclick  0", "select"}));
}

TEST_F(ArticleViewTest, SingleClickRaisesTheWordEventAtEveryPress) {
    BoxView b(400, 100);
    // With SingleClick, every press raises OnAVDblClick. The click at x 105 falls in "two", which
    // starts at 85, and the double click on "one" reports it twice.
    b.View->SingleClick = true;
    b.View->AddParagraph("one two", 0);
    ASSERT_TRUE(b.View->LayoutAll());
    std::vector<QString> words;
    b.View->OnAVDblClick = [&](TArticleView*, const QString& word, int) { words.push_back(word); };
    QTest::mouseClick(Vp(b), Qt::LeftButton, {}, QPoint(5 + 5 * BoxEm, 10));
    EXPECT_EQ(words, std::vector<QString>({"two"}));
    DoubleClick(b, QPoint(10, 10));
    EXPECT_EQ(words, std::vector<QString>({"two", "one", "one"}));
}

TEST_F(ArticleViewTest, RightClickGivesTheWordAtTheReleaseInScreenCoordinates) {
    BoxView b(400, 100);
    b.View->AddParagraph("alpha beta", 0);
    ASSERT_TRUE(b.View->LayoutAll());
    // The drag from 10 to 45 selects "al".
    Drag(b, QPoint(10, 10), QPoint(45, 10));
    ASSERT_TRUE(b.View->HasSelection());
    struct Hit {
        QString word;
        int style, x, y;
    };
    std::vector<Hit> hits;
    b.View->OnAVRightClick = [&](TArticleView*, const QString& word, int style, int x, int y) {
        hits.push_back({word, style, x, y});
    };
    // x 145 is character 7 of "alpha beta", the "e" of "beta".
    const QPoint at(5 + 7 * BoxEm, 10);
    Press(b, at, Qt::RightButton);
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(b.View->SelectedText(), "al"); // the right press changes nothing
    // Only the release raises the event, and its coordinates are the point mapped to the screen
    // through the viewport.
    Release(b, at, Qt::RightButton);
    ASSERT_EQ(hits.size(), 1u);
    const QPoint screen = Vp(b)->mapToGlobal(at);
    EXPECT_EQ(hits[0].word, "beta");
    EXPECT_EQ(hits[0].style, 0);
    EXPECT_EQ(QPoint(hits[0].x, hits[0].y), screen);
    // A point past all text hits no piece, so no word and no event result.
    Press(b, QPoint(390, 80), Qt::RightButton); // on no piece: no word, no event
    Release(b, QPoint(390, 80), Qt::RightButton);
    EXPECT_EQ(hits.size(), 1u);
}

TEST_F(ArticleViewTest, CopyPutsTheSelectionOnTheClipboardAsUnicodeText) {
    BoxView b(400, 100);
    b.View->AddParagraph(QString::fromUtf8("Əli ʃɪp"), 0);
    b.View->AddParagraph("line two", 0);
    ASSERT_TRUE(b.View->LayoutAll());
    QGuiApplication::clipboard()->setText("before");
    b.View->CopySelection(); // nothing selected: nothing copied
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    b.View->SelectAll();
    QTest::keyClick(b.View.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Əli ʃɪp\r\nline two"));
    // Worked: the Unicode clipboard data holds 7 + 2 + 8 characters plus one terminator, at two
    // bytes each: 36 bytes.
    EXPECT_EQ(WideClipboard().Data(CF_UNICODETEXT).size(), (7 + 2 + 8 + 1) * 2);
    QGuiApplication::clipboard()->setText("again");
    // Ctrl+Insert copies just as Ctrl+C does.
    QTest::keyClick(b.View.get(), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Əli ʃɪp\r\nline two"));
}

TEST_F(ArticleViewTest, CtrlKeysGoNoFurtherWhileTextIsSelected) {
    BoxView b(400, 100);
    b.View->AddParagraph("abc", 0);
    ASSERT_TRUE(b.View->LayoutAll());
    std::vector<int> keys;
    std::vector<QString> typed;
    b.View->OnKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers) {
        // The filter leaves out the Ctrl key's own events so that only the letter keys are
        // compared.
        if (key != Qt::Key_Control) keys.push_back(key);
    };
    b.View->OnKeyPress = [&](QObject*, QString& text) { typed.push_back(text); };
    // With nothing selected, Ctrl+A reaches OnKeyDown like any other key, and X also arrives
    // through OnKeyPress as "x".
    QTest::keyClick(b.View.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(b.View.get(), Qt::Key_X);
    EXPECT_EQ(keys, std::vector<int>({Qt::Key_A, Qt::Key_X}));
    ASSERT_FALSE(typed.empty());
    EXPECT_EQ(typed.back(), "x");
    b.View->SelectAll();
    // With a selection, Ctrl combinations are consumed before OnKeyDown, while plain keys still
    // pass through.
    QTest::keyClick(b.View.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(keys.size(), 2u);
    QTest::keyClick(b.View.get(), Qt::Key_Y);
    EXPECT_EQ(keys.back(), int(Qt::Key_Y));
}

TEST_F(ArticleViewTest, WithoutSelectionAllowedPressesSelectNothingButWordsStillWork) {
    BoxView b(400, 100);
    // With selection disallowed, a press neither selects nor starts auto-scroll, and a drag leaves
    // nothing selected. Double clicks still report words.
    b.View->AllowSelection = false;
    b.View->AddParagraph("one two", 0);
    ASSERT_TRUE(b.View->LayoutAll());
    QString got;
    b.View->OnAVDblClick = [&](TArticleView*, const QString& word, int) { got = word; };
    Press(b, QPoint(10, 10));
    EXPECT_FALSE(b.View->Selecting());
    EXPECT_FALSE(b.View->AutoScrollRunning());
    MoveTo(b, QPoint(120, 10));
    Release(b, QPoint(120, 10));
    EXPECT_FALSE(b.View->HasSelection());
    DoubleClick(b, QPoint(5 + 5 * BoxEm, 10));
    EXPECT_EQ(got, "two");
}

TEST_F(ArticleViewTest, LeftClickFocusesTheView) {
    BoxView b(200, 100);
    QWidget other;
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    other.activateWindow();
    // Focus starts on another widget, so the assertion shows that the click itself moves focus to
    // the view.
    other.setFocus();
    b.View->AddParagraph("abc", 0);
    ASSERT_TRUE(b.View->LayoutAll());
    b.View->activateWindow();
    QTest::mouseClick(Vp(b), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(b.View->hasFocus());
}

TEST_F(ArticleViewTest, SelectAllOnAnEmptyViewDoesNothing) {
    BoxView b(200, 100);
    int selects = 0;
    b.View->OnSelect = [&](QObject*) { ++selects; };
    b.View->SelectAll();
    EXPECT_EQ(selects, 0);
    EXPECT_FALSE(b.View->HasSelection());
    b.View->AddParagraph("x", 0);
    // SelectAll needs laid-out pieces: on an empty view or before layout it raises no event.
    b.View->SelectAll(); // added but not laid out
    EXPECT_EQ(selects, 0);
    ASSERT_TRUE(b.View->LayoutAll());
    b.View->SelectAll();
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(b.View->SelectedText(), "x");
}

TEST_F(ArticleViewTest, FirstVisibleItemFollowsTheScrollPosition) {
    BoxView b(200, 100);
    // An empty view has no first visible item and reports -1.
    EXPECT_EQ(b.View->FirstVisibleItem(), -1);
    Lines(*b.View, 50);
    ASSERT_TRUE(b.View->LayoutAll());
    EXPECT_EQ(b.View->FirstVisibleItem(), 0);
    b.View->SetTopStep(40); // 400 px: line 20, two lines back
    EXPECT_EQ(b.View->FirstVisibleItem(), 18);
}

TEST_F(ArticleViewTest, PopupMenuOpensAtTheReleaseNotAtThePress) {
    BoxView b(300, 100);
    b.View->AddParagraph("word", 0);
    ASSERT_TRUE(b.View->LayoutAll());
    QMenu menu;
    menu.addAction("Copy");
    b.View->PopupMenu = &menu;
    // Only the right release opens the menu; the press alone leaves it hidden.
    Press(b, QPoint(10, 10), Qt::RightButton);
    EXPECT_FALSE(menu.isVisible());
    Release(b, QPoint(10, 10), Qt::RightButton);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
}

TEST_F(ArticleViewTest, ExceptionFromAHandlerNeverLeavesTheEventHandler) {
    BoxView b(300, 100);
    b.View->AddParagraph("word", 0);
    ASSERT_TRUE(b.View->LayoutAll());
    int calls = 0;
    // The throwing handler is called once. The exception does not escape the view's event
    // handling, so later events still work.
    b.View->OnAVDblClick = [&](TArticleView*, const QString&, int) {
        ++calls;
        throw std::runtime_error("handler failed");
    };
    DoubleClick(b, QPoint(10, 10));
    EXPECT_EQ(calls, 1);
    // The view goes on working.
    Drag(b, QPoint(10, 10), QPoint(50, 10));
    EXPECT_EQ(b.View->SelectedText(), "wo");
}
