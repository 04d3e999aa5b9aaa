/*
 * Reads the three files of a part's full-text index: ".tib" word records, ".ID2" entry records and
 * ".ID3" position records. IndexFileReader opens all three with case-resolved names and takes each
 * file's record count from its size. A word is found by binary search in ".tib", and its runs in
 * ".ID2" lead to its records in ".ID3". A count equal to SaturatedCount is rebuilt from the next
 * record's first index. open must come before any read, and close zeroes the counts, so later
 * reads fail their range checks. findDisagreement samples records to name the file that does not
 * fit the others.
 */
#include "engine/indexrecords.h"

#include "engine/filecase.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {

QString withExtension(const QString& path, const char* extension) {
    // The extension is replaced only when the last dot comes after the last slash: "dir/x.tib"
    // gives "dir/x.ID2", but "a.b/dict" gives "a.b/dict.ID2".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > slash ? path.left(dot) : path;
    return base + QLatin1String(extension);
}

// Index files written elsewhere may be named in another case.
void openForReading(RawFile& file, const QString& path) {
    file.openRead(filecase::ResolveFileCase(path));
}

// The records of a file of n records that the agreement check reads: all of a short file, else
// the first, the last and some spread between them.
std::vector<std::int64_t> checkedRecords(std::int64_t n) {
    // For n = 35, the picks are 0, then k*34/17 = 2, 4, …, 32, then 34. The picks never decrease,
    // so unique on adjacent values removes every repeat a small n could give.
    constexpr std::int64_t Between = 16;
    std::vector<std::int64_t> out;
    if (n <= Between + 2) {
        for (std::int64_t i = 0; i < n; ++i)
            out.push_back(i);
        return out;
    }
    out.push_back(0);
    for (std::int64_t k = 1; k <= Between; ++k)
        out.push_back(k * (n - 1) / (Between + 1));
    out.push_back(n - 1);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

constexpr std::int64_t MaxOrdinal = std::numeric_limits<std::int32_t>::max();

} // namespace

QString IndexFileReader::EntryFileName(const QString& tibPath) {
    return withExtension(tibPath, ".ID2");
}
QString IndexFileReader::PositionFileName(const QString& tibPath) {
    return withExtension(tibPath, ".ID3");
}

IndexFileReader::IndexFileReader(const QString& tibPath) : tib_(tibPath) {}

IndexFileReader::~IndexFileReader() {
    close();
}

void IndexFileReader::close() {
    tibFile_.close();
    id2File_.close();
    id3File_.close();
    // With zero counts, readWord and findWord find nothing, and readPositions accepts only an
    // empty request.
    words_ = entries_ = positions_ = 0;
}

bool IndexFileReader::open() {
    close();
    openForReading(tibFile_, tib_);
    openForReading(id2File_, EntryFileName(tib_));
    const std::int64_t tibSize = tibFile_.size();
    const std::int64_t id2Size = id2File_.size();
    // A negative size is taken as a failed open. Any one of the three files failing closes them
    // all.
    if (tibSize < 0 || id2Size < 0 || !openPositions()) {
        close();
        return false;
    }
    // Integer division drops a trailing partial record here; findDisagreement reports it instead.
    words_ = tibSize / IndexWordRecordSize;
    entries_ = id2Size / IndexEntryRecordSize;
    return true;
}

bool IndexFileReader::openPositions() {
    id3File_.close();
    openForReading(id3File_, PositionFileName(tib_));
    const std::int64_t size = id3File_.size();
    if (size < 0) {
        id3File_.close();
        positions_ = 0;
        return false;
    }
    positions_ = size / IndexPositionRecordSize;
    return true;
}

bool IndexFileReader::readWord(std::int64_t i, IndexWordRecord& out) const {
    if (i < 0 || i >= words_) return false;
    char buf[IndexWordRecordSize];
    if (!tibFile_.readAt(i * IndexWordRecordSize, buf, IndexWordRecordSize)) return false;
    out = DecodeWordRecord(buf);
    return true;
}

