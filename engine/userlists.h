#pragma once
// User list files (".npl"): one mark byte per entry of each part, after a 1041-byte header.
// Marks are held per entry of the loaded table; the blocks of this module hold them per part id
// and entry ordinal, which is what survives a reload with other parts switched on.
#include "engine/dicttables.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

class QIODevice;

using NotepadARRAY = std::vector<std::uint8_t>;
// Marks by part id: byte k of block p is the mark of the entry with EntryOrdinal k + 1 of part p.
using NotepadBlocks = std::array<QByteArray, 256>;

inline constexpr int NotepadHeaderSize = 1041;
inline constexpr int NotepadDictionaryNumberOffset = 16;
inline constexpr int NotepadCountsOffset = 17;

// The header fields of a list file.
struct NotepadHeader {
    int DictionaryNumber = 0;
    std::array<std::int32_t, 256> PartEntryCounts{};
};

// The whole list file for dictionary `d`, blocks in ascending part id: one for every part that
// has a header, entries in memory or a kept block, as long as the longest of the three (so a part
// that is switched off, could not be read or was read short never loses its block). A block
// starts from `kept` (the marks of parts whose entries are not in memory) and takes the in-memory
// marks of its part's entries over it. Marks beyond the end of `marks` leave the kept bytes.
QByteArray BuildNotepadBytes(int d, const DictionaryTables& tables, const NotepadARRAY& marks,
                             const NotepadBlocks& kept);

// Reads the 1041-byte header from the start of `dev`; false when there are fewer bytes.
bool ReadNotepadHeader(QIODevice& dev, NotepadHeader& header);

// The blocks of a list file: block p holds the bytes the file has of it, never more than its
// count. Counts are checked against the file; nothing is allocated beyond what the file holds.
NotepadBlocks ReadNotepadBlocks(QIODevice& dev, const NotepadHeader& header);

// Marks of the entries in memory from blocks: entry i of part p takes byte (its ordinal - 1) of
// block p when the block has it. With `counts` (a list file's header), an entry within its part's
// count that the block does not reach reads 0 (the file holds the list cut short); others keep
// their marks. `marks` is sized to the entry count.
void ApplyNotepadBlocks(const DictionaryTables& tables, const NotepadBlocks& blocks, NotepadARRAY& marks,
                        const std::array<std::int32_t, 256>* counts = nullptr);

// The in-memory marks of each loaded part written into `blocks` (each block at least as long as
// the part's entries in memory).
void CaptureNotepadBlocks(const DictionaryTables& tables, const NotepadARRAY& marks, NotepadBlocks& blocks);

// Copies the bytes of `from` over the start of `into`, block by block (a longer block extends).
// With `counts` (a list file's header), the bytes of `into` within a part's count that `from`
// does not reach become 0.
void MergeNotepadBlocks(const NotepadBlocks& from, NotepadBlocks& into,
                        const std::array<std::int32_t, 256>* counts = nullptr);
