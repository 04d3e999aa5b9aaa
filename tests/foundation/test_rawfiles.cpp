#include "foundation/RawFiles.h"

#include "tests/support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Bytes repeating every 37, so that a transfer from an offset off by a power of two shows.
QByteArray pattern(int n) {
    return QByteArray("0123456789abcdefghijklmnopqrstuvwxyz!").repeated(n / 37 + 1).left(n);
}

class RawFileTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(RawFileTest, WritesAndReadsWholeTransfers) {
    const QByteArray data = pattern(300000);
    RawFile out;
    ASSERT_TRUE(out.create(path("f")));
    ASSERT_TRUE(out.write(data.constData(), 100));
    ASSERT_TRUE(out.write(data.constData() + 100, size_t(data.size() - 100)));
    EXPECT_EQ(out.size(), data.size());
    ASSERT_TRUE(out.close());
    EXPECT_FALSE(out.isOpen());
    EXPECT_EQ(readFile(path("f")), data);

    RawFile in;
    ASSERT_TRUE(in.openRead(path("f")));
    EXPECT_EQ(in.size(), data.size());
    QByteArray got(1000, '\0');
    // From an offset; a read past the end gives what is there.
    ASSERT_TRUE(in.seek(data.size() - 10));
    EXPECT_EQ(in.read(got.data(), 1000), 10);
    EXPECT_EQ(got.left(10), data.right(10));
    EXPECT_EQ(in.read(got.data(), 1000), 0);
    // readAt takes exactly what it is asked for, and leaves the offset where it was.
    ASSERT_TRUE(in.seek(5));
    ASSERT_TRUE(in.readAt(1234, got.data(), 1000));
    EXPECT_EQ(got, data.mid(1234, 1000));
    EXPECT_EQ(in.read(got.data(), 3), 3);
    EXPECT_EQ(got.left(3), data.mid(5, 3));
    EXPECT_TRUE(in.readAt(data.size() - 4, got.data(), 4));
    EXPECT_EQ(in.error(), 0);
    EXPECT_FALSE(in.readAt(data.size() - 4, got.data(), 5));
    EXPECT_EQ(in.error(), ENODATA);
    EXPECT_FALSE(in.readAt(-1, got.data(), 1));
    EXPECT_EQ(in.error(), EINVAL);
    EXPECT_FALSE(in.seek(-1));

    // Creating an existing file empties it.
    RawFile again;
    ASSERT_TRUE(again.create(path("f")));
    EXPECT_EQ(again.size(), 0);
}

// What fails says why, and a file not open is never touched.
TEST_F(RawFileTest, FailuresAreResultsWithTheirReason) {
    RawFile f;
    char buffer[4];
    EXPECT_FALSE(f.openRead(path("missing")));
    EXPECT_EQ(f.error(), ENOENT);
    EXPECT_EQ(f.errorString(), QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(f.read(buffer, 4), -1);
    EXPECT_EQ(f.error(), EBADF);
    EXPECT_FALSE(f.write(buffer, 4));
    EXPECT_FALSE(f.readAt(0, buffer, 4));
    EXPECT_FALSE(f.seek(0));
    EXPECT_EQ(f.size(), -1);
    EXPECT_TRUE(f.close()); // nothing to close

    EXPECT_FALSE(f.create(path("no/such/folder")));
    EXPECT_EQ(f.error(), ENOENT);
    // A folder opens for reading but has no size and no bytes.
    ASSERT_TRUE(f.openRead(dir.path()));
    EXPECT_EQ(f.size(), -1);
    EXPECT_EQ(f.read(buffer, 4), -1);
    EXPECT_EQ(f.error(), EISDIR);
    // A file opened for writing reads nothing.
    ASSERT_TRUE(f.create(path("w")));
    EXPECT_EQ(f.read(buffer, 4), -1);
    EXPECT_EQ(f.error(), EBADF);
}

TEST_F(RawFileTest, AFullDiskFailsTheWrite) {
    const QByteArray data = pattern(10000);
    RawFile f;
    ASSERT_TRUE(f.create(path("full")));
    bool written = true;
    {
        testsupport::FileSizeLimit full(4096);
        written = f.write(data.constData(), size_t(data.size()));
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(f.error(), EFBIG);
    EXPECT_EQ(f.errorString(), QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_TRUE(f.close());
    // What fitted is there, and no more.
    EXPECT_EQ(readFile(path("full")), data.left(4096));
}

TEST_F(RawFileTest, AReadOnlyFolderTakesNoFile) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ro")));
    const QByteArray data = pattern(100);
    ASSERT_TRUE(writeFile(path("ro/old"), data));
    ASSERT_TRUE(writeFile(path("new"), data));
    {
        testsupport::ReadOnlyFolder readOnly(path("ro"));
        RawFile f;
        EXPECT_FALSE(f.create(path("ro/other")));
        EXPECT_EQ(f.error(), EACCES);
        EXPECT_EQ(f.errorString(), QString::fromLocal8Bit(std::strerror(EACCES)));
        EXPECT_FALSE(RawFile::renameOver(path("new"), path("ro/old")));
        // What it holds is read as before.
        ASSERT_TRUE(f.openRead(path("ro/old")));
        QByteArray got(100, '\0');
        EXPECT_TRUE(f.readAt(0, got.data(), 100));
        EXPECT_EQ(got, data);
        EXPECT_TRUE(RawFile::syncFile(path("ro/old")));
        EXPECT_TRUE(RawFile::syncFolder(path("ro")));
    }
    EXPECT_FALSE(QFileInfo::exists(path("ro/other")));
    EXPECT_TRUE(QFileInfo::exists(path("new")));
    EXPECT_EQ(QDir(path("ro")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old")});
}

TEST_F(RawFileTest, RenameAndSync) {
    ASSERT_TRUE(writeFile(path("a"), QByteArray("new")));
    ASSERT_TRUE(writeFile(path("b"), QByteArray("old")));
    EXPECT_TRUE(RawFile::syncFile(path("a")));
    EXPECT_TRUE(RawFile::renameOver(path("a"), path("b")));
    EXPECT_TRUE(RawFile::syncFolder(dir.path()));
    EXPECT_EQ(readFile(path("b")), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(path("a")));
    EXPECT_FALSE(RawFile::renameOver(path("a"), path("b")));
    EXPECT_FALSE(RawFile::syncFile(path("a")));
    EXPECT_FALSE(RawFile::syncFolder(path("b"))); // a file is no folder
}
