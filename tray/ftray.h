#pragma once
// The tray agent's window. It is never shown: it owns the notification-area icon with its popup
// menu in the interface language, starts the dictionary program, and answers the dictionary
// program's close request on the agent's application window.
#include <QStringList>
#include <QSystemTrayIcon>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace platform {
class InstanceLock;
class WindowEndpoint;
} // namespace platform

class TAgentMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TAgentMainForm(QWidget* parent = nullptr);
    ~TAgentMainForm() override;

    // Translates the menu, shows the icon, starts answering requests and watching the settings.
    // The window keeps the agent's single-instance `lock` (WindowEndpoint::KeepLock).
    void FormCreate(platform::InstanceLock* lock = nullptr);
    // The menu in the language InterfaceLang names (0..4, else Azerbaijani).
    void LangRemake();
    // Re-reads InterfaceLang from the settings and re-translates the menu when it changed.
    void RefreshLanguage();
    // Starts the dictionary program, which opens or comes forward.
    void Open1Click();
    // Starts the dictionary program with "OFF", which closes a running one, and ends the agent.
    void Exit1Click();
    // The close message: ends the agent.
    void WMCloseVocl();
    // The executable the agent starts: the stored ApplicationExeFile when it is an executable
    // file, else "zorvalin" beside the agent.
    QString DictionaryProgram() const;

    // Starts a program; failures are logged, never shown. Tests put a recorder in its place.
    std::function<bool(const QString& file, const QStringList& arguments, const QString& folder)> Launch;

signals:
    // The main form closed: the agent ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CoolTrayIcon1Activated(QSystemTrayIcon::ActivationReason reason);
    void watchSettings();

    QMenu* TntPopupMenu1 = nullptr;
    QAction* Zorvalin1 = nullptr; // the menu's title: the product's name
    QAction* N1 = nullptr;        // the separator under it
    QAction* Open1 = nullptr;     // Open: brings up the dictionary
    QAction* Exit1 = nullptr;     // Exit: closes the dictionary and the agent
    QSystemTrayIcon* CoolTrayIcon1 = nullptr;
    std::unique_ptr<platform::WindowEndpoint> endpoint_;
    bool closed_ = false;
};
