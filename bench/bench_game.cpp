// The education game on data written by the data writer:
//  - JPEG decoding of a 550x300 and a 2000x1500 picture, beside libjpeg-turbo's own djpeg on the
//    same files (djpeg's time less its start-up, measured on a 1x1 picture);
//  - PickGameWords on dictionaries of 1 million entries where one entry in 100 (and one in 1000)
//    has a translation: the first choice of a program run and the later ones.
// The data is written once into $ZORV_BENCH_DIR (default: the system's temporary folder).
#include "engine/gamedata.h"
#include "engine/vocldata.h"
#include "platform/jpeg.h"
#include "tools/zdata/game.h"
#include "tools/zdata/synth.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr qint64 kEntries = 1'000'000;
constexpr int kWords = 24; // the most pieces of the demo's covers

// Game data lives under its own subfolder of the root, apart from the other benchmarks' data.
QString benchRoot() {
    const QByteArray env = qgetenv("ZORV_BENCH_DIR");
    return (env.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(env)) +
           QStringLiteral("/zorv-bench-game/");
}

// For example, 550 by 300 gives scene-550x300.jpg.
QString picturePath(int width, int height) {
    return benchRoot() + QStringLiteral("scene-%1x%2.jpg").arg(width).arg(height);
}

QString dictionaryFolder(int every) {
    return benchRoot() + QStringLiteral("sparse-%1/").arg(every);
}

// Returns an empty array when the file cannot be opened. BM_DecodeJpeg then reports the decode as
// failed.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeData() {
    // QFile does not create folders, so the root is made before any picture is written.
    QDir().mkpath(benchRoot());
    // The 1x1 picture is used only to measure djpeg's start-up time.
    for (const QSize size : {QSize(550, 300), QSize(2000, 1500), QSize(1, 1)}) {
        const QString path = picturePath(size.width(), size.height());
        // An existing picture is reused as it is, so changing the source settings below needs the
        // old file deleted.
        if (QFile::exists(path)) continue;
        zdata::GamePictureSource source;
        source.foreground = false;
        source.size = size;
        source.draw = QStringLiteral("mountains");
        source.seed = 5;
        const QByteArray jpeg = zdata::encodePicture(zdata::drawScene(source), QStringLiteral("jpeg"));
        QFile f(path);
        // An empty encode, a failed open or a short write ends the preparation, and main then
        // exits with 1.
        if (jpeg.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size()) return false;
    }
    for (const int every : {100, 1000}) {
        const QString dir = dictionaryFolder(every);
        // A dictionary folder counts as written once its groups.dgi exists.
        if (QFile::exists(dir + QStringLiteral("groups.dgi"))) continue;
        zdata::SynthOptions o;
        o.entries = kEntries;
        o.articleBytes = 60;
        o.number = 1;
        // One entry in `every` has a translation: 100 or 1000 here.
        o.translationEvery = every;
        QString error;
        if (!zdata::writeSynthetic(o, dir, nullptr, &error)) {
            std::fprintf(stderr, "cannot write the data: %s\n", qPrintable(error));
            return false;
        }
    }
    return true;
}

void BM_DecodeJpeg(benchmark::State& state) {
    // range(0) and range(1) are the width and height given by Args.
    const QByteArray jpeg = readAll(picturePath(int(state.range(0)), int(state.range(1))));
    for (auto _ : state) {
        QImage image;
        if (!platform::DecodeJpeg(jpeg, image)) state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(image.constBits());
    }
    // The counter is pixels × iterations divided by time. For example, 2000 × 1500 is 3.0 Mpixel
    // per decode, and at 20 ms per decode that reads 150 Mpixel/s.
    state.counters["Mpixel/s"] = benchmark::Counter(double(state.range(0) * state.range(1)) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeJpeg)->Args({550, 300})->Args({2000, 1500})->Unit(benchmark::kMillisecond);

struct Words {
    Vocabulary v;
    GameWordSource source;
    // The source is taken only after loading and selecting dictionary 1, the number writeData
    // gives each synthetic dictionary.
    explicit Words(int every) : v(dictionaryFolder(every)) {
        v.StartUp();
        v.LoadAllDictionaries();
        v.SetCurrentDictionary(1);
        source = TakeGameWordSource(v);
    }
};

// Best of `runs` wall times of `run`, in milliseconds.
template <class F> double bestMs(int runs, F&& run) {
    // The shortest of the runs is kept, which filters out runs slowed by other load on the
    // machine.
    qint64 best = std::numeric_limits<qint64>::max();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        best = std::min(best, t.nsecsElapsed());
    }
    return double(best) / 1e6;
}

