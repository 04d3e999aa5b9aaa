/*
 * Runs a full-text query over index files. Query words are first folded into the index's spelling,
 * with a second variant when two code pages fold them differently. Then, in each file, each word's
 * entry runs are looked up and intersected entry by entry, so only entries matching every word
 * survive. The surviving runs are finally expanded into single occurrences from the position file.
 * FileSearch holds one file's per-entry counters and its list of hits, KeyLists refer to those
 * hits by index, and PositionBlocks batches one file's position reads. RunSearch chains the
 * stages: prepare, SearchIndexes, then expansion per file.
 */
#include "engine/idxsearch.h"

#include "engine/idxtokens.h"
#include "engine/indexrecords.h"
#include "foundation/codepages.h"
#include "foundation/widetext.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <unordered_map>

namespace {

constexpr std::int32_t LangAzeriLatin = 1068;

// Uppercases one UTF-16 unit at a time, so the length, and with it the positions of '?' marks,
// stays unchanged.
QString wideUpper(QString s) {
    QChar* u = s.data();
    for (qsizetype i = 0, n = s.size(); i < n; ++i)
        u[i] = QChar(QChar::toUpper(u[i].unicode()));
    return s;
}

// A hit before expansion: one ".ID2" run.
struct Hit {
    // The run's place in ".ID3": FirstPosition is its first position record and PositionCount the
    // number of records from there.
    std::uint32_t EntryOrdinal;
    std::uint32_t FirstPosition;
    std::int64_t PositionCount;
    std::uint8_t PartId;
};

// Entries with the hits that matched them: the search's bookkeeping. One key per entry, in
// ascending entry order; a key's hits lie in `hits` from `offset` on. Keys order by entry, then
// variant, then their hit numbers (a shorter list that is a prefix of a longer one first).
struct HitKey {
    std::uint32_t EntryOrdinal;
    std::int32_t Variant;
    std::uint32_t Offset;
    std::uint32_t Count;
};
struct KeyList {
    std::vector<HitKey> keys;
    std::vector<std::int32_t> hits;
    bool empty() const { return keys.empty(); }
};

// One word's single hits (entry, variant, hit number) to one key per entry, joined in key order.
struct SingleHit {
    std::uint32_t EntryOrdinal;
    std::int32_t Variant;
    std::int32_t Hit;
    bool operator<(const SingleHit& o) const {
        return std::tie(EntryOrdinal, Variant, Hit) < std::tie(o.EntryOrdinal, o.Variant, o.Hit);
    }
};

// Sorting by entry, variant and hit puts each entry's lowest variant first, and that variant
// becomes the key's. (5,2,7), (5,1,9) and (8,1,3) give keys {5, variant 1, offset 0, count 2} and
// {8, variant 1, offset 2, count 1}, with hits [9, 7, 3].
KeyList mergeKeys(std::vector<SingleHit>& v) {
    std::sort(v.begin(), v.end());
    KeyList out;
    out.hits.reserve(v.size());
    for (const SingleHit& h : v) {
        if (out.keys.empty() || out.keys.back().EntryOrdinal != h.EntryOrdinal)
            out.keys.push_back({h.EntryOrdinal, h.Variant, std::uint32_t(out.hits.size()), 0});
        out.hits.push_back(h.Hit);
        ++out.keys.back().Count;
    }
    return out;
}

bool keyLess(const KeyList& la, const HitKey& a, const KeyList& lb, const HitKey& b) {
    if (a.EntryOrdinal != b.EntryOrdinal) return a.EntryOrdinal < b.EntryOrdinal;
    if (a.Variant != b.Variant) return a.Variant < b.Variant;
    const std::int32_t* ha = la.hits.data() + a.Offset;
    const std::int32_t* hb = lb.hits.data() + b.Offset;
    // Hit numbers compare lexicographically, so [3] sorts before [3, 8].
    return std::lexicographical_compare(ha, ha + a.Count, hb, hb + b.Count);
}

// The entries in both lists, each with the hits of both: the smaller key first, the other's hits
// after its own.
KeyList intersectKeys(const KeyList& earlier, const KeyList& current) {
    KeyList out;
    std::size_t i = 0, j = 0;
    while (i < earlier.keys.size() && j < current.keys.size()) {
        const HitKey& a = earlier.keys[i];
        const HitKey& b = current.keys[j];
        if (a.EntryOrdinal < b.EntryOrdinal) {
            ++i;
        } else if (b.EntryOrdinal < a.EntryOrdinal) {
            ++j;
        } else {
            // Ties go to the earlier list. With entry 5 at variant 2 in the earlier list and
            // variant 1 in the current one, the current key comes first: its hits, then the
            // earlier ones, all under variant 1.
            const bool earlierFirst = !keyLess(current, b, earlier, a);
            const KeyList& l1 = earlierFirst ? earlier : current;
            const HitKey& k1 = earlierFirst ? a : b;
            const KeyList& l2 = earlierFirst ? current : earlier;
            const HitKey& k2 = earlierFirst ? b : a;
            HitKey k{k1.EntryOrdinal, k1.Variant, std::uint32_t(out.hits.size()), k1.Count + k2.Count};
            out.hits.insert(out.hits.end(), l1.hits.begin() + k1.Offset,
                            l1.hits.begin() + k1.Offset + k1.Count);
            out.hits.insert(out.hits.end(), l2.hits.begin() + k2.Offset,
                            l2.hits.begin() + k2.Offset + k2.Count);
            out.keys.push_back(k);
            ++i;
            ++j;
        }
    }
    return out;
}

// How many leading query words each entry has matched.
class EntryCounters {
public:
    // A negative entry count means the part's size is unknown, and counters then live in a map.
    // Otherwise the vector has one slot per ordinal 1..entryCount, plus slot 0, which valid never
    // admits.
    explicit EntryCounters(std::int32_t entryCount) {
        if (entryCount >= 0) dense_.assign(size_t(entryCount) + 1, 0);
        bounded_ = entryCount >= 0;
        limit_ = entryCount;
    }
    // Whether an entry ordinal can belong to the part.
    bool valid(std::uint32_t ordinal) const {
        if (ordinal < 1 || ordinal > std::uint32_t(std::numeric_limits<std::int32_t>::max())) return false;
        return !bounded_ || std::int64_t(ordinal) <= limit_;
    }
    // Meant only for ordinals that valid accepts, since the dense vector is indexed without a
    // check.
    int& operator[](std::uint32_t ordinal) { return bounded_ ? dense_[ordinal] : sparse_[ordinal]; }

private:
    bool bounded_ = false;
    std::int64_t limit_ = 0;
    std::vector<int> dense_;
    std::unordered_map<std::uint32_t, int> sparse_;
};

// The search of one index file.
class FileSearch {
public:
    FileSearch(const IndexFileReader& reader, const SearchIndexFile& file)
        : reader_(reader), file_(file), counters_(file.EntryCount) {}

