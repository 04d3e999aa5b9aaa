/*
 * Checks the external sort of fixed-length records against an order written out from its
 * definition: chunks of 15000 / len records ordered by gap-halving exchange passes, then merged
 * stably, so even the placing of equal keys must match. Each sort case runs at three budgets,
 * first through a sink, which must leave the input file unchanged, and then in place. Every sort
 * must leave no "*sort_buf*" file behind. Refused lengths, a missing file, cancelling, a sink that
 * refuses and a write that fails must all fail with the input intact. RunSpiller, the naming of
 * run files and the byte comparison of keys are tested separately.
 */
#include "engine/fsorting.h"

#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using fsorting::FileSorter;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes readAll(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so it compares equal to an empty input.
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = f.readAll();
    return Bytes(data.begin(), data.end());
}

void writeAll(const QString& path, const Bytes& data) {
    QFile f(path);
    // A fatal assertion here returns only from this helper, and the test goes on with whatever was
    // written.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(reinterpret_cast<const char*>(data.data()), qint64(data.size())), qint64(data.size()));
}

// Files the sort left beside its input (there must be none after it returns).
QStringList leftovers(const QTemporaryDir& dir) {
    // Any name containing sort_buf counts, which is wider than the run names, so stray files of
    // other forms are caught too.
    return QDir(dir.path()).entryList({QStringLiteral("*sort_buf*")}, QDir::Files);
}

enum class Shape { Random, FewKeys, AllEqualKeys, Ascending, Descending, ZeroBytes };

// count records of len bytes; keys drawn so that the requested shape arises in the first keyLength bytes.
Bytes makeRecords(std::size_t count, int len, int keyLength, Shape shape, unsigned seed) {
    // Seeded per case, so every run draws the same records.
    std::mt19937 rng(seed);
    Bytes out(count * size_t(len));
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char* r = out.data() + i * size_t(len);
        for (int b = 0; b < len; ++b)
            r[b] = static_cast<unsigned char>(rng());
        switch (shape) {
        case Shape::Random:
            break;
        case Shape::FewKeys: // many equal keys whose records differ after the key
            for (int b = 0; b < keyLength; ++b)
                r[b] = static_cast<unsigned char>(rng() % 3);
            break;
        case Shape::AllEqualKeys:
            for (int b = 0; b < keyLength; ++b)
                r[b] = 0x41;
            break;
        case Shape::Ascending:
        case Shape::Descending: {
            // Descending counts from count down to 1, so the value never reaches 0.
            const std::uint32_t v = shape == Shape::Ascending ? std::uint32_t(i) : std::uint32_t(count - i);
            for (int b = 0; b < keyLength; ++b)
                r[b] = 0;
            for (int b = 0; b < std::min(keyLength, 4); ++b)
                r[b] = static_cast<unsigned char>(v >> (8 * (std::min(keyLength, 4) - 1 - b)));
            break;
        }
        case Shape::ZeroBytes:
            std::memset(r, 0, size_t(len));
            break;
        }
    }
    return out;
}

int compareKeys(const unsigned char* a, const unsigned char* b, int keyLength, bool descending) {
    // A zero-length key makes every pair equal, so only the stable merge decides, and it keeps
    // input order.
    const int c = keyLength > 0 ? std::memcmp(a, b, size_t(keyLength)) : 0;
    // Negating keeps ties as ties, so equal keys keep the same relative order in both directions.
    return descending ? -c : c;
}

