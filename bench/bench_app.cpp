// The dictionary program's main window, timed:
//  - start-up to the first painted window (engine start, window creation, the first paint of the
//    word list and the entry pane) with the demo program folder and with 10 synthetic
//    dictionaries of 200 000 entries each;
//  - the same start-up in fresh processes on 10 synthetic dictionaries of 800 000 entries each,
//    beside `cat` of their word index files (the files start-up reads whole) to /dev/null, both
//    from a warm page cache, runs interleaved: the ratio of the medians;
//  - keystroke to article painted (the input box's change handler through SetWordInfo, then one
//    paint of the entry pane and the word list) on a dictionary of 1 000 000 entries whose
//    articles are 10 KB long: median and worst of 1000 keystrokes.
// The synthetic data is written once into $ZORV_BENCH_DIR (default: the system's temporary
// folder) and reused by later runs. The demo folder is the build's program folder, or argv[1].
#include "app/frmlist.h"
#include "app/frmredt.h"
#include "app/tntedit.h"
#include "articleview/ArticleView.h"
#include "bench/benchwindow.h"
#include "engine/vocldata.h"
#include "foundation/bytes.h"
#include "foundation/codepages.h"
#include "foundation/langdata.h"
#include "foundation/options.h"
#include "foundation/password.h"
#include "tools/zdata/formats.h"
#include "tools/zdata/synth.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kStartDictionaries = 10;
constexpr qint64 kStartEntries = 200'000;
constexpr qint64 kKeystrokeEntries = 1'000'000;
constexpr int kArticleBytes = 10 * 1024;
constexpr int kKeystrokes = 1000;
constexpr qint64 kFreshEntries = 800'000;
constexpr int kFreshRuns = 7;

QString benchRoot() {
    const QByteArray env = qgetenv("ZORV_BENCH_DIR");
    return (env.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(env)) +
           QStringLiteral("/zorv-bench-app/");
}
QString tenFolder() {
    return benchRoot() + QStringLiteral("ten/");
}
QString bigFolder() {
    return benchRoot() + QStringLiteral("big/");
}

QString freshFolder() {
    return benchRoot() + QStringLiteral("ten800/");
}

