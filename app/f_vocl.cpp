/*
 * Implements the main dictionary window. The constructor builds the control bar, the splitter
 * holding the word list and the entry pane, and the input box, then wires menu actions, toolbar
 * buttons and the search flow to the handler methods. FormCreate does the rest of the start-up: it
 * loads the dictionaries, fills the chooser and its menu from the installed ones, restores the
 * saved options, and restores the last word and row. Most user actions end in RefreshVoclScreen,
 * which lays out the part buttons, resizes the second toolbar, settles the control bar and refills
 * the grid from the vocabulary's current list. SystemOptions is the shared store:
 * RestoreSystemOptions reads it at start, and SetSystemOptions writes it back on close and on
 * destruction.
 */
#include "app/f_vocl.h"

#include "app/controlbar.h"
#include "app/dialogs.h"
#include "app/dictchooser.h"
#include "app/fabout.h"
#include "app/fgame.h"
#include "app/foptions.h"
#include "app/frmlist.h"
#include "app/frmredt.h"
#include "app/ftitle.h"
#include "app/helprouter.h"
#include "app/icons.h"
#include "app/listfiles.h"
#include "app/maincommands.h"
#include "app/searchflow.h"
#include "app/tntedit.h"
#include "articleview/ArticleView.h"
#include "articleview/WClipbrd.h"
#include "engine/filecase.h"
#include "engine/gamedata.h"
#include "engine/vocldata.h"
#include "foundation/codepages.h"
#include "foundation/helpfiles.h"
#include "foundation/langdata.h"
#include "foundation/langmenus.h"
#include "foundation/options.h"
#include "foundation/programicon.h"
#include "foundation/widetext.h"
#include "langids.h"
#include "platform/instance.h"
#include "platform/keyboard.h"
#include "platform/launch.h"
#include "platform/services.h"
#include "platform/system.h"
#include "platform/traits.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The word list's starting width in pixels; it is also the fallback when a saved splitter position
// is out of range.
constexpr int DesignListWidth = 223;

QFont arial12() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    return font;
}

// A hidden state only hides the button and ignores the other fields, so the button keeps its old
// icon, check and tip until it is shown again.
void applyPartButton(QToolButton& button, const PartButtonState& state) {
    if (!state.Visible) {
        button.setVisible(false);
        return;
    }
    button.setChecked(state.Checked);
    // A null glyph clears the icon rather than setting an empty pixmap.
    button.setIcon(state.Glyph.isNull() ? QIcon() : QIcon(QPixmap::fromImage(state.Glyph)));
    // SubDict1_SBClick reads this Tag back as the number of the part to toggle.
    button.setProperty("Tag", state.Tag);
    button.setVisible(true);
    button.setToolTip(state.ToolTip);
    button.update();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction: the window's layout, menus and actions.

TZorvalinAzeriDictionaries::TZorvalinAzeriDictionaries(Vocabulary& vocabulary, QWidget* parent)
    : QMainWindow(parent), V(vocabulary) {
    setObjectName(QStringLiteral("ZorvalinAzeriDictionaries"));
    setWindowIcon(ProgramIcon());
    setMinimumSize(200, 200);
    // The initial size; 632 is also the width the splitter's first sizes are taken from.
    resize(632, 393);
    setProperty("HelpContext", HelpContextId::MainWindow);

    // Launch, OpenUrl and ShowTitle are replaceable function members. These defaults go to the
    // platform shell, the desktop services, and a modal exec of the title form.
    Launch = [](const QString& file, const QStringList& arguments, const QString& folder) {
        return platform::ShellLaunch(file, arguments, folder);
    };
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    games_ = std::make_unique<GameData>(V.MainSystemDir);
    ShowTitle = [](TTitleForm& splash) { splash.exec(); };
    HelpRouter1 = new THelpRouter(this);
    HelpRouter1->setObjectName(QStringLiteral("HelpRouter1"));
    // The help router opens links through the window's OpenUrl, so replacing OpenUrl also
    // redirects help.
    HelpRouter1->OpenUrl = [this](const QUrl& url) { return OpenUrl(url); };

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    TntControlBar1 = new TControlBar(central);
    TntControlBar1->setObjectName(QStringLiteral("TntControlBar1"));
    TntControlBar1->setProperty("HelpContext", HelpContextId::ControlBar);
    column->addWidget(TntControlBar1);
    // A hidden child of the control bar; the search flow writes its status text into it.
    Label1 = new QLabel(TntControlBar1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->hide();

    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // Neither pane can be dragged down to zero width.
    Splitter1->setChildrenCollapsible(false);
    Frame11 = new TFrame1(V, Splitter1);
    Frame11->DrawGrid1->setProperty("HelpContext", HelpContextId::WordList);
    Frame11->DrawGrid1->OnClick = [this] { Frame11DrawGrid1Click(); };
    Frame11->OnGridClick = [this] { Frame11DrawGrid1Click(); };
    Frame21 = new TFrame2(V, Splitter1);
    Frame21->setProperty("HelpContext", HelpContextId::EntryPane); // the pane's popup menus
    Splitter1->addWidget(Frame11);
    Splitter1->addWidget(Frame21);
    // With stretch 0 for the list and 1 for the entry pane, extra width on a resize goes to the
    // entry pane.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // 632 - 223 leaves the entry pane 409 pixels at the initial width.
    Splitter1->setSizes({DesignListWidth, 632 - DesignListWidth});
    column->addWidget(Splitter1, 1);

    Panel2 = new QWidget(central);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setAutoFillBackground(true);
    QPalette navy = Panel2->palette();
    // Navy behind the input box, painted through the panel's automatic background fill.
    navy.setColor(QPalette::Window, QColor(0, 0, 0x80));
    Panel2->setPalette(navy);
    auto* panelLayout = new QVBoxLayout(Panel2);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    TntEdit1 = new TTntEdit(Panel2);
    TntEdit1->setObjectName(QStringLiteral("TntEdit1"));
    TntEdit1->setFont(arial12());
    TntEdit1->setProperty("HelpContext", HelpContextId::InputBox);
    panelLayout->addWidget(TntEdit1);
    column->addWidget(Panel2);
    setCentralWidget(central);

    // Every text change, whether typed or set by code, moves the grid to the matching entry.
    connect(TntEdit1, &QLineEdit::textChanged, this, [this] { TntEdit1Change(); });
    // The handler's result tells the box whether the key was used; Return and Enter clear the box.
    TntEdit1->OnKeyDown = [this](QKeyEvent* event) { return TntEdit1KeyDown(event->key()); };

    // The commands must exist before connectCommands and placeToolbar use them.
    commands_ = BuildMainCommands(*this, *TntControlBar1, V);
    connectCommands();
    // Both toolbars start visible at the design places: the first row at top 2, and the second at
    // 34, which is 2 plus a 26-pixel toolbar plus a 6-pixel gap. RestoreSystemOptions later moves
    // them to the saved places.
    placeToolbar(commands_.ToolBar1, 11, 2, true);
    placeToolbar(commands_.ToolBar2, 11, 34, true);

    // The input box's own context actions run the same commands as the Edit menu.
    TntEdit1->CopyAction = commands_.aEditCopy;
    TntEdit1->CutAction = commands_.aEditCut;
    TntEdit1->PasteAction = commands_.aEditPaste;
    TntEdit1->SelectAllAction = commands_.aEditSelectAll;

    // Each pair of entry-pane popup items leads to one shared handler.
    connect(Frame21->TntMenuItem3, &QAction::triggered, this, [this] { servSetClipBoardExecute(); });
    connect(Frame21->TntMenuItem1, &QAction::triggered, this, [this] { servSetClipBoardExecute(); });
    connect(Frame21->TntMenuItem4, &QAction::triggered, this, [this] { servSearchInListExecute(); });
    connect(Frame21->TntMenuItem2, &QAction::triggered, this, [this] { servSearchInListExecute(); });
    connect(Frame21->TntMenuItem5, &QAction::triggered, this, [this] { servIdxSearchExecute(); });
    connect(Frame21->Searchwordindictionaries1, &QAction::triggered, this,
            [this] { servIdxSearchExecute(); });

    // Searches run in the search flow. Results come back through resultsReady with the dictionary
    // number, and changes to the running flag update the enabled state of the search commands.
    searchFlow_ = new TSearchFlow(V, this);
    connect(searchFlow_, &TSearchFlow::resultsReady, this, [this](int d) { showSearchResults(d); });
    connect(searchFlow_, &TSearchFlow::runningChanged, this, [this] { updateListActions(); });
    connect(searchFlow_, &TSearchFlow::searchStatus, Label1, &QLabel::setText);

    // Whenever the application becomes active, the input box is selected and focused again.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) AppActivating();
    });
}