// The order the sort promises, written from its definition: each chunk of 15000 div len records
// is ordered by gap-halving exchange passes (at one gap until a pass swaps nothing, then half the
// gap); the chunks, in input order, are then merged stably.
Bytes referenceSort(const Bytes& input, int len, int keyLength, bool descending) {
    // Integer division drops a trailing partial record.
    const std::size_t n = input.size() / size_t(len);
    // For len 79 this gives 189 records, the chunk size used by kCases. len 15000 gives one
    // record, and len 1 gives 15000.
    const std::size_t chunk = size_t(15000 / len);
    std::vector<std::size_t> order;
    for (std::size_t c = 0; c < n; c += chunk) {
        const std::size_t m = std::min(chunk, n - c);
        std::vector<std::size_t> r(m);
        for (std::size_t i = 0; i < m; ++i)
            r[i] = c + i;
        // A chunk of one record starts at gap 0 and skips the passes. The gap halves only after a
        // pass with no swap, and a clean pass at gap 1 ends the loop. Swaps across a gap can move
        // one equal key past another (gap 2 on 2a 2b 1 gives 1 2b 2a), so a plain stable sort of
        // each chunk would not give this order.
        for (std::size_t gap = m / 2; gap >= 1;) {
            bool swapped = false;
            for (std::size_t i = 0; i + gap < m; ++i) {
                if (compareKeys(&input[r[i] * size_t(len)], &input[r[i + gap] * size_t(len)], keyLength,
                                descending) > 0) {
                    std::swap(r[i], r[i + gap]);
                    swapped = true;
                }
            }
            if (!swapped) gap /= 2;
        }
        order.insert(order.end(), r.begin(), r.end());
    }
    // A stable sort of the concatenated chunk orders is a stable merge of the chunks in input
    // order: equal keys stay in chunk order, and within a chunk in the order the passes left them.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return compareKeys(&input[a * size_t(len)], &input[b * size_t(len)], keyLength, descending) < 0;
    });
    Bytes out;
    out.reserve(n * size_t(len));
    for (std::size_t i : order)
        out.insert(out.end(), &input[i * size_t(len)], &input[i * size_t(len)] + len);
    return out;
}

// Whole-record keys: the plain library sort of the records is the answer.
Bytes librarySort(const Bytes& input, int len, bool descending) {
    std::vector<std::string> recs;
    for (std::size_t i = 0; i + size_t(len) <= input.size(); i += size_t(len))
        recs.emplace_back(reinterpret_cast<const char*>(&input[i]), size_t(len));
    std::sort(recs.begin(), recs.end(), [](const std::string& a, const std::string& b) {
        // memcmp compares bytes as unsigned values, the order the sorter's key comparison uses.
        return std::memcmp(a.data(), b.data(), a.size()) < 0;
    });
    // When the key is the whole record, equal keys are identical bytes, so reversing cannot
    // misplace a tie.
    if (descending) std::reverse(recs.begin(), recs.end());
    Bytes out;
    for (const auto& r : recs)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

struct SortCase {
    const char* name;
    int len;
    int key;
    std::size_t count;
    // Records are len bytes. Their first key bytes are compared.
    Shape shape;
    bool descending;
};

// Budgets every case runs with: the classic layout, the default, and a small one that forces many
// runs and several two-way merge passes.
const std::size_t kBudgets[] = {fsorting::ClassicSortBudget, fsorting::DefaultSortBudget, 48 * 1024};

// 189 records of 79 bytes fill one chunk, and 16 chunks (3024 records) fill one run in the classic
// layout, so "one run plus one" needs a second run. "largest record" gives one record per chunk,
// and "tiny records" gives 15000 per chunk.
const SortCase kCases[] = {
    {"one record", 79, 79, 1, Shape::Random, false},
    {"two records", 79, 79, 2, Shape::Descending, false},
    {"one chunk", 79, 79, 189, Shape::Random, false},
    {"one run exactly", 79, 79, 16 * 189, Shape::Random, false},
    {"one run plus one", 79, 79, 16 * 189 + 1, Shape::Random, false},
    {"index records, many runs", 79, 79, 30000, Shape::Random, false},
    {"index records, descending", 79, 79, 7000, Shape::Random, true},
    {"identical records", 79, 79, 7000, Shape::ZeroBytes, false},
    {"sorted input", 79, 79, 7000, Shape::Ascending, false},
    {"reversed input", 79, 79, 7000, Shape::Descending, false},
    {"short key, few keys", 40, 3, 9000, Shape::FewKeys, false},
    {"short key, few keys, descending", 40, 3, 9000, Shape::FewKeys, true},
    {"short key, all equal", 16, 5, 20000, Shape::AllEqualKeys, false},
    {"key of one byte", 12, 1, 20000, Shape::Random, false},
    {"key of zero bytes keeps input order", 10, 0, 5000, Shape::Random, false},
    {"key longer than 254 bytes", 600, 300, 600, Shape::FewKeys, false},
    {"whole key longer than 254 bytes", 400, 400, 700, Shape::AllEqualKeys, false},
    {"largest record", 15000, 20, 40, Shape::FewKeys, false},
    {"tiny records", 1, 1, 70000, Shape::Random, false},
};

class SortFileTable : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortFileTable, MatchesTheDefinedOrderAtEveryBudget) {
    const SortCase& c = GetParam();
    // The seed comes from the count and the length, so cases differ but each one repeats exactly.
    const Bytes input = makeRecords(c.count, c.len, c.key, c.shape, unsigned(c.count * 31 + c.len));
    const Bytes expected = referenceSort(input, c.len, c.key, c.descending);
    if (c.key == c.len) {
        // When the key covers the whole record, the reference itself is checked against the
        // library sort.
        ASSERT_EQ(expected, librarySort(input, c.len, c.descending));
    }
    for (std::size_t budget : kBudgets) {
        SCOPED_TRACE(testing::Message() << "budget " << budget);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("words.TMP"));
        writeAll(file, input);
        FileSorter sorter(budget);

