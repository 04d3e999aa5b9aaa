// Fuzz target: a word index (".wif") with part headers taken from the same bytes, loaded with
// every part switched on, then walked through the checked access, the lookup and the user list,
// which must keep every block of a list file through a load and a save.
#include "engine/dicttables.h"
#include "engine/userlists.h"
#include "fuzz/notepadcheck.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer wif(&bytes);
    wif.open(QIODevice::ReadOnly);

    // Part files of even ids are the last 7295 bytes of the input; odd ids are missing.
    auto readPartHeader = [&](int partId, SubVoclHeader& header) {
        if (partId % 2 != 0 || bytes.size() < SubVoclHeaderSize) return false;
        std::memcpy(header.raw.data(), bytes.constData() + bytes.size() - SubVoclHeaderSize,
                    SubVoclHeaderSize);
        return true;
    };
    BitSet256 all;
    all.bits.fill(0xFF);
    const TablesResult result = ReadDictionaryTables(wif, readPartHeader, all);
    const DictionaryTables& t = *result.tables;

    if (qint64(t.Entries.size()) > t.WordIndexRecords) __builtin_trap();
    for (int pos = 0; pos < int(t.PartEntryLists.size()); ++pos) {
        const auto& list = t.PartEntryLists[size_t(pos)];
        if (qint64(list.size()) > t.WordIndexRecords) __builtin_trap();
        for (size_t k = 0; k < list.size(); ++k) {
            if (list[k] < -1 || list[k] >= t.EntryCount()) __builtin_trap();
            const int e = t.entryIndex(pos, qint64(k) + 1);
            if (e >= 0 && t.entry(e) == nullptr) __builtin_trap();
        }
    }
    for (int id = 0; id < 256; ++id) {
        const int pos = t.partPosition(id);
        if (pos >= 0 && t.partHeader(pos) == nullptr) __builtin_trap();
    }

    // Lookup over the keys as they stand (unsorted keys give some row, never a fault).
    if (t.EntryCount() > 0) {
        const QByteArray query = bytes.left(4);
        for (bool is1254 : {false, true}) {
            const int row =
                FindKeyRow(is1254, query, t.EntryCount(), [&](int i, const std::uint8_t*& k, int& n) {
                    const WordEntry* e = t.entry(i - 1);
                    k = e->keyData();
                    n = e->keyLength();
                });
            if (row < 0 || row >= t.EntryCount()) __builtin_trap();
        }
    }

    // A user list of alternating marks, written and read back.
    NotepadARRAY marks(size_t(t.EntryCount()));
    for (size_t i = 0; i < marks.size(); ++i)
        marks[i] = std::uint8_t(i & 1);
    NotepadBlocks kept;
    CaptureNotepadBlocks(t, marks, kept);
    const QByteArray image = BuildNotepadBytes(1, t, marks, kept);
    QByteArray copy = image;
    QBuffer list(&copy);
    list.open(QIODevice::ReadOnly);
    NotepadHeader header;
    if (!ReadNotepadHeader(list, header)) __builtin_trap();
    NotepadARRAY back;
    ApplyNotepadBlocks(t, ReadNotepadBlocks(list, header), back, &header.PartEntryCounts);
    if (back.size() != marks.size()) __builtin_trap();

    // A list file with blocks for parts this word index may or may not have, loaded and saved:
    // every block survives, and a second load and save changes nothing.
    static const QByteArray held = [] {
        NotepadBlocks blocks;
        char mark = 1;
        for (int p : {0, 1, 2, 3, 7, 200, 255}) {
            for (int k = 0; k < 2 + p % 9; ++k)
                blocks[size_t(p)].append(mark++);
        }
        return fuzzcheck::ListFile(1, blocks);
    }();
    const QByteArray saved = fuzzcheck::LoadAndSave(held, t, {});
    if (!fuzzcheck::BlocksSurvive(held, saved)) __builtin_trap();
    if (fuzzcheck::LoadAndSave(saved, t, {}) != saved) __builtin_trap();
    return 0;
}
