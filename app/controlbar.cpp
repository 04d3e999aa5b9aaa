#include "app/controlbar.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

constexpr int ToolbarRowHeight = 32;
constexpr int GripWidth = 11; // left of each toolbar, where it is dragged
constexpr int ToolbarTop = 2; // of the first row
constexpr int ToolbarGap = 6; // between two rows

// A toolbar's left edge inside a bar `barWidth` pixels wide, its grip included.
int clampLeft(int left, int barWidth) {
    return std::clamp(left, GripWidth, std::max(GripWidth, barWidth - ButtonSide));
}

// A dragged toolbar's place: inside the bar, at most one row below the others.
QPoint clampDrag(const std::vector<QRect>& bars, size_t moved, QPoint drop, int barWidth) {
    int lowest = ToolbarTop - ToolbarGap; // the bottom of the others
    for (size_t i = 0; i < bars.size(); ++i)
        if (i != moved) lowest = std::max(lowest, bars[i].bottom() + 1);
    return QPoint(clampLeft(drop.x(), barWidth), std::clamp(drop.y(), 0, lowest + ToolbarGap));
}

std::vector<QRect> geometries(const QList<TToolBar*>& bars) {
    std::vector<QRect> rects;
    for (const TToolBar* bar : bars)
        rects.push_back(bar->geometry());
    return rects;
}

// The toolbars `r` placed in `order`: each keeps its place unless it would cover one placed before
// it, then it goes to the row below that one. Then the rows close up: the top row starts at
// ToolbarTop, and a toolbar lies at most one gap below the toolbars above it.
std::vector<QPoint> settle(std::vector<QRect> r, const std::vector<size_t>& order) {
    auto withGrip = [](const QRect& bar) { return bar.adjusted(-GripWidth, 0, 0, 0); };
    std::vector<size_t> placed;
    for (size_t i : order) {
        for (bool moved = true; moved;) {
            moved = false;
            for (size_t j : placed)
                if (withGrip(r[i]).intersects(withGrip(r[j]))) {
                    r[i].moveTop(r[j].bottom() + 1 + ToolbarGap);
                    moved = true;
                }
        }
        placed.push_back(i);
    }
    std::vector<size_t> fromTop(r.size());
    std::iota(fromTop.begin(), fromTop.end(), size_t(0));
    std::stable_sort(fromTop.begin(), fromTop.end(),
                     [&r](size_t a, size_t b) { return r[a].top() < r[b].top(); });
    const int shift = fromTop.empty() ? 0 : ToolbarTop - r[fromTop.front()].top();
    int bottom = ToolbarTop - ToolbarGap - 1; // of the toolbars above
    for (size_t i : fromTop) {
        r[i].translate(0, shift);
        if (r[i].top() > bottom + 1 + ToolbarGap) r[i].moveTop(bottom + 1 + ToolbarGap);
        bottom = std::max(bottom, r[i].bottom());
    }
    std::vector<QPoint> places;
    for (const QRect& bar : r)
        places.push_back(bar.topLeft());
    return places;
}

// The toolbars other than `except`, from the top left.
std::vector<size_t> fromTopLeft(const std::vector<QRect>& bars, size_t except) {
    std::vector<size_t> order;
    for (size_t i = 0; i < bars.size(); ++i)
        if (i != except) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&bars](size_t a, size_t b) {
        return std::pair(bars[a].top(), bars[a].left()) < std::pair(bars[b].top(), bars[b].left());
    });
    return order;
}

} // namespace

QPoint ClampToolbarPlace(int left, int top, int barWidth) {
    return QPoint(clampLeft(left, barWidth), std::clamp(top, 0, 2 * ToolbarRowHeight + 2));
}

std::vector<QPoint> SettleToolbars(const std::vector<QRect>& bars, size_t yielding) {
    std::vector<size_t> order = fromTopLeft(bars, yielding);
    if (yielding < bars.size()) order.push_back(yielding);
    return settle(bars, order);
}

std::vector<QPoint> DropToolbar(const std::vector<QRect>& bars, size_t moved, QPoint drop, int barWidth) {
    if (moved >= bars.size()) return {};
    std::vector<QRect> r = bars;
    r[moved].moveTo(clampDrag(bars, moved, drop, barWidth));
    // The others stay; the dropped toolbar goes below one it would cover.
    return SettleToolbars(r, moved);
}