        // Into a sink: the same bytes, the input untouched.
        Bytes streamed;
        ASSERT_TRUE(sorter.SortFileInto(
            file, c.descending, c.key, c.len, [&](const unsigned char* records, std::size_t count) {
                streamed.insert(streamed.end(), records, records + count * size_t(c.len));
                return true;
            }));
        EXPECT_TRUE(streamed == expected);
        // Sorting into a sink must not write the sorted order back into the file.
        EXPECT_TRUE(readAll(file) == input);
        EXPECT_TRUE(leftovers(dir).isEmpty()) << leftovers(dir).join(' ').toStdString();

        // In place.
        ASSERT_TRUE(sorter.SortFile(file, c.descending, c.key, c.len));
        EXPECT_TRUE(readAll(file) == expected);
        // The count is of whole records. Here the input has no partial tail.
        EXPECT_EQ(sorter.stats().records, std::int64_t(c.count));
        EXPECT_TRUE(leftovers(dir).isEmpty()) << leftovers(dir).join(' ').toStdString();
    }
}

TEST(SortFileInto, SinkRefusalFailsAndRemovesRuns) {
    for (std::size_t budget : kBudgets) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("x.TMP"));
        const Bytes input = makeRecords(20000, 79, 79, Shape::Random, 12);
        writeAll(file, input);
        int calls = 0;
        EXPECT_FALSE(FileSorter(budget).SortFileInto(
            file, false, 79, 79, [&](const unsigned char*, std::size_t) { return ++calls < 2; }));
        EXPECT_EQ(calls, 2);
        EXPECT_TRUE(readAll(file) == input);
        EXPECT_TRUE(leftovers(dir).isEmpty());
    }
}

TEST(SortFileInto, EmptyInputGivesNoRecords) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.TMP"));
    // 50 bytes is less than one 79-byte record, so there is nothing to sort, which counts as
    // success with no sink call.
    writeAll(file, Bytes(50, 1));
    bool called = false;
    EXPECT_TRUE(FileSorter().SortFileInto(file, false, 79, 79, [&](const unsigned char*, std::size_t) {
        called = true;
        return true;
    }));
    EXPECT_FALSE(called);
}

INSTANTIATE_TEST_SUITE_P(Cases, SortFileTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SortCase>& p) {
                             std::string s = p.param.name;
                             for (char& ch : s)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return s;
                         });

TEST(SortFile, EmptyAndSubRecordFilesAreLeftUntouched) {
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(78)}) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("x.TMP"));
        // A single record of size bytes with key length 0 yields a file of exactly that size.
        // Sizes 0, 1 and 78 are all below one 79-byte record.
        const Bytes input = makeRecords(1, int(size), 0, Shape::Random, 5);
        writeAll(file, input);
        FileSorter sorter;
        EXPECT_TRUE(sorter.SortFile(file, false, 79, 79));
        EXPECT_TRUE(readAll(file) == input);
        EXPECT_EQ(sorter.stats().runs, 0);
        EXPECT_TRUE(leftovers(dir).isEmpty());
    }
}

TEST(SortFile, TrailingPartialRecordIsDropped) {
    for (std::size_t budget : kBudgets) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("x.TMP"));
        Bytes input = makeRecords(4000, 79, 79, Shape::Random, 9);
        const Bytes expected = librarySort(input, 79, false);
        // The 50-byte tail is appended after the expected order was taken, so the result must hold
        // only the 4000 whole records.
        input.insert(input.end(), 50, 0xEE);
        writeAll(file, input);
        ASSERT_TRUE(FileSorter(budget).SortFile(file, false, 79, 79));
        EXPECT_TRUE(readAll(file) == expected);
    }
}