void reportPickGameWords(int every) {
    Words words(every);
    // A count other than kEntries means the folder holds data written with other settings, so this
    // report is skipped.
    if (words.source.EntryCount() != kEntries) {
        std::fprintf(stderr, "the dictionary has %d entries\n", words.source.EntryCount());
        return;
    }
    // The first choice of a program run: nothing known yet about which entries have a translation.
    double first = 0;
    double firstWorst = 0;
    // Five fresh GameData objects with seeds 1..5 each time a first choice. Adding ms / 5 each
    // time gives the mean, and the largest single time is kept as the worst.
    for (int seed = 1; seed <= 5; ++seed) {
        GameData data(dictionaryFolder(every));
        data.SeedRandom(std::uint64_t(seed));
        GameInfoRecord game;
        NotepadARRAY marks;
        QElapsedTimer t;
        t.start();
        data.PickGameWords(true, kWords, game, marks, words.source);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        first += ms / 5;
        firstWorst = std::max(firstWorst, ms);
    }
    // Later games of the same run.
    GameData data(dictionaryFolder(every));
    data.SeedRandom(99);
    GameInfoRecord game;
    NotepadARRAY marks;
    double later = 0;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        data.PickGameWords(true, kWords, game, marks, words.source);
        later = std::max(later, double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("PickGameWords, %d words from %lld entries, one in %d with a translation: first choice "
                "%.1f ms on average (worst %.1f ms), later choices at most %.1f ms\n",
                kWords, static_cast<long long>(kEntries), every, first, firstWorst, later);
}

void reportDjpeg() {
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpeg.isEmpty()) {
        std::printf("djpeg not found (Debian package libjpeg-turbo-progs): no comparison\n");
        return;
    }
    auto runDjpeg = [&](const QString& file) {
        QProcess p;
        p.start(djpeg, {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), file});
        // A timeout of -1 waits as long as djpeg runs.
        p.waitForFinished(-1);
    };
    // djpeg's start-up cost is its best time on the 1x1 picture, which has almost nothing to
    // decode.
    const double startUp = bestMs(15, [&] { runDjpeg(picturePath(1, 1)); });
    for (const QSize size : {QSize(550, 300), QSize(2000, 1500)}) {
        const QString file = picturePath(size.width(), size.height());
        const QByteArray jpeg = readAll(file);
        const double ours = bestMs(15, [&] {
            QImage image;
            platform::DecodeJpeg(jpeg, image);
        });
        const double theirs = bestMs(15, [&] { runDjpeg(file); });
        std::printf(
            "JPEG %dx%d (%lld bytes): DecodeJpeg %.2f ms; djpeg %.2f ms, less its start-up of %.2f ms: "
            "%.2f ms; ratio %.2f\n",
            size.width(), size.height(), static_cast<long long>(jpeg.size()), ours, theirs, startUp,
            theirs - startUp, ours / std::max(0.01, theirs - startUp));
    }
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform is used unless the caller already chose one, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!writeData()) return 1;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The djpeg and PickGameWords reports are timed by hand after the registered benchmarks have
    // finished.
    reportDjpeg();
    for (const int every : {100, 1000})
        reportPickGameWords(every);
    return 0;
}
