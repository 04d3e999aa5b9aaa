/*
 * Reads a dictionary source into a DictionarySource and reports problems as Diagnostics.
 * parseDictionarySource skips a UTF-8 byte order mark and passes the bytes to SourceLines, which
 * yields each line decoded and numbered from 1. Each valid line goes to the internal Parser, a
 * line-driven state machine. A %dictionary or %part line selects where the "name = value" settings
 * after it go, an @ line opens an entry whose article collects the lines after it, and the next @
 * or % line (or finish) closes that entry. Each error is appended with the file and the current
 * line number, and parsing goes on with the next line.
 */
#include "tools/zdata/source.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

namespace zdata {

// A line of 0 marks a diagnostic about the whole file, so the number is left out: "a.txt: cannot
// read: ..." against "a.txt:12: empty headword".
QString Diagnostic::text() const {
    if (line > 0) return QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(message);
    return QStringLiteral("%1: %2").arg(file, message);
}

// The lines are joined without a trailing newline; an empty list gives an empty string.
QString diagnosticsText(const Diagnostics& d) {
    QStringList lines;
    for (const Diagnostic& x : d)
        lines << x.text();
    return lines.join(QLatin1Char('\n'));
}

// pos_ passes data_.size() only after the last line has been handed out. For "a\nb" the calls give
// "a", "b", then false. For "a\n" they give "a" and an empty line. An empty input gives one empty
// line.
bool SourceLines::next(QString& text, bool& valid) {
    if (pos_ > data_.size()) return false;
    qsizetype end = data_.indexOf('\n', pos_);
    if (end < 0) end = data_.size();
    QByteArrayView raw = data_.sliced(pos_, end - pos_);
    pos_ = end + 1;
    ++number_;
    // Only one carriage return is removed, so a line ending in "\r\n" reads the same as one ending
    // in "\n".
    if (raw.endsWith('\r')) raw.chop(1);
    // A fresh stateless decoder for each line keeps a broken sequence from carrying its error into
    // the next line; on error the whole line is dropped rather than partly decoded.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = decoder.decode(raw);
    valid = !decoder.hasError();
    if (!valid) text.clear();
    return true;
}

bool readFile(const QString& path, QByteArray& data, Diagnostics& diags) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        diags.append({path, 0, QStringLiteral("cannot read: %1").arg(f.errorString())});
        return false;
    }
    data = f.readAll();
    return true;
}

bool saveFile(const QString& path, const QByteArray& data, Diagnostics& diags) {
    QSaveFile f(path);
    // QSaveFile writes into a temporary file and commit renames it over `path`, so a short write
    // or a failed commit leaves any old file as it was.
    if (f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit()) return true;
    diags.append({path, 0, QStringLiteral("cannot write: %1").arg(f.errorString())});
    return false;
}

// Roman numerals are tried before digits, so a run that starts with I, V or X is measured as Roman
// only. "IV)" at 0 gives 2 and "12." gives 2. "I2" gives 0, because the run stops at '2', which
// does not end a marker. A small letter counts only alone: "a)" gives 1, "ab" gives 0.
int senseMarkerLength(const QString& s, int pos) {
    if (pos < 0 || pos >= s.size()) return 0;
    auto endsRun = [&](int i) {
        return i == s.size() || s[i] == QLatin1Char('.') || s[i] == QLatin1Char(')') ||
               s[i] == QLatin1Char(' ');
    };
    auto isRoman = [](QChar c) {
        return c == QLatin1Char('I') || c == QLatin1Char('V') || c == QLatin1Char('X');
    };
    auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    // The unary plus turns each capture-free lambda into a plain function pointer, so both have
    // one type in the braced list.
    for (auto kind : {+isRoman, +isDigit}) {
        if (!kind(s[pos])) continue;
        int i = pos;
        while (i < s.size() && kind(s[i]))
            ++i;
        return endsRun(i) ? i - pos : 0;
    }
    if (s[pos] >= QLatin1Char('a') && s[pos] <= QLatin1Char('z'))
        return (pos + 1 == s.size() || s[pos + 1] == QLatin1Char(')')) ? 1 : 0;
    return 0;
}

