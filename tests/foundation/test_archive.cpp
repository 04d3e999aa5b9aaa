/*
 * Checks the system.lib archive format end to end: archives are built with the zdata writer under
 * DictionaryKey, read back through ReadArchiveDirectory and ExtractArchiveItem over a QBuffer or a
 * path, and compared with what went in. Further groups cover the FONTS.STR font list, the
 * plain-name rule for item names, OLE dates set on files, and SaveArchiveItem. InstallArchiveFonts
 * is tested last; it reads the list, asks the fake font services which faces exist, and copies
 * missing fonts into the fonts folder. Outputs start out holding stale values, so each test also
 * proves the reader replaces them.
 */
#include "foundation/bytes.h"
#include "foundation/options.h"
#include "foundation/password.h"
#include "platform/fakes.h"
#include "tests/support/testsupport.h"
#include "tools/zdata/archive_writer.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>

using testsupport::readFile;
using testsupport::writeFile;
using zdata::ArchiveEntry;

namespace {

QByteArray fontBytes(char fill, int size = 700) {
    return QByteArray(size, fill);
}

DynArchItemRecArray directoryOf(const QByteArray& archive, std::uint8_t key = DictionaryKey) {
    QBuffer buffer;
    buffer.setData(archive);
    buffer.open(QIODevice::ReadOnly);
    DynArchItemRecArray dir;
    dir.append(ArchItemRec{"stale", 0, 0, 0}); // the reader empties it first
    ReadArchiveDirectory(key, buffer, dir);
    return dir;
}

QByteArray extract(const QByteArray& archive, const ArchItemRec& item) {
    QBuffer buffer;
    buffer.setData(archive);
    buffer.open(QIODevice::ReadOnly);
    // A non-empty start value, so an expected empty result proves ExtractArchiveItem cleared the
    // stream rather than leaving it untouched.
    QByteArray out("stale");
    ExtractArchiveItem(DictionaryKey, buffer, item, out);
    return out;
}

// A writer error fails the calling test without stopping it, and the archive is still returned.
QByteArray build(const QVector<ArchiveEntry>& items) {
    QString error;
    const QByteArray archive = zdata::buildArchive(items, DictionaryKey, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return archive;
}

} // namespace

TEST(ArchiveDirectory, ReadsWhatTheWriterWrote) {
    const double date = zdata::oleDate(QDateTime(QDate(2004, 5, 6), QTime(7, 8, 10)));
    const QVector<ArchiveEntry> items{
        {"FONTS.STR", zdata::buildFontList({"Arial Unicode MS"}), date, {}, {}},
        {"azfont.ttf", fontBytes('a'), date + 1, {}, {}},
        {"EMPTY", {}, 0, {}, {}},
        {QByteArray(255, 'n'), "long name", 0, {}, {}},
    };
    const QByteArray archive = build(items);
    // Item data is 30 bytes for the one-name font list, 700 for the font, none for EMPTY and 9 for
    // "long name", 739 in all; then one directory record per item and the trailer.
    EXPECT_EQ(archive.size(), 30 + 700 + 9 + 4 * ArchItemRecSize + ArchTrailerSize);
    const DynArchItemRecArray dir = directoryOf(archive);
    ASSERT_EQ(dir.size(), items.size());
    qint64 offset = 0;
    for (int i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dir[i].Name, items[i].name);
        EXPECT_EQ(dir[i].FileDate, items[i].fileDate);
        // Items lie back to back from offset 0: here at 0, 30, 730 and again 730, because EMPTY
        // takes no bytes.
        EXPECT_EQ(dir[i].Offset, offset);
        EXPECT_EQ(dir[i].Size, items[i].data.size());
        EXPECT_EQ(extract(archive, dir[i]), items[i].data);
        offset += items[i].data.size();
    }
    // Item data and directory are scrambled; the count and signature are not.
    EXPECT_FALSE(archive.contains("azfont"));
    // The file ends with the item count 4 as a little-endian 32-bit value, then the six signature
    // bytes.
    EXPECT_TRUE(archive.endsWith(QByteArray("\x04\x00\x00\x00\x05\xA6"
                                            "ARCH",
                                            10)));
}

