// Descriptors, installed dictionaries, loading, lookup and the part buttons over program folders
// written by the data writer.
#include "enginefixture.h"

#include "foundation/codepages.h"
#include "foundation/langdata.h"
#include "platform/traits.h"
#include "tests/support/testsupport.h"
#include "tools/zdata/faults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

#include <unistd.h>

using namespace enginetest;

namespace {

// Dictionary 2 (Azerbaijani, code page 1254) with parts 0 and 1; in key order the entries are
// ALMA (0), BAL (1), ÇAY (1), DƏNİZ (0), EV (0).
const QByteArray TwoParts = R"(
%dictionary
number = 2
base = vcl_ae
codepage = 1254

%part 0
caption = Əsas lüğət
@ alma
{s2}alma
@ dəniz
{s2}dəniz
@ ev
{s2}ev

%part 1
caption = Əlavə
@ bal
{s2}bal
@ çay
{s2}çay
)";

std::vector<std::int32_t> listOf(const Vocabulary& v, int d, int pos) {
    return v.Tables(d)->PartEntryLists.at(size_t(pos));
}

// ---- Descriptors -----------------------------------------------------------------------------

TEST(Descriptors, MissingOrEmptyFileKeepsTheCompiledInTable) {
    for (bool createEmpty : {false, true}) {
        SCOPED_TRACE(createEmpty);
        ProgramFolder f;
        if (createEmpty) f.writeFile("groups.dgi", {});
        testsupport::LoggedWarnings warnings;
        auto v = startEngine(f);
        EXPECT_EQ(v->DictionaryCount, 10);
        EXPECT_EQ(v->Dictionaries[1].baseNameText(), QByteArray("vcl_ea"));
        EXPECT_EQ(v->Dictionaries[9].baseNameText(), QByteArray("vcl_er"));
        EXPECT_TRUE(v->Dictionaries[1].EnabledParts == BitSet256::of({0, 1}));
        // Reported: false, and one warning with the file and the reason.
        EXPECT_FALSE(v->ReadDescriptors(f.path("groups.dgi")));
        ASSERT_EQ(warnings.lines().size(), 1) << warnings.lines().join('\n').toStdString();
        EXPECT_EQ(warnings.lines().front(),
                  QStringLiteral("Cannot read the dictionary descriptors from \"%1\": %2")
                      .arg(f.path("groups.dgi"), createEmpty ? QStringLiteral("it holds no whole descriptor")
                                                             : QStringLiteral("No such file or directory")));
    }
}

TEST(Descriptors, AWriteThatFailsIsReportedAndKeepsTheFile) {
    ProgramFolder f;
    f.writeGroups();
    auto v = startEngine(f);
    EXPECT_TRUE(v->ReadDescriptors(f.path("groups.dgi")));
    const QByteArray before = f.readFile("groups.dgi");
    v->Dictionaries[2].EnabledParts.insert(7);
    testsupport::LoggedWarnings warnings;
    {
        testsupport::FileSizeLimit full(100);
        EXPECT_FALSE(v->WriteDescriptors());
    }
    EXPECT_EQ(f.readFile("groups.dgi"), before);
    ASSERT_EQ(warnings.lines().size(), 1);
    EXPECT_TRUE(warnings.lines().front().contains(f.path("groups.dgi")))
        << warnings.lines().front().toStdString();
    EXPECT_TRUE(v->WriteDescriptors());
    EXPECT_NE(f.readFile("groups.dgi"), before);
}

