/*
 * Prepares and runs index builds for the parts of a dictionary. missingIndexJobs, on the GUI
 * thread, lists the parts whose index files are not whole, and buildIndexJob turns each one into a
 * request holding the file paths and the excluded styles. TIndexingThread then takes these
 * requests and builds them one after another in run. Through buildJob, each build reads the part's
 * articles and publishes into its own progress slot. The thread stops at a cancel or at the first
 * failed job.
 */
#include "app/idx_thrd.h"

#include "engine/vocldata.h"

std::vector<IndexingInternalRecord> missingIndexJobs(const Vocabulary& V, int d, QStringList* damagedFiles) {
    std::vector<IndexingInternalRecord> jobs;
    // An invalid dictionary number gives no jobs, and nothing is added to damagedFiles.
    if (!V.IsDictionaryNumber(d)) return jobs;
    const DictionaryTablesPtr t = V.Tables(d);
    for (const SubVoclHeader& h : t->PartHeaders) {
        const QString path = IndexFileName(V.MainSystemDir, V.Dictionaries[size_t(d)], h);
        QString damaged;
        const IndexFilesState state = InspectIndexFiles(path, h.PartId(), &damaged);
        if (state == IndexFilesState::Whole) continue;
        // A part whose index is simply absent becomes a job too, but only a damaged one names a
        // file.
        if (state == IndexFilesState::Damaged && damagedFiles) damagedFiles->append(damaged);
        IndexingInternalRecord job;
        job.IndexFile = path;
        job.Dictionary = d;
        job.PartId = h.PartId();
        jobs.push_back(job);
    }
    return jobs;
}

IndexJobRequest buildIndexJob(const Vocabulary& V, const IndexingInternalRecord& job) {
    IndexJobRequest r;
    r.Job = job;
    // For an invalid dictionary only Job is filled; the file names stay empty and every excluded
    // style stays -1.
    if (!V.IsDictionaryNumber(job.Dictionary)) return r;
    r.WordIndexFile = V.WordIndexPath(job.Dictionary);
    r.ArticleFile = V.PartFilePath(job.Dictionary, job.PartId, ".wbf");
    const auto& roles = V.Dictionaries[size_t(job.Dictionary)].RoleStyles;
    r.ExcludedStyles = {roles[2], roles[3], roles[5], roles[6]};
    return r;
}

TIndexingThread::TIndexingThread(std::vector<IndexJobRequest> jobs, QObject* parent)
    : QThread(parent), jobs_(std::move(jobs)), progress_(std::make_unique<IndexProgress[]>(jobs_.size())) {
    setObjectName(QStringLiteral("TIndexingThread"));
}

TIndexingThread::~TIndexingThread() {
    cancel();
    wait();
}

bool TIndexingThread::buildJob(const IndexJobRequest& job, IndexProgress& progress) {
    IndexBuildRequest request;
    request.Job = job.Job;
    request.ArticleFile = job.ArticleFile;
    request.ExcludedStyles = job.ExcludedStyles;
    request.SortBudget = job.SortBudget;
    // The part's entries as its word index lists them, whether or not the part is switched on.
    if (!ReadPartArticles(job.WordIndexFile, job.Job.PartId, request.Articles)) return false;
    results_.push_back(BuildPartIndex(request, progress, cancel_));
    return results_.back().Status == IndexBuildStatus::Done;
}

void TIndexingThread::run() {
    // Cleared so that a second run counts from zero.
    jobsDone_ = 0;
    try {
        for (size_t k = 0; k < jobs_.size(); ++k) {
            // Cancel is checked between jobs here, and inside a build through the same flag handed
            // to BuildPartIndex.
            if (cancel_.load(std::memory_order_relaxed) || !buildJob(jobs_[k], progress_[k])) return;
            // Released: whoever reads the new count sees this job's progress complete.
            jobsDone_.fetch_add(1, std::memory_order_release);
        }
        // Reached only when every job returned true and no cancel stopped the loop, so an
        // exception or an early return leaves it false.
        succeeded_ = true;
    } catch (...) {
        // The run ends as failed; a build cleans its temporary files up as it unwinds.
    }
}
