// Fuzz target: any bytes as a user list (".npl") loaded into a small dictionary of two parts,
// then written back: every block it held must survive.
#include "engine/userlists.h"
#include "fuzz/notepadcheck.h"

#include "foundation/bytes.h"

#include <cstddef>
#include <cstdint>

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
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const DictionaryTables& t = dictionary();

    // Loaded over marks of another length, then saved.
    const QByteArray image = fuzzcheck::LoadAndSave(bytes, t, NotepadARRAY{9, 9, 9});
    if (image.isEmpty()) {
        if (size >= std::size_t(NotepadHeaderSize)) __builtin_trap();
        return 0;
    }
    // Nothing beyond what the file holds and the dictionary's five entries is ever made.
    if (image.size() > bytes.size() + 5) __builtin_trap();
    // Every block the file held is written back, and a second load and save changes nothing.
    if (!fuzzcheck::BlocksSurvive(bytes, image)) __builtin_trap();
    if (fuzzcheck::LoadAndSave(image, t, {}) != image) __builtin_trap();
    return 0;
}
