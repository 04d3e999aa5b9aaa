#pragma once
// Writes a ".tib" with its ".ID2" and ".ID3" from records, for the index readers' tests; the
// build request of a part of a dictionary in a test program folder.
#include "engine/idxbuild.h"
#include "engine/indexrecords.h"
#include "tests/support/programfolder.h"
#include "tests/support/testsupport.h"
#include "tools/zdata/formats.h"

#include <QList>
#include <gtest/gtest.h>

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
