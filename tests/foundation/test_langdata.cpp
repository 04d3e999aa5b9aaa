/*
 * Tests the language-file module: loading a binary language file, reading strings by id as stored
 * bytes and as decoded text, captioning menus by their Tag property, and listing the language
 * files of the program folder. It also tests the tool side that writes those files from a UTF-8
 * text source. Files are made by zdata::buildLangFile and then patched byte by byte, relying on a
 * 20-byte lead of signature and code page, one 8-byte entry for each id 0..2000, and then the text
 * bytes. The LangData fixture points the program folder at a temporary directory and resets the
 * loaded language and the platform overrides around each test, because the loaded language,
 * LangList and SystemOptions carry over between tests.
 */
#include "foundation/langdata.h"

#include "foundation/bytes.h"
#include "foundation/langmenus.h"
#include "foundation/options.h"
#include "foundation/password.h"
#include "platform/traits.h"
#include "tests/support/testsupport.h"
#include "tools/zdata/langfile_writer.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>
#include <map>

using testsupport::hex;

namespace {

// Ids 5 and 40 hold letters that 1254 stores specially (schwa, dotless i, ş), and 2000 is the
// highest id a file holds; the gaps at 2, 3 and 1999 are what the absent-id test reads.
const QMap<int, QString> azeriStrings{
    {0, QStringLiteral("Sıfır")}, // never a caption: Tag 0 means "not translated"
    {1, QStringLiteral("Azərbaycanca")}, {5, QStringLiteral("Əlifba")}, {12, QStringLiteral("Fayl")},
    {40, QStringLiteral("Çıxış")},       {2000, QStringLiteral("Son")},
};
// The texts lie in the file in id order, 7 + 4 + 5 bytes long, which the cut-file test counts on.
const QMap<int, QString> russianStrings{
    {1, QStringLiteral("Русский")},
    {12, QStringLiteral("Файл")},
    {40, QStringLiteral("Выход")},
};

// On failure the writer returns an empty array and fills error, which the EXPECT prints, so a bad
// test input shows up here instead of as a later load failure.
QByteArray langFile(int codePage, const QMap<int, QString>& strings) {
    QString error;
    const QByteArray bytes = zdata::buildLangFile(codePage, strings, &error);
    EXPECT_FALSE(bytes.isEmpty()) << error.toStdString();
    return bytes;
}

// Byte position of the entry of `id` in a language file.
qsizetype entryAt(int id) {
    // Entries follow the 16-byte signature and the 4-byte code page and take 8 bytes each:
    // entryAt(1) = 28 and entryAt(2000) = 16020, the positions the writer test checks.
    return 20 + qsizetype(id) * LangStringEntry::Size;
}

void setEntry(QByteArray& file, int id, std::int32_t offset, std::int32_t length) {
    // Writes offset and then length as little-endian 32-bit values; negative values go in as their
    // two's-complement bits, so -1 becomes ff ff ff ff, the form the writer uses for absent ids.
    bytes::putLe32(file.data() + entryAt(id), std::uint32_t(offset));
    bytes::putLe32(file.data() + entryAt(id) + 4, std::uint32_t(length));
}

// A buffer that reports its full size but fails every read past `limit` bytes, like a file
// that is cut while it is read.
class FailingBuffer : public QBuffer {
public:
    // QBuffer reports the size of the whole array, so the loader sees a file of full length and
    // only the reading fails.
    FailingBuffer(QByteArray* data, qint64 limit) : QBuffer(data), limit_(limit) {}

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // At or past limit_ the read reports an error (-1), not end of data; before it, reads are
        // capped at limit_, so a read that spans the limit returns the part before it and the next
        // read fails.
        if (pos() >= limit_) return -1;
        return QBuffer::readData(data, std::min(maxSize, limit_ - pos()));
    }

private:
    qint64 limit_;
};

