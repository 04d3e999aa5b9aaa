#pragma once
// The content of an article view without any widget: the items, the drawing pieces the
// layout makes of them, the jump areas, hit tests and the selection.
#include "articleview/ViewMetrics.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <vector>

// Paragraph settings of an item, in pixels.
struct TControlPadding {
    std::int32_t Left = 0;
    std::int32_t Top = 0; // carried, not used
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

struct TParaMetrics {
    std::int32_t LeftIndent = 0;
    std::int32_t RightIndent = 0;
    std::int32_t FirstLineIndent = 0;
    std::int32_t LineSpacing = 0;
    std::int32_t ParaSpacing = 0;
    TControlPadding ControlPadding;
};

// StyleIndex of the two item kinds that are not text.
inline constexpr std::int32_t siBreak = -1;
inline constexpr std::int32_t siControl = -5;

// One item: a text run in a style, a break (horizontal rule) or an inline control.
struct TLineInfo {
    std::int32_t StyleIndex = 0;
    bool ContinuesLine = false; // false: the item starts a new line and paragraph
    bool Centered = false;
    std::int32_t JumpId = 0; // set by the layout for text in a jump style
    QPointer<QObject> Control; // of an inline control: the widget the view places there
    bool Highlighted = false;
    TParaMetrics Para;
};

struct TItem {
    QString Text; // empty for breaks and controls
    TLineInfo Info;
};

// One drawing piece: one line's share of one item, in document pixels.
struct TDrawLineInfo {
    std::int32_t Left = 0; // includes the left margin
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t ItemNumber = 0;
    std::int32_t TextPos = 0; // 1-based position of the first character in the item's text; 0 when not text
    bool StartsLine = false;
    std::int32_t TextLength = 0; // characters shown
};

// A clickable area of text in a jump style.
struct TJumpInfo {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t JumpId = 0;
    std::int32_t PieceIndex = 0;
};

// The layout's state from item to item within one run.
struct TLayoutCursor {
    int CurX = 0; // from the text area's left edge
    int Baseline = 0;
    int LineAscent = 0;
    int LineDescent = 0;
    int LineStart = -1;    // the last piece that started a line
    bool LineOpen = false; // a line the next item may continue; none at the start and after a break
};

// Characters of a selection drawn selected in one piece: [Start, End), 0-based.
struct TSelSpan {
    int Start = 0;
    int End = 0;
    bool Empty() const { return End <= Start; }
};

inline constexpr int MaxPieceChars = 4000;
inline constexpr int JumpStyleA = 4;
inline constexpr int JumpStyleB = 5;

// Every LF, lone CR and CR LF becomes CR LF.
QString NormalizeLineBreaks(const QString& text);

class TArticleDocument {
public:
    // Content building. The add operations copy CurHighlight and CurParaMetrics into the item.
    void AddParagraph(const QString& text, int style);
    void AddTextToLine(const QString& text, int style);
    void AddCentredParagraph(const QString& text, int style);
    void AddRuleLine();
    void AddControlItem(QObject* control, bool centre, bool newLine);
    void AppendText(const QString& text, int style);
    void AppendLines(const QString& text, int style);
    // Removes the items and the layout; resets the paragraph indents and spacing and the
    // highlight. LayoutWidth and LayoutHeight stay.
    void ClearItems();

    // Layout. LayoutWidth must be set; pieces are made for every item in order. Gives false
    // when an item names a text style that does not exist: the run stops at that item and
    // the pieces made so far stay.
    bool LayoutPieces(TViewMetrics& metrics, int scaledLeftMargin);
    bool LayoutItem(int i, TLayoutCursor& cursor, TViewMetrics& metrics, int scaledLeftMargin);
    // Frees the pieces and jump areas; the selection, which names pieces, goes with them.
    void ClearLayout();
    void UpdateJumpPositions();
    int GetWidestControl(TViewMetrics& metrics) const;
    int FindFirstVisiblePiece(int y) const;
    int FirstVisibleItem(int y) const;

    // Hit tests, in document coordinates.
    void HitTestPosition(TViewMetrics& metrics, int x, int y, int& pieceNo, int& pos) const;
    int PieceAtPoint(int x, int y) const;
    bool WordAt(TViewMetrics& metrics, int x, int y, const QString& delimiters, QString& word,
                int& style) const;
    // How many leading characters of `text` (at most count) fit into maxWidth pixels.
    static int MeasureFit(TViewMetrics& metrics, int style, QStringView text, int count, int maxWidth,
                          int* width = nullptr);

    // Selection.
    void SelectionBounds(int& startPiece, int& endPiece, int& startPos, int& endPos) const;
    void SelectionItemBounds(int& startItem, int& endItem, int& startPos, int& endPos) const;
    void RestoreSelection(int startItem, int endItem, int startPos, int endPos);
    bool HasSelection() const;
    QString SelectedText() const;
    // Gives false (and changes nothing) when there is nothing to select.
    bool SelectAll();
    void DropSelection();
    TSelSpan SelectedSpan(int piece) const;

    QStringView PieceText(int piece) const;
    bool IsTextPiece(int piece) const {
        return ItemList[size_t(PieceList[size_t(piece)].ItemNumber)].Info.StyleIndex >= 0;
    }
    int PieceCount() const { return int(PieceList.size()); }
    int ItemCount() const { return int(ItemList.size()); }

    std::vector<TItem> ItemList;
    std::vector<TDrawLineInfo> PieceList;
    std::vector<TJumpInfo> JumpList;
    bool CurHighlight = false;
    TParaMetrics CurParaMetrics;
    int LayoutWidth = -1;
    int LayoutHeight = 0;
    int NextJumpId = 0;

    int SelStartPiece = -1;
    int SelEndPiece = -1;
    int SelStartPos = 0;
    int SelEndPos = 0;
    bool Selecting = false;

private:
    void AddItem(const QString& text, const TLineInfo& info);
    bool LayoutText(int i, TLayoutCursor& c, TViewMetrics& metrics, int leftMargin);
    void LayoutControl(int i, TLayoutCursor& c, TViewMetrics& metrics, int leftMargin);
    void LayoutBreak(int i, TLayoutCursor& c, int leftMargin);
    void MoveLine(const TLayoutCursor& c, int dx, int dy);
    int LineFirstPieceOffset(const TLayoutCursor& c, int leftMargin) const;
    bool FindBound(int item, int pos, int& piece, int& piecePos) const;
    bool ValidPiece(int piece) const { return piece >= 0 && piece < int(PieceList.size()); }

    std::vector<int> Advances; // scratch of the layout
    std::vector<int> Cumulative;
};
