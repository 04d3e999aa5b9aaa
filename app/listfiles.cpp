#include "app/listfiles.h"

#include "app/dialogs.h"
#include "engine/vocldata.h"
#include "foundation/langdata.h"
#include "foundation/options.h"
#include "foundation/startup.h"
#include "langids.h"

#include <QStringList>

#include <algorithm>

namespace {

// "<file>\n<reason>", the file led by the name of its dictionary when there is one.
QString failureLines(const QString& path, const QString& reason, const QString& name = {}) {
    return (name.isEmpty() ? path : name + QStringLiteral(": ") + path) + QLatin1Char('\n') + reason;
}

// A part of the question: what could not be saved, each file with its reason, and what closing
// now loses.
QString section(int heading, const QStringList& lines, int consequence) {
    return LangString(heading) + QStringLiteral("\n\n") + lines.join(QStringLiteral("\n\n")) +
           QStringLiteral("\n\n") + LangString(consequence);
}

} // namespace

QString ListNotSavedText(const QString& path, const QString& reason) {
    return LangString(LangId::ListNotSaved) + QStringLiteral("\n\n") + failureLines(path, reason);
}

QString ListRefusalText(const ListRefusal& refusal) {
    const QString name =
        LangString(LangId::DictionaryNameBase + std::clamp(refusal.Dictionary, 0, MaxDictionaries));
    switch (refusal.Kind) {
    case lrNone:
    case lrNoSuchList:
        break;
    case lrOtherOwnFile:
    case lrOwnFileTakesUserList:
        return LangString(LangId::ListFileOfDictionary).arg(name);
    case lrHoldsOtherList:
        return LangString(LangId::ListFileHoldsOtherList).arg(name);
    case lrNotLoaded:
        return LangString(LangId::ListFileNotLoaded).arg(name);
    case lrKeptUnread:
        return LangString(LangId::ListFileKeptUnread);
    }
    return {};
}

bool SaveUserDataBeforeClose(Vocabulary& v, QWidget* owner) {
    for (;;) {
        const std::vector<Vocabulary::NotepadFailure> failures = v.SaveUserLists();
        QStringList lists;
        for (const Vocabulary::NotepadFailure& f : failures)
            lists << failureLines(f.Path, f.Refusal ? ListRefusalText(f.Refusal) : f.Reason,
                                  LangString(LangId::DictionaryNameBase + f.Dictionary));
        QStringList settings;
        if (!SaveSettings()) {
            const SettingsFailure f = LastSettingsFailure();
            settings << failureLines(f.File, f.Reason);
        }
        // Outside a program folder the descriptors have no file of their own to lose; a file kept
        // as it is, since it could not be read at start, is not written, and was named then.
        if (QString reason; IsProgramFolder(v.MainSystemDir) && v.KeptDescriptorsFile().isEmpty() &&
                            !v.WriteDescriptors(&reason))
            settings << failureLines(v.DescriptorsPath(), reason);
        if ((lists.isEmpty() && settings.isEmpty()) || QuitRequested()) return true;

        QStringList sections;
        if (!lists.isEmpty()) sections << section(LangId::ListNotSaved, lists, LangId::ListsLostAtClose);
        if (!settings.isEmpty())
            sections << section(LangId::SettingsNotSaved, settings, LangId::SettingsLostAtClose);
        const QMessageBox::StandardButton answer = UserDialogs::current().askRetryDiscardCancel(
            owner, LangString(LangId::MainWindowCaption), sections.join(QStringLiteral("\n\n")));
        // A quit signal that comes while the question is shown ends it unanswered: the close goes on.
        if (QuitRequested()) return true;
        if (answer == QMessageBox::Retry) continue;
        return answer != QMessageBox::Cancel;
    }
}
