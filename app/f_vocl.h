#pragma once
// The main window of the dictionary program: the control bar, the word list, the entry pane and
// the input box; its commands (built in app/maincommands) connected to their handlers; the lookup
// road; saving and restoring the window's state. The rules of the lookup and the lists are the
// dictionary state's; the full-text search and index builds are TSearchFlow's (app/searchflow.h).
// The window shows what they answer and send.
#include "app/maincommands.h"

#include <QMainWindow>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QSplitter;
class QToolButton;
class TControlBar;
class TDrawGrid;
class GameData;
class TFrame1;
class TFrame2;
class TGameForm;
class TOptionsForm;
class TSearchFlow;
class TTitleForm;
class THelpRouter;
class TToolBar;
class TTntEdit;
class TViewStyle;
class Vocabulary;

namespace platform {
class InstanceLock;
class WindowEndpoint;
} // namespace platform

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
    // Starts answering other instances (activation and the close message); the window keeps the
    // program's single-instance `lock` (WindowEndpoint::KeepLock). Where there is no private
    // runtime folder for the lock and the window's socket, the user is told (a message box that
    // does not block).
    void StartAnswering(platform::InstanceLock* lock = nullptr);
    // Tells the user, once per dictionary and file, which files of the dictionaries the loads so
    // far could not read or use, and the descriptors' file when it is kept as it is (a message
    // box that does not block); the program goes on.
    void ReportUnreadableFiles();
    void RestoreSystemOptions();
    void SetSystemOptions();
    void ApplyEntryStyles(TViewStyle& style);
    void ActivateProc();
    void AppActivating();
    void FormActivate();
    // The close request of another process ("zorvalin OFF", the agent's Exit): closes the window
    // as the user's close does. While a close is under way, its question open, it does nothing.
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

    // ---- Game ----------------------------------------------------------------------------------
    void SpeedButton2Click();
    void aToolsGameExecute();
    void BuildGameAutoList();

    // ---- Entry pane popup commands -------------------------------------------------------------
    void servSetClipBoardExecute();
    void servSearchInListExecute();
    void servIdxSearchExecute();

    // Outside actions, replaceable by tests and benchmarks: starting a program, opening an
    // address, showing the splash window at start (it waits for its timer; null shows none).
    using LaunchAction =
        std::function<bool(const QString& file, const QStringList& arguments, const QString& folder)>;
    using OpenUrlAction = std::function<bool(const QUrl& url)>;
    using ShowTitleAction = std::function<void(TTitleForm& splash)>;
    void SetLaunch(LaunchAction action) { Launch = std::move(action); }
    void SetOpenUrl(OpenUrlAction action) { OpenUrl = std::move(action); }
    void SetShowTitle(ShowTitleAction action) { ShowTitle = std::move(action); }

    TDrawGrid* Grid() const;
    // The entry pane, into which the program installs its sound buttons before FormCreate.
    TFrame2& EntryPane() const { return *Frame21; }

protected:
    // Saves the user lists, the settings and the descriptors first; one that cannot be saved
    // may keep the window open.
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // ---- State ---------------------------------------------------------------------------------
    Vocabulary& V;
    bool FormCreating = false;
    bool FollowInputWord = true;
    std::vector<std::uint8_t> ChooserDictionaries;
    THelpRouter* HelpRouter1; // the help page of the interface language, and F1
    bool Destroyed = false;
    bool closing_ = false; // while closeEvent runs (and may ask its question)

    // The outside actions (see SetLaunch).
    LaunchAction Launch;
    OpenUrlAction OpenUrl;
    ShowTitleAction ShowTitle;

    // ---- Components ----------------------------------------------------------------------------
    TOptionsForm* OptionsForm = nullptr;
    TControlBar* TntControlBar1;
    QSplitter* Splitter1;
    TFrame1* Frame11;
    TFrame2* Frame21;
    QWidget* Panel2;
    TTntEdit* TntEdit1;
    QLabel* Label1; // the status of the last search, never shown

    // Connects the commands to their handlers.
    void connectCommands();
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
    // A search's results in dictionary d: the chooser switches to it and the search-result list
    // shows them.
    void showSearchResults(int d);
    // The folder the list-file choosers start in: the last one used in this session.
    QString listFolder_;

    // The full-text search and index builds (the object "SearchFlow", a child of the window).
    TSearchFlow* searchFlow_;
    // The actions, menus and toolbars.
    TMainCommands commands_;
    // The splash window.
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
