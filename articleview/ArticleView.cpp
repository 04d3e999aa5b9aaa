/*
 * Drives the widget side of the article view: a TArticleDocument holds the content, and this code
 * lays it out against the viewport width, places inline control widgets at their pieces, paints
 * the pieces over a chosen background, and turns mouse, wheel and key events into selection,
 * hover, jump and word events for the owner's handlers. LayoutItems fixes the text width, has the
 * document rebuild its pieces, places the controls and sets the scroll ranges; painting then reads
 * pieces from FindFirstVisiblePiece onward. A left press starts a selection and an auto-scroll
 * timer, whose ticks scroll and replay the last move; the release ends both. Every Qt event
 * handler runs its work through Guarded, so an exception is logged and goes no further.
 */
#include "articleview/ArticleView.h"

#include "articleview/ViewFonts.h"
#include "articleview/WClipbrd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <exception>

namespace {

// Period of the auto-scroll timer that runs between a left press and its release, or until the
// next layout.
constexpr int AutoScrollInterval = 100; // ms
// One notch of a standard wheel in angleDelta units; MouseWheel scrolls only by whole notches.
constexpr int WheelNotch = 120;

// Runs an event handler's work so that no exception leaves it: Qt cannot carry one.
template <typename F> void Guarded(const char* where, F&& work) {
    try {
        work();
    } catch (const std::exception& e) {
        // The handler's name and the exception's text go to the log; the caller still accepts the
        // event.
        qWarning("article view: %s failed: %s", where, e.what());
    } catch (...) {
        qWarning("article view: %s failed", where);
    }
}

// The two text styles whose runs are jump areas; only these can take the hover colour in
// PaintText.
bool IsJump(int style) {
    return style == JumpStyleA || style == JumpStyleB;
}

} // namespace

TArticleView::TArticleView(QWidget* owner)
    : TViewScroller(owner), Metrics(std::make_unique<TStyleMetrics>()) {
    resize(100, 40);
    // Move events then arrive with no button pressed, so hovering over jumps can change the cursor
    // and fire OnAVMouseMove.
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent); // painting covers the whole client area
    viewport()->setAutoFillBackground(false);
    // Context menus open at the right-button release, never at the press.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Both the view and its viewport prevent the menu; viewportEvent also swallows ContextMenu
    // events, and MouseUp opens PopupMenu itself.
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
}

TArticleView::~TArticleView() {
    // The owner's handlers are not called from here: by now the form that set them may be
    // half destroyed. The inline controls are children and go with the view.
    OnSelect = nullptr;
    OnVScrolled = nullptr;
}

void TArticleView::SetStyle(TViewStyle* style) {
    // Setting the same style again does nothing, so no second destroyed connection is made.
    if (FStyle == style) return;
    FStyle = style;
    Metrics->SetStyle(style);
    // FStyle is a QPointer and turns null when the style dies; the repaint then shows the no-style
    // picture. The connection's context is the viewport, so it ends with the view.
    if (style) connect(style, &QObject::destroyed, viewport(), [this] { viewport()->update(); });
    viewport()->update();
}

void TArticleView::SetBackgroundBitmap(const QPixmap* bitmap) {
    // A null pointer clears the picture; dropping the cached tiling makes TiledBackground build it
    // again from the new picture.
    FBackgroundBitmap = bitmap ? *bitmap : QPixmap();
    FTiledBackground = QPixmap();
    UpdateRepaintOnScroll();
}

void TArticleView::SetBackgroundStyle(TBackgroundStyle style) {
    FBackgroundStyle = style;
    UpdateRepaintOnScroll();
}

void TArticleView::UpdateRepaintOnScroll() {
    const bool picture = FBackgroundBitmap.width() > 0 && FBackgroundBitmap.height() > 0;
    // Set only for the two styles whose picture stays fixed to the window while the text moves; a
    // plain colour or a picture tiled with the text moves with the content.
    RepaintOnScroll = picture && (FBackgroundStyle == bsStretched || FBackgroundStyle == bsTiled);
}

void TArticleView::SetShowOnlyFullLines(bool value) {
    if (FShowOnlyFullLines == value) return;
    FShowOnlyFullLines = value;
    // repaint paints at once rather than queueing an update.
    viewport()->repaint();
}

