#pragma once
// Writes a ".tib" with its ".ID2" and ".ID3" from records, for the index readers' tests.
#include "engine/indexrecords.h"
#include "tests/support/testsupport.h"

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
