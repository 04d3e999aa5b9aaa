/*
 * Converts user-list marks between three forms: one byte per loaded entry, blocks per part id
 * indexed by entry ordinal, and the list file's bytes (header, then blocks). Every routine takes
 * the k-th entry of a part in table order as that part's ordinal k + 1, counting with a per-part
 * fill counter. Reading goes header, blocks, then ApplyNotepadBlocks. Saving passes captured or
 * merged blocks to BuildNotepadBytes as the kept marks.
 */
#include "engine/userlists.h"

#include "foundation/bytes.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace {

constexpr char Magic[] = "ZRVKKWORBNTPD";

// Number of entries of each part id in memory.
std::array<qint64, 256> entriesPerPart(const DictionaryTables& t) {
    std::array<qint64, 256> n{};
    for (const WordEntry& e : t.Entries)
        ++n[e.PartId()];
    return n;
}

// Cut to `size` or padded with zero bytes; for example, 3 bytes padded to 5 give those 3 bytes and
// two zeros.
QByteArray zeroPadded(const QByteArray& bytes, qint64 size) {
    QByteArray out = bytes.left(size);
    if (out.size() < size) out.append(QByteArray(size - out.size(), '\0'));
    return out;
}

} // namespace

QByteArray BuildNotepadBytes(int d, const DictionaryTables& t, const NotepadARRAY& marks,
                             const NotepadBlocks& kept) {
    // Every block as long as the longest of: what was kept, the part's EntryCount, its entries in
    // memory. A part that could not be read keeps its block; one read short keeps its length.
    std::array<QByteArray, 256> blocks;
    std::array<qint64, 256> counts{};
    const std::array<qint64, 256> inMemory = entriesPerPart(t);
    for (int p = 0; p < 256; ++p) {
        const int pos = t.partPosition(p);
        // For example, 4 kept bytes, 6 entries in memory and a header count of 5 give a block of 6
        // bytes.
        counts[size_t(p)] = std::max({qint64(kept[size_t(p)].size()), inMemory[size_t(p)],
                                      qint64(pos >= 0 ? t.partEntryCount(pos) : 0)});
        blocks[size_t(p)] = zeroPadded(kept[size_t(p)], counts[size_t(p)]);
    }
    std::array<qint64, 256> fill{};
    const qint64 n = t.EntryCount();
    for (qint64 i = 0; i < n; ++i) {
        const int p = t.Entries[size_t(i)].PartId();
        // f is the entry's 0-based slot in its part's block; a `marks` array shorter than the
        // table leaves the kept bytes for the entries it does not reach.
        const qint64 f = fill[size_t(p)]++;
        if (f < counts[size_t(p)] && i < qint64(marks.size())) blocks[size_t(p)][f] = char(marks[size_t(i)]);
    }

    qint64 total = NotepadHeaderSize;
    for (qint64 c : counts)
        total += c;
    QByteArray out;
    out.reserve(total);
    out.append(QByteArray(NotepadHeaderSize, '\0'));
    char* h = out.data();
    // The header opens with the magic's length byte, then its bytes; everything else is zero
    // except the dictionary number and the counts.
    h[0] = char(sizeof(Magic) - 1);
    std::memcpy(h + 1, Magic, sizeof(Magic) - 1);
    h[NotepadDictionaryNumberOffset] = char(std::uint8_t(d));
    for (int p = 0; p < 256; ++p)
        bytes::putLe32(h + NotepadCountsOffset + 4 * p, std::uint32_t(counts[size_t(p)]));
    for (int p = 0; p < 256; ++p)
        if (counts[size_t(p)] > 0) out.append(blocks[size_t(p)]);
    return out;
}

bool ReadNotepadHeader(QIODevice& dev, NotepadHeader& header) {
    char h[NotepadHeaderSize];
    if (!dev.seek(0) || dev.read(h, NotepadHeaderSize) != NotepadHeaderSize) return false;
    header.DictionaryNumber = std::uint8_t(h[NotepadDictionaryNumberOffset]);
    for (int p = 0; p < 256; ++p)
        header.PartEntryCounts[size_t(p)] = bytes::le32s(h + NotepadCountsOffset + 4 * p);
    return true;
}

