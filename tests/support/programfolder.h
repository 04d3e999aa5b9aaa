#pragma once
// A temporary program folder written by the data writer, for every test that needs one: the
// folders the programs expect, dictionaries compiled from source text, "groups.dgi" with their
// descriptors among the built-in ones, interface-language files and plain files.
#include "tools/zdata/formats.h"
#include "tools/zdata/source.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class ProgramFolder {
public:
    // Creates DICT/, DICT/INDEX/, NOTEPADS/ and GAME/ in a fresh temporary folder.
    ProgramFolder();

    // The folder with a trailing "/".
    QString dir() const { return tmp_.path() + QLatin1Char('/'); }
    QString dict() const { return dir() + QStringLiteral("DICT/"); }
    QString path(const QString& relative) const { return dir() + relative; }

    // Compiles a dictionary source and writes its files into DICT/; its descriptor goes into
    // "groups.dgi" at the next writeGroups(). A source that does not compile fails the test.
    zdata::CompiledDictionary addDictionary(const QByteArray& source);
    void setDescriptor(int n, const zdata::DescriptorRec& d) { descriptors_[n] = d; }
    // The descriptor "groups.dgi" gets for number n: the added one, else the built-in one.
    zdata::DescriptorRec descriptor(int n) const;
    // "groups.dgi" with the descriptors of the numbers 1..count.
    void writeGroups(int count = 10);
    // An interface-language file "<name>.int" with the given strings.
    void writeLanguage(const QString& name, int codePage, const QMap<int, QString>& strings);

    void writeFile(const QString& relative, const QByteArray& bytes) const;
    // Empty when the file cannot be read.
    QByteArray readFile(const QString& relative) const;

private:
    QTemporaryDir tmp_;
    QMap<int, zdata::DescriptorRec> descriptors_;
};

} // namespace testsupport
