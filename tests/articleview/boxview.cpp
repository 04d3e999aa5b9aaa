/*
 * Builds a shown article view whose six text styles use the box font and fixed colours, sizes its
 * viewport to an exact client area, and reads pixels back from a grab of it. The constructor loads
 * the font, fills the style, attaches it, then sizes the view.
 */
#include "tests/articleview/boxview.h"

#include <QApplication>
#include <QFontDatabase>

namespace {
// Red goes in the low byte, then green, then blue; red 255, green 1 gives 0x0001FF.
TColor ToTColor(const QColor& c) {
    return TColor(c.red() | (c.green() << 8) | (c.blue() << 16));
}
} // namespace

bool LoadBoxFont() {
    // The static registers the font once per process; later calls return that first result.
    static const bool loaded = QFontDatabase::addApplicationFont(QStringLiteral(ZORV_BOXFONT)) >= 0;
    return loaded;
}

BoxView::BoxView(int clientWidth, int clientHeight) {
    LoadBoxFont();
    Style = std::make_unique<TViewStyle>();
    const QColor colors[] = {box::Text, box::Red, box::Blue, box::Text, box::Jump, box::Jump};
    for (int i = 0; i < 6; ++i) {
        TFontInfo* info = Style->GetItem(i);
        info->FontName = QStringLiteral("ZorvBox");
        info->Size = i == 2 ? 30 : 15;
        info->Style = 0;
        info->Color = ToTColor(colors[i]);
    }
    Style->Color = ToTColor(box::Background);
    Style->SelColor = ToTColor(box::Selection);
    Style->SelTextColor = ToTColor(box::SelectionText);
    Style->GrayedColor = ToTColor(box::Grayed);
    Style->GrayedTextColor = -1;
    View = std::make_unique<TArticleView>();
    View->SetStyle(Style.get());
    View->show();
    SetClientSize(clientWidth, clientHeight);
}

void BoxView::SetClientSize(int clientWidth, int clientHeight) {
    // The frame may change after a resize, so the size is retried up to three times; a client size
    // that never matches returns silently.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QSize frame = View->size() - View->viewport()->size();
        View->resize(clientWidth + frame.width(), clientHeight + frame.height());
        QApplication::processEvents();
        if (View->viewport()->size() == QSize(clientWidth, clientHeight)) return;
    }
}

QImage BoxView::Render() {
    return View->viewport()->grab().toImage();
}

// Each call grabs the whole viewport anew.
QColor BoxView::At(int x, int y) {
    return Render().pixelColor(x, y);
}