TEST(ArchiveDirectory, DamagedArchivesGiveAnEmptyDirectory) {
    const QByteArray good = build({{"A.TTF", fontBytes('x', 50), 0, {}, {}}, {"B", "b", 0, {}, {}}});
    ASSERT_EQ(directoryOf(good).size(), 2);

    // The largest archive, then one record more with a file long enough for it.
    QByteArray count2971 = build(QVector<ArchiveEntry>(ArchMaxItems, {"X", {}, 0, {}, {}}));
    // ArchMaxItems records are still accepted, so the case built below tests only the step past
    // the maximum.
    ASSERT_EQ(directoryOf(count2971).size(), ArchMaxItems);
    count2971.prepend(QByteArray(ArchItemRecSize, '\0')); // long enough for 2971 records
    zdata::setArchiveCount(count2971, 2971);

    QByteArray negative = good;
    zdata::setArchiveCount(negative, -1);
    QByteArray tooMany = good;
    zdata::setArchiveCount(tooMany, 3); // 3 records do not fit before the trailer

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // Each case breaks one check: 9 bytes cannot hold the 10-byte trailer, dropping the last byte
    // damages the signature, and one byte short of a record plus the trailer leaves too little
    // room for the two records the count claims.
    QVector<Case> cases{
        {"empty file", {}},
        {"9 bytes", good.right(9)},
        {"cut at the end", good.left(good.size() - 1)},
        {"cut in the directory", good.right(ArchItemRecSize + ArchTrailerSize - 1)},
        {"count 2971", count2971},
        {"negative count", negative},
        {"count larger than the file", tooMany},
    };
    // Flipping bit 0x20 in each of the last six bytes in turn only changes the case of a letter of
    // ARCH, so the signature must match byte for byte, case included.
    for (int i = 0; i < 6; ++i) {
        QByteArray wrong = good;
        wrong[wrong.size() - 6 + i] = char(wrong[wrong.size() - 6 + i] ^ 0x20);
        cases.append({"signature byte changed", wrong});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(directoryOf(c.bytes).isEmpty());
    }
}

// An archive with no items is the 10-byte trailer alone with a count of 0; both overloads read it
// as an empty directory, and a path that does not exist gives one too.
TEST(ArchiveDirectory, TenByteArchiveWithNoItemsIsValidAndEmpty) {
    const QByteArray archive = build({});
    ASSERT_EQ(archive.size(), 10);
    EXPECT_TRUE(directoryOf(archive).isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.path() + "/system.lib", archive));
    DynArchItemRecArray out;
    ReadArchiveDirectory(DictionaryKey, dir.path() + "/system.lib", out);
    EXPECT_TRUE(out.isEmpty());
    ReadArchiveDirectory(DictionaryKey, dir.path() + "/missing.lib", out);
    EXPECT_TRUE(out.isEmpty());
}

// Names are compared exactly, case included; the index of the first match is returned, and -1 when
// nothing matches or the directory is empty.
TEST(ArchiveDirectory, FindIsExactAndTakesTheFirst) {
    DynArchItemRecArray dir{{"fonts.str", 0, 0, 0}, {"FONTS.STR", 0, 1, 0}, {"FONTS.STR", 0, 2, 0}};
    EXPECT_EQ(FindArchiveItem(dir, "FONTS.STR"), 1);
    EXPECT_EQ(FindArchiveItem(dir, "fonts.str"), 0);
    EXPECT_EQ(FindArchiveItem(dir, "FONTS.ST"), -1);
    EXPECT_EQ(FindArchiveItem({}, "FONTS.STR"), -1);
}