// Every test starts with no language loaded, on the wide platform, with its own program folder.
class LangData : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Drops any language an earlier test left loaded.
        DoneLangData();
        platform::PlatformTraits::setWin9xForTests(false);
        langdata::setLocaleCodePageForTests(0);
        // The program folder is fixed once start-up has settled it; these tests move it.
        savedDir = SystemOptions.MainSystemDir;
        wasFixed = SystemOptions.MainSystemDir.isFixed();
        // The old value and whether it was fixed are saved first so TearDown can restore both;
        // release has to come before the new path is assigned.
        SystemOptions.MainSystemDir.release();
        SystemOptions.MainSystemDir = dir.path() + QLatin1Char('/');
    }
    void TearDown() override {
        DoneLangData();
        platform::PlatformTraits::setWin9xForTests(false);
        langdata::setLocaleCodePageForTests(0);
        SystemOptions.MainSystemDir = savedDir;
        // The folder is fixed again only after the old path is back, and only if it was fixed
        // before the test.
        if (wasFixed) SystemOptions.MainSystemDir.fix();
    }

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(testsupport::writeFile(path, bytes));
        return path;
    }
    // An ASSERT inside a helper returns only from the helper, so the calling test goes on after a
    // failed load and its later checks report the damage.
    void loadAzeri() { ASSERT_TRUE(LoadLanguageFile(write("azeri.int", langFile(1254, azeriStrings)))); }
    // The five files of a program folder, each with its own name as string 1 and its file
    // name as string 2.
    void writeFiveLanguages() {
        const struct {
            const char* name;
            int codePage;
            QString caption;
        } languages[] = {
            {"azeri", 1254, QStringLiteral("Azərbaycanca")}, {"english", 1252, QStringLiteral("English")},
            {"russian", 1251, QStringLiteral("Русский")},    {"german", 1252, QStringLiteral("Deutsch")},
            {"french", 1252, QStringLiteral("Français")},
        };
        // The files are written in this order, which is also the order the listing tests expect;
        // string 2 tells a test which file was loaded last.
        for (const auto& l : languages)
            write(QLatin1String(l.name) + QLatin1String(".int"),
                  langFile(l.codePage, {{1, l.caption}, {2, QLatin1String(l.name)}}));
    }

    QTemporaryDir dir;
    QString savedDir;
    bool wasFixed = false;
};

TEST_F(LangData, NothingLoadedGivesEmptyStrings) {
    EXPECT_TRUE(LangString(1).isEmpty());
    EXPECT_TRUE(LangStringA(1).isEmpty());
}

TEST_F(LangData, LoadsFilesOfEachCodePage) {
    struct Case {
        int codePage;
        QMap<int, QString> strings;
        int id;
        const char* bytes;
    };
    const Case cases[] = {
        {1254, azeriStrings, 5, "c6 6c 69 66 62 61"},      // Əlifba: schwa stored as 0xC6
        {1254, azeriStrings, 40, "c7 fd 78 fd fe"},        // Çıxış
        {1251, russianStrings, 12, "d4 e0 e9 eb"},         // Файл
        {1251, russianStrings, 1, "d0 f3 f1 f1 ea e8 e9"}, // Русский
    };
    // Each case overwrites lang.int and loads it over the previous language, so every string is
    // checked against its own file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(LoadLanguageFile(write("lang.int", langFile(c.codePage, c.strings))));
        // LangStringA gives the stored bytes before decoding, so schwa shows as 0xC6 in a 1254
        // file.
        EXPECT_EQ(LangStringA(c.id), hex(c.bytes));
        for (auto it = c.strings.begin(); it != c.strings.end(); ++it)
            EXPECT_EQ(LangString(it.key()), it.value()) << it.key();
    }
}

// The platform switch acts when a string is read: the same loaded bytes decode differently right
// after the switch, with no reload.
TEST_F(LangData, EightBitPlatformReadsSchwaBytesThroughThePlainCodePage) {
    loadAzeri();
    platform::PlatformTraits::setWin9xForTests(true);
    EXPECT_EQ(LangString(5), QStringLiteral("Ælifba"));
    platform::PlatformTraits::setWin9xForTests(false);
    EXPECT_EQ(LangString(5), QStringLiteral("Əlifba"));
}

