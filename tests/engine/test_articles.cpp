// Article markup on bytes: tags, the walk over markup, sense markers, the game's translation
// choice, highlight tags, and the index tokenizer's style handling.
#include "engine/articles.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

QByteArray tag(int kind, int a, int b) {
    return MakeTag(std::uint8_t(kind), std::uint8_t(a), std::uint8_t(b));
}
const QByteArray Begin = tag(5, 1, 255);
const QByteArray End = tag(6, 1, 255);

// A tag is the byte 1, then the kind, then its two arguments.
TEST(Markup, MakeTagBuildsTheFourBytes) {
    EXPECT_EQ(MakeTag(9, 1, 2), QByteArray("\x01\x09\x01\x02", 4));
    EXPECT_EQ(MakeTag(1, 0, 255), QByteArray("\x01\x01\x00\xFF", 4));
}

// These are spot checks of the compiled table by index. Entries 13, 15, 19 and 20 have no face and
// code page 0.
TEST(Markup, ArticleStylesAsCompiledIn) {
    const ArticleStyleTable& s = DefaultArticleStyles();
    EXPECT_EQ(s[3].FontName, QStringLiteral("Arial Unicode MS"));
    EXPECT_EQ(s[3].StyleLCID, 0);
    EXPECT_EQ(s[5].Color, 0x1E028E);
    EXPECT_EQ(s[5].FontStyle, 1);
    EXPECT_EQ(s[7].FontStyle, 2);
    EXPECT_EQ(s[10].CodePage, 1254);
    EXPECT_EQ(s[10].CharSet, 162);
    EXPECT_EQ(s[18].CodePage, 1251);
    for (int empty : {13, 15, 19, 20}) {
        EXPECT_TRUE(s[size_t(empty)].FontName.isEmpty());
        EXPECT_EQ(s[size_t(empty)].CodePage, 0);
    }
}

// What a walk meets, a word each: "T<kind>.<a>.<b>" a tag, "/" a line end, the text in quotes.
QString walked(const QByteArray& text, MarkupEdges edges) {
    // WalkMarkup takes three callbacks in this order: one for a tag, passed a pointer to its lead
    // byte, one for a line end, and one for a run of text.
    QStringList out;
    const auto tagWord = [](const char* t) {
        return QStringLiteral("T%1.%2.%3")
            .arg(std::uint8_t(t[1]))
            .arg(std::uint8_t(t[2]))
            .arg(std::uint8_t(t[3]));
    };
    WalkMarkup(
        text, edges,
        {[&](const char* t) { out << tagWord(t); }, [&] { out << QStringLiteral("/"); },
         [&](QByteArrayView run) { out << QLatin1Char('"') + QString::fromLatin1(run) + QLatin1Char('"'); }});
    return out.join(QLatin1Char(' '));
}

