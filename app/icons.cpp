/*
 * Paints the toolbar icons and the entry pane's tile in code, on transparent 20 by 20 pixmaps.
 * paint picks one picture per ToolbarIcon value and builds it from the shared helpers drawPage,
 * drawMagnifier and drawArrow, with the three shared colours. Coordinates sit on half pixels
 * wherever a 1-pixel pen is used, so that its edges fall on whole pixels under antialiasing.
 * MakeToolbarIcon repaints on every call and keeps no cache.
 */
#include "app/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The pixel size of every toolbar pixmap; the coordinates in paint assume it, and the Help glyph
// is centred in a square of this side.
constexpr int Side = 20;

const QColor Ink(0x1f, 0x3a, 0x68);
const QColor Paper(0xfb, 0xf8, 0xee);
const QColor Accent(0xd0, 0x7a, 0x12);

// A page with a few lines of text.
void drawPage(QPainter& p, const QRectF& r, int lines) {
    p.setPen(QPen(Ink, 1));
    p.setBrush(Paper);
    p.drawRect(r);
    for (int i = 0; i < lines; ++i) {
        // Rules are 3 pixels apart, starting 3 below the top. In the 17-high page from y 1.5 the
        // five rules fall at 4.5, 7.5, 10.5, 13.5 and 16.5; the last one still passes the limit of
        // 18.5 - 2.
        const double y = r.top() + 3 + i * 3;
        // Stops before a rule would touch the bottom border, so asking for more lines than fit
        // draws only the ones that fit.
        if (y > r.bottom() - 2) break;
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
    }
}

void drawMagnifier(QPainter& p, QPointF centre, double radius) {
    p.setBrush(QColor(0xdd, 0xee, 0xff));
    p.setPen(QPen(Ink, 1.6));
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(Ink, 2.4, Qt::SolidLine, Qt::RoundCap));
    // The handle runs diagonally from 0.7 to 1.7 radii beyond the centre. For the Search icon
    // (centre 8,8, radius 5) it spans from (11.5, 11.5) to (16.5, 16.5), inside the 20-pixel
    // square.
    p.drawLine(centre + QPointF(radius * 0.7, radius * 0.7), centre + QPointF(radius * 1.7, radius * 1.7));
}

// A filled seven-point arrow with its shaft between x 12.5 and 15.5 and a head 8 wide. It points
// down to y 19 or up to y 9, and it overlaps the right part of the narrower 12-wide page.
void drawArrow(QPainter& p, bool down) {
    p.setPen(Qt::NoPen);
    p.setBrush(Accent);
    QPainterPath a;
    if (down) {
        a.moveTo(14, 19);
        a.lineTo(10, 14);
        a.lineTo(12.5, 14);
        a.lineTo(12.5, 9);
        a.lineTo(15.5, 9);
        a.lineTo(15.5, 14);
        a.lineTo(18, 14);
    } else {
        a.moveTo(14, 9);
        a.lineTo(18, 14);
        a.lineTo(15.5, 14);
        a.lineTo(15.5, 19);
        a.lineTo(12.5, 19);
        a.lineTo(12.5, 14);
        a.lineTo(10, 14);
    }
    a.closeSubpath();
    p.drawPath(a);
}

