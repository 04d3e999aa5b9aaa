/*
 * Builds a part's full-text index. BuildIndex pulls occurrences from the input routines and
 * encodes each as a fixed-size record. It feeds them to a RunSpiller that sorts them in blocks and
 * merges them, and the merge output goes into a Grouper. The Grouper turns the sorted stream into
 * word, entry-run and position records, written to three block files under temporary names. The
 * files are then synced and renamed into place, while TempFiles deletes whatever was not handed
 * over. The other functions name and check index files, remove temporaries that interrupted builds
 * left, and read a part's article list from the word index.
 */
#include "engine/idxbuild.h"

#include "engine/dicttables.h"
#include "engine/filecase.h"
#include "engine/idxtokens.h"
#include "engine/indexrecords.h"
#include "foundation/BlkFiles.h"
#include "foundation/RawFiles.h"
#include "foundation/numbers.h"
#include "foundation/password.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Drops the extension only when the last dot lies after the last slash: "X/d1007.tib" gives
// "X/d1007", while "X/a.b/d1007" stays whole.
QString baseOf(const QString& indexFile) {
    const qsizetype slash = indexFile.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = indexFile.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? indexFile.left(dot) : indexFile;
}

std::int64_t fileSize(const QString& path) {
    return QFileInfo(path).size();
}

// Removes the listed files when it goes out of scope, unless they were handed over.
class TempFiles {
public:
    // Removal results are ignored; a file released after its rename is left alone.
    ~TempFiles() {
        for (const QString& f : files_)
            QFile::remove(f);
    }
    void add(const QString& f) { files_.append(f); }
    void release(const QString& f) { files_.removeAll(f); }

private:
    QStringList files_;
};

// The grouping pass over the sorted occurrences: ".tib", ".ID2" and ".ID3" in one sweep.
class Grouper {
public:
    Grouper(BlockFile& tib, BlockFile& id2, BlockFile& id3) : tib_(tib), id2_(id2), id3_(id3) {}

    // Throws BlkIoError on a write failure; false when a count no longer fits its field.
    bool add(const char* r) {
        // Records arrive sorted, so equal words are adjacent. Each record's occurrence is written
        // one step late, from prev_, once the next record shows whether it ends a run or a word;
        // finish writes the last one. A new word closes the previous one and starts a word record
        // whose first entry record is the number of ".ID2" records written so far.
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
            // Same word, flag byte and entry ordinal: the held occurrence simply continues the
            // run.
            if (!writeOccurrence()) return false;
        }
        // runCount_ counts the run's records including this one, which is still only held in
        // prev_.
        ++runCount_;
        std::memcpy(prev_, r, IndexTmpRecordSize);
        hasPrev_ = true;
        return true;
    }
    // With no record at all, nothing is written and the grouping succeeds.
    bool finish() { return !hasPrev_ || closeWord(); }

    std::int64_t words() const { return words_; }
    std::int64_t entryRecords() const { return id2Count_; }

private:
    // Record numbers are stored as 32-bit values, so a file may not grow past this many records;
    // reaching the limit makes add return false.
    static constexpr std::int64_t MaxRecordNumber = std::numeric_limits<std::uint32_t>::max();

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
        // By now id3Count_ includes the whole run: a run of 3 records whose last was just written
        // as record 103 (id3Count_ = 104) starts at 104 - 3 = 101.
        e.FirstPositionRecord = std::uint32_t(id3Count_ - runCount_);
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
        // The word's entry count is the number of runs closed for it.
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
    char prev_[IndexTmpRecordSize]{};
    bool hasPrev_ = false;
    IndexWordRecord pending_;
    std::int64_t runCount_ = 0;
    std::int64_t wordRuns_ = 0;
    std::int64_t id2Count_ = 0;
    std::int64_t id3Count_ = 0;
    std::int64_t words_ = 0;
};

// Rounded a * b / c for the progress bar, and 0 when c is not positive: done 50, third 300 and
// total 200 give (15000 + 100) / 200 = 75.
std::int32_t mulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
    if (c <= 0) return 0;
    return std::int32_t((a * b + c / 2) / c);
}

} // namespace

