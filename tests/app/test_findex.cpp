// The indexing window and its worker: the gauge and its sort animation without widgets, the
// jobs made from the loaded tables, builds that succeed, fail or are held up, and the close query.
#include "searchfixture.h"

#include "app/findex.h"
#include "langids.h"

#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

using namespace apptest;

namespace {

// ---- The gauge --------------------------------------------------------------------------------

TEST(IndexGauge, ValueIsTheJobsDoneAndTheJobsShareIn64BitsClamped) {
    // Each case gives the job count the gauge is made with, one reading of the worker, and the
    // value the gauge must show. Each job owns 300 units of the gauge. For example, "fifth of five
    // jobs, half way" gives 4 × 300 = 1200 for the jobs done, plus 150 / 300 × 300 = 150, so 1350.
    // Clamping keeps the job's share inside 0..300 and the whole value inside the maximum. That is
    // why 900 / 300 gives 300, −50 gives 0, and nine jobs done of two give 600.
    struct Case {
        const char* name;
        int jobs;
        IndexGaugeInput in;
        int value;
    };
    // Fills only the fields a plain reading uses. The sort fields stay as a default-built
    // IndexGaugeInput leaves them.
    auto at = [](int done, int pos, int max) {
        IndexGaugeInput in;
        in.JobsDone = done;
        in.Pos = pos;
        in.Max = max;
        return in;
    };
    const std::vector<Case> cases = {
        {"first job a third in", 1, at(0, 50, 150), 100},
        {"truncates", 1, at(0, 1, 3), 100},
        {"fifth of five jobs, half way", 5, at(4, 150, 300), 1350},
        {"five jobs done", 5, at(5, 0, 300), 1500},
        {"a zero maximum counts the job's share as 0", 3, at(1, 77, 0), 300},
        {"a position past the maximum stays inside the gauge", 1, at(0, 900, 300), 300},
        {"a negative position", 2, at(0, -50, 300), 0},
        {"no overflow at the largest position", 2, at(1, 2147483647, 1), 600},
        {"jobs done past the count", 2, at(9, 0, 1), 600},
    };
    // A new gauge for each case, so no animation state left by one case reaches the next.
    for (const Case& c : cases) {
        IndexGauge gauge(c.jobs);
        int value = -1;
        // Outside the sort phase, every case expects tick to report a value to show.
        EXPECT_TRUE(gauge.tick(c.in, value)) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    // The maximum is 300 per job, so zero jobs give an empty gauge of 0.
    EXPECT_EQ(IndexGauge(5).maximum(), 1500);
    EXPECT_EQ(IndexGauge(0).maximum(), 0);
}

// Builds a reading in the sort phase where the position is exactly a third of the job: Max is 3 ×
// low and Pos is low. The swing starts at SortLow. With low 100, the job's third is 100 of its 300
// gauge units.
IndexGaugeInput sorting(int job, int low, int high, int step, int delay) {
    IndexGaugeInput in;
    in.JobsDone = job;
    in.Max = 3 * low;
    in.Pos = low;
    in.SortPhase = true;
    in.SortLow = low;
    in.SortHigh = high;
    in.SortPos = low;
    in.SortStep = step;
    in.SortDelay = delay;
    return in;
}

TEST(IndexGauge, TheSortSwingsBetweenOneAndTwoThirdsOfTheJobAndRestartsWithEachJob) {
    IndexGauge gauge(5);
    // Job 3 of 5 (base 600): the job's third is 100, step 100 div 20.
    const IndexGaugeInput in = sorting(2, 100, 200, 5, 1);
    // Sixty ticks cover the whole swing. Ticks 0–19 climb from 705 to 800, tick 20 holds, and
    // ticks 21–40 fall back to 700. The rest climb again, so both bounds are seen.
    std::vector<int> seen;
    for (int tick = 0; tick < 60; ++tick) {
        int v = 0;
        ASSERT_TRUE(gauge.tick(in, v));
        seen.push_back(v);
    }
    EXPECT_EQ(seen[0], 705);
    EXPECT_EQ(seen[19], 800); // the upper bound reached
    EXPECT_EQ(seen[20], 800); // held there as the step turns
    EXPECT_EQ(seen[21], 795);
    EXPECT_EQ(*std::min_element(seen.begin(), seen.end()), 700);
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 800);

    // The worker moved on to the grouping pass, then the next job's sort: the animation starts
    // afresh from that job's values (even when no tick saw the phase end).
    int v = 0;
    // Job index 3 puts the base at 900. Restarting from that job's third plus one step gives 900 +
    // 100 + 5 = 1005, not a value carried on from job 3's swing.
    ASSERT_TRUE(gauge.tick(sorting(3, 100, 200, 5, 1), v));
    EXPECT_EQ(v, 1005);
}

TEST(IndexGauge, TheAnimationWaitsItsDelayInTicks) {
    IndexGauge gauge(1);
    const IndexGaugeInput in = sorting(0, 10, 20, 1, 3);
    int v = -1;
    // With a delay of 3, the first two ticks report nothing to show and leave the value alone.
    EXPECT_FALSE(gauge.tick(in, v));
    EXPECT_FALSE(gauge.tick(in, v));
    EXPECT_TRUE(gauge.tick(in, v));
    // The third tick moves one step from 10 to 11 on a maximum of 30, scaled to the 300 units of
    // job 0: 110.
    EXPECT_EQ(v, 11 * 300 / 30);
}

// A worker whose jobs are small builds of one word per entry, each with its own entry count. The
// window's reading is taken at every step a build shows: before the job begins (while the real
// worker reads the word index), at its begin routine, at each word, and when it has ended.
class WatchedIndexing : public TIndexingThread {
public:
    // The base class is built first, so jobsIn reads entries.size() before the parameter is moved
    // into entries_. The gauge is sized from jobCount() of the base that is already built.
    WatchedIndexing(const QString& folder, std::vector<int> entries)
        : TIndexingThread(jobsIn(folder, entries.size())), entries_(std::move(entries)),
          gauge_(jobCount()) {}
    // run() is called on the test's own thread rather than through start(), so every look happens
    // in order between the build steps. The last look records the state after the final job.
    void runHere() {
        run();
        look();
    }
    // Only the values for which tick reported something to show, in the order they were taken.
    std::vector<int> readings;

protected:
    // Replaces the real build of one job with an in-memory word stream of n entries, each the word
    // "word". Each stage calls look() so the gauge is read at every step of the build. The result
    // is whether BuildIndex reports Done; the cancel flag is never set.
    bool buildJob(const IndexJobRequest& job, IndexProgress& progress) override {
        look();
        // jobsDone() counts the jobs already finished, so it is the index of the job now being
        // built.
        const int n = entries_[size_t(jobsDone())];
        int next = 0;
        IndexInputRoutines input;
        // Setting EntryCount here gives the job's maximum its size before any word is read.
        input.OnBeginDictionary = [&](IndexingInternalRecord& j) {
            j.EntryCount = n;
            look();
        };
        input.OnNextIndexWord = [&](IndexingInternalRecord& j, IndexWordInfo& w) {
            look();
            // The call after the last word still takes a reading, then ends the stream.
            if (next == n) return false;
            // CurrentEntry moves with each word, so the position the gauge reads rises through the
            // job.
            j.CurrentEntry = next;
            w.Word = QStringLiteral("word");
            w.EntryOrdinal = next++;
            w.TokenStart = 1;
            w.TokenLength = 4;
            return true;
        };
        const std::atomic<bool> cancel{false};
        const bool built = BuildIndex(job.Job, input, progress, cancel).Status == IndexBuildStatus::Done;
        look();
        return built;
    }

private:
    // One request per job. Only the index file is set, named x000.tib, x001.tib and so on in the
    // folder, with the number padded to three digits.
    static std::vector<IndexJobRequest> jobsIn(const QString& folder, size_t count) {
        std::vector<IndexJobRequest> jobs(count);
        for (size_t k = 0; k < count; ++k)
            jobs[k].Job.IndexFile = folder + QStringLiteral("/x%1.tib").arg(k, 3, 10, QLatin1Char('0'));
        return jobs;
    }
    // Reads the worker's state as the window's timer would, and keeps the value only when tick has
    // one to show.
    void look() {
        int v = 0;
        if (gauge_.tick(IndexGauge::read(*this), v)) readings.push_back(v);
    }
    const std::vector<int> entries_;
    IndexGauge gauge_;
};

TEST(IndexGauge, ReadingsAtEveryStepOfABuildOfSeveralJobsNeverGoBack) {
    // Jobs of different sizes: a reading that took one job's position against another job's
    // maximum or count would stand out.
    QTemporaryDir dir;
    // Four jobs give a maximum of 4 × 300 = 1200. The sizes 4, 1, 7 and 2 differ, so a reading
    // that mixed two jobs would break the order.
    WatchedIndexing thread(dir.path(), {4, 1, 7, 2});
    thread.runHere();
    ASSERT_TRUE(thread.succeeded());
    const std::vector<int>& seen = thread.readings;
    // A job of n entries gives n + 4 looks: before the job, at the begin routine, n + 1 word
    // calls, and at the end. That is 14 + 16 = 30, plus the look after run.
    ASSERT_GT(seen.size(), 20u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 1200);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_LE(seen[i - 1], seen[i]) << "reading " << i;
    // Each job's end is shown.
    for (int end : {300, 600, 900})
        EXPECT_NE(std::find(seen.begin(), seen.end(), end), seen.end()) << end;
}

TEST_F(Indexing, MissingJobsNameEachPartWithoutAllThreeFilesOrWithDamagedOnes) {
    const QString index = folder.path(QStringLiteral("DICT/INDEX/"));
    // Every job returned must be a fresh one for dictionary d: zero counts, and an index file
    // named by its part id padded to three digits. The part ids are collected in order.
    auto ids = [&](int d) {
        std::vector<int> out;
        for (const IndexingInternalRecord& j : missingIndexJobs(*V, d)) {
            EXPECT_EQ(j.Dictionary, d);
            EXPECT_EQ(j.EntryCount, 0);
            EXPECT_EQ(j.CurrentEntry, 0);
            EXPECT_EQ(j.IndexFile,
                      index + QStringLiteral("vcl_ae%1.tib").arg(j.PartId, 3, 10, QLatin1Char('0')));
            out.push_back(j.PartId);
        }
        return out;
    };
    // Dictionary 2 has parts 0 and 1, and neither has index files yet.
    EXPECT_EQ(ids(2), (std::vector<int>{0, 1}));
    EXPECT_TRUE(missingIndexJobs(*V, 1).empty()); // not installed: no parts
    EXPECT_TRUE(missingIndexJobs(*V, 0).empty());

    struct Case {
        QStringList present;
        std::vector<int> missing;
    };
    const std::vector<Case> cases = {
        {{"vcl_ae000.tib", "vcl_ae000.ID2", "vcl_ae000.ID3"}, {1}},
        {{"vcl_ae000.tib", "vcl_ae000.ID2"}, {0, 1}},
        {{"vcl_ae000.ID2", "vcl_ae000.ID3", "vcl_ae001.tib", "vcl_ae001.ID2", "vcl_ae001.ID3"}, {0}},
        {{"vcl_ae000.tib", "vcl_ae000.ID2", "vcl_ae000.ID3", "vcl_ae001.tib", "vcl_ae001.ID2",
          "vcl_ae001.ID3"},
         {}},
    };
    // Each case starts from an empty index folder and writes only its own files. An empty file
    // still counts as present, as the first case shows with part 0.
    for (const Case& c : cases) {
        for (const QString& f : indexFiles())
            QFile::remove(index + f);
        for (const QString& f : c.present)
            folder.writeFile(QStringLiteral("DICT/INDEX/") + f, {});
        EXPECT_EQ(ids(2), c.missing) << c.present.join(QLatin1Char(' ')).toStdString();
    }
    // Files that do not agree with each other are built again like missing ones, the file at
    // fault named.
    folder.writeFile(QStringLiteral("DICT/INDEX/vcl_ae001.ID3"), QByteArray(5, 'x'));
    QStringList damaged;
    const std::vector<IndexingInternalRecord> jobs = missingIndexJobs(*V, 2, &damaged);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].PartId, 1);
    EXPECT_EQ(damaged, QStringList{index + QStringLiteral("vcl_ae001.ID3")});
}

