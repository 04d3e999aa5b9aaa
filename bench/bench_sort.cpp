// Timed tool: the external sort of index occurrence records (79 bytes) beside the in-memory floor,
// GNU sort on the same records hex-encoded one a line, and dd's read and write of the same bytes.
//
//   bench_sort [--dir DIR] [--counts 1000000,5000000,12000000] [--skip-classic] [--skip-gnu]
//
// Records are index occurrences of a synthetic vocabulary with word frequencies of Zipf's law,
// as the index build writes them, so that the key prefixes repeat as they do in real indexes.
#include "engine/fsorting.h"
#include "engine/indexrecords.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Every buffer offset, the memcmp key length and both length arguments of SortFile use this one
// fixed record size.
constexpr int Len = IndexTmpRecordSize;

// Draws n random words of 2 to 12 letters A–Z from the caller's generator; nothing rejects
// duplicates, so two ranks can share a word.
std::vector<QString> makeVocabulary(std::size_t n, std::mt19937& rng) {
    std::vector<QString> words;
    words.reserve(n);
    std::uniform_int_distribution<int> length(2, 12);
    std::uniform_int_distribution<int> letter(0, 25);
    for (std::size_t i = 0; i < n; ++i) {
        QString w;
        const int l = length(rng);
        for (int k = 0; k < l; ++k)
            w.append(QChar(u'A' + letter(rng)));
        words.push_back(w);
    }
    return words;
}

// N occurrence records in the order a tokenizer would write them (entry by entry).
std::vector<char> makeRecords(std::size_t n, unsigned seed) {
    // The vocabulary comes from this same generator, so one seed always yields the same records.
    std::mt19937 rng(seed);
    const auto vocabulary = makeVocabulary(200000, rng);
    // Zipf: rank r with weight 1 / r.
    std::vector<double> cumulative(vocabulary.size());
    // cumulative holds harmonic partial sums: ranks 0, 1 and 2 give 1, 1.5 and 1.833.
    double sum = 0;
    for (std::size_t r = 0; r < vocabulary.size(); ++r)
        cumulative[r] = (sum += 1.0 / double(r + 1));
    std::uniform_real_distribution<double> pick(0, sum);
    std::vector<char> out(n * Len);
    std::uint32_t entry = 1, start = 1;
    for (std::size_t i = 0; i < n; ++i) {
        // About one record in 40 starts a new entry, which resets the token position to 1.
        if (rng() % 40 == 0) {
            ++entry;
            start = 1;
        }
        // lower_bound takes the first rank whose partial sum reaches the draw: a draw of 1.2 falls
        // on rank 1. The min on the next line keeps a draw past the last sum on the last word.
        const auto rank = std::size_t(std::lower_bound(cumulative.begin(), cumulative.end(), pick(rng)) -
                                      cumulative.begin());
        const QString& w = vocabulary[std::min(rank, vocabulary.size() - 1)];
        IndexTmpRecord r;
        r.Word = MakeIndexWord(w);
        // The flag is 0 only for the first token of an entry.
        r.FirstLineFlag = start == 1 ? 0 : 1;
        r.EntryOrdinal = entry;
        r.PartId = 0;
        r.TokenStart = start;
        r.TokenLength = std::uint32_t(w.size());
        // Positions advance by the word length plus one separator: "AB" at 1 puts the next token
        // at 4.
        start += std::uint32_t(w.size()) + 1;
        EncodeTmpRecord(r, out.data() + i * Len);
    }
    return out;
}

bool writeFile(const QString& path, const char* data, std::size_t size) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(data, qint64(size)) == qint64(size);
}

