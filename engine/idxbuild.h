#pragma once
// The full-text index build of one dictionary part: occurrences to a temporary ".TMP" file,
// external sort, grouping into ".tib", ".ID2" and ".ID3"; the names of a part's index files.
//
// Builds run on worker threads. Each takes an immutable request made by the caller (paths, excluded
// styles, the part's entries), reports progress through atomics the window's timer reads, checks a
// cancel flag that only the caller clears, and returns its results by value. Nothing here reads
// the loaded dictionary tables or the settings record.
#include "engine/fsorting.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

struct DictionaryDescriptor;
struct SubVoclHeader;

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

// What the index check finds of a part's index.
enum class IndexFilesState {
    Whole,   // the three files are there and agree with each other
    Missing, // one of them is not there
    Damaged, // they are there but cannot be read, or do not agree (cut short, overwritten, mixed)
};
// The index at tibPath of the part `partId` (-1: any part), checked by IndexFileReader's
// findDisagreement: cheap enough for every search. `damagedFile` receives the path of the file
// found at fault when the index is damaged.
IndexFilesState InspectIndexFiles(const QString& tibPath, int partId, QString* damagedFile = nullptr);

// The files a build of the index at tibPath writes before it publishes the index: the
// occurrences (".TMP", after which the sort names its run files) and the three files under their
// temporary names.
struct IndexBuildTemporaries {
    QString Occurrences; // base + ".TMP"
    QString Words;       // the ".tib" + ".new"
    QString Entries;     // the ".ID2" + ".new"
    QString Positions;   // the ".ID3" + ".new"
};
IndexBuildTemporaries BuildTemporariesOf(const QString& tibPath);

// Removes from the folder of index files what builds ended part-way (by a kill or a crash) left:
// of each part of a dictionary whose base name is in `baseNames`, the build's temporaries and the
// sort's run files. Only regular files of exactly those names go (compared ignoring case, as the
// programs find their files); the parts whose ".tib" paths are in `building` (builds running now)
// keep theirs. The number of files removed.
int RemoveIndexBuildLeftovers(const QString& indexFolder, const QStringList& baseNames,
                              const QStringList& building);
// The entries of one part as the word index lists them, in file order: the snapshot a build
// indexes, whether or not the part is switched on. False when the word index cannot be read.
bool ReadPartArticles(const QString& wifPath, int partId, std::vector<IndexArticle>& out);
