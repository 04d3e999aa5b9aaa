/*
 * Maps a path whose letter case may differ from what is on disk to the existing path, one
 * component at a time. ResolveFileCase keeps each component that exists as spelled (and "." or
 * ".."), otherwise takes the directory entry findEntry finds ignoring case; if any component has
 * no match, the input comes back unchanged. WritablePath and FolderHasFile both resolve through it
 * first.
 */
#include "engine/filecase.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace filecase {

namespace {

// The entry of `dir` whose name equals `name` ignoring case; the first in name order when several
// differ only in case. Empty when there is none.
QString findEntry(const QString& dir, const QString& name) {
    // An empty dir means the current directory, as for the first component of a relative path.
    QDir folder(dir.isEmpty() ? QStringLiteral(".") : dir);
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
    return {};
}

} // namespace

QString ResolveFileCase(const QString& path) {
    // An exact match returns at once, so a directory scan happens only when the path as spelled is
    // missing.
    if (path.isEmpty() || QFileInfo::exists(path)) return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        // Adds a separator unless current is empty or already ends in '/': "/" plus "dict" gives
        // "/dict", not "//dict".
        const QString joined = current.isEmpty() || current.endsWith(QLatin1Char('/'))
                                   ? current + part
                                   : current + QLatin1Char('/') + part;
        if (part == QLatin1String(".") || part == QLatin1String("..") || QFileInfo::exists(joined)) {
            current = joined;
            continue;
        }
        const QString found = findEntry(current, part);
        if (found.isEmpty()) return path;
        current = current.isEmpty() || current.endsWith(QLatin1Char('/'))
                      ? current + found
                      : current + QLatin1Char('/') + found;
    }
    // The split dropped the empty part after a trailing slash, so it is put back here.
    if (path.endsWith(QLatin1Char('/')) && !current.endsWith(QLatin1Char('/'))) current += QLatin1Char('/');
    return current;
}

QString WritablePath(const QString& path) {
    const QString existing = ResolveFileCase(path);
    if (QFileInfo(existing).isFile()) return existing;
    const QFileInfo info(path);
    // For "dict/new.txt" the folder is "dict"; a folder with no match comes back as given.
    QString folder = ResolveFileCase(info.path());
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder + info.fileName();
}

bool FolderHasFile(const QString& dir, const QString& prefix, const QString& suffix) {
    QDir folder(ResolveFileCase(dir));
    if (!folder.exists()) return false;
    // Hidden files (a leading dot on Linux) and anything but regular files do not count.
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : entries) {
        const QString name = info.fileName();
        // Skips names too short to hold prefix and suffix without overlap: prefix "ab", suffix
        // "ba" refuses "aba".
        if (name.size() < prefix.size() + suffix.size()) continue;
        if (!name.startsWith(prefix, Qt::CaseInsensitive) || !name.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        if (info.isFile()) return true;
    }
    return false;
}

} // namespace filecase
