/*
 * Drives the indexing window's gauge from what the indexing worker publishes. On each Timer1 tick,
 * IndexGauge::read samples the worker's counters and IndexGauge::tick turns them into a gauge
 * value: either the running job's own progress or, while its sort runs, a bouncing position.
 * TIndexingForm owns both the worker and the gauge, starts the worker in FormCreate and turns away
 * a close while jobs remain.
 */
#include "app/findex.h"

#include "app/dialogs.h"
#include "foundation/helpfiles.h"
#include "foundation/langdata.h"
#include "langids.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {
constexpr int StepsPerJob = 300;
}

int IndexGauge::maximum() const {
    // Computed in 64 bits and capped at INT_MAX, because the progress bar takes an int range.
    return int(std::min<std::int64_t>(std::int64_t(jobs_) * StepsPerJob, std::numeric_limits<int>::max()));
}

bool IndexGauge::tick(const IndexGaugeInput& in, int& value) {
    std::int64_t v = in.Pos;
    if (in.SortPhase) {
        // A fresh animation begins at the first sort tick of each job; later ticks of the same job
        // continue it.
        if (!animating_ || animJob_ != in.JobsDone) {
            animating_ = true;
            animJob_ = in.JobsDone;
            low_ = in.SortLow;
            high_ = std::max<std::int64_t>(in.SortHigh, in.SortLow);
            pos_ = std::clamp<std::int64_t>(in.SortPos, low_, high_);
            step_ = in.SortStep;
            delay_ = in.SortDelay;
            ticks_ = 0;
        }
        ++ticks_;
        // The delay only holds back the first moves. ticks_ keeps counting, so once delay_ ticks
        // have passed every tick moves. With a delay of 3, ticks 1 and 2 show nothing.
        if (ticks_ < delay_) return false;
        pos_ += step_;
        // Bounces off either end: with low 100, high 200, pos 190 and step 20, pos first becomes
        // 210, so it is set to 200 and the step to -20.
        if (pos_ < low_) {
            step_ = -step_;
            pos_ = low_;
        } else if (pos_ > high_) {
            step_ = -step_;
            pos_ = high_;
        }
        v = pos_;
    } else {
        animating_ = false;
    }
    // Scales the position into the job's 300 steps: JobsDone 1, Pos 50 and Max 100 give within 150
    // and a value of 450.
    const std::int64_t within = in.Max > 0 ? v * StepsPerJob / in.Max : 0;
    value = int(std::clamp<std::int64_t>(std::int64_t(in.JobsDone) * StepsPerJob + within, 0, maximum()));
    return true;
}

IndexGaugeInput IndexGauge::read(const TIndexingThread& thread) {
    constexpr auto r = std::memory_order_relaxed;
    IndexGaugeInput in;
    in.JobsDone = thread.jobsDone();
    const IndexProgress* job = thread.jobProgress(in.JobsDone);
    if (!job) return in; // every job done: nothing of a next one to add
    const IndexProgress& p = *job;
    // The position before the maximum, the reverse of the order a job sets them in.
    in.Pos = p.IndexProgressPos.load(std::memory_order_acquire);
    in.Max = p.IndexProgressMax.load(r);
    in.SortPhase = p.IndexSortPhase.load(r);
    in.SortLow = p.IndexSortLow.load(r);
    in.SortHigh = p.IndexSortHigh.load(r);
    in.SortPos = p.IndexSortPos.load(r);
    in.SortStep = p.IndexSortStep.load(r);
    in.SortDelay = p.IndexSortDelay.load(r);
    return in;
}

TIndexingForm::TIndexingForm(QWidget* owner, std::vector<IndexJobRequest> jobs)
    : TProgressForm(owner, QStringLiteral("IndexingForm"), QSize(356, 64), 16, 1000, HelpContextId::Indexing),
      thread_(std::make_unique<TIndexingThread>(std::move(jobs))), gauge_(thread_->jobCount()) {
    attachWorker(thread_.get());
    Gauge1->setTextVisible(false);
    Gauge1->setRange(0, gauge_.maximum());
    Gauge1->setValue(0);
    TntLabel1->setText(QStringLiteral("Indexing"));
    TntLabel1->adjustSize();
    connect(Timer1, &QTimer::timeout, this, &TIndexingForm::Timer1Timer);
}

TIndexingForm::~TIndexingForm() = default;

void TIndexingForm::FormCreate() {
    TntLabel1->setText(LangString(LangId::IndexingLabel));
    TntLabel1->adjustSize();
    startWorker();
}

void TIndexingForm::cancelWorker() {
    thread_->cancel();
}

bool TIndexingForm::succeeded() const {
    return workerEnded() && thread_->succeeded();
}

void TIndexingForm::Timer1Timer() {
    int value = 0;
    // The bar keeps its last value on ticks where tick returns false.
    if (gauge_.tick(IndexGauge::read(*thread_), value)) Gauge1->setValue(value);
}

void TIndexingForm::closeEvent(QCloseEvent* event) {
    // Once the worker has ended or every job is done, the close goes through.
    if (!workerEnded() && thread_->jobsDone() < thread_->jobCount()) {
        const ModalScope modal(*this);
        UserDialogs::current().showMessage(this, QStringLiteral("Wait! Indexing process in action!"));
        event->ignore();
        return;
    }
    event->accept();
}
