// Fuzz target: any bytes as a user list (".npl") loaded into a small dictionary of two parts,
// then written back.
#include "engine/userlists.h"

#include "foundation/bytes.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Parts 0 (3 entries) and 2 (2 entries), in file order 0, 2, 0, 2, 0.
const DictionaryTables& dictionary() {
    static const DictionaryTables t = [] {
        DictionaryTables d;
        d.WordIndexRecords = 5;
        for (int id : {0, 2}) {
            SubVoclHeader h;
            h.raw.fill(0);
            bytes::putLe32(h.raw.data() + 278, id == 0 ? 3 : 2);
            h.raw[290] = char(id);
            d.PartIndexMap[size_t(id)] = std::uint8_t(d.PartHeaders.size());
            d.PartHeaders.push_back(h);
        }
        d.PartEntryLists = {{0, 2, 4}, {1, 3}};
        for (int part : {0, 2, 0, 2, 0}) {
            WordEntry e;
            e.raw.fill(0);
            e.raw[72] = char(part);
            d.Entries.push_back(e);
        }
        return d;
    }();
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    const DictionaryTables& t = dictionary();
    NotepadHeader header;
    if (!ReadNotepadHeader(file, header)) {
        if (size >= std::size_t(NotepadHeaderSize)) __builtin_trap();
        return 0;
    }
    const NotepadBlocks blocks = ReadNotepadBlocks(file, header, t);
    for (const QByteArray& b : blocks)
        if (b.size() > t.WordIndexRecords) __builtin_trap();
    NotepadARRAY marks{9, 9, 9};
    ApplyNotepadBlocks(t, blocks, marks);
    if (marks.size() != 5) __builtin_trap();
    NotepadBlocks kept;
    MergeNotepadBlocks(blocks, kept);
    CaptureNotepadBlocks(t, marks, kept);
    const QByteArray image = BuildNotepadBytes(header.DictionaryNumber, t, marks, kept);
    if (image.size() != NotepadHeaderSize + 5) __builtin_trap();
    return 0;
}