TZorvalinAzeriDictionaries::~TZorvalinAzeriDictionaries() {
    // FormDestroy checks its Destroyed flag, so after an earlier call this one does nothing.
    FormDestroy();
}

TDrawGrid* TZorvalinAzeriDictionaries::Grid() const {
    return Frame11->DrawGrid1;
}

void TZorvalinAzeriDictionaries::connectCommands() {
    const TMainCommands& c = commands_;
    // Releasing the right button on the control bar opens the panels popup at the global cursor
    // place.
    TntControlBar1->OnRightMouseUp = [this](const QPoint& at) { commands_.TntPanelsPopupMenu->popup(at); };

    connect(c.aEditCut, &QAction::triggered, this, [this] { aEditCutExecute(); });
    connect(c.aEditCopy, &QAction::triggered, this, [this] { aEditCopyExecute(); });
    connect(c.aEditPaste, &QAction::triggered, this, [this] { aEditPasteExecute(); });
    connect(c.aEditSelectAll, &QAction::triggered, this, [this] { aEditSelectAllExecute(); });
    // The list buttons show these four actions: one exclusive group checks the list in force.
    // SpeedButton1Click: View > Full Dictionary, User List, Game Auto List or Search Results.
    connect(c.aViewFull, &QAction::triggered, this, [this] { SpeedButton1Click(lmFull); });
    connect(c.aViewUserList, &QAction::triggered, this, [this] { SpeedButton1Click(lmUserList); });
    connect(c.aViewGameList, &QAction::triggered, this, [this] { SpeedButton1Click(lmGameList); });
    connect(c.aViewSearchList, &QAction::triggered, this, [this] { SpeedButton1Click(lmSearchList); });
    // Add and remove act on the grid's current row.
    connect(c.aListAdd, &QAction::triggered, this, [this] { Frame11->AddToList(Grid()->Row(), moAdd); });
    connect(c.aListRemove, &QAction::triggered, this,
            [this] { Frame11->AddToList(Grid()->Row(), moRemove); });
    // Clear, load and save click their buttons, so the menu item and the button share the handler
    // wired below and respect the button's enabled state.
    connect(c.aListClear, &QAction::triggered, this, [this] { commands_.SpeedButtons[3]->click(); });
    connect(c.aListLoad, &QAction::triggered, this, [this] { commands_.SpeedButtons[4]->click(); });
    connect(c.aListSave, &QAction::triggered, this, [this] { commands_.SpeedButtons[5]->click(); });
    connect(c.aToolsIdxSearch, &QAction::triggered, this, [this] { aToolsIdxSearchExecute(); });
    connect(c.aViewToolbarVisible, &QAction::triggered, this, [this] { aViewToolbarVisibleExecute(); });
    connect(c.aViewDictLineVisible, &QAction::triggered, this, [this] { aViewDictLineVisibleExecute(); });
    connect(c.Help1, &QAction::triggered, this, [this] { Help1Click(); });
    connect(c.ZorvalinintheWeb1, &QAction::triggered, this, [this] { ZorvalinintheWeb1Click(); });
    connect(c.About3, &QAction::triggered, this, [this] { About3Click(); });
    connect(c.aToolsOptions, &QAction::triggered, this, [this] { aToolsOptionsExecute(); });
    connect(c.servSetClipBoard, &QAction::triggered, this, [this] { servSetClipBoardExecute(); });
    connect(c.servSearchInList, &QAction::triggered, this, [this] { servSearchInListExecute(); });
    connect(c.servIdxSearch, &QAction::triggered, this, [this] { servIdxSearchExecute(); });

    connect(c.aToolsGame, &QAction::triggered, this, [this] { aToolsGameExecute(); });

    // SpeedButton3Click: Lists > Clear list
    connect(c.SpeedButtons[3], &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    // SpeedButton7Click: Lists > Load list
    connect(c.SpeedButtons[4], &QToolButton::clicked, this, [this] { SpeedButton7Click(); });
    // SpeedButton8Click: Lists > Save List
    connect(c.SpeedButtons[5], &QToolButton::clicked, this, [this] { SpeedButton8Click(); });
    // Buttons 6, 8, 9 and 10 run search, game, options and help. Buttons 0 to 2 and 7 get no
    // clicked handler here.
    connect(c.SpeedButtons[6], &QToolButton::clicked, this, [this] { SpeedButton9Click(); });
    connect(c.SpeedButtons[8], &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(c.SpeedButtons[9], &QToolButton::clicked, this, [this] { aToolsOptionsExecute(); });
    connect(c.SpeedButtons[10], &QToolButton::clicked, this, [this] { Help1Click(); });

    // The lambda captures the button, so the handler can read its Tag.
    for (QToolButton* b : c.SubDictTSB)
        connect(b, &QToolButton::clicked, this, [this, b] { SubDict1_SBClick(b); });
    // activated fires only on a user choice, not on setCurrentIndex, so code that sets the index
    // calls ComboBox1Change itself.
    connect(c.DictGroupsCB, &QComboBox::activated, this, [this] { ComboBox1Change(); });
}

void TZorvalinAzeriDictionaries::placeToolbar(TToolBar* bar, int left, int top, bool visible) {
    // Place keeps where the toolbar belongs; its shown position may differ once Settle has moved
    // it.
    bar->Place = QPoint(left, top);
    bar->move(left, top);
    bar->setVisible(visible);
    // Resizing the bar and updating the View checks after each placement keeps both right, even
    // when only one toolbar is placed.
    TntControlBar1->Adjust();
    UpdateBarActions();
}

// ---------------------------------------------------------------------------------------------
// Life

void TZorvalinAzeriDictionaries::FormCreate(bool closeFlag) {
    // While FormCreating is set, the handlers that start-up shares with the user leave focus
    // alone, keep standIn_, and report no unreadable files.
    FormCreating = true;
    if (platform::PlatformTraits::isWin9x()) {
        Frame21->TntPopupMenu1->removeAction(Frame21->word1);
        Frame21->TntPopupMenu1->removeAction(Frame21->N3);
    }
    // The taskbar agent is launched only when this instance is not about to quit at once.
    if (!closeFlag && SystemOptions.DisplayIconOnTaskBar) {
        Launch(SystemOptions.MainSystemDir + QLatin1String(platform::AgentExeName), {},
               SystemOptions.MainSystemDir);
    }
    if (!OptionsForm) OptionsForm = new TOptionsForm(V, this);

    V.ResetDictionaries();
    V.LoadAllDictionaries();

    // Each row is the font's line height plus 4 pixels, and the single column spans the viewport.
    Grid()->SetDefaultRowHeight(QFontMetrics(Grid()->font()).height() + 4);
    Grid()->DefaultColWidth = Grid()->viewport()->width();
    ApplyEntryStyles(*Frame21->ViewStyle1);

    // The chooser and its submenu list the installed dictionaries, in number order.
    commands_.DictGroupsCB->clear();
    ChooserDictionaries.clear();
    // Actions left from an earlier call are removed from both groups and deleted, so running
    // FormCreate again does not duplicate them.
    for (QAction* a : commands_.Dictionariesgroup1->actions()) {
        commands_.Dictionariesgroup1->removeAction(a);
        commands_.DictionaryItems->removeAction(a);
        delete a;
    }
    // Numbers run from 1 and stop at the dictionary count or MaxDictionaries, whichever comes
    // first, skipping ones that are not available. A chooser index therefore need not equal a
    // dictionary number: with 1, 3 and 4 installed, ChooserDictionaries is {1, 3, 4} and
    // dictionary 3 is item 1.
    for (int n = 1; n <= V.DictionaryCount && n <= MaxDictionaries; ++n) {
        if (!V.AvailableDictionaries.contains(n)) continue;
        ChooserDictionaries.push_back(std::uint8_t(n));
        commands_.DictGroupsCB->AddDictionary(n);
        auto* item = new QAction(QString::number(n), this);
        item->setObjectName(QStringLiteral("Dictionary%1").arg(n));
        // The Tag holds the name's string id, from which Dictionary81Click recovers n by
        // subtracting DictionaryNameBase.
        item->setProperty("Tag", LangId::DictionaryNameBase + n);
        item->setCheckable(true);
        commands_.DictionaryItems->addAction(item);
        commands_.Dictionariesgroup1->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { Dictionary81Click(item); });
    }

    // Dictionary 1 is current before the options are restored; RestoreSystemOptions then switches
    // to the saved one if it is in range.
    V.SetCurrentDictionary(1);
    commands_.DictGroupsCB->setCurrentIndex(ChooserDictionaries.empty() ? -1 : 0);
    RestoreSystemOptions();
    // An instance that quits at once shows nothing.
    if (!closeFlag && !TitleForm) {
        TitleForm = new TTitleForm(this);
        if (ShowTitle) ShowTitle(*TitleForm);
    }

    // A stored dictionary that the chooser cannot offer (damaged, or gone) is still the user's
    // choice: the first one offered only stands in for it until the user picks one.
    standIn_ = chooserIndex(V.CurrentDictionary()) < 0;
    if (!ChooserDictionaries.empty()) {
        commands_.DictGroupsCB->setCurrentIndex(std::max(chooserIndex(V.CurrentDictionary()), 0));
        // Called directly because setCurrentIndex does not emit activated. With FormCreating set,
        // it neither clears standIn_ nor moves focus.
        ComboBox1Change();
    }
    // Also runs when no dictionary is offered and ComboBox1Change was skipped, so the screen is
    // refreshed either way.
    RefreshVoclScreen(0);

    TntEdit1->setText(SystemOptions.CurrentBoxWord);
    // The restored word is selected in full, so typing replaces it.
    TntEdit1->setSelection(0, int(TntEdit1->text().size()));
    const int restoredRow = SystemOptions.CurrentItemIndex;
    // Set after the text, whose change has already moved the row, so the saved row wins whenever
    // it lies inside the list; otherwise row 0 is used.
    Grid()->SetRow(restoredRow >= 0 && restoredRow < Grid()->RowCount() ? restoredRow : 0);
    if (!GameForm) GameForm = std::make_unique<TGameForm>(V, *games_);
    FormCreating = false;
}

void TZorvalinAzeriDictionaries::StartAnswering(platform::InstanceLock* lock) {
    // A second call keeps the first endpoint and its connections.
    if (endpoint_) return;
    endpoint_ = std::make_unique<platform::WindowEndpoint>(QLatin1String(platform::ApplicationClassName),
                                                           QLatin1String(platform::DictionaryExeName));
    endpoint_->KeepLock(lock);
    connect(endpoint_.get(), &platform::WindowEndpoint::activateRequested, this,
            [this] { ActivateFromOutside(); });
    connect(endpoint_.get(), &platform::WindowEndpoint::messageReceived, this, [this](int message) {
        if (message == platform::WM_CLOSEVOCL) WMCloseVocl();
    });
    // No warning is shown when the endpoint listens, or when a private runtime folder is found.
    if (endpoint_->Listen() || !platform::PrivateRuntimeFolder().isEmpty()) return;
    // Neither lock nor socket: a further start runs a second dictionary, and "OFF" and the agent
    // cannot reach this one.
    auto* box = new QMessageBox(QMessageBox::Warning, LangString(LangId::MainWindowCaption),
                                LangString(LangId::NoPrivateFolder) + QStringLiteral("\n\n") +
                                    platform::RuntimeFolderCandidates().join(QLatin1Char('\n')),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("NoPrivateFolderBox"));
    // Shown without blocking through open() and deleted when closed, so the caller goes on at
    // once.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TZorvalinAzeriDictionaries::ReportUnreadableFiles() {
    QStringList lines;
    // The descriptors' file that could not be read, with what keeping it as it is means.
    if (const QString kept = V.KeptDescriptorsFile(); !kept.isEmpty()) {
        // Each key joins a dictionary number and a path with '|', using 0 for the descriptors
        // file; dictionary 3's file p gets "3|p". A key already in reportedFiles_ is never shown
        // again, so repeated loads and reloads warn only about new files.
        const QString key = QStringLiteral("0|") + kept;
        if (!reportedFiles_.contains(key)) {
            reportedFiles_.insert(key);
            lines << kept + QLatin1Char('\n') + LangString(LangId::DescriptorsKept);
        }
    }
    // Installed dictionaries and damaged ones that the chooser cannot offer: the files of a
    // dictionary that is not installed are never unreadable.
    for (int n = 1; n <= V.DictionaryCount && n <= MaxDictionaries; ++n) {
        const QString name = LangString(LangId::DictionaryNameBase + n);
        for (const QString& path : V.UnreadableFiles(n)) {
            const QString key = QString::number(n) + QLatin1Char('|') + path;
            if (reportedFiles_.contains(key)) continue;
            reportedFiles_.insert(key);
            // A dictionary without an interface name shows the bare path.
            lines << (name.isEmpty() ? path : name + QStringLiteral(": ") + path);
        }
    }
    // Nothing is shown when every unreadable file has been reported before.
    if (lines.isEmpty()) return;
    auto* box = new QMessageBox(QMessageBox::Warning, LangString(LangId::MainWindowCaption),
                                LangString(LangId::UnreadableFiles) + QStringLiteral("\n\n") +
                                    lines.join(QLatin1Char('\n')),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("UnreadableFilesBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TZorvalinAzeriDictionaries::ActivateFromOutside() {
    // A minimised window is restored before it is raised.
    if (isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
    }
    raise();
    // An open game blocks this window: the game comes forward, in front of it.
    QWidget* front = GameForm && GameForm->isVisible() ? static_cast<QWidget*>(GameForm.get()) : this;
    if (front != this) {
        if (front->isMinimized()) front->setWindowState(front->windowState() & ~Qt::WindowMinimized);
        front->raise();
    }
    // Focus goes to the game window while it is open, and to this window otherwise.
    front->activateWindow();
}

void TZorvalinAzeriDictionaries::closeEvent(QCloseEvent* event) {
    // closing_ is true only while this handler runs, including any question
    // SaveUserDataBeforeClose asks; WMCloseVocl checks it.
    const QScopedValueRollback<bool> closing(closing_, true);
    // What the close keeps is taken now, so that a file that cannot be written is told while the
    // window can still stay open.
    SetSystemOptions();
    // A false result ignores the event, and the window stays open.
    if (!SaveUserDataBeforeClose(V, this)) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TZorvalinAzeriDictionaries::WMCloseVocl() {
    // A close under way waits for the user's answer to its question. Closing the window again
    // meanwhile would not wait: the window system takes the second close for done, and the
    // program would end unanswered, as if the files were given up.
    if (closing_) return;
    // The game window has no owner: left open, it would keep the program running. Closing it
    // abandons its game.
    if (GameForm && GameForm->isVisible()) GameForm->close();
    close();
}

void TZorvalinAzeriDictionaries::FormDestroy() {
    // Runs once, whether it is reached from the destructor or from an earlier caller.
    if (Destroyed) return;
    Destroyed = true;
    // The search workers stop before the dictionaries are closed.
    searchFlow_->stopWorkers();
    if (endpoint_) endpoint_->Close();
    // The options are taken again here, so a destruction without a close event still stores them.
    SetSystemOptions();
    V.CloseDictionaries();
}

void TZorvalinAzeriDictionaries::RestoreSystemOptions() {
    // Only language numbers 0 to 4 are loaded; any other value is reset to 0 in the options.
    if (SystemOptions.InterfaceLang >= 0 && SystemOptions.InterfaceLang <= 4) {
        if (LoadInterfaceLanguage(SystemOptions.InterfaceLang)) CurrentLang = SystemOptions.InterfaceLang;
    } else {
        SystemOptions.InterfaceLang = 0;
    }
    LoadInterfaceLanguage(CurrentLang);
    LangRemake();

    const QSize screen = platform::Services::system().primaryScreenSize();
    const int x = SystemOptions.WindowPosX;
    const int y = SystemOptions.WindowPosY;
    QPoint place = pos();
    // Each saved coordinate is used only if it lies on the primary screen: x may equal the screen
    // width, but y must be below the screen height. Otherwise the current coordinate stays.
    if (x >= 0 && x <= screen.width()) place.setX(x);
    if (y >= 0 && y < screen.height()) place.setY(y);
    move(place);
    // normalPlace_ holds the unmaximised place that SetSystemOptions stores.
    normalPlace_ = place;
    QSize size = this->size();
    // A saved width must be larger than the minimum width and fit the screen: 150 against a
    // minimum of 200 is ignored, and the current width stays.
    if (SystemOptions.WindowWidth > minimumWidth() && SystemOptions.WindowWidth <= screen.width())
        size.setWidth(SystemOptions.WindowWidth);
    if (SystemOptions.WindowHeight > minimumHeight() && SystemOptions.WindowHeight <= screen.height())
        size.setHeight(SystemOptions.WindowHeight);
    resize(size);
    // State 2 is maximised, as SetSystemOptions stores it; state 1, minimised, is not restored.
    if (SystemOptions.WindowState == 2) setWindowState(windowState() | Qt::WindowMaximized);

    // A saved list width is used only if it is above 50 and below the window width; otherwise it
    // is 223. The entry pane gets the rest less the handle, and at least 1 pixel.
    const int listWidth = SystemOptions.SplitterPos > 50 && SystemOptions.SplitterPos < size.width()
                              ? SystemOptions.SplitterPos
                              : DesignListWidth;
    Splitter1->setSizes({listWidth, std::max(1, size.width() - listWidth - Splitter1->handleWidth())});

    const auto& bars = SystemOptions.ToolbarsCoords;
    // The width the toolbar places are clamped to is at least two button sides, 52 pixels.
    const int barWidth = std::max(size.width(), 2 * ButtonSide);
    const QPoint p1 = ClampToolbarPlace(bars[0].Left, bars[0].Top, barWidth);
    const QPoint p2 = ClampToolbarPlace(bars[1].Left, bars[1].Top, barWidth);
    placeToolbar(commands_.ToolBar1, p1.x(), p1.y(), bars[0].Visible);
    placeToolbar(commands_.ToolBar2, p2.x(), p2.y(), bars[1].Visible);

    const int group = SystemOptions.CurrentLangGroup;
    // A saved dictionary out of range falls back to 1, and the stored value is then rewritten with
    // the dictionary actually current.
    V.SetCurrentDictionary(group >= 1 && group <= V.DictionaryCount ? group : 1);
    // Start-up always shows the full dictionary list.
    commands_.aViewFull->setChecked(true);
    SystemOptions.CurrentLangGroup = V.CurrentDictionary();
}

void TZorvalinAzeriDictionaries::SetSystemOptions() {
    if (SystemOptions.AutoSavePos) {
        // The place is that of the frame, as move() takes it back; the size is the client's.
        QRect normal(pos(), size());
        // When maximised, minimised or full-screen, the remembered normal place and
        // normalGeometry's size are stored instead, so the next start restores the unmaximised
        // window.
        if (isMaximized() || isMinimized() || isFullScreen())
            normal = QRect(normalPlace_, normalGeometry().size());
        SystemOptions.WindowPosX = normal.x();
        SystemOptions.WindowPosY = normal.y();
        SystemOptions.WindowWidth = normal.width();
        SystemOptions.WindowHeight = normal.height();
        // 0 is normal, 1 minimised and 2 maximised; minimised is tested first.
        SystemOptions.WindowState = isMinimized() ? 1 : isMaximized() ? 2 : 0;
        // value(0, ...) falls back to the list frame's width if the splitter reports no sizes.
        SystemOptions.SplitterPos = Splitter1->sizes().value(0, Frame11->width());
    }
    if (SystemOptions.AutoSaveState) {
        // These are the toolbars' shown positions, which Settle may have moved away from their
        // Place.
        SystemOptions.ToolbarsCoords[0] = {commands_.ToolBar1->x(), commands_.ToolBar1->y(),
                                           !commands_.ToolBar1->isHidden()};
        SystemOptions.ToolbarsCoords[1] = {commands_.ToolBar2->x(), commands_.ToolBar2->y(),
                                           !commands_.ToolBar2->isHidden()};
        // A stand-in keeps the stored dictionary the user's choice.
        if (!standIn_) SystemOptions.CurrentLangGroup = V.CurrentDictionary();
        SystemOptions.CurrentItemIndex = Grid()->Row();
        SystemOptions.CurrentBoxWord = TntEdit1->text();
        SystemOptions.CurrentBoxWordLen = std::int32_t(TntEdit1->text().size());
    }
}

void TZorvalinAzeriDictionaries::ApplyEntryStyles(TViewStyle& style) {
    // Each article style gets a new text style appended to the view, and keeps that style's number
    // in PaneStyleNo.
    for (ArticleStyle& s : V.ArticleStyles) {
        const int n = style.AppendTextStyle();
        s.PaneStyleNo = n;
        TFontInfo* f = style.GetItem(n);
        f->CharSet = std::uint8_t(s.CharSet);
        f->FontName = s.FontName;
        f->Size = s.Size;
        f->Color = s.Color;
        f->Style = s.FontStyle;
    }
}

void TZorvalinAzeriDictionaries::ActivateProc() {
    // This only repaints; nothing is recomputed.
    for (QToolButton* b : commands_.SubDictTSB)
        b->update();
    commands_.ToolBar1->update();
}

void TZorvalinAzeriDictionaries::AppActivating() {
    TntEdit1->setSelection(0, int(TntEdit1->text().size()));
    // During start-up the selection is still made, but focus is left alone.
    if (!FormCreating) focusInput();
    ActivateProc();
}

void TZorvalinAzeriDictionaries::FormActivate() {
    ActivateProc();
    focusInput();
}

void TZorvalinAzeriDictionaries::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Runs when this window gains activation, not when it loses it, and not during start-up.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !FormCreating) FormActivate();
}

void TZorvalinAzeriDictionaries::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The single grid column follows the viewport's width.
    Grid()->DefaultColWidth = Grid()->viewport()->width();
}

void TZorvalinAzeriDictionaries::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // Only a move in the normal state updates the remembered place, so maximising, minimising or
    // going full-screen leave it as it was.
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        normalPlace_ = pos();
}

