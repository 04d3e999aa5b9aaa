// Fuzz target: the search and its readers over arbitrary index files. The input is split into a
// main index, an entry file and a position file (lengths in the first bytes); the words of the
// main index's own records are searched, so that lookups reach the entry and position files.
#include "engine/idxsearch.h"
#include "engine/indexrecords.h"

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace {

void writeFile(const QString& path, const char* data, std::size_t size) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(data, qint64(size));
}

std::size_t take16(const std::uint8_t*& p, std::size_t& left) {
    if (left < 2) return 0;
    const std::size_t v = std::size_t(p[0]) | (std::size_t(p[1]) << 8);
    p += 2;
    left -= 2;
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    if (!dir.isValid() || size < 1) return 0;
    const std::uint8_t* p = data;
    std::size_t left = size;
    const int partId = *p++;
    --left;
    const std::size_t count = take16(p, left);
    const std::size_t tibLen = std::min(take16(p, left), left);
    const char* tib = reinterpret_cast<const char*>(p);
    p += tibLen;
    left -= tibLen;
    const std::size_t id2Len = std::min(take16(p, left), left);
    const char* id2 = reinterpret_cast<const char*>(p);
    p += id2Len;
    left -= id2Len;

    const QString path = dir.filePath(QStringLiteral("f000.tib"));
    writeFile(path, tib, tibLen);
    writeFile(IndexFileReader::EntryFileName(path), id2, id2Len);
    writeFile(IndexFileReader::PositionFileName(path), reinterpret_cast<const char*>(p), left);

    // Words of the main index itself, as typed queries.
    QStringList words;
    for (std::size_t off = 0; off + IndexWordRecordSize <= tibLen && words.size() < 3;
         off += IndexWordRecordSize * 3)
        words << IndexWordText(DecodeWordRecord(tib + off).Word).toLower();
    if (words.isEmpty()) words << QStringLiteral("a");

    SearchRequest request;
    request.SearchIndexFiles = {{path, partId, count == 0xFFFF ? -1 : std::int32_t(count)}};
    request.DictionaryCodePage = 1254;
    request.PartCodePage = 1252;
    SearchProgress progress;
    std::atomic<bool> cancel{false};
    for (int n = 1; n <= words.size(); ++n) {
        request.SearchWords = words.mid(0, n);
        const SearchOutcome outcome = RunSearch(request, progress, cancel);
        for (const SearchResultRecord& r : outcome.Results) {
            if (r.Hits.empty() || r.PartId != partId) __builtin_trap();
            for (const OneIdxRecord& h : r.Hits)
                if (h.TokenStart < 1 || h.FirstLineFlag > 1 || h.EntryOrdinal < 1) __builtin_trap();
        }
        if (progress.SearchProgressDone.load() > progress.SearchProgressTotal.load()) __builtin_trap();
    }

    // The reader on its own, word by word.
    IndexFileReader reader(path);
    if (reader.open()) {
        // The index check reads inside the files whatever they declare.
        const auto agreement = reader.findDisagreement(partId);
        if (tibLen == 0 && id2Len == 0 && left == 0 && agreement != IndexFileReader::FileRole::None)
            __builtin_trap();
        std::vector<IndexEntryRun> runs;
        std::vector<IndexPositionRecord> positions;
        for (std::int64_t i = 0; i < std::min<std::int64_t>(reader.wordCount(), 32); ++i) {
            IndexWordRecord w;
            if (!reader.readWord(i, w) || !reader.readEntryRuns(i, w, runs)) continue;
            for (const IndexEntryRun& run : runs) {
                if (std::int64_t(run.FirstPositionRecord) + run.PositionRecordCount >
                    reader.positionRecordCount())
                    __builtin_trap();
                reader.readPositions(run.FirstPositionRecord,
                                     std::min<std::int64_t>(run.PositionRecordCount, 64), positions);
            }
        }
    }
    return 0;
}
