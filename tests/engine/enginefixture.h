#pragma once
// A temporary program folder filled by the data writer: dictionaries compiled from source text,
// "groups.dgi" with the descriptors of those dictionaries and the built-in ones around them.
#include "engine/vocldata.h"
#include "tools/zdata/formats.h"
#include "tools/zdata/source.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace enginetest {

class ProgramFolder {
public:
    ProgramFolder() {
        QDir root(tmp_.path());
        for (const char* sub : {"DICT", "DICT/INDEX", "NOTEPADS", "GAME"})
            root.mkpath(QString::fromLatin1(sub));
    }
    // The folder with a trailing "/".
    QString dir() const { return tmp_.path() + QLatin1Char('/'); }
    QString dict() const { return dir() + QStringLiteral("DICT/"); }
    QString path(const QString& relative) const { return dir() + relative; }

    // Compiles a dictionary source and writes its files; its descriptor goes into "groups.dgi"
    // at the next writeGroups().
    zdata::CompiledDictionary addDictionary(const QByteArray& source) {
        zdata::CompiledDictionary out;
        zdata::Diagnostics diags;
        const bool ok = zdata::compileDictionarySource(source, QStringLiteral("test.txt"), dir(),
                                                       zdata::CompileOptions{}, out, diags);
        EXPECT_TRUE(ok) << zdata::diagnosticsText(diags).toStdString();
        if (!ok) return out;
        QString error;
        EXPECT_TRUE(zdata::writeDictionary(out, dict(), &error)) << error.toStdString();
        descriptors_[out.number] = out.descriptor;
        return out;
    }
    void setDescriptor(int n, const zdata::DescriptorRec& d) { descriptors_[n] = d; }
    zdata::DescriptorRec descriptor(int n) const {
        return descriptors_.contains(n) ? descriptors_[n] : zdata::builtinDescriptor(n);
    }
    // "groups.dgi" with `count` descriptors.
    void writeGroups(int count = 10) {
        QVector<zdata::DescriptorRec> all;
        for (int n = 1; n <= count; ++n)
            all.push_back(descriptor(n));
        writeFile(QStringLiteral("groups.dgi"), zdata::groupsFile(all));
    }
    void writeFile(const QString& relative, const QByteArray& bytes) const {
        QFile f(path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray readFile(const QString& relative) const {
        QFile f(path(relative));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }

private:
    QTemporaryDir tmp_;
    QMap<int, zdata::DescriptorRec> descriptors_;
};

// A started engine over the folder (descriptors read, installed dictionaries scanned).
inline std::unique_ptr<Vocabulary> startEngine(const ProgramFolder& folder) {
    auto v = std::make_unique<Vocabulary>(folder.dir());
    v->StartUp();
    return v;
}

// Headwords of the entries in memory, as stored (8-bit).
inline QList<QByteArray> headwords(const Vocabulary& v, int d) {
    QList<QByteArray> out;
    for (const WordEntry& e : v.Tables(d)->Entries)
        out.push_back(e.Headword());
    return out;
}

inline QByteArray marksOf(const NotepadARRAY* m) {
    QByteArray out;
    if (m)
        for (auto b : *m)
            out.append(char(b));
    return out;
}

} // namespace enginetest
