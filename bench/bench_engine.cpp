// The dictionary engine on synthetic data written by the data writer:
//  - loading 10 dictionaries of 2 million entries in all, warm cache, beside one read of the same
//    bytes into memory (the floor);
//  - FindEntry on a dictionary of 1 million entries, per lookup;
//  - memory per loaded entry: heap in use after loading, and the peak while loading.
// The data is written once into $ZORV_BENCH_DIR (default: the system's temporary folder) and
// reused by later runs.
#include "engine/vocldata.h"
#include "foundation/AlphaCnv.h"
#include "foundation/codepages.h"
#include "tools/zdata/formats.h"
#include "tools/zdata/synth.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kDictionaries = 10;
constexpr qint64 kLoadEntries = 2'000'000;
constexpr qint64 kLookupEntries = 1'000'000;

QString benchRoot() {
    const QByteArray env = qgetenv("ZORV_BENCH_DIR");
    return (env.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(env)) +
           QStringLiteral("/zorv-bench-engine/");
}

// Ten dictionaries of kLoadEntries / 10 entries each (two parts, both on), numbers 1..10.
QString loadFolder() {
    return benchRoot() + QStringLiteral("ten/");
}
// One dictionary of kLookupEntries entries in code page 1254.
QString lookupFolder() {
    return benchRoot() + QStringLiteral("one/");
}

bool writeData() {
    const QString ten = loadFolder();
    if (!QFile::exists(ten + QStringLiteral("groups.dgi"))) {
        zdata::SynthOptions each;
        each.entries = kLoadEntries / kDictionaries;
        each.articleBytes = 32;
        each.parts = 2;
        QString error;
        if (!zdata::writeSyntheticSet(kDictionaries, each, ten, &error)) {
            std::fprintf(stderr, "cannot write the data: %s\n", qPrintable(error));
            return false;
        }
    }
    const QString one = lookupFolder();
    if (!QFile::exists(one + QStringLiteral("groups.dgi"))) {
        zdata::SynthOptions o;
        o.entries = kLookupEntries;
        o.articleBytes = 16;
        o.codePage = 1254;
        o.number = 2;
        o.baseName = QStringLiteral("synth");
        QString error;
        if (!zdata::writeSynthetic(o, one, nullptr, &error)) {
            std::fprintf(stderr, "cannot write the data: %s\n", qPrintable(error));
            return false;
        }
    }
    return true;
}

// The files the loading reads: each word index whole and each part file's header.
std::vector<std::pair<QString, qint64>> loadedFiles() {
    std::vector<std::pair<QString, qint64>> files;
    QDir dict(loadFolder() + QStringLiteral("DICT"));
    for (const QFileInfo& info : dict.entryInfoList(QDir::Files, QDir::Name)) {
        if (info.suffix() == QLatin1String("wif")) files.emplace_back(info.filePath(), info.size());
        if (info.suffix() == QLatin1String("wbf"))
            files.emplace_back(info.filePath(), qint64(SubVoclHeaderSize));
    }
    return files;
}

