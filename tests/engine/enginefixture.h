#pragma once
// The engine over a program folder written by the data writer (tests/support/programfolder.h),
// and readers of what it holds.
#include "engine/vocldata.h"
#include "tests/support/programfolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace enginetest {

using testsupport::ProgramFolder;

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