void TZorvalinAzeriDictionaries::focusInput() {
    if (FormCreating) return;
    TntEdit1->setFocus(Qt::OtherFocusReason);
}

bool TZorvalinAzeriDictionaries::inputHasFocus() const {
    return TntEdit1->hasFocus();
}
bool TZorvalinAzeriDictionaries::viewHasFocus() const {
    return Frame21->ArticleView1->hasFocus();
}

// ---------------------------------------------------------------------------------------------
// Commands and interface language

void TZorvalinAzeriDictionaries::LangRemake() {
    // On that platform the caption is converted from the language's byte string; elsewhere the
    // wide string is used directly.
    if (platform::PlatformTraits::isWin9x())
        setWindowTitle(AnsiToWideCP(LangStringA(LangId::MainWindowCaption), 0));
    else
        setWindowTitle(LangString(LangId::MainWindowCaption));
    TranslateMainMenu(*menuBar());
    TranslatePopupMenu(*Frame21->TntPopupMenu1);
    TranslatePopupMenu(*Frame21->TntPopupMenu2);
    TranslatePopupMenu(*commands_.TntPanelsPopupMenu);
    if (OptionsForm) OptionsForm->LangRemake();
    commands_.DictGroupsCB->update();
    // The hints are listed in button order: entry i goes to SpeedButtons[i] for buttons 0 to 9,
    // and button 10 gets none here.
    const int hints[10] = {LangId::ViewFullDictionary, LangId::ViewUserList,      LangId::ViewGameList,
                           LangId::ListClear,          LangId::ListLoad,          LangId::ListSave,
                           LangId::ToolsSearchWords,   LangId::ViewSearchResults, LangId::ToolsGame,
                           LangId::ToolsOptions};
    for (int i = 0; i < 10; ++i)
        commands_.SpeedButtons[size_t(i)]->setToolTip(LangHint(hints[i]));
    HelpRouter1->HelpFile = HelpFileName(CurrentLang);
    // The list buttons take their hints from their actions.
    for (QAction* a :
         {commands_.aViewFull, commands_.aViewUserList, commands_.aViewGameList, commands_.aViewSearchList})
        a->setToolTip(LangHint(a->property("Tag").toInt()));
}

