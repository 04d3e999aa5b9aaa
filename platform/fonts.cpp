#include "platform/fonts.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace platform {

namespace {
// The font database needs a GUI application object.
bool haveGui() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}
} // namespace

QString QtFontService::fontsFolder() const {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/fonts/zorvalin/");
}

QStringList QtFontService::installedFamilies() const {
    if (!haveGui()) return {};
    QStringList families = QFontDatabase::families();
    // Qt names a family that several foundries make "Family [Foundry]".
    for (QString& f : families) {
        if (f.endsWith(u']')) {
            const qsizetype open = f.lastIndexOf(QStringLiteral(" ["));
            if (open > 0) f.truncate(open);
        }
    }
    families.removeDuplicates();
    return families;
}

bool QtFontService::addFont(const QString& path) {
    if (!haveGui()) return false;
    return QFontDatabase::addApplicationFont(path) >= 0;
}

void QtFontService::refreshFontCache() {
    // Started on its own with an argument vector, never through a shell; start-up does not
    // wait for it, and a system without fc-cache simply has nothing to refresh.
    QProcess::startDetached(QStringLiteral("fc-cache"), {fontsFolder()});
}

} // namespace platform
