// Timed tool: index builds over synthetic dictionaries from the data writer (text MB per second,
// time, peak memory and peak temporary disk per phase), then search latencies over the largest
// index beside a naive scan of every article.
//
//   bench_index [--dir DIR] [--sizes 1,10,100] [--budget BYTES] [--queries N] [--search-only DIR]
//
// --search-only DIR reuses a folder of an earlier run (its d<size> dictionary and index) and only
// measures the searches.
#include "engine/dicttables.h"
#include "engine/idxbuild.h"
#include "engine/idxsearch.h"
#include "engine/idxtokens.h"
#include "engine/indexrecords.h"
#include "tools/zdata/synth.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

// The second field of statm is resident pages. Multiplied by the page size it gives decimal MB, or
// 0 when the file cannot be read.
double rssMB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? double(parts[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

// Bytes of the build's temporaries in the index folder (occurrences, runs, files not yet published).
double tempMB(const QString& folder) {
    // Sums the sizes of files named *.TMP, *.sort_buf.* or *.new in the folder. Other files, such
    // as the finished index, are not counted.
    qint64 total = 0;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files)) {
        const QString n = fi.fileName();
        if (n.endsWith(QLatin1String(".TMP")) || n.contains(QLatin1String(".sort_buf.")) ||
            n.endsWith(QLatin1String(".new")))
            total += fi.size();
    }
    return double(total) / 1e6;
}

enum Phase { Tokenize, Sort, Group, PhaseCount };
const char* const kPhaseNames[] = {"tokenize", "sort", "group"};