TEST_F(Indexing, AJobNamesTheDictionaryFilesAndTheExcludedRoleStyles) {
    IndexingInternalRecord job;
    job.IndexFile = QStringLiteral("x.tib");
    job.Dictionary = 2;
    job.PartId = 1;
    // The request takes the word index of the dictionary's base and the article file of part 1. It
    // excludes the role styles at positions 2, 3, 5 and 6.
    const IndexJobRequest r = buildIndexJob(*V, job);
    EXPECT_EQ(r.Job.IndexFile, job.IndexFile);
    EXPECT_EQ(r.WordIndexFile, folder.path(QStringLiteral("DICT/vcl_ae.wif")));
    EXPECT_EQ(r.ArticleFile, folder.path(QStringLiteral("DICT/vcl_ae001.wbf")));
    const auto& roles = V->Dictionaries[2].RoleStyles;
    EXPECT_EQ(r.ExcludedStyles, (std::array<std::int32_t, 4>{roles[2], roles[3], roles[5], roles[6]}));
}

// ---- Jobs and the worker ---------------------------------------------------------------------------------

TEST_F(Indexing, TheWorkerBuildsEveryJobAndCountsThem) {
    TIndexingThread thread(jobs(2));
    ASSERT_EQ(thread.jobCount(), 2);
    thread.start();
    // The worker runs on its own thread. Wait gives it up to 60 s.
    ASSERT_TRUE(thread.wait(60000));
    EXPECT_TRUE(thread.succeeded());
    EXPECT_EQ(thread.jobsDone(), 2);
    ASSERT_EQ(thread.results().size(), 2u);
    // Each result holds the entry count found while building: 8 for part 0 and 2 for part 1.
    EXPECT_EQ(thread.results()[0].Job.EntryCount, 8);
    EXPECT_EQ(thread.results()[1].Job.EntryCount, 2);
    EXPECT_EQ(indexFiles(), (QStringList{"vcl_ae000.ID2", "vcl_ae000.ID3", "vcl_ae000.tib", "vcl_ae001.ID2",
                                         "vcl_ae001.ID3", "vcl_ae001.tib"}));
    // After a full run, all three files of each part exist and agree, so no job is missing.
    EXPECT_TRUE(missingIndexJobs(*V, 2).empty());
}

