#include "platform/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstring>

namespace platform {

QSize QtSystemInfo::primaryScreenSize() const {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QSize size = screen->size();
            if (size.width() > 0 && size.height() > 0) return size;
        }
    }
    return DefaultScreenSize;
}

QString QtSystemInfo::executablePath() const {
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

int removeStaleSaveCopies(const QString& folder, const QStringList& names, const QString& infix) {
    const QDir dir(folder);
    if (names.isEmpty() || folder.isEmpty() || !dir.exists()) return 0;
    int removed = 0;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : entries) {
        const QString entry = info.fileName();
        const qsizetype tailAt = entry.size() - 6;
        if (tailAt <= infix.size() || QStringView(entry).mid(tailAt - infix.size(), infix.size()) != infix)
            continue;
        const QStringView stem = QStringView(entry).left(tailAt - infix.size());
        const QStringView tail = QStringView(entry).right(6);
        const bool letters = std::all_of(tail.begin(), tail.end(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        });
        if (!letters || !info.isFile() || info.isSymLink()) continue;
        const bool ours = std::any_of(names.begin(), names.end(), [&stem](const QString& name) {
            return stem.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (ours && QFile::remove(info.absoluteFilePath())) ++removed;
    }
    return removed;
}

QString systemErrorText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace platform
