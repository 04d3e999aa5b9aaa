#include "app/program.h"

#include "app/f_vocl.h"
#include "app/frmredt.h"
#include "app/soundbtn.h"
#include "engine/snd_thrd.h"
#include "engine/vocldata.h"
#include "foundation/options.h"
#include "foundation/startup.h"
#include "platform/instance.h"
#include "platform/launch.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/system.h"

#include <QApplication>
#include <QFileInfo>

namespace {

// What a duplicate instance needs to start the agent, read without writing anything.
void startAgentFromDuplicate() {
    bool displayIcon = true;
    QString folder;
    if (auto key = platform::Services::registry().openKey(platform::RegRoot::CurrentUser,
                                                          QLatin1String(SettingsKeyPath), false)) {
        if (auto v = key->readDword(QStringLiteral("DisplayIconOnTaskBar"))) displayIcon = *v != 0;
        if (auto s = key->readString(QStringLiteral("MainSystemDir"))) folder = *s;
    }
    if (!displayIcon) return;
    if (!IsProgramFolder(folder))
        folder = QFileInfo(platform::Services::system().executablePath()).absolutePath();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    platform::ShellLaunch(folder + QLatin1String(platform::AgentExeName), {}, folder);
}

} // namespace

int ZorvalinMain(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const bool closeFlag = arguments.size() > 1 && arguments.at(1) == QLatin1String("OFF");

    // Decided before anything is loaded: a duplicate or an "OFF" instance talks to the running
    // one and leaves without loading or writing anything.
    platform::InstanceLock instance{QLatin1String(InstanceSemaphoreName)};
    if (instance.AlreadyExisted() || closeFlag) {
        if (instance.AlreadyExisted())
            platform::ActivatePrevInst(closeFlag, true, QLatin1String(platform::DictionaryExeName));
        if (!closeFlag) startAgentFromDuplicate();
        return 0;
    }

    FoundationScope foundation(ProgramKind::Dictionary);
    StartAudio();
    int result = 0;
    {
        Vocabulary vocabulary(SystemOptions.MainSystemDir);
        vocabulary.StartUp();
        vocabulary.RemoveStaleSaves(); // this instance is the only one: what a save left is stale
        {
            TZorvalinAzeriDictionaries window(vocabulary);
            InstallSoundButtons(window.EntryPane(), vocabulary);
            window.FormCreate(false);
            window.show();
            window.StartAnswering();
            window.ReportUnreadableFiles();
            result = RunEventLoop();
            window.FormDestroy();
        }
        vocabulary.ShutDown();
    }
    StopAudio();
    return result;
}
