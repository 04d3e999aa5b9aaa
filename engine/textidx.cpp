/*
 * Builds and searches the full-text index of a dictionary part. The tokenizer walks the part's
 * descrambled articles one after another and yields folded words with their entry ordinal, line
 * kind and byte position. BuildIndex turns these into ".TMP" records, sorts them through a run
 * spiller and sweeps the sorted stream with a grouper that writes the ".tib", ".ID2" and ".ID3"
 * files; it publishes them by rename only once all three are complete. The search folds query
 * words with the same function, intersects the entries each word's runs name, one index file at a
 * time, and then expands the kept runs into per-occurrence hits.
 */
#include "engine/textidx.h"

#include "engine/dicttables.h"
#include "engine/filecase.h"
#include "foundation/AlphaCnv.h"
#include "foundation/BlkFiles.h"
#include "foundation/codepages.h"
#include "foundation/numbers.h"
#include "foundation/password.h"
#include "foundation/widetext.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <tuple>
#include <unordered_map>

// =============================================================================================
// Tokenizer

namespace {

constexpr std::int32_t LangAzeriLatin = 1068;

// Byte classes of the scanner: bytes that separate words, and the same plus the line end.
struct ByteClasses {
    // Bytes passed over between words: 0..31 except byte 1, which starts a tag, and byte 13, which
    // ends a line; the token loop handles those two itself.
    bool skip[256]{};
    // What ends a word outside brackets: every skip byte plus byte 13. Byte 1 is tested on its own
    // in the word loop, so it ends a word even inside brackets.
    bool end[256]{};
    constexpr ByteClasses() {
        for (int b = 0; b <= 31; ++b)
            if (b != 1 && b != 13) skip[b] = true;
        for (int b : {32, 33, 40, 41, 44, 45, 46, 58, 59, 61, 63, 91, 93, 126})
            skip[b] = true;
        for (int b = 0; b < 256; ++b)
            end[b] = skip[b];
        end[13] = true;
    }
};
// Filled at compile time, so each scanner test is one array lookup per byte.
constexpr ByteClasses kClasses;

// Scanner positions are 1-based: position 1 reads the first byte. The caller keeps position within
// 1..size.
inline std::uint8_t at(const QByteArray& text, std::int32_t position) {
    return static_cast<std::uint8_t>(text.constData()[position - 1]);
}

// The code page the text of the style in force is in: a style of language 0 holds transcription.
std::int32_t textCodePage(const SubVoclEntryRecord& st) {
    // Code page 0 gets neither the 1251 nor the 1254 rule in FoldIndexWord; it is only decoded and
    // uppercased.
    return st.LCID == 0 ? 0 : st.CodePage;
}

} // namespace

// Code page 1251 is first passed through FoldYo and 1254 through LatCaseMode mode 2. The bytes are
// then decoded to UTF-16 and, except for 1254, every unit is uppercased one by one. Query words go
// through the same function, so a query and the indexed text meet in the same folded form.
QString FoldIndexWord(QByteArray word, std::int32_t codePage) {
    if (codePage == 1251)
        word = FoldYo(word);
    else if (codePage == 1254)
        word = LatCaseMode(word, 2);
    QString wide = DecodeText(word, std::uint16_t(codePage));
    // 1254 keeps whatever LatCaseMode produced, with no per-unit uppercase.
    if (codePage != 1254) {
        QChar* u = wide.data();
        for (qsizetype i = 0, n = wide.size(); i < n; ++i)
            u[i] = QChar(QChar::toUpper(u[i].unicode()));
    }
    return wide;
}

