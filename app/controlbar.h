#pragma once
// The control bar of the main window: toolbars placed by coordinates, each dragged by its grip to
// another place of the bar; and the rules that place them (inside the bar, never covering one
// another, no empty row), which need no widget.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <vector>

// The side of a toolbar button, and the width of a divider between two groups of buttons.
inline constexpr int ButtonSide = 26;
inline constexpr int DividerWidth = 8;

// A row of buttons placed by coordinates, as on a control bar.
class TToolBar : public QWidget {
    Q_OBJECT
public:
    explicit TToolBar(QWidget* parent = nullptr);
    // Appends a child at the right end; `width` pixels wide, buttonHeight high.
    void Append(QWidget* child, int width);
    void AppendDivider();
    int buttonHeight = 26;
    // Where the user put the toolbar (restored or dropped). The bar shows it there unless it
    // would cover another toolbar or leave an empty row above it.
    QPoint Place;

private:
    int next_ = 0;
};

// The bar that holds the two toolbars at their own places. It sizes itself to them. Each toolbar
// has a grip at its left, by which the user drags it to another place of the bar.
class TControlBar : public QWidget {
    Q_OBJECT
public:
    explicit TControlBar(QWidget* parent = nullptr);
    void Adjust();
    // Shows the visible toolbars as near their places as SettleToolbars allows, `shown` (a
    // toolbar just shown) yielding to the others, and sizes the bar to them.
    void Settle(TToolBar* shown = nullptr);
    std::function<void(const QPoint& globalPos)> OnRightMouseUp;
    // The grip of a toolbar of the bar.
    static QRect GripRect(const QWidget* toolbar);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<TToolBar*> visibleBars() const;
    // The toolbar whose grip is at `at`, or none.
    TToolBar* gripAt(const QPoint& at) const;
    TToolBar* dragged_ = nullptr;
    QPoint grabOffset_; // from the toolbar's top left to the mouse
};

// A restored toolbar place inside a bar of `barWidth` pixels, its grip included.
QPoint ClampToolbarPlace(int left, int top, int barWidth);
// Where the toolbars of a bar `barWidth` pixels wide stand after toolbar `moved` of `bars` (the
// visible ones) was dropped with its top left at `drop`: inside the bar, below the toolbar it
// would cover, and with no empty strip above the first row. The places of all, in order.
std::vector<QPoint> DropToolbar(const std::vector<QRect>& bars, size_t moved, QPoint drop, int barWidth);
// Where the visible toolbars of a bar stand, `bars` giving their places and sizes: they take their
// places in order from the top left, toolbar `yielding` (none when out of range) last, and one
// that would cover a toolbar placed before it goes to the row below that one. Then the rows close
// up: the first row is at the top and no row is left empty. The places of all, in order.
std::vector<QPoint> SettleToolbars(const std::vector<QRect>& bars, size_t yielding);
