#pragma once
// The scrolling view of styled wide text: articles with pronunciation buttons, the game's
// texts and the credits. Content is a flat list of items built with the add operations,
// laid out with LayoutAll, painted, selected with the mouse and copied as Unicode text.
#include "articleview/ArticleDoc.h"
#include "articleview/StyleMetrics.h"
#include "articleview/ViewScroll.h"
#include "articleview/ViewStyle.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QMenu;
class QTimer;

enum TBackgroundStyle : std::uint8_t { bsNoBitmap = 0, bsStretched = 1, bsTiled = 2, bsTiledAndScrolled = 3 };

class TArticleView;

using TJumpEvent = std::function<void(QObject* sender, std::int32_t jumpId)>;
using TAVMouseMoveEvent = std::function<void(QObject* sender, std::int32_t jumpId)>;
using TAVDblClickEvent =
    std::function<void(TArticleView* sender, const QString& clickedWord, std::int32_t style)>;
using TAVRightClickEvent = std::function<void(TArticleView* sender, const QString& clickedWord,
                                              std::int32_t style, std::int32_t x, std::int32_t y)>;
// Key events carry the Qt key code; a handler that sets it to 0 has used the key.
using TKeyEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;
using TKeyPressEvent = std::function<void(QObject* sender, QString& text)>;

class TArticleView : public TViewScroller {
    Q_OBJECT
public:
    explicit TArticleView(QWidget* owner = nullptr);
    ~TArticleView() override;

    // The style component, not owned; a style that is destroyed is forgotten.
    TViewStyle* Style() const { return FStyle; }
    void SetStyle(TViewStyle* style);

    int LeftMargin = 5;
    int RightMargin = 5;
    int MinTextWidth = 0;
    int MaxTextWidth = 0; // 0 or less: no limit
    QString Delimiters = QStringLiteral(" .;,:(){}\"");
    bool AllowSelection = true;
    bool SingleClick = false; // OnAVDblClick at every left press instead of at a double click
    int FirstJumpNo = 0;
    QPointer<QMenu> PopupMenu; // shown at a right-button release

    const QPixmap& BackgroundBitmap() const { return FBackgroundBitmap; }
    void SetBackgroundBitmap(const QPixmap* bitmap);
    TBackgroundStyle BackgroundStyle() const { return FBackgroundStyle; }
    void SetBackgroundStyle(TBackgroundStyle style);
    bool ShowOnlyFullLines() const { return FShowOnlyFullLines; }
    void SetShowOnlyFullLines(bool value);

    TJumpEvent OnJump;
    TAVMouseMoveEvent OnAVMouseMove;
    TAVDblClickEvent OnAVDblClick;
    TAVRightClickEvent OnAVRightClick;
    TNotifyEvent OnSelect;
    TNotifyEvent OnResized;
    TNotifyEvent OnClick;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

    // Content. None of these lays out or repaints; call LayoutAll afterwards.
    void Clear();
    void AddParagraph(const QString& text, int style) { Doc.AddParagraph(text, style); }
    void AddTextToLine(const QString& text, int style) { Doc.AddTextToLine(text, style); }
    void AddCentredParagraph(const QString& text, int style) { Doc.AddCentredParagraph(text, style); }
    void AddRuleLine() { Doc.AddRuleLine(); }
    // The view becomes the control's parent and owner; Clear releases it.
    void InsertControlItem(QWidget* control, bool centre, bool newLine);
    void AppendText(const QString& text, int style) { Doc.AppendText(text, style); }
    void AppendLines(const QString& text, int style) { Doc.AppendLines(text, style); }
    void SetHighlight(bool flag) { Doc.CurHighlight = flag; }
    void SetParaMetrics(const TParaMetrics& metrics) { Doc.CurParaMetrics = metrics; }
    void SelectAll();
    void DropSelection();

    // Layout. LayoutAll gives false when an item names a text style that does not exist;
    // the content up to that item is laid out.
    bool LayoutAll();
    bool LayoutItems(bool keepPosition, int depth);
    void PlaceControls();
    void ClearLayout();
    void UpdateJumpPositions() { Doc.UpdateJumpPositions(); }
    int GetWidestControl() { return Doc.GetWidestControl(*Metrics); }
    int FindFirstVisiblePiece(int y) const { return Doc.FindFirstVisiblePiece(y); }
    int FirstVisibleItem() const { return Doc.FirstVisibleItem(TopStep() * StepHeight()); }
    // Measuring in a text style's font, as the layout and painting do.
    int MeasureFit(int style, QStringView text, int count, int maxWidth, int* width = nullptr) {
        return TArticleDocument::MeasureFit(*Metrics, style, text, count, maxWidth, width);
    }
    int TextWidthW(int style, QStringView text);
    TFontMetricsInfo GetFontMetrics(int style) { return Metrics->GetFontMetrics(style); }
    // Step height in pixels; ignored unless positive and the laid-out height stays within
    // the step limit. Takes effect at the next layout.
    void SetStepHeight(int step);
    // Lays the content out, as after loading a form.
    void Loaded() { LayoutAll(); }