NotepadBlocks ReadNotepadBlocks(QIODevice& dev, const NotepadHeader& header) {
    NotepadBlocks blocks;
    const qint64 fileSize = dev.size();
    qint64 offset = NotepadHeaderSize;
    for (int p = 0; p < 256; ++p) {
        const qint64 count = header.PartEntryCounts[size_t(p)];
        if (count <= 0) continue;
        // Whatever the file holds of the block is kept, whether the dictionary can use it or not.
        const qint64 present = std::clamp<qint64>(fileSize - offset, 0, count);
        if (present > 0) {
            QByteArray block(present, '\0');
            // The block starts zeroed, so a failed seek leaves it all zero.
            if (dev.seek(offset)) {
                const qint64 got = dev.read(block.data(), present);
                if (got < present)
                    std::memset(block.data() + std::max<qint64>(got, 0), 0,
                                size_t(present - std::max<qint64>(got, 0)));
            }
            blocks[size_t(p)] = block;
        }
        offset += count;
    }
    return blocks;
}

void ApplyNotepadBlocks(const DictionaryTables& t, const NotepadBlocks& blocks, NotepadARRAY& marks,
                        const std::array<std::int32_t, 256>* counts) {
    // resize keeps the marks already there and adds zeros only for new entries.
    marks.resize(size_t(t.EntryCount()), 0);
    std::array<qint64, 256> fill{};
    for (size_t i = 0; i < t.Entries.size(); ++i) {
        const int p = t.Entries[i].PartId();
        const qint64 f = fill[size_t(p)]++;
        // Past the block's end, only an entry within the header's count is cleared; any other
        // entry keeps its earlier mark.
        if (f < blocks[size_t(p)].size())
            marks[i] = std::uint8_t(blocks[size_t(p)][f]);
        else if (counts && f < (*counts)[size_t(p)])
            marks[i] = 0;
    }
}

void CaptureNotepadBlocks(const DictionaryTables& t, const NotepadARRAY& marks, NotepadBlocks& blocks) {
    const std::array<qint64, 256> inMemory = entriesPerPart(t);
    // Growing the block first keeps the write at slot f below within range.
    for (int p = 0; p < 256; ++p)
        if (blocks[size_t(p)].size() < inMemory[size_t(p)])
            blocks[size_t(p)] = zeroPadded(blocks[size_t(p)], inMemory[size_t(p)]);
    std::array<qint64, 256> fill{};
    for (size_t i = 0; i < t.Entries.size(); ++i) {
        const int p = t.Entries[i].PartId();
        const qint64 f = fill[size_t(p)]++;
        if (i < marks.size()) blocks[size_t(p)][f] = char(marks[i]);
    }
}

void MergeNotepadBlocks(const NotepadBlocks& from, NotepadBlocks& into,
                        const std::array<std::int32_t, 256>* counts) {
    for (size_t p = 0; p < 256; ++p) {
        const qint64 covered = counts ? std::max<qint64>((*counts)[p], 0) : 0;
        // A part with nothing read and no count leaves `into` as it is.
        if (from[p].isEmpty() && covered == 0) continue;
        // For example, `from` of 3 bytes, `into` of 8 bytes and a count of 6 give bytes 0–2 from
        // `from`, zeros at 3–5, and bytes 6–7 from `into`.
        QByteArray merged = from[p] + into[p].mid(from[p].size());
        // Bytes the file counts but does not hold read as 0; `into` is never made longer for them.
        const qint64 zeroEnd = std::min<qint64>(covered, merged.size());
        if (zeroEnd > from[p].size())
            std::memset(merged.data() + from[p].size(), 0, size_t(zeroEnd - from[p].size()));
        into[p] = merged;
    }
}