QPixmap paint(ToolbarIcon which) {
    QPixmap pm(Side, Side);
    // A new QPixmap holds undefined pixels, so it is cleared to transparent before painting,
    // leaving the corners outside the drawing see-through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (which) {
    case ToolbarIcon::FullList:
        drawPage(p, QRectF(3.5, 1.5, 13, 17), 5);
        break;
    case ToolbarIcon::UserList:
        drawPage(p, QRectF(3.5, 1.5, 13, 17), 5);
        p.setPen(Qt::NoPen);
        p.setBrush(Accent);
        p.drawEllipse(QPointF(14, 14), 4, 4);
        break;
    case ToolbarIcon::GameList:
        drawPage(p, QRectF(3.5, 1.5, 13, 17), 5);
        p.setPen(QPen(Accent, 1.5));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(9.5, 10.5, 8, 8), 1.5, 1.5);
        p.setBrush(Accent);
        p.drawEllipse(QPointF(12, 13), 0.8, 0.8);
        p.drawEllipse(QPointF(15, 16), 0.8, 0.8);
        break;
    case ToolbarIcon::ClearList:
        drawPage(p, QRectF(3.5, 1.5, 13, 17), 5);
        p.setPen(QPen(QColor(0xc0, 0x20, 0x20), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 9), QPointF(18, 18));
        p.drawLine(QPointF(18, 9), QPointF(9, 18));
        break;
    case ToolbarIcon::LoadList:
        // The load, save and search-results pictures use a smaller page at the left, so the arrow
        // or magnifier on the right stays readable.
        drawPage(p, QRectF(1.5, 1.5, 12, 16), 4);
        drawArrow(p, false);
        break;
    case ToolbarIcon::SaveList:
        drawPage(p, QRectF(1.5, 1.5, 12, 16), 4);
        drawArrow(p, true);
        break;
    case ToolbarIcon::Search:
        drawMagnifier(p, QPointF(8, 8), 5);
        break;
    case ToolbarIcon::SearchResults:
        drawPage(p, QRectF(1.5, 1.5, 12, 16), 4);
        drawMagnifier(p, QPointF(13, 12), 3.5);
        break;
    case ToolbarIcon::Game: {
        p.setPen(QPen(Ink, 1));
        p.setBrush(QColor(0x9f, 0xd0, 0x8f));
        // Four 7 by 7 squares in a 2 by 2 grid at offsets 2.5 and 10.5, leaving a 1-pixel gap
        // between them.
        p.drawRect(QRectF(2.5, 2.5, 7, 7));
        p.setBrush(QColor(0x8f, 0xb8, 0xe8));
        p.drawRect(QRectF(10.5, 2.5, 7, 7));
        p.setBrush(Accent);
        p.drawRect(QRectF(2.5, 10.5, 7, 7));
        p.setBrush(Paper);
        p.drawRect(QRectF(10.5, 10.5, 7, 7));
        break;
    }
    case ToolbarIcon::Options: {
        p.setPen(QPen(Ink, 2.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF c(10, 10);
        // Eight teeth 45 degrees apart, each a radial stroke from radius 5.5 to 8. They are drawn
        // before the body circle of radius 5.5, which then covers their inner ends.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(c);
            p.rotate(45.0 * i);
            p.drawLine(QPointF(0, 5.5), QPointF(0, 8));
            p.restore();
        }
        p.setPen(QPen(Ink, 1.5));
        p.setBrush(QColor(0xc8, 0xd0, 0xe0));
        p.drawEllipse(c, 5.5, 5.5);
        p.setBrush(Paper);
        p.drawEllipse(c, 2.2, 2.2);
        break;
    }
    case ToolbarIcon::Help: {
        p.setPen(QPen(Ink, 1.4));
        p.setBrush(QColor(0xff, 0xe9, 0x8a));
        p.drawEllipse(QPointF(10, 10), 8, 8);
        QFont f;
        // A pixel size keeps the question mark the same size in the fixed 20-pixel pixmap,
        // whatever the screen's font settings.
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(0, 0, Side, Side), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    }
    return pm;
}

} // namespace

QIcon MakeToolbarIcon(ToolbarIcon which) {
    // The icon has only this one 20-pixel pixmap, so other sizes are scaled from it.
    return QIcon(paint(which));
}

QPixmap EntryPaneBackground() {
    // A 32 by 32 solid tile with four single points in a second colour, placed unevenly so that
    // the repeat is less visible when tiled.
    QPixmap pm(32, 32);
    pm.fill(QColor(0xff, 0xfe, 0xf8));
    QPainter p(&pm);
    p.setPen(QColor(0xf6, 0xf2, 0xe6));
    p.drawPoint(7, 9);
    p.drawPoint(23, 4);
    p.drawPoint(15, 25);
    p.drawPoint(29, 19);
    return pm;
}
