#include "foundation/RecFiles.h"

#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Byte offset of record n (n >= 0) or the byte offset -n (n < 0); false on overflow.
bool recordOffset(qint64 n, qint64 recordSize, qint64& offset) {
    if (n >= 0) return !__builtin_mul_overflow(n, recordSize, &offset);
    if (n == std::numeric_limits<qint64>::min()) return false;
    offset = -n;
    return true;
}

// Reads exactly `size` bytes at `offset` of an open file; the bytes read stay in the buffer.
bool readExactly(QFile& file, qint64 offset, qint64 size, void* buffer) {
    if (!file.isSequential() && offset > file.size()) return false; // nothing there to read
    if (!file.seek(offset) || file.pos() != offset) return false;
    return file.read(static_cast<char*>(buffer), size) == size;
}

// Writes all `count` bytes; false when a write stops short. Writing on after a short write
// makes the device say why it stopped (a full disk, a size limit).
bool writeAll(QFileDevice& file, const char* buffer, qint64 count) {
    qint64 done = 0;
    while (done < count) {
        const qint64 n = file.write(buffer + done, count - done);
        if (n <= 0) return false;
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
    if (file.seek(0) && writeAll(file, buffer, count) && (count >= old.size() || file.resize(count)))
        return true;
    error = file.errorString();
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
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = platform::systemErrorText(errno);
            return false;
        }
        if (existing.exists()) {
            struct stat st {};
            if (::stat(QFile::encodeName(existing.absoluteFilePath()).constData(), &st) == 0)
                ::fchmod(fd, st.st_mode & 07777);
        }
        copyName = QFile::encodeName(name);
        if (copy.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) return true;
        error = copy.errorString();
        ::close(fd);
        ::unlink(copyName.constData());
        return false;
    }
    error = QStringLiteral("No free name for a temporary copy of %1").arg(target);
    return false;
}

} // namespace

QString WholeFileTarget(const QString& fileName) {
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

qint64 WriteWholeFile(const void* buffer, qint64 count, const QString& fileName, QString* error) {
    QString reason;
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return qint64(-1);
    };
    if (count < 0 || (count > 0 && !buffer) || fileName.isEmpty())
        return fail(QStringLiteral("Nothing to write, or no file name"));
    const char* bytes = static_cast<const char*>(buffer);
    // A link is written through: its final target takes the new content.
    const QString target = WholeFileTarget(fileName);
    if (target.isEmpty()) return fail(platform::systemErrorText(ELOOP));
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
    // Unbuffered, so that a short write (a full disk, a size limit) is seen here: a buffered
    // write that stops part-way would otherwise still be taken for the whole file.
    if (!writeAll(copy, bytes, count)) return discard(copy.errorString());
    // On the disk before it takes the old file's place, so that a crash leaves one or the other.
    if (::fsync(copy.handle()) != 0) return discard(platform::systemErrorText(errno));
    copy.close();
    if (::rename(copyName.constData(), QFile::encodeName(target).constData()) != 0)
        return discard(platform::systemErrorText(errno));
    return count;
}

qint64 RecordCount(const QString& fileName, qint64 recordSize) {
    if (recordSize <= 0) return 0;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return file.size() / recordSize;
}

bool ReadRecord(qint64 n, const QString& fileName, qint64 recordSize, void* buffer) {
    qint64 offset = 0;
    if (recordSize <= 0 || !buffer || !recordOffset(n, recordSize, offset)) return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return readExactly(file, offset, recordSize, buffer);
}

bool ReadAt(const QString& fileName, qint64 offset, qint64 size, void* buffer) {
    if (offset < 0 || size < 0 || (size > 0 && !buffer)) return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    if (size == 0) return offset <= file.size();
    return readExactly(file, offset, size, buffer);
}

QByteArray ReadBytesAt(const QString& fileName, qint64 offset, qint64 size, bool* ok) {
    if (ok) *ok = false;
    if (offset < 0 || size < 0) return {};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const qint64 fileSize = file.size();
    // Checked against the file before anything is allocated: sizes come from data files.
    if (offset > fileSize || size > fileSize - offset) return {};
    QByteArray data(size, Qt::Uninitialized);
    if (size > 0 && !readExactly(file, offset, size, data.data())) return {};
    if (ok) *ok = true;
    return data;
}

qint64 RecordCountOfHandle(QFile& file, qint64 recordSize) {
    if (recordSize <= 0 || !file.isOpen()) return 0;
    return file.size() / recordSize;
}

bool ReadRecordOfHandle(qint64 n, QFile& file, qint64 recordSize, void* buffer) {
    qint64 offset = 0;
    if (recordSize <= 0 || !buffer || !file.isOpen() || !recordOffset(n, recordSize, offset)) return false;
    return readExactly(file, offset, recordSize, buffer);
}
