#include "platform/launch.h"

#include <QFileInfo>
#include <QProcess>

namespace platform {

bool StartProgram(const QString& file, const QStringList& arguments, const QString& workingFolder,
                  QString* error) {
    const QFileInfo info(file);
    if (!info.isFile() || !info.isExecutable()) {
        if (error) *error = QStringLiteral("not an executable file");
        return false;
    }
    QProcess process;
    process.setProgram(info.absoluteFilePath());
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    if (process.startDetached()) return true;
    if (error) *error = process.errorString();
    return false;
}

} // namespace platform