// This assumes ".tib" is sorted ascending by CompareIndexWords. It returns the record index, or -1
// on a miss or a failed read.
std::int64_t IndexFileReader::findWord(const IndexWord& word) const {
    std::int64_t lo = 0;
    std::int64_t hi = words_ - 1;
    char buf[IndexWordRecordSize];
    while (lo <= hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (!tibFile_.readAt(mid * IndexWordRecordSize, buf, IndexWordRecordSize)) return -1;
        const int c = CompareIndexWords(reinterpret_cast<const unsigned char*>(buf), word.data());
        if (c == 0) return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

bool IndexFileReader::readEntryRuns(std::int64_t i, const IndexWordRecord& word,
                                    std::vector<IndexEntryRun>& out) const {
    out.clear();
    const std::int64_t first = word.FirstEntryRecord;
    // first equal to entries_ passes here but fails the count check below.
    if (first > entries_) return false;
    std::int64_t count = word.EntryRecordCount;
    if (count == SaturatedCount) {
        // The true count runs up to the next word's first record, or to the end of the file.
        std::int64_t end = entries_;
        if (i + 1 < words_) {
            IndexWordRecord next;
            if (!readWord(i + 1, next)) return false;
            end = next.FirstEntryRecord;
        }
        count = end - first;
        // A true count below SaturatedCount contradicts the saturated marker, so the word is
        // treated as damaged.
        if (count < std::int64_t(SaturatedCount)) return false;
    }
    if (count == 0 || first + count > entries_) return false;
    // One more record when there is one: it closes a saturated last run.
    const std::int64_t readCount = first + count < entries_ ? count + 1 : count;
    std::vector<char> buf;
    try {
        // The size comes from counts read from the file, so an allocation failure becomes a false
        // return.
        buf.resize(size_t(readCount * IndexEntryRecordSize));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!id2File_.readAt(first * IndexEntryRecordSize, buf.data(), buf.size())) return false;
    out.reserve(size_t(count));
    for (std::int64_t k = 0; k < count; ++k) {
        const IndexEntryRecord r = DecodeEntryRecord(buf.data() + k * IndexEntryRecordSize);
        IndexEntryRun run{r.EntryOrdinal, r.FirstPositionRecord, r.PositionRecordCount, r.PartId};
        if (r.PositionRecordCount == SaturatedCount) {
            std::int64_t end = positions_;
            if (k + 1 < readCount)
                end = DecodeEntryRecord(buf.data() + (k + 1) * IndexEntryRecordSize).FirstPositionRecord;
            run.PositionRecordCount = end - std::int64_t(r.FirstPositionRecord);
            if (run.PositionRecordCount < std::int64_t(SaturatedCount)) {
                // Every failure clears out, so a caller never sees part of a word's runs.
                out.clear();
                return false;
            }
        }
        if (run.PositionRecordCount == 0 ||
            std::int64_t(run.FirstPositionRecord) + run.PositionRecordCount > positions_) {
            out.clear();
            return false;
        }
        out.push_back(run);
    }
    return true;
}

bool IndexFileReader::readPositions(std::int64_t first, std::int64_t count,
                                    std::vector<IndexPositionRecord>& out) const {
    out.clear();
    // A count of 0 gives an empty result and true without touching the file.
    if (first < 0 || count < 0 || first + count > positions_) return false;
    std::vector<char> buf(size_t(count * IndexPositionRecordSize));
    if (count > 0 && !id3File_.readAt(first * IndexPositionRecordSize, buf.data(), buf.size())) return false;
    out.reserve(size_t(count));
    for (std::int64_t k = 0; k < count; ++k)
        out.push_back(DecodePositionRecord(buf.data() + k * IndexPositionRecordSize));
    return true;
}

// Returns the role of the first file found inconsistent, checking ".tib", then ".ID2", then
// ".ID3". Only sampled records are checked, so None does not prove every record sound.
IndexFileReader::FileRole IndexFileReader::findDisagreement(int partId) const {
    using R = FileRole;
    const std::int64_t tibBytes = tibFile_.size();
    const std::int64_t id2Bytes = id2File_.size();
    const std::int64_t id3Bytes = id3File_.size();
    if (tibBytes < 0 || tibBytes % IndexWordRecordSize != 0) return R::Words;
    if (id2Bytes < 0 || id2Bytes % IndexEntryRecordSize != 0) return R::Entries;
    if (id3Bytes < 0 || id3Bytes % IndexPositionRecordSize != 0) return R::Positions;
    const std::int64_t n = words_, m = entries_, p = positions_;
    // Three empty files are the one agreeing state with zero records.
    if (n == 0 && m == 0 && p == 0) return R::None; // a part without a word to index
    if (n == 0) return R::Words;
    if (m == 0) return R::Entries;
    if (p == 0) return R::Positions;
    // A negative partId accepts records of any part.
    auto ofPart = [partId](std::uint8_t id) { return partId < 0 || id == partId; };

    // Each checked word with the next one: its ".ID2" records run up to the next word's first
    // (a saturated count at least that far), the last word's up to the end of ".ID2".
    bool hasPrev = false;
    IndexWordRecord prev;
    for (const std::int64_t i : checkedRecords(n)) {
        char buf[2 * IndexWordRecordSize];
        const bool pair = i + 1 < n;
        if (!tibFile_.readAt(i * IndexWordRecordSize, buf, pair ? sizeof buf : IndexWordRecordSize))
            return R::Words;
        const IndexWordRecord w = DecodeWordRecord(buf);
        const std::int64_t first = w.FirstEntryRecord;
        // first < i is damage because each earlier word needs at least one record of its own.
        if (w.EntryRecordCount == 0 || w.FirstLineFlag > 1 || !ofPart(w.PartId) || (i == 0 && first != 0) ||
            first < i)
            return R::Words;
        // prev is the previous sampled word, not always the adjacent one. Strict order in the file
        // still makes prev smaller, and its first smaller.
        if (hasPrev && (CompareIndexWords(prev.Word.data(), w.Word.data()) >= 0 ||
                        std::int64_t(prev.FirstEntryRecord) >= first))
            return R::Words;
        std::int64_t end = m;
        if (pair) {
            const IndexWordRecord next = DecodeWordRecord(buf + IndexWordRecordSize);
            if (CompareIndexWords(w.Word.data(), next.Word.data()) >= 0) return R::Words;
            end = next.FirstEntryRecord;
        }
        const std::int64_t declared = first + w.EntryRecordCount;
        // A saturated count only needs the span to reach its marker; any other count must match
        // exactly. For a last word with first = 90 and count 5: m = 93 ends early and blames
        // ".ID2", while m = 97 overruns and blames ".tib".
        if (w.EntryRecordCount == SaturatedCount ? end < declared : end != declared)
            return pair || end > declared ? R::Words : R::Entries;
        // With n = 10, i = 3 and m = 20, the six later words each need a record, so end must not
        // pass 14.
        if (end > m - (n - 1 - i)) return R::Entries; // each later word needs a record too
        prev = w;
        hasPrev = true;
    }

    // The same for the checked runs in ".ID2" and their records in ".ID3".
    std::int64_t prevFirst = -1;
    for (const std::int64_t k : checkedRecords(m)) {
        char buf[2 * IndexEntryRecordSize];
        const bool pair = k + 1 < m;
        if (!id2File_.readAt(k * IndexEntryRecordSize, buf, pair ? sizeof buf : IndexEntryRecordSize))
            return R::Entries;
        const IndexEntryRecord e = DecodeEntryRecord(buf);
        const std::int64_t first = e.FirstPositionRecord;
        // Ordinals run from 1 to MaxOrdinal, and each sampled run's first position record must
        // rise strictly.
        if (e.PositionRecordCount == 0 || e.EntryOrdinal == 0 || e.EntryOrdinal > MaxOrdinal ||
            !ofPart(e.PartId) || (k == 0 && first != 0) || first < k || first <= prevFirst)
            return R::Entries;
        const std::int64_t end =
            pair ? std::int64_t(DecodeEntryRecord(buf + IndexEntryRecordSize).FirstPositionRecord) : p;
        const std::int64_t declared = first + e.PositionRecordCount;
        if (e.PositionRecordCount == SaturatedCount ? end < declared : end != declared)
            return pair || end > declared ? R::Entries : R::Positions;
        if (end > p - (m - 1 - k)) return R::Positions;
        prevFirst = first;
    }

    for (const std::int64_t j : checkedRecords(p)) {
        char buf[IndexPositionRecordSize];
        if (!id3File_.readAt(j * IndexPositionRecordSize, buf, sizeof buf)) return R::Positions;
        const IndexPositionRecord r = DecodePositionRecord(buf);
        // TokenStart is a 1-based byte position in the article, and FirstLineFlag is 0 or 1.
        if (r.FirstLineFlag > 1 || r.TokenStart < 1 || r.TokenStart > MaxOrdinal) return R::Positions;
    }
    return R::None;
}