void TArticleView::FireSelect() {
    if (OnSelect) OnSelect(this);
}

// ---------------------------------------------------------------- content

void TArticleView::Clear() {
    // The selection goes first, so OnSelect fires while the pieces it names still exist.
    DropSelection();
    for (const TItem& item : Doc.ItemList) {
        QWidget* control = ControlWidget(item.Info);
        if (!control) continue;
        // Released later: the control may be the sender of the event that clears the view.
        control->hide();
        control->deleteLater();
    }
    // The view's ClearLayout also stops a running auto-scroll timer before the document frees
    // pieces and jump areas; ClearItems then removes the items.
    ClearLayout();
    Doc.ClearItems();
}

void TArticleView::InsertControlItem(QWidget* control, bool centre, bool newLine) {
    if (!control) return;
    Doc.AddControlItem(control, centre, newLine);
    // Read before setParent, which leaves a widget hidden; the control is shown again unless it
    // had been hidden explicitly.
    const bool hidden = control->testAttribute(Qt::WA_WState_ExplicitShowHide) && control->isHidden();
    control->setParent(viewport());
    // The control's current y is the tag until PlaceControls sets it to its piece's top.
    SetChildTag(control, control->y());
    if (!hidden) control->show();
    // A control that takes the keyboard follows the view and the controls before it in Tab order.
    if (control->focusPolicy() & Qt::TabFocus) {
        // Starting from the view, the last other control in item order that takes Tab focus
        // becomes the one this control follows; with none, it follows the view.
        QWidget* before = this;
        for (const TItem& item : Doc.ItemList) {
            QWidget* other = ControlWidget(item.Info);
            if (other && other != control && (other->focusPolicy() & Qt::TabFocus)) before = other;
        }
        QWidget::setTabOrder(before, control);
    }
}

void TArticleView::SelectAll() {
    // The document gives false when there is nothing to select; then neither a repaint nor
    // OnSelect happens.
    if (!Doc.SelectAll()) return;
    viewport()->update();
    FireSelect();
}

void TArticleView::DropSelection() {
    Doc.DropSelection();
    viewport()->update();
    FireSelect();
}

// ---------------------------------------------------------------- layout

void TArticleView::ClearLayout() {
    // A layout frees the pieces the selection and the auto-scroll work on, so a running drag ends
    // here.
    if (AutoScrollTimer) {
        AutoScrollTimer->stop();
        AutoScrollTimer->deleteLater(); // may be running its own tick right now
        AutoScrollTimer = nullptr;
    }
    Doc.ClearLayout();
}

bool TArticleView::LayoutAll() {
    // A whole new layout from the top, without keeping the scroll position.
    const bool complete = LayoutItems(false, 0);
    viewport()->update();
    return complete;
}

bool TArticleView::LayoutItems(bool keepPosition, int depth) {
    // No style means no fonts to measure; LayoutBusy stops a call made while this one runs, and
    // depth allows only one nested pass. Each of these cases gives true without doing anything.
    if (!FStyle || LayoutBusy || depth > 1) return true;
    LayoutBusy = true;
    int startItem = -1, endItem = -1, startPos = 0, endPos = 0;
    // Only the outer call saves the selection by item and position, since ClearLayout drops it
    // along with the pieces; it is put back at the end.
    if (depth == 0) Doc.SelectionItemBounds(startItem, endItem, startPos, endPos);
    // Scroll position in pixels, so it can be restored under a different step height.
    const int oldTop = TopStep() * StepHeight();
    const int oldWidth = Doc.LayoutWidth;
    const int clientW = ClientWidth(), clientH = ClientHeight();

    // Example: client 400, margins 5 and 5, widest control 300 gives w = 390; a control 500 wide
    // gives w = 500 and so a wider horizontal range.
    int w = std::max(clientW - LeftMargin - RightMargin, Doc.GetWidestControl(*Metrics));
    if (w < MinTextWidth) w = MinTextWidth;
    // MaxTextWidth caps only the layout width, for example 390 capped to 300; the uncapped w still
    // sets the horizontal scroll range below.
    Doc.LayoutWidth = (0 < MaxTextWidth && MaxTextWidth < w) ? MaxTextWidth : w;

    bool complete = true;
    // A width that has not changed needs no new pieces; the controls are only placed again because
    // the scroll position is reset below.
    if (keepPosition && Doc.LayoutWidth == oldWidth) {
        PlaceControls();
    } else {
        ClearLayout();
        complete = Doc.LayoutPieces(*Metrics, LeftMargin);
        if (!complete) qWarning("article view: an item names a text style that does not exist");
        // GrownStepHeight may raise the step height to suit the new layout height.
        Scroll.StepHeight = TScrollModel::GrownStepHeight(Scroll.StepHeight, Doc.LayoutHeight);
        PlaceControls();
    }
    // The children now stand at their document coordinates.
    Scroll.ScrollLeft = 0;
    Scroll.TopStep = 0;
    // Example: LayoutHeight 1000 with StepHeight 20 gives 50 steps; the division drops any
    // remainder.
    SetScrollRanges(w + LeftMargin + RightMargin, Doc.LayoutHeight / Scroll.StepHeight);
    if (ClientWidth() != clientW || ClientHeight() != clientH) {
        // The scroll bars took or gave back room: once more for the new size.
        LayoutBusy = false;
        // Restored before the nested pass so that it reads the same pixel position as its oldTop.
        ScrollToPixel(oldTop);
        complete = LayoutItems(keepPosition, depth + 1) && complete;
        // Busy again so that the rest of this call is not re-entered.
        LayoutBusy = true;
    }
    if (keepPosition) ScrollToPixel(oldTop);
    if (depth == 0) Doc.RestoreSelection(startItem, endItem, startPos, endPos);
    LayoutBusy = false;
    return complete;
}

