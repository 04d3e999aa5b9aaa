#pragma once
// A view on the box test font, where every character is a solid em square: at 15 points
// (20 pixels) each character is 20 px wide with ascent 16 and descent 4, so positions,
// widths and colours can be checked to the pixel in a rendering of the view.
#include "articleview/ArticleView.h"

#include <QColor>
#include <QImage>
#include <memory>

inline constexpr int BoxEm = 20;
inline constexpr int BoxAscent = 16;
inline constexpr int BoxDescent = 4;

// Loads the generated box font into the application once.
bool LoadBoxFont();

// Colours of the box styles.
namespace box {
inline const QColor Background(255, 255, 255);
inline const QColor Text(0, 0, 0);        // style 0
inline const QColor Red(255, 0, 0);       // style 1
inline const QColor Blue(0, 0, 255);      // style 2, 30 points (40 px)
inline const QColor Jump(0, 128, 0);      // styles 4 and 5
inline const QColor Selection(0, 0, 200); // selection background
inline const QColor SelectionText(255, 255, 0);
inline const QColor Grayed(128, 128, 128); // background of highlighted items
inline const QColor Hover(255, 0, 255);
} // namespace box

struct BoxView {
    // A shown view whose client area is clientWidth x clientHeight.
    BoxView(int clientWidth, int clientHeight);
    void SetClientSize(int clientWidth, int clientHeight);
    QImage Render();
    QColor At(int x, int y);

    std::unique_ptr<TViewStyle> Style;
    std::unique_ptr<TArticleView> View;
};
