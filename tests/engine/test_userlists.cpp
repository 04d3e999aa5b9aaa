// User lists: list files written, read back, kept across reloads; the filter list and the
// search-result marks.
#include "enginefixture.h"

#include "foundation/bytes.h"
#include "foundation/password.h"
#include "tests/support/testsupport.h"
#include "tools/zdata/faults.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <functional>
#include <optional>

#include <unistd.h>

using namespace enginetest;

namespace {

// Dictionary 3 with parts 0 (A, C, E) and 2 (B, D): in key order the entries belong to the parts
// 0, 2, 0, 2, 0.
const QByteArray Interleaved = R"(
%dictionary
number = 3
base = vcl_da
codepage = 1252
%part 0
caption = Haupt
@ a
{s0}a
@ c
{s0}c
@ e
{s0}e
%part 2
caption = Extra
@ b
{s0}b
@ d
{s0}d
)";

struct Engine {
    ProgramFolder folder;
    std::unique_ptr<Vocabulary> v;
    explicit Engine(const QByteArray& source = Interleaved) {
        folder.addDictionary(source);
        folder.writeGroups();
        v = startEngine(folder);
        v->ResetDictionaries();
        v->LoadAllDictionaries();
    }
    const NotepadARRAY& marks(int d = 3) const { return *v->ListMarks(lmUserList, d); }
    void setMarks(const QByteArray& bytes, int d = 3) {
        ASSERT_EQ(marks(d).size(), size_t(bytes.size()));
        v->SetListMarks(lmUserList, d, NotepadARRAY(bytes.begin(), bytes.end()));
    }
    QString npl() const { return folder.path("NOTEPADS/vcl_da.npl"); }
};

QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

TEST(UserLists, ImageOfThePartsExample) {
    Engine e;
    ASSERT_EQ(e.v->EntryCounts(3), 5);
    e.setMarks(bytesOf({1, 0, 0, 1, 1}));
    const QByteArray image = e.v->BuildNotepadImage(3, e.marks());
    const QByteArray expected =
        zdata::notepadFromMarks(3, {{0, 3}, {2, 2}}, {0, 2, 0, 2, 0}, bytesOf({1, 0, 0, 1, 1}));
    EXPECT_EQ(image.size(), 1041 + 5);
    EXPECT_EQ(image.toHex(), expected.toHex());
    EXPECT_EQ(image.right(5), bytesOf({1, 0, 1, 0, 1}));
}

TEST(UserLists, SavedAndLoadedBack) {
    Engine e;
    e.setMarks(bytesOf({1, 0, 0, 1, 1}));
    e.v->SaveNotepad(3, e.marks(), e.npl());
    e.setMarks(bytesOf({0, 0, 0, 0, 0}));
    EXPECT_EQ(e.v->LoadNotepad(3, e.npl(), true), 3);
    EXPECT_EQ(marksOf(&e.marks()), bytesOf({1, 0, 0, 1, 1}));
}

TEST(UserLists, LoadedWithTheDictionaryAndSavedOnClose) {
    Engine e;
    e.folder.writeFile("NOTEPADS/vcl_da.npl",
                       zdata::notepadFile(3, {{0, bytesOf({0, 1, 0})}, {2, bytesOf({1, 1})}}));
    e.v->LoadDictionary(3, BitSet256::of({0, 2}));
    EXPECT_EQ(marksOf(&e.marks()), bytesOf({0, 1, 1, 1, 0}));
    e.setMarks(bytesOf({0, 1, 1, 1, 7}));
    e.v->CloseDictionaries();
    EXPECT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl").right(5), bytesOf({0, 1, 7, 1, 1}));
    EXPECT_TRUE(marksOf(e.v->ListMarks(lmUserList, 3)).isEmpty());
}

TEST(UserLists, FileOfAnotherDictionary) {
    Engine e;
    e.folder.addDictionary(R"(
%dictionary
number = 4
base = vcl_ad
codepage = 1254
%part 0
caption = x
@ p
{s2}p
@ q
{s2}q
)");
    e.folder.writeGroups();
    e.v = startEngine(e.folder);
    e.v->LoadAllDictionaries();
    const QByteArray list = zdata::notepadFile(4, {{0, bytesOf({1, 1})}});
    // As the dictionary's own list of dictionary 3: nothing is loaded.
    e.folder.writeFile("NOTEPADS/vcl_da.npl", list);
    e.v->LoadDictionary(3, BitSet256::of({0, 2}));
    EXPECT_EQ(marksOf(&e.marks()), bytesOf({0, 0, 0, 0, 0}));
    EXPECT_EQ(marksOf(e.v->ListMarks(lmUserList, 4)), bytesOf({0, 0}));
    // Through the load command: dictionary 4 receives it.
    EXPECT_EQ(e.v->LoadNotepad(3, e.npl(), false), 4);
    EXPECT_EQ(marksOf(e.v->ListMarks(lmUserList, 4)), bytesOf({1, 1}));
    EXPECT_EQ(e.v->LoadNotepad(3, e.npl(), true), 4);
}

TEST(UserLists, AListFileOfAnotherDictionaryIsNeverOverwritten) {
    // The dictionary's own list file names another dictionary: it loads nothing there, and that
    // dictionary's close leaves the file as it is.
    {
        SCOPED_TRACE("a list of dictionary 4 under the name of dictionary 3's list");
        Engine e;
        const QByteArray ofFour = zdata::notepadFile(4, {{0, bytesOf({1, 0, 1})}, {2, bytesOf({1, 1})}});
        e.folder.writeFile("NOTEPADS/vcl_da.npl", ofFour);
        e.v = startEngine(e.folder);
        e.v->LoadAllDictionaries();
        EXPECT_EQ(marksOf(&e.marks()), bytesOf({0, 0, 0, 0, 0}));
        e.v->SetListMark(lmUserList, 3, 1, true);
        e.v->CloseDictionaries();
        EXPECT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl").toHex(), ofFour.toHex());
    }
    {
        SCOPED_TRACE("a descriptor table that gives dictionary 5 the base name of dictionary 3");
        Engine e;
        e.folder.setDescriptor(5, e.folder.descriptor(3));
        e.folder.writeGroups();
        e.folder.writeFile("NOTEPADS/vcl_da.npl",
                           zdata::notepadFile(3, {{0, bytesOf({1, 0, 1})}, {2, bytesOf({1, 1})}}));
        e.v = startEngine(e.folder);
        e.v->LoadAllDictionaries();
        EXPECT_EQ(marksOf(&e.marks()), bytesOf({1, 1, 0, 1, 1}));
        EXPECT_EQ(marksOf(e.v->ListMarks(lmUserList, 5)), bytesOf({0, 0, 0, 0, 0}));
        e.v->SetListMark(lmUserList, 3, 0, false);
        e.v->CloseDictionaries();
        EXPECT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl").toHex(),
                  zdata::notepadFile(3, {{0, bytesOf({0, 0, 1})}, {2, bytesOf({1, 1})}}).toHex());
    }
}

