#pragma once
// The on-disk records of a dictionary (descriptor, word index, part header) and the immutable
// tables of one loaded dictionary with their checked access.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <vector>

class QIODevice;

// A set of ids 0..255 kept as 32 bytes: id p is bit p mod 8 of byte p div 8.
struct BitSet256 {
    std::array<std::uint8_t, 32> bits{};

    bool contains(int id) const {
        return id >= 0 && id < 256 && ((bits[size_t(id) >> 3] >> (id & 7)) & 1) != 0;
    }
    void insert(int id) {
        if (id >= 0 && id < 256)
            bits[size_t(id) >> 3] = std::uint8_t(bits[size_t(id) >> 3] | (1u << (id & 7)));
    }
    void remove(int id) {
        if (id >= 0 && id < 256)
            bits[size_t(id) >> 3] = std::uint8_t(bits[size_t(id) >> 3] & ~(1u << (id & 7)));
    }
    void toggle(int id) { contains(id) ? remove(id) : insert(id); }
    bool empty() const {
        for (auto b : bits)
            if (b) return false;
        return true;
    }
    static BitSet256 of(std::initializer_list<int> ids) {
        BitSet256 s;
        for (int id : ids)
            s.insert(id);
        return s;
    }
    bool operator==(const BitSet256&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Record sizes and field offsets, named as the data writer names them (tools/zdata/formats.h).

// Dictionary descriptor: one 4220-byte record of "groups.dgi".
inline constexpr int DescriptorSize = 4220;
// Word index (".wif"): a 49-byte header, then 76-byte entries scrambled as one block.
inline constexpr int WordIndexHeaderSize = 49;
inline constexpr int WordEntrySize = 76;
// Part file (".wbf"): a 7295-byte header, then the scrambled articles.
inline constexpr int SubVoclHeaderSize = 7295;

namespace dictlayout {
inline constexpr int DescCaption = 0;
inline constexpr int DescBaseName = 61;
inline constexpr int DescLoaded = 122;
inline constexpr int DescEnabledParts = 123;
inline constexpr int DescPaddingA = 155;
inline constexpr int DescRoleStyles = 160;
inline constexpr int DescReservedA = 192;
inline constexpr int DescReservedB = 194;
inline constexpr int DescCodePage = 196;
inline constexpr int DescKeyboardLayout = 200;
inline constexpr int DescPaddingB = 209;
inline constexpr int DescReservedC = 212;
inline constexpr int DescIconSize = 216;
inline constexpr int DescIcon = 220;
inline constexpr int CaptionMax = 60;
inline constexpr int BaseNameMax = 60;
inline constexpr int KeyboardLayoutMax = 8;
inline constexpr int IconMax = 4000;

inline constexpr int WifHighestPartId = 16;
inline constexpr int WifPartSet = 17;
inline constexpr int EntryHeadword = 0;
inline constexpr int EntryLookupKey = 31;
inline constexpr int EntryArticleOffset = 64;
inline constexpr int EntryArticleLength = 68;
inline constexpr int EntryPartId = 72;
inline constexpr int HeadwordMax = 30;
inline constexpr int LookupKeyMax = 32;

inline constexpr int PartCaption = 77;
inline constexpr int PartEntryCount = 278;
inline constexpr int PartLCID = 286;
inline constexpr int PartPartId = 290;
inline constexpr int PartButtonGlyphSize = 291;
inline constexpr int PartButtonGlyph = 293;
inline constexpr int PartGridGlyphSize = 4293;
inline constexpr int PartGridGlyph = 4295;
inline constexpr int PartCaptionMax = 200;
inline constexpr int ButtonGlyphMax = 4000;
inline constexpr int GridGlyphMax = 3000;
} // namespace dictlayout

// ---------------------------------------------------------------------------------------------
// Dictionary descriptor

inline constexpr int MaxDictionaries = 10;

struct DictionaryDescriptor {
    std::array<char, 61> Caption{};  // length-prefixed, at most 60 characters (Cyrillic letter code)
    std::array<char, 61> BaseName{}; // length-prefixed, at most 60 characters
    std::uint8_t Loaded = 0;         // 1 while the entries are loaded
    BitSet256 EnabledParts;          // the parts switched on
    std::array<char, 5> PaddingA{};  // carried, not read
    std::array<std::int32_t, 8> RoleStyles{};
    std::uint16_t ReservedA = 0;
    std::uint16_t ReservedB = 0;
    std::int32_t CodePage = 0;            // code page of the headwords and lookup keys
    std::array<char, 9> KeyboardLayout{}; // length-prefixed, at most 8 characters
    std::array<char, 3> PaddingB{};       // carried, not read
    std::int32_t ReservedC = 0;
    std::int32_t IconSize = 0;     // byte count of Icon as stored
    std::array<char, 4000> Icon{}; // BMP picture file

    // The text of the length-prefixed fields (length clamped to the field).
    QByteArray captionText() const;
    QByteArray baseNameText() const;
    QByteArray keyboardLayoutText() const;
    void setCaption(const QByteArray& text);
    void setBaseName(const QByteArray& text);
    void setKeyboardLayout(const QByteArray& text);
    // The icon's bytes: IconSize clamped to 0..4000.
    QByteArray iconBytes() const;

    static DictionaryDescriptor fromBytes(const char* record); // DescriptorSize bytes
    void toBytes(char* record) const;                          // DescriptorSize bytes
};

// The ten compiled-in descriptors (number n at index n - 1).
const std::array<DictionaryDescriptor, MaxDictionaries>& DefaultDescriptors();

// A base name is used for file names only when it is a plain file-name stem: no separators,
// no "..", no NUL, no wildcards. The empty stem is accepted (it names no real file).
bool IsSafeBaseName(const QByteArray& baseName);

// ---------------------------------------------------------------------------------------------
// Word index and part file headers

struct WordIndexHeader {
    std::uint8_t HighestPartId = 0;
    BitSet256 PartSet;
    static WordIndexHeader fromBytes(const char* header); // WordIndexHeaderSize bytes
};

// One headword entry exactly as stored (after descrambling); fields are read on demand.
struct WordEntry {
    std::array<char, WordEntrySize> raw;

    QByteArray Headword() const;  // at most 30 bytes
    QByteArray LookupKey() const; // at most 32 bytes
    std::int32_t ArticleOffset() const;
    std::int32_t ArticleLength() const;
    std::uint8_t PartId() const { return std::uint8_t(raw[dictlayout::EntryPartId]); }
    // The lookup key in place (after its length byte), for comparisons without allocation.
    const std::uint8_t* keyData() const {
        return reinterpret_cast<const std::uint8_t*>(raw.data() + dictlayout::EntryLookupKey + 1);
    }
    int keyLength() const {
        const int n = std::uint8_t(raw[dictlayout::EntryLookupKey]);
        return n > dictlayout::LookupKeyMax ? dictlayout::LookupKeyMax : n;
    }
};
static_assert(sizeof(WordEntry) == WordEntrySize, "WordEntry must be the 76-byte record");

// Gives the lookup key of an entry as a string.
inline QByteArray EntryKey(const WordEntry& entry) {
    return entry.LookupKey();
}

// The 7295-byte header of a part file (".wbf"), kept as stored.
struct SubVoclHeader {
    std::array<char, SubVoclHeaderSize> raw;

    QByteArray PartCaption() const; // at most 200 bytes
    // The caption as the interface language `lang` shows it: that language's variant (or the
    // first one), decoded in the code page of the variant's language.
    QString PartCaptionText(int lang) const;
    std::int32_t EntryCount() const;
    std::int32_t PartLCID() const;
    std::uint8_t PartId() const { return std::uint8_t(raw[dictlayout::PartPartId]); }
    // Glyph bytes, their stored sizes clamped to the fields (4000 and 3000).
    QByteArray ButtonGlyph() const;
    QByteArray GridGlyph() const;
};

// Storage of large tables: the pages of a block this size are backed by huge pages where the
// system offers them, so that filling a fresh table of millions of entries does not pay one page
// fault per 4 KiB.
inline constexpr std::size_t LargeBlockBytes = std::size_t(4) << 20;
void* AllocateTableBlock(std::size_t bytes);
void FreeTableBlock(void* p, std::size_t bytes);

// Allocator that leaves trivially constructible elements uninitialised (the entry block is read
// straight over them, so zero-filling it first would only cost time) and places large tables
// with AllocateTableBlock.
template <class T> struct UninitAllocator {
    using value_type = T;
    UninitAllocator() = default;
    template <class U> UninitAllocator(const UninitAllocator<U>&) {}
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(AllocateTableBlock(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) { FreeTableBlock(p, n * sizeof(T)); }
    template <class U> void construct(U* p) { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U> bool operator==(const UninitAllocator<U>&) const { return true; }
};

using WordEntryArray = std::vector<WordEntry, UninitAllocator<WordEntry>>;

// The tables of one loaded dictionary. Built once, then shared read-only: the GUI thread swaps in
// a new object on every (re)load and a worker keeps its own reference for as long as it reads.
struct DictionaryTables {
    qint64 WordIndexRecords = 0;            // records the word index file holds (bounds every part's count)
    WordEntryArray Entries;                 // the entries of the switched-on parts, in file order
    std::vector<SubVoclHeader> PartHeaders; // ascending part file order
    std::array<std::uint8_t, 256> PartIndexMap; // part id -> part position; 255 = no header
    // Per part position: EntryOrdinal - 1 -> entry index; -1 where no entry was filled in.
    std::vector<std::vector<std::int32_t>> PartEntryLists;

    DictionaryTables() { PartIndexMap.fill(255); }

    int EntryCount() const { return int(Entries.size()); }
    // Part position of a part id, or -1.
    int partPosition(int partId) const;
    // Entry index of the entry with the 1-based `ordinal` in part position `partPos`, or -1.
    int entryIndex(int partPos, qint64 ordinal) const;
    // The entry at `index`, or nullptr when the index lies outside the table.
    const WordEntry* entry(qint64 index) const;
    // The header at a part position, or nullptr.
    const SubVoclHeader* partHeader(int partPos) const;
    // A part's EntryCount as used for allocation: clamped to 0..WordIndexRecords.
    int partEntryCount(int partPos) const;
};

using DictionaryTablesPtr = std::shared_ptr<const DictionaryTables>;

// An empty table (no parts, no entries); shared, never null.
const DictionaryTablesPtr& EmptyTables();

enum class TablesStatus {
    NoFile,    // the word index could not be opened (a load's outcome only): no parts, no entries
    NoHeader,  // the word index header could not be read: no parts, no entries
    NoEntries, // the entry block could not be read whole: part headers only
    Loaded,
};

// A part whose header does not agree with the word index: the entries its header counts and
// the entries the word index gives the part.
struct PartDisagreement {
    int PartId = 0;
    qint64 HeaderCount = 0;
    qint64 WordIndexCount = 0;
    // A header that counts fewer entries than the word index gives its part (a zero-filled one
    // counts none) is refused: its part is not loaded. One that counts more is kept: the word
    // index lacks entries of the part (it was cut short).
    bool refused() const { return HeaderCount < WordIndexCount; }
};

struct TablesResult {
    std::shared_ptr<DictionaryTables> tables;
    TablesStatus status = TablesStatus::NoHeader;
    // Filled for a load that read the entries (Loaded): per part id, the entries the word index
    // gives the part, and where the furthest of their articles ends, counted from the end of the
    // part header (so a part file needs SubVoclHeaderSize + ArticlesEnd bytes).
    std::array<qint64, 256> WordIndexEntries{};
    std::array<qint64, 256> ArticlesEnd{};
    // The parts the word index header lists (read whenever the header was).
    BitSet256 ListedParts;
    // The parts whose headers disagree with the word index, in ascending part id.
    std::vector<PartDisagreement> Disagreements;
};

// Reads a word index from `wif` (positioned anywhere; size from the device) and the part headers
// through `readPartHeader` (part id -> header bytes; false when the part file cannot be read),
// keeping the entries of the parts in `enabledParts`. A part whose header cannot be read, names
// another part id than its file, or counts fewer entries than the word index gives the part, is
// not loaded: no header, no entries.
TablesResult
ReadDictionaryTables(QIODevice& wif,
                     const std::function<bool(int partId, SubVoclHeader& header)>& readPartHeader,
                     const BitSet256& enabledParts);

// Where an article of `articleLength` bytes at `articleOffset` (counted from the end of the part
// header) lies in a part file of `fileSize` bytes; -1 when it is empty or does not lie wholly
// inside the file.
qint64 ArticleFileOffset(qint64 articleOffset, qint64 articleLength, qint64 fileSize);

// The article of `entry` from its open part file, still scrambled; empty when its offset and
// length do not lie inside the file.
QByteArray ReadArticleFrom(QIODevice& partFile, const WordEntry& entry);

// ---------------------------------------------------------------------------------------------
// Lookup in collation order.

// Rank of a byte: in code page 1254 the Azerbaijani letters rank 129..192 in alphabet order,
// every other byte ranks as its value.
int CollationRank(bool is1254, const QByteArray& c);
int CollationRankOfByte(bool is1254, std::uint8_t c);
// 0: a below b, 1: equal, 2: a above b; only the first differing byte counts.
std::uint8_t CompareKeys(bool is1254, const QByteArray& a, const QByteArray& b);
std::uint8_t CompareKeyBytes(bool is1254, const std::uint8_t* a, int na, const std::uint8_t* b, int nb);
inline bool IsCodePage1254(int codePage) {
    return codePage == 1254;
}

// The bisection of the lookup over `count` keys, key(i) for 1-based i: the 0-based result row.
template <class KeyAt> int FindKeyRow(bool is1254, const QByteArray& query, int count, KeyAt keyAt) {
    const auto* q = reinterpret_cast<const std::uint8_t*>(query.constData());
    const int nq = int(query.size());
    auto cmp = [&](int i) {
        const std::uint8_t* k = nullptr;
        int nk = 0;
        keyAt(i, k, nk);
        return CompareKeyBytes(is1254, q, nq, k, nk);
    };
    int lo = 1;
    int hi = count;
    if (cmp(count) != 0) {
        lo = count;
    } else {
        while (hi - lo > 1) {
            const int mid = lo + (hi - lo) / 2;
            if (cmp(mid) == 0)
                hi = mid;
            else
                lo = mid;
        }
    }
    if (lo < count && cmp(lo) == 2) ++lo;
    return lo - 1;
}