TEST_F(LangData, AbsentAndOutOfRangeIdsAreEmpty) {
    loadAzeri();
    EXPECT_EQ(LangString(2000), QStringLiteral("Son")); // the last id is still an id
    // 2, 3 and 1999 fall inside 0..2000 but have no string; 2001, the negatives and the int
    // extremes lie outside the entry table and must give empty strings too.
    for (std::int32_t id : {2, 3, 1999, 2001, -1, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(LangStringA(id).isEmpty());
        EXPECT_TRUE(LangString(id).isEmpty());
    }
}

TEST_F(LangData, EntriesOutsideTheTextDataAreEmpty) {
    // "abcdef" sits at offset 1 and "xyz" at offset 7, so the valid text bytes are 1..9; each case
    // rewrites the entry of id 7, which has no string of its own.
    const QByteArray good = langFile(1252, {{1, QStringLiteral("abcdef")}, {2, QStringLiteral("xyz")}});
    const std::int32_t textSize = std::int32_t(good.size() - LangFileHeader::Size); // 9
    struct Case {
        std::int32_t offset, length;
        const char* expected;
    };
    // A string is returned only when its bytes lie wholly within text bytes 1..textSize:
    // {textSize, 1} ends at byte 9 and passes, {textSize, 2} ends at 10 and fails. The INT_MAX
    // cases would pass if the end were computed in 32 bits and allowed to wrap.
    const Case cases[] = {
        {1, 9, "abcdefxyz"},    // the whole text data
        {textSize, 1, "z"},     // the last byte
        {0, 1, ""},             // offsets are 1-based
        {textSize, 2, ""},      // one byte past the end
        {textSize + 1, 1, ""},  // starts past the end
        {INT_MAX, INT_MAX, ""}, // end overflows 32 bits
        {2, INT_MAX, ""},
        {1, -1, ""},
        {1, 0, ""},
        {-5, 3, ""}, // negative offset: no text for this id
        {INT_MIN, 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        SCOPED_TRACE(c.length);
        QByteArray file = good;
        setEntry(file, 7, c.offset, c.length);
        ASSERT_TRUE(LoadLanguageFile(write("lang.int", file)));
        EXPECT_EQ(LangStringA(7), QByteArray(c.expected));
        // Every expected text is ASCII, so its decoded form equals the bytes read as Latin-1.
        EXPECT_EQ(LangString(7), QString::fromLatin1(c.expected));
    }
}

TEST_F(LangData, FailedLoadsKeepTheLoadedLanguage) {
    loadAzeri();
    const QByteArray russian = langFile(1251, russianStrings);
    // Returns a copy of the Russian file with one byte changed.
    const auto patched = [&](qsizetype at, char byte) {
        QByteArray b = russian;
        b[at] = byte;
        return b;
    };
    // Byte 0 holds the signature length, 12 in a good file, and bytes 1 and 5 are letters of the
    // signature. Each of these files must fail to load and leave the Azerbaijani strings in place.
    const std::map<std::string, QByteArray> cases{
        {"empty file", QByteArray()},
        {"cut in the entries", russian.left(LangFileHeader::Size - 1)},
        {"signature length 11", patched(0, 11)},
        {"signature length 13", patched(0, 13)},
        {"foreign signature letter", patched(5, 'X')},
        {"foreign first letter", patched(1, 'z')},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(LoadLanguageFile(write("russian.int", bytes)));
        EXPECT_EQ(LangString(12), QStringLiteral("Fayl"));
    }
    // A path that does not exist fails the same way and also keeps the loaded language.
    EXPECT_FALSE(LoadLanguageFile(dir.filePath("missing.int")));
    EXPECT_EQ(LangString(12), QStringLiteral("Fayl"));
}

TEST_F(LangData, TextBlockThatCannotBeReadKeepsTheLoadedLanguage) {
    loadAzeri();
    QByteArray russian = langFile(1251, russianStrings);
    // The header reads, the text block fails half-way.
    FailingBuffer device(&russian, LangFileHeader::Size + 4);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    // This uses the device overload of LoadLanguageFile; strings 12 and 40 are both checked, so no
    // part of the Russian text may take their place.
    EXPECT_FALSE(LoadLanguageFile(device));
    EXPECT_EQ(LangString(12), QStringLiteral("Fayl"));
    EXPECT_EQ(LangString(40), QStringLiteral("Çıxış"));

    // The same bytes through a plain QBuffer do load, so the failure above came from the read and
    // not from the data.
    QBuffer whole(&russian);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    EXPECT_TRUE(LoadLanguageFile(whole));
    EXPECT_EQ(LangString(12), QStringLiteral("Файл"));
}

TEST_F(LangData, FileShorterThanItsEntriesLoadsWithTheCutStringsEmpty) {
    // Texts lie in id order: 1 "Русский" (7 bytes), 12 "Файл" (4), 40 "Выход" (5).
    const QByteArray russian = langFile(1251, russianStrings);
    // Header plus 9 text bytes: id 1 covers bytes 1..7 and survives, id 12 covers 8..11 and is
    // cut, so it reads empty and not partial, and id 40 (12..16) is gone. A cut in the text does
    // not fail the load, while a cut in the entries does.
    ASSERT_TRUE(LoadLanguageFile(write("russian.int", russian.left(LangFileHeader::Size + 9))));
    EXPECT_EQ(LangString(1), QStringLiteral("Русский"));
    EXPECT_TRUE(LangString(12).isEmpty());
    EXPECT_TRUE(LangString(40).isEmpty());
}

TEST_F(LangData, BytesAfterTheSignatureAreNotCompared) {
    QByteArray russian = langFile(1251, russianStrings);
    // Bytes 13..15 come after the length byte and the 12 signature letters; the writer leaves them
    // zero, and the file must still load with them overwritten.
    russian.replace(13, 3, "abc");
    EXPECT_TRUE(LoadLanguageFile(write("russian.int", russian)));
    EXPECT_EQ(LangString(12), QStringLiteral("Файл"));
}

TEST_F(LangData, CodePageZeroLoadsButCountsAsNotLoaded) {
    loadAzeri();
    QByteArray russian = langFile(1251, russianStrings);
    // Offset 16 holds the code page. The load succeeds and replaces the Azerbaijani language, yet
    // every string then reads empty instead of falling back to the old language.
    bytes::putLe32(russian.data() + 16, 0);
    EXPECT_TRUE(LoadLanguageFile(write("russian.int", russian)));
    for (int id : {1, 12, 40}) {
        EXPECT_TRUE(LangStringA(id).isEmpty()) << id;
        EXPECT_TRUE(LangString(id).isEmpty()) << id;
    }
}

TEST_F(LangData, WriterPinsEveryByteOfTheLayout) {
    // Worked out by hand with LangFileKey 0xA7: 0xC6^0xA7 = 0x61, 'l' 0x6C -> 0xCB,
    // 'i' 0x69 -> 0xCE, 'o' 0x6F -> 0xC8, 'k' 0x6B -> 0xCC.
    ASSERT_EQ(LangFileKey, 0xA7);
    // "Əli" takes 3 bytes at offset 1, so "ok" starts at offset 4; ids 0, 2 and 4..2000 stay
    // absent.
    const QByteArray file = langFile(1254, {{1, QStringLiteral("Əli")}, {3, QStringLiteral("ok")}});
    // 16028 = 20 lead bytes + 2001 entries * 8, followed by the 5 text bytes.
    ASSERT_EQ(file.size(), 16028 + 5);
    EXPECT_EQ(file.left(16), hex("0c 5a 52 56 4b 4c 41 4e 47 46 41 43 45 00 00 00")); // 12 "ZRVKLANGFACE"
    EXPECT_EQ(file.mid(16, 4), hex("e6 04 00 00"));                                   // 1254
    EXPECT_EQ(file.mid(20, 8), hex("ff ff ff ff 00 00 00 00"));                       // id 0 absent
    EXPECT_EQ(file.mid(28, 8), hex("01 00 00 00 03 00 00 00"));                       // id 1 at 1, 3 bytes
    EXPECT_EQ(file.mid(36, 8), hex("ff ff ff ff 00 00 00 00"));                       // id 2 absent
    EXPECT_EQ(file.mid(44, 8), hex("04 00 00 00 02 00 00 00"));                       // id 3 at 4, 2 bytes
    EXPECT_EQ(file.mid(16020, 8), hex("ff ff ff ff 00 00 00 00"));                    // id 2000 absent
    // The texts follow each other in id order, with no separator or terminator between them.
    EXPECT_EQ(file.mid(16028), hex("61 cb ce c8 cc"));
}

TEST(SelectVariant, PicksTheVariantOfTheLanguage) {
    // A 0x00 byte followed by a number byte opens a variant; as the cases show, variant v is the
    // one opened by byte v + 1, so \x02 holds variant 1 and \x03 variant 2.
    const QByteArray twoVariants("\x00\x02R\x00\x03S", 6);
    struct Case {
        std::uint8_t variant;
        QByteArray text;
        QByteArray expected;
        std::uint8_t chosen;
    };
    // chosen is set on every path, to the number of the variant returned, or to 0 for text without
    // markers; the 99 it starts with would expose a path that leaves it unset. When no variant
    // matches, the first one is returned, and a trailing 0x00 on plain text is dropped.
    const Case cases[] = {
        {2, twoVariants, "S", 2},
        {1, twoVariants, "R", 1},
        {4, twoVariants, "R", 1}, // no such variant: the first one
        {0, twoVariants, "R", 1},
        {3, "plain text", "plain text", 0},
        {3, QByteArray("final\x00", 6), "final", 0},
        {0, QByteArray(), QByteArray(), 0},
        {0, QByteArray("lead\x00\x01L\x00\x02M", 10), "L", 0}, // text in front of the markers is never chosen
        {3, QByteArray("lead\x00\x01L\x00\x02M", 10), "L", 0},
        {1, QByteArray("lead\x00\x01L\x00\x02M", 10), "M", 1},
        {1, QByteArray("\x00\x02", 2), "", 1}, // an empty variant
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toHex(' ').toStdString() + " variant " + std::to_string(c.variant));
        std::uint8_t chosen = 99;
        EXPECT_EQ(SelectVariant(c.variant, c.text, chosen), c.expected);
        EXPECT_EQ(chosen, c.chosen);
    }
}

// Menu translation finds the string id in the action's dynamic Tag property.
QAction* taggedAction(QMenu& menu, const QString& text, int tag) {
    QAction* a = menu.addAction(text);
    a->setProperty("Tag", tag);
    return a;
}

TEST_F(LangData, MenusAreTranslatedByTag) {
    loadAzeri();
    QMenuBar bar;
    QMenu* file = bar.addMenu(QStringLiteral("&File")); // Tag 0: keeps its caption
    QAction* open = taggedAction(*file, QStringLiteral("Open"), 12);
    QAction* noText = taggedAction(*file, QStringLiteral("Print"), 41); // no string 41: keeps caption
    QAction* untagged = file->addAction(QStringLiteral("Plain"));
    QMenu* sub = file->addMenu(QStringLiteral("More"));
    sub->menuAction()->setProperty("Tag", 5);
    QAction* deep = taggedAction(*sub, QStringLiteral("Quit"), 40);
    QMenu* help = bar.addMenu(QStringLiteral("Help"));
    help->menuAction()->setProperty("Tag", 1);

    // The whole bar is walked, submenus included: items whose Tag has a string take that string,
    // while Tag 0, no Tag, or a Tag without a string keeps the caption, even though azeriStrings
    // has a string 0.
    TranslateMainMenu(bar);
    EXPECT_EQ(file->menuAction()->text(), QStringLiteral("&File"));
    EXPECT_EQ(open->text(), QStringLiteral("Fayl"));
    EXPECT_EQ(noText->text(), QStringLiteral("Print"));
    EXPECT_EQ(untagged->text(), QStringLiteral("Plain"));
    EXPECT_EQ(sub->menuAction()->text(), QStringLiteral("Əlifba"));
    EXPECT_EQ(deep->text(), QStringLiteral("Çıxış"));
    EXPECT_EQ(help->menuAction()->text(), QStringLiteral("Azərbaycanca"));

    // A later language re-captions the same menu; the popup form walks its items alike.
    ASSERT_TRUE(LoadLanguageFile(write("russian.int", langFile(1251, russianStrings))));
    // Translating only the File popup still reaches its items and its submenu; "More" keeps its
    // Azerbaijani caption because Russian has no string 5, so captions are replaced but never
    // cleared.
    TranslatePopupMenu(*file);
    EXPECT_EQ(open->text(), QStringLiteral("Файл"));
    EXPECT_EQ(sub->menuAction()->text(), QStringLiteral("Əlifba")); // no string 5 in Russian
    EXPECT_EQ(deep->text(), QStringLiteral("Выход"));
}

TEST_F(LangData, PopupMenuItemWithTagZeroTranslatesOnlyItsSubItems) {
    loadAzeri();
    QMenu popup;
    QMenu* group = popup.addMenu(QStringLiteral("Group"));
    QAction* item = taggedAction(*group, QStringLiteral("Item"), 12);
    TranslatePopupMenu(popup);
    // A submenu with no Tag keeps its caption, but its items are still walked and translated.
    EXPECT_EQ(group->menuAction()->text(), QStringLiteral("Group"));
    EXPECT_EQ(item->text(), QStringLiteral("Fayl"));
    TranslateMenuItem(nullptr); // a missing item is ignored
}

// Returns the file names in LangList as std::string, so gtest can print the list on failure.
std::vector<std::string> listed() {
    std::vector<std::string> names;
    for (const auto& l : LangList)
        names.push_back(l.FileName.toStdString());
    return names;
}

TEST_F(LangData, EnumLanguagesOffersEveryFileThatLoads) {
    writeFiveLanguages();
    CurrentLang = 3;
    EnumLanguages();
    // The loadable files are listed in the order they were written, with LangIndex as the position
    // in the list and Caption as string 1 of each file.
    ASSERT_EQ(listed(), (std::vector<std::string>{"azeri.inf", "english.inf", "russian.inf", "german.inf",
                                                  "french.inf"}));
    const QString captions[] = {QStringLiteral("Azərbaycanca"), QStringLiteral("English"),
                                QStringLiteral("Русский"), QStringLiteral("Deutsch"),
                                QStringLiteral("Français")};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(LangList[i].LangIndex, i);
        EXPECT_EQ(LangList[i].Caption, captions[i]);
    }
    EXPECT_EQ(LangString(2), QStringLiteral("french")); // the last file stays loaded
    EXPECT_EQ(CurrentLang, 3);                          // and the module never sets CurrentLang
    CurrentLang = 1;

    // A missing and a foreign file drop out; the list is rebuilt, not appended to.
    ASSERT_TRUE(QFile::remove(dir.filePath("russian.int")));
    // german.int now fails to load and russian.int is gone; both drop out and the others keep
    // their order.
    write("german.int", QByteArray("not a language file"));
    EnumLanguages();
    EXPECT_EQ(listed(), (std::vector<std::string>{"azeri.inf", "english.inf", "french.inf"}));
}