TEST(UserLists, AListSavedAsAFileNeverTakesTheOwnListFileOfAnotherListOrDictionary) {
    Engine e;
    e.folder.addDictionary(R"(
%dictionary
number = 4
base = vcl_ad
codepage = 1254
%part 0
caption = x
@ p
{s2}p
)");
    e.folder.writeGroups();
    e.v = startEngine(e.folder);
    e.v->LoadAllDictionaries();
    e.setMarks(bytesOf({1, 0, 0, 1, 1}));
    e.v->SetListMarks(lmSearchList, 3, NotepadARRAY{0, 1, 0, 0, 0});
    e.v->SetListMarks(lmGameList, 3, NotepadARRAY{0, 0, 1, 0, 0});
    const QByteArray userList = e.v->BuildNotepadImage(3, e.marks());
    ASSERT_TRUE(e.v->SaveUserLists().empty());
    ASSERT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl"), userList);
    const QString other = e.folder.path("NOTEPADS/vcl_ad.npl");
    QFile::remove(other);
    ASSERT_TRUE(QDir(e.folder.dir()).mkpath("mine"));
    ASSERT_TRUE(QFile::link(e.npl(), e.folder.path("mine/link.npl")));
    // Links to dictionary 4's own list file, which does not exist yet: one relative, and a chain.
    ASSERT_EQ(::symlink("../NOTEPADS/vcl_ad.npl",
                        QFile::encodeName(e.folder.path("mine/dangling.npl")).constData()),
              0);
    ASSERT_TRUE(QFile::link(e.folder.path("mine/dangling.npl"), e.folder.path("mine/chain.npl")));

    struct Case {
        const char* name;
        int list;
        const char* file;
        ListRefusal refusal;
    } refused[] = {
        {"the search results to the own list file",
         lmSearchList,
         "NOTEPADS/vcl_da.npl",
         {lrOwnFileTakesUserList, 3}},
        {"the game list to it by a name of another case",
         lmGameList,
         "NOTEPADS/VCL_DA.NPL",
         {lrOwnFileTakesUserList, 3}},
        {"the search results to it through ..",
         lmSearchList,
         "mine/../NOTEPADS/vcl_da.npl",
         {lrOwnFileTakesUserList, 3}},
        {"the search results to it through a link",
         lmSearchList,
         "mine/link.npl",
         {lrOwnFileTakesUserList, 3}},
        {"the user list to another dictionary's own list file",
         lmUserList,
         "NOTEPADS/vcl_ad.npl",
         {lrOtherOwnFile, 4}},
        {"the game list to it by a name of another case",
         lmGameList,
         "notepads/VCL_AD.npl",
         {lrOtherOwnFile, 4}},
        {"the user list to it through a link, before it exists",
         lmUserList,
         "mine/dangling.npl",
         {lrOtherOwnFile, 4}},
        {"the search results to it through a chain of links",
         lmSearchList,
         "mine/chain.npl",
         {lrOtherOwnFile, 4}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const ListRefusal asked = e.v->ListSaveRefusal(c.list, 3, e.folder.path(c.file));
        EXPECT_EQ(asked.Kind, c.refusal.Kind);
        EXPECT_EQ(asked.Dictionary, c.refusal.Dictionary);
        QString reason;
        ListRefusal refusal;
        EXPECT_FALSE(e.v->SaveListAs(c.list, 3, e.folder.path(c.file), &reason, &refusal));
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(refusal.Kind, c.refusal.Kind);
        EXPECT_EQ(refusal.Dictionary, c.refusal.Dictionary);
        EXPECT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl"), userList);
        EXPECT_FALSE(QFile::exists(other));
    }
    EXPECT_TRUE(QFileInfo(e.folder.path("mine/dangling.npl")).isSymLink());

    // Elsewhere, every list; the user list also to its own file.
    QString reason;
    EXPECT_FALSE(e.v->ListSaveRefusal(lmSearchList, 3, e.folder.path("NOTEPADS/found.npl")));
    ASSERT_TRUE(e.v->SaveListAs(lmSearchList, 3, e.folder.path("NOTEPADS/found.npl"), &reason)) << reason.toStdString();
    EXPECT_EQ(e.folder.readFile("NOTEPADS/found.npl").right(5), bytesOf({0, 0, 0, 1, 0}));
    ASSERT_TRUE(e.v->SaveListAs(lmUserList, 3, e.folder.path("mine/words.npl")));
    EXPECT_EQ(e.folder.readFile("mine/words.npl"), userList);
    e.v->SetListMark(lmUserList, 3, 1, true);
    ASSERT_TRUE(e.v->SaveListAs(lmUserList, 3, e.folder.path("mine/link.npl")));
    EXPECT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl").right(5), bytesOf({1, 0, 1, 1, 1}));
    e.v->SetListMark(lmUserList, 3, 4, false);
    e.v->CloseDictionaries();
    EXPECT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl").right(5), bytesOf({1, 0, 0, 1, 1}));
}

// The dictionary's own list file that its load cannot read is named and kept as it is: neither a
// reload nor the close writes the list in memory over it, and the close names it only when the
// user list changed since. A list the user saves there on purpose replaces it.
TEST(UserLists, AnOwnListFileThatCannotBeReadIsKeptUntilAListIsSavedThere) {
    using namespace zdata::faults;
    const QByteArray list = zdata::notepadFile(3, {{0, bytesOf({1, 0, 1})}, {2, bytesOf({1, 1})}});
    struct Case {
        const char* name;
        std::function<bool(const QString& npl)> damage;
        QByteArray loaded; // the marks the load takes from it
        ListRefusal kept;
        bool unreadable = false;       // no one may read the file
        bool unreadableFolder = false; // no one may read or search NOTEPADS
    } cases[] = {
        {"dictionary number 0",
         [](const QString& p) { return patch8(p, NotepadDictionaryNumberOffset, 0); },
         bytesOf({0, 0, 0, 0, 0}),
         {lrKeptUnread, 3}},
        {"dictionary number 11",
         [](const QString& p) { return patch8(p, NotepadDictionaryNumberOffset, 11); },
         bytesOf({0, 0, 0, 0, 0}),
         {lrKeptUnread, 3}},
        {"dictionary number 4",
         [](const QString& p) { return patch8(p, NotepadDictionaryNumberOffset, 4); },
         bytesOf({0, 0, 0, 0, 0}),
         {lrHoldsOtherList, 4}},
        {"cut inside its header",
         [](const QString& p) { return truncateFile(p, NotepadHeaderSize - 1); },
         bytesOf({0, 0, 0, 0, 0}),
         {lrKeptUnread, 3}},
        {"cut inside its marks",
         [](const QString& p) { return truncateFile(p, NotepadHeaderSize + 2); },
         bytesOf({1, 0, 0, 0, 0}),
         {lrKeptUnread, 3}},
        {"a folder in its place",
         [](const QString& p) { return QFile::remove(p) && QDir().mkpath(p + "/inside"); },
         bytesOf({0, 0, 0, 0, 0}),
         {lrKeptUnread, 3}},
        {"unreadable",
         [](const QString&) { return true; },
         bytesOf({0, 0, 0, 0, 0}),
         {lrKeptUnread, 3},
         true},
        {"in an unreadable folder",
         [](const QString&) { return true; },
         bytesOf({0, 0, 0, 0, 0}),
         {lrKeptUnread, 3},
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        e.folder.writeFile("NOTEPADS/vcl_da.npl", list);
        ASSERT_TRUE(c.damage(e.npl()));
        const bool folderInPlace = QFileInfo(e.npl()).isDir();
        const QByteArray bytes = e.folder.readFile("NOTEPADS/vcl_da.npl");
        {
            std::optional<testsupport::Unreadable> locked;
            if (c.unreadable) locked.emplace(e.npl());
            if (c.unreadableFolder) locked.emplace(e.folder.path("NOTEPADS"));
            // A start: named, and what could be read is loaded.
            e.v = startEngine(e.folder);
            e.v->ResetDictionaries();
            e.v->LoadAllDictionaries();
            EXPECT_EQ(e.v->UnreadableFiles(3), QStringList{e.npl()});
            EXPECT_EQ(marksOf(&e.marks()).toHex(), c.loaded.toHex());
            // Nothing changed: nothing to tell at close.
            EXPECT_TRUE(e.v->SaveUserLists().empty());
            // A mark, a reload with a part off and on: it stays, and is still named.
            e.v->SetListMark(lmUserList, 3, 2, true);
            e.v->Dictionaries[3].EnabledParts.remove(2);
            EXPECT_EQ(e.v->ReloadDictionary(3), TablesStatus::Loaded);
            e.v->Dictionaries[3].EnabledParts.insert(2);
            EXPECT_EQ(e.v->ReloadDictionary(3), TablesStatus::Loaded);
            EXPECT_EQ(e.v->UnreadableFiles(3), QStringList{e.npl()});
            EXPECT_EQ(marksOf(&e.marks())[2], 1);
            // The close names it, as kept, and leaves it.
            const std::vector<Vocabulary::NotepadFailure> failures = e.v->SaveUserLists();
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0].Path, e.npl());
            EXPECT_EQ(failures[0].Refusal.Kind, c.kept.Kind);
            EXPECT_EQ(failures[0].Refusal.Dictionary, c.kept.Dictionary);
            e.v->CloseDictionaries();
        }
        EXPECT_EQ(QFileInfo(e.npl()).isDir(), folderInPlace);
        EXPECT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl").toHex(), bytes.toHex());

        // The next start; the user saves the user list there on purpose (the save of another
        // dictionary's list is refused as ever).
        e.v = startEngine(e.folder);
        e.v->LoadAllDictionaries();
        e.v->SetListMark(lmUserList, 3, 4, true);
        if (c.kept.Kind == lrHoldsOtherList) {
            EXPECT_FALSE(e.v->SaveListAs(lmUserList, 3, e.npl()));
            continue;
        }
        if (folderInPlace) {
            ASSERT_TRUE(QDir(e.npl()).removeRecursively());
        }
        ASSERT_TRUE(e.v->SaveListAs(lmUserList, 3, e.npl()));
        EXPECT_TRUE(e.v->SaveUserLists().empty());
        // From then on the close writes it: A marked after the save.
        e.v->SetListMark(lmUserList, 3, 0, true);
        e.v->CloseDictionaries();
        const QByteArray saved = e.folder.readFile("NOTEPADS/vcl_da.npl");
        ASSERT_EQ(saved.size(), NotepadHeaderSize + 5);
        EXPECT_EQ(saved[NotepadDictionaryNumberOffset], 3);
        EXPECT_EQ(saved.right(5)[0], 1); // a c e, b d
        EXPECT_EQ(saved.right(5)[2], 1);
    }
}