// Steps st.Position past separators, tags and line ends to the next word and returns it folded,
// with its 1-based start, its byte length and its line flag. Returns false once the text is used
// up. Tags met on the way change the style in st through ApplyIndexTag, and each byte 13 raises
// st.Line, so st must persist between calls for one article.
bool NextToken(SubVoclEntryRecord& st, std::uint8_t& FirstLineFlag, QString& Word, std::int32_t& TokenStart,
               std::int32_t& TokenLength) {
    // Capped 8 below the int32 maximum, which leaves headroom for the 32-bit Position to step past
    // len without overflow.
    const std::int32_t len =
        std::int32_t(std::min<qsizetype>(st.Text.size(), std::numeric_limits<std::int32_t>::max() - 8));
    while (st.Position <= len) {
        while (st.Position <= len && kClasses.skip[at(st.Text, st.Position)])
            ++st.Position;
        if (st.Position > len) return false;
        const std::uint8_t b = at(st.Text, st.Position);
        // A tag is TagSize bytes from byte 1; a tag cut off by the end of the text is zero-filled.
        // The full TagSize is skipped even when that lands past len, which simply ends the
        // article.
        if (b == 1) {
            char tag[TagSize] = {};
            for (int k = 0; k < TagSize; ++k)
                if (st.Position + k <= len) tag[k] = char(at(st.Text, st.Position + k));
            ApplyIndexTag(st, tag);
            st.Position += TagSize;
            continue;
        }
        // Lines are counted from 1, the headword line; the count decides FirstLineFlag below.
        if (b == 13) {
            ++st.Position;
            ++st.Line;
            continue;
        }
        // A word: inside brackets separators and line ends belong to it; only a tag ends it there.
        const std::int32_t start = st.Position;
        // depth counts open brackets. While it is positive, separators and line ends do not end
        // the word, but byte 1 still does.
        std::int64_t depth = 0;
        bool bracket = false;
        while (st.Position <= len) {
            const std::uint8_t c = at(st.Text, st.Position);
            if (c == '(') {
                ++depth;
                bracket = true;
            }
            if (c == 1) break;
            if (depth == 0 && kClasses.end[c]) break;
            // Depth rises before the end test and falls after it, so neither bracket byte ever
            // ends the word, whichever class it is in.
            if (c == ')') --depth;
            ++st.Position;
        }
        // A word that runs to the very end of the article is returned like any other.
        TokenLength = st.Position - start;
        const std::uint8_t first = at(st.Text, start);
        // A word that starts with a digit is dropped; Position already stands past it, so the loop
        // moves on.
        if (first >= '0' && first <= '9') continue;
        // The article text is rewritten in place: the bracketed parts become padding and Position
        // goes back to the start. Example: 'ab(cd)ef' is returned now as 'abcdef', and the text
        // then reads 'abef' plus four spaces, giving 'abef' at the next call. Both calls report
        // the same TokenStart; the first keeps the original length, here 8.
        if (bracket) {
            // The word with the bracketed text now, the word without it at the next call.
            st.Position = start;
            // mid takes 0-based indexes, hence start - 1.
            QByteArray raw = st.Text.mid(start - 1, TokenLength);
            QByteArray outer;
            std::int64_t d = 0;
            for (char ch : raw) {
                if (ch == '(') ++d;
                if (d == 0) outer.append(ch);
                if (ch == ')' && d > 0) --d;
            }
            char* t = st.Text.data() + (start - 1);
            std::memcpy(t, outer.constData(), size_t(outer.size()));
            std::memset(t + outer.size(), ' ', size_t(raw.size() - outer.size()));
            raw.removeIf([](char ch) { return ch == '(' || ch == ')'; });
            Word = FoldIndexWord(raw, textCodePage(st));
        } else {
            // The bytes in place: the fold copies them only where it changes them.
            Word = FoldIndexWord(QByteArray::fromRawData(st.Text.constData() + (start - 1), TokenLength),
                                 textCodePage(st));
        }
        TokenStart = start;
        FirstLineFlag = st.Line == 1 ? 0 : 1;
        return true;
    }
    return false;
}

ArticleTokenizer::ArticleTokenizer(const IndexBuildRequest& request) : request_(request) {}

ArticleTokenizer::~ArticleTokenizer() = default;

// Resets the walk for one job. EntryIndex -1 and an empty text make the first NextIndexWord load
// article 0. EntryCount is the article count clamped to int32; BuildIndex sizes its progress range
// from it.
void ArticleTokenizer::BeginDictionary(IndexingInternalRecord& job) {
    const std::size_t n = request_.Articles.size();
    job.EntryCount =
        std::int32_t(std::min<std::size_t>(n, std::size_t(std::numeric_limits<std::int32_t>::max())));
    // The walk and the style start afresh for every job.
    state_ = SubVoclEntryRecord{};
    state_.Text.clear();
    state_.Position = 1;
    state_.EntryIndex = -1;
    state_.EntryOrdinal = 0;
    state_.Style = 0;
    state_.LCID = 0;
    state_.CodePage = 0;
    state_.Line = 1;
    state_.PartId = std::uint8_t(job.PartId);
    // Data prepared elsewhere may differ from the expected names in case.
    articles_.openRead(filecase::ResolveFileCase(request_.ArticleFile));
    // The part file's size bounds every article read through ArticleFileOffset.
    fileSize_ = articles_.size();
}

// Reads and descrambles one article. The buffer is allocated only after the offset check, and a
// short read gives an empty article rather than a partial one.
QByteArray ArticleTokenizer::readArticle(const IndexArticle& a) {
    // An article that does not lie inside the part file reads as empty.
    const std::int64_t offset = ArticleFileOffset(a.ArticleOffset, a.ArticleLength, fileSize_);
    if (!articles_.isOpen() || offset < 0) return {};
    QByteArray text(a.ArticleLength, Qt::Uninitialized);
    if (!articles_.readAt(offset, text.data(), size_t(text.size()))) return {};
    XorBuffer(text, DictionaryKey);
    return text;
}

// Loads the next article whenever the current text is used up, and returns its next word whose
// style is not excluded; false once every article has been walked. Entry ordinals are 1-based and
// count every article, empty or unreadable ones too, so ordinal n is always article n − 1 of the
// request.
bool ArticleTokenizer::NextIndexWord(IndexingInternalRecord& job, IndexWordInfo& word) {
    for (;;) {
        // True both at the start (empty text, Position 1) and after NextToken has run out, so one
        // test covers both.
        if (state_.Position > state_.Text.size()) {
            const std::int64_t next = std::int64_t(state_.EntryIndex) + 1;
            // The int32 limit keeps EntryIndex and EntryOrdinal from overflowing.
            if (next >= std::int64_t(request_.Articles.size()) ||
                next > std::numeric_limits<std::int32_t>::max() - 1)
                return false;
            state_.EntryIndex = std::int32_t(next);
            state_.PartId = std::uint8_t(job.PartId);
            ++state_.EntryOrdinal;
            job.CurrentEntry = state_.EntryOrdinal;
            state_.Text = readArticle(request_.Articles[size_t(next)]);
            state_.Line = 1;
            state_.Position = 1;
        }
        // A false result means this article holds no more words; the loop then loads the next one.
        if (!NextToken(state_, word.FirstLineFlag, word.Word, word.TokenStart, word.TokenLength)) continue;
        const auto& ex = request_.ExcludedStyles;
        // The style tested is the one in force once NextToken has applied the tags before the
        // word; words in an excluded style are dropped.
        if (std::find(ex.begin(), ex.end(), std::int32_t(state_.Style)) != ex.end()) continue;
        word.EntryOrdinal = state_.EntryOrdinal;
        word.PartId = state_.PartId;
        return true;
    }
}