void TArticleView::PlaceControls() {
    for (const TDrawLineInfo& piece : Doc.PieceList) {
        const TLineInfo& info = Doc.ItemList[size_t(piece.ItemNumber)].Info;
        QWidget* control = ControlWidget(info);
        if (!control) continue;
        // The control's x comes straight from its piece; its y goes through the tag and
        // ClampChildTop.
        control->move(piece.Left, control->y());
        SetChildTag(control, piece.Top);
        ClampChildTop(control);
    }
}

// Sums the same per-character advances PaintText uses to place characters, so the result matches
// the drawn width.
int TArticleView::TextWidthW(int style, QStringView text) {
    std::vector<int> advances;
    Metrics->CharAdvances(style, text, advances);
    int width = 0;
    for (int a : advances)
        width += a;
    return width;
}

void TArticleView::SetStepHeight(int step) {
    // Ignored unless the scroll model accepts the step for the current layout height; the ranges
    // change only at the next layout.
    if (TScrollModel::StepHeightAccepted(step, Doc.LayoutHeight)) Scroll.StepHeight = step;
}

void TArticleView::WMSize() {
    // keepPosition: a resize keeps the scroll position, and the pieces stay when the layout width
    // is unchanged.
    LayoutItems(true, 0);
    if (OnResized) OnResized(this);
    OldWidth = ClientWidth();
    OldHeight = ClientHeight();
}

// ---------------------------------------------------------------- selection and words

bool TArticleView::WordAtPointer(QString& word, int& style) {
    // The last press or release point, in client coordinates, turned into document coordinates.
    return Doc.WordAt(*Metrics, ClickX + ScrollLeft(), ClickY + TopStep() * StepHeight(), Delimiters, word,
                      style);
}

void TArticleView::CopySelection() {
    if (!HasSelection()) return;
    TClipboard& clipboard = WideClipboard();
    clipboard.Empty();
    clipboard.SetWideText(SelectedText());
}

int TArticleView::JumpAt(int x, int y) const {
    const int yoff = TopStep() * StepHeight();
    const int xoff = ScrollLeft();
    for (size_t k = 0; k < Doc.JumpList.size(); ++k) {
        const TJumpInfo& j = Doc.JumpList[k];
        // Bounds are inclusive on all four sides: for a jump at Left 10 and Width 20, client x 30
        // still hits with no horizontal scroll.
        if (j.Left - xoff <= x && x <= j.Left + j.Width - xoff && j.Top - yoff <= y &&
            y <= j.Top + j.Height - yoff)
            return int(k);
    }
    return -1;
}

// ---------------------------------------------------------------- mouse and keys

