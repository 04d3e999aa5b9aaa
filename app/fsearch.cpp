/*
 * Runs one full-text search in a progress window: the constructor makes the search thread from the
 * request and attaches it as the worker, FormCreate sets the translated label and starts it, and a
 * timer copies the thread's progress counters into a gauge of 0 to 1000. The cancel, failure and
 * outcome queries pass straight to the thread. A close before the worker ends only asks the thread
 * to cancel and refuses the close.
 */
#include "app/fsearch.h"

#include "app/src_thrd.h"
#include "foundation/helpfiles.h"
#include "foundation/langdata.h"
#include "langids.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int GaugeMax = 1000;
}

// Per mille of done over total, clamped: 3 of 8 gives 3 * 1000 / 8 = 375, and done past total
// gives 1000.
int searchGaugeValue(std::int64_t done, std::int64_t total) {
    if (total <= 0) return 0;
    return int(std::clamp<std::int64_t>(done * GaugeMax / total, 0, GaugeMax));
}

// Hours wrap at 24 and a negative time counts as 0: 3250 ms gives "items: 12 time:00:00 03.250"
// for 12 items.
QString searchStatusText(int items, std::int64_t elapsedMs) {
    const std::int64_t ms = std::max<std::int64_t>(elapsedMs, 0);
    const QString time = QStringLiteral("%1:%2 %3.%4")
                             .arg(ms / 3600000 % 24, 2, 10, QLatin1Char('0'))
                             .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                             .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                             .arg(ms % 1000, 3, 10, QLatin1Char('0'));
    return QStringLiteral("items: %1 time:").arg(items) + time;
}

TSearchForm::TSearchForm(QWidget* owner, SearchRequest request)
    : TProgressForm(owner, QStringLiteral("SearchForm"), QSize(354, 65), 15, 10000,
                    HelpContextId::FullTextSearch),
      thread_(std::make_unique<TSearchThread>(std::move(request))) {
    attachWorker(thread_.get());
    Gauge1->setRange(0, GaugeMax);
    Gauge1->setValue(0);
    Gauge1->setTextVisible(true);
    TntLabel1->setText(QStringLiteral("Search"));
    TntLabel1->adjustSize();
    connect(Timer1, &QTimer::timeout, this, &TSearchForm::Timer1Timer);
}

TSearchForm::~TSearchForm() = default;

void TSearchForm::FormCreate() {
    TntLabel1->setText(LangString(LangId::FullTextSearch));
    TntLabel1->adjustSize();
    startWorker();
}

void TSearchForm::cancelWorker() {
    thread_->cancel();
}

bool TSearchForm::cancelled() const {
    return thread_->cancelRequested();
}

bool TSearchForm::failed() const {
    return thread_->failed();
}

SearchOutcome TSearchForm::takeOutcome() {
    return thread_->takeOutcome();
}

void TSearchForm::Timer1Timer() {
    const SearchProgress& p = thread_->progress();
    // The two counters are read separately and may come from different moments; searchGaugeValue's
    // clamp keeps the gauge in range.
    Gauge1->setValue(searchGaugeValue(p.SearchProgressDone.load(std::memory_order_relaxed),
                                      p.SearchProgressTotal.load(std::memory_order_relaxed)));
    Gauge1->repaint();
}

void TSearchForm::closeEvent(QCloseEvent* event) {
    // Once the worker has ended the window may close; before that the close is refused and the
    // thread asked to cancel.
    if (SearchFinished()) {
        event->accept();
        return;
    }
    thread_->cancel();
    event->ignore();
}
