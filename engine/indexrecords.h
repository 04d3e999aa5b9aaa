#pragma once
// The records of the full-text index files, encoded and decoded field by field with explicit
// byte order (no struct casts). Shared by the index builder, the search, the data writer and the
// benchmarks; the codec itself is header-only so that tools can use it without the engine.
//
//   ".TMP"  79 bytes  one per occurrence; entry ordinal and token start big-endian, so that a
//                     byte-wise sort of whole records orders them by word, first-line flag,
//                     entry, part and token start
//   ".tib"  72 bytes  one per distinct word, ascending by the word's bytes
//   ".ID2"  11 bytes  one per run of occurrences of a word in one entry and one line kind
//   ".ID3"   6 bytes  one per occurrence
//
// Index words are the first 32 UTF-16LE code units of the folded word, zero-filled to 64 bytes.
#include "foundation/RawFiles.h"
#include "foundation/bytes.h"

#include <QString>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

inline constexpr int IndexTmpRecordSize = 79;
inline constexpr int IndexWordRecordSize = 72;
inline constexpr int IndexEntryRecordSize = 11;
inline constexpr int IndexPositionRecordSize = 6;
inline constexpr int IndexWordBytes = 64;
inline constexpr int IndexWordUnits = 32;

// The widest values the fields hold. Longer tokens are capped, larger counts saturate.
inline constexpr std::uint32_t MaxTmpTokenLength = 65535;
inline constexpr std::uint32_t MaxPositionTokenLength = 255;
inline constexpr std::uint32_t SaturatedCount = 65535;

using IndexWord = std::array<unsigned char, IndexWordBytes>;

// The 64-byte index word of a wide word: its first 32 code units, little-endian, zero-filled.
inline IndexWord MakeIndexWord(const QString& word) {
    IndexWord w{};
    const qsizetype n = word.size() < IndexWordUnits ? word.size() : IndexWordUnits;
    const QChar* u = word.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i].unicode();
        w[size_t(2 * i)] = static_cast<unsigned char>(c & 0xFF);
        w[size_t(2 * i + 1)] = static_cast<unsigned char>(c >> 8);
    }
    return w;
}

// The text of an index word: its units up to the first zero unit.
inline QString IndexWordText(const IndexWord& w) {
    QString s;
    for (int i = 0; i < IndexWordUnits; ++i) {
        const char16_t c = char16_t(w[size_t(2 * i)] | (w[size_t(2 * i + 1)] << 8));
        if (c == 0) break;
        s.append(QChar(c));
    }
    return s;
}

inline bool SameIndexWord(const IndexWord& a, const IndexWord& b) {
    return std::memcmp(a.data(), b.data(), IndexWordBytes) == 0;
}
// The order of the main index: unsigned bytes from the first on (a byte order, not an alphabet).
inline int CompareIndexWords(const unsigned char* a, const unsigned char* b) {
    return std::memcmp(a, b, IndexWordBytes);
}

// ".TMP": one occurrence.
struct IndexTmpRecord {
    IndexWord Word{};
    std::uint8_t FirstLineFlag = 0; // 0 on the headword line, 1 elsewhere
    std::uint32_t EntryOrdinal = 0;
    std::uint8_t PartId = 0;
    std::uint32_t TokenStart = 0;  // 1-based byte position in the descrambled article
    std::uint32_t TokenLength = 0; // bytes in the article; capped to 65535 when encoded
};

inline void EncodeTmpRecord(const IndexTmpRecord& r, char* p) {
    std::memcpy(p, r.Word.data(), IndexWordBytes);
    p[64] = char(r.FirstLineFlag);
    bytes::putLe16(p + 65, 1);
    bytes::putBe32(p + 67, r.EntryOrdinal);
    p[71] = char(r.PartId);
    bytes::putBe32(p + 72, r.TokenStart);
    const std::uint32_t len16 = r.TokenLength < MaxTmpTokenLength ? r.TokenLength : MaxTmpTokenLength;
    const std::uint32_t len8 =
        r.TokenLength < MaxPositionTokenLength ? r.TokenLength : MaxPositionTokenLength;
    bytes::putLe16(p + 76, std::uint16_t(len16));
    p[78] = char(len8);
}

inline IndexTmpRecord DecodeTmpRecord(const char* p) {
    IndexTmpRecord r;
    std::memcpy(r.Word.data(), p, IndexWordBytes);
    r.FirstLineFlag = bytes::u8(p + 64);
    r.EntryOrdinal = bytes::be32(p + 67);
    r.PartId = bytes::u8(p + 71);
    r.TokenStart = bytes::be32(p + 72);
    r.TokenLength = bytes::le16(p + 76);
    return r;
}
// The one-byte token length of a ".TMP" record, as the position file stores it.
inline std::uint8_t TmpRecordShortLength(const char* p) {
    return bytes::u8(p + 78);
}

// ".tib": one distinct word.
struct IndexWordRecord {
    IndexWord Word{};
    std::uint8_t FirstLineFlag = 0;     // of the word's first occurrence in sorted order
    std::uint16_t EntryRecordCount = 0; // ".ID2" records of the word; 65535 = that many or more
    std::uint32_t FirstEntryRecord = 0; // 0-based number of the word's first ".ID2" record
    std::uint8_t PartId = 0;
};

inline void EncodeWordRecord(const IndexWordRecord& r, char* p) {
    std::memcpy(p, r.Word.data(), IndexWordBytes);
    p[64] = char(r.FirstLineFlag);
    bytes::putLe16(p + 65, r.EntryRecordCount);
    bytes::putLe32(p + 67, r.FirstEntryRecord);
    p[71] = char(r.PartId);
}