// The classic layout's run and pass counts: 16 chunks of 189 records per run, nine runs per group.
TEST(SortFile, ClassicRunsAndPasses) {
    struct {
        std::size_t runs;
        std::int64_t expectedRuns;
        int passes;
    } const rows[] = {{1, 1, 0}, {9, 9, 1}, {10, 10, 2}, {19, 19, 2}, {20, 20, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.runs);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("x.TMP"));
        // The last run holds a single record.
        const std::size_t count = (row.runs - 1) * 16 * 189 + 1;
        const Bytes input = makeRecords(count, 79, 79, Shape::Random, unsigned(row.runs));
        writeAll(file, input);
        FileSorter sorter(fsorting::ClassicSortBudget);
        ASSERT_TRUE(sorter.SortFile(file, false, 79, 79));
        EXPECT_EQ(sorter.stats().runs, row.expectedRuns);
        EXPECT_EQ(sorter.stats().mergePasses, row.passes);
        EXPECT_TRUE(readAll(file) == librarySort(input, 79, false));
        EXPECT_TRUE(leftovers(dir).isEmpty());
    }
}

TEST(SortFile, ClassicBuffersStayNearTheirFixedSize) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.TMP"));
    writeAll(file, makeRecords(60000, 79, 79, Shape::Random, 3));
    FileSorter sorter(fsorting::ClassicSortBudget);
    ASSERT_TRUE(sorter.SortFile(file, false, 79, 79));
    // The bound adds 16 * 15000 = 240000, 10 * 65536 = 655360 and 16 * 189 * 4 = 12096, for 907456
    // bytes in all.
    EXPECT_LE(sorter.stats().workingBytes, std::size_t(16 * 15000 + 10 * 65536 + 16 * 189 * 4));
}

TEST(SortFile, LargerBudgetTakesFewerRunsAndPasses) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.TMP"));
    // 60000 records of 79 bytes make about twenty classic runs, which fit in one run at the
    // default budget.
    const Bytes input = makeRecords(60000, 79, 79, Shape::Random, 4);
    writeAll(file, input);
    FileSorter classic(fsorting::ClassicSortBudget);
    ASSERT_TRUE(classic.SortFile(file, false, 79, 79));
    const Bytes classicOut = readAll(file);
    writeAll(file, input);
    FileSorter wide;
    ASSERT_TRUE(wide.SortFile(file, false, 79, 79));
    // The output must not depend on the budget, since both sorts follow the same defined order.
    EXPECT_TRUE(readAll(file) == classicOut);
    EXPECT_EQ(wide.stats().runs, 1);
    EXPECT_EQ(wide.stats().mergePasses, 0);
    EXPECT_GT(classic.stats().runs, 10);
    EXPECT_LE(wide.stats().workingBytes, fsorting::DefaultSortBudget + (std::size_t(1) << 20));
}

TEST(SortFile, RefusesLengthsItCannotHandleWithoutTouchingTheFile) {
    struct {
        int key;
        int len;
    } const rows[] = {{0, 0}, {1, 0}, {80, 79}, {-1, 79}, {10, 15001}, {10, 65535}};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.TMP"));
    const Bytes input = makeRecords(500, 79, 79, Shape::Random, 7);
    writeAll(file, input);
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.key << "/" << row.len);
        EXPECT_FALSE(FileSorter().SortFile(file, false, row.key, row.len));
        EXPECT_TRUE(readAll(file) == input);
        EXPECT_TRUE(leftovers(dir).isEmpty());
    }
}

TEST(SortFile, MissingFileFails) {
    QTemporaryDir dir;
    EXPECT_FALSE(FileSorter().SortFile(dir.filePath(QStringLiteral("none.TMP")), false, 79, 79));
    EXPECT_TRUE(leftovers(dir).isEmpty());
}

TEST(SortFile, CancelLeavesTheInputAndNoRuns) {
    for (std::size_t budget : kBudgets) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("x.TMP"));
        const Bytes input = makeRecords(20000, 79, 79, Shape::Random, 8);
        writeAll(file, input);
        // The flag is already set when the call starts.
        std::atomic<bool> cancel{true};
        EXPECT_FALSE(FileSorter(budget).SortFile(file, false, 79, 79, &cancel));
        EXPECT_TRUE(readAll(file) == input);
        EXPECT_TRUE(leftovers(dir).isEmpty());
    }
}