// Samples memory and temporary disk while a build runs, sorted by the phase its progress shows.
class Sampler {
public:
    // The thread starts in the constructor and polls about every 4 ms until finish() is called.
    Sampler(const IndexProgress& p, const QString& folder) : progress_(p), folder_(folder) {
        thread_ = std::thread([this] {
            int tick = 0;
            while (!stop_) {
                const int max = progress_.IndexProgressMax.load();
                const int pos = progress_.IndexProgressPos.load();
                // Sort is taken straight from the sort flag. Group is inferred only after a Sort
                // sample has been seen and progress has reached 2 × (max / 3), with integer
                // division: for max 100 that is 66. Everything else counts as Tokenize.
                Phase ph = Tokenize;
                if (progress_.IndexSortPhase.load())
                    ph = Sort;
                else if (max > 0 && pos >= 2 * (max / 3) && seenSort_)
                    ph = Group;
                // seenSort_, rss_ and disk_ are touched only by the sampling thread until it is
                // joined, so they need no atomics.
                if (ph == Sort) seenSort_ = true;
                rss_[ph] = std::max(rss_[ph], rssMB());
                // The folder is listed only on every fifth tick, since a listing costs more than
                // reading statm.
                if (tick++ % 5 == 0) disk_[ph] = std::max(disk_[ph], tempMB(folder_));
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
        });
    }
    // The destructor joins the thread too, so an early return cannot leave it running.
    ~Sampler() { finish(); }
    void finish() {
        stop_ = true;
        // After the join, the main thread can read rss_ and disk_ without a race. The joinable
        // check makes a second call harmless.
        if (thread_.joinable()) thread_.join();
    }
    // Returns the peak resident size in MB, not the growth. main subtracts its own baseline.
    double rss(int ph) const { return rss_[ph]; }
    double disk(int ph) const { return disk_[ph]; }

private:
    // The sampler holds a reference, so the IndexProgress must outlive the Sampler. In main,
    // progress is declared first and therefore destroyed last.
    const IndexProgress& progress_;
    QString folder_;
    std::atomic<bool> stop_{false};
    bool seenSort_ = false;
    double rss_[PhaseCount] = {};
    double disk_[PhaseCount] = {};
    std::thread thread_;
};

struct Dictionary {
    QString dir;
    IndexBuildRequest request;
    double textMB = 0;
};

// Writes a dictionary of megabytes × 1,000,000 / 500 entries (10 MB gives 20,000). megabytes 0
// writes nothing and reads an existing dictionary. Either way it fills the build request from the
// descriptor and the article list.
bool makeDictionary(const QString& dir, qint64 megabytes, Dictionary& out) {
    zdata::SynthOptions o;
    o.articleBytes = 500;
    o.entries = megabytes * 1000000 / o.articleBytes;
    o.parts = 1;
    o.codePage = 1254;
    o.baseName = QStringLiteral("bench");
    zdata::SynthStats stats;
    QString error;
    if (megabytes > 0 && !zdata::writeSynthetic(o, dir, &stats, &error)) {
        std::fprintf(stderr, "synthetic dictionary: %s\n", qPrintable(error));
        return false;
    }
    QFile groups(dir + QStringLiteral("/groups.dgi"));
    if (!groups.open(QIODevice::ReadOnly)) return false;
    const QByteArray all = groups.readAll();
    // Descriptor n sits at (n − 1) × DescriptorSize, so the file must hold at least o.number
    // descriptors.
    if (all.size() < o.number * DescriptorSize) return false;
    const DictionaryDescriptor d =
        DictionaryDescriptor::fromBytes(all.constData() + (o.number - 1) * DescriptorSize);
    out.dir = dir;
    out.textMB = double(stats.articleBytes) / 1e6;
    if (megabytes == 0)
        out.textMB = double(QFileInfo(dir + QStringLiteral("/DICT/bench000.wbf")).size()) / 1e6;
    IndexBuildRequest& r = out.request;
    r.Job.IndexFile = dir + QStringLiteral("/DICT/INDEX/bench000.tib");
    r.Job.Dictionary = o.number;
    r.Job.PartId = 0;
    r.ArticleFile = dir + QStringLiteral("/DICT/bench000.wbf");
    r.ExcludedStyles = {d.RoleStyles[2], d.RoleStyles[3], d.RoleStyles[5], d.RoleStyles[6]};
    return ReadPartArticles(dir + QStringLiteral("/DICT/bench.wif"), 0, r.Articles);
}

double ms(QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

struct Latency {
    double median = 0, max = 0;
    std::size_t results = 0;
};

// Each query runs once untimed and then once timed. The median is the upper middle value: with 20
// queries it is times[10]. results is the mean number of results per query, rounded down.
Latency timeQueries(const std::vector<QStringList>& queries, const SearchRequest& base) {
    std::vector<double> times;
    std::size_t results = 0;
    for (const QStringList& q : queries) {
        SearchRequest r = base;
        r.SearchWords = q;
        SearchProgress p;
        std::atomic<bool> cancel{false};
        RunSearch(r, p, cancel); // warm the page cache and the allocator
        QElapsedTimer t;
        t.start();
        const SearchOutcome o = RunSearch(r, p, cancel);
        times.push_back(ms(t));
        results += o.Results.size();
    }
    std::sort(times.begin(), times.end());
    Latency l;
    if (!times.empty()) {
        l.median = times[times.size() / 2];
        l.max = times.back();
        l.results = results / queries.size();
    }
    return l;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString base = QDir::tempPath();
    std::vector<qint64> sizes = {1, 10, 100};
    // The sort budget can be changed with --budget, so builds can be compared across budgets.
    std::size_t budget = fsorting::DefaultSortBudget;
    int queryCount = 20;
    QString reuse;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const QString v = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        // The comma operator stores the value and skips it. A flag given last, with no value, gets
        // an empty string.
        if (a == QLatin1String("--dir"))
            base = v, ++i;
        else if (a == QLatin1String("--budget"))
            budget = std::size_t(v.toULongLong()), ++i;
        else if (a == QLatin1String("--queries"))
            queryCount = v.toInt(), ++i;
        else if (a == QLatin1String("--search-only"))
            reuse = v, ++i;
        else if (a == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString& s : v.split(QLatin1Char(',')))
                sizes.push_back(s.toLongLong());
            ++i;
        }
    }

