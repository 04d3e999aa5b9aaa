#pragma once
// The main window of the dictionary program: toolbars with the part buttons and the dictionary
// chooser, the word list, the entry pane and the input box; the menus and their commands; the
// lookup road; saving and restoring the window's state.
#include "engine/idxbuild.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSplitter;
class QTimer;
class QToolButton;
class TDrawGrid;
class GameData;
class TFrame1;
class TFrame2;
class TIndexingForm;
class TSearchForm;
class TGameForm;
class TOptionsForm;
class TTitleForm;
class THelpRouter;
class TTntEdit;
class TViewStyle;
class Vocabulary;

namespace platform {
class WindowEndpoint;
}

// The product's web page.
inline constexpr char ProductWebAddress[] = "https://zorvalin.az/";
// The main window's class, as other programs name it.
inline constexpr char MainWindowClassName[] = "TZorvalinAzeriDictionaries";

// A row of buttons placed by coordinates, as on a control bar.
class TToolBar : public QWidget {
    Q_OBJECT
public:
    explicit TToolBar(QWidget* parent = nullptr);
    // Appends a child at the right end; `width` pixels wide, buttonHeight high.
    void Append(QWidget* child, int width);
    void AppendDivider();
    int buttonHeight = 26;
    // Where the user put the toolbar (restored or dropped). The bar shows it there unless it
    // would cover another toolbar or leave an empty row above it.
    QPoint Place;

private:
    int next_ = 0;
};

// The bar that holds the two toolbars at their own places. It sizes itself to them. Each toolbar
// has a grip at its left, by which the user drags it to another place of the bar.
class TControlBar : public QWidget {
    Q_OBJECT
public:
    explicit TControlBar(QWidget* parent = nullptr);
    void Adjust();
    // Shows the visible toolbars as near their places as SettleToolbars allows, `shown` (a
    // toolbar just shown) yielding to the others, and sizes the bar to them.
    void Settle(TToolBar* shown = nullptr);
    std::function<void(const QPoint& globalPos)> OnRightMouseUp;
    // The grip of a toolbar of the bar.
    static QRect GripRect(const QWidget* toolbar);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<TToolBar*> visibleBars() const;
    // The toolbar whose grip is at `at`, or none.
    TToolBar* gripAt(const QPoint& at) const;
    TToolBar* dragged_ = nullptr;
    QPoint grabOffset_; // from the toolbar's top left to the mouse
};

