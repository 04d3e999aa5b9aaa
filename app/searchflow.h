#pragma once
// The full-text search and index-build flow of the main window: the check for missing or damaged
// index files and the question before a build, the removal of what builds ended by a kill left,
// the indexing window and its end, the search window and the end of a search, and the stop of both
// workers when the window goes. It changes the dictionary state (the search results) and tells the
// window through its signals what to show; the window switches the chooser and the list.
#include "engine/idxbuild.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

class QTimer;
class QWidget;
class TIndexingForm;
class TSearchForm;
class Vocabulary;

class TSearchFlow : public QObject {
    Q_OBJECT
public:
    // `owner` (the main window) owns the flow, the search and indexing windows, and the dialogs
    // the flow shows. Removes what builds ended part-way left in the index folder: the window is
    // the one program that builds, and no build runs yet.
    TSearchFlow(Vocabulary& vocabulary, QWidget* owner);
    // Stops what still runs.
    ~TSearchFlow() override;

    // Searches `Text` in dictionary `Dict` once its index files are all there; asks to build
    // the missing ones instead. Nothing while a search runs, nor for an empty query.
    void SearchInIndex(int Dict, const QString& Text);
    // Loads the dictionary if need be; true when the index of each of its parts is there and its
    // files agree with each other. Else notes the parts whose index is missing or damaged
    // (PendingIndexJobs) and offers to build them. Removes first what builds ended part-way left,
    // but for the parts a running build works on.
    bool CheckIndexFiles(int Dict);
    // Asks whether to build the pending indexes (naming the damaged files found) and, on Yes,
    // starts the indexing window; nothing while a build runs.
    void DoIndexing(int Dict);
    // Cancels a running search or build and waits for its worker (a cancelled build removes its
    // unfinished files); their windows are freed and nothing is sent. For the window's end,
    // before anything the workers could touch is saved or freed.
    void stopWorkers();

    bool SearchRunning() const { return searchRunning_; }
    bool IndexingRunning() const { return !indexingForm_.isNull(); }
    // The query of the last search started.
    const QString& SearchText() const { return searchText_; }
    // The parts the last index check found without their index files or with damaged ones, in
    // part order.
    const std::vector<IndexingInternalRecord>& PendingIndexJobs() const { return pendingIndexJobs_; }

signals:
    // A search ended with results, now the search results of dictionary `dictionary`: the window
    // shows them (even none) as the search-result list of that dictionary.
    void resultsReady(int dictionary);
    // A search started (true) or ended, shown or not (false).
    void runningChanged(bool running);
    // The status of the search just ended: "items: 12 time:00:00 03.250", the results of the
    // current dictionary and the time since the search started.
    void searchStatus(const QString& text);

private:
    void EndOfIndexing();
    // Removes the leftovers of builds of every dictionary's parts but those being built.
    void removeBuildLeftovers() const;
    // The search window's end; retried while a modal window is open.
    void searchFinished();
    void EndOfSearch(int Dict);

    Vocabulary& V;
    QWidget* owner_;
    QString searchText_;
    bool searchRunning_ = false;
    std::vector<IndexingInternalRecord> pendingIndexJobs_;
    // The files at fault of the damaged indexes among the pending jobs; the ".tib" paths of the
    // running build's jobs.
    QStringList pendingDamagedFiles_;
    QStringList buildingIndexFiles_;
    // The dictionary and the start of the last search; the windows of a running search and of a
    // running index build.
    int searchDictionary_ = 0;
    QElapsedTimer searchStartTime_;
    QPointer<TSearchForm> searchForm_;
    QPointer<TIndexingForm> indexingForm_;
    // Retries the end of a search that finished while a modal window was open.
    QTimer* endOfSearchTimer_;
};