// One walk serves both renderers; they differ at a tag cut off by the end and at what a CR takes
// along, each edge a setting of its own.
TEST(Markup, WalkHandsOnTagsLineEndsAndText) {
    // This is a tag lead byte, kind 4 and one argument, so it is one byte short of a whole tag.
    const QByteArray cutTag("\x01\x04\x41", 3);
    struct Case {
        const char* name;
        QByteArray text;
        const char* entryPane; // EntryPaneEdges: a cut tag ends the walk, a CR takes an LF along
        const char* gameView;  // GameViewEdges: a cut tag reads zeros, a CR takes the next byte along
    } cases[] = {
        {"text and tags", tag(1, 5, 255) + "go" + tag(4, 0x59, 2) + "x", R"(T1.5.255 "go" T4.89.2 "x")",
         R"(T1.5.255 "go" T4.89.2 "x")"},
        {"CR LF", "a\r\nb", R"("a" / "b")", R"("a" / "b")"},
        {"a lone LF is text", "a\nb", "\"a\nb\"", "\"a\nb\""},
        {"a CR before other text", "a\rXb", R"("a" / "Xb")", R"("a" / "b")"},
        {"two CRs", "\r\rc", R"(/ / "c")", R"(/ "c")"},
        {"a CR before a tag", "\r" + tag(1, 2, 255), "/ T1.2.255", "/ T2.255.0"},
        {"a CR last", "a\r", R"("a" /)", R"("a" /)"},
        {"a cut tag", "a" + cutTag, R"("a")", R"("a" T4.65.0)"},
        {"a lone tag byte", "\x01", "", "T0.0.0"},
        {"empty", "", "", ""},
    };
    // In "a CR before a tag", the game view's CR takes the tag's lead byte along. The remaining
    // bytes then read as a cut tag: kind 2, argument 255, and a zero past the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walked(c.text, EntryPaneEdges), QString::fromUtf8(c.entryPane));
        EXPECT_EQ(walked(c.text, GameViewEdges), QString::fromUtf8(c.gameView));
    }
    // The two edges are settings of their own.
    EXPECT_EQ(walked("a\rXb" + cutTag, {true, false}), QStringLiteral(R"("a" / "Xb" T4.65.0)"));
    EXPECT_EQ(walked("a\rXb" + cutTag, {false, true}), QStringLiteral(R"("a" / "b")"));
}

