// Timed tool for the search and indexing windows and the list modes of the main window:
//  - index builds through the indexing window's worker: every demo dictionary, and a synthetic
//    dictionary of about 100 MB of articles (wall time, peak memory, MB of articles per second);
//  - search to results shown (the worker, EndOfSearch and the first paint of the word list and
//    the entry pane) over the 100 MB index, for a rare word, the most frequent word and three
//    words of one article;
//  - switching list modes on a dictionary of 1 000 000 entries (the handler and one paint).
// The synthetic data is written once into $ZORV_BENCH_DIR (default: the system's temporary
// folder) and reused by later runs; the demo folder is the build's program folder, or argv[1].
#include "app/frmlist.h"
#include "app/frmredt.h"
#include "app/idx_thrd.h"
#include "app/searchflow.h"
#include "app/tntedit.h"
#include "articleview/ArticleView.h"
#include "bench/benchwindow.h"
#include "engine/idxbuild.h"
#include "engine/idxtokens.h"
#include "engine/indexrecords.h"
#include "engine/vocldata.h"
#include "foundation/options.h"
#include "tools/zdata/synth.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

QString benchRoot() {
    const QByteArray env = qgetenv("ZORV_BENCH_DIR");
    return (env.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(env)) +
           QStringLiteral("/zorv-bench-search/");
}

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// The process's resident memory and its peak since the last reset, in MB.
double statusMB(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').front().toDouble() / 1024;
    return 0;
}
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

bool writeSynthetic(const QString& dir, qint64 entries, int articleBytes) {
    if (QFile::exists(dir + QStringLiteral("groups.dgi"))) return true;
    zdata::SynthOptions o;
    o.entries = entries;
    o.articleBytes = articleBytes;
    o.codePage = 1254;
    o.number = 1;
    o.baseName = QStringLiteral("synth");
    QString error;
    if (!zdata::writeSynthetic(o, dir, nullptr, &error)) {
        std::fprintf(stderr, "cannot write the data: %s\n", qPrintable(error));
        return false;
    }
    for (const char* sub : {"NOTEPADS", "GAME"})
        QDir(dir).mkpath(QString::fromLatin1(sub));
    return true;
}

// The engine and the main window over a program folder, shown; closed as the program closes.
struct OpenWindow {
    explicit OpenWindow(const QString& folder) : v(folder) {
        resetSettings(folder, 1);
        v.StartUp();
        w = std::make_unique<TZorvalinAzeriDictionaries>(v);
        quietWindow(*w);
        w->FormCreate();
        w->show();
        QApplication::processEvents();
    }
    ~OpenWindow() {
        w->FormDestroy();
        w.reset();
        v.ShutDown();
    }
    Vocabulary v;
    std::unique_ptr<TZorvalinAzeriDictionaries> w;
};

// ---- Index builds through the worker --------------------------------------------------------------

struct Build {
    double seconds = 0, articleMB = 0, peakMB = 0, growthMB = 0;
    int jobs = 0;
    bool ok = false;
};

// Builds every missing index of dictionary d of the folder the engine has loaded.
Build buildThroughWorker(const Vocabulary& v, int d) {
    Build b;
    std::vector<IndexJobRequest> jobs;
    for (const IndexingInternalRecord& job : missingIndexJobs(v, d)) {
        jobs.push_back(buildIndexJob(v, job));
        b.articleMB += double(QFileInfo(jobs.back().ArticleFile).size() - SubVoclHeaderSize) / 1e6;
    }
    b.jobs = int(jobs.size());
    const double before = statusMB("VmRSS:");
    resetPeak();
    TIndexingThread thread(std::move(jobs));
    QElapsedTimer t;
    t.start();
    thread.start();
    thread.wait();
    b.seconds = ms(t) / 1000;
    b.peakMB = statusMB("VmHWM:");
    b.growthMB = b.peakMB - before;
    b.ok = thread.succeeded();
    return b;
}

void printBuild(const char* name, const Build& b) {
    std::printf("%-28s %5d %9.3f %9.3f %9.1f %10.0f %10.0f %s\n", name, b.jobs, b.articleMB, b.seconds,
                b.articleMB / std::max(b.seconds, 1e-9), b.peakMB, b.growthMB, b.ok ? "" : "FAILED");
}