void TArticleView::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    // Only the left button presses a jump, starts a selection or fires the single-click word
    // event.
    if (button != Qt::LeftButton) return;
    ClickX = x;
    ClickY = y;
    const int jump = JumpAt(x, y);
    // Kept by id: MouseUp fires OnJump only if the release falls in an area of the same id.
    FPressedJump = jump >= 0 ? Doc.JumpList[size_t(jump)].JumpId : -1;
    if (AllowSelection) {
        int piece = -1, pos = 0;
        // Both ends start at the hit point; a press on no piece gives -1, and Selecting then stays
        // false.
        HitTestPosition(x + ScrollLeft(), y + TopStep() * StepHeight(), piece, pos);
        Doc.SelStartPiece = Doc.SelEndPiece = piece;
        Doc.SelStartPos = Doc.SelEndPos = pos;
        Doc.Selecting = piece != -1;
        viewport()->update();
        // Runs until the release or the next layout; each tick scrolls by FScrollDirection.
        if (!AutoScrollTimer) {
            AutoScrollTimer = new QTimer(this);
            AutoScrollTimer->setInterval(AutoScrollInterval);
            connect(AutoScrollTimer, &QTimer::timeout, this,
                    [this] { Guarded("auto-scroll", [this] { AutoScrollTick(); }); });
            AutoScrollTimer->start();
        }
    }
    if (SingleClick && OnAVDblClick) {
        QString word;
        int style = 0;
        if (WordAtPointer(word, style)) OnAVDblClick(this, word, style);
    }
}

void TArticleView::MouseMove(Qt::KeyboardModifiers, int x, int y) {
    // Example with h = 300: y -5 gives -1, y -30 gives -10, y 310 gives 1, y 330 gives 10, and any
    // y within 0..300 gives 0.
    const int h = ClientHeight();
    FScrollDirection = 0;
    if (y < 0) FScrollDirection = -1;
    if (y < -20) FScrollDirection = -10;
    if (y > h) FScrollDirection = 1;
    if (y > h + 20) FScrollDirection = 10;

    if (Doc.Selecting) {
        DragX = x;
        DragY = y;
        // y is clamped to the client's bottom so a drag below the view ends in its last visible
        // line; a negative y still hits lines above the top.
        HitTestPosition(x + ScrollLeft(), std::min(y, h) + TopStep() * StepHeight(), Doc.SelEndPiece,
                        Doc.SelEndPos);
        viewport()->update();
    }
    // Jumps are hit-tested with y clamped at the top edge.
    if (y < 0) y = 0;

    const int jump = JumpAt(x, y);
    if (jump >= 0) {
        const int id = Doc.JumpList[size_t(jump)].JumpId;
        viewport()->setCursor(ScreenCursor(FStyle ? FStyle->JumpCursor : crJumpCursor));
        // Fires only on a change of jump, with the id offset by FirstJumpNo.
        if (OnAVMouseMove && id != FPointerJump) OnAVMouseMove(this, id + FirstJumpNo);
        // Moving straight from one hovered jump to another repaints the old one unhovered first.
        if (FHovering && FPointerJump != -1 && FPointerJump != id) {
            FHovering = false;
            InvalidateJump(FPointerJump);
        }
        FPointerJump = id;
        // Hovering needs a style with a hover colour; FHovering keeps the repaint to once per
        // jump.
        if (FStyle && FStyle->HoverColor != clNone && !FHovering) {
            FHovering = true;
            InvalidateJump(id);
        }
        return;
    }
    viewport()->unsetCursor();
    MouseLeave(); // off every jump
    if (Doc.Selecting) viewport()->update();
}

