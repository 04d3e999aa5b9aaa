#pragma once
// The main window of the dictionary program: toolbars with the part buttons and the dictionary
// chooser, the word list, the entry pane and the input box; the menus and their commands; the
// lookup road; saving and restoring the window's state.
#include "engine/idxbuild.h"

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
class TControlBar;
class TDictChooser;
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
class TToolBar;
class TTntEdit;
class TViewStyle;
class Vocabulary;

namespace platform {
class WindowEndpoint;
}

// The product's web page.
inline constexpr char ProductWebAddress[] = "https://zorvalin.az/";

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
    // Tells the user, once per dictionary and file, which files of the dictionaries the loads so
    // far could not read or use (a message box that does not block); the program goes on.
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
    // Saves the user lists, the settings and the descriptors first; one that cannot be saved
    // may keep the window open.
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
    // The dictionary shown stands in for the stored one, which the chooser cannot offer: the
    // stored one stays the user's choice until the user picks another.
    bool standIn_ = false;
    std::unique_ptr<GameData> games_;
    std::unique_ptr<TGameForm> GameForm;
    // Where the frame stood when the window was last in the normal state: a maximised window's
    // frame has other margins, so its normal place cannot be told from where it is now.
    QPoint normalPlace_;
};