// ---- Searches through the window ----------------------------------------------------------------

// Queries over an index: a word of one or two entries, the word of most entries, three words of
// one article.
struct Queries {
    QString rare, frequent, three;
    std::int64_t rareEntries = 0, frequentEntries = 0;
};

Queries pickQueries(const QString& tib) {
    Queries q;
    IndexFileReader reader(tib);
    if (!reader.open()) return q;
    std::mt19937 rng(11);
    std::vector<QString> rare;
    for (std::int64_t i = 0; i < reader.wordCount(); ++i) {
        IndexWordRecord w;
        std::vector<IndexEntryRun> runs;
        if (!reader.readWord(i, w) || !reader.readEntryRuns(i, w, runs)) continue;
        std::set<std::uint32_t> entries;
        for (const IndexEntryRun& r : runs)
            entries.insert(r.EntryOrdinal);
        const auto n = std::int64_t(entries.size());
        if (n > q.frequentEntries) {
            q.frequentEntries = n;
            q.frequent = IndexWordText(w.Word);
        }
        if (n <= 2) rare.push_back(IndexWordText(w.Word));
    }
    if (!rare.empty()) q.rare = rare[rng() % rare.size()];
    q.rareEntries = 1;
    return q;
}

struct Latency {
    double median = 0, worst = 0;
    std::size_t results = 0;
};

Latency timeSearch(TZorvalinAzeriDictionaries& w, Vocabulary& v, const QString& text, int runs) {
    std::vector<double> times;
    Latency l;
    TSearchFlow& flow = windowPart<TSearchFlow>(w, "SearchFlow");
    TArticleView& article = *windowPart<TFrame2>(w, "Frame21").ArticleView1;
    for (int run = 0; run <= runs; ++run) {
        w.SpeedButton1Click(lmFull);
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        flow.SearchInIndex(1, text);
        while (flow.SearchRunning())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        w.Grid()->viewport()->repaint();
        article.viewport()->repaint();
        if (run > 0) times.push_back(ms(t)); // the first run warms the page cache
        l.results = v.SearchResults(1).size();
    }
    std::sort(times.begin(), times.end());
    l.median = times[times.size() / 2];
    l.worst = times.back();
    return l;
}

// ---- List modes -----------------------------------------------------------------------------------

