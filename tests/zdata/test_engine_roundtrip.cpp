// The shipped dictionary sources, written and then read by the dictionary engine: every entry is
// found by its own key, every article reads back, and a user list written here loads there.
#include "engine/vocldata.h"
#include "foundation/password.h"
#include "tests/support/programfolder.h"
#include "tests/zdata/zdatatest.h"
#include "tools/zdata/faults.h"
#include "tools/zdata/formats.h"

#include <QDir>
#include <QFile>

#include <functional>

using testsupport::ProgramFolder;

// A fresh ProgramFolder per source keeps each dictionary's files away from the next, and
// SCOPED_TRACE names the source on any failure inside the loop.
TEST(EngineRoundTrip, ShippedSourcesLoadAndLookUp) {
    const QDir data(QStringLiteral(ZORV_SOURCE_DIR "/data/dict"));
    for (const QString& file : data.entryList({QStringLiteral("*.txt")}, QDir::Files)) {
        SCOPED_TRACE(file.toStdString());
        const auto r = zdatatest::compile(zdatatest::readAll(data.filePath(file)), data.path(), true);
        ASSERT_TRUE(r.ok) << r.text().toStdString();
        ProgramFolder f;
        QString error;
        // The dictionary files, descriptor and groups are all in place before the Vocabulary is
        // built, because StartUp is what fills AvailableDictionaries, which is checked just after
        // it.
        ASSERT_TRUE(zdata::writeDictionary(r.dict, f.dict(), &error)) << error.toStdString();
        f.setDescriptor(r.dict.number, r.dict.descriptor);
        f.writeGroups(r.dict.number);

        Vocabulary v(f.dir());
        v.StartUp();
        const int d = r.dict.number;
        ASSERT_TRUE(v.AvailableDictionaries.contains(d));
        // Every compiled part is loaded, so the engine's entry count can be held to the compiled
        // entry count.
        BitSet256 everyPart;
        for (const auto& p : r.dict.parts)
            everyPart.insert(p.header.PartId);
        v.LoadDictionary(d, everyPart);
        ASSERT_EQ(v.EntryCounts(d), r.dict.entries.size());
        const auto tables = v.Tables(d);
        // Comparing engine entry i with compiled entry i holds the engine to the compiler's
        // word-index order, not just to the same set of headwords.
        for (int i = 0; i < r.dict.entries.size(); ++i) {
            const WordEntry& e = tables->Entries[size_t(i)];
            ASSERT_EQ(e.Headword(), r.dict.entries[i].Headword);
            // The lookup of an entry's key lands on an entry of that very key.
            const int found = v.FindEntry(e.LookupKey(), d);
            // Keys may repeat (the collation test compiles BANK twice), so FindEntry may land on
            // another entry with the same key; the check therefore compares keys, not indices.
            ASSERT_GE(found, 0);
            EXPECT_EQ(tables->Entries[size_t(found)].LookupKey(), e.LookupKey())
                << e.Headword().toHex().constData();
            // The article is descrambled with DictionaryKey before the checks, and
            // HasGameTranslation must agree with whether the descrambled article holds that
            // four-byte sequence.
            QByteArray article = v.ReadArticle(QByteArray(r.dict.descriptor.BaseName), e);
            XorBuffer(article, DictionaryKey);
            EXPECT_TRUE(article.startsWith('\x01')) << i;
            EXPECT_EQ(v.HasGameTranslation(d, i), article.contains(QByteArray("\x01\x05\x01\xff", 4))) << i;
        }
        v.CloseDictionaries();
    }
}

TEST(EngineRoundTrip, UserListOfTheListLayoutLoads) {
    // Parts 0 and 2 whose entries alternate in the word index: a(0) b(2) c(0) d(2) e(0).
    const auto r =
        zdatatest::compile(zdatatest::source("@ a\n{s2}x\n@ c\n{s2}x\n@ e\n{s2}x\n%part 2\ncaption = İki\n"
                                             "@ b\n{s2}x\n@ d\n{s2}x\n"));
    ASSERT_TRUE(r.ok) << r.text().toStdString();
    ProgramFolder f;
    QString error;
    ASSERT_TRUE(zdata::writeDictionary(r.dict, f.dict(), &error));
    f.setDescriptor(2, r.dict.descriptor);
    f.writeGroups(2);
    // The marks are listed in word-index order, but notepadFromMarks stores them grouped by part
    // (part 0: 1, 0, 1; then part 2: 0, 1, as the formats test pins). The equality below therefore
    // shows that the engine spreads them back over the interleaved entries.
    f.writeFile(
        QStringLiteral("NOTEPADS/t.npl"),
        zdata::notepadFromMarks(2, {{0, 3}, {2, 2}}, {0, 2, 0, 2, 0}, QByteArray("\x01\x00\x00\x01\x01", 5)));

    Vocabulary v(f.dir());
    v.StartUp();
    v.LoadDictionary(2, BitSet256::of({0, 2}));
    const NotepadARRAY* marks = v.ListMarks(1, 2);
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(*marks, (NotepadARRAY{1, 0, 0, 1, 1}));
    v.CloseDictionaries();
}

