/*
 * Reads and describes dictionary data: fixed-layout dictionary descriptors and their compiled-in
 * defaults, part headers and word-index entries read at dictlayout offsets, and the collation used
 * to compare lookup keys. ReadDictionaryTables reads the word-index header, asks the caller for
 * each listed part header, then reads, descrambles and filters the entry records piece by piece
 * into one table. It builds per-part lists that map a part's 1-based ordinal to a table index, and
 * finally drops parts whose header count is refused. The result is shared through a pointer and
 * read through checked accessors that return -1, nullptr or 0 on bad input; ReadArticleFrom uses
 * an entry's offset and length to fetch its article from a part file.
 */
#include "engine/dicttables.h"

#include "foundation/AlphaCnv.h"
#include "foundation/bytes.h"
#include "foundation/codepages.h"
#include "foundation/langdata.h"
#include "foundation/password.h"

#include <QIODevice>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// ---------------------------------------------------------------------------------------------
// Descriptors

namespace {

QByteArray fieldText(const char* field, int n) {
    return bytes::shortString(field, n);
}

// Text longer than N - 1 bytes is cut to N - 1 before it is written, so a 100-byte caption in a
// 65-byte array keeps its first 64 bytes.
template <size_t N> void setField(std::array<char, N>& field, const QByteArray& text) {
    const QByteArray cut = text.left(int(N) - 1);
    bytes::putShortString(field.data(), int(N) - 1, cut);
}

// Cyrillic text of the compiled-in captions in its 8-bit form: А..я are 0xC0..0xFF in the
// Cyrillic code page, the rest is ASCII.
QByteArray cyrillicBytes(const char16_t* text) {
    // U+0410 maps to 0xC0 and U+044F to 0xFF. Any other character keeps only its low 7 bits, so
    // U+0401 gives 0x01.
    QByteArray out;
    for (const char16_t* p = text; *p; ++p) {
        const char16_t c = *p;
        if (c >= 0x0410 && c <= 0x044F)
            out.append(char(0xC0 + (c - 0x0410)));
        else
            out.append(char(c & 0x7F));
    }
    return out;
}

// One compiled-in dictionary: `parts` lists the part ids switched on, and each field is copied
// into the matching descriptor field.
struct DefaultRow {
    const char16_t* caption;
    const char* baseName;
    std::initializer_list<int> parts;
    std::array<std::int32_t, 8> roles;
    std::uint16_t reservedA, reservedB;
    std::int32_t codePage;
    const char* layout;
    std::int32_t reservedC;
};

} // namespace

QByteArray DictionaryDescriptor::captionText() const {
    return fieldText(Caption.data(), dictlayout::CaptionMax);
}
QByteArray DictionaryDescriptor::baseNameText() const {
    return fieldText(BaseName.data(), dictlayout::BaseNameMax);
}
QByteArray DictionaryDescriptor::keyboardLayoutText() const {
    return fieldText(KeyboardLayout.data(), dictlayout::KeyboardLayoutMax);
}
void DictionaryDescriptor::setCaption(const QByteArray& text) {
    setField(Caption, text);
}
void DictionaryDescriptor::setBaseName(const QByteArray& text) {
    setField(BaseName, text);
}
void DictionaryDescriptor::setKeyboardLayout(const QByteArray& text) {
    setField(KeyboardLayout, text);
}

QByteArray DictionaryDescriptor::iconBytes() const {
    // A negative IconSize gives an empty result, and a size beyond the array gives the whole
    // array.
    const int n = std::clamp(IconSize, 0, int(Icon.size()));
    return QByteArray(Icon.data(), n);
}

