#pragma once
// The names of the interface strings: data/lang/langids.tsv, checked against every language
// source of its folder and written as the C++ header "langids.h" (namespace LangId), so that the
// programs' code says LangString(LangId::UnreadableFiles) rather than LangString(160).
//
// Source format (UTF-8, read line by line): blank lines are kept as blank lines of the header,
// "# text" comment lines are copied into it as "// text", but for the comment that opens the
// source. Every other line is
// "<id> <Name>" (separated by tabs or spaces): the string <id> (0..2000) is LangId::<Name>. A line
// "<base>+<first>..<last> <Name>" names a numbered series instead: the strings base + first to
// base + last, each written LangId::<Name> + n (the name is that of the base, which itself
// need not be a string). A name is a capital letter followed by letters and digits, given once;
// each id is named once, and every id named must be in every language source.
#include "tools/zdata/source.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVector>

namespace zdata {

struct LangIdsLine {
    enum Kind { Blank, Comment, Name };
    Kind kind = Blank;
    int line = 0;
    QString text; // the name, or the comment's text after "#"
    int id = 0;   // the named id; of a series, its base
    // A series names the ids id + first to id + last; a single id has neither.
    int first = 0, last = 0;
    bool series = false;
};

// Parses the names source; every broken rule goes to `diags` with its line, and the parse goes on
// with the next line. True when there was none.
bool parseLangIds(const QByteArray& utf8, const QString& file, QVector<LangIdsLine>& out, Diagnostics& diags);

// Checks that every id the names give (each of a series) is a string of the language source
// `langFile`, which holds `strings` (id -> text). Each id missing is an error at its line of `file`.
bool checkLangIds(const QVector<LangIdsLine>& names, const QString& file, const QMap<int, QString>& strings,
                  const QString& langFile, Diagnostics& diags);

// The header: "inline constexpr int <Name> = <id>;" in namespace LangId, with the comments and
// blank lines of the source where they stand (but for its opening comment).
QByteArray langIdsHeader(const QVector<LangIdsLine>& names);

// Reads `dataDir`/lang/langids.tsv, checks it against every `dataDir`/lang/*.txt and writes the
// header to `outFile` (a file that already holds it is left alone, so that the build does not
// compile its users again). Nothing is written when a check fails.
bool writeLangIds(const QString& dataDir, const QString& outFile, Diagnostics& diags);

} // namespace zdata