TEST_F(LangData, EnumLanguagesOnTheEightBitPlatformFollowsTheLocaleCodePage) {
    writeFiveLanguages();
    // On the 8-bit platform only files of code page 1252 or of the locale's code page are offered,
    // as the cases show, and french stays the last file loaded in each case.
    platform::PlatformTraits::setWin9xForTests(true);
    const struct {
        int localeCodePage;
        std::vector<std::string> offered;
    } cases[] = {
        {1251, {"english.inf", "russian.inf", "german.inf", "french.inf"}},
        {1254, {"azeri.inf", "english.inf", "german.inf", "french.inf"}},
        {1252, {"english.inf", "german.inf", "french.inf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.localeCodePage);
        // Sets the locale code page the module sees; the fixture puts 0 back after the test.
        langdata::setLocaleCodePageForTests(c.localeCodePage);
        EnumLanguages();
        EXPECT_EQ(listed(), c.offered);
        EXPECT_EQ(LangString(2), QStringLiteral("french"));
    }
}

TEST_F(LangData, InitLangDataStartsFromNoLanguage) {
    loadAzeri();
    ASSERT_TRUE(QFile::remove(dir.filePath("azeri.int")));
    // The old Azerbaijani strings must be gone even though no new file loads.
    InitLangData(); // the folder holds no language file now
    EXPECT_TRUE(LangList.isEmpty());
    EXPECT_TRUE(LangString(1).isEmpty());

    writeFiveLanguages();
    InitLangData();
    // All five files are found; DoneLangData then empties both the list and the loaded strings.
    EXPECT_EQ(LangList.size(), 5);
    DoneLangData();
    EXPECT_TRUE(LangList.isEmpty());
    EXPECT_TRUE(LangString(1).isEmpty());
}

TEST(LangFileWriter, RefusesWhatAFileCannotHold) {
    struct Case {
        const char* name;
        int codePage;
        QMap<int, QString> strings;
        const char* message;
    };
    // Each refusal gives an empty result and a message naming the string, the character and its
    // position, counted from 1 in UTF-16 units, so "abЖ" gives position 3 and the pair after "a"
    // gives position 2.
    const Case cases[] = {
        {"id above 2000", 1252, {{2001, QStringLiteral("x")}}, "string 2001: id outside 0..2000"},
        {"negative id", 1252, {{-1, QStringLiteral("x")}}, "string -1: id outside"},
        {"schwa in 1251",
         1251,
         {{7, QStringLiteral("Əli")}},
         "string 7: character U+018F at position 1 is not in code page 1251"},
        {"Cyrillic in 1254", 1254, {{8, QStringLiteral("abЖ")}}, "string 8: character U+0416 at position 3"},
        // 0xC6 is the capital schwa in these files, so Æ cannot be written to them.
        {"AE in 1254", 1254, {{9, QStringLiteral("Æ")}}, "string 9: character U+00C6"},
        {"surrogate pair",
         1252,
         {{10, QStringLiteral("a\U0001F600")}},
         "string 10: character U+1F600 at position 2"},
        {"code page 0", 0, {{1, QStringLiteral("x")}}, "unknown code page 0"},
        {"unknown code page", 12345, {{1, QStringLiteral("x")}}, "unknown code page 12345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_TRUE(zdata::buildLangFile(c.codePage, c.strings, &error).isEmpty());
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
    }
}

TEST(LangSourceParser, ReadsTheSourceFormat) {
    // The source is UTF-8, here with a leading BOM, CRLF line ends, blank and whitespace-only
    // lines and # comments. Each string line is id, tab, text, and the text runs to the end of the
    // line with later tabs and trailing spaces kept. Backslash escapes for n, r, t and backslash
    // are decoded, leading zeros in the id are accepted, and an empty text still makes a string.
    const QByteArray source = "\xEF\xBB\xBF# Azerbaijani interface\r\n"
                              "\n"
                              "   \n"
                              "codepage 1254\r\n"
                              "# captions\n"
                              "1\tAz\xC9\x99rbaycanca\n"
                              "7\tline\\none\\r\\ttab \\\\ end \n"
                              "0012\tinner\ttab\n"
                              "2000\t\n";
    zdata::LangSource out;
    QString error;
    ASSERT_TRUE(zdata::parseLangSource(source, out, &error)) << error.toStdString();
    EXPECT_EQ(out.codePage, 1254);
    const QMap<int, QString> expected{
        {1, QStringLiteral("Azərbaycanca")},
        {7, QStringLiteral("line\none\r\ttab \\ end ")},
        {12, QStringLiteral("inner\ttab")},
        {2000, QString()},
    };
    EXPECT_EQ(out.strings, expected);
}

TEST(LangSourceParser, ReportsErrorsWithTheirLine) {
    struct Case {
        const char* name;
        QByteArray source;
        const char* message;
    };
    const Case cases[] = {
        {"bad escape", "codepage 1252\n1\tok\n2\tbad \\x escape\n", "line 3: unknown escape \\x"},
        {"backslash at the end", "codepage 1252\n1\tend\\\n", "line 2: backslash at the end"},
        {"duplicate id", "codepage 1252\n5\ta\n# c\n5\tb\n", "line 4: id 5 already given on line 2"},
        {"duplicate id with zeros", "codepage 1252\n5\ta\n005\tb\n", "line 3: id 5 already given on line 2"},
        {"id out of range", "codepage 1252\n2001\tx\n", "line 2: id 2001 outside 0..2000"},
        {"huge id", "codepage 1252\n99999999999\tx\n", "line 2: id 99999999999 outside"},
        {"negative id", "codepage 1252\n-1\tx\n", "line 2: bad id \"-1\""},
        {"id with a space", "codepage 1252\n 1\tx\n", "line 2: bad id"},
        {"no tab", "codepage 1252\n1 text\n", "line 2: expected <id><TAB><text>"},
        {"string before codepage", "# c\n1\tx\ncodepage 1252\n", "line 2: expected \"codepage <N>\" first"},
        {"empty source", "", "line 1: no \"codepage <N>\" line"},
        {"only comments", "# a\n# b\n", "line 3: no \"codepage <N>\" line"},
        {"unknown code page", "codepage 1253\n", "line 1: unknown code page 1253"},
        {"code page 0", "\ncodepage 0\n", "line 2: unknown code page 0"},
        {"codepage without number", "codepage\n", "line 1: expected \"codepage <N>\" first"},
        {"unencodable character", "codepage 1251\n1\tok\n3\t\xC9\x99li\n",
         "line 3: string 3: character U+0259 at position 1"},
        {"invalid UTF-8", "codepage 1252\n1\t\xC3\n", "line 2: not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zdata::LangSource out;
        QString error;
        EXPECT_FALSE(zdata::parseLangSource(c.source, out, &error));
        EXPECT_TRUE(error.startsWith(QLatin1String(c.message))) << error.toStdString();
    }
}

TEST_F(LangData, CompiledSourceLoads) {
    // compileLangSource reads the source file and writes the binary file, which the loader then
    // reads back.
    const QString source = write("azeri.txt", "codepage 1254\n1\tAz\xC9\x99rbaycanca\n12\tFayl\\tA\n");
    QString error;
    ASSERT_TRUE(zdata::compileLangSource(source, dir.filePath("azeri.int"), &error)) << error.toStdString();
    ASSERT_TRUE(LoadLanguageFile(dir.filePath("azeri.int")));
    EXPECT_EQ(LangString(1), QStringLiteral("Azərbaycanca"));
    EXPECT_EQ(LangString(12), QStringLiteral("Fayl\tA"));

    const QString bad = write("bad.txt", "codepage 1254\n1\tx\\q\n");
    EXPECT_FALSE(zdata::compileLangSource(bad, dir.filePath("bad.int"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("bad.txt: line 2: unknown escape"))) << error.toStdString();
    // A source with an error leaves no output file, and the message begins with the source file's
    // name.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("bad.int")));
    EXPECT_FALSE(zdata::compileLangSource(dir.filePath("none.txt"), dir.filePath("none.int"), &error));
}

// The seed corpus of the language-file fuzz target, written by the writer. The test fails
// when the saved seeds no longer match what the writer makes; to rewrite them run
//   ZORV_WRITE_FUZZ_SEEDS=1 foundation_tests --gtest_filter=LangFileFuzzSeeds.*
testsupport::FuzzSeeds langFileSeeds() {
    const QByteArray russian = langFile(1251, russianStrings);
    QByteArray codePageZero = russian;
    bytes::putLe32(codePageZero.data() + 16, 0);
    QByteArray outside = russian;
    // Id 0 points at offset 0, id 2 at INT_MAX with length INT_MAX, id 3 has length -1, and id
    // 2000 takes one byte at offset 17, just past the 16 text bytes of the Russian file.
    setEntry(outside, 0, 0, 1);
    setEntry(outside, 2, INT_MAX, INT_MAX);
    setEntry(outside, 3, 1, -1);
    setEntry(outside, 2000, 17, 1);
    QByteArray foreign = russian;
    // Signature length 11 instead of 12.
    foreign[0] = 11;
    return {
        {QStringLiteral("azeri-1254.int"), langFile(1254, azeriStrings)},
        {QStringLiteral("russian-1251.int"), russian},
        {QStringLiteral("french-1252.int"),
         langFile(1252, {{1, QStringLiteral("Français")}, {2, QStringLiteral("french")}})},
        {QStringLiteral("codepage-0.int"), codePageZero},
        {QStringLiteral("entries-outside.int"), outside},
        {QStringLiteral("cut-text.int"), russian.left(LangFileHeader::Size + 9)},
        {QStringLiteral("header-only.int"), russian.left(LangFileHeader::Size)},
        {QStringLiteral("foreign-signature.int"), foreign},
        {QStringLiteral("variants.bin"), QByteArray("\x00\x02R\x00\x03S", 6)},
    };
}

TEST(LangFileFuzzSeeds, SavedSeedsMatchTheWriter) {
    // Compares the seeds with the files saved under the fuzz/corpus/langfile folder of the source
    // tree, whose path comes from ZORV_SOURCE_DIR.
    testsupport::ExpectSavedFuzzSeeds(QStringLiteral(ZORV_SOURCE_DIR "/fuzz/corpus/langfile/"),
                                      langFileSeeds());
}

} // namespace
