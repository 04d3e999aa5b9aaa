#include "foundation/RecFiles.h"

#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include <unistd.h>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Bytes 0, 1, 2, ... n-1: every byte tells its own offset.
QByteArray counting(int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(i);
    return b;
}

class RecFilesTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(writeFile(path("f25"), counting(25)));
        ASSERT_TRUE(writeFile(path("f30"), counting(30)));
        ASSERT_TRUE(writeFile(path("empty"), QByteArray()));
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QStringList entries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir dir;
};

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

} // namespace

TEST_F(RecFilesTest, ReadRecord) {
    struct Case {
        const char* file;
        qint64 n, size;
        bool ok;
        int firstByte, bytesRead; // the bytes expected at the start of the buffer
    };
    const Case cases[] = {
        {"f30", 2, 10, true, 20, 10},
        {"f30", -7, 3, true, 7, 3},
        {"f30", 0, 30, true, 0, 30},
        {"f30", -29, 1, true, 29, 1},
        {"f25", 2, 10, false, 20, 5}, // the last, incomplete record: the bytes
                                      // read stay
        {"f25", 3, 10, false, 0, 0},
        {"f25", -25, 1, false, 0, 0},
        {"f25", 0, 0, false, 0, 0},
        {"f25", 0, -10, false, 0, 0},
        {"f25", kMax / 2, 10, false, 0, 0}, // offset overflows 64 bits
        {"f25", kMin, 1, false, 0, 0},
        {"empty", 0, 1, false, 0, 0},
        {"missing", 0, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " n=" << c.n << " size=" << c.size);
        QByteArray buffer(64, '\xEE');
        EXPECT_EQ(ReadRecord(c.n, path(c.file), c.size, buffer.data()), c.ok);
        EXPECT_EQ(buffer.left(c.bytesRead), counting(c.firstByte + c.bytesRead).mid(c.firstByte));
        EXPECT_EQ(buffer.at(c.bytesRead), '\xEE'); // nothing written past what was read
    }
}

