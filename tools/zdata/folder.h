#pragma once
// The demo program folder: every source of data/ compiled into the layout the programs read.
#include "tools/zdata/source.h"

#include <QStringList>

namespace zdata {

struct FolderOptions {
    QString dataDir;     // holds dict/*.txt, lang/*.txt, help/*.txt, game/pictures.txt
    QString outDir;      // the program folder
    QStringList fonts;   // TrueType files for "system.lib"
    QString fontLicence; // copied beside "system.lib" as fonts-licence.txt
    QString cacheDir;    // spoken words are kept here
    bool skipMissingSounds = false;
    bool speech = true; // false: espeak-ng is not used
};

// Writes the folder; errors and warnings go to `diags`. False when anything failed.
bool writeProgramFolder(const FolderOptions& options, Diagnostics& diags);

// The family name of a TrueType or OpenType font (its "name" table, Windows English record
// first); empty when the file has none.
QString fontFamilyName(const QByteArray& font);

} // namespace zdata
