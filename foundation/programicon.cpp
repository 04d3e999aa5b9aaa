#include "foundation/programicon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace {

const QColor Ink(0x1f, 0x3a, 0x68);
const QColor Paper(0xfb, 0xf8, 0xee);
const QColor Accent(0xd0, 0x7a, 0x12);

// The book at `size` x `size` pixels on a transparent ground.
QPixmap bookPixmap(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 32-unit square; the strokes keep at least one pixel at the small sizes.
    const double scale = size / 32.0;
    p.scale(scale, scale);
    const double pixel = 1.0 / scale;
    p.setPen(QPen(Ink, std::max(1.5, pixel)));
    p.setBrush(Paper);
    QPainterPath left;
    left.moveTo(16, 8);
    left.cubicTo(11, 5, 6, 5, 2, 7);
    left.lineTo(2, 27);
    left.cubicTo(6, 25, 11, 25, 16, 28);
    left.closeSubpath();
    p.drawPath(left);
    p.drawPath(QTransform(-1, 0, 0, 1, 32, 0).map(left));
    p.setPen(QPen(Accent, std::max(2.0, pixel)));
    p.drawLine(QPointF(16, 8), QPointF(16, 28));
    return pm;
}

} // namespace

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48})
        icon.addPixmap(bookPixmap(size));
    return icon;
}