// r must hold a whole descriptor record. Integers are little-endian; padding and reserved fields
// are kept, so toBytes writes back every field read here at the same offset.
DictionaryDescriptor DictionaryDescriptor::fromBytes(const char* r) {
    using namespace dictlayout;
    DictionaryDescriptor d;
    std::memcpy(d.Caption.data(), r + DescCaption, d.Caption.size());
    std::memcpy(d.BaseName.data(), r + DescBaseName, d.BaseName.size());
    d.Loaded = std::uint8_t(r[DescLoaded]);
    std::memcpy(d.EnabledParts.bits.data(), r + DescEnabledParts, d.EnabledParts.bits.size());
    std::memcpy(d.PaddingA.data(), r + DescPaddingA, d.PaddingA.size());
    for (int i = 0; i < 8; ++i)
        d.RoleStyles[size_t(i)] = bytes::le32s(r + DescRoleStyles + 4 * i);
    d.ReservedA = bytes::le16(r + DescReservedA);
    d.ReservedB = bytes::le16(r + DescReservedB);
    d.CodePage = bytes::le32s(r + DescCodePage);
    std::memcpy(d.KeyboardLayout.data(), r + DescKeyboardLayout, d.KeyboardLayout.size());
    std::memcpy(d.PaddingB.data(), r + DescPaddingB, d.PaddingB.size());
    d.ReservedC = bytes::le32s(r + DescReservedC);
    d.IconSize = bytes::le32s(r + DescIconSize);
    std::memcpy(d.Icon.data(), r + DescIcon, d.Icon.size());
    return d;
}

// Writes the same fields at the same offsets as fromBytes, in the same byte order, so a descriptor
// read and written again keeps each of those fields.
void DictionaryDescriptor::toBytes(char* r) const {
    using namespace dictlayout;
    std::memcpy(r + DescCaption, Caption.data(), Caption.size());
    std::memcpy(r + DescBaseName, BaseName.data(), BaseName.size());
    r[DescLoaded] = char(Loaded);
    std::memcpy(r + DescEnabledParts, EnabledParts.bits.data(), EnabledParts.bits.size());
    std::memcpy(r + DescPaddingA, PaddingA.data(), PaddingA.size());
    for (int i = 0; i < 8; ++i)
        bytes::putLe32(r + DescRoleStyles + 4 * i, std::uint32_t(RoleStyles[size_t(i)]));
    bytes::putLe16(r + DescReservedA, ReservedA);
    bytes::putLe16(r + DescReservedB, ReservedB);
    bytes::putLe32(r + DescCodePage, std::uint32_t(CodePage));
    std::memcpy(r + DescKeyboardLayout, KeyboardLayout.data(), KeyboardLayout.size());
    std::memcpy(r + DescPaddingB, PaddingB.data(), PaddingB.size());
    bytes::putLe32(r + DescReservedC, std::uint32_t(ReservedC));
    bytes::putLe32(r + DescIconSize, std::uint32_t(IconSize));
    std::memcpy(r + DescIcon, Icon.data(), Icon.size());
}

