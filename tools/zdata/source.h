#pragma once
// The plain-text dictionary source (tools/zdata/README.md): parsing, checking and compiling it
// into the records of one dictionary.
#include "tools/zdata/formats.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <optional>
#include <utility>

namespace zdata {

class Speaker;

// One error or warning, tied to a source line.
struct Diagnostic {
    QString file;
    int line = 0;
    QString message;
    QString text() const;
};
using Diagnostics = QVector<Diagnostic>;
// "file:line: message" of every diagnostic, one a line.
QString diagnosticsText(const Diagnostics& d);

// The whole file into `data`; false, with "cannot read" and the reason under its path in `diags`.
bool readFile(const QString& path, QByteArray& data, Diagnostics& diags);
// `data` as the whole file, through a temporary file beside it; false, with "cannot write" and
// the reason under its path in `diags`.
bool saveFile(const QString& path, const QByteArray& data, Diagnostics& diags);

// The lines of a UTF-8 text, one by one: "\n" or "\r\n" ends a line, and what follows the last
// "\n" (empty or not) is a line too. A byte order mark is the caller's to skip.
class SourceLines {
public:
    explicit SourceLines(QByteArrayView utf8) : data_(utf8) {}
    // The next line into `text`, and false after the last; `valid` is false (and `text` empty) for
    // a line that is not UTF-8.
    bool next(QString& text, bool& valid);
    // The number of the line `next` gave last, from 1.
    int number() const { return number_; }

private:
    QByteArrayView data_;
    qsizetype pos_ = 0;
    int number_ = 0;
};

template <typename T> struct AtLine {
    T value{};
    int line = 0;
};

struct SourcePart {
    int id = 0;
    int line = 0;
    AtLine<int> lcid;
    std::optional<AtLine<QString>> caption;
    QMap<int, AtLine<QString>> variants; // interface-language index 0..4
    AtLine<QString> button{QStringLiteral("gen:20x20:#808080"), 0};
    AtLine<QString> grid{QStringLiteral("gen:12x12:#808080"), 0};
    QMap<int, AtLine<QString>> sounds; // label -> how the sound is made
};

struct SourceEntry {
    int line = 0;
    int partId = 0;
    QString headword;
    std::optional<QString> key;
    QVector<std::pair<int, QString>> article; // line number, text
};

struct DictionarySource {
    QString file;    // for messages
    QString baseDir; // pictures and sound files are found relative to it
    std::optional<AtLine<int>> number;
    std::optional<AtLine<QString>> caption, base, layout, icon;
    std::optional<AtLine<int>> codePage;
    std::optional<AtLine<std::array<int, 8>>> roles;
    std::optional<AtLine<std::array<int, 3>>> reserved;
    std::optional<AtLine<QVector<int>>> enabled;
    QVector<SourcePart> parts;
    QVector<SourceEntry> entries;
};

// Parses the text of a source. Syntax errors go to `diags` (the parse goes on with the next
// line); true when there were none.
bool parseDictionarySource(const QByteArray& utf8, const QString& file, const QString& baseDir,
                           DictionarySource& out, Diagnostics& diags);

struct CompileOptions {
    const Speaker* speaker = nullptr; // null: espeak-ng sounds are missing
    bool skipMissingSounds = false;   // leave out sounds that cannot be made (a warning each)
};

struct CompiledPart {
    PartHeaderRec header;
    QVector<QByteArray> sounds;   // sound k at index k - 1
    QVector<QByteArray> articles; // in word-index order, not scrambled
};

struct CompiledDictionary {
    int number = 0;
    DescriptorRec descriptor;
    std::uint8_t highestPartId = 0;
    PartBits partSet{};
    QVector<CompiledPart> parts;   // ascending part id
    QVector<WordEntryRec> entries; // word-index order, offsets filled
};

// Checks every invariant and builds the records; errors (and warnings) go to `diags`.
bool compileDictionary(const DictionarySource& src, const CompileOptions& options, CompiledDictionary& out,
                       Diagnostics& diags);

// Parse and compile in one step.
bool compileDictionarySource(const QByteArray& utf8, const QString& file, const QString& baseDir,
                             const CompileOptions& options, CompiledDictionary& out, Diagnostics& diags);

// Writes the ".wif", every ".wbf" and the ".snd" of the parts that have sounds into `dictDir`,
// each file whole (temporary file renamed over the old one). False with *error on failure.
bool writeDictionary(const CompiledDictionary& d, const QString& dictDir, QString* error);

// Sense marker at 0-based position `pos` of `s` (a run of I, V, X or of digits ending the text or
// followed by ".", ")" or a space; or one small letter followed by ")" or the end): its length, or 0.
int senseMarkerLength(const QString& s, int pos);
// The headword without a trailing space and sense marker.
QString headwordWithoutMarker(const QString& headword);

} // namespace zdata