// The routines capture `this`, so the tokenizer must outlive every call to them, as BuildPartIndex
// ensures.
IndexInputRoutines ArticleTokenizer::Routines() {
    IndexInputRoutines r;
    r.OnBeginDictionary = [this](IndexingInternalRecord& job) { BeginDictionary(job); };
    r.OnNextIndexWord = [this](IndexingInternalRecord& job, IndexWordInfo& w) {
        return NextIndexWord(job, w);
    };
    return r;
}

// =============================================================================================
// Index build

namespace {

// Cuts the extension only when the last dot lies after the last slash: 'dir.x/file' keeps its
// whole name, while 'dir/a.tib' becomes 'dir/a'.
QString baseOf(const QString& indexFile) {
    const qsizetype slash = indexFile.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = indexFile.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? indexFile.left(dot) : indexFile;
}

// QFileInfo reports 0 for a missing file.
std::int64_t fileSize(const QString& path) {
    return QFileInfo(path).size();
}

// Removes the listed files when it goes out of scope, unless they were handed over.
class TempFiles {
public:
    // Every file still listed is removed, whether the build ended in success, failure,
    // cancellation or an exception.
    ~TempFiles() {
        for (const QString& f : files_)
            QFile::remove(f);
    }
    void add(const QString& f) { files_.append(f); }
    // Called after each rename into place, so a later failure removes only the files not yet
    // published.
    void release(const QString& f) { files_.removeAll(f); }

private:
    QStringList files_;
};

// The grouping pass over the sorted occurrences: ".tib", ".ID2" and ".ID3" in one sweep.
class Grouper {
public:
    // Records must arrive in the byte order of whole ".TMP" records, so that equal words, and
    // within them equal entries and line kinds, are adjacent.
    Grouper(BlockFile& tib, BlockFile& id2, BlockFile& id3) : tib_(tib), id2_(id2), id3_(id3) {}

    // Throws BlkIoError on a write failure; false when a count no longer fits its field.
    bool add(const char* r) {
        // A new word (or the very first record) closes the previous word, which also writes its
        // last run and last occurrence. It then starts a word record whose first ".ID2" number is
        // the count of ".ID2" records written so far.
        if (!hasPrev_ || std::memcmp(r, prev_, IndexWordBytes) != 0) {
            if (hasPrev_ && !closeWord()) return false;
            pending_ = IndexWordRecord{};
            std::memcpy(pending_.Word.data(), r, IndexWordBytes);
            pending_.FirstLineFlag = std::uint8_t(r[64]);
            pending_.FirstEntryRecord = std::uint32_t(id2Count_);
            pending_.PartId = std::uint8_t(r[71]);
            wordRuns_ = 0;
            runCount_ = 0;
        } else if (std::memcmp(r + 64, prev_ + 64, 1) != 0 || std::memcmp(r + 67, prev_ + 67, 4) != 0) {
            // Another entry, or the same entry's other kind of line: a new run.
            if (!closeRun()) return false;
        } else {
            // Same word, entry and line kind: the previous occurrence is written now. Each
            // occurrence is written one record late, once its successor shows whether it ends a
            // run.
            if (!writeOccurrence()) return false;
        }
        // runCount_ includes the current record, which becomes prev_ and is written later.
        ++runCount_;
        std::memcpy(prev_, r, IndexTmpRecordSize);
        hasPrev_ = true;
        return true;
    }
    // Writes the pending word; with no records at all nothing is written, and the three files stay
    // empty.
    bool finish() { return !hasPrev_ || closeWord(); }

    std::int64_t words() const { return words_; }
    std::int64_t entryRecords() const { return id2Count_; }

private:
    // Record numbers are stored in 32-bit fields, so the ".ID2" and ".ID3" counts stop at the
    // uint32 maximum; reaching it makes add return false.
    static constexpr std::int64_t MaxRecordNumber = std::numeric_limits<std::uint32_t>::max();