bool writeSet(const QString& dir, qint64 entries) {
    QDir().mkpath(dir + QStringLiteral("NOTEPADS")); // where the user lists are saved
    if (QFile::exists(dir + QStringLiteral("groups.dgi"))) return true;
    zdata::SynthOptions each;
    each.entries = entries;
    each.articleBytes = 64;
    QString error;
    if (!zdata::writeSyntheticSet(kStartDictionaries, each, dir, &error)) {
        std::fprintf(stderr, "cannot write the data: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

// One dictionary of a million entries. The data writer gives each entry a short article; every
// entry's length is then stretched to 10 KB, so that it reads its own article and the ones that
// follow it: 10 KB of real markup per entry without writing 10 GB.
bool writeBig() {
    const QString dir = bigFolder();
    QDir().mkpath(dir + QStringLiteral("NOTEPADS"));
    if (QFile::exists(dir + QStringLiteral("groups.dgi"))) return true;
    zdata::SynthOptions o;
    o.entries = kKeystrokeEntries;
    o.articleBytes = 200;
    o.codePage = 1254;
    o.number = 2;
    o.baseName = QStringLiteral("synth");
    QString error;
    if (!zdata::writeSynthetic(o, dir, nullptr, &error)) {
        std::fprintf(stderr, "cannot write the data: %s\n", qPrintable(error));
        return false;
    }
    const qint64 articles = QFileInfo(dir + QStringLiteral("DICT/synth000.wbf")).size() - SubVoclHeaderSize;
    QFile wif(dir + QStringLiteral("DICT/synth.wif"));
    if (!wif.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = wif.readAll();
    QByteArray block = bytes.mid(WordIndexHeaderSize);
    XorBuffer(block, DictionaryKey);
    for (qsizetype at = 0; at + WordEntrySize <= block.size(); at += WordEntrySize) {
        const qint64 offset = bytes::le32s(block.constData() + at + 64);
        bytes::putLe32(block.data() + at + 68,
                       std::uint32_t(std::min<qint64>(kArticleBytes, articles - offset)));
    }
    XorBuffer(block, DictionaryKey);
    bytes.replace(WordIndexHeaderSize, block.size(), block);
    wif.seek(0);
    return wif.write(bytes) == bytes.size();
}

// Counts paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct StartTimes {
    double firstMs = 0;
    double medianMs = 0;
    qint64 entries = 0;
};

// Creates and shows the window of a started engine and waits for the first paint of the word
// list and the entry pane; the entries loaded.
qint64 showToFirstPaint(Vocabulary& v, TZorvalinAzeriDictionaries& w) {
    quietWindow(w);
    PaintCounter grid, view;
    TArticleView& article = *windowPart<TFrame2>(w, "Frame21").ArticleView1;
    w.Grid()->viewport()->installEventFilter(&grid);
    article.viewport()->installEventFilter(&view);
    w.FormCreate();
    w.show();
    while (grid.paints == 0 || view.paints == 0)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    w.Grid()->viewport()->removeEventFilter(&grid);
    article.viewport()->removeEventFilter(&view);
    qint64 entries = 0;
    for (int n = 1; n <= MaxDictionaries; ++n)
        entries += v.EntryCounts(n);
    return entries;
}

StartTimes timeStartUp(const QString& folder, int runs) {
    std::vector<double> times;
    StartTimes result;
    for (int run = 0; run < runs; ++run) {
        resetSettings(folder, 1);
        QElapsedTimer clock;
        clock.start();
        Vocabulary v(SystemOptions.MainSystemDir);
        v.StartUp();
        double ms = 0;
        {
            TZorvalinAzeriDictionaries w(v);
            result.entries = showToFirstPaint(v, w);
            ms = double(clock.nsecsElapsed()) / 1e6;
            w.FormDestroy();
        }
        v.ShutDown();
        times.push_back(ms);
    }
    result.firstMs = times.front();
    std::sort(times.begin(), times.end());
    result.medianMs = times[times.size() / 2];
    return result;
}

// The child of the fresh-process start-up: one start-up to the first paint, reported on stdout,
// then an immediate exit (the teardown is not part of start-up).
[[noreturn]] void firstPaintChild(const QString& folder) {
    resetSettings(folder, 1);
    Vocabulary v(SystemOptions.MainSystemDir);
    v.StartUp();
    TZorvalinAzeriDictionaries w(v);
    std::printf("painted %lld\n", qlonglong(showToFirstPaint(v, w)));
    std::fflush(stdout);
    std::_Exit(0);
}

// Wall time (ms) of one process: to its exit, or with `untilLine` to its first line on stdout.
double timeProcess(const QString& program, const QStringList& arguments, bool untilLine, QByteArray* line) {
    QProcess p;
    if (!untilLine) p.setStandardOutputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    p.start(program, arguments);
    if (untilLine) {
        while (!p.canReadLine() && p.waitForReadyRead(60'000)) {
        }
    } else {
        p.waitForFinished(60'000);
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (line) *line = p.readLine().trimmed();
    p.waitForFinished(60'000);
    return ms;
}

QByteArray loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

void timeFreshStartUps(const QString& self) {
    const QString folder = freshFolder();
    QStringList wifs;
    qint64 bytes = 0;
    for (const QFileInfo& f :
         QDir(folder + QStringLiteral("DICT")).entryInfoList({QStringLiteral("*.wif")})) {
        wifs << f.absoluteFilePath();
        bytes += f.size();
    }
    std::printf("fresh-process start-up, 10 x %lld entries (%.0f MB of word index), load average %s\n",
                qlonglong(kFreshEntries), double(bytes) / 1e6, loadAverage().constData());
    // Warm the page cache with both before timing.
    timeProcess(QStringLiteral("cat"), wifs, false, nullptr);
    timeProcess(self, {QStringLiteral("--first-paint"), folder}, true, nullptr);
    std::vector<double> cat, start;
    QByteArray painted;
    for (int run = 0; run < kFreshRuns; ++run) {
        cat.push_back(timeProcess(QStringLiteral("cat"), wifs, false, nullptr));
        start.push_back(timeProcess(self, {QStringLiteral("--first-paint"), folder}, true, &painted));
    }
    auto median = [](std::vector<double> t) {
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    };
    const double c = median(cat), s = median(start);
    std::printf("  cat of the word index files: median %.1f ms (best %.1f) of %d\n", c,
                *std::min_element(cat.begin(), cat.end()), kFreshRuns);
    std::printf("  start-up to first paint (%s): median %.1f ms (best %.1f) of %d\n", painted.constData(), s,
                *std::min_element(start.begin(), start.end()), kFreshRuns);
    std::printf("  ratio of the medians: %.2f x cat; load average after %s\n", s / c,
                loadAverage().constData());
}

void timeKeystrokes() {
    resetSettings(bigFolder(), 2);
    Vocabulary v(SystemOptions.MainSystemDir);
    v.StartUp();
    TZorvalinAzeriDictionaries w(v);
    quietWindow(w);
    w.FormCreate();
    w.show();
    QApplication::processEvents();
    TTntEdit& input = windowPart<TTntEdit>(w, "TntEdit1");
    TArticleView& article = *windowPart<TFrame2>(w, "Frame21").ArticleView1;
    const DictionaryTablesPtr tables = v.Tables(2);
    std::printf("keystroke dictionary: %d entries, article of entry 0: %d bytes\n", tables->EntryCount(),
                tables->EntryCount() ? tables->entry(0)->ArticleLength() : 0);

    // Words typed letter by letter, each from a random headword, until 1000 keystrokes.
    std::mt19937 random(7);
    std::vector<QString> typed;
    while (int(typed.size()) < kKeystrokes) {
        const WordEntry* e =
            tables->entry(std::uniform_int_distribution<int>(0, tables->EntryCount() - 1)(random));
        const QString word = DecodeText(e->Headword(), 1254);
        for (qsizetype i = 1; i <= word.size() && int(typed.size()) < kKeystrokes; ++i)
            typed.push_back(word.left(i));
    }
    auto report = [](const char* what, std::vector<double> t) {
        std::sort(t.begin(), t.end());
        std::printf("%s, %zu keystrokes: median %.3f ms, 99th %.3f ms, worst %.3f ms\n", what, t.size(),
                    t[t.size() / 2], t[t.size() * 99 / 100], t.back());
    };
    // Twice over the same keystrokes: the first pass meets every glyph and file page for the
    // first time, the second shows the steady state.
    for (const char* pass : {"first pass", "second pass"}) {
        std::vector<double> total, handler, paint, list;
        for (const QString& text : typed) {
            QElapsedTimer clock;
            clock.start();
            input.setText(text);
            const qint64 handled = clock.nsecsElapsed();
            article.viewport()->repaint();
            const qint64 pane = clock.nsecsElapsed();
            w.Grid()->viewport()->repaint();
            const qint64 done = clock.nsecsElapsed();
            list.push_back(double(done - pane) / 1e6);
            total.push_back(double(done) / 1e6);
            handler.push_back(double(handled) / 1e6);
            paint.push_back(double(done - handled) / 1e6);
        }
        std::printf("-- %s\n", pass);
        report("keystroke to article painted", total);
        report("  change handler through SetWordInfo", handler);
        report("  paint of the pane and the list", paint);
        report("    of which the list", list);
        input.setText(QString());
    }
    w.FormDestroy();
    v.ShutDown();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--first-paint") firstPaintChild(QString::fromLocal8Bit(argv[2]));
    // bench_app [DEMO-FOLDER] [--only start|fresh|keys]: all sections, or one of them.
    QString demo = QStringLiteral(ZORV_DEMO_FOLDER);
    QByteArray only;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            demo = QString::fromLocal8Bit(argv[i]);
    }
    auto runs = [&](const char* section) { return only.isEmpty() || only == section; };
    if (!writeSet(tenFolder(), kStartEntries) || !writeSet(freshFolder(), kFreshEntries) || !writeBig())
        return 1;

    if (runs("start")) {
        if (QFile::exists(demo + QStringLiteral("/groups.dgi"))) {
            const StartTimes t = timeStartUp(demo, 5);
            std::printf(
                "start-up to first paint, demo folder (%lld entries): first %.1f ms, median of 5 %.1f ms\n",
                qlonglong(t.entries), t.firstMs, t.medianMs);
        } else {
            std::printf("no demo folder at %s\n", qPrintable(demo));
        }
        const StartTimes t = timeStartUp(tenFolder(), 5);
        std::printf(
            "start-up to first paint, 10 x 200 000 entries (%lld entries): first %.1f ms, median of 5 "
            "%.1f ms\n",
            qlonglong(t.entries), t.firstMs, t.medianMs);
    }
    if (runs("fresh")) timeFreshStartUps(QCoreApplication::applicationFilePath());
    if (runs("keys")) timeKeystrokes();
    return 0;
}