    // The entries whose counters say they matched every earlier word, with this variant's hits.
    void lookup(int variant, const QString& text, int wordNumber, std::vector<SingleHit>& v) {
        // A word the index does not hold adds nothing.
        const std::int64_t i = reader_.findWord(MakeIndexWord(text));
        if (i < 0) return;
        IndexWordRecord w;
        if (!reader_.readWord(i, w)) return;
        std::vector<IndexEntryRun> runs;
        if (!reader_.readEntryRuns(i, w, runs)) return;
        for (const IndexEntryRun& r : runs) {
            // A record naming an entry or part the index cannot hold (a damaged index, or one
            // older than the dictionary) is dropped; the word's other entries are still found.
            if (!counters_.valid(r.EntryOrdinal)) continue;
            if (file_.PartId >= 0 && r.PartId != file_.PartId) continue;
            // The counter holds how many leading words the entry has matched. Word 0 raises it
            // from 0 to 1. At word 1, an entry at 1 goes to 2; a second run or variant for it then
            // finds 2 and is kept without change; an entry still at 0 is skipped.
            int& c = counters_[r.EntryOrdinal];
            if (c < wordNumber) continue; // it missed an earlier word
            if (c == wordNumber) c = wordNumber + 1;
            // Every kept run is appended to hits_ and referred to from v by index; runs of entries
            // that drop out later stay unused.
            const std::int32_t h = std::int32_t(hits_.size());
            hits_.push_back({r.EntryOrdinal, r.FirstPositionRecord, r.PositionRecordCount, r.PartId});
            v.push_back({r.EntryOrdinal, variant, h});
        }
    }

