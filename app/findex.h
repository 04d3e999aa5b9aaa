#pragma once
// The indexing window: a small borderless window over the main window that builds the missing
// index files on its worker and shows how far it is. It refuses to close until every job is done.
#include "app/idx_thrd.h"
#include "app/progressform.h"

#include <cstdint>
#include <memory>
#include <vector>

// What the indexing window's timer reads from the worker at one tick.
struct IndexGaugeInput {
    std::int32_t JobsDone = 0;
    std::int32_t Pos = 0;
    std::int32_t Max = 0;
    bool SortPhase = false;
    // The sort animation's start, as the worker set it when the job's sort began.
    std::int32_t SortLow = 0, SortHigh = 0, SortPos = 0, SortStep = 0, SortDelay = 0;
};

// The indexing gauge: 300 steps per job; within a job the job's progress, or while the job's
// external sort runs a position that swings between one and two thirds of the job. The
// animation belongs to the gauge: it starts afresh at each job's sort phase.
class IndexGauge {
public:
    explicit IndexGauge(int jobs) : jobs_(jobs < 0 ? 0 : jobs) {}
    int maximum() const;
    // One timer tick: false when nothing is to be shown this tick, else the gauge's value.
    bool tick(const IndexGaugeInput& in, int& value);
    // What the worker has published: the job count first, then that job's own progress.
    static IndexGaugeInput read(const TIndexingThread& thread);

private:
    int jobs_;
    bool animating_ = false;
    std::int32_t animJob_ = -1;
    std::int64_t low_ = 0, high_ = 0, pos_ = 0, step_ = 0, delay_ = 0, ticks_ = 0;
};

class TIndexingForm : public TProgressForm {
    Q_OBJECT
public:
    TIndexingForm(QWidget* owner, std::vector<IndexJobRequest> jobs);
    ~TIndexingForm() override;

    // Shows the window and starts the build. abort() cancels the build and waits until it has
    // removed its unfinished files.
    void FormCreate();
    // After done(): true when every job was built.
    bool succeeded() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void cancelWorker() override;

private:
    void Timer1Timer();

    std::unique_ptr<TIndexingThread> thread_;
    IndexGauge gauge_;
};
