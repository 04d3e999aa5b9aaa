/*
 * Finds a compiled-in item by exact name in a linear scan and wraps its static bytes without
 * copying them; pictures are decoded as PNG, and a missing item gives a null pixmap.
 */
#include "app/formsdata.h"

#include <cstring>

QByteArray FormsData(const char* name) {
    for (int i = 0; i < FormsDataCount; ++i)
        if (std::strcmp(FormsDataItems[i].name, name) == 0)
            return QByteArray::fromRawData(reinterpret_cast<const char*>(FormsDataItems[i].bytes),
                                           FormsDataItems[i].size);
    return {};
}

QPixmap FormsPicture(const char* name) {
    QPixmap picture;
    const QByteArray bytes = FormsData(name);
    if (!bytes.isEmpty()) picture.loadFromData(bytes, "PNG");
    return picture;
}
