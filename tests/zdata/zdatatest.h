#pragma once
// Helpers of the data writer's tests: compile a source held in the test, read files back.
#include "tools/zdata/source.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace zdatatest {

// A one-part source around `body`: header lines, then "%part 0", then the body.
inline QByteArray source(const QByteArray& body, int codePage = 1254, const QByteArray& extraHeader = {}) {
    return "%dictionary\nnumber = 2\nbase = t\ncodepage = " + QByteArray::number(codePage) + "\n" +
           extraHeader + "\n%part 0\ncaption = Əsas\n" + body;
}

struct Result {
    bool ok = false;
    zdata::CompiledDictionary dict;
    zdata::Diagnostics diags;
    QString text() const { return zdata::diagnosticsText(diags); }
};

inline Result compile(const QByteArray& text, const QString& baseDir = QString(),
                      bool skipMissingSounds = false) {
    Result r;
    zdata::CompileOptions o;
    o.skipMissingSounds = skipMissingSounds;
    r.ok = zdata::compileDictionarySource(text, QStringLiteral("src.txt"), baseDir, o, r.dict, r.diags);
    return r;
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray unhex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace zdatatest
