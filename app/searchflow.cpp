/*
 * Drives full-text search and index building for the main window. SearchInIndex first calls
 * CheckIndexFiles, which loads the dictionary if needed and collects the parts whose index is
 * missing or damaged. If any are found, DoIndexing asks the user and opens a TIndexingForm, whose
 * done() reaches EndOfIndexing. With the index complete, a TSearchForm runs the query. Its done()
 * passes through searchFinished, which defers to a 100 ms single-shot timer while a modal widget
 * is open; EndOfSearch then stores the results, frees the window and reports the status. The
 * QPointer to the indexing form is the running flag of a build.
 */
#include "app/searchflow.h"

#include "app/dialogs.h"
#include "app/findex.h"
#include "app/fsearch.h"
#include "app/idx_thrd.h"
#include "app/src_thrd.h"
#include "engine/filecase.h"
#include "engine/vocldata.h"
#include "foundation/langdata.h"
#include "langids.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

TSearchFlow::TSearchFlow(Vocabulary& vocabulary, QWidget* owner)
    : QObject(owner), V(vocabulary), owner_(owner) {
    setObjectName(QStringLiteral("SearchFlow"));
    endOfSearchTimer_ = new QTimer(this);
    endOfSearchTimer_->setObjectName(QStringLiteral("EndOfSearchTimer"));
    endOfSearchTimer_->setSingleShot(true);
    endOfSearchTimer_->setInterval(100);
    // Each timeout re-enters searchFinished, so the modal check repeats every 100 ms until no
    // modal widget is open.
    connect(endOfSearchTimer_, &QTimer::timeout, this, [this] { searchFinished(); });
    removeBuildLeftovers();
}

TSearchFlow::~TSearchFlow() {
    stopWorkers();
}

bool TSearchFlow::CheckIndexFiles(int Dict) {
    if (!V.IsDictionaryNumber(Dict)) return false;
    removeBuildLeftovers();
    DictionaryDescriptor& desc = V.Dictionaries[size_t(Dict)];
    if (desc.Loaded == 0) V.LoadDictionary(Dict, desc.EnabledParts);
    // A dictionary that still fails to load has nothing to search or index.
    if (desc.Loaded == 0) return false;
    pendingDamagedFiles_.clear();
    pendingIndexJobs_ = missingIndexJobs(V, Dict, &pendingDamagedFiles_);
    // While any jobs are pending the search cannot run now, so false is returned even when the
    // user then starts the build.
    if (pendingIndexJobs_.empty()) return true;
    DoIndexing(Dict);
    return false;
}

void TSearchFlow::removeBuildLeftovers() const {
    QStringList baseNames;
    for (int d = 1; d <= MaxDictionaries; ++d)
        if (const QByteArray base = V.Dictionaries[size_t(d)].baseNameText(); IsSafeBaseName(base))
            baseNames << QString::fromLatin1(base);
    RemoveIndexBuildLeftovers(filecase::ResolveFileCase(V.MainSystemDir + QStringLiteral("DICT/INDEX")),
                              baseNames, IndexingRunning() ? buildingIndexFiles_ : QStringList());
}

void TSearchFlow::DoIndexing(int) {
    if (IndexingRunning()) return;
    // A damaged index is named: its files are replaced by the build.
    QString question = LangString(LangId::IndexMissingQuestion);
    if (!pendingDamagedFiles_.isEmpty())
        question += QStringLiteral("\n\n") + pendingDamagedFiles_.join(QLatin1Char('\n'));
    if (UserDialogs::current().askYesNoCancel(owner_, LangString(LangId::FullTextSearch), question) !=
        QMessageBox::Yes)
        return;
    std::vector<IndexJobRequest> jobs;
    // Refilled before the form exists, so any leftover sweep during this build spares exactly
    // these files.
    buildingIndexFiles_.clear();
    for (const IndexingInternalRecord& job : pendingIndexJobs_) {
        jobs.push_back(buildIndexJob(V, job));
        buildingIndexFiles_ << job.IndexFile;
    }
    indexingForm_ = new TIndexingForm(owner_, std::move(jobs));
    connect(indexingForm_, &TIndexingForm::done, this, [this] { EndOfIndexing(); });
    indexingForm_->FormCreate();
}

void TSearchFlow::EndOfIndexing() {
    // Read before the form is released; deleteLater keeps it alive until control returns to the
    // event loop.
    const bool failed = indexingForm_ && !indexingForm_->succeeded();
    if (indexingForm_) {
        indexingForm_->hide();
        indexingForm_->deleteLater();
    }
    // Clearing the pointer is what makes IndexingRunning() false again.
    indexingForm_ = nullptr;
    owner_->activateWindow();
    // A build that failed says so: its window closing must not look like an index made.
    if (failed)
        UserDialogs::current().showMessage(
            owner_, LangString(LangId::IndexNotBuilt) + QStringLiteral("\n\n") +
                        filecase::ResolveFileCase(V.MainSystemDir + QStringLiteral("DICT/INDEX")));
}

void TSearchFlow::SearchInIndex(int Dict, const QString& Text) {
    if (!CheckIndexFiles(Dict) || searchRunning_) return;
    searchStartTime_.start();
    searchText_ = Text;
    if (searchText_.isEmpty()) return;
    searchRunning_ = true;
    searchDictionary_ = Dict;
    emit runningChanged(true);
    searchForm_ = new TSearchForm(owner_, buildSearchRequest(V, Dict, Text));
    connect(searchForm_, &TSearchForm::done, this, [this] { searchFinished(); });
    searchForm_->FormCreate();
}

void TSearchFlow::searchFinished() {
    // What the end of a search changes waits until no modal window (a dialog, a file chooser) is
    // open above the main window.
    if (QApplication::activeModalWidget()) {
        // The end is retried later instead of changing the list under an open dialog;
        // searchDictionary_ keeps the dictionary for the retry.
        endOfSearchTimer_->start();
        return;
    }
    EndOfSearch(searchDictionary_);
}

void TSearchFlow::EndOfSearch(int Dict) {
    TSearchForm* form = searchForm_;
    SearchOutcome outcome;
    bool shown = false;
    if (form) {
        // Results are stored only when the form was neither cancelled nor failed and the outcome
        // itself is not marked Cancelled.
        shown = !form->cancelled() && !form->failed();
        outcome = form->takeOutcome();
    }
    if (shown && !outcome.Cancelled && V.IsDictionaryNumber(Dict)) {
        V.SetSearchResults(Dict, std::move(outcome.Results));
        emit resultsReady(Dict);
    }
    if (form) {
        form->hide();
        form->deleteLater();
        owner_->activateWindow();
    }
    searchForm_ = nullptr;
    searchRunning_ = false;
    emit runningChanged(false);
    // Counts the current dictionary's results, which can differ from Dict if the user switched
    // dictionaries during the search.
    const int items = int(V.SearchResults(V.CurrentDictionary()).size());
    emit searchStatus(searchStatusText(items, searchStartTime_.isValid() ? searchStartTime_.elapsed() : 0));
}

void TSearchFlow::stopWorkers() {
    // A running worker is cancelled and waited for before anything it could touch is saved or
    // freed; a cancelled index build removes its unfinished files as it stops.
    endOfSearchTimer_->stop();
    // Deleted at once rather than with deleteLater because the flow is ending: abort has already
    // waited for the worker and suppresses done().
    if (searchForm_) {
        searchForm_->abort();
        delete searchForm_;
    }
    if (indexingForm_) {
        indexingForm_->abort();
        delete indexingForm_;
    }
    searchRunning_ = false;
}
