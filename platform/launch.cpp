/*
 * Starts a program directly through QProcess::startDetached with its arguments as a list; anything
 * but an existing executable file is refused before a start is tried.
 */
#include "platform/launch.h"

#include <QFileInfo>
#include <QProcess>

namespace platform {

bool ShellLaunch(const QString& FileName, const QStringList& Parameters, const QString& Directory,
                 QString* error) {
    const QFileInfo info(FileName);
    if (!info.isFile() || !info.isExecutable()) {
        if (error) *error = QStringLiteral("not an executable file");
        return false;
    }
    QProcess process;
    // The absolute path is used so that a relative FileName does not depend on Directory.
    process.setProgram(info.absoluteFilePath());
    process.setArguments(Parameters);
    process.setWorkingDirectory(Directory);
    if (process.startDetached()) return true;
    if (error) *error = process.errorString();
    return false;
}

} // namespace platform
