// Throughput of the code-page conversions on 100 MB of 8-bit text, beside memcpy of the
// same bytes (the floor). Prints MB/s of 8-bit text and each conversion's ratio to memcpy.
#include "foundation/codepages.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// These are decimal bytes, so the rates in the summary are in units of 1,000,000 bytes per second.
constexpr qsizetype kTextBytes = 100 * 1000 * 1000;

// Dictionary-like text: words drawn from a small vocabulary, separated by spaces and
// punctuation, in the code page of the words.
QByteArray makeText(const QStringList& words, int codePage) {
    std::vector<QByteArray> encoded;
    for (const QString& w : words)
        encoded.push_back(codePage == 0 ? w.toLatin1() : WideToAnsiCP(w, codePage));
    // A fixed seed makes every run build identical text.
    std::mt19937 random(20240611);
    QByteArray text;
    text.reserve(kTextBytes + 64);
    while (text.size() < kTextBytes) {
        text += encoded[random() % encoded.size()];
        // r is in 0..15, so 1 gap in 16 is ". ", 1 in 16 is ", ", and the rest are single spaces.
        const unsigned r = random() % 16;
        text += r == 0 ? ". " : r == 1 ? ", " : " ";
    }
    // The text is cut to exactly kTextBytes, which may end it inside a word or a separator.
    text.truncate(kTextBytes);
    return text;
}

const QStringList kAzerbaijani = {
    QStringLiteral(u"Əli"),   QStringLiteral(u"kitab"),  QStringLiteral(u"şəhər"),  QStringLiteral(u"ölkə"),
    QStringLiteral(u"günəş"), QStringLiteral(u"çay"),    QStringLiteral(u"İlqar"),  QStringLiteral(u"ışıq"),
    QStringLiteral(u"dağ"),   QStringLiteral(u"məktəb"), QStringLiteral(u"yazmaq"), QStringLiteral(u"gözəl"),
    QStringLiteral(u"üzüm"),  QStringLiteral(u"qız"),    QStringLiteral(u"oğlan"),  QStringLiteral(u"dəniz"),
    QStringLiteral(u"lüğət"), QStringLiteral(u"söz"),    QStringLiteral(u"ev"),     QStringLiteral(u"bu"),
};
const QStringList kRussian = {
    QStringLiteral(u"Словарь"), QStringLiteral(u"книга"),  QStringLiteral(u"город"),
    QStringLiteral(u"страна"),  QStringLiteral(u"солнце"), QStringLiteral(u"чай"),
    QStringLiteral(u"ёлка"),    QStringLiteral(u"свет"),   QStringLiteral(u"гора"),
    QStringLiteral(u"школа"),   QStringLiteral(u"писать"), QStringLiteral(u"и"),
    QStringLiteral(u"в"),       QStringLiteral(u"на"),     QStringLiteral(u"море"),
    QStringLiteral(u"слово"),
};
// Transcriptions as stored: ASCII letters, capitals and a few high bytes for the symbols.
const QStringList kTranscription = {
    QStringLiteral(u"DIs"),
    QStringLiteral(u"\u00abbaut"),
    QStringLiteral(u"wQt"),
    QStringLiteral(u"TINk"),
    QStringLiteral(u"\u00c7mESi\u00f9n"),
    QStringLiteral(u"Su\u00f9"),
    QStringLiteral(u"pleZ\u00abr"),
    QStringLiteral(u"kAt"),
    QStringLiteral(u"g\u00c3n"),
    QStringLiteral(u"b\u008dl"),
};

// Members are initialised in declaration order, so az and ru exist before azWide and ruWide decode
// them. Keep the wide strings after their sources.
struct Texts {
    QByteArray az = makeText(kAzerbaijani, 1254);
    QByteArray ru = makeText(kRussian, 1251);
    QByteArray tr = makeText(kTranscription, 0);
    QString azWide = DecodeText(az, 1254);
    QString ruWide = DecodeText(ru, 1251);
};

// The texts are built once, on the first call, and shared by every benchmark. main calls this
// before running, so the 100 MB preparation is not part of any timing.
Texts& texts() {
    static Texts t;
    return t;
}

// Every benchmark, encode included, counts kTextBytes per iteration whatever the size of its
// output. This makes all rates comparable per byte of 8-bit text.
void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * kTextBytes);
}

constexpr qsizetype kPiece = 4096; // about an article: how the programs convert text

void memcpyFloor(benchmark::State& state) {
    const QByteArray& in = texts().az;
    // The output buffer is allocated once outside the loop, so only the copy is timed.
    // memcpyNewBuffer adds the allocation.
    QByteArray out(in.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), in.constData(), size_t(in.size()));
        benchmark::DoNotOptimize(out.data());
        // DoNotOptimize and ClobberMemory make the copy's result count as used, so the copy cannot
        // be removed.
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