// Two sorts in one folder at the same time name their runs after their own files.
TEST(SortFile, RunFilesAreNamedAfterTheSortedFile) {
    // Run numbers are padded to three digits, wider numbers are kept whole, and 0 becomes "xxx".
    EXPECT_EQ(FileSorter::RunFileName(QStringLiteral("/d/a.TMP"), 1),
              QStringLiteral("/d/a.TMP.sort_buf.001"));
    EXPECT_EQ(FileSorter::RunFileName(QStringLiteral("/d/a.TMP"), 27),
              QStringLiteral("/d/a.TMP.sort_buf.027"));
    EXPECT_EQ(FileSorter::RunFileName(QStringLiteral("/d/a.TMP"), 1000),
              QStringLiteral("/d/a.TMP.sort_buf.1000"));
    EXPECT_EQ(FileSorter::RunFileName(QStringLiteral("/d/b.TMP"), 0),
              QStringLiteral("/d/b.TMP.sort_buf.xxx"));

    // And only those names are taken for theirs.
    const struct {
        const char* name;
        bool run;
        bool ignoringCase;
    } names[] = {
        {"a.TMP.sort_buf.001", true, true},
        {"a.TMP.sort_buf.027", true, true},
        {"a.TMP.sort_buf.999", true, true},
        {"a.TMP.sort_buf.1000", true, true},
        {"a.TMP.sort_buf.xxx", true, true},
        {"A.tmp.SORT_BUF.001", false, true},
        {"a.TMP.sort_buf.XXX", false, true},
        {"a.TMP.sort_buf.000", false, false},
        {"a.TMP.sort_buf.01", false, false},
        {"a.TMP.sort_buf.0001", false, false},
        {"a.TMP.sort_buf.", false, false},
        {"a.TMP.sort_buf.1x", false, false},
        {"a.TMP.sort_buf.+01", false, false},
        {"a.TMP.sort_buf.001.bak", false, false},
        {"a.TMP", false, false},
        {"b.TMP.sort_buf.001", false, false},
        {"xa.TMP.sort_buf.001", false, false},
    };
    for (const auto& n : names) {
        const QString name = QString::fromLatin1(n.name);
        // Matching exactly, only names RunFileName can produce for a.TMP pass. Numbers must not be
        // zero, padded beyond three digits, signed, suffixed or short, and names of another file
        // or with a prefix fail. Ignoring case also admits upper-case forms such as
        // "A.tmp.SORT_BUF.001" and "XXX".
        EXPECT_EQ(FileSorter::IsRunFileName(QStringLiteral("a.TMP"), name), n.run) << n.name;
        EXPECT_EQ(FileSorter::IsRunFileName(QStringLiteral("a.TMP"), name, Qt::CaseInsensitive),
                  n.ignoringCase)
            << n.name;
    }
}

// A write that fails part-way (a file-size limit stands in for a full disk) leaves the input whole
// and removes every run.
TEST(SortFile, WriteFailureKeepsTheInputAndRemovesRuns) {
    for (std::size_t budget : kBudgets) {
        SCOPED_TRACE(budget);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("x.TMP"));
        const Bytes input = makeRecords(30000, 79, 79, Shape::Random, 11);
        writeAll(file, input);
        bool ok = true;
        {
            // Below one run of the default budget and below the merged output.
            testsupport::FileSizeLimit full(100000);
            // The limit holds only inside this block, so the checks below read and list files
            // without it.
            ok = FileSorter(budget).SortFile(file, false, 79, 79);
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(readAll(file) == input);
        EXPECT_TRUE(leftovers(dir).isEmpty()) << leftovers(dir).join(' ').toStdString();
    }
}

TEST(CompareRecordKeys, UnsignedBytesAndDirection) {
    const unsigned char a[] = {0x01, 0x80, 0x00};
    const unsigned char b[] = {0x01, 0x7F, 0xFF};
    // Byte 1 decides, and 0x80 sorts after 0x7F because bytes compare unsigned.
    EXPECT_EQ(fsorting::CompareRecordKeys(a, b, 3), fsorting::After);
    EXPECT_EQ(fsorting::CompareRecordKeys(b, a, 3), fsorting::Before);
    // With a one-byte key only the equal first bytes are compared.
    EXPECT_EQ(fsorting::CompareRecordKeys(a, b, 1), fsorting::Same);
    EXPECT_EQ(fsorting::CompareRecordKeys(a, b, 0), fsorting::Same);
    // The extra true flips the direction.
    EXPECT_EQ(fsorting::CompareRecordKeys(a, b, 3, true), fsorting::Before);
    EXPECT_EQ(fsorting::CompareRecordKeys(b, a, 3, true), fsorting::After);
}

} // namespace