// ---------------------------------------------------------------------------------------------
// TToolBar, TControlBar

TToolBar::TToolBar(QWidget* parent) : QWidget(parent) {}

void TToolBar::Append(QWidget* child, int width) {
    child->setParent(this);
    child->setGeometry(next_, 0, width, buttonHeight);
    next_ += width;
    resize(next_, buttonHeight);
}

void TToolBar::AppendDivider() {
    auto* divider = new QFrame(this);
    divider->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    Append(divider, DividerWidth);
}

TControlBar::TControlBar(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(0);
    setMouseTracking(true); // the cursor shows where a toolbar can be gripped
}

QRect TControlBar::GripRect(const QWidget* toolbar) {
    return QRect(toolbar->x() - GripWidth + 2, toolbar->y(), GripWidth - 4, toolbar->height());
}

QList<TToolBar*> TControlBar::visibleBars() const {
    QList<TToolBar*> bars;
    for (TToolBar* bar : findChildren<TToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (bar->isVisibleTo(this)) bars.append(bar);
    return bars;
}

TToolBar* TControlBar::gripAt(const QPoint& at) const {
    for (TToolBar* bar : visibleBars())
        if (GripRect(bar).adjusted(-2, 0, 2, 0).contains(at)) return bar;
    return nullptr;
}

void TControlBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (TToolBar* bar : visibleBars()) {
        QStyleOption option;
        option.initFrom(this);
        option.rect = GripRect(bar);
        option.state |= QStyle::State_Horizontal;
        style()->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &option, &painter, this);
    }
}

void TControlBar::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (TToolBar* bar = event->button() == Qt::LeftButton ? gripAt(at) : nullptr) {
        dragged_ = bar;
        grabOffset_ = at - bar->pos();
        bar->raise();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TControlBar::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (!dragged_) {
        if (gripAt(at))
            setCursor(Qt::SizeAllCursor);
        else
            unsetCursor();
        return;
    }
    // While dragged the toolbar follows the mouse; it is sorted into its place when dropped.
    const QList<TToolBar*> bars = visibleBars();
    dragged_->move(clampDrag(geometries(bars), size_t(bars.indexOf(dragged_)), at - grabOffset_, width()));
    Adjust();
}

void TControlBar::Adjust() {
    int bottom = 0;
    for (const TToolBar* bar : visibleBars())
        bottom = std::max(bottom, bar->geometry().bottom() + 1);
    setFixedHeight(bottom > 0 ? bottom + 4 : 0);
    update(); // the grips follow their toolbars
}

void TControlBar::Settle(TToolBar* shown) {
    const QList<TToolBar*> bars = visibleBars();
    std::vector<QRect> wanted;
    for (const TToolBar* bar : bars)
        wanted.push_back(QRect(bar->Place, bar->size()));
    const qsizetype yielding = bars.indexOf(shown);
    const std::vector<QPoint> places =
        SettleToolbars(wanted, yielding < 0 ? wanted.size() : size_t(yielding));
    for (size_t i = 0; i < places.size(); ++i)
        bars[qsizetype(i)]->move(places[i]);
    // A hidden toolbar waits at its own place, where it is also saved.
    for (TToolBar* bar : findChildren<TToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (!bar->isVisibleTo(this)) bar->move(bar->Place);
    Adjust();
}

void TControlBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragged_) {
        const QList<TToolBar*> bars = visibleBars();
        const std::vector<QPoint> places = DropToolbar(geometries(bars), size_t(bars.indexOf(dragged_)),
                                                       event->position().toPoint() - grabOffset_, width());
        for (size_t i = 0; i < places.size(); ++i) {
            bars[qsizetype(i)]->move(places[i]);
            bars[qsizetype(i)]->Place = places[i];
        }
        dragged_ = nullptr;
        Adjust();
        return;
    }
    if (event->button() == Qt::RightButton && OnRightMouseUp)
        OnRightMouseUp(event->globalPosition().toPoint());
    QWidget::mouseReleaseEvent(event);
}
