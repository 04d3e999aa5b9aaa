#pragma once
// The index-building worker: builds the index files of one part after another from jobs fixed on
// the GUI thread. It reads the dictionary's files itself (never the loaded tables), publishes its
// progress through atomics, and stops at the first job that fails or at a cancel.
#include "engine/idxbuild.h"

#include <QThread>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// One part to index.
struct IndexJobRequest {
    IndexingInternalRecord Job;                                 // IndexFile, Dictionary, PartId
    QString WordIndexFile;                                      // the dictionary's ".wif"
    QString ArticleFile;                                        // the part's ".wbf"
    std::array<std::int32_t, 4> ExcludedStyles{-1, -1, -1, -1}; // styles of text roles 2, 3, 5, 6
    std::size_t SortBudget = fsorting::DefaultSortBudget;
};

class Vocabulary;

// The parts of dictionary `d` whose index lacks one of its three files or whose files do not
// agree with each other (InspectIndexFiles), in part order, as jobs with IndexFile, Dictionary and
// PartId set. `damagedFiles`, when given, receives the file found at fault of each damaged index.
std::vector<IndexingInternalRecord> missingIndexJobs(const Vocabulary& V, int d,
                                                     QStringList* damagedFiles = nullptr);
// What the worker needs to build `job`, made on the GUI thread: the dictionary's files and the
// styles of its excluded text roles.
IndexJobRequest buildIndexJob(const Vocabulary& V, const IndexingInternalRecord& job);

class TIndexingThread : public QThread {
    Q_OBJECT
public:
    explicit TIndexingThread(std::vector<IndexJobRequest> jobs, QObject* parent = nullptr);
    // Cancels and waits for a thread that still runs: a running thread is never freed, and a
    // cancelled build removes its temporary files before it returns.
    ~TIndexingThread() override;

    void cancel() { cancel_.store(true, std::memory_order_relaxed); }
    int jobCount() const { return int(jobs_.size()); }
    // Jobs finished so far (the index of the job being built).
    int jobsDone() const { return jobsDone_.load(std::memory_order_acquire); }
    // The progress of job `job`, nullptr past the last one. Each job publishes into its own, so a
    // position read after jobsDone() is always one of the job that count names: never the end of
    // the job before it, nor a position of the job after it.
    const IndexProgress* jobProgress(int job) const {
        return job >= 0 && job < jobCount() ? &progress_[size_t(job)] : nullptr;
    }

    // After the thread has finished (GUI thread): true when every job was built.
    bool succeeded() const { return succeeded_; }
    const std::vector<IndexBuildResult>& results() const { return results_; }

protected:
    void run() override;
    // Builds one job, publishing into `progress`; false ends the run. Tests stand in for it to
    // watch what the window reads at each step.
    virtual bool buildJob(const IndexJobRequest& job, IndexProgress& progress);

private:
    const std::vector<IndexJobRequest> jobs_;
    const std::unique_ptr<IndexProgress[]> progress_;
    std::atomic<int> jobsDone_{0};
    std::atomic<bool> cancel_{false};
    std::vector<IndexBuildResult> results_;
    bool succeeded_ = false;
};
