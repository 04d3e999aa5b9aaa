// Fuzz target: any bytes as "groups.dgi": the descriptors read as at start-up, each stored back as
// read (the loaded flag aside), and each dictionary's icon decoded and drawn as the dictionary
// chooser draws it.
#include "engine/vocldata.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    Vocabulary v{QString()};
    v.ReadDescriptors(file);
    // Only whole descriptors and nothing else are read; anything else leaves the compiled-in table.
    const bool whole = size >= DescriptorSize && size % DescriptorSize == 0;
    const int count = whole ? int(std::min<std::size_t>(size / DescriptorSize, MaxDictionaries)) : 0;
    if (v.DictionaryCount != (count > 0 ? count : MaxDictionaries)) __builtin_trap();

    QImage row(300, 36, QImage::Format_RGB32);
    QPainter painter(&row);
    for (int n = 1; n <= MaxDictionaries; ++n) {
        const DictionaryDescriptor& d = v.Dictionaries[size_t(n)];
        if (d.Loaded != 0) __builtin_trap();
        if (n <= count) {
            char back[DescriptorSize];
            d.toBytes(back);
            const char* stored = bytes.constData() + (n - 1) * DescriptorSize;
            back[dictlayout::DescLoaded] = stored[dictlayout::DescLoaded];
            if (std::memcmp(back, stored, DescriptorSize) != 0) __builtin_trap();
        }
        if (d.captionText().size() > 60 || d.baseNameText().size() > 60 || d.keyboardLayoutText().size() > 8)
            __builtin_trap();
        (void)IsSafeBaseName(d.baseNameText());
        const QByteArray icon = d.iconBytes();
        if (icon.size() > 4000) __builtin_trap();
        QImage picture;
        if (!icon.isEmpty() && picture.loadFromData(icon, "BMP"))
            painter.drawImage(2, std::max(0, (36 - picture.height()) / 2), picture);
    }
    return 0;
}
