#pragma once
// The scrolling base of the article view: a horizontal position in pixels and a vertical
// one in steps, both scroll bars, moving the contents and the child controls, and the
// navigation keys.
#include "articleview/ScrollModel.h"

#include <QAbstractScrollArea>
#include <functional>

using TNotifyEvent = std::function<void(QObject* sender)>;

class TViewScroller : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TViewScroller(QWidget* owner = nullptr);

    // Follow the scroll-bar thumb while it is dragged.
    bool Tracking() const { return Scroll.Tracking; }
    void SetTracking(bool value);
    // Show the vertical scroll bar; its range and position work either way.
    bool VScrollVisible() const { return FVScrollVisible; }
    void SetVScrollVisible(bool value);
    // Focus by Tab, and navigation keys scroll.
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool value);

    TNotifyEvent OnVScrolled;

    int StepHeight() const { return Scroll.StepHeight; }
    int ScrollLeft() const { return Scroll.ScrollLeft; }
    int TopStep() const { return Scroll.TopStep; }
    int DocWidth() const { return Scroll.DocWidth; }
    int DocSteps() const { return Scroll.DocSteps; }
    // The client area: the viewport's size, or for a view not yet shown since it was resized,
    // the size the viewport will have.
    QSize ClientSize() const;
    int ClientWidth() const;
    int ClientHeight() const;

    int GetTopStep() const { return Scroll.TopStep; }
    void SetTopStep(int y) { ScrollToStep(y); }
    int GetMaxTopStep() const { return Scroll.GetMaxTopStep(); }

    void SetScrollRanges(int docWidth, int docSteps);
    void ScrollToStep(int y);
    void ScrollToLeft(int x);
    void ScrollToPixel(int y);
    void MoveChildren(int dx, int dy);
    // Top := Tag held to -10000 ... 10000.
    static void ClampChildTop(QWidget* control);
    // A child control's client-relative top, unclamped.
    static int ChildTag(const QWidget* control);
    static void SetChildTag(QWidget* control, int tag);

    // Scroll-bar requests (TScrollModel::TScrollCode).
    void WMVScroll(int code, int thumbPos = 0);
    void WMHScroll(int code, int thumbPos = 0);

    // Scroll by repainting the whole client area instead of moving its pixels.
    bool RepaintOnScroll = false;

protected:
    // A navigation key as a scroll request; true when the key is one.
    bool ScrollKey(int key);
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void SyncBars();

    TScrollModel Scroll;

private:
    void BarAction(Qt::Orientation orientation, int action);
    void BarReleased(Qt::Orientation orientation);

    bool FVScrollVisible = false;
    bool FTabStop = true;
};
