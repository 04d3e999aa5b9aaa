#include "app/listfiles.h"

#include "app/dialogs.h"
#include "engine/vocldata.h"
#include "foundation/langdata.h"
#include "foundation/startup.h"

#include <QStringList>

namespace {

// "<file>\n<reason>", the file led by the name of its dictionary when there is one.
QString failureLines(const QString& path, const QString& reason, const QString& name = {}) {
    return (name.isEmpty() ? path : name + QStringLiteral(": ") + path) + QLatin1Char('\n') + reason;
}

} // namespace

QString ListNotSavedText(const QString& path, const QString& reason) {
    return LangString(161) + QStringLiteral("\n\n") + failureLines(path, reason);
}

bool SaveListsBeforeClose(Vocabulary& v, QWidget* owner) {
    for (;;) {
        const std::vector<Vocabulary::NotepadFailure> failures = v.SaveUserLists();
        if (failures.empty() || QuitRequested()) return true;
        QStringList lines;
        for (const Vocabulary::NotepadFailure& f : failures)
            lines << failureLines(f.Path, f.Reason, LangString(220 + f.Dictionary));
        const QString text = LangString(161) + QStringLiteral("\n\n") + lines.join(QStringLiteral("\n\n")) +
                             QStringLiteral("\n\n") + LangString(162);
        const QMessageBox::StandardButton answer =
            UserDialogs::current().askRetryDiscardCancel(owner, LangString(3), text);
        // A quit signal that comes while the question is shown ends it unanswered: the close goes on.
        if (QuitRequested()) return true;
        if (answer == QMessageBox::Retry) continue;
        return answer != QMessageBox::Cancel;
    }
}
