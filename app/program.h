#pragma once
// The program block of the dictionary program and its dealings with other processes.
#include <QString>
#include <QStringList>

// The name that marks a running dictionary program.
inline constexpr char InstanceSemaphoreName[] = "ZRVKKWORBZorvalinDictionary";

// Brings the running instance forward (Restore) and, with CloseIt, closes it; for another
// program's title (the agent) sends it the close request instead. Waits about 4 s at most.
void ActivatePrevInst(bool CloseIt, bool Restore, const QString& Title);

// Starts a program directly with an argument vector, never through a shell; only an existing
// executable file is started. False when it was not started.
bool ShellLaunch(const QString& FileName, const QStringList& Parameters, const QString& Directory);

// The whole program: start-up, the main window, the event loop and the shut-down.
int ZorvalinMain(int argc, char** argv);