// A list file that is gone is kept no longer: the close writes the list there.
TEST(UserLists, AKeptListFileThatIsGoneIsWrittenAgain) {
    Engine e;
    e.folder.writeFile("NOTEPADS/vcl_da.npl", QByteArray(100, 'x'));
    e.v = startEngine(e.folder);
    e.v->LoadAllDictionaries();
    ASSERT_EQ(e.v->UnreadableFiles(3), QStringList{e.npl()});
    e.v->SetListMark(lmUserList, 3, 1, true);
    ASSERT_EQ(e.v->SaveUserLists().size(), 1u);
    ASSERT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl"), QByteArray(100, 'x'));
    ASSERT_TRUE(QFile::remove(e.npl()));
    EXPECT_TRUE(e.v->SaveUserLists().empty());
    EXPECT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl").right(5), bytesOf({0, 0, 0, 1, 0}));
}

TEST(UserLists, DamagedFiles) {
    struct Case {
        const char* name;
        std::function<void(const QString& path)> damage;
        int result;
        QByteArray marks;
    } cases[] = {
        {"magic damaged", [](const QString& p) { zdata::faults::patch8(p, 3, 'X'); }, 3,
         bytesOf({1, 1, 0, 1, 1})},
        {"blocks cut short", [](const QString& p) { zdata::faults::truncateFile(p, 1041 + 2); }, 3,
         bytesOf({1, 0, 0, 0, 0})},
        {"header cut short", [](const QString& p) { zdata::faults::truncateFile(p, 1040); }, 0,
         bytesOf({9, 9, 9, 9, 9})},
        {"number 0", [](const QString& p) { zdata::faults::patch8(p, 16, 0); }, 0, bytesOf({9, 9, 9, 9, 9})},
        {"number 11", [](const QString& p) { zdata::faults::patch8(p, 16, 11); }, 0,
         bytesOf({9, 9, 9, 9, 9})},
        // Counts at their limits: the blocks that follow are not there and read as 0.
        {"count 2^31-1", [](const QString& p) { zdata::faults::patch32(p, 17, 0x7FFFFFFF); }, 3,
         bytesOf({1, 0, 0, 0, 1})},
        {"count negative", [](const QString& p) { zdata::faults::patch32(p, 17, 0x80000000); }, 3,
         bytesOf({9, 1, 9, 0, 9})},
        {"count of a part id absent",
         [](const QString& p) { zdata::faults::patch32(p, 17 + 4 * 200, 0x7FFFFFFF); }, 3,
         bytesOf({1, 1, 0, 1, 1})},
        {"missing", [](const QString& p) { QFile::remove(p); }, 0, bytesOf({9, 9, 9, 9, 9})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        e.folder.writeFile("NOTEPADS/list.npl",
                           zdata::notepadFile(3, {{0, bytesOf({1, 0, 1})}, {2, bytesOf({1, 1})}}));
        c.damage(e.folder.path("NOTEPADS/list.npl"));
        e.setMarks(bytesOf({9, 9, 9, 9, 9}));
        EXPECT_EQ(e.v->LoadNotepad(3, e.folder.path("NOTEPADS/list.npl"), false), c.result);
        EXPECT_EQ(marksOf(&e.marks()).toHex(), c.marks.toHex());
    }
}

TEST(UserLists, ALoadAllocatesNoMoreThanTheFileHolds) {
    // Counts far beyond the bytes that follow them: each block is what the file holds, and the
    // entries a count covers without bytes read as 0.
    Engine e;
    QByteArray file = zdata::notepadFile(3, {{0, bytesOf({1, 0, 1})}, {2, bytesOf({1, 1})}});
    bytes::putLe32(file.data() + NotepadCountsOffset + 4 * 0, 0x7FFFFFFF);
    bytes::putLe32(file.data() + NotepadCountsOffset + 4 * 2, 0x7FFFFFFF);
    bytes::putLe32(file.data() + NotepadCountsOffset + 4 * 7, 0x7FFFFFFF); // a part the dictionary lacks
    QBuffer dev(&file);
    ASSERT_TRUE(dev.open(QIODevice::ReadOnly));
    NotepadHeader header;
    ASSERT_TRUE(ReadNotepadHeader(dev, header));
    const NotepadBlocks blocks = ReadNotepadBlocks(dev, header);
    qint64 held = 0;
    for (const QByteArray& b : blocks)
        held += b.size();
    EXPECT_EQ(held, 5);
    EXPECT_EQ(blocks[0], bytesOf({1, 0, 1, 1, 1}));

    e.setMarks(bytesOf({9, 9, 9, 9, 9}));
    e.folder.writeFile("NOTEPADS/huge.npl", file);
    EXPECT_EQ(e.v->LoadNotepad(3, e.folder.path("NOTEPADS/huge.npl"), false), 3);
    EXPECT_EQ(marksOf(&e.marks()), bytesOf({1, 0, 0, 0, 1}));
}

TEST(UserLists, NothingLostWhenAPartIsSwitchedOffAndOn) {
    Engine e;
    e.setMarks(bytesOf({1, 1, 0, 0, 1})); // part 0: 1, 0, 1; part 2: 1, 0
    // Switch part 2 off: the list is saved, the dictionary reloaded.
    e.v->SaveNotepad(3, e.marks(), e.npl());
    e.v->LoadDictionary(3, BitSet256::of({0}));
    EXPECT_EQ(marksOf(&e.marks()), bytesOf({1, 0, 1}));
    e.v->SetListMark(lmUserList, 3, 1, true); // the user marks C
    // The program closes with part 2 off: its block is written back as it was.
    e.v->CloseDictionaries();
    const QByteArray file = e.folder.readFile("NOTEPADS/vcl_da.npl");
    EXPECT_EQ(file.right(5), bytesOf({1, 1, 1, 1, 0}));

    // Next run, part 2 back on.
    e.v = startEngine(e.folder);
    e.v->LoadDictionary(3, BitSet256::of({0, 2}));
    EXPECT_EQ(marksOf(&e.marks()), bytesOf({1, 1, 1, 0, 1}));
}

TEST(UserLists, MarksSurviveAReloadWithoutAListsFolder) {
    Engine e;
    QDir(e.folder.dir()).rmdir("NOTEPADS");
    e.setMarks(bytesOf({0, 1, 1, 1, 0}));
    e.v->SaveNotepad(3, e.marks(), e.npl()); // cannot be written: skipped
    EXPECT_FALSE(QFile::exists(e.npl()));
    e.v->LoadDictionary(3, BitSet256::of({0}));
    EXPECT_EQ(marksOf(&e.marks()), bytesOf({0, 1, 0}));
    e.v->LoadDictionary(3, BitSet256::of({0, 2}));
    EXPECT_EQ(marksOf(&e.marks()), bytesOf({0, 1, 1, 1, 0}));
}

TEST(UserLists, MarksSurviveAReloadWhenTheListCannotBeSaved) {
    Engine e;
    e.setMarks(bytesOf({1, 0, 0, 0, 0}));
    e.v->SaveNotepad(3, e.marks(), e.npl());
    const QByteArray saved = e.folder.readFile("NOTEPADS/vcl_da.npl");
    ASSERT_EQ(saved.size(), NotepadHeaderSize + 5);

    // Marks made after that save; the save before the reload fails and leaves the old file.
    e.setMarks(bytesOf({1, 1, 1, 1, 1}));
    {
        testsupport::FileSizeLimit full(100);
        e.v->SaveNotepad(3, e.marks(), e.npl());
    }
    ASSERT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl"), saved);

    // The older file does not take back the marks held in memory, with a part off or on.
    e.v->LoadDictionary(3, BitSet256::of({0}));
    EXPECT_EQ(marksOf(&e.marks()), bytesOf({1, 1, 1}));
    e.v->LoadDictionary(3, BitSet256::of({0, 2}));
    EXPECT_EQ(marksOf(&e.marks()), bytesOf({1, 1, 1, 1, 1}));

    // They are written at close, when the file can be written again.
    e.v->CloseDictionaries();
    EXPECT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl").right(5), bytesOf({1, 1, 1, 1, 1}));
}

TEST(UserLists, ListsThatCannotBeSavedAreNamedWithTheReason) {
    Engine e;
    e.setMarks(bytesOf({0, 1, 0, 0, 0}));
    // A folder in place of the list file.
    ASSERT_TRUE(QDir().mkpath(e.npl()));
    std::vector<Vocabulary::NotepadFailure> failures = e.v->SaveUserLists();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].Dictionary, 3);
    EXPECT_EQ(failures[0].Path, e.npl());
    EXPECT_FALSE(failures[0].Reason.isEmpty());
    QString reason;
    EXPECT_FALSE(e.v->SaveNotepad(3, e.marks(), e.npl(), &reason));
    EXPECT_EQ(reason, failures[0].Reason);

    ASSERT_TRUE(QDir().rmdir(e.npl()));
    EXPECT_TRUE(e.v->SaveUserLists().empty());
    EXPECT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl").right(5), bytesOf({0, 0, 0, 1, 0}));
    // A mark made after that save (E) is written at close.
    e.v->SetListMark(lmUserList, 3, 4, true);
    e.v->CloseDictionaries();
    EXPECT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl").right(5), bytesOf({0, 0, 1, 1, 0}));
}