// Offsets count from the start of the archive file; offsets outside the file, even LLONG_MIN, and
// sizes of zero or less give an empty stream.
TEST(ArchiveExtract, OffsetsAndSizesFromTheDirectoryAreCheckedAgainstTheArchive) {
    const QByteArray archive = build({{"A", "0123456789", 0, {}, {}}});
    const qint64 size = archive.size();
    struct Case {
        const char* what;
        qint64 offset;
        qint32 size;
        QByteArray expected;
    };
    const Case cases[] = {
        {"whole item", 0, 10, "0123456789"},
        {"part", 2, 3, "234"},
        {"zero size", 0, 0, ""},
        {"negative size", 0, -5, ""},
        {"negative offset", -1, 5, ""},
        {"offset at the end", size, 5, ""},
        {"offset far beyond", qint64(1) << 40, 5, ""},
        {"offset at INT64_MIN", LLONG_MIN, 5, ""},
        {"size beyond the end", size - 3, INT_MAX, extract(archive, {"", 0, size - 3, 3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(extract(archive, {"A", 0, c.offset, c.size}), c.expected);
    }
    // A size past the end is cut to what the file holds: INT_MAX starting 3 bytes before the end
    // yields those 3 bytes.
    EXPECT_EQ(extract(archive, {"", 0, size - 3, INT_MAX}).size(), 3);
}

// The path overload clears the output even when the archive cannot be opened.
TEST(ArchiveExtract, MissingArchiveGivesAnEmptyStream) {
    QByteArray out("stale");
    ExtractArchiveItem(DictionaryKey, "/nonexistent/system.lib", {"A", 0, 0, 5}, out);
    EXPECT_TRUE(out.isEmpty());
}

// Records are 30 bytes and a name holds at most 29: under 30 bytes gives no names, the 15 bytes
// after the first record of a 45-byte list are dropped, a length of 200 reads as 29, a length of 0
// gives an empty name, and the writer refuses a 30-byte name.
TEST(FontList, WholeRecordsOnlyWithTheLengthClamped) {
    EXPECT_TRUE(ReadFontList({}).isEmpty());
    EXPECT_TRUE(ReadFontList(QByteArray(29, 'x')).isEmpty());
    // 45 bytes: one name; the last 15 bytes are ignored.
    const QByteArray list45 = zdata::buildFontList({"Arial"}) + QByteArray("\x05Times     tail", 15);
    ASSERT_EQ(list45.size(), 45);
    EXPECT_EQ(ReadFontList(list45), QList<QByteArray>{"Arial"});
    const QByteArray clamped =
        zdata::fontListRecord(200, QByteArray(29, 'W')) + zdata::fontListRecord(0, "junk");
    EXPECT_EQ(ReadFontList(clamped), (QList<QByteArray>{QByteArray(29, 'W'), QByteArray()}));
    QString error;
    EXPECT_TRUE(zdata::buildFontList({QByteArray(30, 'x')}, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// The table accepts only bare file names, refusing empty, "." and "..", either slash, a drive
// prefix, an embedded NUL and even ".." inside a name such as x..TTF.
TEST(ArchiveNames, OnlyPlainFileNamesServeAsPaths) {
    struct Case {
        QByteArray name;
        bool plain;
    };
    const Case cases[] = {
        {"AZFONT.TTF", true}, {"a b.ttf", true},     {"x", true},          {"", false},
        {".", false},         {"..", false},         {"../x.TTF", false},  {"..\\x.TTF", false},
        {"a/b.TTF", false},   {"/etc/x.TTF", false}, {"C:\\x.TTF", false}, {QByteArray("a\0b.TTF", 7), false},
        {"x..TTF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(IsPlainFileName(c.name), c.plain);
    }
}

// File times land on two-second steps, rounded down: 05:06:07.800 becomes 05:06:06 and 00:00:01
// becomes 00:00:00. One second outside 1980 through 2107 leaves the file's time as it was.
TEST(FileDates, OleDateBecomesTheLocalTimeAtTwoSeconds) {
    struct Case {
        QDateTime in;
        QDateTime out; // invalid: the file keeps its time
    };
    const Case cases[] = {
        {QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7, 800)), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 6))},
        {QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1)), QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0))},
        {QDateTime(QDate(2107, 12, 31), QTime(23, 59, 59)),
         QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58))},
        {QDateTime(QDate(1979, 12, 31), QTime(23, 59, 59)), QDateTime()},
        {QDateTime(QDate(2108, 1, 1), QTime(0, 0, 0)), QDateTime()},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toString(Qt::ISODateWithMs).toStdString());
        const QString path = dir.path() + "/f";
        ASSERT_TRUE(writeFile(path, "x"));
        const QDateTime before = QFileInfo(path).lastModified();
        SetFileDateTime(path, zdata::oleDate(c.in));
        EXPECT_EQ(QFileInfo(path).lastModified(), c.out.isValid() ? c.out : before);
    }
    EXPECT_FALSE(FileDateTimeOf(std::nan("")).isValid());
    // A missing file is not created.
    SetFileDateTime(dir.path() + "/missing", zdata::oleDate(cases[0].in));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/missing"));
}

