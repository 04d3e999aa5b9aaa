// The names of the interface strings: data/lang/langids.tsv parsed with every broken rule naming
// its line, checked against the language sources, and written as the header langids.h.
#include "tools/zdata/langids.h"

#include "foundation/langdata.h"
#include "langids.h"
#include "tests/zdata/zdatatest.h"
#include "tools/zdata/langfile_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

bool hasError(const zdata::Diagnostics& diags, int line, const QString& part) {
    for (const auto& d : diags)
        if (d.line == line && d.message.contains(part)) return true;
    return false;
}

// Writes `text` as `name` under `dir`, making its folder.
void put(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    const QString path = QDir(dir.path()).filePath(name);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The foundation reads string 1 under a name of its own: it is built before the names are.
static_assert(LangId::LanguageName == LangOwnNameId);

} // namespace

TEST(LangIds, NamesSeriesCommentsAndBlankLinesMakeTheHeader) {
    const QByteArray source = "# The file's own comment,\n"
                              "# not copied.\n"
                              "\n"
                              "# Menu\n"
                              "101\tMenuEdit\n"
                              "111   EditCut  \r\n"
                              "\n"
                              "\n"
                              "# The name of dictionary n\n"
                              "220+1..10\tDictionaryNameBase\n"
                              "\n";
    QVector<zdata::LangIdsLine> names;
    zdata::Diagnostics diags;
    ASSERT_TRUE(zdata::parseLangIds(source, QStringLiteral("langids.tsv"), names, diags))
        << zdata::diagnosticsText(diags).toStdString();
    EXPECT_EQ(
        zdata::langIdsHeader(names),
        QByteArray("// The names of the interface strings: LangString(LangId::UnreadableFiles) reads string "
                   "160.\n"
                   "// Written by the data writer (zdata langids) from data/lang/langids.tsv after it found "
                   "every\n"
                   "// id named there in every language file; do not edit. The meanings: "
                   "data/lang/README.md.\n"
                   "#pragma once\n"
                   "\n"
                   "namespace LangId {\n"
                   "\n"
                   "// Menu\n"
                   "inline constexpr int MenuEdit = 101;\n"
                   "inline constexpr int EditCut = 111;\n"
                   "\n"
                   "// The name of dictionary n\n"
                   "inline constexpr int DictionaryNameBase = 220; // + 1 to 10: the strings 221 to 230\n"
                   "\n"
                   "} // namespace LangId\n"));
}