TEST(UserLists, ListsWhoseFailedSaveLosesNothingAreNotNamed) {
    Engine e;
    // A full disk: nothing is printed while it lasts.
    const auto failuresOnAFullDisk = [&e] {
        testsupport::FileSizeLimit full(NotepadHeaderSize);
        return e.v->SaveUserLists();
    };
    // No list file and no mark.
    EXPECT_TRUE(failuresOnAFullDisk().empty());
    EXPECT_FALSE(QFile::exists(e.npl()));
    // A mark the file does not hold.
    e.v->SetListMark(lmUserList, 3, 1, true);
    EXPECT_EQ(failuresOnAFullDisk().size(), 1u);
    // Saved, then read back with the dictionary: the file holds the marks.
    ASSERT_TRUE(e.v->SaveUserLists().empty());
    e.v->LoadDictionary(3, BitSet256::of({0, 2}));
    EXPECT_TRUE(failuresOnAFullDisk().empty());
    e.v->SetListMark(lmUserList, 3, 0, true);
    EXPECT_EQ(failuresOnAFullDisk().size(), 1u);
}

TEST(UserLists, APartThatCannotBeReadKeepsItsBlock) {
    // The list: part 0 (A, C, E) 1, 0, 1; part 2 (B, D) 1, 1. Over each damage the parts that
    // load take the user's change (A unmarked), the others are written back as they were.
    using namespace zdata::faults;
    const QByteArray changed = zdata::notepadFile(3, {{0, bytesOf({0, 0, 1})}, {2, bytesOf({1, 1})}});
    struct Case {
        const char* name;
        std::function<bool(const QString& dict)> damage;
        QList<QByteArray> loaded;
        QByteArray written; // the list file after the first entry loaded is unmarked
    } cases[] = {
        {"part 2 missing", [](const QString& d) { return removePartFile(d, "vcl_da", 2); }, {"a", "c", "e"},
         changed},
        {"part 2 empty",
         [](const QString& d) { return truncateFile(d + "vcl_da002.wbf", 0); },
         {"a", "c", "e"},
         changed},
        {"part 2 zero-filled: its header names part 0",
         [](const QString& d) { return zeroFill(d + "vcl_da002.wbf"); },
         {"a", "c", "e"},
         changed},
        {"part 2's header names part 5",
         [](const QString& d) { return setPartHeaderId(d + "vcl_da002.wbf", 5); },
         {"a", "c", "e"},
         changed},
        // Its header counts no entry where the word index gives it three: part 0 is left out, and
        // B (the first entry loaded) is unmarked.
        {"part 0 zero-filled",
         [](const QString& d) { return zeroFill(d + "vcl_da000.wbf"); },
         {"b", "d"},
         zdata::notepadFile(3, {{0, bytesOf({1, 0, 1})}, {2, bytesOf({0, 1})}})},
        {"word index cut after B",
         [](const QString& d) {
             return truncateFile(d + "vcl_da.wif", WordIndexHeaderSize + 2 * WordEntrySize);
         },
         {"a", "b"},
         changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        e.folder.writeFile("NOTEPADS/vcl_da.npl",
                           zdata::notepadFile(3, {{0, bytesOf({1, 0, 1})}, {2, bytesOf({1, 1})}}));
        ASSERT_TRUE(c.damage(e.folder.dict()));
        e.v = startEngine(e.folder);
        e.v->LoadDictionary(3, BitSet256::of({0, 2}));
        EXPECT_EQ(headwords(*e.v, 3), c.loaded);
        ASSERT_EQ(e.marks().at(0), 1);
        e.v->SetListMark(lmUserList, 3, 0, false);
        e.v->CloseDictionaries();
        EXPECT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl").toHex(), c.written.toHex());
    }
}

TEST(UserLists, BlocksWrittenInAscendingPartIdWithTheKeptOnes) {
    Engine e;
    // Part 1 has no part file: its block, between those of parts 0 and 2, is carried through.
    e.folder.writeFile(
        "NOTEPADS/vcl_da.npl",
        zdata::notepadFile(3, {{0, bytesOf({1, 0, 1})}, {1, bytesOf({7, 8, 9, 6})}, {2, bytesOf({0, 1})}}));
    e.v->LoadDictionary(3, BitSet256::of({0, 1, 2}));
    EXPECT_EQ(marksOf(&e.marks()), bytesOf({1, 0, 0, 1, 1}));
    EXPECT_EQ(e.v->BuildNotepadImage(3, e.marks()).toHex(), e.folder.readFile("NOTEPADS/vcl_da.npl").toHex());
}

TEST(UserLists, MarksOfAnotherLengthNeverReadOutside) {
    Engine e;
    NotepadARRAY shortMarks{1, 1};
    const QByteArray image = e.v->BuildNotepadImage(3, shortMarks);
    EXPECT_EQ(image.right(5), bytesOf({1, 0, 0, 1, 0}));
    NotepadARRAY longMarks(100, 1);
    EXPECT_EQ(e.v->BuildNotepadImage(3, longMarks).right(5), bytesOf({1, 1, 1, 1, 1}));
    // A marks list of another length than the table filters only what both have.
    e.v->SetCurrentDictionary(3);
    e.v->SetListMode(lmGameList);
    e.v->SetListMarks(lmGameList, 3, NotepadARRAY(50, 1));
    EXPECT_EQ(e.v->FilterList().size(), 5u);
}

TEST(UserLists, FilterListOfTheListInForce) {
    Engine e;
    e.v->SetCurrentDictionary(3);
    e.v->SetListMode(lmUserList);
    EXPECT_TRUE(e.v->FilterList().empty());
    EXPECT_EQ(e.v->FindEntry("C", 3), 0);
    e.setMarks(bytesOf({0, 1, 0, 1, 1}));
    EXPECT_EQ(e.v->FilterList(), (std::vector<std::int32_t>{1, 3, 4}));
    EXPECT_EQ(e.v->FindEntry("C", 3), 1); // D, the second row
    e.v->SetListMode(lmFull);
    EXPECT_TRUE(e.v->FilterList().empty());
}

// Every change of the list in force keeps the filter list right, with nothing to call afterwards.
TEST(UserLists, FilterListFollowsEveryChange) {
    using Rows = std::vector<std::int32_t>;
    Engine e;
    const auto rows = [&e] { return e.v->FilterList(); };
    e.v->SetCurrentDictionary(3);
    e.v->SetListMode(lmUserList);
    e.setMarks(bytesOf({0, 1, 0, 1, 1}));
    EXPECT_EQ(rows(), (Rows{1, 3, 4}));
    e.v->SetListMark(lmUserList, 3, 0, true);
    EXPECT_EQ(rows(), (Rows{0, 1, 3, 4}));
    e.v->SetListMark(lmUserList, 3, 3, false);
    EXPECT_EQ(rows(), (Rows{0, 1, 4}));
    e.v->SetListMark(lmUserList, 3, 5, true); // outside the table
    e.v->SetListMark(lmUserList, 3, -1, true);
    EXPECT_EQ(rows(), (Rows{0, 1, 4}));

    // A reload with part 2 off (entries a, c, e), then on again.
    e.v->LoadDictionary(3, BitSet256::of({0}));
    EXPECT_EQ(rows(), (Rows{0, 2}));
    e.v->LoadDictionary(3, BitSet256::of({0, 2}));
    EXPECT_EQ(rows(), (Rows{0, 1, 4}));

    // Cleared, then read back from the list file.
    e.v->SaveNotepad(3, e.marks(), e.npl());
    e.v->ClearListMarks(lmUserList, 3);
    EXPECT_TRUE(rows().empty());
    ASSERT_EQ(e.v->LoadNotepad(3, e.npl(), true), 3);
    EXPECT_EQ(rows(), (Rows{0, 1, 4}));

    // Another list's marks leave the list in force alone.
    e.v->SetListMarks(lmGameList, 3, NotepadARRAY(5, 1));
    EXPECT_EQ(rows(), (Rows{0, 1, 4}));
    // Another list, another dictionary (without entries) and back.
    e.v->SetListMode(lmGameList);
    EXPECT_EQ(rows(), (Rows{0, 1, 2, 3, 4}));
    e.v->SetCurrentDictionary(4);
    EXPECT_TRUE(rows().empty());
    e.v->SetCurrentDictionary(3);
    EXPECT_EQ(rows(), (Rows{0, 1, 2, 3, 4}));

    // Search results: the hit on part 0's second entry (c).
    e.v->SetListMode(lmSearchList);
    EXPECT_TRUE(rows().empty());
    SearchResultRecord hit;
    hit.PartId = 0;
    hit.Hits.push_back(OneIdxRecord{2, 1, 1, 0, 0, 1});
    e.v->SetSearchResults(3, {hit});
    EXPECT_EQ(rows(), (Rows{2}));
    e.v->Dictionaries[3].EnabledParts.remove(0);
    e.v->MarkSearchResults(3);
    EXPECT_TRUE(rows().empty());

    // Closing the dictionaries empties every list.
    e.v->CloseDictionaries();
    EXPECT_TRUE(rows().empty());
}

// The rows of the list in force: how many there are, the entry at each and whether it shows the
// user-list mark (only the full list shows marks); a row outside them has no entry, in every list
// and whatever the marks' length.
TEST(UserLists, TheRowsOfEachListInForce) {
    using Rows = std::vector<int>;
    struct Expected {
        Rows entries;
        Rows marked; // the rows shown marked
    };
    Engine e;
    e.v->SetCurrentDictionary(3);
    e.setMarks(bytesOf({0, 1, 0, 1, 0}));                  // the user list: b, d
    e.v->SetListMarks(lmGameList, 3, NotepadARRAY(50, 1)); // longer than the table
    SearchResultRecord hit;
    hit.PartId = 2;
    hit.Hits.push_back(OneIdxRecord{2, 1, 1, 2, 0, 1}); // part 2's second entry: d
    e.v->SetSearchResults(3, {hit});
    const auto check = [&e](const char* when, const std::array<Expected, 4>& byMode) {
        for (TListMode mode : {lmFull, lmUserList, lmGameList, lmSearchList}) {
            SCOPED_TRACE(testing::Message() << when << ", list mode " << int(mode));
            e.v->SetListMode(mode);
            const Expected& x = byMode[mode];
            ASSERT_EQ(e.v->ListRowCount(), int(x.entries.size()));
            Rows marked;
            for (int r = 0; r < int(x.entries.size()); ++r) {
                EXPECT_EQ(e.v->EntryAtRow(r), x.entries[size_t(r)]) << "row " << r;
                if (e.v->RowMarked(r)) marked.push_back(r);
            }
            EXPECT_EQ(marked, x.marked);
            for (int r : {-1, int(x.entries.size()), int(x.entries.size()) + 1, 1000, INT_MAX, INT_MIN}) {
                EXPECT_EQ(e.v->EntryAtRow(r), -1) << "row " << r;
                EXPECT_FALSE(e.v->RowMarked(r)) << "row " << r;
            }
        }
    };
    check("all parts", {Expected{{0, 1, 2, 3, 4}, {1, 3}}, Expected{{1, 3}, {}},
                        Expected{{0, 1, 2, 3, 4}, {}}, Expected{{3}, {}}});
    // Part 2 (b, d) out of memory: a, c, e.
    e.v->LoadDictionary(3, BitSet256::of({0}));
    check("part 2 off", {Expected{{0, 1, 2}, {}}, Expected{}, Expected{{0, 1, 2}, {}}, Expected{}});
    // A dictionary without entries has no row in any list.
    e.v->SetCurrentDictionary(4);
    check("no entries", {});
    e.v->SetCurrentDictionary(11);
    check("no such dictionary", {});
}

// Which mark commands work over which list: all three over the full list; over the user list a
// toggle or a removal takes the entry off it (an addition has nothing to add); none over the game
// list and the search results, whose rows are not the user's. Save List writes the list in force,
// the user list over the full list.
TEST(UserLists, WhatEachListTakes) {
    struct Case {
        TListMode mode;
        bool toggle, remove, add;
        TListMode saved;
    } cases[] = {
        {lmFull, true, true, true, lmUserList},
        {lmUserList, true, true, false, lmUserList},
        {lmGameList, false, false, false, lmGameList},
        {lmSearchList, false, false, false, lmSearchList},
    };
    Engine e;
    e.v->SetCurrentDictionary(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "list mode " << int(c.mode));
        e.v->SetListMode(c.mode);
        EXPECT_EQ(e.v->MarkOpAllowed(moToggle), c.toggle);
        EXPECT_EQ(e.v->MarkOpAllowed(moRemove), c.remove);
        EXPECT_EQ(e.v->MarkOpAllowed(moAdd), c.add);
        EXPECT_EQ(e.v->ListToSave(), c.saved);
    }
}

