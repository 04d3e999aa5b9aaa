/*
 * Reads and rewrites XDG autostart desktop entries line by line, keeping every line it does not
 * change. entryPath turns a plain name into a file in the chosen folder or in the current config
 * location. readEntry splits the file and records the first [Desktop Entry] header and the first
 * Exec key inside that group. execValue and setExecValue both work from those two indexes.
 * setExecValue writes the whole file through QSaveFile, so the old file stays in place until the
 * commit. desktopExecValue builds the quoted, escaped text that setExecValue stores.
 */
#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace platform {

namespace {

// Desktop entries are small; anything larger is not one we refresh.
constexpr qint64 MaxEntrySize = 1 << 20;

// Any line whose first non-blank character is '[' counts as a header, so even a malformed one ends
// the current group.
bool isGroupHeader(const QString& line) {
    return line.trimmed().startsWith(u'[');
}

// The value of `key` when the line is "key = value"; nullopt otherwise.
std::optional<QString> keyValue(const QString& line, QStringView key) {
    // The key is the trimmed text before the first '='. After the '=' only spaces and tabs are
    // skipped, and trailing blanks stay: "Exec = /bin/app " gives "/bin/app ".
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0 || QStringView(line).left(eq).trimmed() != key) return std::nullopt;
    QString value = line.mid(eq + 1);
    qsizetype start = 0;
    while (start < value.size() && (value[start] == u' ' || value[start] == u'\t'))
        ++start;
    return value.mid(start);
}

// groupLine and execLine index into lines, and are -1 while not found.
struct EntryText {
    QStringList lines; // without their "\n"; a "\r" before it stays
    qsizetype groupLine = -1;
    qsizetype execLine = -1;
};

std::optional<EntryText> readEntry(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > MaxEntrySize) return std::nullopt;
    EntryText t;
    // A file ending in "\n" leaves a final empty element, so the join in setExecValue brings the
    // trailing newline back.
    t.lines = QString::fromUtf8(f.readAll()).split(u'\n');
    bool inGroup = false;
    for (qsizetype i = 0; i < t.lines.size(); ++i) {
        QString line = t.lines[i];
        // Only this copy loses its "\r"; the stored lines keep theirs, so a rewrite keeps the
        // file's line endings.
        if (line.endsWith(u'\r')) line.chop(1);
        if (isGroupHeader(line)) {
            // Only the first [Desktop Entry] group counts. A repeat of that header, or any other
            // group, turns inGroup off, and Exec keys there are ignored.
            inGroup = line.trimmed() == u"[Desktop Entry]" && t.groupLine < 0;
            if (inGroup) t.groupLine = i;
            continue;
        }
        // The first Exec key in the group wins; later ones are left alone.
        if (inGroup && t.execLine < 0 && keyValue(line, u"Exec")) t.execLine = i;
    }
    return t;
}

} // namespace

XdgAutostart::XdgAutostart(const QString& folder) : folder_(folder) {}

QString XdgAutostart::entryPath(const QString& name) const {
    // These checks keep a name from reaching outside the folder.
    if (name.isEmpty() || name.contains(u'/') || name.contains(QChar(u'\0')) || name == u"." || name == u"..")
        return {};
    // Without a folder of its own the entries follow $XDG_CONFIG_HOME as it is now.
    const QString folder = !folder_.isEmpty()
                               ? folder_
                               : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                     QStringLiteral("/autostart");
    // For example, name "agent" with folder "/tmp/a" gives "/tmp/a/agent.desktop".
    return folder + u'/' + name + QStringLiteral(".desktop");
}

std::optional<QString> XdgAutostart::execValue(const QString& name) {
    const QString path = entryPath(name);
    if (path.isEmpty() || !QFileInfo(path).isFile()) return std::nullopt;
    auto t = readEntry(path);
    if (!t || t->groupLine < 0) return std::nullopt;
    // Here the group exists but has no Exec key. The result is an empty string, which callers can
    // tell apart from nullopt (no entry).
    if (t->execLine < 0) return QString();
    QString line = t->lines[t->execLine];
    if (line.endsWith(u'\r')) line.chop(1);
    return keyValue(line, u"Exec");
}

bool XdgAutostart::setExecValue(const QString& name, const QString& exec) {
    const QString path = entryPath(name);
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
    auto t = readEntry(path);
    if (!t || t->groupLine < 0) return false;
    // exec is stored as given, so the caller passes it already in file form, such as the result of
    // desktopExecValue.
    const QString line = QStringLiteral("Exec=") + exec;
    if (t->execLine >= 0) {
        const bool cr = t->lines[t->execLine].endsWith(u'\r');
        t->lines[t->execLine] = cr ? line + u'\r' : line;
    } else {
        // A missing Exec line goes right after the group header and takes that header's line
        // ending.
        const bool cr = t->lines[t->groupLine].endsWith(u'\r');
        t->lines.insert(t->groupLine + 1, cr ? line + u'\r' : line);
    }
    QSaveFile f(path);
    // Unbuffered, so a short write shows in the count instead of being lost at commit.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    const QByteArray bytes = t->lines.join(u'\n').toUtf8();
    if (f.write(bytes) != bytes.size()) {
        // Cancelling leaves the original file untouched.
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool XdgAutostart::removeEntry(const QString& name) {
    const QString path = entryPath(name);
    if (path.isEmpty()) return false;
    QFileInfo info(path);
    // A dangling symlink reports as not existing but is still a link, so it is removed. A name
    // with nothing there counts as already gone.
    if (!info.exists() && !info.isSymLink()) return true;
    return QFile::remove(path);
}

QString desktopExecValue(const QString& program) {
    static constexpr QStringView reserved = u" \t\n\"'\\><~|&;$*?#()`";
    // An empty program must be quoted so that it stays one argument, "".
    bool mustQuote = program.isEmpty();
    for (QChar c : program)
        mustQuote = mustQuote || reserved.contains(c);

    QString arg;
    if (mustQuote) {
        arg.append(u'"');
        for (QChar c : program) {
            // Inside the quotes only these four characters are backslash-escaped.
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') arg.append(u'\\');
            arg.append(c);
        }
        arg.append(u'"');
    } else {
        arg = program;
    }
    // '%' is doubled after quoting, e.g. "a%b" becomes "a%%b".
    arg.replace(u'%', QStringLiteral("%%"));

    QString out;
    out.reserve(arg.size());
    // Second layer: every backslash, including those added while quoting, is doubled. Trace for
    // a\b: it is quoted as "a\\b", then written as "a\\\\b".
    for (QChar c : arg) {
        switch (c.unicode()) {
        case u'\\':
            out.append(u"\\\\");
            break;
        case u'\n':
            out.append(u"\\n");
            break;
        case u'\t':
            out.append(u"\\t");
            break;
        case u'\r':
            out.append(u"\\r");
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

} // namespace platform
