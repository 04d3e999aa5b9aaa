#include "articleview/ScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

TScrollBar::TScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

TScrollBar::Picture TScrollBar::CurrentPicture() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum()};
}

void TScrollBar::sliderChange(SliderChange change) {
    if (change == SliderOrientationChange || !HasPainted) {
        QScrollBar::sliderChange(change);
        return;
    }
    // A new value, range or page that leaves the picture as it was painted needs no paint; one
    // that moves or stretches the thumb repaints where the thumb was and where it is (with the
    // outline the style draws around it), the groove elsewhere staying as it is.
    const Picture now = CurrentPicture();
    if (now == Painted) return;
    if (now.AtMinimum != Painted.AtMinimum || now.AtMaximum != Painted.AtMaximum) {
        QScrollBar::sliderChange(change);
        return;
    }
    constexpr int Outline = 2;
    const QMargins around(Outline, Outline, Outline, Outline);
    update(QRegion(Painted.Thumb.marginsAdded(around)) + QRegion(now.Thumb.marginsAdded(around)));
}

void TScrollBar::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    Painted = CurrentPicture();
    HasPainted = true;
}