// The mark commands on the rows of each list: the user-list marks after each, and the rows of the
// list shown (the user list shown loses the row of an entry taken off it). Nothing changes where
// the list does not take the command or the row is outside it.
TEST(UserLists, MarkCommandsOverTheRowsOfEachList) {
    const QByteArray start = bytesOf({0, 1, 0, 1, 0}); // b, d
    struct Case {
        TListMode mode;
        int row;
        TMarkOp op;
        bool done;
        QByteArray marks; // empty: as at the start
        int rows;         // of the list in force afterwards
    } cases[] = {
        {lmFull, 0, moToggle, true, bytesOf({1, 1, 0, 1, 0}), 5},
        {lmFull, 1, moToggle, true, bytesOf({0, 0, 0, 1, 0}), 5},
        {lmFull, 2, moAdd, true, bytesOf({0, 1, 1, 1, 0}), 5},
        {lmFull, 1, moAdd, true, {}, 5},
        {lmFull, 3, moRemove, true, bytesOf({0, 1, 0, 0, 0}), 5},
        {lmFull, 0, moRemove, true, {}, 5},
        {lmFull, 4, moToggle, true, bytesOf({0, 1, 0, 1, 1}), 5},
        {lmFull, 5, moToggle, false, {}, 5},
        {lmFull, -1, moAdd, false, {}, 5},
        {lmUserList, 1, moToggle, true, bytesOf({0, 1, 0, 0, 0}), 1}, // row 1 is d
        {lmUserList, 0, moRemove, true, bytesOf({0, 0, 0, 1, 0}), 1},
        {lmUserList, 0, moAdd, false, {}, 2},
        {lmUserList, 2, moToggle, false, {}, 2},
        {lmUserList, -1, moRemove, false, {}, 2},
        {lmGameList, 0, moToggle, false, {}, 5},
        {lmGameList, 0, moAdd, false, {}, 5},
        {lmSearchList, 0, moRemove, false, {}, 5},
        {lmSearchList, 0, moToggle, false, {}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "list mode " << int(c.mode) << ", row " << c.row << ", op " << int(c.op));
        Engine e;
        e.v->SetCurrentDictionary(3);
        e.setMarks(start);
        e.v->SetListMarks(lmGameList, 3, NotepadARRAY(5, 1));
        e.v->SetListMarks(lmSearchList, 3, NotepadARRAY(5, 1));
        e.v->SetListMode(c.mode);
        EXPECT_EQ(e.v->MarkRow(c.row, c.op), c.done);
        EXPECT_EQ(marksOf(&e.marks()).toHex(), (c.marks.isEmpty() ? start : c.marks).toHex());
        EXPECT_EQ(e.v->ListRowCount(), c.rows);
    }
}

