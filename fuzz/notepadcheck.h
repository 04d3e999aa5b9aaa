#pragma once
// What the list-file fuzz targets check: a list file loaded into a dictionary and saved again
// keeps every block it held, whatever the dictionary's tables and the file's counts are.
#include "engine/userlists.h"
#include "foundation/bytes.h"

#include <QBuffer>

#include <algorithm>

namespace fuzzcheck {

// The blocks as the file stores them: for each part id with a count above 0, in ascending part
// id, the bytes the file has of its block. Read here on its own, not by the code under test.
inline NotepadBlocks StoredBlocks(const QByteArray& file) {
    NotepadBlocks blocks;
    if (file.size() < NotepadHeaderSize) return blocks;
    qint64 offset = NotepadHeaderSize;
    for (int p = 0; p < 256; ++p) {
        const qint64 count = bytes::le32s(file.constData() + NotepadCountsOffset + 4 * p);
        if (count <= 0) continue;
        if (offset < file.size()) blocks[size_t(p)] = file.mid(offset, std::min(count, file.size() - offset));
        offset += count;
    }
    return blocks;
}

// A list file of dictionary `number` holding `blocks`, made here on its own.
inline QByteArray ListFile(int number, const NotepadBlocks& blocks) {
    QByteArray file(NotepadHeaderSize, '\0');
    file[NotepadDictionaryNumberOffset] = char(number);
    for (int p = 0; p < 256; ++p) {
        bytes::putLe32(file.data() + NotepadCountsOffset + 4 * p, std::uint32_t(blocks[size_t(p)].size()));
        file += blocks[size_t(p)];
    }
    return file;
}

// The engine's load of a list file into a dictionary's marks (starting from `marks`) followed by
// the save of those marks: blocks read, marks applied, the file's blocks kept, the marks in
// memory taken over them, the file built. Empty when the file has no header.
inline QByteArray LoadAndSave(const QByteArray& file, const DictionaryTables& t, NotepadARRAY marks) {
    QByteArray copy = file;
    QBuffer dev(&copy);
    dev.open(QIODevice::ReadOnly);
    NotepadHeader header;
    if (!ReadNotepadHeader(dev, header)) return {};
    const NotepadBlocks blocks = ReadNotepadBlocks(dev, header);
    ApplyNotepadBlocks(t, blocks, marks, &header.PartEntryCounts);
    NotepadBlocks kept;
    MergeNotepadBlocks(blocks, kept, &header.PartEntryCounts);
    CaptureNotepadBlocks(t, marks, kept);
    return BuildNotepadBytes(header.DictionaryNumber, t, marks, kept);
}

// True when every block that `before` stores is the start of the block of the same part id in
// `after`.
inline bool BlocksSurvive(const QByteArray& before, const QByteArray& after) {
    const NotepadBlocks in = StoredBlocks(before);
    const NotepadBlocks out = StoredBlocks(after);
    for (size_t p = 0; p < in.size(); ++p)
        if (!out[p].startsWith(in[p])) return false;
    return true;
}

} // namespace fuzzcheck