    // Writes prev_ as one ".ID3" record, with its token start read back from big-endian and its
    // one-byte length.
    bool writeOccurrence() {
        if (id3Count_ >= MaxRecordNumber) return false;
        IndexPositionRecord p;
        p.FirstLineFlag = std::uint8_t(prev_[64]);
        p.TokenStart = bytes::be32(prev_ + 72);
        p.TokenLength = TmpRecordShortLength(prev_);
        char buf[IndexPositionRecordSize];
        EncodePositionRecord(p, buf);
        BlkWrite(id3_, buf);
        ++id3Count_;
        return true;
    }
    bool closeRun() {
        if (!writeOccurrence()) return false;
        if (id2Count_ >= MaxRecordNumber) return false;
        IndexEntryRecord e;
        e.EntryOrdinal = bytes::be32(prev_ + 67);
        // The run's occurrences are the last runCount_ written. Example: three records of one run,
        // the first of the file, leave id3Count_ at 3 after this run's last write, so the run
        // starts at record 3 − 3 = 0.
        e.FirstPositionRecord = std::uint32_t(id3Count_ - runCount_);
        // Counts above 65535 saturate; readers derive the true count from the next ".ID2" record
        // or the ".ID3" size.
        e.PositionRecordCount = SaturateCount(std::uint64_t(runCount_));
        e.PartId = std::uint8_t(prev_[71]);
        char buf[IndexEntryRecordSize];
        EncodeEntryRecord(e, buf);
        BlkWrite(id2_, buf);
        ++id2Count_;
        ++wordRuns_;
        runCount_ = 0;
        return true;
    }
    bool closeWord() {
        if (!closeRun()) return false;
        // The number of runs per word saturates the same way.
        pending_.EntryRecordCount = SaturateCount(std::uint64_t(wordRuns_));
        char buf[IndexWordRecordSize];
        EncodeWordRecord(pending_, buf);
        BlkWrite(tib_, buf);
        ++words_;
        return true;
    }

    BlockFile& tib_;
    BlockFile& id2_;
    BlockFile& id3_;
    // The previous whole record: its word, flag and entry decide the run and word boundaries, and
    // it is what the next write emits.
    char prev_[IndexTmpRecordSize]{};
    bool hasPrev_ = false;
    IndexWordRecord pending_;
    std::int64_t runCount_ = 0;
    std::int64_t wordRuns_ = 0;
    std::int64_t id2Count_ = 0;
    std::int64_t id3Count_ = 0;
    std::int64_t words_ = 0;
};

// Rounds to nearest by adding half of c: 5·10/4 = 12.5 gives 13. c ≤ 0 gives 0, so a build with no
// tokens shows no grouping progress.
std::int32_t mulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
    if (c <= 0) return 0;
    return std::int32_t((a * b + c / 2) / c);
}

} // namespace