// A reload reads the parts the descriptor enables; the user list is saved first, so the file
// keeps the marks of a part switched off, and they come back with it.
TEST(UserLists, AReloadSavesTheMarksAndKeepsThem) {
    Engine e;
    e.setMarks(bytesOf({1, 0, 0, 1, 1})); // a, d, e
    e.v->Dictionaries[3].EnabledParts.remove(2);
    EXPECT_EQ(e.v->ReloadDictionary(3), TablesStatus::Loaded);
    EXPECT_EQ(headwords(*e.v, 3), (QList<QByteArray>{"a", "c", "e"}));
    EXPECT_EQ(marksOf(&e.marks()), bytesOf({1, 0, 1}));
    EXPECT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl").right(5), bytesOf({1, 0, 1, 0, 1})); // a c e, b d

    e.v->SetListMark(lmUserList, 3, 1, true); // c
    e.v->Dictionaries[3].EnabledParts.insert(2);
    EXPECT_EQ(e.v->ReloadDictionary(3), TablesStatus::Loaded);
    EXPECT_EQ(marksOf(&e.marks()), bytesOf({1, 0, 1, 1, 1}));
    EXPECT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl").right(5), bytesOf({1, 1, 1, 0, 1}));

    // No such dictionary: nothing read, nothing written.
    const QByteArray file = e.folder.readFile("NOTEPADS/vcl_da.npl");
    for (int d : {0, 11, -1})
        EXPECT_EQ(e.v->ReloadDictionary(d), TablesStatus::NoFile) << d;
    EXPECT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl"), file);
    EXPECT_EQ(marksOf(&e.marks()), bytesOf({1, 0, 1, 1, 1}));
}

