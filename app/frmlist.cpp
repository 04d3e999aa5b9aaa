/*
 * TDrawGrid is a scroll area of equal-height rows whose vertical scroll bar value is the top row.
 * It keeps a current row, moves it by keyboard and left click, and leaves drawing each visible row
 * to its OnDrawCell hook. TFrame1 puts one grid in a frame and fills its hooks: each row shows a
 * headword of the vocabulary's current list with its part's glyph, marked rows are bold, and a
 * right click toggles a row's mark.
 */
#include "app/frmlist.h"

#include "articleview/ScrollBar.h"
#include "engine/vocldata.h"
#include "foundation/codepages.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// TDrawGrid

TDrawGrid::TDrawGrid(QWidget* parent) : QAbstractScrollArea(parent) {
    setVerticalScrollBar(new TScrollBar(Qt::Vertical));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    // paintEvent fills all it repaints: the frames and panes behind the list need no repaint.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Scrolling only changes the bar's value, so the viewport repaints whenever that value
    // changes.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

void TDrawGrid::SetRowCount(int count) {
    // There is never fewer than one row, and the current row is pulled back inside: a count of 0
    // gives one row, with row 0 current.
    rowCount_ = std::max(1, count);
    if (row_ >= rowCount_) row_ = rowCount_ - 1;
    updateScrollBar();
    viewport()->update();
}

void TDrawGrid::SetRow(int row) {
    row = std::clamp(row, 0, rowCount_ - 1);
    scrollToRow(row);
    // The row is scrolled into view even when it is already current; OnClick fires only when the
    // row actually changes.
    if (row == row_) return;
    row_ = row;
    viewport()->update();
    if (OnClick) OnClick();
}

void TDrawGrid::SetDefaultRowHeight(int height) {
    // At least 1, because VisibleRowCount, MouseToRow and paintEvent divide by it.
    rowHeight_ = std::max(1, height);
    updateScrollBar();
    viewport()->update();
}

int TDrawGrid::TopRow() const {
    return verticalScrollBar()->value();
}

int TDrawGrid::VisibleRowCount() const {
    // Counts whole rows only: a 100-pixel viewport with 16-pixel rows holds 6.
    return std::max(1, viewport()->height() / rowHeight_);
}

int TDrawGrid::MouseToRow(int, int y) const {
    if (y < 0) return -1;
    // The x position plays no part. With top row 10 and 16-pixel rows, y 40 gives row 12; a point
    // past the last row gives -1.
    const int row = TopRow() + y / rowHeight_;
    return row < rowCount_ ? row : -1;
}

void TDrawGrid::updateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    const int page = VisibleRowCount();
    // The top row stops where the last page is full: 1500 rows and a page of 6 give a range of 0
    // to 1494.
    bar->setRange(0, std::max(0, rowCount_ - page));
    bar->setPageStep(page);
    bar->setSingleStep(1);
}

void TDrawGrid::scrollToRow(int row) {
    QScrollBar* bar = verticalScrollBar();
    if (!isVisible()) {
        // A hidden grid has no size yet: its page would be a guess.
        scrollPending_ = true;
        return;
    }
    const int page = VisibleRowCount();
    // Scrolls the least that brings the row into view: with the top at 10 and a page of 6, row 20
    // makes 15 the top row and becomes the bottom visible one.
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + page)
        bar->setValue(row - page + 1);
}

void TDrawGrid::moveTo(int row) {
    SetRow(row);
}

bool TDrawGrid::event(QEvent* event) {
    const bool done = QAbstractScrollArea::event(event);
    // The focus frame is drawn on the scroll area itself, around the viewport and the scroll bar,
    // after the base class has painted.
    if (event->type() == QEvent::Paint && hasFocus()) {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Highlight));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    return done;
}

void TDrawGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), Qt::white);
    const int top = TopRow();
    const int width = viewport()->width();
    // One row past the whole rows covers a partly shown last row: top 10 and a 100-pixel viewport
    // give rows 10 to 17.
    const int last = std::min(rowCount_ - 1, top + viewport()->height() / rowHeight_ + 1);
    for (int r = top; r <= last; ++r) {
        const QRect cell(0, (r - top) * rowHeight_, width, rowHeight_);
        if (!cell.intersects(event->rect())) continue;
        painter.save();
        // Clipped so that a hook cannot draw into neighbouring rows.
        painter.setClipRect(cell);
        if (OnDrawCell) OnDrawCell(painter, r, cell, r == row_);
        painter.restore();
    }
}

void TDrawGrid::mousePressEvent(QMouseEvent* event) {
    const int x = int(event->position().x());
    const int y = int(event->position().y());
    // The hook sees every button before a left click moves the current row, and the grid takes
    // focus after both.
    if (OnMouseDown) OnMouseDown(event->button(), x, y);
    if (event->button() == Qt::LeftButton) {
        const int row = MouseToRow(x, y);
        if (row >= 0) moveTo(row);
    }
    setFocus(Qt::MouseFocusReason);
}

