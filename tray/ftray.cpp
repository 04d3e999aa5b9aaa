/*
 * The tray agent's hidden window builds its popup menu and tray icon in the constructor.
 * FormCreate then translates the menu, shows the icon, opens the window endpoint that holds the
 * instance lock, and watches the settings folder. Opening the menu, activating the icon and
 * changes in the settings folder all pass through RefreshLanguage, which re-translates only when
 * InterfaceLang changed and does nothing after close. Open and Exit start the dictionary program
 * through the replaceable Launch function. Exit, the endpoint's close request and the close
 * message all end in closeEvent, which hides the icon and emits Closed.
 */
#include "tray/ftray.h"

#include "foundation/langdata.h"
#include "foundation/langmenus.h"
#include "foundation/options.h"
#include "foundation/programicon.h"
#include "langids.h"
#include "platform/instance.h"
#include "platform/launch.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/system.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMenu>
#include <QtDebug>

TAgentMainForm::TAgentMainForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AgentMainForm"));
    setWindowTitle(QLatin1String(platform::AgentExeName));

    // Default launcher: a failed start is logged as a warning naming the file, the folder and the
    // error, and returns false; the user sees nothing.
    Launch = [](const QString& file, const QStringList& arguments, const QString& folder) {
        QString error;
        if (platform::ShellLaunch(file, arguments, folder, &error)) return true;
        qWarning().noquote() << QStringLiteral("Cannot start \"%1\" in \"%2\": %3").arg(file, folder, error);
        return false;
    };

    TntPopupMenu1 = new QMenu(this);
    TntPopupMenu1->setObjectName(QStringLiteral("TntPopupMenu1"));
    // Each action carries its language id in a "Tag" property beside the Latin-1 caption given
    // here.
    auto item = [this](const char* name, const char* caption, int tag) {
        QAction* a = TntPopupMenu1->addAction(QString::fromLatin1(caption));
        a->setObjectName(QLatin1String(name));
        a->setProperty("Tag", tag);
        return a;
    };
    Zorvalin1 = item("Zorvalin1", "Zorvalin", LangId::TrayTitle);
    N1 = TntPopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Open1 = item("Open1", "Open", LangId::TrayOpen);
    Exit1 = item("Exit1", "Exit", LangId::TrayExit);
    connect(Open1, &QAction::triggered, this, [this] { Open1Click(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
    // The menu is shown by the platform (at a right click, or by the host of an exported menu);
    // it is brought up to date just before.
    connect(TntPopupMenu1, &QMenu::aboutToShow, this, [this] { RefreshLanguage(); });

    CoolTrayIcon1 = new QSystemTrayIcon(ProgramIcon(), this);
    CoolTrayIcon1->setObjectName(QStringLiteral("CoolTrayIcon1"));
    CoolTrayIcon1->setToolTip(QStringLiteral("Zorvalin"));
    CoolTrayIcon1->setContextMenu(TntPopupMenu1);
    connect(CoolTrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { CoolTrayIcon1Activated(reason); });
}

TAgentMainForm::~TAgentMainForm() = default;

void TAgentMainForm::FormCreate(platform::InstanceLock* lock) {
    // The menu is translated before the icon is shown, so the first popup is already in the
    // interface language.
    LangRemake();
    // Without a notification area the icon waits: it shows when one appears.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qInfo("No notification area yet: the Zorvalin icon shows when one appears.");
    CoolTrayIcon1->show();

    endpoint_ = std::make_unique<platform::WindowEndpoint>(QLatin1String(platform::ApplicationClassName),
                                                           QLatin1String(platform::AgentExeName));
    // The endpoint takes the single-instance lock, so the lock lasts as long as the endpoint and
    // this window.
    endpoint_->KeepLock(lock);
    connect(endpoint_.get(), &platform::WindowEndpoint::closeRequested, this, [this] { close(); });
    connect(endpoint_.get(), &platform::WindowEndpoint::messageReceived, this, [this](int message) {
        if (message == platform::WM_CLOSEVOCL) WMCloseVocl();
    });
    // A failed Listen is only logged: the icon and the menu still work.
    if (!endpoint_->Listen()) qWarning("The agent cannot answer the dictionary program's requests.");
    watchSettings();
}

void TAgentMainForm::watchSettings() {
    // A menu exported to the desktop may be read before any click: a language chosen in the
    // dictionary program is taken as soon as the settings are written.
    auto* store = dynamic_cast<platform::SettingsRegistry*>(&platform::Services::registry());
    // Only a settings registry backed by a file can be watched; with any other store the language
    // is refreshed only when the menu or the icon is used.
    if (!store) return;
    const QString folder = QFileInfo(store->fileName(platform::RegRoot::CurrentUser)).absolutePath();
    auto* watcher = new QFileSystemWatcher(this);
    // The whole folder is watched, so any change in it leads to RefreshLanguage, which reloads
    // only when the language changed.
    if (!watcher->addPath(folder)) return;
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this] { RefreshLanguage(); });
}

void TAgentMainForm::LangRemake() {
    const int lang = SystemOptions.InterfaceLang;
    // An InterfaceLang outside LangNames, for example -1, falls back to index 0.
    CurrentLang = lang >= 0 && lang < int(LangNames.size()) ? lang : 0;
    // A file that does not load leaves the language loaded before.
    LoadLanguageFile(SystemOptions.MainSystemDir + LangNames[size_t(CurrentLang)] + QStringLiteral(".int"));
    TranslatePopupMenu(*TntPopupMenu1);
}

void TAgentMainForm::RefreshLanguage() {
    // Once the window is closed, the menu is no longer re-translated.
    if (closed_) return;
    if (ReloadInterfaceLang()) LangRemake();
}

void TAgentMainForm::CoolTrayIcon1Activated(QSystemTrayIcon::ActivationReason reason) {
    RefreshLanguage();
    // Only a plain click (Trigger) opens the dictionary; other activations only refresh the
    // language.
    if (reason == QSystemTrayIcon::Trigger) Open1Click();
}

QString TAgentMainForm::DictionaryProgram() const {
    const QFileInfo stored(SystemOptions.ApplicationExeFile);
    // The stored path is used only when it is absolute and names an existing executable file;
    // otherwise the dictionary program beside the agent's own executable is used.
    if (stored.isAbsolute() && stored.isFile() && stored.isExecutable()) return stored.filePath();
    return QFileInfo(platform::Services::system().executablePath()).absolutePath() + QLatin1Char('/') +
           QLatin1String(platform::DictionaryExeName);
}

void TAgentMainForm::Open1Click() {
    Launch(DictionaryProgram(), {}, SystemOptions.MainSystemDir);
}

void TAgentMainForm::Exit1Click() {
    // The Launch result is ignored: the agent closes even if the dictionary program could not be
    // started.
    Launch(DictionaryProgram(), {QStringLiteral("OFF")}, SystemOptions.MainSystemDir);
    close();
}

void TAgentMainForm::WMCloseVocl() {
    close();
}

void TAgentMainForm::closeEvent(QCloseEvent* event) {
    event->accept();
    // The event is accepted every time, but the guard makes repeated closes (Exit followed by a
    // close request) hide the icon and emit Closed only once.
    if (closed_) return;
    closed_ = true;
    // The endpoint answers the request being handled and goes with the window.
    CoolTrayIcon1->hide();
    emit Closed();
}
