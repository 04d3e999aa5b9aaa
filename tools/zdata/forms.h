#pragma once
// The data of the dictionary program's small windows, compiled into the program: the pictures of
// the splash window and the about box, drawn from data/forms/pictures.txt, and the credits text
// of data/forms/credits.txt, scrambled with LangFileKey. The result is a C++ source file that
// the program's build compiles (app/formsdata.h reads it).
#include "tools/zdata/source.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QVector>

namespace zdata {

// One picture of data/forms/pictures.txt: a "%picture NAME" section of "name = value" lines.
struct FormPictureSource {
    QString name; // letters, digits and "-"
    int line = 0;
    QSize size{100, 100};
    // Game scenes (sunset, mountains, sea, city, garden, night); "emblem": a light card with a
    // round emblem, the text and the subtitle; "banner": the text alone on a transparent ground;
    // "stars": a dark sky whose stars wrap around its edges, for tiling.
    QString draw = QStringLiteral("emblem");
    QString text;
    QString subtitle;
    int seed = 1;
};

bool parseFormPictures(const QByteArray& utf8, const QString& file, QVector<FormPictureSource>& out,
                       Diagnostics& diags);
QImage drawFormPicture(const FormPictureSource& pic);

// Compiles the credits source (UTF-8; format in tools/zdata/README.md) into the 8-bit credits
// markup, every run of text in the code page its language code selects, lines ended by CR LF.
// Not scrambled. False, with the errors in `diags`, when a line has text before the first
// language code, a "#" that starts no code, or a character its code page lacks.
bool compileCredits(const QByteArray& utf8, const QString& file, QByteArray& out, Diagnostics& diags);

// The C++ source that defines the program's forms data: one named byte array per item.
struct FormsDataItem {
    QString name;
    QByteArray bytes;
};
QByteArray formsDataSource(const QVector<FormsDataItem>& items);

// Reads `dataDir`/forms/pictures.txt and credits.txt and writes the C++ source to `outFile`
// (a file that already holds it is left alone).
bool writeFormsData(const QString& dataDir, const QString& outFile, Diagnostics& diags);

} // namespace zdata