inline IndexWordRecord DecodeWordRecord(const char* p) {
    IndexWordRecord r;
    std::memcpy(r.Word.data(), p, IndexWordBytes);
    r.FirstLineFlag = bytes::u8(p + 64);
    r.EntryRecordCount = bytes::le16(p + 65);
    r.FirstEntryRecord = bytes::le32(p + 67);
    r.PartId = bytes::u8(p + 71);
    return r;
}

// ".ID2": one run of occurrences of a word in one entry.
struct IndexEntryRecord {
    std::uint32_t EntryOrdinal = 0;
    std::uint32_t FirstPositionRecord = 0; // 0-based number of the run's first ".ID3" record
    std::uint16_t PositionRecordCount = 0; // ".ID3" records of the run; 65535 = that many or more
    std::uint8_t PartId = 0;
};

inline void EncodeEntryRecord(const IndexEntryRecord& r, char* p) {
    bytes::putLe32(p, r.EntryOrdinal);
    bytes::putLe32(p + 4, r.FirstPositionRecord);
    bytes::putLe16(p + 8, r.PositionRecordCount);
    p[10] = char(r.PartId);
}

inline IndexEntryRecord DecodeEntryRecord(const char* p) {
    IndexEntryRecord r;
    r.EntryOrdinal = bytes::le32(p);
    r.FirstPositionRecord = bytes::le32(p + 4);
    r.PositionRecordCount = bytes::le16(p + 8);
    r.PartId = bytes::u8(p + 10);
    return r;
}

// ".ID3": one occurrence.
struct IndexPositionRecord {
    std::uint8_t FirstLineFlag = 0;
    std::uint32_t TokenStart = 0;
    std::uint8_t TokenLength = 0;
};

inline void EncodePositionRecord(const IndexPositionRecord& r, char* p) {
    p[0] = char(r.FirstLineFlag);
    bytes::putLe32(p + 1, r.TokenStart);
    p[5] = char(r.TokenLength);
}

inline IndexPositionRecord DecodePositionRecord(const char* p) {
    IndexPositionRecord r;
    r.FirstLineFlag = bytes::u8(p);
    r.TokenStart = bytes::le32(p + 1);
    r.TokenLength = bytes::u8(p + 5);
    return r;
}

// A count as the 16-bit fields store it.
inline std::uint16_t SaturateCount(std::uint64_t n) {
    return n < SaturatedCount ? std::uint16_t(n) : std::uint16_t(SaturatedCount);
}

// ---------------------------------------------------------------------------------------------
// Checked read access to the three files of one part's index. Every count and offset read from
// the files is checked against the files' sizes before anything is allocated or read, so a
// damaged or hostile index finds nothing instead of crashing.

// One ".ID2" record with its true run length.
struct IndexEntryRun {
    std::uint32_t EntryOrdinal = 0;
    std::uint32_t FirstPositionRecord = 0;
    std::int64_t PositionRecordCount = 0; // the true count, also past 65535
    std::uint8_t PartId = 0;
};

class IndexFileReader {
public:
    // tibPath: the ".tib" file; the ".ID2" and ".ID3" lie beside it.
    explicit IndexFileReader(const QString& tibPath);
    ~IndexFileReader();
    IndexFileReader(const IndexFileReader&) = delete;
    IndexFileReader& operator=(const IndexFileReader&) = delete;

    // Opens the three files; false when one cannot be opened.
    bool open();
    // Opens only the ".ID3" file (for the expansion of hits).
    bool openPositions();
    void close();

    std::int64_t wordCount() const { return words_; }
    std::int64_t entryRecordCount() const { return entries_; }
    std::int64_t positionRecordCount() const { return positions_; }

    bool readWord(std::int64_t i, IndexWordRecord& out) const;
    // Bisection over the main index: the number of the record holding `word`, or -1 (also when
    // a read fails).
    std::int64_t findWord(const IndexWord& word) const;
    // The ".ID2" records of word record i with their true run lengths. A saturated word count is
    // derived from the next word record (or the ".ID2" size for the last word), a saturated run
    // length from the next ".ID2" record (or the ".ID3" size); every run must lie inside ".ID3".
    // False (and out empty) when anything is inconsistent or a read fails.
    bool readEntryRuns(std::int64_t i, const IndexWordRecord& word, std::vector<IndexEntryRun>& out) const;
    // count ".ID3" records from record `first`; false when they do not lie inside the file or a
    // read fails.
    bool readPositions(std::int64_t first, std::int64_t count, std::vector<IndexPositionRecord>& out) const;

    // The file a check found at fault.
    enum class FileRole { None, Words, Entries, Positions };
    // Whether the three open files agree with each other as a build writes them: each a whole
    // number of its records; all three empty or none; each word's ".ID2" records and each run's
    // ".ID3" records following on from those before, the first from record 0 and the last up to
    // the end of the other file; words in ascending order; every record with a count, an entry
    // ordinal or a token start, and of the part `partId` (-1: any part). Only the first and last
    // records of each file and a few spread between are read, so the cost does not grow with the
    // index. The file that does not hold what the others say (the one whose records contradict
    // themselves, or are fewer than the other file counts), or None.
    FileRole findDisagreement(int partId) const;

    // Paths of the three files.
    static QString EntryFileName(const QString& tibPath);    // ".ID2"
    static QString PositionFileName(const QString& tibPath); // ".ID3"

private:
    QString tib_;
    RawFile tibFile_;
    RawFile id2File_;
    RawFile id3File_;
    std::int64_t words_ = 0;
    std::int64_t entries_ = 0;
    std::int64_t positions_ = 0;
};