    std::printf("Index build, sort budget %.0f MB\n", double(budget) / 1e6);
    std::printf("%8s %9s %9s %9s | %9s %9s %9s | %8s %8s %8s | %8s %8s %8s | %9s\n", "text MB", "total s",
                "MB/s", "tok MB/s", "tok s", "sort s", "group s", "tok RSS", "sort RSS", "grp RSS", "tok tmp",
                "sort tmp", "grp tmp", "index MB");
    QTemporaryDir keep(base + QStringLiteral("/bench_index-XXXXXX"));
    // When --search-only is given, the dictionaries are read from the reuse folder instead, and
    // the temporary folder is kept.
    if (!reuse.isEmpty()) keep.setAutoRemove(false);
    Dictionary last;
    for (qint64 mb : sizes) {
        const QString dir = (reuse.isEmpty() ? keep.path() : reuse) + QStringLiteral("/d%1").arg(mb);
        Dictionary d;
        // A size is reused only if its index exists. Otherwise it is written and built inside the
        // reuse folder.
        if (!reuse.isEmpty() && QFileInfo::exists(dir + QStringLiteral("/DICT/INDEX/bench000.tib"))) {
            if (!makeDictionary(dir, 0, d)) return 1;
            last = d;
            continue;
        }
        if (!makeDictionary(dir, mb, d)) return 1;
        d.request.SortBudget = budget;
        // The RSS columns printed below are growth over this baseline taken before the build.
        const double before = rssMB();
        IndexProgress progress;
        std::atomic<bool> cancel{false};
        Sampler sampler(progress, dir + QStringLiteral("/DICT/INDEX"));
        QElapsedTimer t;
        t.start();
        const IndexBuildResult r = BuildPartIndex(d.request, progress, cancel);
        const double total = ms(t) / 1000;
        // Stopping right after the build keeps the time after it out of the samples, and it must
        // happen before the sampler's peaks are read.
        sampler.finish();
        if (r.Status != IndexBuildStatus::Done) {
            std::fprintf(stderr, "build failed\n");
            return 1;
        }
        const QString tib = d.request.Job.IndexFile;
        // The index size is the sum of its three files.
        const double indexMB =
            double(QFileInfo(tib).size() + QFileInfo(IndexFileReader::EntryFileName(tib)).size() +
                   QFileInfo(IndexFileReader::PositionFileName(tib)).size()) /
            1e6;
        std::printf(
            "%8.1f %9.2f %9.1f %9.1f | %9.2f %9.2f %9.2f | %8.0f %8.0f %8.0f | %8.0f %8.0f %8.0f | %9.1f\n",
            d.textMB, total, d.textMB / total, d.textMB / r.TokenizeSeconds, r.TokenizeSeconds, r.SortSeconds,
            r.GroupSeconds, sampler.rss(Tokenize) - before, sampler.rss(Sort) - before,
            sampler.rss(Group) - before, sampler.disk(Tokenize), sampler.disk(Sort), sampler.disk(Group),
            indexMB);
        std::printf("         occurrences %lld, words %lld, runs %lld, merge passes %d, sort working memory "
                    "%.0f MB\n",
                    (long long)r.TokenCount, (long long)r.WordCount, (long long)r.Sort.runs,
                    r.Sort.mergePasses, double(r.Sort.workingBytes) / 1e6);
        std::fflush(stdout);
        // The searches below use the last size listed in --sizes. That is the largest only when
        // the sizes are given in ascending order.
        last = d;
    }