// Runs one build in three phases that share the progress range in thirds: tokenizing into sorted
// runs, merging and grouping into three ".new" files, then publishing them by rename. The job is
// taken by value; the routines update this copy, which is returned in the result. Every failure or
// cancellation returns before anything is published, and temps then removes the temporary and
// ".new" files.
IndexBuildResult BuildIndex(IndexingInternalRecord job, const IndexInputRoutines& input,
                            IndexProgress& progress, const std::atomic<bool>& cancel,
                            std::size_t sortBudget) {
    IndexBuildResult result;
    progress.IndexSortPhase = false;
    progress.IndexProgressPos = 0;
    // Without routines or a target name nothing is done, and the status keeps its default.
    if (!input.OnBeginDictionary || !input.OnNextIndexWord || job.IndexFile.isEmpty()) {
        result.Job = job;
        return result;
    }
    input.OnBeginDictionary(job);
    // Three steps per entry, clamped to int32: 1000 entries give a maximum of 3000 and a third of
    // 1000.
    const std::int64_t max = std::clamp<std::int64_t>(3 * std::int64_t(job.EntryCount), 0,
                                                      std::numeric_limits<std::int32_t>::max());
    progress.IndexProgressMax = std::int32_t(max);
    const std::int32_t third = std::int32_t(max / 3);

    const QString base = baseOf(job.IndexFile);
    // The temporary file takes the index's base name: 'X.tib' sorts through 'X.TMP'.
    const QString tmp = base + QStringLiteral(".TMP");
    const QString tibFinal = job.IndexFile;
    const QString id2Final = IndexFileReader::EntryFileName(job.IndexFile);
    const QString id3Final = IndexFileReader::PositionFileName(job.IndexFile);
    // The new files are written beside the final ones, so any earlier index stays in place until
    // publishing.
    const QString tibNew = tibFinal + QStringLiteral(".new");
    const QString id2New = id2Final + QStringLiteral(".new");
    const QString id3New = id3Final + QStringLiteral(".new");
    TempFiles temps;
    for (const QString& f : {tmp, tibNew, id2New, id3New})
        temps.add(f);

    // Every exit goes through finish, which copies the job's final state into the result and ends
    // the sort phase of the progress unless the build is done.
    auto finish = [&](IndexBuildStatus status) {
        result.Status = status;
        result.Job = job;
        if (status != IndexBuildStatus::Done) progress.IndexSortPhase = false;
        return result;
    };
    auto stopped = [&] { return cancel.load(std::memory_order_relaxed); };

    QElapsedTimer clock;
    clock.start();
    // Occurrences: gathered in blocks of the sort budget, each block sorted in memory and written to
    // the temporary file as one sorted run when it is full. The runs are merged straight into the
    // grouping pass, so every occurrence is written once and read once (and neither when the part's
    // occurrences fit in one block).
    fsorting::RunSpiller spiller(tmp, IndexTmpRecordSize, sortBudget, &cancel);
    if (!spiller.Open()) return finish(IndexBuildStatus::Failed);
    {
        IndexWordInfo w;
        unsigned char rec[IndexTmpRecordSize];
        IndexTmpRecord r;
        // Each occurrence becomes one 79-byte ".TMP" record. Negative token lengths are taken as
        // 0, and EncodeTmpRecord caps long ones.
        while (input.OnNextIndexWord(job, w)) {
            if (stopped()) return finish(IndexBuildStatus::Cancelled);
            ++result.TokenCount;
            // In this phase progress is the current entry ordinal, from 1 up to EntryCount: the
            // first third of the range.
            progress.IndexProgressPos.store(job.CurrentEntry, std::memory_order_relaxed);
            r.Word = MakeIndexWord(w.Word);
            r.FirstLineFlag = w.FirstLineFlag;
            r.EntryOrdinal = std::uint32_t(w.EntryOrdinal);
            r.PartId = w.PartId;
            r.TokenStart = std::uint32_t(w.TokenStart);
            r.TokenLength = std::uint32_t(std::max<std::int32_t>(w.TokenLength, 0));
            EncodeTmpRecord(r, reinterpret_cast<char*>(rec));
            // A failed Add counts as a cancellation if the flag is set by then, and as a failure
            // otherwise.
            if (!spiller.Add(rec))
                return finish(stopped() ? IndexBuildStatus::Cancelled : IndexBuildStatus::Failed);
        }
    }
    if (stopped()) return finish(IndexBuildStatus::Cancelled);
    result.TokenizeSeconds = double(clock.nsecsElapsed()) / 1e9;

    // Merge, and group the sorted occurrences into the three files as the merge delivers them.
    progress.IndexProgressPos = third;
    progress.IndexSortDelay = 1;
    progress.IndexSortTicks = 0;
    progress.IndexSortLow = third;
    progress.IndexSortHigh = 2 * third;
    progress.IndexSortPos = third;
    progress.IndexSortStep = third / 20 > 0 ? third / 20 : 1;
    progress.IndexSortPhase = true;
    clock.restart();
    bool grouped = false;
    bool groupFailed = false;
    try {
        // Write failures of these files surface as BlkIoError and are caught below.
        BlockFile tib, id2, id3;
        BlkInit(tib, 65000, IndexWordRecordSize);
        BlkInit(id2, 65000, IndexEntryRecordSize);
        BlkInit(id3, 65000, IndexPositionRecordSize);
        BlkAssign(tib, tibNew);
        BlkAssign(id2, id2New);
        BlkAssign(id3, id3New);
        BlkRewrite(tib);
        BlkRewrite(id2);
        BlkRewrite(id3);
        Grouper grouper(tib, id2, id3);
        std::int64_t done = 0;
        bool first = true;
        const std::int64_t total = result.TokenCount;
        // The callback receives the merged records in sorted order, batch by batch, and returning
        // false stops the merge. Its first call marks the end of sorting and the start of
        // grouping.
        const bool sorted = spiller.Finish([&](const unsigned char* records, std::size_t count) {
            if (first) {
                first = false;
                result.SortSeconds = double(clock.nsecsElapsed()) / 1e9;
                clock.restart();
                progress.IndexSortPhase = false;
                progress.IndexProgressPos = 2 * third;
            }
            // A BlkIoError from the grouper is caught inside the callback and turned into a stop,
            // with groupFailed set.
            try {
                for (std::size_t i = 0; i < count; ++i)
                    if (!grouper.add(reinterpret_cast<const char*>(records) + i * IndexTmpRecordSize)) {
                        groupFailed = true;
                        return false;
                    }
            } catch (const BlkIoError&) {
                groupFailed = true;
                return false;
            }
            done += std::int64_t(count);
            // Grouping fills the last third in proportion to the records done: with a third of
            // 1000 and half the records grouped, the position is 2000 + 500.
            progress.IndexProgressPos.store(2 * third + mulDiv(done, third, total),
                                            std::memory_order_relaxed);
            return !stopped();
        });
        result.Sort = spiller.stats();
        // With no occurrences the callback never runs, so the sort time is taken here.
        if (first) {
            result.SortSeconds = double(clock.nsecsElapsed()) / 1e9;
            clock.restart();
        }
        progress.IndexSortPhase = false;
        // The files are closed only when the whole stream is grouped and the last word is written;
        // otherwise they remain temporaries and are removed.
        if (sorted && !groupFailed && grouper.finish()) {
            BlkClose(tib);
            BlkClose(id2);
            BlkClose(id3);
            grouped = true;
        }
        // The counts are reported even when grouping fails.
        result.WordCount = grouper.words();
        result.EntryRecords = grouper.entryRecords();
    } catch (const BlkIoError&) {
        grouped = false;
    }
    if (stopped()) return finish(IndexBuildStatus::Cancelled);
    if (!grouped) return finish(IndexBuildStatus::Failed);
    result.GroupSeconds = double(clock.nsecsElapsed()) / 1e9;
    // The reported peak adds the spiller's largest run bytes to the size of the three new files.
    const std::int64_t indexBytes = fileSize(tibNew) + fileSize(id2New) + fileSize(id3New);
    result.PeakTempBytes = std::max<std::int64_t>(result.Sort.peakRunBytes, 0) + indexBytes;

    // Publish: the old main file goes first, so that no mix of old and new files ever counts as an
    // index; the main file comes last, so that its presence means the index is complete.
    if (!RawFile::syncFile(id2New) || !RawFile::syncFile(id3New) || !RawFile::syncFile(tibNew))
        return finish(IndexBuildStatus::Failed);
    // With the old main file gone first, a stop between the renames leaves no ".tib", and
    // IndexFilesExist then reports no index.
    if (QFile::exists(tibFinal) && !QFile::remove(tibFinal)) return finish(IndexBuildStatus::Failed);
    if (!RawFile::renameOver(id2New, id2Final)) return finish(IndexBuildStatus::Failed);
    temps.release(id2New);
    if (!RawFile::renameOver(id3New, id3Final)) return finish(IndexBuildStatus::Failed);
    temps.release(id3New);
    if (!RawFile::renameOver(tibNew, tibFinal)) return finish(IndexBuildStatus::Failed);
    temps.release(tibNew);
    // The folder is synced so that the renames themselves persist.
    RawFile::syncFolder(QFileInfo(tibFinal).absolutePath());
    progress.IndexProgressPos = progress.IndexProgressMax.load();
    return finish(IndexBuildStatus::Done); // the ".TMP" goes with the other temporaries
}