void BM_LoadTenDictionaries(benchmark::State& state) {
    qint64 entries = 0;
    for (auto _ : state) {
        Vocabulary v(loadFolder());
        v.StartUp();
        v.LoadAllDictionaries();
        entries = 0;
        for (int d = 1; d <= kDictionaries; ++d)
            entries += v.EntryCounts(d);
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_LoadTenDictionaries)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The floor: the same bytes read with one read per file into memory.
void BM_ReadSameBytes(benchmark::State& state) {
    const auto files = loadedFiles();
    qint64 total = 0;
    for (auto _ : state) {
        total = 0;
        for (const auto& [path, size] : files) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            QByteArray buffer(size, Qt::Uninitialized);
            total += f.read(buffer.data(), size);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.counters["MB"] = double(total) / 1e6;
}
BENCHMARK(BM_ReadSameBytes)->Unit(benchmark::kMillisecond)->MinTime(3.0);

struct Lookup {
    Vocabulary v{lookupFolder()};
    std::vector<QByteArray> queries;
    Lookup() {
        v.StartUp();
        v.LoadAllDictionaries();
        // Typed words: whole keys, their prefixes and keys with one letter changed, in random order.
        const auto t = v.Tables(2);
        std::mt19937 random(7);
        for (int i = 0; i < 4096; ++i) {
            QByteArray key = t->entry(qint64(random() % std::uint32_t(t->EntryCount())))->LookupKey();
            if (i % 3 == 1) key.truncate(1 + qsizetype(random() % std::uint32_t(key.size())));
            if (i % 3 == 2 && !key.isEmpty())
                key[qsizetype(random() % std::uint32_t(key.size()))] = char('A' + random() % 26);
            queries.push_back(key);
        }
    }
};

void BM_FindEntry(benchmark::State& state) {
    static Lookup lookup;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lookup.v.FindEntry(lookup.queries[i], 2));
        i = (i + 1) % lookup.queries.size();
    }
    state.counters["entries"] = double(lookup.v.EntryCounts(2));
}
BENCHMARK(BM_FindEntry);

// The lookup road as the input box runs it: the typed word to its key (trim, code page, upper
// case), FindEntry.
void BM_LookupRoad(benchmark::State& state) {
    static Lookup lookup;
    std::vector<QString> typed;
    for (const QByteArray& q : lookup.queries)
        typed.push_back(DecodeText(LatCaseMode(q, 1), 1254));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lookup.v.FindEntry(lookup.v.LookupKey(2, typed[i]), 2));
        i = (i + 1) % typed.size();
    }
}
BENCHMARK(BM_LookupRoad);

long statusKiB(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

// Heap in use and peak resident size while loading the ten dictionaries, per entry.
void reportMemory() {
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    const bool peakReset = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
    reset.close();
    malloc_trim(0);
    const long rssBefore = statusKiB("VmRSS:");
    const size_t heapBefore = mallinfo2().uordblks + mallinfo2().hblkhd;
    auto v = std::make_unique<Vocabulary>(loadFolder());
    v->StartUp();
    v->LoadAllDictionaries();
    const size_t heapAfter = mallinfo2().uordblks + mallinfo2().hblkhd;
    const long peak = statusKiB("VmHWM:");
    qint64 entries = 0;
    for (int d = 1; d <= kDictionaries; ++d)
        entries += v->EntryCounts(d);
    std::printf("memory: %lld entries loaded; heap in use %.1f bytes/entry", static_cast<long long>(entries),
                double(heapAfter - heapBefore) / double(entries));
    if (peakReset)
        std::printf("; peak resident while loading %.1f bytes/entry\n",
                    double(peak - rssBefore) * 1024.0 / double(entries));
    else
        std::printf("; peak resident not measured (no /proc/self/clear_refs)\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!writeData()) return 1;
    reportMemory();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The ratio of loading to reading, each the best of a few warm runs.
    auto best = [](auto&& run) {
        qint64 bestNs = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 7; ++i) {
            QElapsedTimer t;
            t.start();
            run();
            bestNs = std::min(bestNs, t.nsecsElapsed());
        }
        return double(bestNs) / 1e6;
    };
    const auto files = loadedFiles();
    const double load = best([] {
        Vocabulary v(loadFolder());
        v.StartUp();
        v.LoadAllDictionaries();
    });
    const double read = best([&] {
        for (const auto& [path, size] : files) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            QByteArray buffer(size, Qt::Uninitialized);
            f.read(buffer.data(), size);
        }
    });
    std::printf(
        "load of %d dictionaries (%lld entries): %.1f ms; one read of the same bytes: %.1f ms; ratio %.2f\n",
        kDictionaries, static_cast<long long>(kLoadEntries), load, read, load / read);
    return 0;
}
