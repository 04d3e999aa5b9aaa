#pragma once
// External sort of a file of fixed-size records, in place, by the leading key bytes compared as
// unsigned bytes. The file is cut into sorted runs written beside it, the runs are merged in
// passes, and the single remaining run replaces the input by an atomic rename.
//
// Order among records with equal keys: the input is read in chunks of 15000 div RecordLength
// records; each chunk is put in order by the classic gap-halving exchange sort, and from then on
// every merge is stable (an earlier chunk or run first). The memory budget only changes how many
// runs and passes that takes, never the bytes of the result.
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace fsorting {

// The classic fixed layout: 16 chunks of about 15 KB per run, 9 runs merged at a time, 64 KB buffers.
inline constexpr std::size_t ClassicSortBudget = 0;
// The default working memory of a sort.
inline constexpr std::size_t DefaultSortBudget = std::size_t(64) << 20;

// Largest record length, and bytes per chunk of the exchange sort.
inline constexpr int MaxRecordLength = 15000;
inline constexpr int ChunkBytes = 15000;

// Comparison codes of CompareRecordKeys.
inline constexpr std::uint8_t Before = 0;
inline constexpr std::uint8_t Same = 1;
inline constexpr std::uint8_t After = 2;

// Compares the first keyLength bytes of two records as unsigned bytes. Before: first goes ahead of
// second in an ascending sort. With descending the roles of Before and After are swapped.
std::uint8_t CompareRecordKeys(const unsigned char* first, const unsigned char* second, int keyLength,
                               bool descending = false);

struct SortStats {
    std::int64_t records = 0;      // whole records sorted
    std::int64_t runs = 0;         // runs written by the distribution
    int mergePasses = 0;           // merge passes over the runs
    std::int64_t peakRunBytes = 0; // most bytes held by run files and the result at one time
    std::size_t workingBytes = 0;  // buffers the sort allocated (largest phase)
};

// Receives sorted records in order, a block of `count` whole records at a time; false stops the
// sort as a failure.
using SortedRecordSink = std::function<bool(const unsigned char* records, std::size_t count)>;

class FileSorter {
public:
    explicit FileSorter(std::size_t memoryBudget = DefaultSortBudget) : budget_(memoryBudget) {}

    // Sorts the file in place. False on a failure (the file is then untouched and every run file
    // removed), on a record or key length it cannot handle (nothing is touched), or when `cancel`
    // became set (checked between blocks). An input without one whole record is left as it is; a
    // trailing partial record is dropped.
    bool SortFile(const QString& fileName, bool descending, int keyLength, int recordLength,
                  const std::atomic<bool>* cancel = nullptr);

    // Sorts the file's records into `sink` instead of back into the file: the last merge feeds the
    // sink directly, which saves writing and reading the sorted file once. The input file is left
    // as it is; every run file is removed whatever the outcome. An input without one whole record
    // gives no call of the sink.
    bool SortFileInto(const QString& fileName, bool descending, int keyLength, int recordLength,
                      const SortedRecordSink& sink, const std::atomic<bool>* cancel = nullptr);

    const SortStats& stats() const { return stats_; }
    std::size_t memoryBudget() const { return budget_; }

    // Name of run number n of the sort of fileName ("<file>.sort_buf.001"); n = 0 gives the
    // name of the merge output ("<file>.sort_buf.xxx").
    static QString RunFileName(const QString& fileName, std::int64_t n);
    // True when `name` is the name of a run file (or of the merge output) of a sort of fileName.
    static bool IsRunFileName(const QString& fileName, const QString& name,
                              Qt::CaseSensitivity cs = Qt::CaseSensitive);

private:
    std::size_t budget_;
    SortStats stats_;
};

// Sorts records while they are produced, whole records being the key: the records gather in a
// block of the budget; a full block is sorted in memory and appended to the spill file as one run;
// Finish merges the runs into a sink (straight from memory when nothing had to be spilled). For a
// producer that would otherwise write its records unsorted only to sort the file afterwards: the
// records are written once and read once. The spill file is left to the caller to remove; run files
// of merge passes, when there are that many runs, are removed whatever the outcome.
class RunSpiller {
public:
    RunSpiller(const QString& spillFile, int recordLength, std::size_t memoryBudget = DefaultSortBudget,
               const std::atomic<bool>* cancel = nullptr);
    ~RunSpiller();
    RunSpiller(const RunSpiller&) = delete;
    RunSpiller& operator=(const RunSpiller&) = delete;

    // Creates (or empties) the spill file; false when it cannot, or the record length is refused.
    bool Open();
    // False on a write failure or a cancel; the spiller is then done.
    bool Add(const unsigned char* record);
    // Every record added, in order, into the sink.
    bool Finish(const SortedRecordSink& sink);

    const SortStats& stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Sorts with the default budget.
bool SortFile(const QString& fileName, bool descending, int keyLength, int recordLength,
              const std::atomic<bool>* cancel = nullptr);

// The classic in-chunk order: record numbers r[0..n-1] of records at base (recordLength bytes
// each) put in key order by gap-halving exchange passes. Exposed for the tests and the sort.
void ShellSortChunk(std::vector<std::uint32_t>& numbers, const unsigned char* base, int recordLength,
                    int keyLength, bool descending);

} // namespace fsorting
