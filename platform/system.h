#pragma once
// The running system: the primary screen and the executable, the text of its error numbers;
// files opened for reading, whole-file saves and their leftovers.
#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

class QFile;

namespace platform {

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    // Size of the primary screen in pixels; 1024 x 768 when there is no screen.
    virtual QSize primaryScreenSize() const = 0;
    // Full path of the running executable.
    virtual QString executablePath() const = 0;
};

class QtSystemInfo final : public SystemInfo {
public:
    QSize primaryScreenSize() const override;
    QString executablePath() const override;
};

inline constexpr QSize DefaultScreenSize{1024, 768};

// The system's text of the error number `code` (errno), in the local encoding.
QString systemErrorText(int code);

// Opens `file` on the file at `path` for reading. Empty when it is open, and when nothing is there
// (`file` then stays closed); else why it cannot be read as a `kind` ("list file"): the system's
// reason, or that it is a folder or no regular file.
QString openForReading(const QString& path, const QString& kind, QFile& file);

// The temporary copy that writeWholeFile writes beside a file before it takes the file's place is
// named "<file name>" + SaveCopyInfix + six letters. A copy left by a process that was ended
// part-way can so be told from any file of the user's, such as "<file name>.backup".
inline constexpr char SaveCopyInfix[] = ".zorvsave-";

// The file that writeWholeFile(`fileName`) writes, as an absolute path: a symbolic link is followed
// link by link to its final target, whether that exists yet or not (its save copy is made beside
// it); anything else is the file itself. Empty when the links go round in a loop.
QString wholeFileTarget(const QString& fileName);

// Writes the buffer as the whole file (temporary copy renamed over the old one, which keeps its
// permissions; a link is written through to its final target, wholeFileTarget; written in place
// where the folder refuses a temporary file). An existing file that may not be written is left
// alone. Bytes written, or -1 with the old file intact and the reason in `error` when one is given.
qint64 writeWholeFile(const void* buffer, qint64 count, const QString& fileName, QString* error = nullptr);

// Why no temporary copy of `fileName` can be written beside it now (a full disk, a folder that
// refuses new files): one is made as writeWholeFile makes it, `data` is written into it, and it is
// removed. Empty when it could be written.
QString saveCopyError(const QString& fileName, const QByteArray& data);

// For tests: the writes of file contents by writeWholeFile and saveCopyError fail with the error
// number `code` (ENOSPC: a full disk); 0 gives them back to the system.
void setWriteErrorForTests(int code);

// Removes what saves of `files` left behind when the process was ended part-way: writeWholeFile
// writes a temporary copy "<name>" + SaveCopyInfix + six letters beside the file, or beside the
// final target of a file that is a link, and renames it over the file at its end. Only regular
// files of that pattern go, the names compared ignoring case; each folder is read once. Call it
// only where no save of those files can be under way. The number of files removed.
int removeStaleSaveCopies(const QStringList& files);

} // namespace platform