void timeListModes(const QString& folder) {
    OpenWindow open(folder);
    Vocabulary& v = open.v;
    TZorvalinAzeriDictionaries& w = *open.w;
    const DictionaryTablesPtr t = v.Tables(1);
    const int n = t->EntryCount();
    // A user list of every third entry; search results of every seventh.
    NotepadARRAY marks(size_t(n), 0);
    for (int i = 0; i < n; i += 3)
        marks[size_t(i)] = 1;
    v.SetListMarks(lmUserList, 1, std::move(marks));
    SearchResultsArray results;
    for (int i = 0; i < n; i += 7) {
        SearchResultRecord r;
        r.IndexFileNumber = 1;
        r.WordCountPlusOne = 2;
        OneIdxRecord hit;
        hit.EntryOrdinal = i + 1;
        r.Hits.push_back(hit);
        results.push_back(std::move(r));
    }
    v.SetSearchResults(1, std::move(results));
    TArticleView& article = *windowPart<TFrame2>(w, "Frame21").ArticleView1;
    windowPart<QAction>(w, "aViewSearchList").setEnabled(true);
    windowPart<TTntEdit>(w, "TntEdit1").setText(QStringLiteral("m"));

    const char* names[4] = {"full dictionary", "user list", "game list", "search results"};
    std::vector<double> times[4];
    for (int cycle = 0; cycle < 20; ++cycle)
        for (int mode : {1, 2, 3, 0}) {
            QElapsedTimer clock;
            clock.start();
            w.SpeedButton1Click(mode);
            w.Grid()->viewport()->repaint();
            article.viewport()->repaint();
            times[mode].push_back(ms(clock));
        }
    std::printf("\nList modes on %d entries (user list %d, results %zu), 20 switches each, ms\n", n,
                (n + 2) / 3, v.SearchResults(1).size());
    std::printf("%-18s %9s %9s %9s\n", "to", "median", "worst", "rows");
    for (int mode : {0, 1, 2, 3}) {
        w.SpeedButton1Click(mode);
        std::vector<double>& s = times[mode];
        std::sort(s.begin(), s.end());
        std::printf("%-18s %9.2f %9.2f %9d\n", names[mode], s[s.size() / 2], s.back(), w.Grid()->RowCount());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString demo = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(ZORV_DEMO_FOLDER);

    // Index builds of the demo dictionaries, in a copy of the demo folder.
    std::printf("Index builds through the indexing window's worker\n");
    std::printf("%-28s %5s %9s %9s %9s %10s %10s\n", "dictionary", "parts", "text MB", "seconds", "MB/s",
                "peak MB", "growth MB");
    QTemporaryDir copy;
    if (QProcess::execute(QStringLiteral("cp"),
                          {QStringLiteral("-a"), demo + QStringLiteral("/."), copy.path()}) != 0)
        return 1;
    const QString copyFolder = copy.path() + QLatin1Char('/');
    QDir(copyFolder + QStringLiteral("DICT/INDEX")).removeRecursively();
    QDir(copyFolder).mkpath(QStringLiteral("DICT/INDEX"));
    {
        Vocabulary v(copyFolder);
        v.StartUp();
        v.LoadAllDictionaries();
        for (int d = 1; d <= MaxDictionaries; ++d) {
            if (v.Dictionaries[size_t(d)].Loaded == 0) continue;
            const QByteArray name = v.Dictionaries[size_t(d)].baseNameText();
            printBuild(name.constData(), buildThroughWorker(v, d));
        }
        v.ShutDown();
    }

    // The 100 MB dictionary: built afresh every run.
    const QString big = benchRoot() + QStringLiteral("big/");
    if (!writeSynthetic(big, 200'000, 500)) return 1;
    QDir(big + QStringLiteral("DICT/INDEX")).removeRecursively();
    QDir(big).mkpath(QStringLiteral("DICT/INDEX"));
    resetSettings(big, 1);
    {
        Vocabulary v(big);
        v.StartUp();
        v.LoadAllDictionaries();
        printBuild("synthetic 200 000 entries", buildThroughWorker(v, 1));
        v.ShutDown();
    }

    // Searches through the main window over that index.
    const Queries q = pickQueries(big + QStringLiteral("DICT/INDEX/synth000.tib"));
    {
        OpenWindow open(big);
        // Three words of one article in the middle of the dictionary.
        QString three;
        {
            std::vector<IndexArticle> articles;
            ReadPartArticles(big + QStringLiteral("DICT/synth.wif"), 0, articles);
            IndexBuildRequest one;
            one.ArticleFile = big + QStringLiteral("DICT/synth000.wbf");
            one.Articles = {articles[articles.size() / 2]};
            one.Job.PartId = 0;
            ArticleTokenizer tokenizer(one);
            IndexingInternalRecord job = one.Job;
            tokenizer.BeginDictionary(job);
            IndexWordInfo word;
            std::set<QString> words;
            while (tokenizer.NextIndexWord(job, word))
                words.insert(word.Word);
            std::vector<QString> list(words.begin(), words.end());
            std::mt19937 rng(5);
            std::shuffle(list.begin(), list.end(), rng);
            three = QStringList{list[0], list[1], list[2]}.join(QLatin1Char(' '));
        }
        std::printf(
            "\nSearch to results shown over the %.0f MB index (worker, EndOfSearch, first paint), ms\n",
            double(QFileInfo(big + QStringLiteral("DICT/synth000.wbf")).size()) / 1e6);
        std::printf("%-44s %9s %9s %9s\n", "query", "median", "worst", "results");
        const struct {
            QString label, text;
        } queries[] = {{QStringLiteral("rare: ") + q.rare, q.rare},
                       {QStringLiteral("frequent: ") + q.frequent, q.frequent},
                       {QStringLiteral("three words: ") + three, three}};
        for (const auto& query : queries) {
            const Latency l = timeSearch(*open.w, open.v, query.text, 20);
            std::printf("%-44s %9.2f %9.2f %9zu\n", qPrintable(query.label), l.median, l.worst, l.results);
        }
    }

    // List modes on a million entries.
    const QString million = benchRoot() + QStringLiteral("million/");
    if (!writeSynthetic(million, 1'000'000, 64)) return 1;
    timeListModes(million);
    return 0;
}