// A reload whose save of the list fails (a full disk): the failure is logged with the file, the
// file keeps what it held, the marks in memory follow the new table and the older file never takes
// them back; the next save that succeeds writes them.
TEST(UserLists, AReloadOfADictionaryWhoseListCannotBeSavedKeepsItsMarks) {
    Engine e;
    e.setMarks(bytesOf({1, 0, 0, 0, 0}));
    e.v->Dictionaries[3].EnabledParts.remove(2);
    ASSERT_EQ(e.v->ReloadDictionary(3), TablesStatus::Loaded);
    e.v->Dictionaries[3].EnabledParts.insert(2);
    ASSERT_EQ(e.v->ReloadDictionary(3), TablesStatus::Loaded);
    const QByteArray saved = e.folder.readFile("NOTEPADS/vcl_da.npl");
    ASSERT_EQ(saved.right(5), bytesOf({1, 0, 0, 0, 0}));

    e.setMarks(bytesOf({1, 1, 1, 1, 1}));
    e.v->Dictionaries[3].EnabledParts.remove(2);
    {
        testsupport::LoggedWarnings warnings;
        testsupport::FileSizeLimit full(100);
        EXPECT_EQ(e.v->ReloadDictionary(3), TablesStatus::Loaded);
        ASSERT_EQ(warnings.lines().size(), 1);
        EXPECT_TRUE(warnings.lines().front().contains(e.npl())) << warnings.lines().front().toStdString();
    }
    EXPECT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl"), saved);
    EXPECT_EQ(marksOf(&e.marks()), bytesOf({1, 1, 1}));

    e.v->Dictionaries[3].EnabledParts.insert(2);
    EXPECT_EQ(e.v->ReloadDictionary(3), TablesStatus::Loaded);
    EXPECT_EQ(marksOf(&e.marks()), bytesOf({1, 1, 1, 1, 1}));
    EXPECT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl").right(5), bytesOf({1, 1, 1, 1, 1}));
}

// A dictionary that is not loaded holds no marks: its reload never writes its list file (nor
// tries to), and it takes its marks from the file.
TEST(UserLists, AReloadOfADictionaryNotLoadedLeavesItsListFileAlone) {
    Engine e;
    const QByteArray list = zdata::notepadFile(3, {{0, bytesOf({0, 1, 1})}, {2, bytesOf({1, 0})}});
    e.folder.writeFile("NOTEPADS/vcl_da.npl", list);
    e.v = startEngine(e.folder); // nothing loaded yet
    ASSERT_EQ(e.v->Dictionaries[3].Loaded, 0);
    testsupport::LoggedWarnings warnings;
    EXPECT_EQ(e.v->ReloadDictionary(3), TablesStatus::Loaded);
    EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.lines().join('\n').toStdString();
    EXPECT_EQ(e.folder.readFile("NOTEPADS/vcl_da.npl"), list);
    EXPECT_EQ(marksOf(&e.marks()), bytesOf({0, 1, 1, 0, 1})); // a b c d e
}

TEST(UserLists, SearchResultsMarkTheirEntries) {
    Engine e;
    auto result = [](int part, std::initializer_list<int> ordinals) {
        SearchResultRecord r;
        r.PartId = part;
        for (int o : ordinals) {
            OneIdxRecord h;
            h.EntryOrdinal = o;
            h.PartId = std::uint8_t(part);
            r.Hits.push_back(h);
        }
        return r;
    };
    e.v->SetSearchResults(3, {result(0, {2}), result(2, {1}), result(2, {3}), result(0, {0}), result(7, {1}),
                              result(0, {}), result(-1, {1}), result(300, {1}), result(0, {3, 1})});
    EXPECT_EQ(marksOf(e.v->ListMarks(lmSearchList, 3)), bytesOf({0, 1, 1, 0, 1}));
    // A part that is switched off in the descriptor gives no marks.
    e.v->Dictionaries[3].EnabledParts.remove(2);
    e.v->MarkSearchResults(3);
    EXPECT_EQ(marksOf(e.v->ListMarks(lmSearchList, 3)), bytesOf({0, 0, 1, 0, 1}));
    // A reload rebuilds them for the new table.
    e.v->LoadDictionary(3, BitSet256::of({0}));
    EXPECT_EQ(marksOf(e.v->ListMarks(lmSearchList, 3)), bytesOf({0, 1, 1}));
}

