/*
 * Exercises block files that move fixed-length records through a window of Capacity records:
 * BlkInit sizes the buffer, BlkAssign names the file, BlkReset or BlkRewrite opens it, BlkRead and
 * BlkWrite move one record at a time, and BlkClose writes back a dirty window and frees
 * everything. Failures arrive as BlkIoError carrying an errno code, which errorCode turns into a
 * number. Each test writes numbered records and compares file bytes with records() to check order
 * and placement.
 */
#include "foundation/BlkFiles.h"

#include "tests/support/testsupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Record i of length len: its number in the first bytes, then a pattern of it.
QByteArray record(int i, int len) {
    // The pattern fills every byte first, then i goes little-endian into up to four leading bytes,
    // so records with different numbers differ even when len is short.
    QByteArray r(len, '\0');
    for (int k = 0; k < len; ++k)
        r[k] = char((i * 31 + k * 7) & 0xFF);
    for (int k = 0; k < 4 && k < len; ++k)
        r[k] = char((i >> (8 * k)) & 0xFF);
    return r;
}

QByteArray records(int first, int count, int len) {
    QByteArray all;
    for (int i = first; i < first + count; ++i)
        all += record(i, len);
    return all;
}

// Returns the code of a BlkIoError thrown by action, or 0 when it returns normally; other
// exceptions pass through.
int errorCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const BlkIoError& e) {
        return e.code();
    }
    return 0;
}

class BlkFilesTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    qint64 sizeOf(const char* name) const { return QFileInfo(path(name)).size(); }

    // Reads the whole file through a block file, testing BlkEof before every read.
    QByteArray readAll(const char* name, std::uint16_t count, std::uint16_t len) {
        BlockFile f;
        BlkInit(f, count, len);
        BlkAssign(f, path(name));
        BlkReset(f);
        QByteArray all, one(len, '\0');
        int guard = 0;
        // The guard stops after 999,999 reads, so an end that is never reported fails the
        // comparison instead of hanging the test.
        while (!BlkEof(f) && ++guard < 1000000) {
            BlkRead(f, one.data());
            all += one;
        }
        BlkClose(f);
        return all;
    }

    QTemporaryDir dir;
};

} // namespace

// Capacity is count cut to 65535 / len, never below 1: 829 x 79 = 65491 fits and 830 x 79 = 65570
// does not, 65535 / 72 gives 910, and a count of 0 still gives one record.
TEST(BlkInit, CapacityIsCappedToTheBuffer) {
    struct Case {
        std::uint16_t count, len, capacity;
    };
    const Case cases[] = {
        {65000, 79, 829}, {65000, 72, 910},  {65000, 11, 5957}, {65000, 6, 10922},
        {10, 79, 10},     {829, 79, 829},    {830, 79, 829},    {0, 79, 1},
        {1, 65535, 1},    {65535, 65535, 1}, {65535, 1, 65535}, {65535, 2, 32767},
    };
    for (const Case& c : cases) {
        BlockFile f;
        BlkInit(f, c.count, c.len);
        EXPECT_EQ(f.Capacity, c.capacity) << c.count << " x " << c.len;
        EXPECT_LE(int(f.Capacity) * c.len, 65535);
        EXPECT_EQ(f.RecLen, c.len);
        EXPECT_TRUE(f.OwnsBuffer);
        EXPECT_FALSE(f.Dirty);
    }
}

// A zero length is refused with EINVAL before any buffer is allocated.
TEST(BlkInit, ZeroRecordLengthIsRejected) {
    BlockFile f;
    EXPECT_EQ(errorCode([&] { BlkInit(f, 10, 0); }), EINVAL);
    EXPECT_FALSE(f.Buffer);
}

// With 829 records per window, nothing reaches the file until record 829 needs room; then the full
// window of 65491 bytes is written.
TEST_F(BlkFilesTest, ThousandRecordsAreWrittenInOrderOneWindowAtATime) {
    BlockFile f;
    BlkInit(f, 65000, 79);
    BlkAssign(f, path("occ.TMP"));
    BlkRewrite(f);
    for (int i = 0; i < 1000; ++i) {
        if (i == 829) {
            EXPECT_EQ(sizeOf("occ.TMP"), 0); // the first window is still buffered
        }
        BlkWrite(f, record(i, 79).constData());
        if (i == 829) {
            EXPECT_EQ(sizeOf("occ.TMP"), 829 * 79); // written when record 829 came
        }
    }
    BlkClose(f);
    EXPECT_FALSE(f.Buffer);
    EXPECT_EQ(f.File.Fd, -1);
    EXPECT_EQ(readFile(path("occ.TMP")), records(0, 1000, 79));
}

