#pragma once
// The search window: a small borderless window over the main window that runs one full-text
// search on its worker and shows how far it is. Asking it to close cancels the search; it closes
// only when the worker has ended.
#include "app/progressform.h"
#include "engine/idxsearch.h"

#include <cstdint>
#include <memory>

class TSearchThread;

// The search window's gauge: per mille of the query words and index files searched; 0 while the
// total is 0.
int searchGaugeValue(std::int64_t done, std::int64_t total);
// The status text of a finished search: "items: 12 time:00:00 03.250".
QString searchStatusText(int items, std::int64_t elapsedMs);

class TSearchForm : public TProgressForm {
    Q_OBJECT
public:
    TSearchForm(QWidget* owner, SearchRequest request);
    ~TSearchForm() override;

    // Shows the window and starts the search.
    void FormCreate();
    bool SearchFinished() const { return workerEnded(); }
    // Whether the user asked to cancel; a cancelled search's results are not shown.
    bool cancelled() const;
    // After done(): whether the search ended by an exception, and its outcome (moved out).
    bool failed() const;
    SearchOutcome takeOutcome();

protected:
    void closeEvent(QCloseEvent* event) override;
    void cancelWorker() override;

private:
    void Timer1Timer();

    std::unique_ptr<TSearchThread> thread_;
};
