#include "platform/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QRandomGenerator>
#include <QScreen>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The error number that tests make the writes of file contents fail with; 0: none.
int g_writeErrorForTests = 0;

// Writes all `count` bytes; false with the reason when a write stops short. Writing on after a
// short write makes the device say why it stopped (a full disk, a size limit).
bool writeAll(QFileDevice& file, const char* buffer, qint64 count, QString& error) {
    if (g_writeErrorForTests != 0 && count > 0) {
        error = systemErrorText(g_writeErrorForTests);
        return false;
    }
    qint64 done = 0;
    while (done < count) {
        const qint64 n = file.write(buffer + done, count - done);
        if (n <= 0) {
            error = file.errorString();
            return false;
        }
        done += n;
    }
    return true;
}

// Writes over the existing file `fileName` without cutting it first, for a folder that refuses
// a temporary file. When the write fails part-way (a full disk), the bytes it covered are put
// back from the old content, so the file is left as it was. False with the reason in `error`.
bool writeInPlace(const char* buffer, qint64 count, const QString& fileName, QString& error) {
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() ||
        !file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray old = file.readAll();
    if (old.size() != file.size()) {
        error = file.errorString();
        return false;
    }
    QString why;
    if (file.seek(0) && writeAll(file, buffer, count, why) && (count >= old.size() || file.resize(count)))
        return true;
    error = why.isEmpty() ? file.errorString() : why;
    // Existing blocks take the old bytes back without needing room on the disk.
    if (file.seek(0)) file.write(old);
    file.resize(old.size());
    return false;
}

// A new, empty temporary copy beside `target`, named after it (SaveCopyInfix and six letters) and
// open for writing. Created as a new file would be (the umask applies), then given the
// permissions of the file it replaces. False with the reason when none can be made.
bool createSaveCopy(const QString& target, const QFileInfo& existing, QFile& copy, QByteArray& copyName,
                    QString& error) {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = target + QLatin1String(SaveCopyInfix);
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(letters[QRandomGenerator::global()->bounded(52)]);
        const int fd =
            ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = systemErrorText(errno);
            return false;
        }
        if (existing.exists()) {
            struct stat st {};
            if (::stat(QFile::encodeName(existing.absoluteFilePath()).constData(), &st) == 0)
                ::fchmod(fd, st.st_mode & 07777);
        }
        copyName = QFile::encodeName(name);
        if (copy.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
            return true;
        error = copy.errorString();
        ::close(fd);
        ::unlink(copyName.constData());
        return false;
    }
    error = QStringLiteral("No free name for a temporary copy of %1").arg(target);
    return false;
}

// Writes the bytes into a new copy and puts them on the disk. False with the reason.
bool fillSaveCopy(QFile& copy, const char* bytes, qint64 count, QString& error) {
    // Unbuffered, so that a short write (a full disk, a size limit) is seen here: a buffered
    // write that stops part-way would otherwise still be taken for the whole file.
    if (!writeAll(copy, bytes, count, error)) return false;
    // On the disk before it takes the old file's place, so that a crash leaves one or the other.
    if (::fsync(copy.handle()) != 0) {
        error = systemErrorText(errno);
        return false;
    }
    return true;
}

// The copies of saves of the files `names` that `folder` holds (removeStaleSaveCopies).
int removeCopiesIn(const QString& folder, const QStringList& names) {
    const QString infix = QLatin1String(SaveCopyInfix);
    const QDir dir(folder);
    if (names.isEmpty() || folder.isEmpty() || !dir.exists()) return 0;
    int removed = 0;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System |
                                                    QDir::NoSymLinks | QDir::NoDotAndDotDot);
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

} // namespace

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

QString systemErrorText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

QString openForReading(const QString& path, const QString& kind, QFile& file) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT ? QString() : systemErrorText(errno); // e.g. a folder not to be entered
    if (S_ISDIR(st.st_mode)) return QStringLiteral("it is a folder, not a %1").arg(kind);
    if (!S_ISREG(st.st_mode)) return QStringLiteral("it is not a regular file");
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly) ? QString() : file.errorString();
}

QString wholeFileTarget(const QString& fileName) {
    if (fileName.isEmpty()) return {};
    QString path = QFileInfo(fileName).absoluteFilePath();
    // As many links as the system itself follows before it gives up (ELOOP).
    for (int hop = 0; hop < 40; ++hop) {
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(native.constData(), link.data(), size_t(link.size()));
        if (n <= 0 || n >= link.size()) return path;
        QString target = QFile::decodeName(link.left(n));
        // A relative target is taken from the link's own folder; the folder is named by its
        // canonical path where it exists, so that ".." after a linked folder means what it means
        // to the system.
        if (!target.startsWith(QLatin1Char('/')))
            target = QFileInfo(path).absolutePath() + QLatin1Char('/') + target;
        const QFileInfo t(target);
        const QString folder = QFileInfo(t.path()).canonicalFilePath();
        path = folder.isEmpty() ? target : QDir(folder).filePath(t.fileName());
    }
    return {};
}

qint64 writeWholeFile(const void* buffer, qint64 count, const QString& fileName, QString* error) {
    QString reason;
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return qint64(-1);
    };
    if (count < 0 || (count > 0 && !buffer) || fileName.isEmpty())
        return fail(QStringLiteral("Nothing to write, or no file name"));
    const char* bytes = static_cast<const char*>(buffer);
    // A link is written through: its final target takes the new content.
    const QString target = wholeFileTarget(fileName);
    if (target.isEmpty()) return fail(systemErrorText(ELOOP));
    const QFileInfo existing(target);
    if (existing.isDir()) return fail(QStringLiteral("%1 is a folder").arg(target));
    if (existing.exists() && !existing.isWritable())
        return fail(QStringLiteral("Existing file %1 is not writable").arg(target));
    QFile copy;
    QByteArray copyName;
    if (!createSaveCopy(target, existing, copy, copyName, reason)) {
        // Where the folder refuses a temporary file but the file itself is writable, it is
        // written in place.
        return writeInPlace(bytes, count, target, reason) ? count : fail(reason);
    }
    // A copy that cannot become the file is removed; the old file stays as it was.
    auto discard = [&](const QString& why) {
        copy.close();
        ::unlink(copyName.constData());
        return fail(why);
    };
    if (!fillSaveCopy(copy, bytes, count, reason)) return discard(reason);
    copy.close();
    if (::rename(copyName.constData(), QFile::encodeName(target).constData()) != 0)
        return discard(systemErrorText(errno));
    return count;
}

QString saveCopyError(const QString& fileName, const QByteArray& data) {
    QFile copy;
    QByteArray copyName;
    QString reason;
    if (!createSaveCopy(QFileInfo(fileName).absoluteFilePath(), QFileInfo(), copy, copyName, reason))
        return reason;
    fillSaveCopy(copy, data.constData(), data.size(), reason);
    copy.close();
    ::unlink(copyName.constData());
    return reason;
}

int removeStaleSaveCopies(const QStringList& files) {
    // The names to look for, by folder: each file's own, and its final target's when it is a link.
    QMap<QString, QStringList> names;
    for (const QString& file : files) {
        const QFileInfo info(file);
        names[info.absolutePath()] << info.fileName();
        if (!info.isSymLink()) continue;
        const QString target = wholeFileTarget(file);
        if (target.isEmpty()) continue;
        const QFileInfo t(target);
        names[t.absolutePath()] << t.fileName();
    }
    int removed = 0;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        removed += removeCopiesIn(it.key(), it.value());
    return removed;
}

void setWriteErrorForTests(int code) {
    g_writeErrorForTests = code;
}

} // namespace platform