void TDrawGrid::keyPressEvent(QKeyEvent* event) {
    const int page = VisibleRowCount();
    switch (event->key()) {
    case Qt::Key_Up:
        // SetRow clamps, so Up on row 0, or Page Down near the end, stays inside the rows.
        moveTo(row_ - 1);
        break;
    case Qt::Key_Down:
        moveTo(row_ + 1);
        break;
    case Qt::Key_PageUp:
        moveTo(row_ - page);
        break;
    case Qt::Key_PageDown:
        moveTo(row_ + page);
        break;
    case Qt::Key_Home:
        moveTo(0);
        break;
    case Qt::Key_End:
        moveTo(rowCount_ - 1);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TDrawGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new height changes the page size, and with it the scroll range.
    updateScrollBar();
}

void TDrawGrid::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    if (!scrollPending_) return;
    scrollPending_ = false;
    updateScrollBar();
    // Starting from the top makes scrollToRow put a row beyond the first page at the bottom of the
    // view: row 20 with a page of 6 ends with top row 15.
    verticalScrollBar()->setValue(0);
    scrollToRow(row_);
}

// ---------------------------------------------------------------------------------------------
// TFrame1

namespace {

// Windows colour values (0x00BBGGRR).
QColor winColor(std::uint32_t bgr) {
    // For example, 0x800000 gives red 0, green 0 and blue 128.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

} // namespace

TFrame1::TFrame1(Vocabulary& vocabulary, QWidget* parent) : QFrame(parent), V(vocabulary) {
    setObjectName(QStringLiteral("Frame11"));
    setMinimumWidth(50);
    DrawGrid1 = new TDrawGrid(this);
    DrawGrid1->setObjectName(QStringLiteral("DrawGrid1"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    DrawGrid1->setFont(font);
    DrawGrid1->SetRowCount(1500);
    DrawGrid1->SetDefaultRowHeight(16);
    DrawGrid1->OnDrawCell = [this](QPainter& p, int row, const QRect& cell, bool selected) {
        DrawGrid1DrawCell(p, row, cell, selected);
    };
    DrawGrid1->OnMouseDown = [this](Qt::MouseButton button, int x, int y) {
        DrawGrid1MouseDown(button, x, y);
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DrawGrid1);
}

bool TFrame1::RowText(int row, QString& text, bool& marked) const {
    const int d = V.CurrentDictionary();
    const WordEntry* entry = V.Tables(d)->entry(V.EntryAtRow(row));
    if (!entry) return false;
    const int codePage = V.IsDictionaryNumber(d) ? V.Dictionaries[size_t(d)].CodePage : 0;
    text = DecodeText(entry->Headword(), std::uint16_t(codePage));
    marked = V.RowMarked(row);
    return true;
}

void TFrame1::DrawGrid1DrawCell(QPainter& painter, int row, const QRect& rect, bool selected) {
    QString headword;
    bool marked = false;
    // A row without an entry keeps the white fill that paintEvent put under it.
    if (!RowText(row, headword, marked)) return;
    const DictionaryTablesPtr tables = V.Tables(V.CurrentDictionary());
    const WordEntry* entry = tables->entry(V.EntryAtRow(row));

    QColor background = winColor(0xFFFFFF);
    QColor text = winColor(0x000000);
    if (marked)
        text = selected ? winColor(0x00FFFF) : winColor(0x2D1C21);
    else if (selected)
        text = winColor(0xFFFFFF);
    if (selected) background = winColor(0x800000);
    painter.fillRect(rect, background);

    const int rowHeight = DrawGrid1->DefaultRowHeight();
    if (const SubVoclHeader* part = tables->partHeader(tables->partPosition(entry->PartId()))) {
        const QByteArray glyphBytes = part->GridGlyph();
        QImage glyph;
        // A missing or undecodable glyph is simply skipped, and the text keeps its place.
        if (!glyphBytes.isEmpty() && glyph.loadFromData(glyphBytes, "BMP"))
            painter.drawImage(rect.left() + 4, rect.top() + std::max(0, (rowHeight - glyph.height()) / 2),
                              glyph);
    }

    QFont font = DrawGrid1->font();
    font.setBold(marked);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int y = rect.top() + (rowHeight - metrics.height()) / 2;
    painter.setPen(text);
    // The text starts 20 pixels in, past the glyph drawn 4 pixels in, and is centred in the row by
    // the font's height.
    painter.drawText(rect.left() + 20, y + metrics.ascent(), headword);
}

void TFrame1::AddToList(int Row, TMarkOp Op) {
    // Nothing changes when the vocabulary refuses the mark.
    if (!V.MarkRow(Row, Op)) return;
    if (V.ListMode() == lmUserList) {
        // The entry left the list, and with it its row.
        DrawGrid1->SetRowCount(V.ListRowCount());
        const int c = DrawGrid1->Row();
        // Keeps the same entry current when a row above it goes.
        if (Row <= c && c < DrawGrid1->RowCount() - 1 && c != 0) DrawGrid1->SetRow(c - 1);
        if (OnGridClick) OnGridClick();
    }
    DrawGrid1->viewport()->update();
}

void TFrame1::DrawGrid1MouseDown(Qt::MouseButton button, int x, int y) {
    // Only a right click toggles a mark; the grid handles left clicks itself by moving the current
    // row.
    if (button != Qt::RightButton) return;
    const int row = DrawGrid1->MouseToRow(x, y);
    if (row >= 0) AddToList(row, moToggle);
}