void TArticleView::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    // A release of any button ends auto-scrolling.
    if (AutoScrollTimer) {
        AutoScrollTimer->stop();
        AutoScrollTimer->deleteLater();
        AutoScrollTimer = nullptr;
    }
    ClickX = x;
    ClickY = y;
    if (button == Qt::LeftButton && Doc.Selecting) {
        // The final end point, clamped as in MouseMove; OnSelect fires once for each finished
        // drag.
        HitTestPosition(ClickX + ScrollLeft(), std::min(y, ClientHeight()) + TopStep() * StepHeight(),
                        Doc.SelEndPiece, Doc.SelEndPos);
        Doc.Selecting = false;
        viewport()->update();
        FireSelect();
    }
    if (y < 0) y = 0;
    if (button == Qt::RightButton) {
        // The same screen point serves the popup and OnAVRightClick.
        const QPoint screen = viewport()->mapToGlobal(QPoint(x, y));
        if (PopupMenu) PopupMenu->popup(screen);
        if (OnAVRightClick) {
            QString word;
            int style = 0;
            if (WordAtPointer(word, style)) OnAVRightClick(this, word, style, screen.x(), screen.y());
        }
    }
    // FPressedJump is cleared here only when OnJump is set; the next left press overwrites it.
    if (button == Qt::LeftButton && FPressedJump != -1 && OnJump) {
        const int id = FPressedJump;
        FPressedJump = -1;
        const int yoff = TopStep() * StepHeight();
        // The release must fall in an area of the pressed jump's id, with y clamped at 0; a
        // release elsewhere fires nothing.
        for (const TJumpInfo& j : Doc.JumpList) {
            if (j.JumpId == id && j.Left - ScrollLeft() <= x && x <= j.Left + j.Width - ScrollLeft() &&
                j.Top - yoff <= y && y <= j.Top + j.Height - yoff) {
                OnJump(this, id + FirstJumpNo);
                break;
            }
        }
    }
}

void TArticleView::DblClick() {
    // In single-click mode the word event already came with the press.
    if (SingleClick || !OnAVDblClick) return;
    QString word;
    int style = 0;
    if (WordAtPointer(word, style)) OnAVDblClick(this, word, style);
}

void TArticleView::Click() {
    setFocus(Qt::MouseFocusReason);
    if (OnClick) OnClick(this);
}

void TArticleView::MouseLeave() {
    // Unhovers the jump under the pointer; the handler's -1 tells it the pointer is off every
    // jump.
    if (FHovering && FPointerJump != -1) {
        FHovering = false;
        InvalidateJump(FPointerJump);
    }
    if (OnAVMouseMove && FPointerJump != -1) {
        FPointerJump = -1;
        OnAVMouseMove(this, -1);
    }
}

void TArticleView::MouseWheel(int delta) {
    // Deltas add up until they make whole notches, so fine-grained wheels and touchpads
    // scroll too; a turn of direction starts afresh.
    if ((delta > 0 && WheelRest < 0) || (delta < 0 && WheelRest > 0)) WheelRest = 0;
    WheelRest += delta;
    // Example: touchpad deltas of 40 each make one notch at the third; with wheelScrollLines 3 the
    // top moves 3 steps up. A positive delta scrolls up.
    const int notches = WheelRest / WheelNotch;
    WheelRest -= notches * WheelNotch;
    const int n = notches * QApplication::wheelScrollLines();
    if (n != 0) SetTopStep(GetTopStep() - n);
}

void TArticleView::AutoScrollTick() {
    // Zero while the pointer is inside the client area.
    if (FScrollDirection == 0) return;
    SetTopStep(GetTopStep() + FScrollDirection);
    // Replaying the last move extends the selection into the text just scrolled in.
    MouseMove(Qt::NoModifier, DragX, DragY);
}

void TArticleView::KeyDown(QKeyEvent* event) {
    // With a selection, Ctrl keys are taken here: C and Insert copy, the others do nothing, and
    // none reaches OnKeyDown or OnKeyPress.
    if (HasSelection() && (event->modifiers() & Qt::ControlModifier)) {
        if (event->key() == Qt::Key_C || event->key() == Qt::Key_Insert) CopySelection();
        event->accept();
        return;
    }
    int key = event->key();
    // A handler may set key to 0 to claim it; the event is then accepted.
    if (OnKeyDown) OnKeyDown(this, key, event->modifiers());
    // OnKeyPress fires only for keys that produce text and were not claimed.
    if (key != 0 && OnKeyPress && !event->text().isEmpty()) {
        QString text = event->text();
        OnKeyPress(this, text);
    }
    if (key == 0) event->accept();
}

void TArticleView::mousePressEvent(QMouseEvent* event) {
    Guarded("mouse press", [&] {
        const QPoint p = event->position().toPoint();
        // Marks that the release may make a click; a double-click clears it.
        if (event->button() == Qt::LeftButton) LeftPressed = true;
        MouseDown(event->button(), event->modifiers(), p.x(), p.y());
    });
    event->accept();
}

