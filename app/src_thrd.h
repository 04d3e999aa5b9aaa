#pragma once
// The full-text search worker: one search over a request fixed on the GUI thread. It reads only
// its request and the index files, publishes its progress through atomics, and keeps its results
// for the GUI thread to take once it has finished.
#include "engine/idxsearch.h"

#include <QThread>

#include <atomic>

class Vocabulary;

// The most distinct words a query searches for; further words are ignored.
inline constexpr int MaxQueryWords = 255;

// The request of a search of `text` in dictionary `d`, made on the GUI thread from its tables:
// the distinct words, and per part (in part order) its index path, part id and entry count;
// the dictionary's code page and the code page of its first part's language.
SearchRequest buildSearchRequest(const Vocabulary& V, int d, const QString& text);

class TSearchThread : public QThread {
    Q_OBJECT
public:
    // The cancel flag starts clear; only cancel() on the GUI thread sets it.
    explicit TSearchThread(SearchRequest request, QObject* parent = nullptr);
    // Waits for a thread that still runs (after cancelling it): a running thread is never freed.
    ~TSearchThread() override;

    void cancel() { cancel_.store(true, std::memory_order_relaxed); }
    bool cancelRequested() const { return cancel_.load(std::memory_order_relaxed); }
    const SearchProgress& progress() const { return progress_; }

    // After the thread has finished (GUI thread): whether the run ended by an exception, and
    // its outcome (moved out).
    bool failed() const { return failed_; }
    SearchOutcome takeOutcome() { return std::move(outcome_); }

protected:
    void run() override;

private:
    const SearchRequest request_;
    SearchProgress progress_;
    std::atomic<bool> cancel_{false};
    SearchOutcome outcome_;
    bool failed_ = false;
};