TEST_F(Indexing, ACancelBeforeTheStartBuildsNothing) {
    TIndexingThread thread(jobs(2));
    // The cancel is set before the thread starts, so the run ends before its first job.
    thread.cancel();
    thread.start();
    ASSERT_TRUE(thread.wait(60000));
    EXPECT_FALSE(thread.succeeded());
    EXPECT_EQ(thread.jobsDone(), 0);
    EXPECT_TRUE(indexFiles().isEmpty());
}

TEST_F(Indexing, AJobWhoseWordIndexCannotBeReadEndsTheRun) {
    std::vector<IndexJobRequest> j = jobs(2);
    // Only the first job's word index is unreadable. The second job is not built either, and no
    // file of either part is left.
    j[0].WordIndexFile = folder.path(QStringLiteral("DICT/missing.wif"));
    TIndexingThread thread(j);
    thread.start();
    ASSERT_TRUE(thread.wait(60000));
    EXPECT_FALSE(thread.succeeded());
    EXPECT_EQ(thread.jobsDone(), 0);
    EXPECT_TRUE(indexFiles().isEmpty());
}

// ---- The window ----------------------------------------------------------------------------------

TEST_F(Indexing, ABuildIntoAReadOnlyFolderFailsAndLeavesNoFile) {
    const QString index = folder.path(QStringLiteral("DICT/INDEX"));
    {
        // The folder is read-only only inside this block, while the build runs.
        ReadOnlyFolder readOnly(index);
        TIndexingThread thread(jobs(2));
        thread.start();
        ASSERT_TRUE(thread.wait(60000));
        EXPECT_FALSE(thread.succeeded());
        EXPECT_EQ(thread.jobsDone(), 0);
    }
    EXPECT_TRUE(indexFiles().isEmpty()) << indexFiles().join(QLatin1Char(' ')).toStdString();
    // Neither temporary sort files nor *.TMP files may remain beside the dictionary files after
    // the failed build.
    EXPECT_TRUE(QDir(folder.path(QStringLiteral("DICT")))
                    .entryList({QStringLiteral("*.TMP"), QStringLiteral("sort_buf*")}, QDir::Files)
                    .isEmpty());
}

