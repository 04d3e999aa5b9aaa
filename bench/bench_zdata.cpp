// Speed of the data writer: synthetic dictionaries of 1M entries and of 100 MB of articles
// (the sizes the engine's benchmarks use), and compiling a large plain-text source.
#include "tools/zdata/source.h"
#include "tools/zdata/synth.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Each iteration writes a whole synthetic dictionary of three parts into its own QTemporaryDir,
// which removes the directory when it goes out of scope at the end of the iteration, so every pass
// starts empty and disk use does not grow across passes. `stats` is declared outside the loop, so
// the counters below report the last pass.
void synth(benchmark::State& state, qint64 entries, int articleBytes, int codePage) {
    zdata::SynthStats stats;
    for (auto _ : state) {
        QTemporaryDir dir;
        zdata::SynthOptions o;
        o.entries = entries;
        o.articleBytes = articleBytes;
        o.parts = 3;
        o.codePage = codePage;
        QString error;
        // A failed write marks the benchmark skipped with the writer's message instead of
        // reporting a time.
        if (!zdata::writeSynthetic(o, dir.path(), &stats, &error)) state.SkipWithError(qPrintable(error));
    }
    state.counters["entries"] = double(stats.entries);
    state.counters["MB"] = double(stats.articleBytes) / 1e6;
    // Throughput counts article bytes only, not index bytes, so the reported rate is article bytes
    // written per second.
    state.SetBytesProcessed(state.iterations() * stats.articleBytes);
}

void BM_Synth1MEntries(benchmark::State& s) {
    synth(s, 1'000'000, 100, 1254);
}
void BM_Synth100MBArticles(benchmark::State& s) {
    // 200'000 entries of 500 bytes each make 100'000'000 bytes, the 100 MB in the name.
    synth(s, 200'000, 500, 1254);
}
void BM_Synth100MBCyrillic(benchmark::State& s) {
    synth(s, 200'000, 500, 1251);
}

// A source of 20000 entries with every kind of escape, compiled without writing.
void BM_CompileSource(benchmark::State& state) {
    // The header gives the dictionary number, base name and code page and opens a single part 0
    // with its caption; the loop then appends one headword line and two level lines per entry.
    QByteArray text = "%dictionary\nnumber = 2\nbase = b\ncodepage = 1254\n%part 0\ncaption = Əsas\n";
    for (int i = 0; i < 20000; ++i) {
        // Base-36 numbering keeps every headword distinct and short: i = 35 gives "söz" + "z", i =
        // 36 gives "söz" + "10".
        const QByteArray w = "söz" + QByteArray::number(i, 36);
        text += "@ " + w + "\n{s10}" + w +
                " {s3}[sœz]\n{lvl 1}{s7}is. {s2}{tr}word, {u 2192} term; ə ı ş{/tr}\n" +
                "{lvl 2}{s9}nümunə cümlə {s11}пример предложения — «слово»\n";
    }
    for (auto _ : state) {
        zdata::CompiledDictionary d;
        zdata::Diagnostics diags;
        if (!zdata::compileDictionarySource(text, "bench.txt", QString(), {}, d, diags))
            state.SkipWithError("the source does not compile");
        // Keeps the compiled entries observable so the compile call cannot be optimised away.
        benchmark::DoNotOptimize(d.entries.data());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

// Each writer benchmark runs exactly one pass and is reported in seconds; the compile benchmark
// runs three passes and is reported in milliseconds.
BENCHMARK(BM_Synth1MEntries)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Synth100MBArticles)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Synth100MBCyrillic)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_CompileSource)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // The QCoreApplication lives for the whole run, so every benchmark executes with a Qt
    // application object present.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
