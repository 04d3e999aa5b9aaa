// Interface-language reader: any bytes as a language file, then every string read back;
// the same bytes as a text with language variants.
#include "foundation/langdata.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    if (LoadLanguageFile(device)) {
        for (std::int32_t id = -1; id <= LangMaxStringId + 1; ++id) {
            const QByteArray s = LangStringA(id);
            if (s.size() > bytes.size()) std::abort();
            (void)LangString(id);
        }
    }
    for (int variant = 0; variant <= 5; ++variant) {
        std::uint8_t chosen = 0;
        // A chosen variant never reaches past a 0x00 byte.
        if (SelectVariant(std::uint8_t(variant), bytes, chosen).contains('\0')) std::abort();
    }
    DoneLangData();
    return 0;
}