TEST_F(Indexing, TheWindowRefusesToCloseUntilItsJobsAreDoneAndEscAsksToo) {
    ScriptedDialogs dialogs;
    DialogsInForce inForce(dialogs);
    std::vector<IndexJobRequest> j = jobs(2);
    Gate gate(folder.path(QStringLiteral("DICT/held.wif")));
    // The first job's word index is the gate's file. The window stays in action until the gate is
    // opened below, and that run then fails, so no index file is left.
    j[0].WordIndexFile = gate.path_;
    {
        QWidget owner;
        owner.resize(600, 400);
        // The form is a child of owner, so Qt deletes it when owner goes out of scope at the end
        // of the block.
        auto* form = new TIndexingForm(&owner, j);
        QSignalSpy done(form, &TIndexingForm::done);
        form->FormCreate();
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("TntLabel1"))->text(),
                  LangString(LangId::IndexingLabel));
        // Two jobs at 300 units each.
        EXPECT_EQ(form->findChild<QProgressBar*>(QStringLiteral("Gauge1"))->maximum(), 600);
        EXPECT_TRUE(form->findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());

        // close(), Esc and Alt+F4 are each refused, and each shows the same warning once, giving
        // three messages.
        EXPECT_FALSE(form->close());
        QTest::keyClick(form, Qt::Key_Escape);
        QTest::keyClick(form, Qt::Key_F4, Qt::AltModifier);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(dialogs.messages, QStringList(3, QStringLiteral("Wait! Indexing process in action!")));

        gate.open();
        ASSERT_TRUE(done.wait(60000));
        EXPECT_FALSE(form->succeeded());
        EXPECT_FALSE(form->findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
        // Once the worker has reported done, the timer is stopped and a close goes through without
        // another message.
        EXPECT_TRUE(form->close());
        EXPECT_EQ(dialogs.messages.size(), 3);
    }
    EXPECT_TRUE(indexFiles().isEmpty());
}

TEST_F(Indexing, TheTimerShowsTheWorkersProgress) {
    QWidget owner;
    auto* form = new TIndexingForm(&owner, jobs(2));
    QSignalSpy done(form, &TIndexingForm::done);
    form->FormCreate();
    ASSERT_TRUE(done.wait(60000));
    EXPECT_TRUE(form->succeeded());
    auto* gauge = form->findChild<QProgressBar*>(QStringLiteral("Gauge1"));
    // The gauge is moved only by the timer. After done and before any timeout it still shows 0.
    EXPECT_EQ(gauge->value(), 0);
    QMetaObject::invokeMethod(form->findChild<QTimer*>(QStringLiteral("Timer1")), "timeout");
    // A timeout invoked by hand reads the finished worker: 2 jobs × 300.
    EXPECT_EQ(gauge->value(), 600);
}

} // namespace