void TZorvalinAzeriDictionaries::aEditCopyExecute() {
    QString text;
    // Copy takes the text from whichever of the input box or the article view has focus; with
    // neither, an empty text still goes to the clipboard.
    if (inputHasFocus())
        text = TntEdit1->selectedText();
    else if (viewHasFocus())
        text = Frame21->ArticleView1->SelectedText();
    WideClipboard().SetWideText(text);
}

void TZorvalinAzeriDictionaries::aEditCutExecute() {
    if (!inputHasFocus()) return;
    aEditCopyExecute();
    // Inserting an empty string replaces the selection, which completes the cut.
    TntEdit1->insert(QString());
}

void TZorvalinAzeriDictionaries::aEditPasteExecute() {
    if (!inputHasFocus()) return;
    QString text;
    // Only text is pasted, after it passes through PasteText; a clipboard without text inserts
    // nothing.
    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData(); data && data->hasText())
        text = PasteText(data->text());
    TntEdit1->setFocus(Qt::OtherFocusReason);
    TntEdit1->insert(text);
}

void TZorvalinAzeriDictionaries::aEditSelectAllExecute() {
    // With the input box unfocused, Select All goes to the article view, whether that has focus or
    // not.
    if (inputHasFocus()) {
        TntEdit1->selectAll();
        TntEdit1->update();
        return;
    }
    Frame21->ArticleView1->SelectAll();
    Frame21->ArticleView1->update();
}

