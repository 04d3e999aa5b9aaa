/*
 * Implements the temporary program folder. The constructor lays out the subfolders, addDictionary
 * compiles source into DICT/ and records each descriptor by its number, and writeGroups later
 * builds groups.dgi from those records. Numbers with no recorded descriptor fall back to the
 * built-in ones.
 */
#include "tests/support/programfolder.h"

#include "tests/support/testsupport.h"
#include "tools/zdata/langfile_writer.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace testsupport {

ProgramFolder::ProgramFolder() {
    QDir root(tmp_.path());
    for (const char* sub : {"DICT", "DICT/INDEX", "NOTEPADS", "GAME"})
        root.mkpath(QString::fromLatin1(sub));
}

zdata::CompiledDictionary ProgramFolder::addDictionary(const QByteArray& source) {
    zdata::CompiledDictionary out;
    zdata::Diagnostics diags;
    const bool ok = zdata::compileDictionarySource(source, QStringLiteral("test.txt"), dir(),
                                                   zdata::CompileOptions{}, out, diags);
    EXPECT_TRUE(ok) << zdata::diagnosticsText(diags).toStdString();
    // A failed compile returns the partly filled result without writing files or recording a
    // descriptor; the EXPECT above has already failed the test.
    if (!ok) return out;
    QString error;
    EXPECT_TRUE(zdata::writeDictionary(out, dict(), &error)) << error.toStdString();
    // A second dictionary with the same number replaces the descriptor recorded before.
    descriptors_[out.number] = out.descriptor;
    return out;
}

zdata::DescriptorRec ProgramFolder::descriptor(int n) const {
    return descriptors_.contains(n) ? descriptors_[n] : zdata::builtinDescriptor(n);
}

void ProgramFolder::writeGroups(int count) {
    QVector<zdata::DescriptorRec> all;
    // Numbers start at 1, so a count of 3 writes descriptors 1, 2 and 3; a count of 0 or less
    // writes an empty list.
    for (int n = 1; n <= count; ++n)
        all.push_back(descriptor(n));
    writeFile(QStringLiteral("groups.dgi"), zdata::groupsFile(all));
}

void ProgramFolder::writeLanguage(const QString& name, int codePage, const QMap<int, QString>& strings) {
    QString error;
    const QByteArray bytes = zdata::buildLangFile(codePage, strings, &error);
    // The ASSERT returns from this function, so an empty build writes no .int file.
    ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
    writeFile(name + QStringLiteral(".int"), bytes);
}

void ProgramFolder::writeFile(const QString& relative, const QByteArray& bytes) const {
    QFile f(path(relative));
    // These ASSERTs end only this helper; the calling test goes on running, already marked failed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray ProgramFolder::readFile(const QString& relative) const {
    return testsupport::readFile(path(relative));
}

} // namespace testsupport
