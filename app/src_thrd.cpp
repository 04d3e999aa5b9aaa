/*
 * Prepares a full-text search and runs it off the GUI thread. buildSearchRequest splits the query
 * into at most MaxQueryWords words and lists one index file per part of dictionary d, with the
 * part's id and entry count. TSearchThread carries that request, and its run passes it to
 * RunSearch with the thread's progress and cancel state, keeping the outcome.
 */
#include "app/src_thrd.h"

#include "engine/idxbuild.h"
#include "engine/vocldata.h"

SearchRequest buildSearchRequest(const Vocabulary& V, int d, const QString& text) {
    SearchRequest r;
    r.SearchText = text;
    r.SearchWords = SplitWords(text, true);
    // Words past the limit are dropped: only the first MaxQueryWords are searched.
    if (r.SearchWords.size() > MaxQueryWords) r.SearchWords.resize(MaxQueryWords);
    if (!V.IsDictionaryNumber(d)) return r;
    const DictionaryDescriptor& desc = V.Dictionaries[size_t(d)];
    const DictionaryTablesPtr t = V.Tables(d);
    for (int pos = 0; pos < int(t->PartHeaders.size()); ++pos) {
        const SubVoclHeader& h = t->PartHeaders[size_t(pos)];
        r.SearchIndexFiles.push_back(
            {IndexFileName(V.MainSystemDir, desc, h), h.PartId(), t->partEntryCount(pos)});
    }
    r.DictionaryCodePage = desc.CodePage;
    // The part code page is taken from the first part's LCID alone; with no parts, the
    // dictionary's own code page is used.
    r.PartCodePage =
        t->PartHeaders.empty() ? desc.CodePage : PartCodePageOfLCID(t->PartHeaders.front().PartLCID());
    return r;
}

TSearchThread::TSearchThread(SearchRequest request, QObject* parent)
    : QThread(parent), request_(std::move(request)) {
    setObjectName(QStringLiteral("TSearchThread"));
}

TSearchThread::~TSearchThread() {
    // Cancel comes first, so a thread destroyed mid-search is asked to stop before it is waited
    // for.
    cancel();
    wait();
}

void TSearchThread::run() {
    try {
        outcome_ = RunSearch(request_, progress_, cancel_);
    } catch (...) {
        // The run ends as failed; the program goes on.
        outcome_ = SearchOutcome{};
        failed_ = true;
    }
}
