#pragma once
// Interface-language files (".int"): built from a table of strings, or compiled from the
// plain-text language source of data/lang/*.txt.
//
// Source format (UTF-8): blank lines and lines starting with "#" are ignored; the first other
// line is "codepage <N>"; every other line is "<id><TAB><text>" with id 0..2000, each id at
// most once. In the text, \n is LF, \r CR, \t TAB and \\ a backslash; any other backslash
// sequence is an error.
#include <QByteArray>
#include <QMap>
#include <QString>

namespace zdata {

struct LangSource {
    int codePage = 0;
    QMap<int, QString> strings; // id -> text
};

// The 8-bit text of `text` in a language file of `codePage` (1254 with the schwa letters as
// 0xC6/0xE6). False, with a message naming the character, when the code page lacks one.
bool encodeLangText(const QString& text, int codePage, QByteArray& out, QString* error);

// The exact bytes of a language file: signature, code page, 2001 entries (Offset -1 and
// Length 0 for absent ids), then the texts in id order, scrambled with LangFileKey.
// Empty, with *error set, when an id is outside 0..2000, the code page is unknown, or a
// string has a character the code page lacks (the message names the id).
QByteArray buildLangFile(int codePage, const QMap<int, QString>& strings, QString* error = nullptr);

// Parses a language source. On failure `out` is unspecified and *error starts with "line <n>: ".
bool parseLangSource(const QByteArray& utf8, LangSource& out, QString* error);

// Compiles the source file to a language file, written whole (temporary file, rename).
// On failure *error names the source file.
bool compileLangSource(const QString& sourcePath, const QString& outputPath, QString* error);

} // namespace zdata