// Counts sit at window edges: 1821 is two windows of 910 plus one, 21845 two of 10922 plus one,
// 829 exactly one window, and 4 records with capacity 3 spill one into a second window.
TEST_F(BlkFilesTest, WriteThenReadBackAtTheIndexSizes) {
    struct Case {
        std::uint16_t count, len;
        int records;
    };
    const Case cases[] = {
        {65000, 79, 1000}, {65000, 72, 1821}, {65000, 11, 12000}, {65000, 6, 21845},
        {3, 6, 3},         {3, 6, 4},         {1, 11, 5},         {65000, 79, 829},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.records << " records of " << c.len);
        BlockFile f;
        BlkInit(f, c.count, c.len);
        BlkAssign(f, path("data"));
        BlkRewrite(f);
        for (int i = 0; i < c.records; ++i)
            BlkWrite(f, record(i, c.len).constData());
        BlkClose(f);
        const QByteArray expected = records(0, c.records, c.len);
        EXPECT_EQ(readFile(path("data")), expected);
        EXPECT_EQ(readAll("data", c.count, c.len), expected);
    }
}

// The end shows only after the third record; a further read throws ENODATA.
TEST_F(BlkFilesTest, ResetReadsExistingRecordsThenReportsTheEnd) {
    ASSERT_TRUE(writeFile(path("three"), records(0, 3, 11)));
    BlockFile f;
    BlkInit(f, 65000, 11);
    BlkAssign(f, path("three"));
    BlkReset(f);
    QByteArray one(11, '\0');
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(BlkEof(f)) << i;
        BlkRead(f, one.data());
        EXPECT_EQ(one, record(i, 11));
    }
    EXPECT_TRUE(BlkEof(f));
    EXPECT_EQ(errorCode([&] { BlkRead(f, one.data()); }), ENODATA); // no record is left to copy
    BlkClose(f);
    EXPECT_EQ(readFile(path("three")), records(0, 3, 11)); // reading changes nothing
}

// An empty file is at its end at once. A missing file makes BlkReset throw ENOENT without creating
// it, and BlkClose afterwards still frees the buffer without throwing.
TEST_F(BlkFilesTest, EmptyAndMissingFiles) {
    ASSERT_TRUE(writeFile(path("empty"), QByteArray()));
    BlockFile f;
    BlkInit(f, 100, 6);
    BlkAssign(f, path("empty"));
    BlkReset(f);
    EXPECT_TRUE(BlkEof(f));
    BlkClose(f);

    BlkInit(f, 100, 6);
    BlkAssign(f, path("missing"));
    EXPECT_EQ(errorCode([&] { BlkReset(f); }), ENOENT);
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
    EXPECT_NO_THROW(BlkClose(f));
    EXPECT_FALSE(f.Buffer);
}

TEST_F(BlkFilesTest, TrailingPartialRecordIsNeverRead) {
    // Two whole records and 5 bytes: the end comes after the second record, whether the
    // partial record falls inside the loaded window or past it.
    ASSERT_TRUE(writeFile(path("partial"), records(0, 2, 11) + QByteArray(5, 'p')));
    // The file is 27 bytes; whatever the capacity, reading yields exactly the first 22.
    for (std::uint16_t capacity : {1, 2, 3, 100}) {
        SCOPED_TRACE(testing::Message() << "capacity " << capacity);
        EXPECT_EQ(readAll("partial", capacity, 11), records(0, 2, 11));
    }
}

// Writing after readsBefore reads overwrites record readsBefore in place: capacity 2 with two
// reads puts it at the start of the second window, capacity 1 crosses several windows, and
// capacity 100 with four reads replaces the last record.
TEST_F(BlkFilesTest, UpdatingKeepsTheNeighbours) {
    struct Case {
        std::uint16_t capacity;
        int readsBefore; // records read before the one overwritten
    };
    const Case cases[] = {{100, 1}, {2, 2}, {2, 1}, {1, 3}, {100, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << " reads " << c.readsBefore);
        ASSERT_TRUE(writeFile(path("upd"), records(0, 5, 6)));
        BlockFile f;
        BlkInit(f, c.capacity, 6);
        BlkAssign(f, path("upd"));
        BlkReset(f);
        QByteArray one(6, '\0');
        for (int i = 0; i < c.readsBefore; ++i)
            BlkRead(f, one.data());
        BlkWrite(f, record(900, 6).constData());
        BlkClose(f);
        QByteArray expected = records(0, 5, 6);
        expected.replace(c.readsBefore * 6, 6, record(900, 6));
        EXPECT_EQ(readFile(path("upd")), expected);
    }
}

// Once every record is read, writes extend the file, and BlkEof stays true after an appended
// record.
TEST_F(BlkFilesTest, WritingAtTheEndOfAnExistingFileAppends) {
    ASSERT_TRUE(writeFile(path("app"), records(0, 3, 6)));
    BlockFile f;
    BlkInit(f, 2, 6);
    BlkAssign(f, path("app"));
    BlkReset(f);
    QByteArray one(6, '\0');
    while (!BlkEof(f))
        BlkRead(f, one.data());
    BlkWrite(f, record(3, 6).constData());
    EXPECT_TRUE(BlkEof(f));
    BlkWrite(f, record(4, 6).constData());
    BlkClose(f);
    EXPECT_EQ(readFile(path("app")), records(0, 5, 6));
}