void TArticleView::mouseDoubleClickEvent(QMouseEvent* event) {
    Guarded("double click", [&] {
        const QPoint p = event->position().toPoint();
        if (event->button() == Qt::LeftButton) {
            // As the platform orders it: the double-click event, then the press; the
            // release that follows makes no click.
            LeftPressed = false;
            DblClick();
        }
        MouseDown(event->button(), event->modifiers(), p.x(), p.y());
    });
    event->accept();
}

void TArticleView::mouseMoveEvent(QMouseEvent* event) {
    Guarded("mouse move", [&] {
        const QPoint p = event->position().toPoint();
        MouseMove(event->modifiers(), p.x(), p.y());
    });
    event->accept();
}

void TArticleView::mouseReleaseEvent(QMouseEvent* event) {
    Guarded("mouse release", [&] {
        const QPoint p = event->position().toPoint();
        // Click fires before MouseUp, only for a release inside the viewport after a single left
        // press.
        if (event->button() == Qt::LeftButton && LeftPressed) {
            LeftPressed = false;
            if (viewport()->rect().contains(p)) Click();
        }
        MouseUp(event->button(), event->modifiers(), p.x(), p.y());
    });
    event->accept();
}

void TArticleView::wheelEvent(QWheelEvent* event) {
    Guarded("wheel", [&] { MouseWheel(event->angleDelta().y()); });
    event->accept();
}

void TArticleView::keyPressEvent(QKeyEvent* event) {
    // Left ignored unless the key scrolled or a handler claimed it, so unused keys go on to the
    // parent widget.
    event->ignore();
    Guarded("key press", [&] {
        // The navigation keys scroll first; the key events follow as for any key.
        const bool scrolled = TabStop() && ScrollKey(event->key());
        KeyDown(event);
        if (scrolled) event->accept();
    });
}

void TArticleView::keyReleaseEvent(QKeyEvent* event) {
    event->ignore();
    Guarded("key release", [&] {
        int key = event->key();
        if (OnKeyUp) OnKeyUp(this, key, event->modifiers());
        if (key == 0) event->accept();
    });
}

bool TArticleView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize: {
        // The scroller handles the resize first; the layout then runs for the new viewport size.
        const bool result = TViewScroller::viewportEvent(event);
        Guarded("resize", [this] { WMSize(); });
        return result;
    }
    case QEvent::Leave:
        Guarded("leave", [this] { MouseLeave(); });
        break;
    case QEvent::ContextMenu:
        // Swallowed: the menu opens from MouseUp at the release instead.
        return true;
    default:
        break;
    }
    return TViewScroller::viewportEvent(event);
}

// ---------------------------------------------------------------- painting

void TArticleView::paintEvent(QPaintEvent*) {
    // A scroll area paints on its viewport, not on itself.
    QPainter painter(viewport());
    Guarded("paint", [&] { Paint(painter); });
}

void TArticleView::PaintNoStyle(QPainter& painter) {
    const QRect client(0, 0, ClientWidth(), ClientHeight());
    const QPalette& pal = palette();
    // Without a style there are no colours or fonts of its own: the palette's window colours, a
    // fixed font and an error notice fill the view.
    painter.fillRect(client, ColorToQColor(clWindow, pal));
    TFontInfo interfaceFont;
    interfaceFont.FontName = QStringLiteral("MS Sans Serif");
    interfaceFont.Size = 8;
    const QFont font = MakeFont(interfaceFont);
    painter.setFont(font);
    painter.setPen(ColorToQColor(clWindowText, pal));
    painter.drawText(QPoint(1, 1 + QFontMetrics(font).ascent()),
                     QStringLiteral("Error: style is not assigned"));
    painter.setBrush(Qt::NoBrush);
    // Adjusted by -1 so the frame's right and bottom edges fall inside the client area.
    painter.drawRect(client.adjusted(0, 0, -1, -1));
}

