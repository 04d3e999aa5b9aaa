// Help pages: the five demo sources of data/help compile into pages with an anchor for every
// help context; text is escaped, markup becomes HTML, and source errors name their lines.
#include "foundation/helpfiles.h"
#include "foundation/langdata.h"
#include "tools/zdata/helppage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace zdata;

namespace {

// A valid source with a topic for every help context; `extra` is appended to topic 6.
QByteArray minimalSource(const QByteArray& extra = {}) {
    // The header comes first, then one %topic per entry of HelpContexts, in that order, each with
    // the heading "Topic c" and one text line. Because each heading is known in advance, the link
    // tests can expect "Topic 13" as a link's text.
    QByteArray s = "%help\ntitle = T\nlang = en\n";
    for (int c : HelpContexts) {
        s += "%topic " + QByteArray::number(c) + "\nheading = Topic " + QByteArray::number(c) + "\n";
        s += "Text of " + QByteArray::number(c) + ".\n";
        // Only topic 6 receives the extra lines. The tests then look for their HTML right after
        // "Text of 6.".
        if (c == 6) s += extra;
    }
    return s;
}

} // namespace

TEST(HelpPage, TheDemoPagesHaveAnAnchorForEveryContextAndLinksOnlyToThem) {
    const QDir help(QStringLiteral(ZORV_SOURCE_DIR "/data/help"));
    QStringList names;
    // Sorting by name lets the list be compared directly with the sorted LangNames below.
    // completeBaseName strips only the last suffix, so "english.txt" gives "english".
    for (const QFileInfo& fi : help.entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        names << fi.completeBaseName();
    QStringList languages;
    for (const QLatin1String name : LangNames)
        languages << name;
    languages.sort();
    EXPECT_EQ(names, languages); // one page per interface language, named as the program opens it

    // Only anchors of the form id="context-N" and in-page links of the form href="#context-N" are
    // collected. Any other id or link in the page is ignored by both checks.
    static const QRegularExpression ids(QStringLiteral("id=\"(context-\\d+)\""));
    static const QRegularExpression links(QStringLiteral("href=\"#(context-\\d+)\""));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile f(help.filePath(name + QStringLiteral(".txt")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        HelpSource source;
        Diagnostics diags;
        // The name is passed where a file path would go, so a failure's diagnostics name the page
        // being parsed.
        ASSERT_TRUE(parseHelpSource(f.readAll(), name, source, diags))
            << diagnosticsText(diags).toStdString();
        EXPECT_TRUE(diags.isEmpty());
        const QString page = QString::fromUtf8(buildHelpPage(source));
        QSet<QString> anchors;
        // A repeated anchor would make links ambiguous. The failure message names the id that
        // appears twice.
        for (const QRegularExpressionMatch& m : ids.globalMatch(page)) {
            EXPECT_FALSE(anchors.contains(m.captured(1))) << m.captured(1).toStdString();
            anchors.insert(m.captured(1));
        }
        // Every help context needs an anchor, whether it names a section or is an extra anchor
        // inside a shared topic.
        for (int c : HelpContexts)
            EXPECT_TRUE(anchors.contains(HelpAnchor(c))) << c;
        // Each in-page link must land on an anchor collected from this same page.
        for (const QRegularExpressionMatch& m : links.globalMatch(page))
            EXPECT_TRUE(anchors.contains(m.captured(1))) << m.captured(1).toStdString();
        // The html element's lang attribute is taken from the source's "lang =" setting.
        EXPECT_TRUE(page.contains(QStringLiteral("<html lang=\"%1\">").arg(source.lang)));
        // The contents link every topic but the first.
        EXPECT_EQ(page.count(QStringLiteral("<li><a href=")), source.topics.size() - 1);
    }
}

TEST(HelpPage, TextIsEscapedAndMarkupBecomesHtml) {
    // The extra text combines several cases: characters that need escaping, a doubled brace, a
    // key, two topic links, a blank line and a two-item list. Together they show how paragraphs
    // and lists break.
    const QByteArray extra = "A <b> & \"c\" {{x}.\n"
                             "second line with {key Ctrl+L} and {topic 13}.\n"
                             "\n"
                             "- one\n"
                             "- two {topic 21}\n"
                             "after the list\n";
    HelpSource source;
    Diagnostics diags;
    ASSERT_TRUE(parseHelpSource(minimalSource(extra), QStringLiteral("t.txt"), source, diags))
        << diagnosticsText(diags).toStdString();
    const QString page = QString::fromUtf8(buildHelpPage(source));
    // Consecutive source lines join with a space into one paragraph, and "{{" yields a literal
    // "{". {key} becomes kbd, and {topic N} links to context-N with that topic's heading as its
    // text. The blank line closes the paragraph, "- " lines form a ul, and the line after the list
    // starts a new paragraph.
    EXPECT_TRUE(page.contains(QStringLiteral(
        "<p>Text of 6. A &lt;b&gt; &amp; &quot;c&quot; {x}. second line with <kbd>Ctrl+L</kbd> and "
        "<a href=\"#context-13\">Topic 13</a>.</p>\n<ul>\n<li>one</li>\n"
        "<li>two <a href=\"#context-21\">Topic 21</a></li>\n</ul>\n<p>after the list</p>\n")))
        << page.toStdString();
    // Topic 6's section uses its own context as the id and its heading as the h2.
    EXPECT_TRUE(page.contains(QStringLiteral("<section id=\"context-6\">\n<h2>Topic 6</h2>")));

    // A topic of several contexts: the first names the section, the others are anchors in it.
    QByteArray shared = minimalSource();
    // Topic 18 now also claims context 99. The same source and diags objects are passed to the
    // parser again.
    shared.replace("%topic 18\n", "%topic 18 99\n");
    ASSERT_TRUE(parseHelpSource(shared, QStringLiteral("t.txt"), source, diags));
    const QString page2 = QString::fromUtf8(buildHelpPage(source));
    EXPECT_TRUE(page2.contains(QStringLiteral(
        "<section id=\"context-18\">\n<a class=\"anchor\" id=\"context-99\"></a>\n<h2>Topic 18</h2>")));
}

TEST(HelpPage, SourceErrorsNameTheirLines) {
    struct Case {
        QByteArray source;
        int line;
        const char* message;
    };
    // Each variant breaks one rule by plain text replacement. The replaced text must match
    // minimalSource's output exactly; otherwise replace changes nothing and the case would parse.
    QByteArray noContext17 = minimalSource();
    noContext17.replace("%topic 17\nheading = Topic 17\nText of 17.\n", "");
    QByteArray twice = minimalSource();
    // Topic 18 also claims context 6, which topic 6 already owns.
    twice.replace("%topic 18\n", "%topic 18 6\n");
    QByteArray firstNotContents = minimalSource();
    // Context 8 is placed ahead of 1 in the first topic, so the first context named is not 1.
    firstNotContents.replace("%topic 1\n", "%topic 8 1\n");
    QByteArray noHeading = minimalSource();
    noHeading.replace("%topic 4\nheading = Topic 4\n", "%topic 4\n");
    QByteArray noTitle = minimalSource();
    noTitle.replace("title = T\n", "");
    const Case cases[] = {
        {minimalSource("a {bold} word\n"), 0, "unknown escape"},
        {minimalSource("see {topic 8}\n"), 0, "{topic 8}: no topic has that help context"},
        {minimalSource("%chapter\n"), 0, "unknown section"},
        {noContext17, 0, "no topic for help context 17"},
        {twice, 0, "help context 6 has a topic on line"},
        {firstNotContents, 0, "the first topic is help context 1"},
        {noHeading, 0, "a topic starts with \"heading = ...\""},
        {noTitle, 0, "the page has no \"title = ...\""},
        {"text before\n" + minimalSource(), 1, "text before the first %topic"},
        {QByteArray("%help\ntitle = \xff\n"), 0, "not UTF-8 text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        HelpSource source;
        Diagnostics diags;
        EXPECT_FALSE(parseHelpSource(c.source, QStringLiteral("help/x.txt"), source, diags));
        const QString text = diagnosticsText(diags);
        EXPECT_TRUE(text.contains(QLatin1String(c.message))) << text.toStdString();
        // When a diagnostic carries a line, its text starts with "file:line:", using the name
        // given to the parser.
        if (c.line > 0) {
            EXPECT_TRUE(text.startsWith(QStringLiteral("help/x.txt:%1:").arg(c.line)));
        }
    }
    // The line of an escape error is the line it stands on.
    const QByteArray bad = minimalSource("fine\nnot {fine}\n");
    // The line number is found by counting newlines before "not {fine}" and adding one, so the
    // test need not know where topic 6 falls.
    const int line = int(bad.left(bad.indexOf("not {fine}")).count('\n')) + 1;
    HelpSource source;
    Diagnostics diags;
    EXPECT_FALSE(parseHelpSource(bad, QStringLiteral("help/x.txt"), source, diags));
    // Exactly one diagnostic is expected; the valid "fine" line just above adds none.
    ASSERT_EQ(diags.size(), 1);
    EXPECT_EQ(diags.front().line, line);
}