    // Selection, words and copy (positions: see TArticleDocument).
    void HitTestPosition(int x, int y, int& pieceNo, int& pos) {
        Doc.HitTestPosition(*Metrics, x, y, pieceNo, pos);
    }
    int PieceAtPoint(int x, int y) const { return Doc.PieceAtPoint(x, y); }
    bool WordAtPointer(QString& word, int& style);
    void SelectionBounds(int& startPiece, int& endPiece, int& startPos, int& endPos) const {
        Doc.SelectionBounds(startPiece, endPiece, startPos, endPos);
    }
    void SelectionItemBounds(int& startItem, int& endItem, int& startPos, int& endPos) const {
        Doc.SelectionItemBounds(startItem, endItem, startPos, endPos);
    }
    void RestoreSelection(int startItem, int endItem, int startPos, int endPos) {
        Doc.RestoreSelection(startItem, endItem, startPos, endPos);
    }
    bool HasSelection() const { return Doc.HasSelection(); }
    QString SelectedText() const { return Doc.SelectedText(); }
    void CopySelection();

    // The auto-scroll timer's handler: scrolls while the pointer is outside during a selection.
    void AutoScrollTick();
    // Repaints every area of a jump.
    void InvalidateJump(int id);
    // Fills `area` (client coordinates) of a painter whose origin stands for the area's
    // top-left corner; the stretched picture takes clientW x clientH.
    void DrawBackground(QPainter& painter, const QRect& area, int clientW, int clientH);
    // The whole picture of the view as painting draws it, at the current scroll position.
    void Paint(QPainter& painter);

    // The content, which the engine writes articles and game texts into; lay it out afterwards.
    TArticleDocument& Document() { return Doc; }
    // State, for the forms and for tests.
    const TArticleDocument& Document() const { return Doc; }
    const std::vector<TItem>& ItemList() const { return Doc.ItemList; }
    const std::vector<TDrawLineInfo>& PieceList() const { return Doc.PieceList; }
    const std::vector<TJumpInfo>& JumpList() const { return Doc.JumpList; }
    bool CurHighlight() const { return Doc.CurHighlight; }
    const TParaMetrics& CurParaMetrics() const { return Doc.CurParaMetrics; }
    int LayoutWidth() const { return Doc.LayoutWidth; }
    int LayoutHeight() const { return Doc.LayoutHeight; }
    int NextJumpId() const { return Doc.NextJumpId; }
    bool Selecting() const { return Doc.Selecting; }
    bool Hovering() const { return FHovering; }
    int PointerJump() const { return FPointerJump; }
    int PressedJump() const { return FPressedJump; }
    int ScrollDirection() const { return FScrollDirection; }
    bool AutoScrollRunning() const { return AutoScrollTimer != nullptr; }
    TStyleMetrics& StyleMetrics() { return *Metrics; }

protected:
    // The view's mouse and key handling, in client coordinates.
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void MouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void DblClick();
    void Click();
    void KeyDown(QKeyEvent* event);
    void MouseLeave();
    void MouseWheel(int delta);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void WMSize();
    int JumpAt(int x, int y) const; // index in JumpList of the first area containing a client point
    void PaintNoStyle(QPainter& painter);
    void PaintText(QPainter& painter, int piece, int xoff, int yoff);
    const QPixmap& TiledBackground(QSize area);
    void UpdateRepaintOnScroll();
    void FireSelect();

    TArticleDocument Doc;
    std::unique_ptr<TStyleMetrics> Metrics;
    QPointer<TViewStyle> FStyle;
    QPixmap FBackgroundBitmap;
    QPixmap FTiledBackground; // the picture tiled over an area, made by TiledBackground
    TBackgroundStyle FBackgroundStyle = bsNoBitmap;
    bool FShowOnlyFullLines = false;
    bool LayoutBusy = false;
    int OldWidth = 0;
    int OldHeight = 0;

    QTimer* AutoScrollTimer = nullptr;
    int FScrollDirection = 0;
    int DragX = 0;
    int DragY = 0;
    int ClickX = 0;
    int ClickY = 0;
    int FPressedJump = -1;
    int FPointerJump = -1;
    bool FHovering = false;
    bool LeftPressed = false; // a left press that can end in a click
    int WheelRest = 0;        // wheel delta not yet scrolled
};