void TArticleView::DrawBackground(QPainter& painter, const QRect& area, int clientW, int clientH) {
    if (!FStyle) return;
    const int bw = FBackgroundBitmap.width(), bh = FBackgroundBitmap.height();
    // The painter's origin stands for the area's corner, so the target starts at 0,0.
    const QRect target(0, 0, area.width(), area.height());
    if (bw <= 0 || bh <= 0 || FBackgroundStyle == bsNoBitmap) {
        painter.fillRect(target, ColorToQColor(FStyle->Color, palette()));
        return;
    }
    switch (FBackgroundStyle) {
    case bsStretched:
        // Offset by the area's corner so the stretched picture stays fixed to the client area
        // whatever part is painted.
        painter.drawPixmap(QRect(-area.left(), -area.top(), clientW, clientH), FBackgroundBitmap);
        break;
    case bsTiled:
        // Tiles from the client area's top-left corner, fixed to the window.
        painter.drawPixmap(QPoint(0, 0), TiledBackground(target.size()),
                           QRect(QPoint(area.left() % bw, area.top() % bh), target.size()));
        break;
    case bsTiledAndScrolled: {
        // Tiles from the document's top-left corner, moving with the text.
        const long long yoff = static_cast<long long>(TopStep()) * StepHeight() + area.top();
        const long long xoff = static_cast<long long>(ScrollLeft()) + area.left();
        painter.drawPixmap(QPoint(0, 0), TiledBackground(target.size()),
                           QRect(QPoint(int(xoff % bw), int(yoff % bh)), target.size()));
        break;
    }
    default:
        break;
    }
}

// The picture tiled from its corner over `area` and one picture more each way, so that the area
// at any tile offset is one plain copy out of it. Made once per size and picture: the raster engine
// hands a tiled fill of many lines to its threads at every paint, a copy it does at once.
const QPixmap& TArticleView::TiledBackground(QSize area) {
    // Example: a 300x200 area and a 64x64 picture give a 363x263 tiling; any offset up to 63 each
    // way still leaves a full 300x200 copy inside it.
    const QSize size(area.width() + FBackgroundBitmap.width() - 1,
                     area.height() + FBackgroundBitmap.height() - 1);
    // Rebuilt only when the size changes; SetBackgroundBitmap drops it for a new picture.
    if (FTiledBackground.size() != size) {
        FTiledBackground = QPixmap(size);
        // A transparent start so that the picture's see-through parts stay clear.
        if (FBackgroundBitmap.hasAlphaChannel()) FTiledBackground.fill(Qt::transparent);
        QPainter tiles(&FTiledBackground);
        // Source mode copies the picture's pixels, alpha included, instead of blending them.
        tiles.setCompositionMode(QPainter::CompositionMode_Source);
        tiles.drawTiledPixmap(FTiledBackground.rect(), FBackgroundBitmap);
    }
    return FTiledBackground;
}

void TArticleView::Paint(QPainter& painter) {
    if (!FStyle) {
        PaintNoStyle(painter);
        return;
    }
    const int clientW = ClientWidth(), clientH = ClientHeight();
    DrawBackground(painter, QRect(0, 0, clientW, clientH), clientW, clientH);
    const int yoff = TopStep() * StepHeight();
    const int xoff = ScrollLeft();
    // The visible band in document pixels, its bottom from the widget's height.
    const int bandTop = yoff, bandBottom = height() + yoff;
    const int count = Doc.PieceCount();
    // Pieces come in layout order: once a piece starts below the band, drawing goes on only while
    // pieces step right along that line, and a piece whose left is not greater than the previous
    // one ends the loop.
    bool below = false;
    int previousLeft = INT_MIN;
    for (int i = Doc.FindFirstVisiblePiece(yoff); i < count; ++i) {
        const TDrawLineInfo& piece = Doc.PieceList[size_t(i)];
        // In this mode a piece partly above the band is skipped and one partly below ends the
        // drawing.
        if (FShowOnlyFullLines) {
            if (piece.Top < bandTop) continue;
            if (piece.Top + piece.Height > bandBottom) break;
        }
        // Past the band: only the rest of the line that began below it.
        if (below && piece.Left <= previousLeft) break;
        if (piece.Top > bandBottom) below = true;
        previousLeft = piece.Left;

        const int style = Doc.ItemList[size_t(piece.ItemNumber)].Info.StyleIndex;
        if (style >= 0) {
            PaintText(painter, i, xoff, yoff);
        } else if (style == siBreak) {
            const TFontInfo* first = FStyle->TextStyles().Find(0);
            const QColor color = ColorToQColor(first ? first->Color : clWindowText, palette());
            // The rule runs from 5 pixels right of the piece's left to 5 left of the right margin,
            // 5 below the piece's top, one pixel high, in text style 0's colour or the window text
            // colour.
            const int x1 = piece.Left + 5 - xoff;
            const int x2 = DocWidth() - RightMargin - 5 - xoff;
            if (x2 > x1 && color.isValid()) painter.fillRect(x1, piece.Top + 5 - yoff, x2 - x1, 1, color);
        }
        // Inline controls are child widgets and paint themselves.
    }
}