QString headwordWithoutMarker(const QString& headword) {
    // The later of the last space and the last tab is where a marker would begin. "bank II" and
    // "bank 2." both give "bank", while "bank 2x" and "bank" (no blank) come back unchanged.
    const int s =
        int(std::max(headword.lastIndexOf(QLatin1Char(' ')), headword.lastIndexOf(QLatin1Char('\t'))));
    if (s >= 0 && senseMarkerLength(headword, s + 1) != 0) return headword.left(s);
    return headword;
}

namespace {

// A name's position in this list is the interface-language index used as the key of
// SourcePart::variants: "az" is 0 and "fr" is 4; any other suffix gives -1.
int langIndex(const QString& suffix) {
    static const char* names[] = {"az", "en", "ru", "de", "fr"};
    for (int i = 0; i < 5; ++i)
        if (suffix == QLatin1String(names[i])) return i;
    return -1;
}

// Numbers may be separated by any mix of blanks and commas: "1, 2  3" gives 1 2 3. An empty value
// succeeds with nothing in `out`. The first token that is not a base-10 int fails the whole call
// and leaves the earlier numbers in `out`.
bool parseInts(const QString& value, QVector<int>& out) {
    out.clear();
    const QStringList parts = value.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok, 10);
        if (!ok) return false;
        out << v;
    }
    return true;
}

// Keeps the parse state between calls to line(): the section that takes settings, whether
// %dictionary was seen, and the index of the entry whose article is open. Lines must be given in
// order, and finish() must come last so the final entry is closed like the others.
class Parser {
public:
    Parser(const QString& file, DictionarySource& out, Diagnostics& diags)
        : file_(file), out_(out), diags_(diags) {}

    void line(int n, const QString& text) {
        n_ = n;
        // Inside an entry the line is taken untrimmed. '#' in the first column marks a comment.
        // Any line whose first column is not '@' or '%' joins the article, blank lines included,
        // so an indented "@" stays article text.
        if (entry_ >= 0) {
            if (text.startsWith(QLatin1Char('#'))) return;
            if (!text.startsWith(QLatin1Char('@')) && !text.startsWith(QLatin1Char('%'))) {
                out_.entries[entry_].article.append({n, text});
                return;
            }
            endEntry();
        }
        // Outside an entry, blank and comment lines are skipped, and leading blanks are allowed
        // before anything else.
        const QString t = text.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char('#'))) return;
        if (t.startsWith(QLatin1Char('%'))) return section(t);
        if (t.startsWith(QLatin1Char('@'))) return startEntry(t.mid(1).trimmed());
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        // eq of 0 means an empty name, as in "= 5"; -1 means there is no '=' at all.
        if (eq <= 0) return error(QStringLiteral("expected \"name = value\", a %section or an @ entry"));
        const QString name = t.left(eq).trimmed(), value = t.mid(eq + 1).trimmed();
        if (section_ == Section::Dictionary) return dictionarySetting(name, value);
        if (section_ == Section::Part) return partSetting(name, value);
        // startEntry clears the section, so a setting that comes between an entry and the next
        // section line lands here.
        error(QStringLiteral("setting \"%1\" outside %dictionary or %part").arg(name));
    }

    void finish() { endEntry(); }

