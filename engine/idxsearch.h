#pragma once
// Full-text search over the index files of a dictionary's parts: the query words, the search of
// every index file and the expansion of the hits to the words' places in the articles.
//
// A search runs on a worker thread. It takes an immutable request made by the caller (the words,
// the index files, the code pages), reports progress through atomics the window's timer reads,
// checks a cancel flag that only the caller clears, and returns its results by value. Nothing here
// reads the loaded dictionary tables or the settings record.
#include "engine/searchresults.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <vector>

using DynWideStrArray = QStringList;

struct SearchProgress {
    std::atomic<std::int32_t> SearchProgressDone{0};
    std::atomic<std::int32_t> SearchProgressTotal{0};
};

// One index file to search, with what the caller knows of its part.
struct SearchIndexFile {
    QString Path;                 // the ".tib"
    std::int32_t PartId = -1;     // the part's id; -1: not checked against the index
    std::int32_t EntryCount = -1; // entries of the part; -1: unknown
};

// The words of text separated by spaces, trimmed of white space and control characters; with
// noDuplicates a word already taken is skipped. A blank text gives one empty word.
DynWideStrArray SplitWords(const QString& text, bool noDuplicates);
// Each word becomes its space-separated variants: the part code page's form, then the dictionary
// code page's form when it differs, each folded with FoldIndexWord in its code page.
void PrepareQueryWords(DynWideStrArray& words, std::int32_t dictionaryCodePage, std::int32_t partCodePage);
// The 8-bit code page of a part's language: 1254 for 1068, the language's ANSI code page, or the
// system's when the language names none this system has.
std::int32_t PartCodePageOfLCID(std::int32_t lcid);

struct SearchOutcome {
    bool Cancelled = false; // a cancelled search returns no results
    SearchResultsArray Results;
};

// Finds the entries that hold every word (each in any of its variants) in each index file. The
// results come in index-file order and, within a file, by ascending entry ordinal; their hits are
// not yet expanded. Missing or damaged index files contribute nothing.
SearchOutcome SearchIndexes(const DynWideStrArray& words, const std::vector<SearchIndexFile>& indexFiles,
                            SearchProgress& progress, const std::atomic<bool>& cancel);
// Replaces the result's hits by their occurrences from the ".ID3" beside indexFile. False (the
// result's hits then empty) when a read fails or an occurrence is not valid.
bool ExpandHits(const QString& indexFile, SearchResultRecord& result);

// Everything a search reads, fixed when it starts.
struct SearchRequest {
    QString SearchText;
    DynWideStrArray SearchWords;                   // SplitWords of the text, without duplicates
    std::vector<SearchIndexFile> SearchIndexFiles; // every part of the dictionary, in part order
    std::int32_t DictionaryCodePage = 1252;
    std::int32_t PartCodePage = 1252; // PartCodePageOfLCID of the first part's language
};

// The search thread's work: prepare the words, search, expand the hits of every result (a result
// whose hits cannot be read is dropped) and name each result's part.
SearchOutcome RunSearch(const SearchRequest& request, SearchProgress& progress,
                        const std::atomic<bool>& cancel);