// Assigning another name and rewriting discards the record buffered for the old file, which stays
// at 0 bytes.
TEST_F(BlkFilesTest, RewriteTruncatesAndDropsTheBufferedRecords) {
    ASSERT_TRUE(writeFile(path("old"), QByteArray(500, 'o')));
    BlockFile f;
    BlkInit(f, 100, 6);
    BlkAssign(f, path("old"));
    BlkRewrite(f);
    EXPECT_EQ(sizeOf("old"), 0);
    BlkWrite(f, record(1, 6).constData());
    BlkAssign(f, path("other"));
    BlkRewrite(f);
    BlkWrite(f, record(2, 6).constData());
    BlkClose(f);
    EXPECT_EQ(sizeOf("old"), 0);
    EXPECT_EQ(readFile(path("other")), record(2, 6));
}

// BlkInit on a closed BlockFile sets it up again; 900 records cross the first 829-record window on
// both the write and the read.
TEST_F(BlkFilesTest, SameRecordServesAgainAfterClose) {
    BlockFile f;
    BlkInit(f, 65000, 79);
    BlkAssign(f, path("tmp"));
    BlkRewrite(f);
    for (int i = 0; i < 900; ++i)
        BlkWrite(f, record(i, 79).constData());
    BlkClose(f);
    BlkInit(f, 65000, 79);
    BlkAssign(f, path("tmp"));
    BlkReset(f);
    QByteArray all, one(79, '\0');
    while (!BlkEof(f)) {
        BlkRead(f, one.data());
        all += one;
    }
    BlkClose(f);
    EXPECT_EQ(all, records(0, 900, 79));
}

// Assigned but never opened: transfers and BlkEof throw EBADF and no file appears. Without
// BlkInit, BlkRewrite throws EINVAL.
TEST_F(BlkFilesTest, TransfersNeedAnOpenFile) {
    BlockFile f;
    BlkInit(f, 10, 6);
    BlkAssign(f, path("never"));
    const QByteArray one(6, 'x');
    QByteArray out(6, '\0');
    EXPECT_EQ(errorCode([&] { BlkWrite(f, one.constData()); }), EBADF);
    EXPECT_EQ(errorCode([&] { BlkRead(f, out.data()); }), EBADF);
    EXPECT_EQ(errorCode([&] { BlkEof(f); }), EBADF);
    EXPECT_FALSE(QFileInfo::exists(path("never")));

    BlockFile uninitialised;
    BlkAssign(uninitialised, path("never"));
    EXPECT_EQ(errorCode([&] { BlkRewrite(uninitialised); }), EINVAL);
}

TEST_F(BlkFilesTest, AFullDiskIsReportedAndCloseStillFrees) {
    // /dev/full opens but fails every write with ENOSPC, which exercises the flush paths.
    if (!QFileInfo::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const QByteArray one = record(7, 11);
    {
        // The window fills, the next record needs it written: the write fails.
        BlockFile f;
        BlkInit(f, 4, 11);
        BlkAssign(f, "/dev/full");
        BlkRewrite(f);
        for (int i = 0; i < 4; ++i)
            BlkWrite(f, one.constData());
        EXPECT_EQ(errorCode([&] { BlkWrite(f, one.constData()); }), ENOSPC);
        EXPECT_TRUE(f.Dirty); // the records are still buffered
        // Closing tries once more, fails the same way, and frees and closes all the same.
        EXPECT_EQ(errorCode([&] { BlkClose(f); }), ENOSPC);
        EXPECT_FALSE(f.Buffer);
        EXPECT_EQ(f.File.Fd, -1);
        EXPECT_FALSE(f.Dirty);
    }
    {
        BlockFile f;
        // With 100 slots the single record stays buffered until BlkFlush forces the write.
        BlkInit(f, 100, 11);
        BlkAssign(f, "/dev/full");
        BlkRewrite(f);
        BlkWrite(f, one.constData());
        EXPECT_EQ(errorCode([&] { BlkFlush(f); }), ENOSPC);
        // Left dirty and open: the destructor tries, fails and does not throw.
    }
}

// Leaving scope without BlkClose still writes the three buffered records, which the 0-byte size
// before shows were only in the window.
TEST_F(BlkFilesTest, DestructorWritesWhatIsStillBuffered) {
    {
        BlockFile f;
        BlkInit(f, 100, 6);
        BlkAssign(f, path("unclosed"));
        BlkRewrite(f);
        for (int i = 0; i < 3; ++i)
            BlkWrite(f, record(i, 6).constData());
        EXPECT_EQ(sizeOf("unclosed"), 0);
    }
    EXPECT_EQ(readFile(path("unclosed")), records(0, 3, 6));
}
