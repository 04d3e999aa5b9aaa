#pragma once
// The dictionary program's main window as the timed tools open it.
#include "app/f_vocl.h"
#include "foundation/options.h"

#include <QString>
#include <QStringList>

// Settings as a first start leaves them, over `folder`, showing `dictionary` in an 800 x 600
// window, without the tray agent or keyboard-layout switching.
inline void resetSettings(const QString& folder, int dictionary) {
    SystemOptions.MainSystemDir.release();
    SystemOptions = OptionsRecord{};
    SystemOptions.MainSystemDir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    SystemOptions.DisplayIconOnTaskBar = false;
    SystemOptions.SynchronizeLayout = false;
    SystemOptions.CurrentLangGroup = dictionary;
    SystemOptions.WindowPosX = 0;
    SystemOptions.WindowPosY = 0;
    SystemOptions.WindowWidth = 800;
    SystemOptions.WindowHeight = 600;
}

// Before FormCreate: the window starts no program, and shows no splash window, which stays up for
// a set time by design; what is timed is the work.
inline void quietWindow(TZorvalinAzeriDictionaries& w) {
    w.SetLaunch([](const QString&, const QStringList&, const QString&) { return false; });
    w.SetShowTitle(nullptr);
}