void TArticleView::PaintText(QPainter& painter, int i, int xoff, int yoff) {
    const TDrawLineInfo& piece = Doc.PieceList[size_t(i)];
    const TLineInfo& info = Doc.ItemList[size_t(piece.ItemNumber)].Info;
    const TFontInfo* textStyle = FStyle->TextStyles().Find(info.StyleIndex);
    const QStringView text = Doc.PieceText(i);
    // Nothing is drawn for a style the view's style does not have, or for an empty piece.
    if (!textStyle || text.isEmpty()) return;

    const QPalette& pal = palette();
    const bool hovered =
        IsJump(info.StyleIndex) && FHovering && FPointerJump != -1 && info.JumpId == FPointerJump;
    const TColor tc = hovered ? FStyle->HoverColor : textStyle->Color;
    const QString shown = DisplayText(text);
    std::vector<int> advances;
    Metrics->CharAdvances(info.StyleIndex, text, advances);
    // x[k] is the left edge of character k; one entry more than the characters makes x[to] the
    // right edge of a part.
    std::vector<int> x(advances.size() + 1, piece.Left - xoff);
    for (size_t k = 0; k < advances.size(); ++k)
        x[k + 1] = x[k] + advances[k];
    const int top = piece.Top - yoff;
    const int baseline = top + Metrics->GetFontMetrics(info.StyleIndex).Ascent;
    painter.setFont(Metrics->Font(info.StyleIndex));

    QColor fontColor = ColorToQColor(tc, pal);
    // Called for the parts before, inside and after the selection; fontColor is shared between the
    // calls, so each branch sets it for its own part.
    auto drawPart = [&](int from, int to, bool selected) {
        if (to <= from) return;
        QColor background;
        if (selected) {
            background = ColorToQColor(FStyle->SelColor, pal);
            // A hovered jump keeps the colour it is drawn in.
            if (!hovered) fontColor = ColorToQColor(FStyle->SelTextColor, pal);
        } else if (info.Highlighted) {
            background = ColorToQColor(FStyle->GrayedColor, pal);
            // GrayedTextColor -1 means the inverse of the text colour's RGB: 0x000080 becomes
            // 0xFFFF7F.
            fontColor = FStyle->GrayedTextColor == -1 ? ColorToQColor(~ColorToRGB(tc, pal) & 0xFFFFFF, pal)
                                                      : ColorToQColor(FStyle->GrayedTextColor, pal);
        } else {
            fontColor = ColorToQColor(tc, pal);
        }
        // A colour that is not valid leaves that part's background or text undrawn.
        if (background.isValid())
            painter.fillRect(x[size_t(from)], top, x[size_t(to)] - x[size_t(from)], piece.Height, background);
        if (fontColor.isValid()) {
            painter.setPen(fontColor);
            painter.drawText(QPoint(x[size_t(from)], baseline), shown.mid(from, to - from));
        }
    };
    const TSelSpan span = Doc.SelectedSpan(i);
    const int length = int(text.size());
    // Example: 10 characters with span 3..6 draw 0..3 plain, 3..6 selected and 6..10 plain; an
    // empty part draws nothing.
    if (span.Empty()) {
        drawPart(0, length, false);
        return;
    }
    drawPart(0, span.Start, false);
    drawPart(span.Start, span.End, true);
    drawPart(span.End, length, false);
}

void TArticleView::InvalidateJump(int id) {
    if (!FStyle) return;
    // FullRedraw repaints the whole viewport instead of the jump's areas.
    if (FStyle->FullRedraw) {
        viewport()->update();
        return;
    }
    const int yoff = TopStep() * StepHeight();
    for (const TJumpInfo& j : Doc.JumpList) {
        if (j.JumpId != id) continue;
        // Each area of the jump, in client coordinates, grown by 5 pixels on every side.
        viewport()->update(QRect(j.Left - ScrollLeft() - 5, j.Top - yoff - 5, j.Width + 10, j.Height + 10));
    }
}
