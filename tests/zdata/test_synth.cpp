// The synthetic dictionaries of the benchmarks: well-formed files in the real code pages.
#include "foundation/RecFiles.h"
#include "foundation/bytes.h"
#include "foundation/codepages.h"
#include "foundation/password.h"
#include "tests/zdata/zdatatest.h"
#include "tools/zdata/collation.h"
#include "tools/zdata/synth.h"

#include <QDir>
#include <QTemporaryDir>

// For each of three code pages, writes 3000 synthetic entries over three parts, then reads the
// index and part files back by raw byte positions and checks key order, article bounds, tag
// shapes, per-part entry counts and the reported article total.
TEST(Synthetic, FilesAreWellFormedInEachCodePage) {
    // Only 1254 makes keyLess compare alphabet ranks; 1251 and 1252 are checked in plain unsigned
    // byte order.
    for (int cp : {1254, 1251, 1252}) {
        QTemporaryDir dir;
        zdata::SynthOptions o;
        o.entries = 3000;
        o.articleBytes = 300;
        o.parts = 3;
        o.codePage = cp;
        o.number = 2;
        zdata::SynthStats stats;
        QString error;
        ASSERT_TRUE(zdata::writeSynthetic(o, dir.path(), &stats, &error)) << error.toStdString();
        const QDir d(QDir(dir.path()).filePath("DICT"));
        const QString wif = d.filePath("synth.wif");
        ASSERT_EQ(RecordCount(wif, 76), 3000);
        // The whole index is read as one block of 3000 records of 76 bytes and unscrambled with
        // DictionaryKey.
        QByteArray block(3000 * 76, '\0');
        ASSERT_TRUE(ReadRecord(-49, wif, block.size(), block.data()));
        XorBuffer(block, DictionaryKey);
        QVector<QByteArray> parts(3);
        QVector<int> counts(3, 0);
        for (int p = 0; p < 3; ++p) {
            parts[p] = zdatatest::readAll(d.filePath(QStringLiteral("synth00%1.wbf").arg(p)));
            // Articles are read below from byte 7295 onward, so each part file must be longer than
            // that.
            ASSERT_GT(parts[p].size(), 7295);
        }
        QByteArray previous;
        qint64 total = 0;
        for (int i = 0; i < 3000; ++i) {
            const char* e = block.constData() + 76 * i;
            const QByteArray key = bytes::shortString(e + 31, 32);
            // Keys must never go down. The first key is compared with an empty array, and no key
            // is less than that.
            EXPECT_FALSE(zdata::keyLess(cp == 1254, key, previous)) << i;
            previous = key;
            // The part byte at 72 must name one of the three parts; counts then tallies the index
            // records per part.
            const int part = bytes::u8(e + 72);
            ASSERT_LT(part, 3);
            ++counts[part];
            const qint32 off = bytes::le32s(e + 64), len = bytes::le32s(e + 68);
            // The sum is taken in 64 bits, so a large offset plus length cannot wrap around before
            // it is compared with the file size.
            ASSERT_LE(7295 + qint64(off) + len, parts[part].size());
            QByteArray a = parts[part].mid(7295 + off, len);
            XorBuffer(a, DictionaryKey);
            total += len;
            // A style tag first, the headword on the first line, whole tags of known kinds.
            ASSERT_TRUE(a.startsWith('\x01')) << i;
            // After the leading 4-byte style tag, the article begins with the headword stored in
            // the record's first 30 bytes.
            EXPECT_TRUE(a.mid(4).startsWith(bytes::shortString(e, 30))) << i;
            // Every 0x01 byte is taken as the start of a 4-byte tag. Skipping 3 here, plus the
            // loop's own step, moves past the whole tag, so the 0x01 inside a kind 5 or 6 tag is
            // never read as a new tag.
            for (qsizetype k = 0; k < a.size(); ++k) {
                if (a[k] != '\x01') continue;
                ASSERT_LE(k + 4, a.size());
                const int kind = quint8(a[k + 1]);
                EXPECT_TRUE(kind == 1 || kind == 2 || kind == 5 || kind == 6) << kind;
                if (kind == 5 || kind == 6) {
                    EXPECT_EQ(a.mid(k + 2, 2), QByteArray("\x01\xff", 2));
                }
                k += 3;
            }
        }
        for (int p = 0; p < 3; ++p) {
            // The 32-bit counter at byte 278 of each part must equal the number of index records
            // that point to that part, and byte 290 must hold the part's own index.
            EXPECT_EQ(bytes::le32s(parts[p].constData() + 278), counts[p]);
            EXPECT_EQ(bytes::u8(parts[p].constData() + 290), p);
        }
        // The writer's reported article bytes must equal the sum of every record's length.
        EXPECT_EQ(stats.articleBytes, total);
        // With number 2, the group file holds exactly 2 records of 4220 bytes.
        EXPECT_EQ(RecordCount(QDir(dir.path()).filePath("groups.dgi"), 4220), 2);
    }
}

// Two runs with the same options and seed must give byte-identical index and first-part files, so
// the generator depends on nothing but its options.
TEST(Synthetic, SameOptionsSameBytes) {
    QTemporaryDir a, b;
    zdata::SynthOptions o;
    o.entries = 500;
    o.seed = 7;
    ASSERT_TRUE(zdata::writeSynthetic(o, a.path(), nullptr, nullptr));
    ASSERT_TRUE(zdata::writeSynthetic(o, b.path(), nullptr, nullptr));
    for (const char* f : {"DICT/synth.wif", "DICT/synth000.wbf"})
        EXPECT_EQ(zdatatest::readAll(QDir(a.path()).filePath(f)),
                  zdatatest::readAll(QDir(b.path()).filePath(f)))
            << f;
}