IndexBuildResult BuildIndex(IndexingInternalRecord job, const IndexInputRoutines& input,
                            IndexProgress& progress, const std::atomic<bool>& cancel,
                            std::size_t sortBudget) {
    IndexBuildResult result;
    progress.IndexSortPhase = false;
    progress.IndexProgressPos = 0;
    // Without both routines or a target path nothing starts, and the result's default status
    // reports Failed.
    if (!input.OnBeginDictionary || !input.OnNextIndexWord || job.IndexFile.isEmpty()) {
        result.Job = job;
        return result;
    }
    input.OnBeginDictionary(job);
    // The bar runs to three times the entry count, clamped to int32, in thirds: tokenizing
    // (position = entry ordinal), sorting (animated) and grouping. 1000 entries give a maximum of
    // 3000 and thirds of 1000.
    const std::int64_t max = std::clamp<std::int64_t>(3 * std::int64_t(job.EntryCount), 0,
                                                      std::numeric_limits<std::int32_t>::max());
    progress.IndexProgressMax = std::int32_t(max);
    const std::int32_t third = std::int32_t(max / 3);

    const IndexBuildTemporaries temporaries = BuildTemporariesOf(job.IndexFile);
    const QString& tmp = temporaries.Occurrences;
    const QString tibFinal = job.IndexFile;
    const QString id2Final = IndexFileReader::EntryFileName(job.IndexFile);
    const QString id3Final = IndexFileReader::PositionFileName(job.IndexFile);
    const QString& tibNew = temporaries.Words;
    const QString& id2New = temporaries.Entries;
    const QString& id3New = temporaries.Positions;
    // All four temporaries are registered before any exists, so every early return below removes
    // them; publishing releases each file as it takes its final name.
    TempFiles temps;
    for (const QString& f : {tmp, tibNew, id2New, id3New})
        temps.add(f);

    // Returns the result with the job as the routines left it; any outcome but Done also stops the
    // window's sort animation.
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
        // Each occurrence becomes one fixed-size record. The spiller sorts it with the others in
        // memory and writes a sorted run to the ".TMP" whenever its budget is full.
        while (input.OnNextIndexWord(job, w)) {
            if (stopped()) return finish(IndexBuildStatus::Cancelled);
            ++result.TokenCount;
            // Progress stays in the first third as long as the routine's entry ordinals do not
            // pass EntryCount.
            progress.IndexProgressPos.store(job.CurrentEntry, std::memory_order_relaxed);
            r.Word = MakeIndexWord(w.Word);
            r.FirstLineFlag = w.FirstLineFlag;
            r.EntryOrdinal = std::uint32_t(w.EntryOrdinal);
            r.PartId = w.PartId;
            r.TokenStart = std::uint32_t(w.TokenStart);
            // A negative token length is stored as 0.
            r.TokenLength = std::uint32_t(std::max<std::int32_t>(w.TokenLength, 0));
            EncodeTmpRecord(r, reinterpret_cast<char*>(rec));
            // A refused record counts as a cancel when the flag is set, and as a sort failure
            // otherwise.
            if (!spiller.Add(rec))
                return finish(stopped() ? IndexBuildStatus::Cancelled : IndexBuildStatus::Failed);
        }
    }
    if (stopped()) return finish(IndexBuildStatus::Cancelled);
    result.TokenizeSeconds = double(clock.nsecsElapsed()) / 1e9;

    // Merge, and group the sorted occurrences into the three files as the merge delivers them.
    progress.IndexProgressPos = third;
    // Sort animation: the window moves IndexSortPos over the middle third in steps of a twentieth
    // of it, at least 1, so thirds of 1000 give steps of 50.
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
        BlockFile tib, id2, id3;
        // The three files are set up under their ".new" names, each with its own record size; a
        // BlkIoError from any of these steps lands in the outer catch.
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
        // The merge hands over sorted records in batches. The first batch marks the end of the
        // sort: its time is taken and the bar jumps to the grouping third. Returning false stops
        // the merge, either after a grouping failure or on a cancel.
        const bool sorted = spiller.Finish([&](const unsigned char* records, std::size_t count) {
            if (first) {
                first = false;
                result.SortSeconds = double(clock.nsecsElapsed()) / 1e9;
                clock.restart();
                progress.IndexSortPhase = false;
                progress.IndexProgressPos = 2 * third;
            }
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
            // Grouping progress is 2 * third plus the share of records done; half of them, with
            // thirds of 1000, gives 1500.
            progress.IndexProgressPos.store(2 * third + mulDiv(done, third, total),
                                            std::memory_order_relaxed);
            return !stopped();
        });
        result.Sort = spiller.stats();
        // No batch arrived because there were no occurrences at all, so the sort time is taken
        // here.
        if (first) {
            result.SortSeconds = double(clock.nsecsElapsed()) / 1e9;
            clock.restart();
        }
        progress.IndexSortPhase = false;
        // The files are closed, and the build counts as grouped, only when the merge ran to its
        // end, every record was grouped and the last word was written.
        if (sorted && !groupFailed && grouper.finish()) {
            BlkClose(tib);
            BlkClose(id2);
            BlkClose(id3);
            grouped = true;
        }
        result.WordCount = grouper.words();
        result.EntryRecords = grouper.entryRecords();
    } catch (const BlkIoError&) {
        grouped = false;
    }
    // Cancel is checked before failure, so a merge stopped by a cancel reports Cancelled.
    if (stopped()) return finish(IndexBuildStatus::Cancelled);
    if (!grouped) return finish(IndexBuildStatus::Failed);
    result.GroupSeconds = double(clock.nsecsElapsed()) / 1e9;
    const std::int64_t indexBytes = fileSize(tibNew) + fileSize(id2New) + fileSize(id3New);
    // The most disk held at once is taken as the sort's largest run total plus the three new
    // files.
    result.PeakTempBytes = std::max<std::int64_t>(result.Sort.peakRunBytes, 0) + indexBytes;

    // Publish: the old main file goes first, so that no mix of old and new files ever counts as an
    // index; the main file comes last, so that its presence means the index is complete.
    if (!RawFile::syncFile(id2New) || !RawFile::syncFile(id3New) || !RawFile::syncFile(tibNew))
        return finish(IndexBuildStatus::Failed);
    // Removing the old ".tib" first leaves a span with no ".tib", which IndexFilesExist reports as
    // missing, rather than letting old and new files count as one index.
    if (QFile::exists(tibFinal) && !QFile::remove(tibFinal)) return finish(IndexBuildStatus::Failed);
    if (!RawFile::renameOver(id2New, id2Final)) return finish(IndexBuildStatus::Failed);
    temps.release(id2New);
    if (!RawFile::renameOver(id3New, id3Final)) return finish(IndexBuildStatus::Failed);
    temps.release(id3New);
    if (!RawFile::renameOver(tibNew, tibFinal)) return finish(IndexBuildStatus::Failed);
    temps.release(tibNew);
    // The folder sync's result is not checked; by this point the index already counts as
    // published.
    RawFile::syncFolder(QFileInfo(tibFinal).absolutePath());
    progress.IndexProgressPos = progress.IndexProgressMax.load();
    return finish(IndexBuildStatus::Done); // the ".TMP" goes with the other temporaries
}

