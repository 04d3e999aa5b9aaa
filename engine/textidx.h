#pragma once
// Full-text index of the dictionary parts: the article tokenizer, the index build (occurrences to
// a temporary ".TMP" file, external sort, grouping into ".tib", ".ID2" and ".ID3") and the search.
//
// Builds and searches run on worker threads. Each takes an immutable request made by the caller
// (paths, code pages, excluded styles, the part's entries), reports progress through atomics the
// window's timer reads, checks a cancel flag that only the caller clears, and returns its results
// by value. Nothing here reads the loaded dictionary tables or the settings record.
#include "engine/articles.h"
#include "engine/fsorting.h"
#include "engine/indexrecords.h"
#include "engine/searchresults.h"
#include "foundation/RawFiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

struct DictionaryDescriptor;
struct SubVoclHeader;

using DynWideStrArray = QStringList;
using DynStrArray = QStringList;
using DynLongArray = std::vector<std::int32_t>;

// ---------------------------------------------------------------------------------------------
// Index build

// One index-building job.
struct IndexingInternalRecord {
    QString IndexFile;             // the ".tib" path; the other files replace its extension
    std::int32_t Dictionary = 0;   // 1..10
    std::int32_t PartId = 0;       // 0..255
    std::int32_t EntryCount = 0;   // entries of the part (set by the begin routine)
    std::int32_t CurrentEntry = 0; // entry ordinal being tokenized (set by the next-word routine)
};

// Progress of an index build: written by the worker, read by the indexing window's timer. During
// the sort the window animates IndexSortPos between IndexSortLow and IndexSortHigh by IndexSortStep.
struct IndexProgress {
    std::atomic<std::int32_t> IndexProgressPos{0};
    std::atomic<std::int32_t> IndexProgressMax{1};
    std::atomic<bool> IndexSortPhase{false};
    std::atomic<std::int32_t> IndexSortLow{0};
    std::atomic<std::int32_t> IndexSortHigh{0};
    std::atomic<std::int32_t> IndexSortPos{0};
    std::atomic<std::int32_t> IndexSortStep{0};
    std::atomic<std::int32_t> IndexSortDelay{3};
    std::atomic<std::int32_t> IndexSortTicks{0};
};

// One indexable word as the next-word routine hands it to the builder.
struct IndexWordInfo {
    std::uint8_t FirstLineFlag = 0; // 0 on the headword line, 1 elsewhere
    QString Word;                   // folded wide word
    std::int32_t EntryOrdinal = 0;
    std::int32_t TokenStart = 0;  // 1-based byte position in the descrambled article
    std::int32_t TokenLength = 0; // bytes in the article, brackets included
    std::uint8_t PartId = 0;
};

// The builder's two input routines; the builder itself knows no dictionary format.
struct IndexInputRoutines {
    std::function<void(IndexingInternalRecord& job)> OnBeginDictionary;
    std::function<bool(IndexingInternalRecord& job, IndexWordInfo& word)> OnNextIndexWord;
};

// One entry of the part being indexed: where its article lies in the part file.
struct IndexArticle {
    std::int64_t ArticleOffset = 0; // from the end of the part file's header
    std::int32_t ArticleLength = 0;
};

// Everything a build of one part reads, fixed when the job starts.
struct IndexBuildRequest {
    IndexingInternalRecord Job;
    QString ArticleFile;                // the part's ".wbf"
    std::vector<IndexArticle> Articles; // the part's entries in word-index order (ordinal = index + 1)
    std::array<std::int32_t, 4> ExcludedStyles{-1, -1, -1, -1}; // styles of text roles 2, 3, 5, 6
    std::size_t SortBudget = fsorting::DefaultSortBudget;
};

// The index word of a word's bytes in `codePage` (0: transcription). The tokenizer folds the words
// of a style with the style's code page and the search folds each query variant with the code page
// it was converted to, so that a word is found as it is typed whatever the style's language:
// 1251 folds Yo to Ye and 1254 upper-cases with the Azerbaijani Latin rules (dotted and dotless i)
// before decoding; every other code page is upper-cased unit by unit after it.
QString FoldIndexWord(QByteArray word, std::int32_t codePage);

