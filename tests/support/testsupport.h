#pragma once
// Shared helpers of the tests.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <linux/capability.h>
#include <sys/resource.h>

#include <utility>
#include <vector>

namespace testsupport {

// Whole file as bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);
// The bytes of a file, whatever its permissions (which stay as they were).
QByteArray readFileAnyMode(const QString& path);
// Writes bytes as a whole file, creating folders; false on failure.
bool writeFile(const QString& path, const QByteArray& data);
// Bytes from a hex text with optional spaces: "c6 6c 69".
QByteArray hex(const char* text);

// The seeds of a fuzz target, file name and bytes, as the data writer makes them.
using FuzzSeeds = std::vector<std::pair<QString, QByteArray>>;
// Expects each seed saved as it is in the corpus folder `corpus` (ending in "/"), so that a seed
// the writer no longer makes fails. With ZORV_WRITE_FUZZ_SEEDS set, saves them there first.
void ExpectSavedFuzzSeeds(const QString& corpus, const FuzzSeeds& seeds);

// While it lives, no file this process writes may grow past `bytes`: a write beyond fails the way
// a full disk makes it fail (also for root, unlike permissions), without the signal that would
// end the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// A folder nobody may write into for the object's life. The tests may run as root, who writes
// anywhere: the calling thread (and every thread it starts meanwhile) then sets aside the
// capability that lets it.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    QByteArray path_;
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

// A file or folder nobody may read for the object's life (mode 000; a folder can then be neither
// listed nor searched). For root, who reads anywhere, the calling thread (and every thread it
// starts meanwhile) sets aside the capabilities that let it. The mode comes back at the end.
class Unreadable {
public:
    explicit Unreadable(const QString& path);
    ~Unreadable();
    Unreadable(const Unreadable&) = delete;
    Unreadable& operator=(const Unreadable&) = delete;

private:
    QByteArray path_;
    unsigned mode_ = 0;
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

// While it lives, the warnings the code logs (qWarning) are kept here instead of printed.
class LoggedWarnings {
public:
    LoggedWarnings();
    ~LoggedWarnings();
    LoggedWarnings(const LoggedWarnings&) = delete;
    LoggedWarnings& operator=(const LoggedWarnings&) = delete;
    const QStringList& lines() const { return lines_; }
    void clear() { lines_.clear(); }

private:
    QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

} // namespace testsupport