// The 05 seconds of the item date land on 04 on disk, and the folder holds only A.TTF afterwards;
// a folder that does not exist makes the call return false.
TEST(SaveArchiveItemTest, WritesWholeFileDatedOrReportsFailure) {
    QTemporaryDir dir;
    const ArchItemRec item{"A.TTF", zdata::oleDate(QDateTime(QDate(2010, 1, 2), QTime(3, 4, 5))), 0, 3};
    EXPECT_TRUE(SaveArchiveItem(dir.path() + "/A.TTF", item, "abc"));
    EXPECT_EQ(readFile(dir.path() + "/A.TTF"), QByteArray("abc"));
    EXPECT_EQ(QFileInfo(dir.path() + "/A.TTF").lastModified(), QDateTime(QDate(2010, 1, 2), QTime(3, 4, 4)));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"A.TTF"});
    EXPECT_FALSE(SaveArchiveItem(dir.path() + "/no/such/folder/A.TTF", item, "abc"));
}

// ---- InstallArchiveFonts --------------------------------------------------------------

class InstallFonts : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::FakeServices services;
    // Archive and fonts folder sit in separate subfolders, so a name escaping the fonts folder
    // would show up under dir/fonts; the trailing slash lets file names be appended directly.
    QString archivePath() const { return dir.path() + "/program/system.lib"; }
    QString fontsFolder() const { return dir.path() + "/fonts/zorvalin/"; }

    // The fake reports this folder as the fonts folder and these two families as installed; tests
    // read back added and refreshes from it.
    void SetUp() override {
        services.fonts.folder = fontsFolder();
        services.fonts.families = {"DejaVu Sans", "Arial"};
    }
    void writeArchive(const QList<QByteArray>& faces, QVector<ArchiveEntry> items) {
        items.prepend({"FONTS.STR", zdata::buildFontList(faces), 0, {}, {}});
        ASSERT_TRUE(writeFile(archivePath(), build(items)));
    }
    QStringList installedFiles() const { return QDir(fontsFolder()).entryList(QDir::Files); }
};

// With no archive, no FONTS.STR item, or an unreadable file, the call returns true and touches
// nothing.
TEST_F(InstallFonts, NoArchiveOrNoListIsNothingToDo) {
    EXPECT_TRUE(InstallArchiveFonts(archivePath()));
    ASSERT_TRUE(writeFile(archivePath(), build({{"AZ.TTF", fontBytes('a'), 0, {}, {}}})));
    EXPECT_TRUE(InstallArchiveFonts(archivePath()));
    ASSERT_TRUE(writeFile(archivePath(), "damaged"));
    EXPECT_TRUE(InstallArchiveFonts(archivePath()));
    EXPECT_TRUE(installedFiles().isEmpty());
    EXPECT_TRUE(services.fonts.added.isEmpty());
}

// Listed faces match installed families regardless of case ("arial", "DEJAVU SANS"), so nothing is
// extracted, registered or refreshed.
TEST_F(InstallFonts, EveryListedFaceInstalledWritesNothing) {
    writeArchive({"arial", "DEJAVU SANS"}, {{"AZ.TTF", fontBytes('a'), 0, {}, {}}});
    EXPECT_TRUE(InstallArchiveFonts(archivePath()));
    EXPECT_FALSE(QFileInfo::exists(fontsFolder() + "AZ.TTF"));
    EXPECT_TRUE(services.fonts.added.isEmpty());
    EXPECT_EQ(services.fonts.refreshes, 0);
}