// The same copy into a new buffer each time, as a conversion must make its result.
void memcpyNewBuffer(benchmark::State& state) {
    const QByteArray& in = texts().az;
    for (auto _ : state) {
        // Qt::Uninitialized skips zero-filling, so each iteration times only the allocation and
        // the copy.
        QByteArray out(in.size(), Qt::Uninitialized);
        std::memcpy(out.data(), in.constData(), size_t(in.size()));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

void decode(benchmark::State& state, const QByteArray& in, std::uint16_t codePage, qsizetype piece) {
    for (auto _ : state) {
        // With piece == kTextBytes this makes one call. With 4096 it makes 24415 calls: 24414 full
        // pieces (99,999,744 bytes) and a last piece of 256 bytes, whose length std::min supplies.
        for (qsizetype at = 0; at < in.size(); at += piece) {
            // A view of the piece, not a copy: only the conversion is timed.
            const QByteArray part =
                QByteArray::fromRawData(in.constData() + at, std::min(piece, in.size() - at));
            QString out = DecodeText(part, codePage);
            benchmark::DoNotOptimize(out.constData());
        }
    }
    setBytes(state);
}

void encode(benchmark::State& state, const QString& in, int codePage, qsizetype piece) {
    for (auto _ : state) {
        for (qsizetype at = 0; at < in.size(); at += piece) {
            // The same slicing as in decode, over UTF-16 code units. fromRawData makes a view of
            // the piece.
            const QString part = QString::fromRawData(in.constData() + at, std::min(piece, in.size() - at));
            QByteArray out = WideToAnsiCP(part, codePage);
            benchmark::DoNotOptimize(out.constData());
        }
    }
    setBytes(state);
}

// Keeps each benchmark's bytes per second for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Collects bytes_per_second for each run that is not an aggregate, or is the median aggregate,
    // then passes all runs on to the normal console output.
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median, reported after the single runs, is the one kept.
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            auto it = run.counters.find("bytes_per_second");
            // A run under the same name overwrites an earlier one.
            if (it != run.counters.end()) rates[run.run_name.str()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Keys are run names such as "memcpy/real_time". The map keeps them sorted, so the summary
    // prints in alphabetical order.
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::fprintf(stderr, "Preparing 100 MB texts...\n");
    texts();
    // UseRealTime makes the timing wall-clock. It also adds "/real_time" to each run name, which
    // the lookups after the run depend on.
    auto unit = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
    unit(benchmark::RegisterBenchmark("memcpy", memcpyFloor));
    unit(benchmark::RegisterBenchmark("memcpy into a new buffer", memcpyNewBuffer));
    // Each conversion is registered twice: once on the whole 100 MB, once in 4 KB pieces.
    for (qsizetype piece : {kTextBytes, kPiece}) {
        const std::string suffix = piece == kTextBytes ? " (whole)" : " (4 KB pieces)";
        unit(benchmark::RegisterBenchmark(("DecodeText 1254" + suffix).c_str(), decode, texts().az,
                                          std::uint16_t(1254), piece));
        unit(benchmark::RegisterBenchmark(("DecodeText 1251" + suffix).c_str(), decode, texts().ru,
                                          std::uint16_t(1251), piece));
        unit(benchmark::RegisterBenchmark(("DecodeText transcription" + suffix).c_str(), decode, texts().tr,
                                          std::uint16_t(0), piece));
        unit(benchmark::RegisterBenchmark(("WideToAnsiCP 1254" + suffix).c_str(), encode, texts().azWide,
                                          1254, piece));
        unit(benchmark::RegisterBenchmark(("WideToAnsiCP 1251" + suffix).c_str(), encode, texts().ruWide,
                                          1251, piece));
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto floor = reporter.rates.find("memcpy/real_time");
    const auto fresh = reporter.rates.find("memcpy into a new buffer/real_time");
    // If a filter left out either memcpy run, there is nothing to compare against, so no summary
    // is printed.
    if (floor == reporter.rates.end() || fresh == reporter.rates.end()) return 0;
    std::printf("\n%-46s %10s %15s %22s\n", "100 MB of 8-bit text", "MB/s", "memcpy / this",
                "memcpy new buf / this");
    for (const auto& [name, rate] : reporter.rates) {
        // Runs with a zero rate are skipped, which keeps the ratios below from dividing by zero.
        if (rate <= 0) continue;
        // The ratio is how many times slower a conversion is than the copy. For example, memcpy at
        // 10,000 MB/s against a conversion at 2,000 MB/s prints 5.0x.
        std::printf("%-46s %10.0f %14.1fx %21.1fx\n", name.c_str(), rate / 1e6, floor->second / rate,
                    fresh->second / rate);
    }
    return 0;
}
