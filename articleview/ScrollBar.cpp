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
    // A new value, range or page that leaves the picture as it was painted needs no paint.
    if (change != SliderOrientationChange && HasPainted && CurrentPicture() == Painted) return;
    QScrollBar::sliderChange(change);
}

void TScrollBar::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    Painted = CurrentPicture();
    HasPainted = true;
}