const std::array<DictionaryDescriptor, MaxDictionaries>& DefaultDescriptors() {
    // Built once on the first call. Entries beyond the nine rows, and the Loaded, icon and padding
    // fields of every row, keep their zero value-initialisation.
    static const std::array<DictionaryDescriptor, MaxDictionaries> table = [] {
        const std::array<std::int32_t, 8> plain{1, 2, 3, 4, 5, 6, 7, 8};
        const std::array<std::int32_t, 8> az{1, 2, 3, 4, 10, 6, 7, 8};
        const DefaultRow rows[9] = {
            {u"Инэилисъя-Азярбайъанъа лцьят", "vcl_ea", {0, 1}, plain, 0, 1, 1250, "00000409", 1033},
            {u"Азярбайъанъа-инэилисъя лцьят", "vcl_ae", {0}, az, 2, 1, 1254, "0000042c", 1068},
            {u"Алманъа-Азярбайъанъа лцьят",
             "vcl_da",
             {0},
             {1, 2, 3, 4, 14, 6, 7, 8},
             4,
             1,
             1252,
             "00000407",
             1031},
            {u"Азярбайъанъа-алманъа лцьят", "vcl_ad", {0}, az, 2, 1, 1254, "0000042c", 1068},
            {u"Франсызъа-Азярбайъанъа лцьят", "vcl_fa", {0}, plain, 4, 1, 1252, "00000407", 1036},
            {u"Азярбайъанъа-франсызъа лцьят", "vcl_af", {0}, az, 2, 1, 1254, "0000042c", 1068},
            {u"Русъа-Азярбайъанъа лцьят", "vcl_ra", {0}, plain, 0, 1, 1251, "00000419", 1033},
            {u"Азярбайъанъа-русъа лцьят", "vcl_ar", {0}, az, 2, 1, 1254, "0000042c", 1068},
            {u"Инэилисъя-русъа лцьят",
             "vcl_er",
             {0},
             {1, 11, 3, 4, 5, 6, 12, 8},
             0,
             3,
             1250,
             "00000409",
             1033},
        };
        std::array<DictionaryDescriptor, MaxDictionaries> t{};
        for (int i = 0; i < 9; ++i) {
            const DefaultRow& row = rows[i];
            DictionaryDescriptor& d = t[size_t(i)];
            // The caption goes through cyrillicBytes and is then cut to the caption field's size.
            d.setCaption(cyrillicBytes(row.caption));
            d.setBaseName(QByteArray(row.baseName));
            for (int p : row.parts)
                d.EnabledParts.insert(p);
            d.RoleStyles = row.roles;
            d.ReservedA = row.reservedA;
            d.ReservedB = row.reservedB;
            d.CodePage = row.codePage;
            d.setKeyboardLayout(QByteArray(row.layout));
            d.ReservedC = row.reservedC;
        }
        return t; // descriptor 10 stays all zero
    }();
    return table;
}