    const std::vector<Hit>& hits() const { return hits_; }

private:
    const IndexFileReader& reader_;
    const SearchIndexFile& file_;
    EntryCounters counters_;
    std::vector<Hit> hits_;
};

std::int32_t clampInt(std::int64_t v) {
    // Values are clamped into 0..INT32_MAX.
    return std::int32_t(std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

DynWideStrArray SplitWords(const QString& text, bool noDuplicates) {
    DynWideStrArray words;
    QString rest = WideTrim(text);
    // seen holds the kept words between spaces, such as " a b ", so the duplicate test matches
    // whole words only. "a  b a" with noDuplicates gives ["a", "b"]; when the trimmed text is
    // empty, the result is one empty word.
    QString seen = QStringLiteral(" ");
    for (;;) {
        const qsizetype space = rest.indexOf(QLatin1Char(' '));
        QString word;
        if (space < 0) {
            word = rest;
            rest.clear();
        } else {
            word = rest.left(space);
            rest = WideTrim(rest.mid(space + 1));
        }
        const QString marked = QLatin1Char(' ') + word + QLatin1Char(' ');
        if (!(noDuplicates && seen.contains(marked))) {
            words.append(word);
            seen += word + QLatin1Char(' ');
        }
        if (space < 0) break;
    }
    return words;
}

void PrepareQueryWords(DynWideStrArray& words, std::int32_t dictionaryCodePage, std::int32_t partCodePage) {
    std::int32_t cpd = dictionaryCodePage;
    std::int32_t cpp = partCodePage;
    for (QString& word : words) {
        std::vector<qsizetype> marks;
        for (qsizetype i = 0; i < word.size(); ++i)
            if (word[i] == QLatin1Char('?')) {
                marks.push_back(i);
                word[i] = QLatin1Char(' ');
            }
        if (word.contains(QChar(0x0130))) cpd = cpp = 1254;
        QByteArray d = WideToAnsiCP(word, cpd);
        const bool dUsable = !d.contains('?');
        const QByteArray p = WideToAnsiCP(word, cpp);
        const bool pUsable = !p.contains('?');
        auto putMarks = [&](auto& s) {
            for (qsizetype m : marks)
                if (m < s.size()) s[m] = '?';
        };
        // The part's spelling comes first. The dictionary's spelling is added after a space as a
        // second variant only when it folds differently, and SearchIndexes splits the two apart
        // again.
        if (pUsable) {
            const QString vp = FoldIndexWord(p, cpp);
            if (dUsable) {
                putMarks(d);
                const QString vd = FoldIndexWord(d, cpd);
                word = vp == vd ? vp : vp + QLatin1Char(' ') + vd;
            } else {
                word = vp;
            }
        } else if (dUsable) {
            word = FoldIndexWord(d, cpd);
        } else {
            // When neither code page holds the word, it is searched uppercased as typed.
            word = wideUpper(word);
        }
        // The wildcards go back at their original positions wherever the result is long enough.
        for (qsizetype m : marks)
            if (m < word.size()) word[m] = QLatin1Char('?');
    }
}

std::int32_t PartCodePageOfLCID(std::int32_t lcid) {
    // Exact identifiers are tried first, then the primary language in the low 10 bits, then the
    // locale's code page. 0x0419 gives 0x19 and so 1251; 0x0C1A matches exactly and gives 1251,
    // where its primary 0x1A alone would give 1250.
    if (lcid == LangAzeriLatin) return 1254;
    switch (lcid) {
    case 0x082C: // Azerbaijani, Cyrillic
    case 0x0843: // Uzbek, Cyrillic
        return 1251;
    case 0x0443: // Uzbek, Latin
        return 1254;
    case 0x081A: // Serbian, Latin
        return 1250;
    case 0x0C1A: // Serbian, Cyrillic
        return 1251;
    default:
        break;
    }
    switch (lcid & 0x3FF) {
    case 0x02: // Bulgarian
    case 0x19: // Russian
    case 0x22: // Ukrainian
    case 0x23: // Belarusian
    case 0x2F: // Macedonian
    case 0x3F: // Kazakh
    case 0x40: // Kyrgyz
    case 0x44: // Tatar
    case 0x50: // Mongolian
        return 1251;
    case 0x1F: // Turkish
    case 0x2C: // Azerbaijani
        return 1254;
    case 0x05: // Czech
    case 0x0E: // Hungarian
    case 0x15: // Polish
    case 0x18: // Romanian
    case 0x1A: // Croatian
    case 0x1B: // Slovak
    case 0x1C: // Albanian
    case 0x24: // Slovenian
        return 1250;
    case 0x03: // Catalan
    case 0x06: // Danish
    case 0x07: // German
    case 0x09: // English
    case 0x0A: // Spanish
    case 0x0B: // Finnish
    case 0x0C: // French
    case 0x0F: // Icelandic
    case 0x10: // Italian
    case 0x13: // Dutch
    case 0x14: // Norwegian
    case 0x16: // Portuguese
    case 0x1D: // Swedish
    case 0x2D: // Basque
    case 0x38: // Faroese
    case 0x56: // Galician
        return 1252;
    default:
        return LocaleCodePage();
    }
}

SearchOutcome SearchIndexes(const DynWideStrArray& words, const std::vector<SearchIndexFile>& indexFiles,
                            SearchProgress& progress, const std::atomic<bool>& cancel) {
    SearchOutcome outcome;
    progress.SearchProgressDone = 0;
    // Progress counts one step per word and file, clamped to int32.
    progress.SearchProgressTotal = clampInt(std::int64_t(words.size()) * std::int64_t(indexFiles.size()));
    auto stopped = [&] { return cancel.load(std::memory_order_relaxed); };
    auto cancelled = [&] {
        outcome.Cancelled = true;
        outcome.Results.clear();
        return outcome;
    };
    const int wordCountPlusOne = clampInt(std::int64_t(words.size()) + 1);
    for (std::size_t f = 0; f < indexFiles.size(); ++f) {
        const SearchIndexFile& file = indexFiles[f];
        IndexFileReader reader(file.Path);
        // The reader is opened once per file and lives for that file's whole word loop.
        if (!reader.open()) continue; // a missing or unreadable index finds nothing
        FileSearch search(reader, file);
        KeyList found;
        // Words are intersected in query order. An empty intersection ends this file's search, and
        // its remaining words are never counted as done.
        int wordNumber = 0;
        for (qsizetype w = 0; w < words.size(); ++w) {
            std::vector<SingleHit> v;
            // A prepared word may hold variants separated by spaces. They are numbered from 1 and
            // all count as the same query word.
            const DynWideStrArray variants = SplitWords(words[w], true);
            for (qsizetype k = 0; k < variants.size(); ++k) {
                search.lookup(int(k + 1), variants[k], wordNumber, v);
                if (stopped()) return cancelled();
            }
            KeyList current = mergeKeys(v);
            found = w == 0 ? std::move(current) : intersectKeys(found, current);
            if (found.empty()) break;
            progress.SearchProgressDone.fetch_add(1, std::memory_order_relaxed);
            ++wordNumber;
        }
        if (stopped()) return cancelled();
        const auto& hits = search.hits();
        for (const HitKey& key : found.keys) {
            SearchResultRecord r;
            // Results are appended file by file, with a 1-based file number that RunSearch groups
            // on. The hits still name runs: TokenStart holds the run's first ".ID3" record and
            // RunCount its length, ready for expansion, which also sets PartId.
            r.IndexFileNumber = clampInt(std::int64_t(f) + 1);
            r.WordCountPlusOne = wordCountPlusOne;
            r.PartId = 0;
            r.Hits.reserve(key.Count);
            for (std::uint32_t k = 0; k < key.Count; ++k) {
                const std::int32_t h = found.hits[key.Offset + k];
                const Hit& x = hits[size_t(h)];
                OneIdxRecord o;
                o.EntryOrdinal = std::int32_t(x.EntryOrdinal);
                o.TokenStart = std::int32_t(x.FirstPosition);
                o.RunCount = std::int32_t(
                    std::min<std::int64_t>(x.PositionCount, std::numeric_limits<std::int32_t>::max()));
                o.PartId = x.PartId;
                r.Hits.push_back(o);
            }
            outcome.Results.push_back(std::move(r));
        }
    }
    return outcome;
}

bool ExpandHits(const QString& indexFile, SearchResultRecord& result) {
    // Each run hit is replaced by one hit per position record, taking TokenStart, FirstLineFlag
    // and TokenLength from that record. An unreadable run or an invalid record empties the result
    // and returns false.
    const DynOneIdxRecordArray hits = std::move(result.Hits);
    result.Hits.clear();
    IndexFileReader reader(indexFile);
    if (!reader.openPositions()) return false;
    std::vector<IndexPositionRecord> positions;
    for (const OneIdxRecord& h : hits) {
        if (h.TokenStart < 0 || h.RunCount <= 0 ||
            !reader.readPositions(h.TokenStart, h.RunCount, positions)) {
            result.Hits.clear();
            return false;
        }
        for (const IndexPositionRecord& p : positions) {
            if (p.FirstLineFlag > 1 || p.TokenStart < 1 ||
                p.TokenStart > std::uint32_t(std::numeric_limits<std::int32_t>::max())) {
                result.Hits.clear();
                return false;
            }
            OneIdxRecord o = h;
            o.TokenStart = std::int32_t(p.TokenStart);
            o.FirstLineFlag = p.FirstLineFlag;
            o.TokenLength = p.TokenLength;
            result.Hits.push_back(o);
        }
    }
    return true;
}

namespace {

// The occurrences of many hits read together: the ranges of ".ID3" records they need are merged
// where they touch or lie close, and each merged range is read once. The runs of one word lie
// together in the file, so a query reads about one block per word instead of one per hit.
class PositionBlocks {
public:
    bool load(const IndexFileReader& reader, const SearchResultsArray& results) {
        // Ranges are [first, end) in ".ID3" records. Sorted ranges merge when the next one starts
        // within Gap records of the block's end, so [10,15), [900,905) and [3000,3001) give the
        // blocks [10,905) and [3000,3001).
        std::vector<std::pair<std::int64_t, std::int64_t>> ranges; // first, end
        for (const SearchResultRecord& r : results)
            for (const OneIdxRecord& h : r.Hits)
                if (h.TokenStart >= 0 && h.RunCount > 0)
                    ranges.emplace_back(h.TokenStart, std::int64_t(h.TokenStart) + h.RunCount);
        std::sort(ranges.begin(), ranges.end());
        constexpr std::int64_t Gap = 1024; // records read over rather than asked for separately
        for (const auto& [first, end] : ranges) {
            if (!blocks_.empty() && first <= blocks_.back().end + Gap)
                blocks_.back().end = std::max(blocks_.back().end, end);
            else
                blocks_.push_back({first, end, {}});
        }
        for (Block& b : blocks_) {
            // Blocks are clipped to the file's record count. A block that is empty or cannot be
            // read keeps no records, so find returns nullptr for its ranges, while load itself
            // always reports success.
            b.end = std::min(b.end, reader.positionRecordCount());
            if (b.end <= b.first || !reader.readPositions(b.first, b.end - b.first, b.records))
                b.records.clear();
        }
        return true;
    }
    // The `count` records from `first`, or nullptr when they were not read.
    const IndexPositionRecord* find(std::int64_t first, std::int64_t count) const {
        // upper_bound gives the first block starting after `first`, so the block before it is the
        // only one that can hold the range; the range must also end within the records actually
        // read.
        auto it = std::upper_bound(blocks_.begin(), blocks_.end(), first,
                                   [](std::int64_t v, const Block& b) { return v < b.first; });
        if (it == blocks_.begin()) return nullptr;
        --it;
        if (first + count > it->first + std::int64_t(it->records.size())) return nullptr;
        return it->records.data() + (first - it->first);
    }

private:
    struct Block {
        std::int64_t first, end;
        std::vector<IndexPositionRecord> records;
    };
    std::vector<Block> blocks_;
};

bool validPosition(const IndexPositionRecord& p) {
    // The same checks ExpandHits makes: a flag of 0 or 1, and a token start from 1 to INT32_MAX.
    return p.FirstLineFlag <= 1 && p.TokenStart >= 1 &&
           p.TokenStart <= std::uint32_t(std::numeric_limits<std::int32_t>::max());
}

// ExpandHits over positions already read.
bool expandFrom(const PositionBlocks& blocks, SearchResultRecord& result) {
    // As in ExpandHits, a run missing from the blocks, or any invalid record, empties the result.
    const DynOneIdxRecordArray hits = std::move(result.Hits);
    result.Hits.clear();
    for (const OneIdxRecord& h : hits) {
        const IndexPositionRecord* p =
            h.TokenStart >= 0 && h.RunCount > 0 ? blocks.find(h.TokenStart, h.RunCount) : nullptr;
        if (!p) {
            result.Hits.clear();
            return false;
        }
        for (std::int32_t k = 0; k < h.RunCount; ++k) {
            if (!validPosition(p[k])) {
                result.Hits.clear();
                return false;
            }
            OneIdxRecord o = h;
            o.TokenStart = std::int32_t(p[k].TokenStart);
            o.FirstLineFlag = p[k].FirstLineFlag;
            o.TokenLength = p[k].TokenLength;
            result.Hits.push_back(o);
        }
    }
    return true;
}

} // namespace

SearchOutcome RunSearch(const SearchRequest& request, SearchProgress& progress,
                        const std::atomic<bool>& cancel) {
    DynWideStrArray words = request.SearchWords;
    PrepareQueryWords(words, request.DictionaryCodePage, request.PartCodePage);
    SearchOutcome outcome = SearchIndexes(words, request.SearchIndexFiles, progress, cancel);
    if (outcome.Cancelled) return outcome;
    SearchResultsArray kept;
    kept.reserve(outcome.Results.size());
    // Results come grouped by index file: expand each file's results from one reading of its positions.
    for (std::size_t begin = 0; begin < outcome.Results.size();) {
        std::size_t end = begin;
        // SearchIndexes appends each file's results together, so one scan finds the end of the
        // group.
        while (end < outcome.Results.size() &&
               outcome.Results[end].IndexFileNumber == outcome.Results[begin].IndexFileNumber)
            ++end;
        // Cancel is checked once per file group, and a cancel discards every result.
        if (cancel.load(std::memory_order_relaxed)) {
            outcome.Cancelled = true;
            outcome.Results.clear();
            return outcome;
        }
        // The 1-based file number indexes the request's files, and a number out of range drops the
        // group.
        const std::size_t f = size_t(outcome.Results[begin].IndexFileNumber) - 1;
        if (f < request.SearchIndexFiles.size()) {
            const SearchIndexFile& file = request.SearchIndexFiles[f];
            IndexFileReader reader(file.Path);
            PositionBlocks blocks;
            // When the position file cannot be opened, every result of this file is dropped.
            if (reader.openPositions()) {
                SearchResultsArray group(
                    std::make_move_iterator(outcome.Results.begin() + std::ptrdiff_t(begin)),
                    std::make_move_iterator(outcome.Results.begin() + std::ptrdiff_t(end)));
                blocks.load(reader, group);
                for (SearchResultRecord& r : group) {
                    // A result whose hits cannot be read is dropped.
                    if (!expandFrom(blocks, r) || r.Hits.empty()) continue;
                    // A file searched for any part (PartId -1) takes the part of the result's
                    // first hit.
                    r.PartId = file.PartId >= 0 ? file.PartId : r.Hits.front().PartId;
                    kept.push_back(std::move(r));
                }
            }
        }
        begin = end;
    }
    outcome.Results = std::move(kept);
    return outcome;
}
