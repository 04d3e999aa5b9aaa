/*
 * Puts a TScrollModel behind a QAbstractScrollArea, and the model, not the bars, owns the
 * positions. Bar actions go to BarAction, which maps them to model request codes. WMVScroll and
 * WMHScroll compute the target, and ScrollToStep and ScrollToLeft clamp and store it, shift the
 * viewport's pixels and child widgets, and copy the model back into the bars with signals blocked.
 * After each action the bar's thumb is reset to the model's position. Each child widget keeps its
 * unclamped vertical position in a dynamic property and is placed at that value held within plus
 * or minus ChildTopLimit.
 */
#include "articleview/ViewScroll.h"

#include "articleview/ScrollBar.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVariant>
#include <algorithm>
#include <climits>

namespace {
constexpr const char* TagProperty = "zorvalinTag";
constexpr int ChildTopLimit = 10000;
} // namespace

TViewScroller::TViewScroller(QWidget* owner) : QAbstractScrollArea(owner) {
    // The bars are installed before the loop below connects to them; a bar replaced later would
    // have no connections.
    setHorizontalScrollBar(new TScrollBar(Qt::Horizontal));
    setVerticalScrollBar(new TScrollBar(Qt::Vertical));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The vertical bar starts hidden, and SetVScrollVisible switches it on.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        const Qt::Orientation orientation = bar->orientation();
        connect(bar, &QAbstractSlider::actionTriggered, this,
                [this, orientation](int action) { BarAction(orientation, action); });
        connect(bar, &QAbstractSlider::sliderReleased, this,
                [this, orientation] { BarReleased(orientation); });
        // The bars start with the model's tracking flag, and SetTracking later sets all three
        // together.
        bar->setTracking(Scroll.Tracking);
        bar->setFocusPolicy(Qt::NoFocus);
    }
    // The first ranges treat the document as exactly the size of the client area.
    SetScrollRanges(ClientWidth(), ClientHeight() / Scroll.StepHeight);
}

QSize TViewScroller::ClientSize() const {
    // A view resized while hidden places its viewport only when it is shown; until then the size
    // the viewport will have is the view's less the frame and the bars that are always on (the
    // only policies used here).
    if (testAttribute(Qt::WA_PendingResizeEvent)) return maximumViewportSize();
    return viewport()->size();
}
int TViewScroller::ClientWidth() const {
    return ClientSize().width();
}
int TViewScroller::ClientHeight() const {
    return ClientSize().height();
}

void TViewScroller::SetTracking(bool value) {
    Scroll.Tracking = value;
    horizontalScrollBar()->setTracking(value);
    verticalScrollBar()->setTracking(value);
}