private:
    enum class Section { None, Dictionary, Part };

    void error(const QString& message) { diags_.append({file_, n_, message}); }

    void section(const QString& t) {
        const QStringList w = t.mid(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Only the exact word "%dictionary" opens the dictionary section. It may appear once and
        // only before any %part.
        if (w.value(0) == QLatin1String("dictionary") && w.size() == 1) {
            if (seenDictionary_) return error(QStringLiteral("a second %dictionary"));
            if (!out_.parts.isEmpty()) return error(QStringLiteral("%dictionary must come before the parts"));
            seenDictionary_ = true;
            section_ = Section::Dictionary;
            return;
        }
        // "%part N" needs N in 0..255 and unique in the file. The new part takes the part settings
        // and the entries that follow.
        if (w.value(0) == QLatin1String("part") && w.size() == 2) {
            bool ok = false;
            const int id = w[1].toInt(&ok, 10);
            if (!ok || id < 0 || id > 255)
                return error(QStringLiteral("part id \"%1\" is not 0..255").arg(w[1]));
            for (const SourcePart& p : out_.parts)
                if (p.id == id)
                    return error(
                        QStringLiteral("part %1 is declared twice (first at line %2)").arg(id).arg(p.line));
            SourcePart p;
            p.id = id;
            p.line = n_;
            out_.parts.append(p);
            section_ = Section::Part;
            return;
        }
        error(QStringLiteral("unknown section \"%1\" (use %dictionary or %part N)").arg(t));
    }

    // An entry belongs to the part declared last. "@ bank | BANK" gives headword "bank" and key
    // "BANK"; without '|' the key stays unset, and "@ bank |" is an error. On any error no entry
    // is opened.
    void startEntry(const QString& rest) {
        if (out_.parts.isEmpty()) return error(QStringLiteral("entry before any %part"));
        SourceEntry e;
        e.line = n_;
        e.partId = out_.parts.last().id;
        const qsizetype bar = rest.indexOf(QLatin1Char('|'));
        e.headword = (bar < 0 ? rest : rest.left(bar)).trimmed();
        if (bar >= 0) e.key = rest.mid(bar + 1).trimmed();
        if (e.headword.isEmpty()) return error(QStringLiteral("empty headword"));
        if (e.key && e.key->isEmpty()) return error(QStringLiteral("empty key after \"|\""));
        out_.entries.append(e);
        entry_ = int(out_.entries.size() - 1);
        section_ = Section::None;
    }

    // Only trailing lines that are blank or whitespace are dropped; blank lines before and between
    // article lines are kept.
    void endEntry() {
        if (entry_ < 0) return;
        auto& article = out_.entries[entry_].article;
        while (!article.isEmpty() && article.last().second.trimmed().isEmpty())
            article.removeLast();
        entry_ = -1;
    }

    // Only reports a repeat; the caller stores the value itself. The check runs before the value
    // is parsed, so a second "number" is reported as set twice even if its value is also bad.
    template <typename T> bool once(std::optional<AtLine<T>>& slot, const QString& name) {
        if (slot) {
            error(QStringLiteral("\"%1\" is set twice (first at line %2)").arg(name).arg(slot->line));
            return false;
        }
        return true;
    }

    void dictionarySetting(const QString& name, const QString& value) {
        QVector<int> ints;
        if (name == QLatin1String("number")) {
            if (!once(out_.number, name)) return;
            if (!parseInts(value, ints) || ints.size() != 1)
                return error(QStringLiteral("number must be an integer"));
            out_.number = AtLine<int>{ints[0], n_};
        } else if (name == QLatin1String("caption")) {
            if (once(out_.caption, name)) out_.caption = AtLine<QString>{value, n_};
        } else if (name == QLatin1String("base")) {
            if (once(out_.base, name)) out_.base = AtLine<QString>{value, n_};
        } else if (name == QLatin1String("layout")) {
            if (once(out_.layout, name)) out_.layout = AtLine<QString>{value, n_};
        } else if (name == QLatin1String("icon")) {
            if (once(out_.icon, name)) out_.icon = AtLine<QString>{value, n_};
        } else if (name == QLatin1String("codepage")) {
            if (!once(out_.codePage, name)) return;
            if (!parseInts(value, ints) || ints.size() != 1)
                return error(QStringLiteral("codepage must be an integer"));
            out_.codePage = AtLine<int>{ints[0], n_};
        } else if (name == QLatin1String("roles")) {
            if (!once(out_.roles, name)) return;
            if (!parseInts(value, ints) || ints.size() != 8)
                return error(QStringLiteral("roles needs eight style numbers"));
            // The size check above guarantees that exactly eight numbers are copied.
            std::array<int, 8> r{};
            std::copy(ints.begin(), ints.end(), r.begin());
            out_.roles = AtLine<std::array<int, 8>>{r, n_};
        } else if (name == QLatin1String("reserved")) {
            if (!once(out_.reserved, name)) return;
            if (!parseInts(value, ints) || ints.size() != 3)
                return error(QStringLiteral("reserved needs three integers"));
            out_.reserved = AtLine<std::array<int, 3>>{{ints[0], ints[1], ints[2]}, n_};
        } else if (name == QLatin1String("enabled")) {
            if (!once(out_.enabled, name)) return;
            if (!parseInts(value, ints)) return error(QStringLiteral("enabled needs part ids"));
            // Any count of part ids is accepted here, none included.
            out_.enabled = AtLine<QVector<int>>{ints, n_};
        } else {
            error(QStringLiteral("unknown setting \"%1\" in %dictionary").arg(name));
        }
    }

    void partSetting(const QString& name, const QString& value) {
        // Part settings always go to the part declared last, the one section() appended.
        SourcePart& p = out_.parts.last();
        QVector<int> ints;
        if (name == QLatin1String("lcid")) {
            // lcid, button and grid have defaults instead of being optional, so a nonzero line is
            // what shows that the file already set them.
            if (p.lcid.line) return error(QStringLiteral("\"lcid\" is set twice"));
            if (!parseInts(value, ints) || ints.size() != 1)
                return error(QStringLiteral("lcid must be an integer"));
            p.lcid = {ints[0], n_};
        } else if (name == QLatin1String("caption")) {
            if (p.caption) return error(QStringLiteral("\"caption\" is set twice"));
            p.caption = AtLine<QString>{value, n_};
        } else if (name.startsWith(QLatin1String("caption."))) {
            // "caption." is eight characters long, so "caption.ru" looks up "ru" and is stored
            // under index 2.
            const int k = langIndex(name.mid(8));
            if (k < 0)
                return error(
                    QStringLiteral("unknown caption language \"%1\" (az, en, ru, de, fr)").arg(name.mid(8)));
            if (p.variants.contains(k)) return error(QStringLiteral("\"%1\" is set twice").arg(name));
            p.variants.insert(k, {value, n_});
        } else if (name == QLatin1String("button")) {
            if (p.button.line) return error(QStringLiteral("\"button\" is set twice"));
            p.button = {value, n_};
        } else if (name == QLatin1String("grid")) {
            if (p.grid.line) return error(QStringLiteral("\"grid\" is set twice"));
            p.grid = {value, n_};
        } else if (name.startsWith(QLatin1String("sound "))) {
            bool ok = false;
            // "sound " is six characters long, so "sound 12 = ..." gives label 12; label 0 and
            // labels above 65535 are rejected.
            const int label = name.mid(6).trimmed().toInt(&ok, 10);
            if (!ok || label < 1 || label > 65535)
                return error(QStringLiteral("sound label \"%1\" is not 1..65535").arg(name.mid(6).trimmed()));
            if (p.sounds.contains(label))
                return error(QStringLiteral("sound %1 is declared twice (first at line %2)")
                                 .arg(label)
                                 .arg(p.sounds[label].line));
            p.sounds.insert(label, {value, n_});
        } else {
            error(QStringLiteral("unknown setting \"%1\" in %part").arg(name));
        }
    }

    QString file_;
    DictionarySource& out_;
    Diagnostics& diags_;
    int n_ = 0;
    Section section_ = Section::None;
    bool seenDictionary_ = false;
    int entry_ = -1; // the entry whose article is being read
};

} // namespace