void TZorvalinAzeriDictionaries::UpdateBarActions() {
    commands_.aViewToolbarVisible->setChecked(!commands_.ToolBar1->isHidden());
    commands_.aViewDictLineVisible->setChecked(!commands_.ToolBar2->isHidden());
}

void TZorvalinAzeriDictionaries::aViewToolbarVisibleExecute() {
    // A toolbar shown again goes back to its place, beside or below the others; one hidden
    // leaves no empty row.
    commands_.ToolBar1->setVisible(commands_.ToolBar1->isHidden());
    TntControlBar1->Settle(commands_.ToolBar1);
    UpdateBarActions();
}

void TZorvalinAzeriDictionaries::aViewDictLineVisibleExecute() {
    commands_.ToolBar2->setVisible(commands_.ToolBar2->isHidden());
    TntControlBar1->Settle(commands_.ToolBar2);
    UpdateBarActions();
}

// Help > Help (and the toolbar's help button).
void TZorvalinAzeriDictionaries::Help1Click() {
    HelpRouter1->HelpContext(HelpContextId::Contents);
}

// Help > About...
void TZorvalinAzeriDictionaries::About3Click() {
    TAboutBox box(this);
    box.exec();
}

void TZorvalinAzeriDictionaries::aToolsOptionsExecute() {
    // Nothing is applied when the dialog was never created or the user cancels it.
    if (!OptionsForm || !OptionsForm->Execute(SystemOptions)) return;
    TOptionsApply apply(V);
    // The engine keeps the list in force right; only changed parts need their files read.
    apply.ReloadVocl = [this](int d, bool partsChanged) {
        // A dictionary is reloaded only when its enabled parts changed.
        if (partsChanged) ReloadVocl(d);
    };
    apply.LangRemake = [this] { LangRemake(); };
    apply.Launch = Launch;
    apply.RefreshVoclScreen = [this] { RefreshVoclScreen(0); };
    // A failed apply is told to the user with a plain message.
    if (!apply.Apply(OptionsForm->WorkingCopy(), OptionsForm->PartChecks()))
        UserDialogs::current().showMessage(this, LangString(LangId::OptionsNotStored));
}