void TViewScroller::SetVScrollVisible(bool value) {
    FVScrollVisible = value;
    setVerticalScrollBarPolicy(value ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TViewScroller::SetTabStop(bool value) {
    FTabStop = value;
    setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
}

void TViewScroller::SyncBars() {
    QScrollBar* v = verticalScrollBar();
    {
        // The blocker keeps the bar's value and range signals from reaching listeners while the
        // model's numbers are copied in. The page is at least 1, even for an empty page.
        const QSignalBlocker block(v);
        v->setRange(0, Scroll.GetMaxTopStep());
        v->setPageStep(std::max(Scroll.VPage, 1));
        v->setSingleStep(1);
        v->setValue(Scroll.TopStep);
        v->setEnabled(Scroll.VScrollEnabled());
    }
    QScrollBar* h = horizontalScrollBar();
    {
        const QSignalBlocker block(h);
        h->setRange(0, Scroll.GetMaxScrollLeft());
        h->setPageStep(std::max(Scroll.HPage, 1));
        // One horizontal line is StepHeight pixels, matching HScrollTarget.
        h->setSingleStep(std::max(Scroll.StepHeight, 1));
        h->setValue(Scroll.ScrollLeft);
        h->setEnabled(Scroll.HScrollEnabled());
    }
}

void TViewScroller::SetScrollRanges(int docWidth, int docSteps) {
    Scroll.SetScrollRanges(docWidth, docSteps, ClientWidth(), ClientHeight());
    SyncBars();
}

void TViewScroller::ScrollToStep(int y) {
    const int old = Scroll.TopStep;
    // SyncBars runs even when the position does not change, so a new range still reaches the bars.
    Scroll.TopStep = Scroll.ClampTopStep(y);
    SyncBars();
    if (Scroll.TopStep == old) return;
    // Example: moving from step 5 to step 8 with StepHeight 10 gives a shift of -30, so content
    // and children move up 30 px.
    const int shift = (old - Scroll.TopStep) * Scroll.StepHeight;
    if (RepaintOnScroll) {
        MoveChildren(0, shift);
        viewport()->update();
    } else {
        // This form of scroll copies pixels inside the rectangle and does not move child widgets,
        // which is why MoveChildren follows it.
        viewport()->scroll(0, shift, viewport()->rect());
        MoveChildren(0, shift);
    }
    // The callback fires only when the top step really changed.
    if (OnVScrolled) OnVScrolled(this);
}

void TViewScroller::ScrollToLeft(int x) {
    const int old = Scroll.ScrollLeft;
    Scroll.ScrollLeft = Scroll.ClampScrollLeft(x);
    SyncBars();
    if (Scroll.ScrollLeft == old) return;
    const int shift = old - Scroll.ScrollLeft;
    if (RepaintOnScroll) {
        MoveChildren(shift, 0);
        viewport()->update();
    } else {
        viewport()->scroll(shift, 0, viewport()->rect());
        MoveChildren(shift, 0);
    }
}

void TViewScroller::ScrollToPixel(int y) {
    // Pixels truncate to whole steps: y 95 with a step of 10 goes to step 9.
    ScrollToStep(Scroll.StepHeight > 0 ? y / Scroll.StepHeight : 0);
}

int TViewScroller::ChildTag(const QWidget* control) {
    return control->property(TagProperty).toInt();
}

void TViewScroller::SetChildTag(QWidget* control, int tag) {
    control->setProperty(TagProperty, tag);
}

void TViewScroller::ClampChildTop(QWidget* control) {
    // Only y is taken from the tag, bounded; x stays as it is.
    control->move(control->x(), std::clamp(ChildTag(control), -ChildTopLimit, ChildTopLimit));
}

void TViewScroller::MoveChildren(int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    // The tag gathers every vertical shift, so a child pushed past the bound comes back to its
    // true place. For example, tag 9990 plus 50 is 10040, placed at 10000, and minus 50 returns it
    // to 9990.
    for (QObject* child : viewport()->children()) {
        if (!child->isWidgetType()) continue;
        auto* control = static_cast<QWidget*>(child);
        if (dy != 0) {
            SetChildTag(control, ChildTag(control) + dy);
            ClampChildTop(control);
        }
        if (dx != 0) control->move(control->x() + dx, control->y());
    }
}

void TViewScroller::WMVScroll(int code, int thumbPos) {
    // The 64-bit target is brought into int range first; ScrollToStep then clamps it to the
    // model's range.
    if (const auto target = Scroll.VScrollTarget(code, thumbPos))
        ScrollToStep(int(std::clamp<long long>(*target, INT_MIN, INT_MAX)));
}

void TViewScroller::WMHScroll(int code, int thumbPos) {
    if (const auto target = Scroll.HScrollTarget(code, thumbPos))
        ScrollToLeft(int(std::clamp<long long>(*target, INT_MIN, INT_MAX)));
}

void TViewScroller::BarAction(Qt::Orientation orientation, int action) {
    QScrollBar* bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    int code = -1;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        code = TScrollModel::SB_LINEUP;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        code = TScrollModel::SB_LINEDOWN;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = TScrollModel::SB_PAGEUP;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = TScrollModel::SB_PAGEDOWN;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = TScrollModel::SB_TOP;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = TScrollModel::SB_BOTTOM;
        break;
    case QAbstractSlider::SliderMove:
        code = TScrollModel::SB_THUMBTRACK;
        break;
    default:
        return;
    }
    // Without tracking, a drag leaves the view unchanged until BarReleased commits the final
    // position.
    if (code == TScrollModel::SB_THUMBTRACK && !Scroll.Tracking) return; // the thumb moves alone
    const int pos = bar->sliderPosition();
    if (orientation == Qt::Vertical)
        WMVScroll(code, pos);
    else
        WMHScroll(code, pos);
    // The bar goes where the view went (a page is 10 steps, not the bar's own page).
    bar->setSliderPosition(orientation == Qt::Vertical ? Scroll.TopStep : Scroll.ScrollLeft);
}

void TViewScroller::BarReleased(Qt::Orientation orientation) {
    QScrollBar* bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    // Release always commits the thumb position, since SB_THUMBPOSITION is honoured whatever the
    // tracking flag.
    if (orientation == Qt::Vertical)
        WMVScroll(TScrollModel::SB_THUMBPOSITION, bar->sliderPosition());
    else
        WMHScroll(TScrollModel::SB_THUMBPOSITION, bar->sliderPosition());
}

bool TViewScroller::ScrollKey(int key) {
    switch (key) {
    case Qt::Key_PageUp:
        // The keys send requests without a thumb position, so the header's default argument is
        // used.
        WMVScroll(TScrollModel::SB_PAGEUP);
        return true;
    case Qt::Key_PageDown:
        WMVScroll(TScrollModel::SB_PAGEDOWN);
        return true;
    case Qt::Key_End:
        WMVScroll(TScrollModel::SB_BOTTOM);
        return true;
    case Qt::Key_Home:
        WMVScroll(TScrollModel::SB_TOP);
        return true;
    // Left and Right move one horizontal line; no key pages horizontally.
    case Qt::Key_Left:
        WMHScroll(TScrollModel::SB_LINELEFT);
        return true;
    case Qt::Key_Up:
        WMVScroll(TScrollModel::SB_LINEUP);
        return true;
    case Qt::Key_Right:
        WMHScroll(TScrollModel::SB_LINERIGHT);
        return true;
    case Qt::Key_Down:
        WMVScroll(TScrollModel::SB_LINEDOWN);
        return true;
    default:
        return false;
    }
}

void TViewScroller::keyPressEvent(QKeyEvent* event) {
    // Keys scroll only when the view is a tab stop. An ignored event goes on to the parent widget.
    if (FTabStop && ScrollKey(event->key()))
        event->accept();
    else
        event->ignore();
}

void TViewScroller::scrollContentsBy(int, int) {
    // Positions are changed only through ScrollToStep and ScrollToLeft.
}