// The tokenizer lives for the whole build, since its routines call back into it.
IndexBuildResult BuildPartIndex(const IndexBuildRequest& request, IndexProgress& progress,
                                const std::atomic<bool>& cancel) {
    ArticleTokenizer tokenizer(request);
    return BuildIndex(request.Job, tokenizer.Routines(), progress, cancel, request.SortBudget);
}

// Empty when the descriptor's base name is not a safe file name. Otherwise base 'EN' and part 7
// give 'DICT/INDEX/EN007.tib' under the system folder, in the case found on disk.
QString IndexFileName(const QString& mainSystemDir, const DictionaryDescriptor& descriptor,
                      const SubVoclHeader& partHeader) {
    const QByteArray base = descriptor.baseNameText();
    if (!IsSafeBaseName(base)) return {};
    // The folders (and an index written before) may be named in another case.
    return filecase::WritablePath(mainSystemDir + QStringLiteral("DICT/INDEX/") + QString::fromLatin1(base) +
                                  IntToStrZero(partHeader.PartId(), 3) + QStringLiteral(".tib"));
}

// All three files must exist as regular files. The main file alone is not enough, even though a
// build renames it last.
bool IndexFilesExist(const QString& tibPath) {
    auto isFile = [](const QString& path) { return QFileInfo(filecase::ResolveFileCase(path)).isFile(); };
    return !tibPath.isEmpty() && isFile(tibPath) && isFile(IndexFileReader::EntryFileName(tibPath)) &&
           isFile(IndexFileReader::PositionFileName(tibPath));
}

// Collects the article locations of one part from the word index file. The records after the
// header are read as one block, descrambled and filtered by part id. False, with out empty, when
// the file cannot be opened or read.
bool ReadPartArticles(const QString& wifPath, int partId, std::vector<IndexArticle>& out) {
    out.clear();
    QFile f(filecase::ResolveFileCase(wifPath));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const qint64 size = f.size();
    const qint64 n = size / WordEntrySize; // the header is shorter than one record
    if (size < WordIndexHeaderSize || !f.seek(WordIndexHeaderSize)) return false;
    const qint64 blockBytes = n * WordEntrySize;
    if (WordIndexHeaderSize + blockBytes > size) return false;
    QByteArray block = f.read(blockBytes);
    if (block.size() != blockBytes) return false;
    XorBuffer(block, DictionaryKey);
    WordEntry e;
    for (qint64 i = 0; i < n; ++i) {
        std::memcpy(e.raw.data(), block.constData() + i * WordEntrySize, WordEntrySize);
        // Only this part's entries are kept, in file order, so position n in out is the article
        // the tokenizer numbers n + 1.
        if (e.PartId() != partId) continue;
        out.push_back({e.ArticleOffset(), e.ArticleLength()});
    }
    return true;
}

// =============================================================================================
// Search

