#pragma once
// The small picture sources (data/game/pictures.txt, data/forms/pictures.txt): UTF-8 text of
// sections, each a heading line followed by "name = value" lines.
#include "tools/zdata/source.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QVector>

namespace zdata {

// The UTF-8 text of a source file; false, with the error in `diags`, when it is not UTF-8.
inline bool decodeUtf8(const QByteArray& utf8, const QString& file, QString& text, Diagnostics& diags) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    text = decoder.decode(utf8);
    if (!decoder.hasError()) return true;
    diags.append({file, 0, QStringLiteral("not UTF-8 text")});
    return false;
}

// Parses a source of sections into `out`. Each line is trimmed; blank lines and "#" comments are
// skipped. `heading(line, n, error)` sees every other line first and returns true when it took it
// as a heading (appending a section to `out` when the heading is good). Any other line must be
// "name = value" after a section and goes to `setting(out.last(), name, value, error)`, both
// trimmed. `headings` names the heading lines for the message about a line that is neither.
// `error(message)` records a message at the current line. True when there was no error.
template <typename Section, typename Heading, typename Setting>
bool parseSections(const QByteArray& utf8, const QString& file, const QString& headings,
                   QVector<Section>& out, Diagnostics& diags, Heading heading, Setting setting) {
    out.clear();
    const qsizetype before = diags.size();
    QString text;
    if (!decodeUtf8(utf8, file, text, diags)) return false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 1; n <= lines.size(); ++n) {
        const QString t = lines[n - 1].trimmed();
        auto error = [&](const QString& m) { diags.append({file, n, m}); };
        if (t.isEmpty() || t.startsWith(QLatin1Char('#'))) continue;
        if (heading(t, n, error)) continue;
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        if (eq <= 0 || out.isEmpty()) {
            error(QStringLiteral("expected %1 or \"name = value\" after one").arg(headings));
            continue;
        }
        setting(out.last(), t.left(eq).trimmed(), t.mid(eq + 1).trimmed(), error);
    }
    return diags.size() == before;
}

} // namespace zdata
