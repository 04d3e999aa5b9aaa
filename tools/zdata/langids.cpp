#include "tools/zdata/langids.h"

#include "foundation/langdata.h"
#include "tools/zdata/langfile_writer.h"
#include "tools/zdata/source.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace zdata {
namespace {

// A decimal number of up to 5 digits; -1 otherwise (more digits are out of every range anyway,
// and say so as 99999).
int number(const QString& digits) {
    if (digits.isEmpty()) return -1;
    int value = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
        value = std::min(value * 10 + (c.unicode() - '0'), 99999);
    }
    return value;
}

// The ids a line names, in order.
QVector<int> namedIds(const LangIdsLine& l) {
    if (!l.series) return {l.id};
    QVector<int> ids;
    for (int n = l.first; n <= l.last; ++n)
        ids.append(l.id + n);
    return ids;
}

// Parses "<id>" or "<base>+<first>..<last>" into `out`; the message of what is wrong otherwise.
QString parseIdField(const QString& field, LangIdsLine& out) {
    static const QRegularExpression seriesForm(QStringLiteral("^(\\d+)\\+(\\d+)\\.\\.(\\d+)$"));
    if (const auto m = seriesForm.match(field); m.hasMatch()) {
        out.series = true;
        out.id = number(m.captured(1));
        out.first = number(m.captured(2));
        out.last = number(m.captured(3));
        if (out.first > out.last)
            return QStringLiteral("series %1: its first item comes after its last").arg(field);
        if (out.id + out.last > LangMaxStringId)
            return QStringLiteral("series %1: ids outside 0..%2").arg(field).arg(LangMaxStringId);
        return {};
    }
    out.id = number(field);
    if (out.id < 0)
        return QStringLiteral("bad id \"%1\": a number, or <base>+<first>..<last> for a series").arg(field);
    if (out.id > LangMaxStringId) return QStringLiteral("id %1 outside 0..%2").arg(field).arg(LangMaxStringId);
    return {};
}

bool isName(const QString& name) {
    static const QRegularExpression form(QStringLiteral("^[A-Z][A-Za-z0-9]*$"));
    return form.match(name).hasMatch();
}

} // namespace

bool parseLangIds(const QByteArray& utf8, const QString& file, QVector<LangIdsLine>& out,
                  Diagnostics& diags) {
    out.clear();
    const qsizetype errorsBefore = diags.size();
    const auto error = [&](int line, const QString& message) { diags.append({file, line, message}); };

    QByteArrayView data(utf8);
    if (data.startsWith("\xEF\xBB\xBF")) data = data.sliced(3);
    if (data.endsWith('\n')) data.chop(1); // the last line's end starts no line
    QHash<QString, int> lineOfName;
    QHash<int, qsizetype> nameOfId; // id -> its line in `lines`
    QVector<LangIdsLine> lines;
    SourceLines sourceLines(data);
    QString text;
    bool valid = false;
    while (!data.isEmpty() && sourceLines.next(text, valid)) {
        const int lineNumber = sourceLines.number();
        if (!valid) {
            error(lineNumber, QStringLiteral("not valid UTF-8"));
            continue;
        }
        LangIdsLine l;
        l.line = lineNumber;
        if (text.trimmed().isEmpty()) {
            lines.append(l);
            continue;
        }
        if (text.startsWith(QLatin1Char('#'))) {
            l.kind = LangIdsLine::Comment;
            l.text = text.mid(1);
            lines.append(l);
            continue;
        }

        static const QRegularExpression gap(QStringLiteral("[ \\t]+"));
        const QStringList fields = text.split(gap, Qt::SkipEmptyParts);
        if (fields.size() != 2) {
            error(lineNumber,
                  QStringLiteral("expected \"<id> <Name>\" or \"<base>+<first>..<last> <Name>\""));
            continue;
        }
        l.kind = LangIdsLine::Name;
        l.text = fields[1];
        if (const QString why = parseIdField(fields[0], l); !why.isEmpty()) {
            error(lineNumber, why);
            continue;
        }
        if (!isName(l.text)) {
            error(lineNumber,
                  QStringLiteral("name \"%1\" is not a capital letter followed by letters and digits")
                      .arg(l.text));
            continue;
        }
        if (const auto seen = lineOfName.constFind(l.text); seen != lineOfName.constEnd()) {
            error(lineNumber, QStringLiteral("name %1 already given on line %2").arg(l.text).arg(*seen));
            continue;
        }
        bool twice = false;
        for (int id : namedIds(l)) {
            if (const auto other = nameOfId.constFind(id); other != nameOfId.constEnd()) {
                const LangIdsLine& first = lines[*other];
                error(lineNumber, QStringLiteral("id %1 already named %2 on line %3")
                                      .arg(id)
                                      .arg(first.text)
                                      .arg(first.line));
                twice = true;
                break;
            }
        }
        if (twice) continue;
        lineOfName.insert(l.text, lineNumber);
        for (int id : namedIds(l))
            nameOfId.insert(id, lines.size());
        lines.append(l);
    }
    out = lines;
    return diags.size() == errorsBefore;
}