double seconds(QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

// LC_ALL=C makes sort compare raw bytes. A start failure, crash or non-zero exit returns -1, which
// prints as negative seconds. A non-empty shellLine runs through /bin/sh and ignores program and
// args. The timing includes process start-up.
double runProcess(const QString& program, const QStringList& args, const QString& shellLine = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    if (shellLine.isEmpty())
        p.start(program, args);
    else
        p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), shellLine});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return -1;
    return seconds(t);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString dirPath;
    std::vector<std::size_t> counts = {1000000, 5000000, 12000000};
    bool classic = true, gnu = true;
    // Unknown arguments are skipped, as are --dir and --counts given without a value. A count that
    // does not parse becomes 0.
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--dir") && i + 1 < argc)
            dirPath = QString::fromLocal8Bit(argv[++i]);
        else if (a == QLatin1String("--counts") && i + 1 < argc) {
            counts.clear();
            for (const QString& c : QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(',')))
                counts.push_back(std::size_t(c.toULongLong()));
        } else if (a == QLatin1String("--skip-classic"))
            classic = false;
        else if (a == QLatin1String("--skip-gnu"))
            gnu = false;
    }
    // The XXXXXX suffix gets a unique name. The directory and everything in it go away when tmp is
    // destroyed.
    QTemporaryDir tmp(dirPath.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench_sort-XXXXXX")
                                        : dirPath + QStringLiteral("/bench_sort-XXXXXX"));
    if (!tmp.isValid()) return 1;
    const QString file = tmp.filePath(QStringLiteral("occ.TMP"));
    const QString hexIn = tmp.filePath(QStringLiteral("occ.hex"));
    const QString hexOut = tmp.filePath(QStringLiteral("occ.sorted.hex"));
    const QString ddOut = tmp.filePath(QStringLiteral("occ.copy"));

    std::printf("%-10s %-26s %10s %10s %8s %6s %12s\n", "records", "method", "seconds", "MB/s", "vs floor",
                "runs", "memory MB");
    for (std::size_t n : counts) {
        // The seed is the count itself, so each size gets its own data and the same data on every
        // run.
        const std::vector<char> data = makeRecords(n, unsigned(n));
        const double mb = double(n * Len) / 1e6;

        // The floor: the records sorted in memory by std::sort.
        std::vector<std::array<char, Len>> recs(n);
        // The floor sorts fixed-size copies by memcmp over the whole record. Its memory column
        // reports only the data size.
        for (std::size_t i = 0; i < n; ++i)
            std::memcpy(recs[i].data(), data.data() + i * Len, Len);
        QElapsedTimer t;
        t.start();
        std::sort(recs.begin(), recs.end(),
                  [](const auto& a, const auto& b) { return std::memcmp(a.data(), b.data(), Len) < 0; });
        const double floor = seconds(t);
        std::printf("%-10zu %-26s %10.3f %10.1f %8.2f %6s %12.0f\n", n, "std::sort in memory", floor,
                    mb / floor, 1.0, "-", double(n * Len) / 1e6);
        // The sorted copy is kept as the expected output for every later sorter.
        std::vector<char> expected(n * Len);
        for (std::size_t i = 0; i < n; ++i)
            std::memcpy(expected.data() + i * Len, recs[i].data(), Len);
        // Freeing the copy keeps it out of the memory used by the file sorts.
        recs.clear();
        recs.shrink_to_fit();

        struct Mode {
            const char* name;
            std::size_t budget;
            const char* gnuBudget;
        };
        // Each mode pairs a budget for FileSorter with the -S size that GNU sort gets for the same
        // comparison.
        std::vector<Mode> modes = {{"ours, default 64 MB", fsorting::DefaultSortBudget, "64M"}};
        if (classic) modes.push_back({"ours, classic buffers", fsorting::ClassicSortBudget, "1M"});
        for (const Mode& m : modes) {
            // The sorter leaves its result in the same file, so the unsorted data is written back
            // before each mode.
            if (!writeFile(file, data.data(), data.size())) return 1;
            fsorting::FileSorter sorter(m.budget);
            t.restart();
            const bool ok = sorter.SortFile(file, false, Len, Len);
            const double s = seconds(t);
            QFile f(file);
            // A failed sort also prints OUTPUT DIFFERS, because ok is part of the test.
            const bool same =
                ok && f.open(QIODevice::ReadOnly) &&
                f.readAll() == QByteArray::fromRawData(expected.data(), qsizetype(expected.size()));
            std::printf("%-10zu %-26s %10.3f %10.1f %8.2f %6lld %12.1f%s\n", n, m.name, s, mb / s, s / floor,
                        (long long)sorter.stats().runs, double(sorter.stats().workingBytes) / 1e6,
                        same ? "" : "  OUTPUT DIFFERS");
            std::fflush(stdout);
        }
        // Equal-length hex keeps byte order under the C locale, so GNU sort orders lines as memcmp
        // orders records. Each record takes 2·Len characters plus a newline, but MB/s still uses
        // the binary size.
        if (gnu) {
            {
                QFile h(hexIn);
                if (!h.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
                QByteArray line;
                for (std::size_t i = 0; i < n; ++i) {
                    line = QByteArray::fromRawData(data.data() + i * Len, Len).toHex();
                    line.append('\n');
                    h.write(line);
                }
            }
            // GNU sort is held to one thread, keeps its temporary files in the benchmark directory
            // and writes to hexOut. Its output is not compared with the expected bytes.
            for (const Mode& m : modes) {
                const QString memory = QString::fromLatin1(m.gnuBudget);
                const double s =
                    runProcess(QStringLiteral("sort"),
                               {QStringLiteral("--parallel=1"), QStringLiteral("-S"), memory,
                                QStringLiteral("-T"), tmp.path(), QStringLiteral("-o"), hexOut, hexIn});
                std::printf("%-10zu %-26s %10.3f %10.1f %8.2f %6s %12s\n", n,
                            qPrintable(QStringLiteral("GNU sort -S %1, 1 thread").arg(memory)), s, mb / s,
                            s / floor, "-", m.gnuBudget);
                std::fflush(stdout);
            }
            QFile::remove(hexIn);
            QFile::remove(hexOut);
        }
        // After the last sort the file holds sorted bytes, so it is restored before dd copies it
        // in 1 MiB blocks.
        if (!writeFile(file, data.data(), data.size())) return 1;
        const double dd =
            runProcess({}, {}, QStringLiteral("dd if='%1' of='%2' bs=1M status=none").arg(file, ddOut));
        std::printf("%-10zu %-26s %10.3f %10.1f %8.2f %6s %12s\n", n, "dd read+write", dd, mb / dd,
                    dd / floor, "-", "1");
        // Every file is removed before the next count so that sizes never accumulate on disk.
        QFile::remove(ddOut);
        QFile::remove(file);
        std::fflush(stdout);
    }
    return 0;
}