// The dictionary chooser: each item draws the dictionary's icon and its name in the interface
// language; the descriptor caption it stores is never drawn.
class TDictChooser : public QComboBox {
    Q_OBJECT
public:
    explicit TDictChooser(QWidget* parent = nullptr);
    // Dictionary number of each item.
    const std::vector<std::uint8_t>* Numbers = nullptr;
    const Vocabulary* V = nullptr;
    // Draws item `index` into `rect` of a painter.
    void DrawItem(QPainter& painter, int index, const QRect& rect, bool selected) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TZorvalinAzeriDictionaries : public QMainWindow {
    Q_OBJECT
public:
    explicit TZorvalinAzeriDictionaries(Vocabulary& vocabulary, QWidget* parent = nullptr);
    ~TZorvalinAzeriDictionaries() override;

    // ---- Life ----------------------------------------------------------------------------------
    // Builds the window's content (dictionaries, chooser, restored state); starts the agent
    // unless `closeFlag`.
    void FormCreate(bool closeFlag = false);
    // Saves the window state into the settings and the user lists, and frees the dictionaries.
    // Runs once.
    void FormDestroy();
    // Starts answering other instances (activation and the close message).
    void StartAnswering();
    // Tells the user, once per dictionary and file, which files of the installed dictionaries
    // the loads so far could not read (a message box that does not block); the program goes on.
    void ReportUnreadableFiles();
    void RestoreSystemOptions();
    void SetSystemOptions();
    void ApplyEntryStyles(TViewStyle& style);
    void ActivateProc();
    void AppActivating();
    void FormActivate();
    void WMCloseVocl();
    void ActivateFromOutside();

    // ---- Commands and interface language -------------------------------------------------------
    void LangRemake();
    void aEditCopyExecute();
    void aEditCutExecute();
    void aEditPasteExecute();
    void aEditSelectAllExecute();
    void aViewToolbarVisibleExecute();
    void aViewDictLineVisibleExecute();
    void UpdateBarActions();
    void Help1Click();
    void ZorvalinintheWeb1Click();
    void About3Click();
    void aToolsOptionsExecute();
    bool TntEdit1KeyDown(int key);

    // ---- Lookup road and chooser ---------------------------------------------------------------
    void TntEdit1Change();
    void ListWordChanged(const QString& text);
    void Frame11DrawGrid1Click();
    void RefreshVoclScreen(int Row);
    void ComboBox1Change();
    void Dictionary81Click(QAction* item);
    void SubDict1_SBClick(QToolButton* button);
    void ReloadVocl(int Number);

    // ---- Lists ---------------------------------------------------------------------------------
    void SpeedButton1Click(int tag);
    void SpeedButton3Click();
    void SpeedButton7Click();
    void SpeedButton8Click();

    // ---- Full-text search and indexing ---------------------------------------------------------
    void SpeedButton9Click();
    void aToolsIdxSearchExecute();
    void SearchInIndex(int Dict, const QString& Text);
    bool CheckIndexFiles(int Dict);
    void DoIndexing(int Dict);
    void EndOfSearch(int Dict);
    void EndOfIndexing();
    bool IndexingRunning() const { return !IndexingForm.isNull(); }

    // ---- Game ----------------------------------------------------------------------------------
    void SpeedButton2Click();
    void aToolsGameExecute();
    void BuildGameAutoList();

    // ---- Entry pane popup commands -------------------------------------------------------------
    void servSetClipBoardExecute();
    void servSearchInListExecute();
    void servIdxSearchExecute();

    // ---- State ---------------------------------------------------------------------------------
    Vocabulary& V;
    bool FormCreating = false;
    bool FollowInputWord = true;
    std::vector<std::uint8_t> ChooserDictionaries;
    THelpRouter* HelpRouter1; // the help page of the interface language, and F1
    bool Destroyed = false;
    // Full-text search: the query, whether it runs, the missing indexes.
    QString SearchText;
    bool SearchRunning = false;
    std::vector<IndexingInternalRecord> PendingIndexJobs;

    // Outside actions, replaceable by tests: starting a program, opening an address.
    std::function<bool(const QString& file, const QStringList& arguments, const QString& folder)> Launch;
    std::function<bool(const QUrl& url)> OpenUrl;
    // Shows the splash window at start; tests replace it, as it waits for its timer.
    std::function<void(TTitleForm& splash)> ShowTitle;

    // ---- Components ----------------------------------------------------------------------------
    TOptionsForm* OptionsForm = nullptr;
    TControlBar* TntControlBar1;
    TToolBar* ToolBar1;
    TToolBar* ToolBar2;
    std::array<QToolButton*, 11> SpeedButtons{}; // TntSpeedButton1 .. TntSpeedButton11
    std::array<QToolButton*, 12> SubDictTSB{};   // SubDictTSB_1 .. SubDictTSB_12
    QWidget* ToolButton4;
    TDictChooser* DictGroupsCB;
    QSplitter* Splitter1;
    TFrame1* Frame11;
    TFrame2* Frame21;
    QWidget* Panel2;
    TTntEdit* TntEdit1;
    QMenu* TntPanelsPopupMenu;
    QMenu* Dictionariesgroup1;
    QActionGroup* DictionaryItems;
    QActionGroup* ListItems;
    QLabel* Label1; // the status of the last search, never shown

    QAction* aEditCut;
    QAction* aEditCopy;
    QAction* aEditPaste;
    QAction* aEditSelectAll;
    QAction* aViewFull;
    QAction* aViewUserList;
    QAction* aViewGameList;
    QAction* aViewSearchList;
    QAction* aListAdd;
    QAction* aListRemove;
    QAction* aListClear;
    QAction* aListLoad;
    QAction* aListSave;
    QAction* aToolsIdxSearch;
    QAction* aToolsGame;
    QAction* aToolsOptions;
    QAction* aViewToolbarVisible;
    QAction* aViewDictLineVisible;
    QAction* servSetClipBoard;
    QAction* servSearchInList;
    QAction* servIdxSearch;
    QAction* Help1;
    QAction* ZorvalinintheWeb1;
    QAction* About3;

    TDrawGrid* Grid() const;

protected:
    // Saves the user lists first; a list that cannot be saved may keep the window open.
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void buildMenus();
    void buildToolbars();
    void placeToolbar(TToolBar* bar, int left, int top, bool visible);
    bool inputHasFocus() const;
    bool viewHasFocus() const;
    void focusInput();
    // Enables and checks the list and search commands from the state in force (no scan): the
    // list in force checked, "Add to list" only over the full list, "Remove from list" over the
    // full and the user list, the search while none runs.
    void updateListActions();
    // The chooser's item of dictionary d, or -1 when the chooser does not offer it.
    int chooserIndex(int d) const;
    // The list file the user chooses to load or to save; empty when cancelled.
    QString chooseListFile(bool save);
    void searchFinished();
    void stopWorkers();
    // The folder the list-file choosers start in: the last one used in this session.
    QString listFolder_;
    // Retries the end of a search that finished while a modal window was open.
    QTimer* endOfSearchTimer_;

    // The dictionary and the start of the last search; the windows of a running search and of a
    // running index build; the splash window.
    int SearchDictionary = 0;
    QElapsedTimer SearchStartTime;
    QPointer<TSearchForm> SearchForm;
    QPointer<TIndexingForm> IndexingForm;
    TTitleForm* TitleForm = nullptr;

    std::unique_ptr<platform::WindowEndpoint> endpoint_;
    QSet<QString> reportedFiles_; // "dictionary|path" already told
    std::unique_ptr<GameData> games_;
    std::unique_ptr<TGameForm> GameForm;
    // Where the frame stood when the window was last in the normal state: a maximised window's
    // frame has other margins, so its normal place cannot be told from where it is now.
    QPoint normalPlace_;
};

// Activates the keyboard layout that dictionary d's descriptor names.
void ActivateDictionaryLayout(const Vocabulary& v, int d);
// A restored toolbar place inside a bar of `barWidth` pixels, its grip included.
QPoint ClampToolbarPlace(int left, int top, int barWidth);
// Where the toolbars of a bar `barWidth` pixels wide stand after toolbar `moved` of `bars` (the
// visible ones) was dropped with its top left at `drop`: inside the bar, below the toolbar it
// would cover, and with no empty strip above the first row. The places of all, in order.
std::vector<QPoint> DropToolbar(const std::vector<QRect>& bars, size_t moved, QPoint drop, int barWidth);
// Where the visible toolbars of a bar stand, `bars` giving their places and sizes: they take their
// places in order from the top left, toolbar `yielding` (none when out of range) last, and one
// that would cover a toolbar placed before it goes to the row below that one. Then the rows close
// up: the first row is at the top and no row is left empty. The places of all, in order.
std::vector<QPoint> SettleToolbars(const std::vector<QRect>& bars, size_t yielding);