// Since Azeri Sans is missing, every plain-named .TTF item is copied whatever the case of its
// extension, and README.TXT and the names with path parts are skipped. The call returns false,
// both files are registered in archive order, the list is refreshed once, and the even 08 seconds
// come back unchanged.
TEST_F(InstallFonts, AMissingFaceInstallsEveryFontTheFolderLacks) {
    const double date = zdata::oleDate(QDateTime(QDate(2003, 4, 5), QTime(6, 7, 8)));
    writeArchive({"Arial", "Azeri Sans"}, {
                                              {"AZSANS.TTF", fontBytes('s'), date, {}, {}},
                                              {"azserif.ttf", fontBytes('r'), date, {}, {}},
                                              {"README.TXT", "not a font", date, {}, {}},
                                              {"../escape.TTF", fontBytes('e'), date, {}, {}},
                                              {"sub/nested.TTF", fontBytes('n'), date, {}, {}},
                                          });
    EXPECT_FALSE(InstallArchiveFonts(archivePath()));
    EXPECT_EQ(installedFiles(), (QStringList{"AZSANS.TTF", "azserif.ttf"}));
    EXPECT_EQ(readFile(fontsFolder() + "AZSANS.TTF"), fontBytes('s'));
    EXPECT_EQ(readFile(fontsFolder() + "azserif.ttf"), fontBytes('r'));
    EXPECT_EQ(QFileInfo(fontsFolder() + "AZSANS.TTF").lastModified(),
              QDateTime(QDate(2003, 4, 5), QTime(6, 7, 8)));
    EXPECT_EQ(services.fonts.added,
              (QStringList{fontsFolder() + "AZSANS.TTF", fontsFolder() + "azserif.ttf"}));
    EXPECT_EQ(services.fonts.refreshes, 1);
    // The hostile names reached no file anywhere.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/fonts/escape.TTF"));
    EXPECT_FALSE(QFileInfo::exists(fontsFolder() + "sub"));
}

// A font file already in the folder stays the user's copy and is not registered; only B.TTF is
// written and added.
TEST_F(InstallFonts, ExistingTargetIsNeitherRewrittenNorAddedAgain) {
    writeArchive({"Missing Face"},
                 {{"A.TTF", fontBytes('a'), 0, {}, {}}, {"B.TTF", fontBytes('b'), 0, {}, {}}});
    ASSERT_TRUE(writeFile(fontsFolder() + "A.TTF", "the user's own"));
    EXPECT_FALSE(InstallArchiveFonts(archivePath()));
    EXPECT_EQ(readFile(fontsFolder() + "A.TTF"), QByteArray("the user's own"));
    EXPECT_EQ(readFile(fontsFolder() + "B.TTF"), fontBytes('b'));
    EXPECT_EQ(services.fonts.added, QStringList{fontsFolder() + "B.TTF"});
}

// CUT.TTF, given 100000 in its last field, reaches past the archive end; it is skipped and only
// OK.TTF lands in the folder.
TEST_F(InstallFonts, FontCutShortByTheArchiveEndIsNotInstalled) {
    writeArchive({"Missing Face"},
                 {{"CUT.TTF", fontBytes('c'), 0, {}, 100000}, {"OK.TTF", fontBytes('o'), 0, {}, {}}});
    EXPECT_FALSE(InstallArchiveFonts(archivePath()));
    EXPECT_EQ(installedFiles(), QStringList{"OK.TTF"});
}

// A plain file where the fonts folder belongs makes creating the folder fail; the call returns
// false instead of throwing and registers nothing.
TEST_F(InstallFonts, FolderThatCannotBeWrittenIsReportedNotThrown) {
    writeArchive({"Missing Face"}, {{"A.TTF", fontBytes('a'), 0, {}, {}}});
    ASSERT_TRUE(writeFile(dir.path() + "/fonts/zorvalin", "a file in the folder's place"));
    EXPECT_FALSE(InstallArchiveFonts(archivePath()));
    EXPECT_TRUE(services.fonts.added.isEmpty());
    EXPECT_EQ(services.fonts.refreshes, 0);
}