TEST(EngineRoundTrip, DemoListKeepsItsMarksOverDamagedDictionaryFiles) {
    // The English-Azerbaijani demo dictionary with a user list marking every third entry: a start
    // and a close over damaged or missing dictionary files write the list back byte for byte, and
    // every mark is there again once the files are whole.
    const QDir data(QStringLiteral(ZORV_SOURCE_DIR "/data/dict"));
    const auto r =
        zdatatest::compile(zdatatest::readAll(data.filePath(QStringLiteral("ea.txt"))), data.path(), true);
    ASSERT_TRUE(r.ok) << r.text().toStdString();
    // The names vcl_ea.* and dictionary 1 used below come from ea.txt.
    ASSERT_EQ(r.dict.number, 1);
    ProgramFolder f;
    const QString dict = f.dict();
    auto writeFiles = [&] {
        QString error;
        ASSERT_TRUE(zdata::writeDictionary(r.dict, dict, &error)) << error.toStdString();
    };
    writeFiles();
    f.setDescriptor(1, r.dict.descriptor);
    f.writeGroups(1);
    const BitSet256 parts = BitSet256::of({0, 1, 2});

    NotepadARRAY marked;
    {
        Vocabulary v(f.dir());
        v.StartUp();
        v.LoadDictionary(1, parts);
        // Sets every third of the engine's own marks and saves them by closing; with more than 600
        // entries, more than 200 marks are set.
        marked = *v.ListMarks(1, 1);
        ASSERT_GT(marked.size(), 600u);
        for (size_t i = 0; i < marked.size(); i += 3)
            marked[i] = 1;
        v.SetListMarks(1, 1, marked);
        v.CloseDictionaries();
    }
    const QString npl = f.dir() + QStringLiteral("NOTEPADS/vcl_ea.npl");
    const QByteArray saved = zdatatest::readAll(npl);
    // The saved list is a header plus one byte per entry, so its size alone shows that a mark was
    // written for every entry.
    ASSERT_EQ(saved.size(), NotepadHeaderSize + qsizetype(marked.size()));

    const QString wif = dict + QStringLiteral("vcl_ea.wif");
    const QString part1 = dict + QStringLiteral("vcl_ea001.wbf");
    using namespace zdata::faults;
    // In the zero-filled case the part header's PartId byte (offset 290, where the faults test
    // reads it) is 0, so part 1's file claims to be part 0.
    struct Case {
        const char* name;
        std::function<bool()> damage;
    } cases[] = {
        {"word index cut to 30000 bytes", [&] { return truncateFile(wif, 30000); }},
        {"part 1 missing", [&] { return QFile::remove(part1); }},
        {"part 1 empty", [&] { return truncateFile(part1, 0); }},
        {"part 1 zero-filled (its header names part 0)", [&] { return zeroFill(part1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFiles();
        ASSERT_TRUE(c.damage());
        {
            Vocabulary v(f.dir());
            v.StartUp();
            // A full start and close over the damaged files, after which the list must still equal
            // the saved bytes.
            v.ResetDictionaries();
            v.LoadAllDictionaries();
            v.CloseDictionaries();
            v.ShutDown();
        }
        const QByteArray after = zdatatest::readAll(npl);
        EXPECT_EQ(after.size(), saved.size());
        EXPECT_TRUE(after == saved);

        // With the files whole again, loading the same three parts must bring back exactly the
        // marks set in the first session.
        writeFiles();
        Vocabulary v(f.dir());
        v.StartUp();
        v.LoadDictionary(1, parts);
        EXPECT_TRUE(*v.ListMarks(1, 1) == marked);
    }
}