// Positions count from 1 and point at the marker's first character, as "spring II" at 8 gives 2
// and at 7, the space, gives 0. The length leaves out a trailing '.' or ')', so "12." gives 2 and
// "XIV)" gives 3. A marker that runs into letters, such as "IVa" or "ab)", gives 0. A position of
// 0, a negative one or one past the end also gives 0.
TEST(Markup, SenseMarkerLengths) {
    struct Case {
        int pos;
        const char* s;
        int length;
    } cases[] = {
        {1, "II", 2}, {1, "2", 1},  {1, "12.", 2},  {1, "a)", 1},  {1, "IVa", 0},       {1, "ab)", 0},
        {1, "a.", 0}, {1, "a", 1},  {1, "XIV)", 3}, {1, "3 x", 1}, {1, "A", 0},         {2, "xII", 2},
        {3, "II", 0}, {0, "II", 0}, {-4, "II", 0},  {1, "", 0},    {8, "spring II", 2}, {7, "spring II", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SenseMarkerLength(c.pos, QByteArray(c.s)), c.length) << c.s << " @" << c.pos;
}

// The sense ends at the first ';' at bracket depth 0. Tags are stepped over whole, so a ';' inside
// a tag's bytes, even a cut tag's, does not end the sense.
TEST(Markup, FirstSenseStopsAtASemicolonOutsideBrackets) {
    struct Case {
        QByteArray text;
        QByteArray sense;
    } cases[] = {
        {"bahar; yaz", "bahar"},
        {"a (b; c); d", "a (b; c)"},
        {"a [b; c]; d", "a [b; c]"},
        {"a) b; c", "a) b; c"}, // a closing bracket first makes the depth negative
        {"no semicolon", "no semicolon"},
        {tag(1, 2, 255) + ";x;y", tag(1, 2, 255)},
        {"x" + QByteArray("\x01;", 2), "x" + QByteArray("\x01;", 2)}, // a cut tag is copied as it stands
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstSense(c.text), c.sense) << c.text.toHex().constData();
}

// The limit counts from 1. Begin's index plus 1 is the position of Begin's first byte, so the
// style tag just before Begin is found and the one after End is not. With no kind-1 tag before the
// limit the default is returned, and a cut tag at the end is ignored.
TEST(Markup, LastStyleTagBeforeALimit) {
    const QByteArray def = tag(1, 1, 255);
    const QByteArray article =
        "w\r\n" + tag(1, 4, 255) + "n. " + tag(1, 9, 255) + Begin + "x" + End + tag(1, 7, 255);
    const int begin = int(article.indexOf(Begin)) + 1;
    EXPECT_EQ(LastStyleTag(article, begin, def), tag(1, 9, 255));
    EXPECT_EQ(LastStyleTag(article, 1, def), def);
    EXPECT_EQ(LastStyleTag("plain text", 100, def), def);
    EXPECT_EQ(LastStyleTag(tag(2, 3, 0) + "a", 100, def), def); // not a style tag
    EXPECT_EQ(LastStyleTag(QByteArray("ab\x01", 3), 100, def), def);
}

// The trailing sense marker "II" is dropped from the answer. The prompt is the first sense of the
// first translation, led by the last style tag before Begin, which is 7 rather than 2. The
// solution is the article's first line, a space, a line end, and then the prompt.
TEST(Markup, PickTranslationOfThePartsExample) {
    const QByteArray article =
        tag(1, 5, 255) + "spring\r\n" + tag(1, 2, 1) + tag(1, 7, 255) + "n. " + Begin + "bahar; yaz" + End;
    QByteArray prompt, answer, solution;
    PickTranslation("spring II", article, prompt, answer, solution, [](int) { return 0; });
    EXPECT_EQ(answer, QByteArray("spring"));
    EXPECT_EQ(prompt, tag(1, 7, 255) + "bahar");
    EXPECT_EQ(solution, tag(1, 5, 255) + "spring \r\n" + prompt);
}

// Prompt and solution start as "old", so each case checks that both are written, even when empty.
// With no line end the solution is empty. With no style tag before the translation the prompt gets
// tag 1.1.255, and an unclosed translation ends at its ';'. A marker after a tab is cut from the
// answer along with the tab.
TEST(Markup, PickTranslationEdges) {
    struct Case {
        const char* name;
        QByteArray headword;
        QByteArray article;
        QByteArray answer;
        QByteArray prompt;
        QByteArray solution;
    } cases[] = {
        {"no line end", "go", "go" + Begin + "getmek" + End, "go", "", ""},
        {"no translation", "go", "go\r\nverb", "go", "", "go "},
        {"own style tag", "go", "go\r\n" + Begin + tag(1, 2, 255) + "getmek" + End, "go",
         tag(1, 2, 255) + "getmek", "go \r\n" + tag(1, 2, 255) + "getmek"},
        {"unclosed", "go", "go\r\n" + Begin + "getmek; yerimek", "go", tag(1, 1, 255) + "getmek",
         "go \r\n" + tag(1, 1, 255) + "getmek"},
        {"a headword that is a marker keeps it", "I", "I\r\n" + Begin + "mən" + End, "I",
         tag(1, 1, 255) + "mən", "I \r\n" + tag(1, 1, 255) + "mən"},
        {"a small letter headword", "a", "a\r\n" + Begin + "bir" + End, "a", tag(1, 1, 255) + "bir",
         "a \r\n" + tag(1, 1, 255) + "bir"},
        {"marker after a tab", "bank\ta)", "bank\r\n", "bank", "", "bank "},
        {"not a marker", "bank IVa", "bank\r\n", "bank IVa", "", "bank "},
        {"a tag before the first line end is not a translation", "x", Begin + "y" + End + "\r\nz", "x", "",
         Begin + "y" + End + " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray prompt = "old", answer, solution = "old";
        PickTranslation(c.headword, c.article, prompt, answer, solution, [](int) { return 0; });
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(prompt.toHex(), c.prompt.toHex());
        EXPECT_EQ(solution.toHex(), c.solution.toHex());
    }
}

// The chooser is passed the candidate count, 2. Picks 1 and 7 choose the second candidate, and 0
// and -3 choose the first.
TEST(Markup, PickTranslationChoosesAmongTheCandidates) {
    const QByteArray article =
        "w\r\n" + tag(1, 2, 255) + Begin + "one" + End + tag(1, 9, 255) + Begin + "two" + End;
    for (int pick : {0, 1, 7, -3}) {
        QByteArray prompt, answer, solution;
        int seen = 0;
        PickTranslation("w", article, prompt, answer, solution, [&](int count) {
            seen = count;
            return pick;
        });
        EXPECT_EQ(seen, 2);
        EXPECT_EQ(prompt, pick == 1 || pick == 7 ? tag(1, 9, 255) + "two" : tag(1, 2, 255) + "one");
    }
    // Only a kind-5 tag with arguments 1 and 255 counts as a translation; kind 5 with other
    // arguments does not.
    EXPECT_TRUE(ArticleHasTranslation(article));
    EXPECT_FALSE(ArticleHasTranslation("w\r\n" + tag(5, 1, 0) + "x"));
}

// TokenStart counts from 1, so start 5 with length 3 wraps "456". Hits may be given in any order.
// A start of 0, a negative start, or a hit past or running over the end adds nothing. A length of
// 0 gives an empty pair of tags.
TEST(Markup, HighlightTagsAroundHits) {
    auto hit = [](int start, int length) {
        OneIdxRecord h;
        h.TokenStart = start;
        h.TokenLength = std::uint16_t(length);
        return h;
    };
    const QByteArray on = tag(7, 1, 255);
    const QByteArray off = tag(8, 1, 255);
    const QByteArray text = "0123456789abcdefghijklmnopqrstuvwxyz";
    // The Part's example: starts 5 (length 3) and 20 (length 2).
    EXPECT_EQ(InsertHighlightTags(text, {hit(20, 2), hit(5, 3)}),
              "0123" + on + "456" + off + "789abcdefghi" + on + "jk" + off + "lmnopqrstuvwxyz");
    struct Case {
        const char* name;
        std::vector<OneIdxRecord> hits;
        QByteArray result;
    } cases[] = {
        {"none", {}, text},
        {"first byte", {hit(1, 2)}, on + "01" + off + text.mid(2)},
        {"last byte", {hit(36, 1)}, text.left(35) + on + "z" + off},
        {"length 0", {hit(3, 0)}, "01" + on + off + text.mid(2)},
        {"start 0", {hit(0, 2)}, text},
        {"negative start", {hit(-5, 2)}, text},
        {"past the end", {hit(37, 1)}, text},
        {"running over the end", {hit(35, 3)}, text},
        // Same start: the hit whose key ("start" + number as text) is greatest decides: hit 1.
        {"same start", {hit(4, 1), hit(4, 3)}, "012" + on + "345" + off + text.mid(6)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InsertHighlightTags(text, c.hits).toHex(), c.result.toHex()) << c.name;
    // Hit number 10 sorts before hit number 9 at one start ("10" < "9" as text): hit 9 decides.
    std::vector<OneIdxRecord> many(11, hit(30, 1));
    many[9] = hit(2, 1);
    many[9].TokenStart = 30;
    many[9].TokenLength = 4;
    many[10].TokenLength = 2;
    // Hit 9 has length 4, so "tuvw" from byte 30 on is wrapped, and hit 10's length 2 is not used.
    EXPECT_EQ(InsertHighlightTags(text, many), text.left(29) + on + "tuvw" + off + text.mid(33));
}

// Kind-1 tags set Style, LCID and CodePage from the style table: style 3 gives LCID 0 and code
// page 1251, and style 10 gives LCID 1068 and code page 1254. A style past the table, or a tag of
// another kind, leaves the state as it was.
TEST(Markup, IndexTagHandlerFollowsStyleTags) {
    SubVoclEntryRecord state;
    ApplyIndexTag(state, tag(1, 3, 255).constData());
    EXPECT_EQ(state.Style, 3);
    EXPECT_EQ(state.LCID, 0);
    EXPECT_EQ(state.CodePage, 1251);
    ApplyIndexTag(state, tag(1, 10, 255).constData());
    EXPECT_EQ(state.Style, 10);
    EXPECT_EQ(state.CodePage, 1254);
    EXPECT_EQ(state.LCID, 1068);
    ApplyIndexTag(state, tag(1, 21, 255).constData()); // beyond the table
    ApplyIndexTag(state, tag(2, 3, 0).constData());    // another kind
    EXPECT_EQ(state.Style, 10);
}

} // namespace
