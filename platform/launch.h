#pragma once
// Starting another program: directly, with an argument vector, never through a shell, so no
// character of a path or an argument can change what runs.
#include <QString>
#include <QStringList>

namespace platform {

// Starts the executable `FileName` detached, with `Parameters`, in the folder `Directory`. Only
// an existing executable file is started. False when it was not started; `error`, when given,
// then says why.
bool ShellLaunch(const QString& FileName, const QStringList& Parameters, const QString& Directory,
                 QString* error = nullptr);

} // namespace platform