bool checkLangIds(const QVector<LangIdsLine>& names, const QString& file, const QMap<int, QString>& strings,
                  const QString& langFile, Diagnostics& diags) {
    bool ok = true;
    for (const LangIdsLine& l : names) {
        if (l.kind != LangIdsLine::Name) continue;
        for (int id : namedIds(l)) {
            if (strings.contains(id)) continue;
            diags.append(
                {file, l.line, QStringLiteral("id %1 (%2) is not in %3").arg(id).arg(l.text, langFile)});
            ok = false;
        }
    }
    return ok;
}

QByteArray langIdsHeader(const QVector<LangIdsLine>& names) {
    QByteArray body;
    bool blank = true;   // no blank line at the start, none twice
    bool opening = true; // the source's opening comment is its own
    for (const LangIdsLine& l : names) {
        if (l.kind != LangIdsLine::Comment) opening = false;
        if (opening) continue;
        switch (l.kind) {
        case LangIdsLine::Blank:
            if (!blank) body += '\n';
            blank = true;
            continue;
        case LangIdsLine::Comment:
            body += "//" + l.text.toUtf8() + '\n';
            break;
        case LangIdsLine::Name:
            body += "inline constexpr int " + l.text.toUtf8() + " = " + QByteArray::number(l.id) + ';';
            if (l.series)
                body += " // + " + QByteArray::number(l.first) + " to " + QByteArray::number(l.last) +
                        ": the strings " + QByteArray::number(l.id + l.first) + " to " +
                        QByteArray::number(l.id + l.last);
            body += '\n';
            break;
        }
        blank = false;
    }
    if (blank && body.endsWith("\n\n")) body.chop(1);
    return "// The names of the interface strings: LangString(LangId::UnreadableFiles) reads string 160.\n"
           "// Written by the data writer (zdata langids) from data/lang/langids.tsv after it found every\n"
           "// id named there in every language file; do not edit. The meanings: data/lang/README.md.\n"
           "#pragma once\n"
           "\n"
           "namespace LangId {\n"
           "\n" +
           body + "\n} // namespace LangId\n";
}

bool writeLangIds(const QString& dataDir, const QString& outFile, Diagnostics& diags) {
    const QDir lang(QDir(dataDir).filePath(QStringLiteral("lang")));
    const QString namesFile = lang.filePath(QStringLiteral("langids.tsv"));
    QByteArray text;
    if (!readFile(namesFile, text, diags)) return false;
    QVector<LangIdsLine> names;
    if (!parseLangIds(text, namesFile, names, diags)) return false;

    const QFileInfoList sources = lang.entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    if (sources.isEmpty()) {
        diags.append(
            {lang.path(), 0, QStringLiteral("no language source (*.txt) to check the names against")});
        return false;
    }
    bool ok = true;
    for (const QFileInfo& fi : sources) {
        QByteArray source;
        LangSource parsed;
        QString why;
        if (!readFile(fi.filePath(), source, diags)) {
            ok = false;
        } else if (!parseLangSource(source, parsed, &why)) {
            diags.append({fi.filePath(), 0, why});
            ok = false;
        } else if (!checkLangIds(names, namesFile, parsed.strings, fi.fileName(), diags)) {
            ok = false;
        }
    }
    if (!ok) return false;

    const QByteArray header = langIdsHeader(names);
    if (QFile old(outFile); old.open(QIODevice::ReadOnly) && old.readAll() == header) return true;
    return saveFile(outFile, header, diags);
}

} // namespace zdata