// Rejects any ".." substring and any NUL, '/', '\\', '*', '?', '[' or ']' byte: "vcl_ea" passes,
// "a/b" and "x..y" fail, and an empty name passes.
bool IsSafeBaseName(const QByteArray& baseName) {
    if (baseName.contains("..")) return false;
    for (char c : baseName) {
        switch (c) {
        case '\0':
        case '/':
        case '\\':
        case '*':
        case '?':
        case '[':
        case ']':
            return false;
        default:
            break;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Records

WordIndexHeader WordIndexHeader::fromBytes(const char* header) {
    // Only the highest part id and the set of listed parts are taken from the header.
    WordIndexHeader h;
    h.HighestPartId = std::uint8_t(header[dictlayout::WifHighestPartId]);
    std::memcpy(h.PartSet.bits.data(), header + dictlayout::WifPartSet, h.PartSet.bits.size());
    return h;
}

QByteArray WordEntry::Headword() const {
    return bytes::shortString(raw.data() + dictlayout::EntryHeadword, dictlayout::HeadwordMax);
}
QByteArray WordEntry::LookupKey() const {
    return bytes::shortString(raw.data() + dictlayout::EntryLookupKey, dictlayout::LookupKeyMax);
}
// Offset and length are signed and come straight from the file; ArticleFileOffset rejects negative
// or out-of-file values before they are used.
std::int32_t WordEntry::ArticleOffset() const {
    return bytes::le32s(raw.data() + dictlayout::EntryArticleOffset);
}
std::int32_t WordEntry::ArticleLength() const {
    return bytes::le32s(raw.data() + dictlayout::EntryArticleLength);
}

QByteArray SubVoclHeader::PartCaption() const {
    return bytes::shortString(raw.data() + dictlayout::PartCaption, dictlayout::PartCaptionMax);
}

QString SubVoclHeader::PartCaptionText(int lang) const {
    std::uint8_t chosen = 0;
    // chosen reports which variant SelectVariant returned; variant 0 is first converted by
    // CyrToLatin.
    QByteArray text = SelectVariant(std::uint8_t(lang), PartCaption(), chosen);
    if (chosen == 0) text = CyrToLatin(text);
    // Variants 1 to 4 use their own entry in LangCodePages; any higher number falls back to entry
    // 0.
    const int codePage = chosen > 4 ? LangCodePages[0] : LangCodePages[chosen];
    return DecodeText(text, std::uint16_t(codePage));
}
std::int32_t SubVoclHeader::EntryCount() const {
    return bytes::le32s(raw.data() + dictlayout::PartEntryCount);
}
std::int32_t SubVoclHeader::PartLCID() const {
    return bytes::le32s(raw.data() + dictlayout::PartLCID);
}
QByteArray SubVoclHeader::ButtonGlyph() const {
    // The stored 16-bit size is capped at the field's maximum, so an oversized count returns only
    // the bytes the field holds.
    const int n =
        std::min<int>(bytes::le16(raw.data() + dictlayout::PartButtonGlyphSize), dictlayout::ButtonGlyphMax);
    return QByteArray(raw.data() + dictlayout::PartButtonGlyph, n);
}
QByteArray SubVoclHeader::GridGlyph() const {
    const int n =
        std::min<int>(bytes::le16(raw.data() + dictlayout::PartGridGlyphSize), dictlayout::GridGlyphMax);
    return QByteArray(raw.data() + dictlayout::PartGridGlyph, n);
}

// ---------------------------------------------------------------------------------------------
// Tables

namespace {
// 2 << 20 is 2 MiB.
constexpr std::size_t HugePage = std::size_t(2) << 20;
// Entries read at a time (about 300 KB): a piece stays in the cache while it is descrambled and
// its entries are kept.
constexpr qint64 ReadPieceEntries = 4096;
} // namespace

// Blocks under LargeBlockBytes come from malloc, with size 0 raised to 1. Larger ones are rounded
// up to a multiple of 2 MiB, which aligned_alloc requires of the size, so 3 MiB becomes 4 MiB.
// Both kinds throw std::bad_alloc on failure.
void* AllocateTableBlock(std::size_t bytes) {
    if (bytes < LargeBlockBytes) {
        void* p = std::malloc(bytes ? bytes : 1);
        if (!p) throw std::bad_alloc();
        return p;
    }
    const std::size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
    void* p = std::aligned_alloc(HugePage, rounded);
    if (!p) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    madvise(p, rounded, MADV_HUGEPAGE); // advice only: without huge pages the block works as well
#endif
    return p;
}

void FreeTableBlock(void* p, std::size_t) {
    // Both kinds of block come from malloc or aligned_alloc, so std::free releases either.
    std::free(p);
}

int DictionaryTables::partPosition(int partId) const {
    if (partId < 0 || partId > 255) return -1;
    // 255 in the map means absent. The second check also rejects a map entry that points past the
    // headers now held.
    const int pos = PartIndexMap[size_t(partId)];
    if (pos == 255 || pos >= int(PartHeaders.size())) return -1;
    return pos;
}

// The ordinal is 1-based. A slot no entry ever filled still holds -1 and so yields -1, as does an
// index outside the table.
int DictionaryTables::entryIndex(int partPos, qint64 ordinal) const {
    if (partPos < 0 || partPos >= int(PartEntryLists.size())) return -1;
    const auto& list = PartEntryLists[size_t(partPos)];
    if (ordinal < 1 || ordinal > qint64(list.size())) return -1;
    const std::int32_t e = list[size_t(ordinal - 1)];
    return (e >= 0 && e < EntryCount()) ? e : -1;
}

const WordEntry* DictionaryTables::entry(qint64 index) const {
    if (index < 0 || index >= qint64(Entries.size())) return nullptr;
    return &Entries[size_t(index)];
}

const SubVoclHeader* DictionaryTables::partHeader(int partPos) const {
    if (partPos < 0 || partPos >= int(PartHeaders.size())) return nullptr;
    return &PartHeaders[size_t(partPos)];
}

int DictionaryTables::partEntryCount(int partPos) const {
    const SubVoclHeader* h = partHeader(partPos);
    if (!h) return 0;
    // The header's count is clamped to 0 and to the number of records in the word index, so a
    // header claiming 10^9 entries in a file of 5000 records gives 5000.
    return int(std::clamp<qint64>(h->EntryCount(), 0, WordIndexRecords));
}

const DictionaryTablesPtr& EmptyTables() {
    // One shared empty instance, created on the first call.
    static const DictionaryTablesPtr empty = std::make_shared<const DictionaryTables>();
    return empty;
}

namespace {

// The part position of each part header, in their order (at most 255 fit the map: 255 means
// absent), and an ordinal list of -1s for each, as long as its header counts.
void mapParts(DictionaryTables& t) {
    t.PartIndexMap.fill(255);
    for (size_t pos = 0; pos < t.PartHeaders.size(); ++pos)
        t.PartIndexMap[t.PartHeaders[pos].PartId()] = std::uint8_t(pos);
    t.PartEntryLists.assign(t.PartHeaders.size(), {});
    for (size_t pos = 0; pos < t.PartHeaders.size(); ++pos)
        t.PartEntryLists[pos].assign(size_t(t.partEntryCount(int(pos))), -1);
}

// Entry `index` of the table, of the part at position `pos`, is the next of that part's ordinal
// list; `fill` counts the entries placed in each list so far.
void listEntry(DictionaryTables& t, std::vector<std::int32_t>& fill, int pos, std::int32_t index) {
    // Entries beyond the list's length are counted but not stored: a list of 3 receiving 5 entries
    // keeps the first 3, and f ends at 5.
    auto& list = t.PartEntryLists[size_t(pos)];
    std::int32_t& f = fill[size_t(pos)];
    if (size_t(f) < list.size()) list[size_t(f)] = index;
    ++f;
}

// Takes the parts in `parts` out of the tables: their headers and entries; the part positions
// and the ordinal lists of the others are made anew. Only a damaged dictionary needs it.
void dropParts(DictionaryTables& t, const BitSet256& parts) {
    // The compaction keeps file order. Erasing headers shifts positions, so the map and every list
    // are rebuilt from scratch.
    size_t k = 0;
    for (size_t i = 0; i < t.Entries.size(); ++i)
        if (!parts.contains(t.Entries[i].PartId())) t.Entries[k++] = t.Entries[i];
    t.Entries.resize(k);
    std::erase_if(t.PartHeaders, [&parts](const SubVoclHeader& h) { return parts.contains(h.PartId()); });
    mapParts(t);
    std::vector<std::int32_t> fill(t.PartHeaders.size(), 0);
    for (size_t i = 0; i < t.Entries.size(); ++i)
        listEntry(t, fill, t.partPosition(t.Entries[i].PartId()), std::int32_t(i));
}

} // namespace

TablesResult
ReadDictionaryTables(QIODevice& wif,
                     const std::function<bool(int partId, SubVoclHeader& header)>& readPartHeader,
                     const BitSet256& enabledParts) {
    TablesResult result;
    auto t = std::make_shared<DictionaryTables>();
    result.tables = t;

    const qint64 fileSize = wif.size();
    // The record count comes from the file size alone; if the file holds fewer records, the short
    // read later ends in NoEntries.
    const qint64 n = fileSize / WordEntrySize;
    char headerBytes[WordIndexHeaderSize];
    if (!wif.seek(0) || wif.read(headerBytes, WordIndexHeaderSize) != WordIndexHeaderSize) {
        // result.tables already points at the empty tables, so the caller gets a valid pointer
        // even on failure.
        result.status = TablesStatus::NoHeader;
        return result;
    }
    const WordIndexHeader header = WordIndexHeader::fromBytes(headerBytes);
    t->WordIndexRecords = n;
    result.ListedParts = header.PartSet;

    // Part headers in ascending part id. A header that names another id than its file is as
    // unreadable as a missing one (a zero-filled file names part 0): its part is not loaded.
    for (int p = 0; p <= header.HighestPartId; ++p) {
        if (!header.PartSet.contains(p)) continue;
        SubVoclHeader h;
        // The callback may refuse a part; a refused part, or a header naming a different id,
        // simply leaves that part out.
        if (!readPartHeader(p, h) || h.PartId() != p) continue;
        t->PartHeaders.push_back(h);
    }
    mapParts(*t);

    // The entry block: N records at offset 49, in one pass over the table's memory, which is not
    // initialised first: it is read in pieces that stay in the cache while each is descrambled
    // and its entries kept. Entry indexes are 32-bit: a larger table cannot be addressed.
    auto noEntries = [&] {
        // Part headers and map survive; only the entries go, and every list slot is reset to -1.
        t->Entries.clear();
        t->Entries.shrink_to_fit();
        for (auto& list : t->PartEntryLists)
            std::fill(list.begin(), list.end(), -1);
        result.status = TablesStatus::NoEntries;
        return result;
    };
    if (n > 0x7FFFFFFF) return noEntries();
    // Sized for every record so each piece can be read straight into the table; the unused tail is
    // released after the loop.
    t->Entries.resize(size_t(n));
    if (!wif.seek(WordIndexHeaderSize)) return noEntries();

    // Keep the entries of the switched-on parts that have a header, in file order, compacting
    // in place: each piece is read to where the kept entries end, over the dropped ones before it.
    // Every entry is counted for its part, and where its article ends, whether it is kept or not:
    // what the part headers and part files are checked against.
    std::array<qint64, 256>& perPart = result.WordIndexEntries;
    std::array<qint64, 256>& articlesEnd = result.ArticlesEnd;
    std::vector<std::int32_t> fill(t->PartHeaders.size(), 0);
    qint64 kept = 0;
    qint64 shift = 0; // table index minus file index of the piece in hand
    for (qint64 i = 0, pieceEnd = 0; i < n; ++i) {
        // Each piece is read at the end of the kept entries, over slots whose entries have already
        // been examined. Example: if 1000 of the first 4096 are kept, the next piece is read at
        // slot 1000 and shift is 1000 - 4096 = -3096, so file entry 4096 sits at slot 1000. A
        // piece never lands past its file position, so it stays inside the n slots.
        if (i == pieceEnd) {
            const qint64 count = std::min<qint64>(n - i, ReadPieceEntries);
            char* const piece = reinterpret_cast<char*>(t->Entries.data() + kept);
            if (wif.read(piece, count * WordEntrySize) != count * WordEntrySize) return noEntries();
            // Each piece is descrambled as soon as it is read, before any of its fields are looked
            // at.
            XorBuffer(piece, int(count * WordEntrySize), DictionaryKey);
            shift = kept - i;
            pieceEnd = i + count;
        }
        const WordEntry& e = t->Entries[size_t(i + shift)];
        const int partId = e.PartId();
        ++perPart[size_t(partId)];
        // The end is summed in 64 bits, so two large 32-bit values cannot overflow.
        const qint64 end = qint64(e.ArticleOffset()) + e.ArticleLength();
        if (end > articlesEnd[size_t(partId)]) articlesEnd[size_t(partId)] = end;
        if (!enabledParts.contains(partId)) continue;
        const int pos = t->partPosition(partId);
        if (pos < 0) continue;
        listEntry(*t, fill, pos, std::int32_t(kept));
        // When the entry already sits in its final slot, no copy is needed.
        if (kept != i + shift) t->Entries[size_t(kept)] = e;
        ++kept;
    }
    t->Entries.resize(size_t(kept));

    // Each part header must count the entries the word index gives its part.
    BitSet256 refused;
    for (const SubVoclHeader& h : t->PartHeaders) {
        // Only parts whose counts differ are recorded; refused() decides which of them are also
        // taken out of the tables.
        const PartDisagreement d{h.PartId(), h.EntryCount(), perPart[h.PartId()]};
        if (d.HeaderCount == d.WordIndexCount) continue;
        result.Disagreements.push_back(d);
        if (d.refused()) refused.insert(d.PartId);
    }
    if (!refused.empty()) dropParts(*t, refused);
    // When entries were dropped, for example 300k kept of 1M records, the capacity is shrunk to
    // what is kept.
    if (size_t(t->EntryCount()) != size_t(n)) t->Entries.shrink_to_fit();
    result.status = TablesStatus::Loaded;
    return result;
}

// Articles start SubVoclHeaderSize bytes into the part file. Comparing against fileSize -
// articleLength avoids adding offset and length. With fileSize 1000 and length 100, an offset of
// 900 is accepted (the article ends exactly at the end of the file) and 901 gives -1.
qint64 ArticleFileOffset(qint64 articleOffset, qint64 articleLength, qint64 fileSize) {
    if (articleOffset < 0 || articleLength <= 0) return -1;
    const qint64 offset = SubVoclHeaderSize + articleOffset;
    return offset > fileSize - articleLength ? -1 : offset;
}

QByteArray ReadArticleFrom(QIODevice& partFile, const WordEntry& entry) {
    const qint64 length = entry.ArticleLength();
    // Offset and length are checked against the file before anything is allocated.
    const qint64 offset = ArticleFileOffset(entry.ArticleOffset(), length, partFile.size());
    if (offset < 0) return {};
    // Left uninitialised because the read fills it; any seek failure or short read returns an
    // empty array instead.
    QByteArray article(length, Qt::Uninitialized);
    if (!partFile.seek(offset) || partFile.read(article.data(), length) != length) return {};
    return article;
}

// ---------------------------------------------------------------------------------------------
// Collation

namespace {

// "ABCÇDEƏFGĞHXIİJKQLMNOÖPRSŞTUÜVYZabcçdeəfgğhxıijkqlmnoöprsştuüvyz" in code page 1254,
// the schwa letters as 0xC6 and 0xE6.
constexpr unsigned char AzAlphabet[] = "ABC\xC7"
                                       "DE\xC6"
                                       "FG\xD0"
                                       "HXI\xDD"
                                       "JKQLMNO\xD6"
                                       "PRS\xDE"
                                       "TU\xDC"
                                       "VYZabc\xE7"
                                       "de\xE6"
                                       "fg\xF0"
                                       "hx\xFD"
                                       "ijkqlmno\xF6"
                                       "prs\xFE"
                                       "tu\xFC"
                                       "vyz";
static_assert(sizeof(AzAlphabet) == 65, "the alphabet has 64 letters");

struct RankTable {
    std::array<std::int16_t, 256> rank{};
    constexpr RankTable() {
        // Every byte starts at its own value, and then each alphabet letter is given 129 plus its
        // index. 'A' gets 129, 0xC7 (after 'C' at 131) gets 132, and 'a' gets 161, so all capitals
        // sort before all small letters, and 'X' (140) sorts before 'I' (141). Bytes below 128
        // outside the alphabet, such as digits, sort before every letter.
        for (int b = 0; b < 256; ++b)
            rank[size_t(b)] = std::int16_t(b);
        for (int i = 63; i >= 0; --i)
            rank[AzAlphabet[i]] = std::int16_t(129 + i); // first occurrence wins
    }
};
constexpr RankTable AzRanks;

} // namespace

// Other code pages compare raw byte values.
int CollationRankOfByte(bool is1254, std::uint8_t c) {
    return is1254 ? AzRanks.rank[c] : int(c);
}

int CollationRank(bool is1254, const QByteArray& c) {
    // An empty key ranks -1, below every byte.
    if (c.isEmpty()) return -1;
    return CollationRankOfByte(is1254, std::uint8_t(c[0]));
}

// The result is 0 when a sorts first, 1 when equal, 2 when b sorts first. Bytes are compared raw
// until they differ, and only that byte is ranked; a key that is a prefix of the other ranks -1
// there, so "ab" against "abc" gives 0.
std::uint8_t CompareKeyBytes(bool is1254, const std::uint8_t* a, int na, const std::uint8_t* b, int nb) {
    const int n = na < nb ? na : nb;
    int i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    const int ra = i < na ? CollationRankOfByte(is1254, a[i]) : -1;
    const int rb = i < nb ? CollationRankOfByte(is1254, b[i]) : -1;
    return ra < rb ? 0 : (ra == rb ? 1 : 2);
}

std::uint8_t CompareKeys(bool is1254, const QByteArray& a, const QByteArray& b) {
    // The sizes are narrowed to int for the byte comparison.
    return CompareKeyBytes(is1254, reinterpret_cast<const std::uint8_t*>(a.constData()), int(a.size()),
                           reinterpret_cast<const std::uint8_t*>(b.constData()), int(b.size()));
}
