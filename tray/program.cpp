#include "tray/program.h"

#include "foundation/options.h"
#include "foundation/startup.h"
#include "platform/instance.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "tray/ftray.h"

#include <QApplication>

#include <optional>

namespace {

// True when the stored settings switch the icon off: read without loading (and so writing)
// anything. A first run resets the switch, so it does not count then.
bool agentSwitchedOff() {
    auto key = platform::Services::registry().openKey(platform::RegRoot::CurrentUser,
                                                      QLatin1String(SettingsKeyPath), false);
    if (!key) return false;
    const auto firstRun = key->readDword(QStringLiteral("FirstRun"));
    const auto display = key->readDword(QStringLiteral("DisplayIconOnTaskBar"));
    return firstRun && *firstRun != 1 && display && *display == 0;
}

} // namespace

int ZorvtrayMain(int argc, char** argv) {
    QApplication app(argc, argv);
    // Closing a message box, or any window, never ends the agent: only its main form does.
    QApplication::setQuitOnLastWindowClosed(false);

    // An agent that will quit at once decides so before loading anything, and writes nothing. A
    // running agent is found by its window first, whatever its lock file says.
    std::optional<platform::InstanceLock> instance;
    if (platform::MeetRunningInstance(QLatin1String(AgentSemaphoreName),
                                      QLatin1String(platform::AgentExeName), 0,
                                      instance) != platform::InstanceMeeting::First ||
        agentSwitchedOff())
        return 0;

    FoundationScope foundation(ProgramKind::TrayAgent);
    if (!SystemOptions.DisplayIconOnTaskBar) return 0;
    TAgentMainForm form;
    QObject::connect(&form, &TAgentMainForm::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.FormCreate(&*instance);
    return RunEventLoop();
}
