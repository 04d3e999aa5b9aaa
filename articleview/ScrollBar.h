#pragma once
// A scroll bar that repaints only what changes in its picture. A slider repaints whole at every
// change of its value, and a list of a million entries changes the value at every keystroke while
// the thumb stays on the same pixels or moves a little; a repaint of a whole bar is costly (the
// style's fills of its full length go to the raster engine's threads) and brings the panes behind
// it along.
#include <QScrollBar>

class TScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit TScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What a new value, range or page can change in the picture: the thumb, and the ends the
    // value stands at (at both, the range is empty).
    struct Picture {
        QRect Thumb;
        bool AtMinimum = false;
        bool AtMaximum = false;
        bool operator==(const Picture&) const = default;
    };
    Picture CurrentPicture() const;

    Picture Painted;
    bool HasPainted = false;
};
