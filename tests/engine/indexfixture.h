#pragma once
// Writes a ".tib" with its ".ID2" and ".ID3" from records, for the index readers' tests; the
// build request of a part of a dictionary in a test program folder; a dictionary of two parts to
// index, and the words the tokenizer finds in a part.
#include "engine/idxbuild.h"
#include "engine/idxtokens.h"
#include "engine/indexrecords.h"
#include "tests/support/programfolder.h"
#include "tests/support/testsupport.h"
#include "tools/zdata/formats.h"

#include <QDir>
#include <QList>
#include <QStringList>
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << l.join(QStringLiteral(" | ")).toStdString();
}

// `tibExtra` bytes of a partial record follow the main file's records.
inline void writeIndexFiles(const QString& tib, const QList<IndexWordRecord>& words,
                            const QList<IndexEntryRecord>& entries,
                            const QList<IndexPositionRecord>& positions, int tibExtra = 0) {
    QByteArray t, e, p;
    for (const auto& w : words) {
        QByteArray b(IndexWordRecordSize, '\0');
        EncodeWordRecord(w, b.data());
        t += b;
    }
    t += QByteArray(tibExtra, '\x7F');
    for (const auto& r : entries) {
        QByteArray b(IndexEntryRecordSize, '\0');
        EncodeEntryRecord(r, b.data());
        e += b;
    }
    for (const auto& r : positions) {
        QByteArray b(IndexPositionRecordSize, '\0');
        EncodePositionRecord(r, b.data());
        p += b;
    }
    ASSERT_TRUE(testsupport::writeFile(tib, t));
    ASSERT_TRUE(testsupport::writeFile(IndexFileReader::EntryFileName(tib), e));
    ASSERT_TRUE(testsupport::writeFile(IndexFileReader::PositionFileName(tib), p));
}

// The build of the index of a dictionary's part in DICT/INDEX/ of folder `f`, the part's entries
// as the written word index lists them, the styles of text roles 2, 3, 5 and 6 left out.
inline IndexBuildRequest partIndexRequest(const testsupport::ProgramFolder& f,
                                          const zdata::CompiledDictionary& d, int partId) {
    const QString base = QString::fromLatin1(d.descriptor.BaseName);
    IndexBuildRequest r;
    r.Job.IndexFile = f.dict() + QStringLiteral("INDEX/") + zdata::partFileName(base, partId, ".tib");
    r.Job.Dictionary = d.number;
    r.Job.PartId = partId;
    r.ArticleFile = f.dict() + zdata::partFileName(base, partId);
    EXPECT_TRUE(ReadPartArticles(f.dict() + base + QStringLiteral(".wif"), partId, r.Articles));
    const auto& roles = d.descriptor.RoleStyles;
    r.ExcludedStyles = {roles[2], roles[3], roles[5], roles[6]};
    return r;
}

// A test program folder for index builds: dictionaries added, the request of a part, the index files.
class IndexFolder : public testsupport::ProgramFolder {
public:
    QString index() const { return dir() + QStringLiteral("DICT/INDEX/"); }
    zdata::CompiledDictionary add(const QByteArray& source) { return addDictionary(source); }

    IndexBuildRequest request(const zdata::CompiledDictionary& d, int partId) const {
        return partIndexRequest(*this, d, partId);
    }

    QStringList files() const { return QDir(index()).entryList(QDir::Files, QDir::Name); }
};

// English-Azerbaijani, headwords in 1250; part 0 English text, part 1 Russian text.
// Excluded styles (roles 2, 3, 5, 6): 3, 4, 6, 7.
inline const QByteArray kIndexDictionary = R"(%dictionary
number = 1
base = tst_ea
codepage = 1250
roles = 1 2 3 4 5 6 7 8
%part 0
lcid = 1033
@ apple
{s5}apple {s3}['æpl]
{s4}noun {s2}alma; {s0}a red apple, an apple tree
@ coeur
{s5}cœur
{s0}CŒUR straße
@ colour
{s5}colo(u)r
{s2}rəng {s7}isim
@ house
{s5}house
{s0}house of tree, big house
@ tree
{s5}tree
{s0}a tree and a house and another tree
%part 1
lcid = 1049
@ dom
{s18}дом
{s11}house; ёлка
@ tree
{s18}ёлка
{s11}дом и дерево
)";

// The words the tokenizer hands a build of the request, in order.
inline std::vector<IndexWordInfo> tokenizePart(const IndexBuildRequest& request,
                                               IndexingInternalRecord& job) {
    ArticleTokenizer t(request);
    t.BeginDictionary(job);
    std::vector<IndexWordInfo> out;
    IndexWordInfo w;
    while (t.NextIndexWord(job, w))
        out.push_back(w);
    return out;
}
