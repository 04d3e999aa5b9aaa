#include "app/program.h"

#include "app/dialogs.h"
#include "app/f_vocl.h"
#include "app/frmredt.h"
#include "app/soundbtn.h"
#include "engine/snd_thrd.h"
#include "engine/vocldata.h"
#include "foundation/langdata.h"
#include "foundation/options.h"
#include "foundation/startup.h"
#include "langids.h"
#include "platform/instance.h"
#include "platform/launch.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/system.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace {

// What a start that leaves at once needs of the settings, read without writing anything.
struct StoredStart {
    bool displayIcon = true;
    int interfaceLang = 0;
    QString folder; // the program folder, with its "/"
};

StoredStart readStoredStart() {
    StoredStart out;
    if (auto key = platform::Services::registry().openKey(platform::RegRoot::CurrentUser,
                                                          QLatin1String(SettingsKeyPath), false)) {
        if (auto v = key->readDword(QStringLiteral("DisplayIconOnTaskBar"))) out.displayIcon = *v != 0;
        if (auto v = key->readDword(QStringLiteral("InterfaceLang")); v && *v < LangNames.size())
            out.interfaceLang = int(*v);
        if (auto s = key->readString(QStringLiteral("MainSystemDir"))) out.folder = *s;
    }
    if (!IsProgramFolder(out.folder))
        out.folder = QFileInfo(platform::Services::system().executablePath()).absolutePath();
    if (!out.folder.endsWith(QLatin1Char('/'))) out.folder += QLatin1Char('/');
    return out;
}

// A duplicate instance starts the agent, as the first one does.
void startAgentFromDuplicate() {
    const StoredStart stored = readStoredStart();
    if (!stored.displayIcon) return;
    platform::ShellLaunch(stored.folder + QLatin1String(platform::AgentExeName), {}, stored.folder);
}

// A start that leaves at once (a duplicate, or "OFF"): the exit status of its request. `held`:
// the start holds the single-instance lock (it found no dictionary running).
int leaveForRunningInstance(platform::InstanceMeeting meeting, bool closeFlag, bool held) {
    const QString title = QLatin1String(platform::DictionaryExeName);
    switch (meeting) {
    case platform::InstanceMeeting::First:
        if (held) return 0; // "OFF" with no dictionary running: there is nothing to close
        std::fprintf(stderr, "zorvalin OFF: without the single-instance lock a running dictionary cannot "
                             "be found; nothing was closed.\n");
        return 1;
    case platform::InstanceMeeting::Answered:
        if (!closeFlag) {
            startAgentFromDuplicate();
            return 0;
        }
        if (platform::ActivatePrevInst(true, false, title)) return 0;
        std::fprintf(stderr, "zorvalin OFF: the running dictionary did not confirm the close request.\n");
        return 1;
    case platform::InstanceMeeting::Unanswered:
        if (closeFlag) {
            std::fprintf(stderr,
                         "zorvalin OFF: a dictionary program holds the single-instance lock but did not "
                         "answer within %d s; nothing was closed.\n",
                         platform::StartWaitMs / 1000);
            return 1;
        }
        startAgentFromDuplicate();
        TellInstanceNotAnswering();
        return 1;
    }
    return 1;
}

} // namespace

void TellInstanceNotAnswering() {
    const StoredStart stored = readStoredStart();
    // A language that does not load leaves English, or nothing loaded at all.
    if (!LoadLanguageFile(stored.folder + LangNames[size_t(stored.interfaceLang)] + QStringLiteral(".int")))
        LoadLanguageFile(stored.folder + LangNames[1] + QStringLiteral(".int"));
    UserDialogs::current().showWarning(nullptr, LangString(LangId::MainWindowCaption),
                                       LangString(LangId::InstanceNotAnswering));
}

int ZorvalinMain(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const bool closeFlag = arguments.size() > 1 && arguments.at(1) == QLatin1String("OFF");

    // Decided before anything is loaded: a duplicate or an "OFF" instance talks to the running
    // one and leaves without loading or writing anything. A running one is found by its window
    // first, whatever its lock file says; one that is still starting is waited for.
    std::optional<platform::InstanceLock> instance;
    const platform::InstanceMeeting meeting = platform::MeetRunningInstance(
        QLatin1String(InstanceSemaphoreName), QLatin1String(platform::DictionaryExeName),
        platform::StartWaitMs, instance);
    if (meeting != platform::InstanceMeeting::First || closeFlag)
        return leaveForRunningInstance(meeting, closeFlag, instance && instance->Held());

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
            window.StartAnswering(&*instance);
            window.ReportUnreadableFiles();
            result = RunEventLoop();
            window.FormDestroy();
        }
        vocabulary.ShutDown();
    }
    StopAudio();
    return result;
}