// The next word of state.Text from state.Position on; false when the text is used up. Style tags
// change the state's style; a word with brackets is returned with the bracketed text kept and the
// next call returns it without them, from the same start.
bool NextToken(SubVoclEntryRecord& state, std::uint8_t& FirstLineFlag, QString& Word,
               std::int32_t& TokenStart, std::int32_t& TokenLength);

// The walk over the articles of one part: the two input routines of a build.
class ArticleTokenizer {
public:
    explicit ArticleTokenizer(const IndexBuildRequest& request);
    ~ArticleTokenizer();
    ArticleTokenizer(const ArticleTokenizer&) = delete;
    ArticleTokenizer& operator=(const ArticleTokenizer&) = delete;

    // Starts the walk: the job's EntryCount, and the state reset (style included).
    void BeginDictionary(IndexingInternalRecord& job);
    // The next indexable word of the part; false when its articles are used up.
    bool NextIndexWord(IndexingInternalRecord& job, IndexWordInfo& word);
    // Routines bound to this tokenizer (which must outlive them).
    IndexInputRoutines Routines();

    const SubVoclEntryRecord& TokenizerState() const { return state_; }

private:
    QByteArray readArticle(const IndexArticle& a);

    const IndexBuildRequest& request_;
    SubVoclEntryRecord state_;
    RawFile articles_;
    std::int64_t fileSize_ = -1;
};

enum class IndexBuildStatus { Done, Cancelled, Failed };

struct IndexBuildResult {
    IndexBuildStatus Status = IndexBuildStatus::Failed;
    IndexingInternalRecord Job;    // with EntryCount and CurrentEntry as the routines left them
    std::int64_t TokenCount = 0;   // occurrences written
    std::int64_t WordCount = 0;    // ".tib" records
    std::int64_t EntryRecords = 0; // ".ID2" records
    // Time per phase (seconds) and the most temporary disk the build held (bytes).
    double TokenizeSeconds = 0, SortSeconds = 0, GroupSeconds = 0;
    std::int64_t PeakTempBytes = 0;
    fsorting::SortStats Sort;
};

// Builds the three files of the job from the input routines. The occurrences are sorted in blocks
// of the sort budget as they come; full blocks go to the ".TMP" file as sorted runs, which are then
// merged straight into the grouping pass. The three files are written under temporary names and
// published by rename (".ID2" and ".ID3", then ".tib") only when all are complete; on a failure or a
// cancel every temporary, the ".TMP" and the sort's runs are removed and an earlier index stays.
IndexBuildResult BuildIndex(IndexingInternalRecord job, const IndexInputRoutines& input,
                            IndexProgress& progress, const std::atomic<bool>& cancel,
                            std::size_t sortBudget = fsorting::DefaultSortBudget);

// BuildIndex with an ArticleTokenizer over the request.
IndexBuildResult BuildPartIndex(const IndexBuildRequest& request, IndexProgress& progress,
                                const std::atomic<bool>& cancel);

// mainSystemDir + "DICT/INDEX/" + base name + part id in 3 digits + ".tib", its folders and an
// existing file found whatever their case; empty when the descriptor's base name is not a plain
// file-name stem.
QString IndexFileName(const QString& mainSystemDir, const DictionaryDescriptor& descriptor,
                      const SubVoclHeader& partHeader);
// True when the three files of the index exist (a published index is always complete).
bool IndexFilesExist(const QString& tibPath);
// The entries of one part as the word index lists them, in file order: the snapshot a build
// indexes, whether or not the part is switched on. False when the word index cannot be read.
bool ReadPartArticles(const QString& wifPath, int partId, std::vector<IndexArticle>& out);

// ---------------------------------------------------------------------------------------------
// Search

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