TEST(LangIds, EachBrokenRuleNamesItsLine) {
    struct Case {
        const char* name;
        QByteArray text;
        int line;
        const char* message;
    } const cases[] = {
        {"no name", "# c\n160\n", 2, "expected \"<id> <Name>\""},
        {"a third field", "160\tUnreadable Files\n", 1, "expected \"<id> <Name>\""},
        {"a word for an id", "abc\tName\n", 1, "bad id \"abc\""},
        {"a negative id", "-1\tName\n", 1, "bad id \"-1\""},
        {"an id past the last", "2001\tName\n", 1, "id 2001 outside 0..2000"},
        {"a long number", "99999999999\tName\n", 1, "outside 0..2000"},
        {"a series past the last", "1990+1..11\tName\n", 1, "series 1990+1..11: ids outside 0..2000"},
        {"a series backwards", "220+10..1\tName\n", 1, "its first item comes after its last"},
        {"a series without its end", "220+1..\tName\n", 1, "bad id \"220+1..\""},
        {"a small letter first", "160\tunreadableFiles\n", 1, "name \"unreadableFiles\" is not a capital"},
        {"an underscore", "160\tUnreadable_Files\n", 1, "is not a capital letter"},
        {"a digit first", "160\t1Files\n", 1, "is not a capital letter"},
        {"a letter C++ does not take", "160\tLüğət\n", 1, "is not a capital letter"},
        {"a name twice", "160\tFiles\n161\tOther\n162\tFiles\n", 3, "name Files already given on line 1"},
        {"an id twice", "160\tFiles\n\n160\tOther\n", 3, "id 160 already named Files on line 1"},
        {"an id inside a series", "220+1..10\tBase\n223\tThird\n", 2, "id 223 already named Base on line 1"},
        {"a series over an id", "223\tThird\n220+1..10\tBase\n", 2, "id 223 already named Third on line 1"},
        {"not UTF-8", "160\tFiles\n\xff\n", 2, "not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVector<zdata::LangIdsLine> names;
        zdata::Diagnostics diags;
        EXPECT_FALSE(zdata::parseLangIds(c.text, QStringLiteral("langids.tsv"), names, diags));
        EXPECT_TRUE(hasError(diags, c.line, QString::fromUtf8(c.message)))
            << zdata::diagnosticsText(diags).toStdString();
    }
}

TEST(LangIds, EveryIdNamedMustBeInTheLanguageFile) {
    const QByteArray source = "1\tLanguageName\n"
                              "160\tUnreadableFiles\n"
                              "220+1..3\tDictionaryNameBase\n";
    QVector<zdata::LangIdsLine> names;
    zdata::Diagnostics diags;
    ASSERT_TRUE(zdata::parseLangIds(source, QStringLiteral("langids.tsv"), names, diags));
    const QMap<int, QString> all{{1, "English"}, {160, "Unreadable"}, {221, "A"}, {222, "B"}, {223, "C"}};
    EXPECT_TRUE(
        zdata::checkLangIds(names, QStringLiteral("langids.tsv"), all, QStringLiteral("english.txt"), diags));
    EXPECT_TRUE(diags.isEmpty()) << zdata::diagnosticsText(diags).toStdString();

    QMap<int, QString> gaps = all;
    gaps.remove(160);
    gaps.remove(222);
    EXPECT_FALSE(
        zdata::checkLangIds(names, QStringLiteral("langids.tsv"), gaps, QStringLiteral("german.txt"), diags));
    ASSERT_EQ(diags.size(), 2) << zdata::diagnosticsText(diags).toStdString();
    EXPECT_EQ(diags[0].text(),
              QStringLiteral("langids.tsv:2: id 160 (UnreadableFiles) is not in german.txt"));
    EXPECT_EQ(diags[1].text(),
              QStringLiteral("langids.tsv:3: id 222 (DictionaryNameBase) is not in german.txt"));
}

TEST(LangIds, TheHeaderIsWrittenOnlyWhenEveryLanguageHasEveryName) {
    QTemporaryDir data, out;
    put(data, QStringLiteral("lang/langids.tsv"), "# names\n1\tLanguageName\n160\tUnreadableFiles\n");
    put(data, QStringLiteral("lang/english.txt"), "codepage 1252\n1\tEnglish\n160\tUnreadable\n");
    put(data, QStringLiteral("lang/german.txt"), "codepage 1252\n1\tDeutsch\n160\tUnlesbar\n");
    const QString header = QDir(out.path()).filePath(QStringLiteral("langids.h"));
    zdata::Diagnostics diags;
    ASSERT_TRUE(zdata::writeLangIds(data.path(), header, diags))
        << zdata::diagnosticsText(diags).toStdString();
    const QByteArray written = zdatatest::readAll(header);
    EXPECT_TRUE(written.contains("inline constexpr int UnreadableFiles = 160;\n")) << written.constData();

    // German loses string 160: the names stand, the build stops at the line that names it, and
    // the header keeps what it held.
    put(data, QStringLiteral("lang/german.txt"), "codepage 1252\n1\tDeutsch\n");
    put(data, QStringLiteral("lang/langids.tsv"),
        "# names\n1\tLanguageName\n160\tUnreadableFiles\n161\tMore\n");
    diags.clear();
    EXPECT_FALSE(zdata::writeLangIds(data.path(), header, diags));
    EXPECT_TRUE(hasError(diags, 3, QStringLiteral("id 160 (UnreadableFiles) is not in german.txt")))
        << zdata::diagnosticsText(diags).toStdString();
    EXPECT_TRUE(hasError(diags, 4, QStringLiteral("id 161 (More) is not in english.txt")));
    EXPECT_EQ(zdatatest::readAll(header), written);

    // A language source that does not parse is named with its own error.
    put(data, QStringLiteral("lang/german.txt"), "1\tDeutsch\n");
    diags.clear();
    EXPECT_FALSE(zdata::writeLangIds(data.path(), header, diags));
    EXPECT_TRUE(
        zdata::diagnosticsText(diags).contains(QStringLiteral("german.txt: line 1: expected \"codepage")))
        << zdata::diagnosticsText(diags).toStdString();

    // Without language sources there is nothing to check the names against.
    QTemporaryDir empty;
    put(empty, QStringLiteral("lang/langids.tsv"), "1\tLanguageName\n");
    diags.clear();
    EXPECT_FALSE(zdata::writeLangIds(empty.path(), header, diags));
    EXPECT_TRUE(zdata::diagnosticsText(diags).contains(QStringLiteral("no language source")));
}

TEST(LangIds, TheShippedNamesHoldInEveryShippedLanguage) {
    QTemporaryDir out;
    const QString header = QDir(out.path()).filePath(QStringLiteral("langids.h"));
    zdata::Diagnostics diags;
    ASSERT_TRUE(zdata::writeLangIds(QStringLiteral(ZORV_SOURCE_DIR "/data"), header, diags))
        << zdata::diagnosticsText(diags).toStdString();
    // Every id the five files hold has a name: the names are the whole list of strings.
    QVector<zdata::LangIdsLine> names;
    ASSERT_TRUE(
        zdata::parseLangIds(zdatatest::readAll(QStringLiteral(ZORV_SOURCE_DIR "/data/lang/langids.tsv")),
                            QStringLiteral("langids.tsv"), names, diags));
    QSet<int> named;
    for (const zdata::LangIdsLine& l : names) {
        if (l.kind != zdata::LangIdsLine::Name) continue;
        if (!l.series) named.insert(l.id);
        for (int n = l.first; l.series && n <= l.last; ++n)
            named.insert(l.id + n);
    }
    for (const QFileInfo& fi : QDir(QStringLiteral(ZORV_SOURCE_DIR "/data/lang"))
                                   .entryInfoList({QStringLiteral("*.txt")}, QDir::Files)) {
        zdata::LangSource source;
        QString why;
        ASSERT_TRUE(zdata::parseLangSource(zdatatest::readAll(fi.filePath()), source, &why))
            << why.toStdString();
        for (int id : source.strings.keys())
            EXPECT_TRUE(named.contains(id))
                << fi.fileName().toStdString() << ": string " << id << " has no name";
    }
}