TEST_F(RecFilesTest, RecordCount) {
    struct Case {
        const char* file;
        qint64 size, count;
    };
    const Case cases[] = {
        {"f25", 10, 2}, {"f25", 25, 1}, {"f25", 26, 0},  {"f25", 1, 25},
        {"f25", 0, 0},  {"f25", -1, 0}, {"empty", 4, 0}, {"missing", 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordCount(path(c.file), c.size), c.count) << c.file << " " << c.size;
}

TEST_F(RecFilesTest, ReadAtAndReadBytesAt) {
    struct Case {
        qint64 offset, size;
        bool ok;
    };
    const Case cases[] = {
        {7, 3, true},     {0, 25, true},
        {24, 1, true},    {25, 0, true},
        {0, 0, true},     {23, 3, false},
        {25, 1, false},   {26, 0, false},
        {-1, 3, false},   {-7, 0, false},
        {0, -1, false},   {10, kMax, false},
        {kMax, 1, false}, {0, qint64(1) << 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset=" << c.offset << " size=" << c.size);
        const QByteArray expected = c.ok ? counting(25).mid(c.offset, c.size) : QByteArray();
        // Sizes above the file's are refused before any buffer is made, so a buffer of the
        // file's size is enough here.
        QByteArray buffer(32, '\xEE');
        EXPECT_EQ(ReadAt(path("f25"), c.offset, c.size, buffer.data()), c.ok);
        if (c.ok) {
            EXPECT_EQ(buffer.left(c.size), expected);
        }
        bool ok = !c.ok;
        EXPECT_EQ(ReadBytesAt(path("f25"), c.offset, c.size, &ok), expected);
        EXPECT_EQ(ok, c.ok);
    }
    bool ok = true;
    EXPECT_TRUE(ReadBytesAt(path("missing"), 0, 0, &ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_FALSE(ReadAt(path("missing"), 0, 0, nullptr));
}

TEST_F(RecFilesTest, HandleRoutinesLeaveTheCallersFileUsable) {
    QFile file(path("f30"));
    QByteArray buffer(10, '\0');
    EXPECT_EQ(RecordCountOfHandle(file, 10), 0); // not open
    EXPECT_FALSE(ReadRecordOfHandle(0, file, 10, buffer.data()));
    EXPECT_FALSE(file.isOpen());

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(RecordCountOfHandle(file, 10), 3);
    EXPECT_EQ(RecordCountOfHandle(file, 7), 4);
    EXPECT_EQ(RecordCountOfHandle(file, 0), 0);
    EXPECT_TRUE(ReadRecordOfHandle(1, file, 10, buffer.data()));
    EXPECT_EQ(buffer, counting(20).mid(10));
    EXPECT_EQ(file.pos(), 20); // left after the bytes read

    EXPECT_FALSE(ReadRecordOfHandle(kMax / 2, file, 10, buffer.data())); // offset out of range
    EXPECT_FALSE(ReadRecordOfHandle(3, file, 10, buffer.data()));        // past the end
    EXPECT_FALSE(ReadRecordOfHandle(0, file, 0, buffer.data()));
    EXPECT_TRUE(file.isOpen());
    EXPECT_TRUE(ReadRecordOfHandle(-3, file, 4, buffer.data()));
    EXPECT_EQ(buffer.left(4), counting(7).mid(3));
    EXPECT_TRUE(file.isOpen());
}

TEST_F(RecFilesTest, FailedSeekOnAPipeLeavesTheHandleOpen) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "abcdef", 6), 6);
    ::close(fds[1]);
    {
        QFile pipe;
        ASSERT_TRUE(pipe.open(fds[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        char buffer[3];
        testing::internal::CaptureStderr(); // Qt warns about seeking a sequential device
        EXPECT_FALSE(ReadRecordOfHandle(1, pipe, 3, buffer));
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(pipe.isOpen());
        EXPECT_EQ(pipe.read(6), QByteArray("abcdef"));
    }
}

TEST_F(RecFilesTest, WriteWholeFileReplacesTheFile) {
    const QByteArray five("12345");
    ASSERT_TRUE(writeFile(path("f100"), counting(100)));
    EXPECT_EQ(WriteWholeFile(five, path("f100")), 5);
    EXPECT_EQ(readFile(path("f100")), five);

    // A private file stays private when it is replaced.
    QFile::setPermissions(path("f100"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(WriteWholeFile(counting(7), path("f100")), 7);
    EXPECT_EQ(readFile(path("f100")), counting(7));
    EXPECT_EQ(QFile::permissions(path("f100")) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);

    EXPECT_EQ(WriteWholeFile(counting(40), path("new")), 40);
    EXPECT_EQ(readFile(path("new")), counting(40));

    EXPECT_EQ(WriteWholeFile(QByteArray(), path("f25")), 0);
    EXPECT_TRUE(QFileInfo::exists(path("f25")));
    EXPECT_EQ(QFileInfo(path("f25")).size(), 0);

    // No temporary file is left behind.
    EXPECT_EQ(entries(), (QStringList{"empty", "f100", "f25", "f30", "new"}));
}

TEST_F(RecFilesTest, WriteWholeFileWritesThroughALink) {
    // The link stays a link; the file it names takes the content, with its permissions.
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    ASSERT_TRUE(writeFile(path("real/list"), counting(10)));
    QFile::setPermissions(path("real/list"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(QFile::link(path("real/list"), path("link")));
    EXPECT_EQ(WriteWholeFile(QByteArray("abc"), path("link")), 3);
    EXPECT_TRUE(QFileInfo(path("link")).isSymLink());
    EXPECT_EQ(readFile(path("real/list")), QByteArray("abc"));
    EXPECT_EQ(QFile::permissions(path("real/list")) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(QDir(path("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"list"});
}

TEST_F(RecFilesTest, WriteWholeFileFollowsLinksToTheirFinalTarget) {
    // Through a chain of links, and through a link whose target does not exist yet (relative to
    // the link's folder): the final target takes the content, its copy made beside it, and every
    // link stays a link. Links that go round in a loop write nothing.
    ASSERT_TRUE(QDir(dir.path()).mkpath("real"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("links"));
    ASSERT_TRUE(writeFile(path("real/list"), counting(10)));
    ASSERT_TRUE(QFile::link(path("real/list"), path("links/second")));
    ASSERT_TRUE(QFile::link(path("links/second"), path("first")));
    ASSERT_EQ(::symlink("../real/new", QFile::encodeName(path("links/dangling")).constData()), 0);
    ASSERT_EQ(::symlink("loop-b", QFile::encodeName(path("loop-a")).constData()), 0);
    ASSERT_EQ(::symlink("loop-a", QFile::encodeName(path("loop-b")).constData()), 0);
    // A target is named in its folder's canonical path.
    const QString real = QDir(path("real")).canonicalPath();
    const struct {
        const char* name;
        QString target;
    } cases[] = {{"first", real + "/list"},
                 {"links/dangling", real + "/new"},
                 {"f25", path("f25")},
                 {"missing", path("missing")}};
    for (const auto& c : cases)
        EXPECT_EQ(WholeFileTarget(path(c.name)), c.target) << c.name;
    EXPECT_EQ(WholeFileTarget(path("loop-a")), QString());

    EXPECT_EQ(WriteWholeFile(QByteArray("abc"), path("first")), 3);
    EXPECT_EQ(readFile(path("real/list")), QByteArray("abc"));
    EXPECT_EQ(WriteWholeFile(QByteArray("de"), path("links/dangling")), 2);
    EXPECT_EQ(readFile(path("real/new")), QByteArray("de"));
    for (const char* link : {"first", "links/second", "links/dangling"})
        EXPECT_TRUE(QFileInfo(path(link)).isSymLink()) << link;
    EXPECT_EQ(QDir(path("real")).entryList(QDir::Files | QDir::Hidden), (QStringList{"list", "new"}));
    EXPECT_EQ(
        QDir(path("links")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
        (QStringList{"dangling", "second"}));

    QString error;
    EXPECT_EQ(WriteWholeFile(QByteArray("x"), path("loop-a"), &error), -1);
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ELOOP)));
    EXPECT_TRUE(QFileInfo(path("loop-a")).isSymLink());
    EXPECT_TRUE(QFileInfo(path("loop-b")).isSymLink());
}

TEST_F(RecFilesTest, WriteWholeFileFailuresKeepTheOldFile) {
    const QByteArray data("xyz");
    EXPECT_EQ(WriteWholeFile(data, path("no/such/folder/file")), -1);
    EXPECT_EQ(WriteWholeFile(data.constData(), -1, path("f25")), -1);
    EXPECT_EQ(WriteWholeFile(nullptr, 3, path("f25")), -1);
    EXPECT_EQ(WriteWholeFile(data, QString()), -1);
    EXPECT_EQ(readFile(path("f25")), counting(25));

    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    EXPECT_EQ(WriteWholeFile(data, path("sub")), -1);
    EXPECT_TRUE(QFileInfo(path("sub")).isDir());

    // Each failure says why, for the user.
    for (const char* target : {"no/such/folder/file", "sub"}) {
        QString error;
        EXPECT_EQ(WriteWholeFile(data, path(target), &error), -1);
        EXPECT_FALSE(error.isEmpty()) << target;
    }
}

TEST_F(RecFilesTest, WriteWholeFileFailingMidWayKeepsTheOldFile) {
    // A file-size limit makes the write itself fail after 50 bytes, as a full disk would. It is
    // set in this process: a death test's child would write into a folder of its own.
    const QString target = path("f30");
    qint64 result = 0;
    QString error;
    {
        // Nothing is printed while the limit holds: the test's output may go to a file.
        testsupport::FileSizeLimit full(50);
        result = WriteWholeFile(QByteArray(100, 'x'), target, &error);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(readFile(target), counting(30));
    EXPECT_EQ(entries(), (QStringList{"empty", "f25", "f30"}));
}

TEST_F(RecFilesTest, WriteWholeFileInAReadOnlyFolder) {
    // The folder refuses new files but the file is writable: it is written in place.
    ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
    const QString file = path("ro/data");
    ASSERT_TRUE(writeFile(file, counting(100)));
    {
        testsupport::ReadOnlyFolder readOnly(path("ro"));
        EXPECT_EQ(WriteWholeFile(QByteArray("abc"), file), 3);
        EXPECT_EQ(readFile(file), QByteArray("abc"));
        EXPECT_EQ(WriteWholeFile(counting(40), file), 40);
        EXPECT_EQ(readFile(file), counting(40));
        // A file the folder does not hold yet cannot be made there.
        EXPECT_EQ(WriteWholeFile(QByteArray("new"), path("ro/other")), -1);
        EXPECT_FALSE(QFileInfo::exists(path("ro/other")));

        // Neither the folder nor the file can be written: -1, the file as it was.
        QFile::setPermissions(file, QFileDevice::ReadOwner);
        EXPECT_EQ(WriteWholeFile(QByteArray("defgh"), file), -1);
        EXPECT_EQ(readFile(file), counting(40));
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    EXPECT_EQ(QDir(path("ro")).entryList(QDir::Files | QDir::Hidden), QStringList{"data"});
}

TEST_F(RecFilesTest, WriteWholeFileInPlaceFailingMidWayKeepsTheOldFile) {
    // A read-only folder, and a disk that fills up (a file-size limit) while the file is written
    // in place: whether the limit falls inside the old file's length or past it, the old file
    // stays whole.
    ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
    const QString file = path("ro/data");
    ASSERT_TRUE(writeFile(file, counting(100)));
    for (const int limit : {20, 60, 150}) {
        SCOPED_TRACE(limit);
        qint64 result = 0;
        QString error;
        {
            // Nothing is printed while the limit holds: the test's output may go to a file.
            testsupport::ReadOnlyFolder readOnly(path("ro"));
            testsupport::FileSizeLimit full{rlim_t(limit)};
            result = WriteWholeFile(QByteArray(200, 'x'), file, &error);
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
        EXPECT_EQ(readFile(file), counting(100));
    }
    EXPECT_EQ(QDir(path("ro")).entryList(QDir::Files | QDir::Hidden), QStringList{"data"});
}
