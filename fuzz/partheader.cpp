// Fuzz target: any bytes as the header of a part file (".wbf"): its two pictures decoded and shown
// as the part button and the word list show them, its caption as the button's hint in each
// interface language.
#include "engine/dicttables.h"
#include "fuzzapp.h"

#include "foundation/AlphaCnv.h"
#include "foundation/codepages.h"
#include "foundation/langdata.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    EnsureGuiApplication();
    SubVoclHeader h;
    h.raw.fill(0);
    std::memcpy(h.raw.data(), data, std::min(size, h.raw.size()));

    const QByteArray button = h.ButtonGlyph();
    if (button.size() > 4000) __builtin_trap();
    QPixmap glyph;
    if (!button.isEmpty() && glyph.loadFromData(button, "BMP")) {
        const QIcon icon(glyph);
        (void)icon.pixmap(QSize(16, 16));
        (void)icon.pixmap(QSize(16, 16), QIcon::Disabled);
    }

    const QByteArray grid = h.GridGlyph();
    if (grid.size() > 3000) __builtin_trap();
    QImage picture;
    if (!grid.isEmpty() && picture.loadFromData(grid, "BMP")) {
        QImage row(200, 18, QImage::Format_RGB32);
        QPainter painter(&row);
        painter.drawImage(4, std::max(0, (18 - picture.height()) / 2), picture);
    }

    for (std::uint8_t lang = 0; lang < 5; ++lang) {
        std::uint8_t k = 0;
        QByteArray text = SelectVariant(lang, h.PartCaption(), k);
        if (text.size() > 200) __builtin_trap();
        if (k == 0) text = CyrToLatin(text);
        (void)DecodeText(text, std::uint16_t(k > 4 ? LangCodePages[0] : LangCodePages[k]));
    }
    DrainEvents();
    return 0;
}