// Help > Zorvalin in the Web.
void TZorvalinAzeriDictionaries::ZorvalinintheWeb1Click() {
    OpenUrl(QUrl(QString::fromLatin1(ProductWebAddress)));
}

bool TZorvalinAzeriDictionaries::TntEdit1KeyDown(int key) {
    // Other keys are left to the edit box.
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    // Clearing the text emits textChanged, so the grid follows the now empty word.
    TntEdit1->setText(QString());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Lookup road and chooser

void TZorvalinAzeriDictionaries::TntEdit1Change() {
    ListWordChanged(TntEdit1->text());
}

void TZorvalinAzeriDictionaries::ListWordChanged(const QString& text) {
    const int d = V.CurrentDictionary();
    // The text becomes a lookup key for the current dictionary; without a match the row stays
    // where it is.
    const int row = V.FindEntry(V.LookupKey(d, text), d);
    if (row >= 0) Grid()->SetRow(row);
}

void TZorvalinAzeriDictionaries::Frame11DrawGrid1Click() {
    // Shows the entry of the grid's current row in the entry pane.
    Frame21->SetWordInfo(V.EntryAtRow(Grid()->Row()));
}

void TZorvalinAzeriDictionaries::RefreshVoclScreen(int Row) {
    const PartButtonSetup parts = V.SetupPartButtons(V.CurrentDictionary());
    for (int i = 0; i < PartButtonCount; ++i)
        applyPartButton(*commands_.SubDictTSB[size_t(i)], parts.Buttons[size_t(i)]);
    const int k = parts.Shown;
    // The separator sits just after the last part button shown, or at 0 when none is shown; the
    // chooser follows it, and the toolbar ends 5 pixels past the chooser. If the shown buttons end
    // at pixel 77, the separator moves to 78.
    const int separatorLeft = k > 0 ? commands_.SubDictTSB[size_t(k - 1)]->geometry().right() + 1 : 0;
    commands_.ToolButton4->move(separatorLeft, 0);
    commands_.DictGroupsCB->move(commands_.ToolButton4->geometry().right() + 1, 0);
    commands_.ToolBar2->resize(commands_.DictGroupsCB->geometry().right() + 1 + 5,
                               commands_.ToolBar2->height());
    TntControlBar1->Settle(); // a longer bar never covers the other

    const int c = V.ListRowCount();
    Grid()->SetRowCount(c);
    // The row falls back to 0 when Row is out of range or the list is empty.
    Grid()->SetRow(c > 0 && Row >= 0 && Row < Grid()->RowCount() ? Row : 0);
    // An empty list clears the entry pane instead of showing a row.
    if (c > 0 && Grid()->Row() >= 0)
        Frame11DrawGrid1Click();
    else {
        Frame21->ArticleView1->Clear();
        Frame21->ArticleView1->LayoutAll();
    }
    Grid()->viewport()->update();
    Frame21->ArticleView1->update();
    updateListActions();
    ActivateProc();
}

void TZorvalinAzeriDictionaries::ComboBox1Change() {
    const int index = commands_.DictGroupsCB->currentIndex();
    // An index out of range, such as -1 for an empty chooser, changes nothing.
    if (index < 0 || size_t(index) >= ChooserDictionaries.size()) return;
    const int d = ChooserDictionaries[size_t(index)];
    V.SetCurrentDictionary(d);
    if (!FormCreating) standIn_ = false; // the user's choice
    DictionaryDescriptor& desc = V.Dictionaries[size_t(d)];
    // A dictionary is loaded on its first choice, with its enabled parts; unreadable files are
    // reported then, except during start-up.
    if (desc.Loaded == 0) {
        V.LoadDictionary(d, desc.EnabledParts);
        if (!FormCreating) ReportUnreadableFiles();
    }

    // The keyboard layout follows only when the option is on and the dictionary has entries.
    if (V.EntryCounts(d) > 0 && SystemOptions.SynchronizeLayout)
        platform::LoadKeyboardLayout(V.KeyboardLayoutId(d));

    // The search-results button (it shows aViewSearchList) is enabled exactly with results.
    commands_.aViewSearchList->setEnabled(!V.SearchResults(d).empty());
    // The list mode stays the same and is switched to the new dictionary; SwitchList gets
    // BuildGameAutoList to call for the game list.
    V.SwitchList(V.ListMode(), lsNewDictionary, [this] { BuildGameAutoList(); });

    const QList<QAction*> items = commands_.Dictionariesgroup1->actions();
    // The menu group's actions were added in chooser order, so the same index checks the matching
    // item.
    if (index < items.size()) items[index]->setChecked(true);
    RefreshVoclScreen(0);
    // Skipped while showSearchResults has turned FollowInputWord off, so the typed word does not
    // move the grid.
    if (FollowInputWord) TntEdit1Change();
    if (!FormCreating) focusInput();
}

// View > Dictionaries group > a dictionary: chooses it as the chooser would.
void TZorvalinAzeriDictionaries::Dictionary81Click(QAction* item) {
    // Recovers the dictionary number from the name id in Tag, so DictionaryNameBase + 3 gives 3. A
    // number with no chooser item is ignored.
    const int i = chooserIndex(item->property("Tag").toInt() - LangId::DictionaryNameBase);
    if (i < 0) return;
    commands_.DictGroupsCB->setCurrentIndex(i);
    ComboBox1Change();
}

int TZorvalinAzeriDictionaries::chooserIndex(int d) const {
    const auto at = std::find(ChooserDictionaries.begin(), ChooserDictionaries.end(), d);
    // The dictionary's position in the chooser, or -1 when the chooser does not offer it.
    return at == ChooserDictionaries.end() ? -1 : int(at - ChooserDictionaries.begin());
}

void TZorvalinAzeriDictionaries::SubDict1_SBClick(QToolButton* button) {
    // The button's Tag, set by applyPartButton, names the part to toggle in the current
    // dictionary's EnabledParts.
    const int p = button->property("Tag").toInt();
    const int d = V.CurrentDictionary();
    if (!V.IsDictionaryNumber(d)) return;
    V.Dictionaries[size_t(d)].EnabledParts.toggle(p);
    // The toggled parts take effect only after the reload; then the screen is rebuilt and the grid
    // follows the typed word.
    ReloadVocl(d);
    RefreshVoclScreen(0);
    TntEdit1Change();
}

void TZorvalinAzeriDictionaries::ReloadVocl(int Number) {
    if (!V.IsDictionaryNumber(Number)) return;
    // The reload marks the search results anew and keeps the list in force right.
    V.ReloadDictionary(Number);
    if (!FormCreating) ReportUnreadableFiles();
}

// ---------------------------------------------------------------------------------------------
// Lists

// View > Full Dictionary, User List, Game Auto List or Search Results (the list buttons).
void TZorvalinAzeriDictionaries::SpeedButton1Click(int tag) {
    const TListMode mode = TListMode(tag & 0xFF); // the list buttons' Tag is the list mode
    // After the switch, focus returns to the input box, the screen is rebuilt, and the grid
    // follows the typed word.
    V.SwitchList(mode, lsChosen, [this] { BuildGameAutoList(); });
    FormActivate();
    RefreshVoclScreen(0);
    TntEdit1Change();
}

// Lists > Clear list: empties the user list of the current dictionary.
void TZorvalinAzeriDictionaries::SpeedButton3Click() {
    // Only the current dictionary's user-list marks are cleared; the row count changes only while
    // the user list is on show.
    V.ClearListMarks(lmUserList, V.CurrentDictionary());
    if (V.ListMode() == lmUserList) Grid()->SetRowCount(V.ListRowCount());
    Grid()->viewport()->update();
}

void TZorvalinAzeriDictionaries::updateListActions() {
    const QList<QAction*> modes = commands_.ListItems->actions();
    // The list mode is also the index of its action in ListItems; a mode beyond the last action
    // checks nothing.
    if (V.ListMode() < modes.size()) modes[V.ListMode()]->setChecked(true);
    commands_.aListAdd->setEnabled(V.MarkOpAllowed(moAdd));
    commands_.aListRemove->setEnabled(V.MarkOpAllowed(moRemove));
    // The search button and the menu item are disabled while a search runs.
    commands_.SpeedButtons[6]->setEnabled(!searchFlow_->SearchRunning());
    commands_.aToolsIdxSearch->setEnabled(!searchFlow_->SearchRunning());
}

QString TZorvalinAzeriDictionaries::chooseListFile(bool save) {
    // The folder is resolved once, under the main system directory, through ResolveFileCase; after
    // that it follows the last file chosen.
    if (listFolder_.isEmpty())
        listFolder_ = filecase::ResolveFileCase(SystemOptions.MainSystemDir + QStringLiteral("NOTEPADS"));
    QString caption = LangString(save ? LangId::ListSave : LangId::ListLoad);
    // The '&' accelerator marks of the menu text are dropped for the caption.
    caption.remove(QLatin1Char('&'));
    // The filter names of the interface language; a language without them keeps the form's.
    const auto filterName = [](int id, const char* formName) {
        const QString name = LangString(id);
        return name.isEmpty() ? QString::fromLatin1(formName) : name;
    };
    // In a language without either name, the filter reads "User list files (*.npl);;All files
    // (*)", and a typed name without a suffix gets .npl.
    const FileChoice choice{caption, listFolder_,
                            filterName(LangId::ListFilesFilter, "User list files") +
                                QStringLiteral(" (*.npl);;") +
                                filterName(LangId::AllFilesFilter, "All files") + QStringLiteral(" (*)"),
                            QStringLiteral("npl")};
    UserDialogs& dialogs = UserDialogs::current();
    const QString file = save ? dialogs.saveFileName(this, choice) : dialogs.openFileName(this, choice);
    // Only a chosen file moves the folder; a cancel keeps it.
    if (!file.isEmpty()) listFolder_ = QFileInfo(file).absolutePath();
    return file;
}

// Lists > Load list: a list file as the user list of its dictionary.
void TZorvalinAzeriDictionaries::SpeedButton7Click() {
    const QString file = chooseListFile(false);
    if (file.isEmpty()) return;
    // LoadNotepad returns the number of the dictionary the list belongs to, which may differ from
    // the current one.
    const int n = V.LoadNotepad(V.CurrentDictionary(), file, false);
    const int item = chooserIndex(n);
    if (item < 0) {
        // No list, or the list of a dictionary that is not installed: nothing was loaded.
        UserDialogs::current().showMessage(this,
                                           LangString(LangId::NoListInFile) + QStringLiteral("\n\n") + file);
        return;
    }
    // A list of another dictionary switches the chooser to that dictionary, just as a user choice
    // would.
    if (n != V.CurrentDictionary()) {
        commands_.DictGroupsCB->setCurrentIndex(item);
        ComboBox1Change();
    }
    if (V.ListMode() == lmUserList) {
        // The user list shown is the loaded one: its current row's entry is shown with it.
        Grid()->SetRowCount(V.ListRowCount());
        Frame11DrawGrid1Click();
    }
    Grid()->viewport()->update();
}

// Lists > Save List: the list shown into a list file the user names. A file the list may not go
// to is refused before the user is asked whether to replace it; the chooser then opens again, as
// it does after the user declines to replace a file.
void TZorvalinAzeriDictionaries::SpeedButton8Click() {
    UserDialogs& dialogs = UserDialogs::current();
    const QString caption = LangString(LangId::MainWindowCaption);
    const int list = V.ListToSave();
    const int d = V.CurrentDictionary();
    // Repeats until the user cancels the chooser or a save is attempted; a refused file or a
    // declined replacement opens the chooser again.
    for (;;) {
        const QString file = chooseListFile(true);
        if (file.isEmpty()) return;
        if (const ListRefusal refusal = V.ListSaveRefusal(list, d, file)) {
            dialogs.showWarning(this, caption, ListNotSavedText(file, ListRefusalText(refusal)));
            continue;
        }
        // The file a save of that name replaces, whatever the case of its name.
        const QString existing = filecase::WritablePath(file);
        if (QFileInfo(existing).isFile() &&
            dialogs.askYesNo(this, caption,
                             LangString(LangId::ListFileReplace) + QStringLiteral("\n\n") + existing) !=
                QMessageBox::Yes)
            continue;
        QString reason;
        ListRefusal refusal;
        // A failed save shows the refusal's text when there is one, and the reason otherwise;
        // either way the loop ends.
        if (!V.SaveListAs(list, d, file, &reason, &refusal))
            dialogs.showWarning(this, caption,
                                ListNotSavedText(file, refusal ? ListRefusalText(refusal) : reason));
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Full-text search and indexing

// Tools > Search words: full-text search of the typed words in the current dictionary.
void TZorvalinAzeriDictionaries::SpeedButton9Click() {
    // The typed text, trimmed by WideTrim, is searched in the current dictionary.
    searchFlow_->SearchInIndex(V.CurrentDictionary(), WideTrim(TntEdit1->text()));
}

void TZorvalinAzeriDictionaries::aToolsIdxSearchExecute() {
    // Clicking the button runs its single handler, and does nothing while the button is disabled.
    commands_.SpeedButtons[6]->click();
}

void TZorvalinAzeriDictionaries::showSearchResults(int d) {
    // Results of another dictionary first switch the chooser and the vocabulary to that
    // dictionary.
    if (d != V.CurrentDictionary()) {
        if (const int item = chooserIndex(d); item >= 0) commands_.DictGroupsCB->setCurrentIndex(item);
        V.SetCurrentDictionary(d);
    }
    V.SetListMode(lmSearchList);
    // FollowInputWord is off during ComboBox1Change, so the typed word does not move the grid away
    // in the results list.
    FollowInputWord = false;
    ComboBox1Change();
    FollowInputWord = true;
    commands_.aViewSearchList->setEnabled(true);
    SpeedButton1Click(lmSearchList);
}

// ---------------------------------------------------------------------------------------------
// Game

// Tools > Education game: opens the game on the list in force.
void TZorvalinAzeriDictionaries::SpeedButton2Click() {
    if (!GameForm) return;
    // A game cannot start on an empty list in force; a message says so.
    if (V.ListRowCount() == 0) {
        TGameForm::MessageBox(this, LangId::GameNoWords);
        return;
    }
    games_->Game.Dictionary = V.CurrentDictionary();
    GameForm->LangRemake();
    GameForm->Open(TakeGameWordSource(V));
}

void TZorvalinAzeriDictionaries::aToolsGameExecute() {
    commands_.SpeedButtons[8]->click();
}

void TZorvalinAzeriDictionaries::BuildGameAutoList() {
    NotepadARRAY marks;
    // A game list that cannot be built (no entries, no pictures) is empty.
    if (!games_->BuildAutoList(WholeDictionarySource(V), marks))
        marks.assign(size_t(V.EntryCounts(V.CurrentDictionary())), 0);
    V.SetListMarks(lmGameList, V.CurrentDictionary(), std::move(marks));
}

// ---------------------------------------------------------------------------------------------
// Entry pane popup commands

void TZorvalinAzeriDictionaries::servSetClipBoardExecute() {
    // Copies the word under the entry-pane popup to the clipboard.
    WideClipboard().SetWideText(Frame21->PopupWord());
}

void TZorvalinAzeriDictionaries::servSearchInListExecute() {
    const QString t = Frame21->PopupWordLine();
    // The switch to the full list comes first, so the text set next finds its row in that list.
    SpeedButton1Click(lmFull);
    TntEdit1->setText(t);
}

void TZorvalinAzeriDictionaries::servIdxSearchExecute() {
    const QString t = Frame21->PopupWordLine();
    // Unlike servSearchInListExecute, this leaves the list mode alone; the results arrive later
    // through showSearchResults.
    TntEdit1->setText(t);
    searchFlow_->SearchInIndex(V.CurrentDictionary(), t);
}