// `out` is reset first, so nothing from an earlier parse survives. Only diagnostics added during
// this call count (`before`), so one list can gather the messages of many files.
bool parseDictionarySource(const QByteArray& utf8, const QString& file, const QString& baseDir,
                           DictionarySource& out, Diagnostics& diags) {
    out = DictionarySource{};
    out.file = file;
    out.baseDir = baseDir;
    const qsizetype before = diags.size();
    Parser parser(file, out, diags);
    QByteArrayView data(utf8);
    // The UTF-8 byte order mark is removed here, because SourceLines leaves it to the caller.
    if (data.startsWith("\xEF\xBB\xBF")) data = data.sliced(3);
    SourceLines lines(data);
    QString text;
    bool valid = false;
    while (lines.next(text, valid)) {
        // A line that is not UTF-8 is reported and never reaches the parser, so inside an entry it
        // is missing from the article.
        if (valid)
            parser.line(lines.number(), text);
        else
            diags.append({file, lines.number(), QStringLiteral("not UTF-8 text")});
    }
    parser.finish();
    // The missing number is reported only when nothing else was, so a file with syntax errors gets
    // no extra message for it.
    if (!out.number && diags.size() == before)
        diags.append({file, 0, QStringLiteral("no %dictionary with a number")});
    return diags.size() == before;
}

} // namespace zdata
