#pragma once
// The word list: a virtual one-column grid drawing the headwords of the list in force with
// their part glyphs and user-list marks. It keeps no data of its own; every paint reads the
// engine's tables of the current dictionary.
#include <QAbstractScrollArea>
#include <QFont>
#include <QFrame>

#include <cstdint>
#include <functional>

class Vocabulary;
enum TMarkOp : std::uint8_t; // engine/vocldata.h

// An owner-drawn grid of one column and RowCount rows of DefaultRowHeight pixels, with a
// current row. Moving the current row to another row fires OnClick; setting the row it already
// has fires nothing.
class TDrawGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TDrawGrid(QWidget* parent = nullptr);

    int RowCount() const { return rowCount_; }
    // At least one row; the current row stays inside the rows (without a click).
    void SetRowCount(int count);
    int Row() const { return row_; }
    // Makes `row` current (clamped into the rows) and scrolls it into view.
    void SetRow(int row);
    int DefaultRowHeight() const { return rowHeight_; }
    void SetDefaultRowHeight(int height);
    int DefaultColWidth = 0;
    // The row under a point of the viewport, or -1 below the last row.
    int MouseToRow(int x, int y) const;
    int TopRow() const;
    int VisibleRowCount() const;

    std::function<void(QPainter& painter, int row, const QRect& cell, bool selected)> OnDrawCell;
    std::function<void()> OnClick;
    std::function<void(Qt::MouseButton button, int x, int y)> OnMouseDown;

protected:
    // The frame of the grid: in the highlight colour while the grid has the keyboard.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateScrollBar();
    void scrollToRow(int row);
    void moveTo(int row);

    int rowCount_ = 1;
    int row_ = 0;
    int rowHeight_ = 16;
    // The row was made current before the grid had its size: it is scrolled into view at show.
    bool scrollPending_ = false;
};

class TFrame1 : public QFrame {
    Q_OBJECT
public:
    TFrame1(Vocabulary& vocabulary, QWidget* parent = nullptr);

    TDrawGrid* DrawGrid1;
    // The main window's grid click handler, run after a right click changed the user list.
    std::function<void()> OnGridClick;

    // Toggles, removes or adds the entry of grid row `Row` on the user list, where the list in
    // force takes that op (Vocabulary::MarkRow).
    void AddToList(int Row, TMarkOp Op);
    void DrawGrid1DrawCell(QPainter& painter, int row, const QRect& rect, bool selected);
    void DrawGrid1MouseDown(Qt::MouseButton button, int x, int y);

    // The headword text drawn for `row`, and whether it is drawn marked; for tests and the
    // benchmark. False when the row draws nothing.
    bool RowText(int row, QString& text, bool& marked) const;

private:
    Vocabulary& V;
};