namespace {

// The fallback for a query word that neither code page can encode: a per-unit uppercase only.
QString wideUpper(QString s) {
    QChar* u = s.data();
    for (qsizetype i = 0, n = s.size(); i < n; ++i)
        u[i] = QChar(QChar::toUpper(u[i].unicode()));
    return s;
}

// A hit before expansion: one ".ID2" run.
struct Hit {
    std::uint32_t EntryOrdinal;
    // The run's ".ID3" location; it travels in a result's TokenStart and RunCount until expansion.
    std::uint32_t FirstPosition;
    std::int64_t PositionCount;
    std::uint8_t PartId;
};

// Entries with the hits that matched them: the search's bookkeeping. One key per entry, in
// ascending entry order; a key's hits lie in `hits` from `offset` on. Keys order by entry, then
// variant, then their hit numbers (a shorter list that is a prefix of a longer one first).
struct HitKey {
    std::uint32_t EntryOrdinal;
    // 1-based number of the query word's spelling that matched, among the space-separated variants
    // PrepareQueryWords produces.
    std::int32_t Variant;
    // Start of this key's slice of `hits`, whose values index FileSearch::hits().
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

// Sorts the hits, then starts a key at each new entry; that key keeps the variant of the entry's
// first sorted hit, its lowest. Example: (5,2,7), (3,1,4), (5,1,9) sort to 3/1/4, 5/1/9, 5/2/7 and
// give key 3 with hit 4, and key 5, variant 1, with hits 9 and 7.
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
    return std::lexicographical_compare(ha, ha + a.Count, hb, hb + b.Count);
}

// The entries in both lists, each with the hits of both: the smaller key first, the other's hits
// after its own.
KeyList intersectKeys(const KeyList& earlier, const KeyList& current) {
    KeyList out;
    std::size_t i = 0, j = 0;
    // Both key lists ascend by entry, so one merge-like pass finds the common entries in linear
    // time.
    while (i < earlier.keys.size() && j < current.keys.size()) {
        const HitKey& a = earlier.keys[i];
        const HitKey& b = current.keys[j];
        if (a.EntryOrdinal < b.EntryOrdinal) {
            ++i;
        } else if (b.EntryOrdinal < a.EntryOrdinal) {
            ++j;
        } else {
            // On equal keys the earlier list goes first. The merged key takes the variant of the
            // key that goes first, and its hit list is the two slices joined.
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
    // A non-negative entry count gives a dense vector indexed by ordinal 0..count. A negative
    // count means it is unknown, and the counters then live in a hash map.
    explicit EntryCounters(std::int32_t entryCount) {
        if (entryCount >= 0) dense_.assign(size_t(entryCount) + 1, 0);
        bounded_ = entryCount >= 0;
        limit_ = entryCount;
    }
    // Whether an entry ordinal can belong to the part.
    bool valid(std::uint32_t ordinal) const {
        // Ordinal 0 and ordinals beyond int32 are never entries; with a known count, neither is
        // any ordinal above it.
        if (ordinal < 1 || ordinal > std::uint32_t(std::numeric_limits<std::int32_t>::max())) return false;
        return !bounded_ || std::int64_t(ordinal) <= limit_;
    }
    // Precondition: valid(ordinal). The dense vector holds exactly count + 1 slots.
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
        // The lookup goes by index word, so only the first 32 units count: longer spellings that
        // share them find the same record.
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
            int& c = counters_[r.EntryOrdinal];
            // The counters carry the AND of the query words, each counter being the number of
            // leading words its entry has matched. For wordNumber 1, an entry at 0 missed word 0
            // and is skipped, one at 1 moves to 2, and one already at 2, matched by an earlier
            // variant of this word, still adds its hit.
            if (c < wordNumber) continue; // it missed an earlier word
            if (c == wordNumber) c = wordNumber + 1;
            // hits_ grows across all words and variants of this file, so a hit number stays valid
            // in every key list.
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

// Negative values become 0 and larger ones the int32 maximum.
std::int32_t clampInt(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

// Splits on spaces: the rest is trimmed with WideTrim after each word, so runs of spaces give no
// empty words between. With noDuplicates a word already taken is dropped, so 'a b a' gives 'a' and
// 'b'. A blank text gives one empty word.
DynWideStrArray SplitWords(const QString& text, bool noDuplicates) {
    DynWideStrArray words;
    QString rest = WideTrim(text);
    // Taken words, each framed by spaces, so the test below matches whole words only.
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

// Rewrites each query word into the spellings the index stores: the word encoded in the part's and
// in the dictionary's code page, each folded with FoldIndexWord. Two different results become one
// space-separated pair, which SearchIndexes looks up as variants. A word that neither code page
// encodes without '?' is only uppercased. '?' marks in the query come back at their unit
// positions.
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
        if (pUsable) {
            const QString vp = FoldIndexWord(p, cpp);
            if (dUsable) {
                putMarks(d);
                const QString vd = FoldIndexWord(d, cpd);
                // Equal folds give one variant; otherwise the part's spelling comes first, as
                // variant 1.
                word = vp == vd ? vp : vp + QLatin1Char(' ') + vd;
            } else {
                word = vp;
            }
        } else if (dUsable) {
            word = FoldIndexWord(d, cpd);
        } else {
            word = wideUpper(word);
        }
        for (qsizetype m : marks)
            if (m < word.size()) word[m] = QLatin1Char('?');
    }
}

// Exact locale ids are tried first, for languages written in two scripts; then the primary
// language in the low ten bits. Any other language falls back to the system's code page.
std::int32_t PartCodePageOfLCID(std::int32_t lcid) {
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

// Searches each index file on its own. For every query word each variant is looked up, the matches
// are merged per entry and intersected with the entries that matched all earlier words. Each entry
// left after the last word gives one result, whose hits still name ".ID3" runs (TokenStart the
// first record, RunCount the length). Files that cannot be opened find nothing, and a cancel
// returns no results.
SearchOutcome SearchIndexes(const DynWideStrArray& words, const std::vector<SearchIndexFile>& indexFiles,
                            SearchProgress& progress, const std::atomic<bool>& cancel) {
    SearchOutcome outcome;
    progress.SearchProgressDone = 0;
    // One step per word per file.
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
        if (!reader.open()) continue; // a missing or unreadable index finds nothing
        FileSearch search(reader, file);
        KeyList found;
        // Equals w while the loop runs; the loop stops at the first word that leaves no entry.
        int wordNumber = 0;
        for (qsizetype w = 0; w < words.size(); ++w) {
            std::vector<SingleHit> v;
            const DynWideStrArray variants = SplitWords(words[w], true);
            for (qsizetype k = 0; k < variants.size(); ++k) {
                search.lookup(int(k + 1), variants[k], wordNumber, v);
                if (stopped()) return cancelled();
            }
            KeyList current = mergeKeys(v);
            found = w == 0 ? std::move(current) : intersectKeys(found, current);
            // No later word can bring an entry back, so this file's search ends here.
            if (found.empty()) break;
            progress.SearchProgressDone.fetch_add(1, std::memory_order_relaxed);
            ++wordNumber;
        }
        if (stopped()) return cancelled();
        const auto& hits = search.hits();
        for (const HitKey& key : found.keys) {
            SearchResultRecord r;
            r.IndexFileNumber = clampInt(std::int64_t(f) + 1);
            r.WordCountPlusOne = wordCountPlusOne;
            // RunSearch sets the part after expansion.
            r.PartId = 0;
            r.Hits.reserve(key.Count);
            for (std::uint32_t k = 0; k < key.Count; ++k) {
                const std::int32_t h = found.hits[key.Offset + k];
                const Hit& x = hits[size_t(h)];
                OneIdxRecord o;
                o.EntryOrdinal = std::int32_t(x.EntryOrdinal);
                // Before expansion TokenStart carries the run's first ".ID3" record number.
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

// Replaces each run-level hit by one hit per occurrence, read straight from the ".ID3" file. A hit
// with RunCount 3 becomes three hits that share its entry and part, each with its own start, flag
// and length. On any unreadable run or out-of-range record the result is left with no hits and
// false is returned.
bool ExpandHits(const QString& indexFile, SearchResultRecord& result) {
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
            // Flags other than 0 or 1, and starts outside 1..int32 maximum, are taken as damage
            // and refuse the whole result.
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
    // Collects the ".ID3" range of every hit, sorts them and merges each range that overlaps or
    // lies within Gap records of the last block's end. Example: [10,20) and [500,510) become one
    // block [10,510), while [5000,5010) starts another. Each block is then read in one call, cut
    // to the file's size; a block that cannot be read stays empty, and its hits fail in find.
    bool load(const IndexFileReader& reader, const SearchResultsArray& results) {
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
            b.end = std::min(b.end, reader.positionRecordCount());
            if (b.end <= b.first || !reader.readPositions(b.first, b.end - b.first, b.records))
                b.records.clear();
        }
        return true;
    }
    // The `count` records from `first`, or nullptr when they were not read.
    const IndexPositionRecord* find(std::int64_t first, std::int64_t count) const {
        // The first block starting after `first`. The block before it is the only one that can
        // hold the range, since blocks are sorted and apart by more than Gap.
        auto it = std::upper_bound(blocks_.begin(), blocks_.end(), first,
                                   [](std::int64_t v, const Block& b) { return v < b.first; });
        if (it == blocks_.begin()) return nullptr;
        --it;
        // The range must end within the records actually read; an empty block fails every lookup.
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

// The checks ExpandHits makes on each occurrence.
bool validPosition(const IndexPositionRecord& p) {
    return p.FirstLineFlag <= 1 && p.TokenStart >= 1 &&
           p.TokenStart <= std::uint32_t(std::numeric_limits<std::int32_t>::max());
}

// ExpandHits over positions already read.
bool expandFrom(const PositionBlocks& blocks, SearchResultRecord& result) {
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

// Folds the query words and searches every index file, then expands the hits file by file, reading
// each file's positions once through PositionBlocks. Results whose runs cannot be read, or that
// end with no hits, are dropped. The rest get their part id, from the file or, for a file of any
// part, from the first hit.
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
        // end stops at the first result of another file; SearchIndexes emits each file's results
        // together.
        std::size_t end = begin;
        while (end < outcome.Results.size() &&
               outcome.Results[end].IndexFileNumber == outcome.Results[begin].IndexFileNumber)
            ++end;
        if (cancel.load(std::memory_order_relaxed)) {
            outcome.Cancelled = true;
            outcome.Results.clear();
            return outcome;
        }
        // IndexFileNumber is 1-based; a 0 wraps to a huge f and fails the bound check.
        const std::size_t f = size_t(outcome.Results[begin].IndexFileNumber) - 1;
        if (f < request.SearchIndexFiles.size()) {
            const SearchIndexFile& file = request.SearchIndexFiles[f];
            IndexFileReader reader(file.Path);
            PositionBlocks blocks;
            // A file whose ".ID3" cannot be opened keeps none of its results.
            if (reader.openPositions()) {
                // The group is moved out of outcome.Results, which kept replaces at the end.
                SearchResultsArray group(
                    std::make_move_iterator(outcome.Results.begin() + std::ptrdiff_t(begin)),
                    std::make_move_iterator(outcome.Results.begin() + std::ptrdiff_t(end)));
                blocks.load(reader, group);
                for (SearchResultRecord& r : group) {
                    // A result whose hits cannot be read is dropped.
                    if (!expandFrom(blocks, r) || r.Hits.empty()) continue;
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