// The entry a search result belongs to is the entry of its first hit: the one the search list
// holds, and the one whose article shows the result's hits highlighted, in every list mode. An
// entry with a hit that is not its result's first hit has no result of its own.
TEST(UserLists, ASearchResultBelongsToTheEntryOfItsFirstHit) {
    Engine e;
    constexpr int A = 0, B = 1, C = 2, D = 3, E = 4; // a, c, e of part 0 and b, d of part 2
    const auto article = [&e](int entry) {
        QByteArray text = e.v->ReadArticle("vcl_da", *e.v->Tables(3)->entry(entry));
        XorBuffer(text, DictionaryKey);
        return text;
    };
    // A hit on the headword letter of `entry`, found at `ordinal` of its part; start 0 is no
    // place in the article (nothing is highlighted for it).
    const auto hit = [&](int ordinal, int entry, bool placed = true) {
        OneIdxRecord h;
        h.EntryOrdinal = ordinal;
        h.TokenStart = placed ? std::int32_t(article(entry).indexOf(char('a' + entry))) + 1 : 0;
        h.TokenLength = 1;
        return h;
    };
    const auto result = [](int part, DynOneIdxRecordArray hits) {
        SearchResultRecord r;
        r.PartId = part;
        r.Hits = std::move(hits);
        return r;
    };
    // The article of an entry with its headword letter highlighted.
    const auto highlighted = [&](int entry) {
        const QByteArray letter(1, char('a' + entry));
        return article(entry).replace(letter, MakeTag(tkHighlightOn, 1, 255) + letter +
                                                  MakeTag(tkHighlightOff, 1, 255));
    };
    const SearchResultsArray results = {
        result(0, {hit(3, E), hit(1, A, false)}), // e, then a hit of a
        result(2, {hit(1, B)}),
        result(2, {hit(1, B, false)}), // b again: its first result counts
        result(0, {}),
        result(7, {hit(1, A)}), // no such part
        result(0, {hit(9, A)}), // no such ordinal
        result(0, {hit(0, A)}),
    };
    e.v->SetSearchResults(3, results);
    e.v->SetCurrentDictionary(3);
    const std::vector<int> belongs = {E, B, B, -1, -1, -1, -1};
    for (TListMode mode : {lmFull, lmUserList, lmGameList, lmSearchList}) {
        SCOPED_TRACE(testing::Message() << "list mode " << int(mode));
        e.v->SetListMode(mode);
        for (size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ(e.v->SearchResultEntry(3, results[i]), belongs[i]) << "result " << i;
        EXPECT_EQ(e.v->SearchResultArticle(3, E), highlighted(E));
        EXPECT_EQ(e.v->SearchResultArticle(3, B), highlighted(B));
        for (int entry : {A, C, D, -1, 5})
            EXPECT_TRUE(e.v->SearchResultArticle(3, entry).isEmpty()) << "entry " << entry;
        for (int d : {0, 4, 11})
            EXPECT_EQ(e.v->SearchResultEntry(d, results[0]), -1) << "dictionary " << d;
    }
    e.v->SetListMode(lmSearchList);
    EXPECT_EQ(e.v->FilterList(), (std::vector<std::int32_t>{B, E}));

    // A part switched off in the descriptor holds no result's entry.
    e.v->Dictionaries[3].EnabledParts.remove(2);
    EXPECT_EQ(e.v->SearchResultEntry(3, results[1]), -1);
    EXPECT_TRUE(e.v->SearchResultArticle(3, B).isEmpty());
    EXPECT_EQ(e.v->SearchResultArticle(3, E), highlighted(E));
}

// A list switched to is made anew from the entries in memory, whatever its marks held; a search
// list without results is shown when chosen and gives way to the full list for a dictionary made
// current.
TEST(UserLists, AListSwitchedToIsMadeAnew) {
    struct Case {
        const char* name;
        TListMode mode;
        TListSwitch why;
        bool results;
        TListMode shown;
        std::vector<std::int32_t> rows; // the entries of the list shown; none for the full list
        bool gameDrawn;
    };
    const std::vector<Case> cases = {
        {"full list", lmFull, lsChosen, true, lmFull, {}, false},
        {"user list", lmUserList, lsChosen, true, lmUserList, {0, 4}, false},
        {"game list", lmGameList, lsChosen, true, lmGameList, {3}, true},
        {"search list", lmSearchList, lsChosen, true, lmSearchList, {2}, false},
        {"search list without results", lmSearchList, lsChosen, false, lmSearchList, {}, false},
        {"new dictionary: full list", lmFull, lsNewDictionary, true, lmFull, {}, false},
        {"new dictionary: user list", lmUserList, lsNewDictionary, false, lmUserList, {0, 4}, false},
        {"new dictionary: game list", lmGameList, lsNewDictionary, true, lmGameList, {3}, true},
        {"new dictionary: search list", lmSearchList, lsNewDictionary, true, lmSearchList, {2}, false},
        {"new dictionary: search list, no results", lmSearchList, lsNewDictionary, false, lmFull, {}, false},
    };
    SearchResultRecord hit;
    hit.PartId = 0;
    hit.Hits.push_back(OneIdxRecord{2, 1, 1, 0, 0, 1}); // part 0's second entry: c
    Engine e;
    e.v->SetCurrentDictionary(3);
    e.setMarks(bytesOf({1, 0, 0, 0, 1}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e.v->SetListMode(lmFull);
        e.v->SetSearchResults(3, c.results ? SearchResultsArray{hit} : SearchResultsArray{});
        // Marks that no longer agree with the entries: the switch makes them anew.
        e.v->SetListMarks(lmGameList, 3, NotepadARRAY(5, 1));
        e.v->SetListMarks(lmSearchList, 3, NotepadARRAY(5, 1));
        int drawn = 0;
        e.v->SwitchList(c.mode, c.why, [&] {
            ++drawn;
            e.v->SetListMarks(lmGameList, 3, NotepadARRAY{0, 0, 0, 1, 0});
        });
        EXPECT_EQ(e.v->ListMode(), c.shown);
        EXPECT_EQ(e.v->FilterList(), c.rows);
        EXPECT_EQ(drawn, c.gameDrawn ? 1 : 0);
    }
}

TEST(UserLists, GameListFollowsAReload) {
    Engine e;
    // C is marked: after part 2 is off it sits at index 1, where B comes back.
    e.v->SetListMarks(lmGameList, 3, NotepadARRAY{1, 1, 1, 0, 1});
    e.v->LoadDictionary(3, BitSet256::of({0}));
    EXPECT_EQ(marksOf(e.v->ListMarks(lmGameList, 3)), bytesOf({1, 1, 1}));
    // Entries that come back have no game mark: the game list is drawn anew.
    e.v->LoadDictionary(3, BitSet256::of({0, 2}));
    EXPECT_EQ(marksOf(e.v->ListMarks(lmGameList, 3)), bytesOf({1, 0, 1, 0, 1}));
}

TEST(UserLists, MarksNeverMoveToOtherEntriesWhenAPartComesBack) {
    // A start with part 2 off and no list file yet; A, C and E are marked, and the save before
    // part 2 is switched on fails, so the marks come from memory alone.
    Engine e;
    e.v = startEngine(e.folder);
    e.v->LoadDictionary(3, BitSet256::of({0}));
    e.setMarks(bytesOf({1, 1, 1}));
    {
        testsupport::FileSizeLimit full(100);
        e.v->SaveNotepad(3, e.marks(), e.npl());
    }
    ASSERT_FALSE(QFile::exists(e.npl()));
    e.v->LoadDictionary(3, BitSet256::of({0, 2}));
    EXPECT_EQ(marksOf(&e.marks()), bytesOf({1, 0, 1, 0, 1}));
}

TEST(UserLists, ListMarksOutsideTheListsAndNumbers) {
    Engine e;
    EXPECT_EQ(e.v->ListMarks(0, 3), nullptr);
    EXPECT_EQ(e.v->ListMarks(4, 3), nullptr);
    EXPECT_EQ(e.v->ListMarks(1, 0), nullptr);
    EXPECT_EQ(e.v->ListMarks(1, 11), nullptr);
    EXPECT_TRUE(e.v->BuildNotepadImage(11, {}).isEmpty());
}

} // namespace
