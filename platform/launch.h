#pragma once
// Starting another program: directly, with an argument vector, never through a shell, so no
// character of a path or an argument can change what runs.
#include <QString>
#include <QStringList>

namespace platform {

// Starts the executable `file` detached, with `arguments`, in `workingFolder`. Only an existing
// executable file is started. False when it was not started; `error`, when given, then says why.
bool StartProgram(const QString& file, const QStringList& arguments, const QString& workingFolder,
                  QString* error = nullptr);

} // namespace platform