IndexBuildResult BuildPartIndex(const IndexBuildRequest& request, IndexProgress& progress,
                                const std::atomic<bool>& cancel) {
    // The tokenizer supplies both routines and lives until BuildIndex, which runs entirely within
    // this call, returns.
    ArticleTokenizer tokenizer(request);
    return BuildIndex(request.Job, tokenizer.Routines(), progress, cancel, request.SortBudget);
}

QString IndexFileName(const QString& mainSystemDir, const DictionaryDescriptor& descriptor,
                      const SubVoclHeader& partHeader) {
    const QByteArray base = descriptor.baseNameText();
    // For base name "d1" and part 7, the path ends in "DICT/INDEX/d1007.tib".
    if (!IsSafeBaseName(base)) return {};
    // The folders (and an index written before) may be named in another case.
    return filecase::WritablePath(mainSystemDir + QStringLiteral("DICT/INDEX/") + QString::fromLatin1(base) +
                                  IntToStrZero(partHeader.PartId(), 3) + QStringLiteral(".tib"));
}

bool IndexFilesExist(const QString& tibPath) {
    // Each path is first matched to the case of an existing file, and all three files must exist.
    auto isFile = [](const QString& path) { return QFileInfo(filecase::ResolveFileCase(path)).isFile(); };
    return !tibPath.isEmpty() && isFile(tibPath) && isFile(IndexFileReader::EntryFileName(tibPath)) &&
           isFile(IndexFileReader::PositionFileName(tibPath));
}

IndexFilesState InspectIndexFiles(const QString& tibPath, int partId, QString* damagedFile) {
    if (!IndexFilesExist(tibPath)) return IndexFilesState::Missing;
    const QString files[] = {filecase::ResolveFileCase(tibPath),
                             filecase::ResolveFileCase(IndexFileReader::EntryFileName(tibPath)),
                             filecase::ResolveFileCase(IndexFileReader::PositionFileName(tibPath))};
    IndexFileReader reader(tibPath);
    QString fault;
    // When the reader opens, findDisagreement names the file at odds with the others, and None
    // means the three agree.
    if (reader.open()) {
        switch (reader.findDisagreement(partId)) {
        case IndexFileReader::FileRole::None:
            return IndexFilesState::Whole;
        case IndexFileReader::FileRole::Words:
            fault = files[0];
            break;
        case IndexFileReader::FileRole::Entries:
            fault = files[1];
            break;
        case IndexFileReader::FileRole::Positions:
            fault = files[2];
            break;
        }
    } else {
        // The first that cannot be opened.
        for (const QString& f : files) {
            QFile file(f);
            if (!file.open(QIODevice::ReadOnly)) {
                fault = f;
                break;
            }
        }
        // When all three files open on their own, the ".tib" is named.
        if (fault.isEmpty()) fault = files[0];
    }
    if (damagedFile) *damagedFile = fault;
    return IndexFilesState::Damaged;
}

