// Fault injection changes exactly the bytes it names.
#include "foundation/RecFiles.h"
#include "foundation/bytes.h"
#include "foundation/password.h"
#include "tests/zdata/zdatatest.h"
#include "tools/zdata/faults.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// Each test gets a fresh temporary directory holding dictionary t, with entries a and b in part 0
// and c in part 3. So t.wif, t000.wbf and t003.wbf all exist before any fault is injected.
class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        const auto r = zdatatest::compile(
            zdatatest::source("@ a\n{s2}x\n@ b\n{s2}y\n%part 3\ncaption = Əlavə\n@ c\n{s2}z\n"));
        ASSERT_TRUE(r.ok) << r.text().toStdString();
        QString error;
        ASSERT_TRUE(zdata::writeDictionary(r.dict, dir.path(), &error)) << error.toStdString();
    }
    QString path(const char* name) const { return QDir(dir.path()).filePath(QLatin1String(name)); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(Faults, TruncateAndExtend) {
    const QString wif = path("t.wif");
    // A 49-byte unscrambled header followed by three 76-byte entries.
    ASSERT_EQ(QFileInfo(wif).size(), 49 + 3 * 76);
    // A trailing partial record of 27 bytes or more makes the entry count one too large.
    ASSERT_TRUE(zdata::faults::extendFile(wif, 27));
    // 49 + 3 × 76 + 27 = 304 bytes, exactly 4 × 76.
    EXPECT_EQ(RecordCount(wif, 76), 4);
    ASSERT_TRUE(zdata::faults::truncateFile(wif, 49 + 76));
    EXPECT_EQ(QFileInfo(wif).size(), 49 + 76);
    EXPECT_FALSE(zdata::faults::truncateFile(wif, 1000)); // never lengthens
}

TEST_F(Faults, PatchFieldsAtNamedOffsets) {
    const QString wif = path("t.wif");
    using namespace zdata;
    ASSERT_TRUE(faults::patch8(wif, layout::WifHighestPartId, 9));
    // The values are checked below only after the entry block is descrambled, so these patches are
    // written into the entries in scrambled form; entry 1's ArticleLength sits at 76 + 68 within
    // the block.
    ASSERT_TRUE(faults::patch32(wif, faults::wordEntryOffset(1, layout::EntryArticleLength), 123456, true));
    ASSERT_TRUE(faults::patch16(wif, faults::wordEntryOffset(2, layout::EntryArticleOffset), 0x0102, true));
    QByteArray b = zdatatest::readAll(wif);
    EXPECT_EQ(bytes::u8(b.constData() + 16), 9);
    QByteArray block = b.mid(49);
    XorBuffer(block, DictionaryKey);
    EXPECT_EQ(bytes::le32s(block.constData() + 76 + 68), 123456);
    EXPECT_EQ(bytes::le16(block.constData() + 2 * 76 + 64), 0x0102);
    EXPECT_EQ(bytes::u8(block.constData() + 2 * 76 + 66), 0); // the rest of the field untouched
    // Four bytes starting two before the end would run past the file, so the patch is refused.
    EXPECT_FALSE(faults::patch32(wif, b.size() - 2, 1));      // outside the file
}

TEST_F(Faults, PartHeaderIdEntryCountAndMissingPart) {
    const QString wbf = path("t000.wbf");
    ASSERT_TRUE(zdata::faults::setPartHeaderId(wbf, 7));
    ASSERT_TRUE(zdata::faults::setEntryCount(wbf, 1));
    QByteArray h(7295, '\0');
    ASSERT_TRUE(ReadRecord(0, wbf, 7295, h.data()));
    EXPECT_EQ(bytes::u8(h.constData() + 290), 7);
    EXPECT_EQ(bytes::le32s(h.constData() + 278), 1);
    // The count written need not match the two entries this part really holds.
    ASSERT_TRUE(zdata::faults::setEntryCount(wbf, 1000));
    ASSERT_TRUE(ReadRecord(0, wbf, 7295, h.data()));
    EXPECT_EQ(bytes::le32s(h.constData() + 278), 1000);
    ASSERT_TRUE(zdata::faults::removePartFile(dir.path(), "t", 3));
    EXPECT_FALSE(QFileInfo::exists(path("t003.wbf")));
    EXPECT_TRUE(QFileInfo::exists(path("t000.wbf")));
}

TEST_F(Faults, GroupsWithTrailingPartialRecord) {
    const QString groups = path("groups.dgi");
    // 3 × 4220 + 100 = 12760 bytes; RecordCount leaves out the 100-byte tail, and an empty
    // descriptor list is refused.
    ASSERT_TRUE(zdata::faults::writeGroupsWithTrailing(
        groups, {zdata::builtinDescriptor(1), zdata::builtinDescriptor(2), zdata::builtinDescriptor(3)},
        100));
    EXPECT_EQ(QFileInfo(groups).size(), 3 * 4220 + 100);
    EXPECT_EQ(RecordCount(groups, 4220), 3);
    EXPECT_FALSE(zdata::faults::writeGroupsWithTrailing(groups, {}, 0));
}
