// Fuzz target: the packed-archive reader over arbitrary bytes (directory, items, font list).
#include "foundation/password.h"

#include <QBuffer>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QBuffer archive;
    archive.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!archive.open(QIODevice::ReadOnly)) return 0;

    DynArchItemRecArray directory;
    // The result is ignored, so whatever entries were read are still extracted below.
    ReadArchiveDirectory(DictionaryKey, archive, directory);
    const int list = FindArchiveItem(directory, QByteArray(FontListItemName));
    for (int i = 0; i < directory.size(); ++i) {
        QByteArray item;
        ExtractArchiveItem(DictionaryKey, archive, directory[i], item);
        // A negative stated size counts as zero, so any byte extracted for such an entry traps.
        if (item.size() > std::max<qint32>(directory[i].Size, 0)) __builtin_trap(); // never more than stated
        if (i == list) ReadFontList(item);
        IsPlainFileName(directory[i].Name);
        FileDateTimeOf(directory[i].FileDate);
    }
    // The whole input is also parsed as a font list, so that reader runs even without a readable
    // directory.
    ReadFontList(archive.data());
    return 0;
}
