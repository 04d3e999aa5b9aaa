#pragma once
// The data of the splash window and the about box (their pictures and the scrambled credits
// text), compiled into the program from data/forms by the data writer at build time.
#include <QByteArray>
#include <QPixmap>

struct FormsDataItem {
    const char* name;
    const unsigned char* bytes;
    int size;
};
// Defined by the written source.
extern const FormsDataItem FormsDataItems[];
extern const int FormsDataCount;

// The bytes of the item `name` (a picture as PNG, or "credits"); empty when there is none.
QByteArray FormsData(const char* name);
// The picture `name`; a null pixmap when there is none.
QPixmap FormsPicture(const char* name);