IndexBuildTemporaries BuildTemporariesOf(const QString& tibPath) {
    const QString newSuffix = QStringLiteral(".new");
    // For "X/d1007.tib" this gives "X/d1007.TMP" and "X/d1007.tib.new", plus the entry and
    // position file names with ".new" appended.
    return {baseOf(tibPath) + QStringLiteral(".TMP"), tibPath + newSuffix,
            IndexFileReader::EntryFileName(tibPath) + newSuffix,
            IndexFileReader::PositionFileName(tibPath) + newSuffix};
}

namespace {

// The part an index file name belongs to under one base name: the base name and a part id of 3
// digits, as the name spells them; empty when the name does not start so. Callers try every base
// name, since one may start another ("d1" and "d10": "d10000.TMP").
QString partStemOf(const QString& name, const QString& baseName) {
    // With base "d1", "d1007.TMP" gives "d1007", and "d10000.TMP" gives "d1000" (part 0); with
    // base "d10", the latter gives "d10000". Digits above 255, as in "d1999.TMP", give an empty
    // stem.
    const qsizetype n = baseName.size() + 3;
    if (baseName.isEmpty() || name.size() < n || !name.startsWith(baseName, Qt::CaseInsensitive)) return {};
    int id = 0;
    for (qsizetype i = baseName.size(); i < n; ++i) {
        const QChar c = name[i];
        if (c < u'0' || c > u'9') return {};
        id = id * 10 + (c.unicode() - u'0');
    }
    return id <= 255 ? name.left(n) : QString();
}

// True when `name` is one of the files a build of the part `stem` writes before it publishes.
bool isBuildTemporary(const QString& name, const QString& stem) {
    // The temporaries are built from the bare stem, so they are plain file names that compare
    // directly with `name`; the sorter recognises its run files from the ".TMP" name.
    const IndexBuildTemporaries t = BuildTemporariesOf(stem + QStringLiteral(".tib"));
    for (const QString& f : {t.Occurrences, t.Words, t.Entries, t.Positions})
        if (name.compare(f, Qt::CaseInsensitive) == 0) return true;
    return fsorting::FileSorter::IsRunFileName(t.Occurrences, name, Qt::CaseInsensitive);
}

} // namespace

int RemoveIndexBuildLeftovers(const QString& indexFolder, const QStringList& baseNames,
                              const QStringList& building) {
    const QDir dir(indexFolder);
    if (indexFolder.isEmpty() || baseNames.isEmpty() || !dir.exists()) return 0;
    QStringList busy;
    // A running build's ".tib" without its folder and extension is the stem it keeps:
    // "X/d1007.tib" gives "d1007".
    for (const QString& tib : building)
        busy << QFileInfo(baseOf(tib)).fileName();
    int removed = 0;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System |
                                                    QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : entries) {
        const QString name = info.fileName();
        // Any base name may claim the file, since one base name may begin another.
        const bool ours = std::any_of(baseNames.begin(), baseNames.end(), [&](const QString& base) {
            const QString stem = partStemOf(name, base);
            return !stem.isEmpty() && !busy.contains(stem, Qt::CaseInsensitive) &&
                   isBuildTemporary(name, stem);
        });
        // Symbolic links are skipped both by the listing and by this test, and only removals that
        // succeed are counted.
        if (ours && info.isFile() && !info.isSymLink() && QFile::remove(info.absoluteFilePath())) ++removed;
    }
    return removed;
}

bool ReadPartArticles(const QString& wifPath, int partId, std::vector<IndexArticle>& out) {
    out.clear();
    QFile f(filecase::ResolveFileCase(wifPath));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const qint64 size = f.size();
    // With a header of H bytes, H < WordEntrySize, and k records, (H + k * WordEntrySize) /
    // WordEntrySize is exactly k.
    const qint64 n = size / WordEntrySize; // the header is shorter than one record
    if (size < WordIndexHeaderSize || !f.seek(WordIndexHeaderSize)) return false;
    const qint64 blockBytes = n * WordEntrySize;
    // A file one byte short of its last record keeps n = k, but fails this check.
    if (WordIndexHeaderSize + blockBytes > size) return false;
    QByteArray block = f.read(blockBytes);
    if (block.size() != blockBytes) return false;
    // The whole record block is XORed with DictionaryKey before any entry is read.
    XorBuffer(block, DictionaryKey);
    WordEntry e;
    for (qint64 i = 0; i < n; ++i) {
        std::memcpy(e.raw.data(), block.constData() + i * WordEntrySize, WordEntrySize);
        // Entries of other parts are skipped, and the rest keep file order.
        if (e.PartId() != partId) continue;
        out.push_back({e.ArticleOffset(), e.ArticleLength()});
    }
    return true;
}