namespace {

// Records handed to a spiller come out of Finish in order, whatever the budget; the spill file
// holds them all as sorted runs, or nothing when one block held them.
TEST(RunSpiller, SortsWhatItIsGiven) {
    struct {
        std::size_t count;
        int len;
        Shape shape;
    } const rows[] = {{0, 79, Shape::Random},     {1, 79, Shape::Random},        {5000, 79, Shape::Random},
                      {30000, 79, Shape::Random}, {20000, 79, Shape::ZeroBytes}, {40000, 12, Shape::FewKeys}};
    for (const auto& row : rows) {
        const Bytes input = makeRecords(row.count, row.len, row.len, row.shape, unsigned(row.count));
        const Bytes expected = librarySort(input, row.len, false);
        for (std::size_t budget : kBudgets) {
            SCOPED_TRACE(testing::Message() << row.count << " records, budget " << budget);
            QTemporaryDir dir;
            const QString spill = dir.filePath(QStringLiteral("s.TMP"));
            // Open must come before Add. Finish hands the sorted records to its callback.
            fsorting::RunSpiller spiller(spill, row.len, budget);
            ASSERT_TRUE(spiller.Open());
            for (std::size_t i = 0; i < row.count; ++i)
                ASSERT_TRUE(spiller.Add(&input[i * size_t(row.len)]));
            Bytes out;
            std::size_t calls = 0;
            ASSERT_TRUE(spiller.Finish([&](const unsigned char* records, std::size_t n) {
                out.insert(out.end(), records, records + n * size_t(row.len));
                ++calls;
                return true;
            }));
            EXPECT_TRUE(out == expected);
            EXPECT_EQ(spiller.stats().records, std::int64_t(row.count));
            const Bytes spilled = readAll(spill);
            // With more than one run, the spill file holds every record, sorted within runs. When
            // a single block held them all, nothing was written.
            if (spiller.stats().runs > 1) {
                EXPECT_EQ(spilled.size(), input.size());
                EXPECT_TRUE(librarySort(spilled, row.len, false) == expected);
            } else {
                EXPECT_TRUE(spilled.empty());
            }
            EXPECT_TRUE(leftovers(dir).isEmpty());
            if (row.count == 0) {
                // An empty spiller never calls the callback.
                EXPECT_EQ(calls, 0u);
            }
        }
    }
}

TEST(RunSpiller, CancelAndFailures) {
    const Bytes input = makeRecords(30000, 79, 79, Shape::Random, 21);
    for (std::size_t budget : kBudgets) {
        SCOPED_TRACE(budget);
        QTemporaryDir dir;
        const QString spill = dir.filePath(QStringLiteral("s.TMP"));
        std::atomic<bool> cancel{false};
        fsorting::RunSpiller spiller(spill, 79, budget, &cancel);
        ASSERT_TRUE(spiller.Open());
        for (std::size_t i = 0; i < 15000; ++i)
            ASSERT_TRUE(spiller.Add(&input[i * 79]));
        // The first half goes in before cancelling, so the cancel lands mid-stream at every
        // budget.
        cancel = true;
        bool added = true;
        for (std::size_t i = 15000; i < 30000 && added; ++i)
            added = spiller.Add(&input[i * 79]);
        // Finish runs only if every Add succeeded. Either a failed Add or a failed Finish
        // satisfies the check.
        const bool finished = added && spiller.Finish([](const unsigned char*, std::size_t) { return true; });
        EXPECT_FALSE(finished);
        EXPECT_TRUE(leftovers(dir).isEmpty());
    }
    // A spill file that cannot be created, and record lengths that cannot be handled.
    EXPECT_FALSE(fsorting::RunSpiller(QStringLiteral("/nonexistent-folder/s.TMP"), 79).Open());
    // Lengths of 0 and 15001 are refused at Open, the same limits SortFile applies.
    EXPECT_FALSE(fsorting::RunSpiller(QStringLiteral("/tmp/s.TMP"), 0).Open());
    EXPECT_FALSE(fsorting::RunSpiller(QStringLiteral("/tmp/s.TMP"), 15001).Open());
}

} // namespace