    // Search over the largest index.
    const QString tib = last.request.Job.IndexFile;
    IndexFileReader reader(tib);
    if (!reader.open()) return 1;
    std::vector<std::pair<std::int64_t, QString>> byCount;
    // A set counts distinct entries, since one word can have several runs in the same entry.
    for (std::int64_t i = 0; i < reader.wordCount(); ++i) {
        IndexWordRecord w;
        std::vector<IndexEntryRun> runs;
        if (!reader.readWord(i, w) || !reader.readEntryRuns(i, w, runs)) continue;
        std::set<std::uint32_t> entries;
        for (const auto& run : runs)
            entries.insert(run.EntryOrdinal);
        byCount.emplace_back(std::int64_t(entries.size()), IndexWordText(w.Word));
    }
    // Sorted by entry count, most frequent first. std::sort is not stable, so words with equal
    // counts come in no fixed order.
    std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::mt19937 rng(7);
    std::vector<QStringList> rare, top, two, three, five, topThree;
    std::vector<std::size_t> ones;
    for (std::size_t i = 0; i < byCount.size(); ++i)
        if (byCount[i].first <= 2) ones.push_back(i);
    // Words found in at most two entries are drawn with replacement. The set stays empty if no
    // such word exists.
    for (int k = 0; k < queryCount && !ones.empty(); ++k)
        rare.push_back({byCount[ones[rng() % ones.size()]].second});
    for (std::size_t k = 0; k < 20 && k < byCount.size(); ++k)
        top.push_back({byCount[k].second});
    // Mixes: distinct words of one article picked at random, as a reader who remembers a passage
    // would type them; frequent and rare words come in the proportions the text has.
    auto wordsOfEntry = [&](std::size_t e) {
        IndexBuildRequest one = last.request;
        one.Articles = {last.request.Articles[e]};
        ArticleTokenizer t(one);
        IndexingInternalRecord job = one.Job;
        t.BeginDictionary(job);
        IndexWordInfo w;
        std::set<QString> set;
        while (t.NextIndexWord(job, w))
            set.insert(w.Word);
        return std::vector<QString>(set.begin(), set.end());
    };
    // Draws articles until one has at least n distinct words. If no article has that many, this
    // never returns.
    auto mix = [&](int n) {
        for (;;) {
            std::vector<QString> ws = wordsOfEntry(rng() % last.request.Articles.size());
            if (int(ws.size()) < n) continue;
            std::shuffle(ws.begin(), ws.end(), rng);
            QStringList q;
            for (int k = 0; k < n; ++k)
                q << ws[size_t(k)];
            return q;
        }
    };
    for (int k = 0; k < queryCount; ++k) {
        two.push_back(mix(2));
        three.push_back(mix(3));
        five.push_back(mix(5));
    }
    // Needs at least three indexed words, since it reads byCount[0..2] without checking.
    topThree.push_back({byCount[0].second, byCount[1].second, byCount[2].second});

    SearchRequest request;
    request.SearchIndexFiles = {{tib, 0, std::int32_t(last.request.Articles.size())}};
    request.DictionaryCodePage = 1254;
    request.PartCodePage = PartCodePageOfLCID(1068);
    std::printf("\nSearch over the %.0f MB index (%lld words), warm, ms\n", last.textMB,
                (long long)byCount.size());
    std::printf("%-34s %9s %9s %12s\n", "queries", "median", "max", "results/q");
    // The set entries hold references to the query vectors above, so no query list is copied.
    const struct {
        const char* name;
        const std::vector<QStringList>& q;
    } sets[] = {{"rare words (1-2 entries)", rare}, {"the 20 most frequent words", top},
                {"2 words of one article", two},    {"3 words of one article", three},
                {"5 words of one article", five},   {"the 3 most frequent words together", topThree}};
    for (const auto& s : sets) {
        const Latency l = timeQueries(s.q, request);
        std::printf("%-34s %9.2f %9.2f %12zu\n", s.name, l.median, l.max, l.results);
    }

    // The naive way: read and tokenize every article, keep the entries holding all three words.
    const QStringList query = three.front();
    QElapsedTimer t;
    t.start();
    ArticleTokenizer tokenizer(last.request);
    IndexingInternalRecord job = last.request.Job;
    tokenizer.BeginDictionary(job);
    IndexWordInfo w;
    int current = 0, found = 0;
    std::set<QString> seen;
    // Counts the article just read if every query word was seen in it, then clears the set for the
    // next article.
    auto close = [&] {
        bool all = true;
        for (const QString& q : query)
            all = all && seen.count(q);
        found += all;
        seen.clear();
    };
    while (tokenizer.NextIndexWord(job, w)) {
        // A change of EntryOrdinal marks the end of an article, so each entry's words must come in
        // one run. If the first ordinal is not 0, the first close() finds an empty set and counts
        // nothing.
        if (w.EntryOrdinal != current) {
            close();
            current = w.EntryOrdinal;
        }
        seen.insert(w.Word);
    }
    // The loop never closes the last article, so it is checked here.
    close();
    std::printf("%-34s %9.0f %9s %12d\n", "naive scan of every article, 3 words", ms(t), "", found);
    return 0;
}