TEST(Descriptors, AFileThatCannotBeReadIsKeptAsItIsAndNeverWritten) {
    // The user's descriptors that cannot be read whole: the session runs on the compiled-in
    // table, and neither that table nor the session's changes are written over them, at close or
    // ever, with the reason; once the file is gone, they are written.
    auto records = [](int n, int trailing = 0) {
        QVector<zdata::DescriptorRec> all;
        for (int i = 0; i < n; ++i) {
            zdata::DescriptorRec d = zdata::builtinDescriptor(i % 10 + 1);
            d.BaseName = "base" + QByteArray::number(i);
            all.push_back(d);
        }
        return zdata::groupsFile(all, trailing);
    };
    struct Case {
        const char* name;
        std::function<void(const QString&)> damage; // of "groups.dgi", which holds 3 descriptors
        bool asRootToo = true;
    } cases[] = {
        {"cut inside its first record",
         [](const QString& g) { ASSERT_TRUE(zdata::faults::truncateFile(g, 379)); }},
        {"cut at a record boundary plus bytes",
         [](const QString& g) { ASSERT_TRUE(zdata::faults::truncateFile(g, 2 * DescriptorSize + 100)); }},
        {"more than ten records and bytes over",
         [&records](const QString& g) { ASSERT_TRUE(testsupport::writeFile(g, records(12, 100))); }},
        {"empty", [](const QString& g) { ASSERT_TRUE(zdata::faults::truncateFile(g, 0)); }},
        {"a folder in its place",
         [](const QString& g) { ASSERT_TRUE(QFile::remove(g) && QDir().mkpath(g)); }},
        {"unreadable", [](const QString& g) { ASSERT_TRUE(QFile::setPermissions(g, {})); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.asRootToo && ::geteuid() == 0) continue; // root reads any file
        ProgramFolder f;
        const QString groups = f.path("groups.dgi");
        f.writeFile("groups.dgi", records(3));
        c.damage(groups);
        const QByteArray before = testsupport::readFileAnyMode(groups);
        const QFile::Permissions permissions = QFileInfo(groups).permissions();
        auto v = startEngine(f);
        EXPECT_EQ(v->DictionaryCount, 10);
        EXPECT_EQ(v->Dictionaries[1].baseNameText(), QByteArray("vcl_ea"));
        EXPECT_EQ(v->Dictionaries[2].baseNameText(), QByteArray("vcl_ae"));
        EXPECT_EQ(v->KeptDescriptorsFile(), groups);
        v->Dictionaries[2].EnabledParts.insert(7);
        QString reason;
        EXPECT_FALSE(v->WriteDescriptors(&reason));
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(v->DescriptorsPath(), groups);
        v->ShutDown();
        const bool folder = QLatin1String(c.name) == QLatin1String("a folder in its place");
        EXPECT_EQ(QFileInfo(groups).isDir(), folder);
        if (!folder) {
            EXPECT_EQ(QFileInfo(groups).permissions(), permissions);
            EXPECT_EQ(QFileInfo(groups).size(), before.size());
            EXPECT_TRUE(testsupport::readFileAnyMode(groups) == before);
        }

        ASSERT_TRUE(folder ? QDir().rmdir(groups) : QFile::remove(groups));
        EXPECT_TRUE(v->KeptDescriptorsFile().isEmpty());
        EXPECT_TRUE(v->WriteDescriptors(&reason));
        EXPECT_EQ(QFileInfo(groups).size(), 10 * DescriptorSize);
    }
}

TEST(Descriptors, LeftoversOfEndedSavesAreRemovedBesideTheirFilesOnly) {
    ProgramFolder f;
    f.addDictionary(TwoParts);
    f.writeGroups();
    // What saves of "groups.dgi" and of the dictionaries' own list files left (any case).
    const QStringList stale = {"groups.dgi.zorvsave-fdLHEx", "NOTEPADS/vcl_ae.npl.zorvsave-AbCdEf",
                               "NOTEPADS/VCL_EA.NPL.zorvsave-QwErTy"};
    // Not of that pattern (a copy the user made among them), not beside their file, not a list
    // saved at close, not a regular file.
    const QStringList kept = {"NOTEPADS/vcl_ae.npl.backup",          "NOTEPADS/vcl_ae.npl.AbCdEf",
                              "NOTEPADS/vcl_ae.npl.zorvsave-AbCdE1", "NOTEPADS/vcl_ae.npl.bak",
                              "NOTEPADS/mine.npl.zorvsave-AbCdEf",   "DICT/vcl_ae.npl.zorvsave-AbCdEf",
                              "groups.dgi.zorvsave-AbCd",            "groups.dgi.zorvsaveAbCdEf",
                              "DICT/INDEX/vcl_ae.idx.zorvsave-AbCdEf"};
    for (const QString& name : stale + kept)
        f.writeFile(name, "copy");
    ASSERT_TRUE(QDir().mkpath(f.path("NOTEPADS/vcl_ae.npl.zorvsave-FolDer")));
    ASSERT_TRUE(QFile::link(f.path("groups.dgi"), f.path("groups.dgi.zorvsave-LinkEd")));
    auto v = startEngine(f);
    v->RemoveStaleSaves();
    for (const QString& name : stale)
        EXPECT_FALSE(QFileInfo::exists(f.path(name))) << name.toStdString();
    for (const QString& name :
         kept + QStringList{"NOTEPADS/vcl_ae.npl.zorvsave-FolDer", "groups.dgi.zorvsave-LinkEd", "groups.dgi"})
        EXPECT_TRUE(QFileInfo::exists(f.path(name))) << name.toStdString();
}

TEST(Descriptors, LeftoversBesideTheTargetOfALinkedListFileAreRemoved) {
    // Dictionary 2's list file links to a file elsewhere, dictionary 1's to one that does not
    // exist yet: a save writes its copy beside the target. Only the copies of those targets go.
    ProgramFolder f;
    f.addDictionary(TwoParts);
    f.writeGroups();
    ASSERT_TRUE(QDir(f.dir()).mkpath("mine"));
    f.writeFile("mine/ae.npl", "list");
    ASSERT_TRUE(QFile::link(f.path("mine/ae.npl"), f.path("NOTEPADS/vcl_ae.npl")));
    ASSERT_TRUE(QFile::link(f.path("mine/ea-new.npl"), f.path("NOTEPADS/vcl_ea.npl")));
    const QStringList stale = {"mine/ae.npl.zorvsave-AbCdEf", "mine/AE.NPL.zorvsave-fdLHEx",
                               "mine/ea-new.npl.zorvsave-QwErTy"};
    const QStringList kept = {"mine/ae.npl.backup", "mine/ae.npl.zorvsave-AbCdE1", "mine/ae.npl.AbCdEf",
                              "mine/other.npl.zorvsave-AbCdEf", "mine/vcl_ae.npl.zorvsave-AbCdEf"};
    for (const QString& name : stale + kept)
        f.writeFile(name, "copy");
    auto v = startEngine(f);
    v->RemoveStaleSaves();
    for (const QString& name : stale)
        EXPECT_FALSE(QFileInfo::exists(f.path(name))) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(f.path(name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo(f.path("NOTEPADS/vcl_ae.npl")).isSymLink());
    EXPECT_EQ(f.readFile("mine/ae.npl"), QByteArray("list"));
}

TEST(Descriptors, CountComesFromTheFileSize) {
    // A file of whole descriptors: up to ten are used, and each is written back; those past the
    // tenth, not used, are written back as they were. (A file with bytes over is damaged: it is
    // kept as it is, above.)
    for (int records : {1, 3, 10, 12}) {
        SCOPED_TRACE(records);
        ProgramFolder f;
        QVector<zdata::DescriptorRec> all;
        for (int n = 0; n < records; ++n) {
            zdata::DescriptorRec d = zdata::builtinDescriptor(n % 10 + 1);
            d.BaseName = "base" + QByteArray::number(n);
            all.push_back(d);
        }
        f.writeFile("groups.dgi", zdata::groupsFile(all, 0));
        const QByteArray before = f.readFile("groups.dgi");
        auto v = startEngine(f);
        const int count = std::min(records, 10);
        EXPECT_EQ(v->DictionaryCount, count);
        EXPECT_EQ(v->Dictionaries[1].baseNameText(), QByteArray("base0"));
        EXPECT_EQ(v->Dictionaries[size_t(count)].baseNameText(), "base" + QByteArray::number(count - 1));
        // Descriptors past the count keep their compiled-in contents.
        if (count < 10) {
            EXPECT_EQ(v->Dictionaries[10].baseNameText(), QByteArray());
        }
        EXPECT_TRUE(v->KeptDescriptorsFile().isEmpty());
        v->Dictionaries[1].EnabledParts.insert(7);
        EXPECT_TRUE(v->WriteDescriptors());
        QByteArray expected = before;
        expected[123] = char(expected[123] | 0x80);
        const QByteArray written = f.readFile("groups.dgi");
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected);
    }
}

TEST(Descriptors, WrittenBackToTheByteWithoutALoadedFlag) {
    ProgramFolder f;
    zdata::DescriptorRec d1 = zdata::builtinDescriptor(1);
    d1.Loaded = true; // left set by a run that did not end normally
    f.setDescriptor(1, d1);
    f.writeGroups(4);
    const QString groups = f.path("groups.dgi");
    // Bytes that the system only carries: padding and reserved fields.
    ASSERT_TRUE(zdata::faults::patch8(groups, 155, 0xAB));
    ASSERT_TRUE(zdata::faults::patch8(groups, 209, 0xCD));
    ASSERT_TRUE(zdata::faults::patch8(groups, 61 + 20, 'q'));                 // after the base name's length
    ASSERT_TRUE(zdata::faults::patch32(groups, DescriptorSize + 216, 99999)); // IconSize beyond its field
    const QByteArray before = f.readFile("groups.dgi");

    auto v = startEngine(f);
    EXPECT_EQ(v->Dictionaries[1].Loaded, 0);
    EXPECT_EQ(v->Dictionaries[2].iconBytes().size(), 4000);
    v->Dictionaries[3].EnabledParts.insert(5);
    v->WriteDescriptors();

    QByteArray expected = before;
    expected[122] = 0;
    expected[2 * DescriptorSize + 123] = char(expected[2 * DescriptorSize + 123] | 0x20);
    EXPECT_EQ(f.readFile("groups.dgi").toHex(), expected.toHex());
}

TEST(Descriptors, WriteReplacesAFileOfAnotherCase) {
    ProgramFolder f;
    f.writeGroups(2);
    ASSERT_TRUE(QFile::rename(f.path("groups.dgi"), f.path("GROUPS.DGI")));
    auto v = startEngine(f);
    EXPECT_EQ(v->DictionaryCount, 2);
    v->WriteDescriptors();
    EXPECT_TRUE(QFile::exists(f.path("GROUPS.DGI")));
    EXPECT_FALSE(QFile::exists(f.path("groups.dgi")));
}

TEST(Descriptors, WrittenOnlyIntoAProgramFolder) {
    // A folder without dictionaries (a program folder moved away, the root folder) gets none.
    QTemporaryDir tmp;
    const QString groups = tmp.path() + "/groups.dgi";
    Vocabulary v(tmp.path() + "/");
    v.StartUp();
    EXPECT_FALSE(v.WriteDescriptors());
    v.ShutDown();
    EXPECT_FALSE(QFile::exists(groups));
    ASSERT_TRUE(QDir(tmp.path()).mkdir("Dict"));
    EXPECT_TRUE(v.WriteDescriptors());
    EXPECT_EQ(QFileInfo(groups).size(), 10 * DescriptorSize);
}

TEST(Descriptors, InstalledDictionariesFollowTheWordIndexFiles) {
    struct Case {
        const char* file;
        bool folder;
        std::initializer_list<int> available;
    } cases[] = {
        {"vcl_ea.wif", false, {1, 10}},     // 10 has an empty base name: any word index
        {"vcl_ea_old.wif", false, {1, 10}}, // the base name followed by anything
        {"VCL_AE.WIF", false, {2, 10}},     // prepared on a system that ignores case
        {"vcl_ra.wif", true, {}},           // a folder does not count
        {".wif", false, {}},                // neither does a hidden file
        {"vcl_da.wifx", false, {}},
        {"vcl_e.wif", false, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ProgramFolder f;
        if (c.folder)
            QDir(f.dict()).mkdir(QString::fromLatin1(c.file));
        else
            f.writeFile(QStringLiteral("DICT/") + QString::fromLatin1(c.file), "x");
        auto v = startEngine(f);
        EXPECT_TRUE(v->AvailableDictionaries == BitSet256::of(c.available));
    }
}

TEST(Descriptors, OnlyTheCountedDescriptorsAreScanned) {
    ProgramFolder f;
    f.writeGroups(3);
    f.writeFile("DICT/vcl_ad.wif", "x"); // dictionary 4, beyond the count
    f.writeFile("DICT/vcl_ae.wif", "x");
    auto v = startEngine(f);
    EXPECT_TRUE(v->AvailableDictionaries == BitSet256::of({2}));
}

TEST(Descriptors, TheKeyboardLayoutADictionaryWants) {
    // The descriptor's layout id of dictionary d, and the id wanted on the NT and the 8-bit path.
    const std::tuple<int, const char*, const char*, const char*> cases[] = {
        {2, "0000042c", "0000042c", "0000041f"}, // Azerbaijani Latin: Turkish on the 8-bit path
        {9, "00000409", "00000409", "00000409"},
        {3, "0000082c", "0000082c", "0000082c"}, // Azerbaijani Cyrillic
        {5, "", "", ""},
        {0, "0000042c", "", ""}, // the unused descriptor
        {11, nullptr, "", ""},   // beyond the ten
    };
    Vocabulary v{QString()};
    for (const auto& [d, layout, onNt, on9x] : cases) {
        if (layout) v.Dictionaries[size_t(d)].setKeyboardLayout(layout);
        for (const bool win9x : {false, true}) {
            platform::PlatformTraits::setWin9xForTests(win9x);
            EXPECT_EQ(v.KeyboardLayoutId(d), QLatin1String(win9x ? on9x : onNt))
                << "dictionary " << d << (win9x ? " on the 8-bit path" : "");
        }
    }
    platform::PlatformTraits::setWin9xForTests(false);
}

// ---- Loading ---------------------------------------------------------------------------------

TEST(Loading, PartSwitchedOffThenOn) {
    ProgramFolder f;
    f.addDictionary(TwoParts);
    f.writeGroups();
    auto v = startEngine(f);
    v->ResetDictionaries();

    v->LoadDictionary(2, BitSet256::of({0}));
    EXPECT_EQ(v->Dictionaries[2].Loaded, 1);
    EXPECT_EQ(headwords(*v, 2), (QList<QByteArray>{"alma", "d\xE6niz", "ev"}));
    EXPECT_EQ(v->Tables(2)->PartHeaders.size(), 2u);
    EXPECT_EQ(listOf(*v, 2, 0), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(listOf(*v, 2, 1), (std::vector<std::int32_t>{-1, -1}));
    EXPECT_EQ(v->Tables(2)->PartIndexMap[0], 0);
    EXPECT_EQ(v->Tables(2)->PartIndexMap[1], 1);
    EXPECT_EQ(v->Tables(2)->PartIndexMap[2], 255);

    v->LoadDictionary(2, BitSet256::of({0, 1}));
    EXPECT_EQ(headwords(*v, 2), (QList<QByteArray>{"alma", "bal",
                                                   "\xE7"
                                                   "ay",
                                                   "d\xE6niz", "ev"}));
    EXPECT_EQ(listOf(*v, 2, 0), (std::vector<std::int32_t>{0, 3, 4}));
    EXPECT_EQ(listOf(*v, 2, 1), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(v->Tables(2)->entryIndex(1, 2), 2);
    EXPECT_EQ(v->Tables(2)->entryIndex(1, 3), -1);
    EXPECT_EQ(v->Tables(2)->entryIndex(1, 0), -1);
}

TEST(Loading, AWorkerKeepsItsTablesAcrossAReload) {
    ProgramFolder f;
    f.addDictionary(TwoParts);
    f.writeGroups();
    auto v = startEngine(f);
    v->LoadDictionary(2, BitSet256::of({0, 1}));
    const DictionaryTablesPtr snapshot = v->Tables(2);
    v->LoadDictionary(2, BitSet256::of({1}));
    EXPECT_EQ(v->EntryCounts(2), 2);
    ASSERT_EQ(snapshot->EntryCount(), 5);
    EXPECT_EQ(snapshot->entry(4)->Headword(), QByteArray("ev"));
    v->CloseDictionaries();
    EXPECT_EQ(snapshot->entry(0)->Headword(), QByteArray("alma"));
}

TEST(Loading, TrailingBytesOfTheWordIndex) {
    struct Case {
        int extra;
        int entries;
    } cases[] = {{0, 5}, {26, 5}, {27, 0}, {75, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        ProgramFolder f;
        f.addDictionary(TwoParts);
        f.writeGroups();
        ASSERT_TRUE(zdata::faults::extendFile(f.dict() + "vcl_ae.wif", c.extra, 'z'));
        auto v = startEngine(f);
        v->LoadDictionary(2, BitSet256::of({0, 1}));
        EXPECT_EQ(v->EntryCounts(2), c.entries);
        EXPECT_EQ(v->Tables(2)->PartHeaders.size(), 2u); // the headers stay
    }
}

// A load that fails, or reads a dictionary without one of its parts, says so: the status is
// returned, and one warning names the file and the reason however often the load is repeated.
TEST(Loading, FailuresAreReturnedAndLoggedOnceWithTheFileAndTheReason) {
    // The files are named from the program folder; the list file goes beside DICT.
    const QString list = QStringLiteral("../NOTEPADS/vcl_ae.npl");
    struct Case {
        const char* name;
        std::function<bool(const QString& dict)> damage;
        TablesStatus status;
        const char* file;
        const char* reason;
    } cases[] = {
        {"whole", [](const QString&) { return true; }, TablesStatus::Loaded, nullptr, nullptr},
        {"no word index", [](const QString& dict) { return QFile::remove(dict + "vcl_ae.wif"); },
         TablesStatus::NoFile, "DICT/vcl_ae.wif", "No such file or directory"},
        {"word index header cut",
         [](const QString& dict) { return zdata::faults::truncateFile(dict + "vcl_ae.wif", 48); },
         TablesStatus::NoHeader, "DICT/vcl_ae.wif", "the word index header cannot be read"},
        {"entries cut",
         [](const QString& dict) { return zdata::faults::extendFile(dict + "vcl_ae.wif", 27, 'z'); },
         TablesStatus::NoEntries, "DICT/vcl_ae.wif", "the entries cannot be read whole"},
        {"part file missing",
         [](const QString& dict) { return zdata::faults::removePartFile(dict, "vcl_ae", 1); },
         TablesStatus::Loaded, "DICT/vcl_ae001.wbf", "No such file or directory"},
        {"part header cut",
         [](const QString& dict) { return zdata::faults::truncateFile(dict + "vcl_ae001.wbf", 100); },
         TablesStatus::Loaded, "DICT/vcl_ae001.wbf", "the part header is cut short"},
        {"part header of another id",
         [](const QString& dict) { return zdata::faults::setPartHeaderId(dict + "vcl_ae001.wbf", 9); },
         TablesStatus::Loaded, "DICT/vcl_ae001.wbf", "the part header names part 9"},
        {"list file of another dictionary",
         [&](const QString& dict) {
             return testsupport::writeFile(dict + list, zdata::notepadFile(4, {{0, QByteArray(3, 1)}}));
         },
         TablesStatus::Loaded, "NOTEPADS/vcl_ae.npl", "the file holds the list of dictionary 4"},
        {"list file cut inside its header",
         [&](const QString& dict) { return testsupport::writeFile(dict + list, QByteArray(100, 0)); },
         TablesStatus::Loaded, "NOTEPADS/vcl_ae.npl", "its header cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder f;
        f.addDictionary(TwoParts);
        f.writeGroups();
        auto v = startEngine(f);
        ASSERT_TRUE(c.damage(f.dict()));
        testsupport::LoggedWarnings warnings;
        EXPECT_EQ(v->LoadDictionary(2, BitSet256::of({0, 1})), c.status);
        EXPECT_EQ(v->LoadDictionary(2, BitSet256::of({0, 1})), c.status);
        // The file is kept for the user to be told.
        EXPECT_EQ(v->UnreadableFiles(2), c.file ? QStringList{f.dir() + c.file} : QStringList{});
        if (!c.file) {
            EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.lines().join('\n').toStdString();
            continue;
        }
        ASSERT_EQ(warnings.lines().size(), 1) << warnings.lines().join('\n').toStdString();
        const QString line = warnings.lines().front();
        EXPECT_TRUE(line.contains(QLatin1Char('"') + f.dir() + QLatin1String(c.file) + QLatin1Char('"')))
            << line.toStdString();
        EXPECT_TRUE(line.endsWith(QLatin1String(c.reason))) << line.toStdString();
    }
}

// Every dictionary file that cannot be used is named, and nothing of the user list is lost over
// it: the list file is as it was after a start and a close. A dictionary none of whose files is
// there is not installed, and nothing is named.
TEST(Loading, EveryDictionaryFileThatCannotBeUsedIsNamed) {
    using namespace zdata::faults;
    const QString wif = QStringLiteral("DICT/vcl_ae.wif");
    const QString part0 = QStringLiteral("DICT/vcl_ae000.wbf");
    const QString part1 = QStringLiteral("DICT/vcl_ae001.wbf");
    const QString list = QStringLiteral("NOTEPADS/vcl_ae.npl");
    // Part 0: alma, dəniz, ev; part 1: bal, çay (in key order alma, bal, çay, dəniz, ev).
    const QByteArray marks = zdata::notepadFile(2, {{0, QByteArray("\1\0\1", 3)}, {1, QByteArray("\1\1", 2)}});
    using Headwords = QList<QByteArray>;
    const Headwords all{"alma", "bal", "\xE7"
                                       "ay",
                        "d\xE6niz", "ev"};
    struct Case {
        const char* name;
        std::function<bool(const ProgramFolder& f)> damage;
        QString named; // empty: nothing
        Headwords loaded;
        bool installed = true;
    } cases[] = {
        {"the word index missing, the part files there",
         [&](const ProgramFolder& f) { return QFile::remove(f.path(wif)); }, wif, {}, false},
        {"a folder in place of the word index",
         [&](const ProgramFolder& f) { return QFile::remove(f.path(wif)) && QDir().mkpath(f.path(wif)); }, wif,
         {}, false},
        {"the word index and the part files missing, the list file there",
         [&](const ProgramFolder& f) {
             return QFile::remove(f.path(wif)) && QFile::remove(f.path(part0)) && QFile::remove(f.path(part1));
         },
         wif, {}, false},
        {"the word index zero-filled", [&](const ProgramFolder& f) { return zeroFill(f.path(wif)); }, wif, {}},
        {"the word index cut after an entry of part 1",
         [&](const ProgramFolder& f) { return truncateFile(f.path(wif), WordIndexHeaderSize + 3 * WordEntrySize); },
         wif, Headwords{"alma", "bal", "\xE7"
                                       "ay"}},
        {"the first part file zero-filled (its header names part 0)",
         [&](const ProgramFolder& f) { return zeroFill(f.path(part0)); }, part0,
         Headwords{"bal", "\xE7"
                          "ay"}},
        {"the first part file cut in its articles",
         [&](const ProgramFolder& f) { return truncateFile(f.path(part0), SubVoclHeaderSize + 3); }, part0, all},
        {"the second part file zero-filled", [&](const ProgramFolder& f) { return zeroFill(f.path(part1)); },
         part1, Headwords{"alma", "d\xE6niz", "ev"}},
        {"the list file cut short",
         [&](const ProgramFolder& f) { return truncateFile(f.path(list), NotepadHeaderSize + 4); }, list, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder f;
        f.addDictionary(TwoParts);
        f.writeGroups();
        f.writeFile(list, marks);
        ASSERT_TRUE(c.damage(f));
        const QByteArray listBefore = f.readFile(list);
        testsupport::LoggedWarnings warnings;
        {
            auto v = startEngine(f);
            EXPECT_EQ(v->AvailableDictionaries.contains(2), c.installed);
            v->ResetDictionaries();
            v->LoadAllDictionaries();
            EXPECT_EQ(v->UnreadableFiles(2), c.named.isEmpty() ? QStringList{} : QStringList{f.path(c.named)});
            EXPECT_EQ(headwords(*v, 2), c.loaded);
            v->CloseDictionaries();
            v->ShutDown();
        }
        // The marks the list file held are all there; a list cut short keeps what it held.
        EXPECT_EQ(f.readFile(list).left(listBefore.size()).toHex(), listBefore.toHex());
        // The file is named with the reason, once.
        EXPECT_EQ(warnings.lines().filter(f.path(c.named)).size(), 1) << warnings.lines().join('\n').toStdString();
    }
    {
        SCOPED_TRACE("none of its files there: not installed, nothing named");
        ProgramFolder f;
        f.addDictionary(R"(
%dictionary
number = 9
base = vcl_er
codepage = 1252
%part 0
caption = Main
@ apple
{s5}apple
)");
        f.writeGroups();
        testsupport::LoggedWarnings warnings;
        auto v = startEngine(f);
        v->ResetDictionaries();
        v->LoadAllDictionaries();
        for (int d = 1; d <= MaxDictionaries; ++d)
            EXPECT_TRUE(v->UnreadableFiles(d).isEmpty()) << d;
        EXPECT_TRUE(warnings.lines().filter(QStringLiteral("Cannot load")).isEmpty())
            << warnings.lines().join('\n').toStdString();
    }
}

TEST(Loading, ADictionaryThatIsNotInstalledLoadsNothingAndLogsNothing) {
    ProgramFolder f;
    f.writeGroups();
    // Any word index makes dictionary 10, which has no base name and so names no file, count
    // as installed.
    f.writeFile("DICT/vcl_ae.wif", "x");
    auto v = startEngine(f);
    ASSERT_TRUE(v->AvailableDictionaries.contains(10));
    testsupport::LoggedWarnings warnings;
    EXPECT_EQ(v->LoadDictionary(3, BitSet256::of({0})), TablesStatus::NoFile);
    EXPECT_EQ(v->LoadDictionary(10, BitSet256::of({0})), TablesStatus::NoFile);
    EXPECT_EQ(v->LoadDictionary(11, BitSet256::of({0})), TablesStatus::NoFile);
    EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.lines().join('\n').toStdString();
    EXPECT_TRUE(v->UnreadableFiles(10).isEmpty());
}

TEST(Loading, PartHeaderOfAnotherIdIsUnreadable) {
    // A header that names another part than its file (a zero-filled file names part 0) would
    // take that part's place: the part is not loaded instead.
    for (std::uint8_t id : {9, 0}) {
        SCOPED_TRACE(int(id));
        ProgramFolder f;
        f.addDictionary(TwoParts);
        f.writeGroups();
        ASSERT_TRUE(zdata::faults::setPartHeaderId(f.dict() + "vcl_ae001.wbf", id));
        auto v = startEngine(f);
        v->LoadDictionary(2, BitSet256::of({0, 1}));
        const auto t = v->Tables(2);
        ASSERT_EQ(t->PartHeaders.size(), 1u);
        EXPECT_EQ(t->PartHeaders[0].PartId(), 0);
        EXPECT_EQ(t->PartIndexMap[0], 0);
        EXPECT_EQ(t->PartIndexMap[1], 255);
        EXPECT_EQ(t->PartIndexMap[9], 255);
        EXPECT_EQ(headwords(*v, 2), (QList<QByteArray>{"alma", "d\xE6niz", "ev"}));
        EXPECT_EQ(listOf(*v, 2, 0), (std::vector<std::int32_t>{0, 1, 2}));
    }
}

TEST(Loading, MissingPartFileLeavesThePartWithoutHeader) {
    ProgramFolder f;
    f.addDictionary(TwoParts);
    f.writeGroups();
    ASSERT_TRUE(zdata::faults::removePartFile(f.dict(), "vcl_ae", 1));
    auto v = startEngine(f);
    v->LoadDictionary(2, BitSet256::of({0, 1}));
    EXPECT_EQ(v->Tables(2)->PartHeaders.size(), 1u);
    EXPECT_EQ(v->Tables(2)->PartIndexMap[1], 255);
    EXPECT_EQ(v->Tables(2)->partPosition(1), -1);
    // Its entries are not loaded: their articles cannot be read.
    EXPECT_EQ(v->EntryCounts(2), 3);
}

TEST(Loading, EntryCountOfAPartAtItsLimits) {
    // Part 0 has 3 entries in the word index. A header that counts fewer does not agree with it:
    // the part is not loaded, and its file is named. One that counts more is kept (the word
    // index lacks entries), its list bounded by the records of the word index, and the word
    // index is named.
    struct Case {
        std::int32_t count;
        int entries;
        std::vector<std::int32_t> list; // of part 0; none when it is not loaded
        const char* named;
    } cases[] = {
        {3, 5, {0, 3, 4}, nullptr},
        {1, 2, {}, "DICT/vcl_ae000.wbf"},
        {0, 2, {}, "DICT/vcl_ae000.wbf"},
        {-5, 2, {}, "DICT/vcl_ae000.wbf"},
        {4, 5, {0, 3, 4, -1}, "DICT/vcl_ae.wif"},
        {0x7FFFFFFF, 5, {0, 3, 4, -1, -1}, "DICT/vcl_ae.wif"}, // bounded by the 5 records of the word index
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ProgramFolder f;
        f.addDictionary(TwoParts);
        f.writeGroups();
        ASSERT_TRUE(zdata::faults::setEntryCount(f.dict() + "vcl_ae000.wbf", c.count));
        auto v = startEngine(f);
        v->LoadDictionary(2, BitSet256::of({0, 1}));
        EXPECT_EQ(v->EntryCounts(2), c.entries);
        const int pos = v->Tables(2)->partPosition(0);
        EXPECT_EQ(pos >= 0 ? listOf(*v, 2, pos) : std::vector<std::int32_t>{}, c.list);
        EXPECT_EQ(v->UnreadableFiles(2), c.named ? QStringList{f.path(c.named)} : QStringList{});
        // Part 1 keeps its entries, listed in its own order.
        const int pos1 = v->Tables(2)->partPosition(1);
        ASSERT_GE(pos1, 0);
        EXPECT_EQ(listOf(*v, 2, pos1), c.entries == 5 ? (std::vector<std::int32_t>{1, 2})
                                                        : (std::vector<std::int32_t>{0, 1}));
    }
}

TEST(Loading, HostileWordIndexFields) {
    using zdata::faults::patch8;
    using zdata::faults::wordEntryOffset;
    struct Case {
        const char* name;
        std::function<bool(const QString& wif)> damage;
        int entries;
    } cases[] = {
        {"every part id, highest 255",
         [](const QString& w) {
             bool ok = patch8(w, 16, 255);
             for (int i = 17; i < 49; ++i)
                 ok = ok && patch8(w, i, 0xFF);
             return ok;
         },
         5},
        {"headword and key lengths 255",
         [](const QString& w) {
             return patch8(w, wordEntryOffset(0, 0), 255, true) &&
                    patch8(w, wordEntryOffset(0, 31), 255, true);
         },
         5},
        {"entry of part 255", [](const QString& w) { return patch8(w, wordEntryOffset(4, 72), 255, true); },
         4},
        {"header only", [](const QString& w) { return zdata::faults::truncateFile(w, 49); }, 0},
        {"header cut", [](const QString& w) { return zdata::faults::truncateFile(w, 48); }, 0},
        {"empty", [](const QString& w) { return zdata::faults::truncateFile(w, 0); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder f;
        f.addDictionary(TwoParts);
        f.writeGroups();
        ASSERT_TRUE(c.damage(f.dict() + "vcl_ae.wif"));
        auto v = startEngine(f);
        v->LoadDictionary(2, BitSet256::of({0, 1}));
        EXPECT_EQ(v->EntryCounts(2), c.entries);
        // Everything that reads the table copes with it.
        for (const char* q : {"A", "\xFF\xFF", "BAL", ""}) {
            const int row = v->FindEntry(QByteArray(q), 2);
            EXPECT_TRUE(row == 0 || v->Tables(2)->entry(row) != nullptr);
        }
        v->SetCurrentDictionary(2);
        v->SetListMode(lmUserList);
        v->SetListMarks(lmUserList, 2, NotepadARRAY(size_t(c.entries), 1));
        EXPECT_EQ(v->FilterList().size(), size_t(c.entries));
        for (int i = 0; i < c.entries; ++i)
            (void)v->HasGameTranslation(2, i);
        v->CloseDictionaries();
        v->ShutDown();
    }
}

TEST(Loading, MissingWordIndexLoadsNothing) {
    ProgramFolder f;
    auto v = startEngine(f);
    v->LoadAllDictionaries();
    for (int d = 1; d <= 10; ++d) {
        EXPECT_EQ(v->EntryCounts(d), 0);
        EXPECT_TRUE(v->Tables(d)->PartHeaders.empty());
        EXPECT_EQ(v->Dictionaries[size_t(d)].Loaded, 0);
    }
}

TEST(Loading, FilesAreFoundWhateverTheirCase) {
    ProgramFolder f;
    f.addDictionary(TwoParts);
    f.writeGroups();
    QDir dict(f.dict());
    for (const QString& name : dict.entryList(QDir::Files))
        ASSERT_TRUE(dict.rename(name, name.toUpper()));
    ASSERT_TRUE(QDir(f.dir()).rename("DICT", "dict"));
    auto v = startEngine(f);
    EXPECT_TRUE(v->AvailableDictionaries.contains(2));
    v->LoadDictionary(2, BitSet256::of({0, 1}));
    EXPECT_EQ(v->EntryCounts(2), 5);
    EXPECT_EQ(v->Tables(2)->PartHeaders.size(), 2u);
}

TEST(Loading, UnsafeBaseNameIsNeverUsedForAPath) {
    ProgramFolder f;
    f.addDictionary(TwoParts);
    zdata::DescriptorRec d = zdata::builtinDescriptor(3);
    d.BaseName = "../evil";
    f.setDescriptor(3, d);
    f.writeGroups();
    // A complete dictionary waits right outside DICT.
    ASSERT_TRUE(QFile::copy(f.dict() + "vcl_ae.wif", f.path("evil.wif")));
    ASSERT_TRUE(QFile::copy(f.dict() + "vcl_ae000.wbf", f.path("evil000.wbf")));
    auto v = startEngine(f);
    EXPECT_FALSE(v->AvailableDictionaries.contains(3));
    v->LoadDictionary(3, BitSet256::of({0, 1}));
    EXPECT_EQ(v->EntryCounts(3), 0);
    EXPECT_TRUE(v->NotepadPath(3).isEmpty());
    EXPECT_TRUE(v->WordIndexPath(3).isEmpty());
}

TEST(Loading, CloseClearsTheLoadedFlagAndKeepsTheHeaders) {
    ProgramFolder f;
    f.addDictionary(TwoParts);
    f.writeGroups();
    auto v = startEngine(f);
    v->ResetDictionaries();
    v->LoadAllDictionaries();
    v->SetCurrentDictionary(2);
    EXPECT_EQ(v->Dictionaries[2].Loaded, 1);
    v->CloseDictionaries();
    EXPECT_EQ(v->Dictionaries[2].Loaded, 0);
    EXPECT_EQ(v->EntryCounts(2), 0);
    EXPECT_EQ(v->Tables(2)->PartHeaders.size(), 2u);
    EXPECT_EQ(v->CurrentDictionary(), 1);
    v->ShutDown();
    EXPECT_EQ(f.readFile("groups.dgi").size(), 10 * DescriptorSize);
}

// ---- Lookup ----------------------------------------------------------------------------------

// Shows the user list of dictionary d holding `entries` (entry indexes).
void ShowUserList(Vocabulary& v, int d, std::initializer_list<int> entries) {
    NotepadARRAY marks(size_t(v.EntryCounts(d)), 0);
    for (int e : entries)
        marks[size_t(e)] = 1;
    v.SetCurrentDictionary(d);
    v.SetListMode(lmUserList);
    v.SetListMarks(lmUserList, d, marks);
}

QByteArray keyedSource(int number, const char* base, int codePage, const QList<QByteArray>& keys) {
    QByteArray s = "%dictionary\nnumber = " + QByteArray::number(number) + "\nbase = " + base +
                   "\ncodepage = " + QByteArray::number(codePage) + "\n%part 0\ncaption = x\n";
    int i = 0;
    for (const QByteArray& k : keys)
        s += "@ w" + QByteArray::number(i++) + " | " + k + "\n{s0}x\n";
    return s;
}

TEST(Lookup, TheRowsOfThePartsTable) {
    ProgramFolder f;
    f.addDictionary(keyedSource(2, "vcl_ae", 1254, {"ABAD", "BANK", "BANK", "BANKA", "ÇAY"}));
    f.addDictionary(keyedSource(3, "vcl_da", 1254, {"BANK"}));
    f.writeGroups();
    auto v = startEngine(f);
    v->LoadDictionary(2, BitSet256::of({0}));
    v->LoadDictionary(3, BitSet256::of({0}));
    ASSERT_EQ(v->EntryCounts(2), 5);
    struct Case {
        const char* query;
        int row;
    } cases[] = {{"A", 0}, {"BANK", 2}, {"BANKAS", 4}, {"C", 4}, {"ZZZ", 4}, {"0", 0}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(v->FindEntry(QByteArray(c.query), 2), c.row) << c.query;
    EXPECT_EQ(v->FindEntry("A", 5), 0); // a dictionary with no entries

    // The list in force: ListMode 1 with the entries BANK and ÇAY.
    ShowUserList(*v, 2, {1, 4});
    EXPECT_EQ(v->FindEntry("BANKA", 2), 1);
    EXPECT_EQ(v->FindEntry("", 2), 0);
    // The rows of dictionary 2's list never reach outside the table of a smaller dictionary.
    ASSERT_EQ(v->EntryCounts(3), 1);
    EXPECT_GE(v->FindEntry("BANKA", 3), 0);
    ShowUserList(*v, 2, {});
    EXPECT_EQ(v->FindEntry("BANKA", 2), 0);
}

TEST(Lookup, CodePage1252ComparesByteValues) {
    ProgramFolder f;
    f.addDictionary(keyedSource(3, "vcl_da", 1252, {"ABAD", "BANK", "BANK", "BANKA", "ÇAY", "ZZZ"}));
    f.writeGroups();
    auto v = startEngine(f);
    v->LoadDictionary(3, BitSet256::of({0}));
    // In byte order ÇAY (0xC7) lies above ZZZ.
    ASSERT_EQ(v->Tables(3)->entry(5)->LookupKey(), QByteArray("\xC7"
                                                              "AY"));
    EXPECT_EQ(v->FindEntry("D", 3), 4);
    EXPECT_EQ(v->FindEntry("ZZZZ", 3), 5);
    EXPECT_EQ(v->FindEntry("\xC7", 3), 5);
}

// The lookup road: the typed word to its key (the dictionary's code page, upper-cased by the
// rules of its alphabet), then FindEntry; the result named by its headword.
QByteArray lookUp(Vocabulary& v, int d, const QString& typed) {
    const WordEntry* e = v.Tables(d)->entry(v.FindEntry(v.LookupKey(d, typed), d));
    return e ? e->Headword() : QByteArray("<none>");
}

TEST(Lookup, AzerbaijaniWordsInAlphabetOrder) {
    ProgramFolder f;
    f.addDictionary(R"(
%dictionary
number = 4
base = vcl_ad
codepage = 1254
%part 0
caption = Əsas
@ ağac
{s2}x
@ ana
{s2}x
@ bal I | BAL
{s2}x
@ bal II | BAL
{s2}x
@ cəld
{s2}x
@ çay
{s2}x
@ dağ
{s2}x
@ əl
{s2}x
@ fil
{s2}x
@ xalq
{s2}x
@ ılıq
{s2}x
@ iynə
{s2}x
@ ölkə
{s2}x
@ qız
{s2}x
@ şəhər
{s2}x
@ üzüm
{s2}x
@ zəng
{s2}x
)");
    f.writeGroups();
    auto v = startEngine(f);
    v->LoadDictionary(4, BitSet256::of({0}));
    ASSERT_EQ(v->EntryCounts(4), 17);
    struct Case {
        const char* typed;
        const char* headword; // as stored in code page 1254
    } cases[] = {
        {"ə", "\xE6l"},
        {"Ə", "\xE6l"},
        {"ı", "\xFDl\xFDq"},
        {"I", "\xFDl\xFDq"},
        {"i", "iyn\xE6"},
        {"İ", "iyn\xE6"},
        {"ö", "\xF6lk\xE6"},
        {"Ö", "\xF6lk\xE6"},
        {"ü", "\xFCz\xFCm"},
        {"Ü", "\xFCz\xFCm"},
        {"ş", "\xFE\xE6h\xE6r"},
        {"Ş", "\xFE\xE6h\xE6r"},
        {"ç", "\xE7"
              "ay"},
        {"Ç", "\xE7"
              "ay"},
        {"ağ", "a\xF0"
               "ac"},
        {"AĞ", "a\xF0"
               "ac"},
        {"c", "c\xE6ld"},
        {"h", "xalq"},
        {"əla", "fil"},
        {"bal", "bal II"},
        {"  çay  ", "\xE7"
                    "ay"},
        {"zz", "z\xE6ng"},
        {"a", "a\xF0"
              "ac"},
        {"qa", "q\xFDz"},
        {"da", "da\xF0"},
        {"dağ", "da\xF0"},
        {"w", "a\xF0"
              "ac"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lookUp(*v, 4, QString::fromUtf8(c.typed)), QByteArray(c.headword)) << c.typed;

    // The same words in a list of three: çay, ılıq, üzüm.
    ShowUserList(*v, 4, {5, 10, 15});
    struct Row {
        const char* typed;
        int row;
    } rows[] = {{"ç", 0}, {"a", 0}, {"h", 1}, {"ı", 1}, {"i", 2}, {"ü", 2}, {"z", 2}, {"", 0}};
    for (const Row& r : rows)
        EXPECT_EQ(v->FindEntry(v->LookupKey(4, QString::fromUtf8(r.typed)), 4), r.row) << r.typed;
}

// The key of typed text: blanks and control characters trimmed at both ends, the dictionary's
// code page, upper case by its alphabet's rules: the Azerbaijani Latin ones in code page 1254
// (i/İ and ı/I apart, schwa), the Cyrillic ones in every other (ё/Ё).
TEST(Lookup, TheKeyOfTypedTextFollowsTheDictionarysCodePage) {
    ProgramFolder f;
    f.addDictionary(keyedSource(2, "vcl_ae", 1254, {"A"}));
    f.addDictionary(keyedSource(6, "vcl_ru", 1251, {"A"}));
    f.addDictionary(keyedSource(3, "vcl_da", 1252, {"A"}));
    f.writeGroups();
    auto v = startEngine(f);
    EXPECT_TRUE(v->UsesCodePage1254(2));
    for (int d : {0, 3, 6, 11})
        EXPECT_FALSE(v->UsesCodePage1254(d)) << d;
    struct Case {
        int d;
        const char* typed; // UTF-8
        QByteArray key;
    } cases[] = {
        {2, "ağac",
         "A\xD0"
         "AC"},
        {2, "i", "\xDD"},
        {2, "İ", "\xDD"},
        {2, "ı", "I"},
        {2, "I", "I"},
        {2, "əl", "\xC6L"},
        {2, "Şəhər", "\xDE\xC6H\xC6R"},
        {2, "  çay\t",
         "\xC7"
         "AY"},
        {2, "\u00A0dəniz\u3000", "D\xC6N\xDDZ"}, // no-break and ideographic spaces
        {2, "\u0080ev\u009F\n", "EV"},           // C1 controls
        {2, "bal  ii", "BAL  \xDD\xDD"},         // blanks inside stay
        {2, "", ""},
        {2, " \t\r\n\u2003", ""},
        {6, "яблоко", "\xDF\xC1\xCB\xCE\xCA\xCE"},
        {6, "ёж", "\xA8\xC6"},
        {6, " Мир\u00A0", "\xCC\xC8\xD0"},
        {6, "i", "I"},
        {3, "été", "\xC9T\xC9"},
        {3, "i", "I"},
        {3, "ß", "\xDF"},
        {11, " abc ", "ABC"}, // no such dictionary: the locale's code page, the Cyrillic rules
        {0, "i", "I"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(v->LookupKey(c.d, QString::fromUtf8(c.typed)).toHex(), c.key.toHex())
            << c.d << " \"" << c.typed << '"';
}

// The key of a typed headword is the key the data writer stored for it, in every code page: the
// word typed in any case lands on its own row.
TEST(Lookup, TypedHeadwordsFindTheirEntriesInEveryCodePage) {
    ProgramFolder f;
    f.addDictionary(R"(
%dictionary
number = 6
base = vcl_ru
codepage = 1251
%part 0
caption = x
@ арбуз
{s0}x
@ ёж
{s0}x
@ ель
{s0}x
@ яблоко
{s0}x
)");
    f.addDictionary(R"(
%dictionary
number = 2
base = vcl_ae
codepage = 1254
%part 0
caption = x
@ ılıq
{s2}x
@ iynə
{s2}x
@ əl
{s2}x
@ ev
{s2}x
)");
    f.writeGroups();
    auto v = startEngine(f);
    v->LoadDictionary(6, BitSet256::of({0}));
    v->LoadDictionary(2, BitSet256::of({0}));
    ASSERT_EQ(v->EntryCounts(6), 4);
    ASSERT_EQ(v->EntryCounts(2), 4);
    for (int d : {6, 2}) {
        v->SetCurrentDictionary(d);
        const int codePage = v->Dictionaries[size_t(d)].CodePage;
        for (int i = 0; i < v->EntryCounts(d); ++i) {
            const QString headword = DecodeText(v->Tables(d)->entry(i)->Headword(), std::uint16_t(codePage));
            QStringList typed = {headword, QStringLiteral(" ") + headword + QLatin1Char('\t')};
            // Upper case as Qt makes it takes İ for I: only the Cyrillic words are typed so.
            if (d == 6) typed << headword.toUpper();
            for (const QString& t : typed)
                EXPECT_EQ(lookUp(*v, d, t), v->Tables(d)->entry(i)->Headword())
                    << d << " " << t.toStdString();
        }
    }
}

// ---- Part buttons ----------------------------------------------------------------------------

QByteArray manyParts(int parts) {
    QByteArray s = "%dictionary\nnumber = 5\nbase = vcl_fa\ncodepage = 1252\nenabled =";
    for (int p : {0, 2, 13})
        if (p < parts) s += " " + QByteArray::number(p);
    s += "\n";
    for (int p = 0; p < parts; ++p) {
        s += "%part " + QByteArray::number(p) + "\n";
        if (p == 0)
            s += "caption.az = Əsas lüğət\ncaption.en = Main vocabulary\n";
        else
            s += "caption = Hissə " + QByteArray::number(p) + "\n";
        if (p == 1) s += "button = none\n";
        s += "@ w" + QByteArray::number(p) + "\n{s0}x\n";
    }
    return s;
}

TEST(PartButtons, OneButtonPerPartUpToTwelve) {
    ProgramFolder f;
    f.addDictionary(manyParts(14));
    f.writeGroups();
    auto v = startEngine(f);
    v->LoadDictionary(5, v->Dictionaries[5].EnabledParts);
    CurrentLang = 1;
    const PartButtonSetup setup = v->SetupPartButtons(5);
    EXPECT_EQ(setup.Shown, 12);
    const auto& b = setup.Buttons;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(b[size_t(i)].Visible);
        EXPECT_EQ(b[size_t(i)].Tag, i);
        EXPECT_EQ(b[size_t(i)].Checked, i == 0 || i == 2);
        EXPECT_EQ(b[size_t(i)].Glyph.isNull(), i == 1);
    }
    EXPECT_EQ(b[0].ToolTip, QStringLiteral("Main vocabulary"));
    EXPECT_EQ(b[3].ToolTip, QStringLiteral("Hissə 3"));
    CurrentLang = 0;
    EXPECT_EQ(v->SetupPartButtons(5).Buttons[0].ToolTip, QStringLiteral("Əsas lüğət"));
    CurrentLang = 1;
    // Part 13 is switched on but has no button: its entries are in memory.
    EXPECT_EQ(v->EntryCounts(5), 3);
}

TEST(PartButtons, FewerPartsHideTheRest) {
    ProgramFolder f;
    f.addDictionary(manyParts(2));
    f.writeGroups();
    auto v = startEngine(f);
    v->LoadAllDictionaries();
    const PartButtonSetup two = v->SetupPartButtons(5);
    EXPECT_EQ(two.Shown, 2);
    for (int i = 2; i < 12; ++i)
        EXPECT_FALSE(two.Buttons[size_t(i)].Visible) << i;
    const PartButtonSetup none = v->SetupPartButtons(1); // a dictionary with no parts
    EXPECT_EQ(none.Shown, 0);
    for (int i = 0; i < 12; ++i)
        EXPECT_FALSE(none.Buttons[size_t(i)].Visible) << i;
    EXPECT_EQ(v->SetupPartButtons(0).Shown, 0);
    EXPECT_EQ(v->SetupPartButtons(11).Shown, 0);
}

TEST(PartButtons, DamagedGlyphsAreReadWithinTheirField) {
    enum Icon { None, Some, Either };
    struct Case {
        const char* name;
        int offset;
        std::uint32_t value;
        int width;
        Icon icon;
    } cases[] = {
        {"not a BMP", zdata::layout::PartButtonGlyph, 0x5858, 16, None},
        {"no glyph", zdata::layout::PartButtonGlyphSize, 0, 16, None},
        {"size beyond the field: read to its end", zdata::layout::PartButtonGlyphSize, 0xFFFF, 16, Some},
        {"the BMP's own width absurd", zdata::layout::PartButtonGlyph + 18, 0x7FFFFFFF, 32, Either},
        {"the BMP's pixel offset absurd", zdata::layout::PartButtonGlyph + 10, 0xFFFFFFF0, 32, Either},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder f;
        f.addDictionary(manyParts(1));
        f.writeGroups();
        const QString part = f.dict() + "vcl_fa000.wbf";
        ASSERT_TRUE(c.width == 16 ? zdata::faults::patch16(part, c.offset, std::uint16_t(c.value))
                                  : zdata::faults::patch32(part, c.offset, c.value));
        auto v = startEngine(f);
        v->LoadAllDictionaries();
        const PartButtonSetup setup = v->SetupPartButtons(5);
        EXPECT_EQ(setup.Shown, 1);
        EXPECT_TRUE(setup.Buttons[0].Visible);
        if (c.icon != Either) {
            EXPECT_EQ(setup.Buttons[0].Glyph.isNull(), c.icon == None);
        }
    }
}

} // namespace
