// Articles and game texts rendered into a view's document, checked as a text dump of its items.
#include "enginefixture.h"

#include "articleview/ArticleDoc.h"
#include "articleview/ViewStyle.h"
#include "engine/gamedata.h"
#include "foundation/langdata.h"
#include "foundation/password.h"
#include "tests/support/articledump.h"
#include "tools/zdata/faults.h"

#include <QVariant>
#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// Each argument is narrowed to a byte before the tag is built, so a value above 255 would wrap
// modulo 256.
QByteArray tag(int kind, int a, int b) {
    return MakeTag(std::uint8_t(kind), std::uint8_t(a), std::uint8_t(b));
}

using testsupport::Lines;

// The entry pane's document as the main window sets it up: styles of its own, then the 21 article
// styles, whose pane numbers the engine records. A sound tag becomes an object that carries the
// tag's numbers as the pane's buttons do.
struct Pane {
    TViewStyle style;
    TArticleDocument doc;
    QObject buttons; // owns the sound tags' objects
    // Each article style gets a pane style number, in table order, so the dump can map an item's
    // pane style back to its article style.
    explicit Pane(Vocabulary& v) {
        for (auto& s : v.ArticleStyles)
            s.PaneStyleNo = style.AppendTextStyle();
    }
    // Clearing the items and resetting the paragraph metrics keeps indents from one article out of
    // the next. The carried render cursor in the vocabulary is not reset here.
    QString render(Vocabulary& v, const QByteArray& article) {
        doc.ClearItems();
        doc.CurParaMetrics = TParaMetrics{};
        v.RenderArticle(doc, article, [this](const SoundTag& sound, bool newLine) {
            // Buttons are parented to the buttons member, so they live as long as the pane. They
            // hold copies of the tag's numbers, which the dump prints.
            auto* button = new QObject(&buttons);
            button->setProperty("Dictionary", sound.Dictionary);
            button->setProperty("PartId", sound.PartId);
            button->setProperty("SoundNumber", sound.SoundNumber);
            // The renderer's newLine flag decides whether the button starts a paragraph. In "sound
            // buttons", the button after CR LF dumps as "¶" and the first as "+".
            doc.AddControlItem(button, false, newLine);
        });
        // The article styles are passed so that pane style numbers print as article indexes, such
        // as "a5".
        return testsupport::ArticleDump(doc, v.ArticleStyles);
    }
};

TEST(Rendering, MarkupIntoItems) {
    Vocabulary v(QString{});
    Pane pane(v);
    // Dictionary 2 and part 7 are not in the tags. They come from here and appear in every dumped
    // sound button.
    v.SetCurrentDictionary(2);
    v.CurrentPart = 7;
    // Most cases start with this style 0 tag, so each one renders from a known style even though
    // the carried cursor outlives the previous case.
    const QByteArray s0 = tag(1, 0, 255);
    struct Case {
        const char* name;
        QByteArray article;
        QStringList items;
    } cases[] = {
        {"the Part's example",
         tag(1, 5, 255) + "go\r\n" + tag(2, 2, 0) + "x",
         {"¶ a5 \"go\"", "¶ a5 L20/F10 \"x\""}},
        {"level in the middle of a line", s0 + "a" + tag(2, 1, 0) + "b", {"¶ a0 \"a\"", "¶ a0 L10/F0 \"b\""}},
        {"level 0 starts a paragraph without indents",
         s0 + "a" + tag(2, 0, 0) + "b",
         {"¶ a0 \"a\"", "¶ a0 \"b\""}},
        {"level 21 changes nothing", s0 + "a" + tag(2, 21, 0) + "b", {"¶ a0 \"a\"", "+ a0 \"b\""}},
        {"an empty line shows a space", s0 + "a\r\n\r\nb", {"¶ a0 \"a\"", "¶ a0 \" \"", "¶ a0 \"b\""}},
        {"CR without LF", s0 + "a\rb", {"¶ a0 \"a\"", "¶ a0 \"b\""}},
        {"a lone LF breaks inside the run", s0 + "a\nb", {"¶ a0 \"a\"", "¶ a0 \"b\""}},
        {"a wide character continues a line",
         s0 + "x" + tag(4, 0x59, 0x02) + "y",
         {"¶ a0 \"x\"", "+ a0 \"ə\"", "+ a0 \"y\""}},
        {"a wide character at the start of a line",
         s0 + "x\r\n" + tag(4, 0x59, 0x02) + "y",
         {"¶ a0 \"x\"", "¶ a0 \"ə\"", "+ a0 \"y\""}},
        {"a wide character first", s0 + tag(4, 0x30, 0x04), {"¶ a0 \"\u0430\""}},
        {"highlight",
         s0 + "a" + tag(7, 1, 255) + "b" + tag(8, 1, 255) + "c",
         {"¶ a0 \"a\"", "+ a0 * \"b\"", "+ a0 \"c\""}},
        {"sound buttons",
         s0 + "x" + tag(9, 0, 3) + "\r\n" + tag(9, 1, 2) + "y",
         {"¶ a0 \"x\"", "+ [sound 3 part 7 dict 2]", "¶ [sound 258 part 7 dict 2]", "¶ a0 \"y\""}},
        {"a cut tag ends the article", s0 + "a" + QByteArray("\x01\x01\x05", 3), {"¶ a0 \"a\""}},
        {"a style beyond the table is ignored",
         s0 + "a" + tag(1, 21, 255) + "b",
         {"¶ a0 \"a\"", "+ a0 \"b\""}},
        {"other kinds are ignored",
         s0 + "a" + tag(3, 0, 0) + tag(0, 1, 1) + tag(200, 1, 1) + tag(5, 1, 255) + "b",
         {"¶ a0 \"a\"", "+ a0 \"b\""}},
        {"empty", {}, {}},
    };
    // One pane and vocabulary serve all cases, so the order of the table matters for any state
    // that render does not reset.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pane.render(v, c.article), Lines(c.items));
    }
}

TEST(Rendering, StateCarriesOverToTheNextArticle) {
    Vocabulary v(QString{});
    Pane pane(v);
    // These are the carried cursor's values before anything has been rendered.
    EXPECT_EQ(v.CarriedRenderCursor().CodePage, 1251);
    EXPECT_EQ(v.CarriedRenderCursor().LCID, 1033);
    // Style 10 switches the cursor to code page 1254, and the switch outlasts the article.
    pane.render(v, tag(1, 10, 255) + "x");
    EXPECT_EQ(v.CarriedRenderCursor().CodePage, 1254);
    // No style tag: the text takes the style and code page the last article left.
    EXPECT_EQ(pane.render(v, "\xE6"), QStringLiteral("¶ a10 \"ə\""));
    // A style tag with no text still updates the carried cursor. Here style 3 leaves LCID 0.
    pane.render(v, tag(1, 3, 255));
    EXPECT_EQ(v.CarriedRenderCursor().LCID, 0);
}

// The game view and the entry pane render with one code page in force: text without a style tag
// is decoded with the code page that the other view's last text left.
TEST(Rendering, TheGameViewAndTheEntryPaneShareTheCodePageInForce) {
    Vocabulary v(QString{});
    Pane pane(v);
    TArticleDocument game;
    // The game text leaves style 10 and code page 1254 in force. The pane then decodes byte E6 as
    // "ə" but labels it s1 rather than an article style, so only the code page carries over.
    RenderGameText(v, 0, tag(1, 10, 255) + "x", game, 0);
    EXPECT_EQ(pane.render(v, "\xE6"), QStringLiteral("¶ s1 \"ə\""));
    // Style 11 changes the code page in force, so the game's next untagged E6 decodes as "ж".
    pane.render(v, tag(1, 11, 255) + "y");
    game.ClearItems();
    RenderGameText(v, 0, "\xE6", game, 0);
    ASSERT_EQ(game.ItemList.size(), 1u);
    EXPECT_EQ(game.ItemList[0].Text, QStringLiteral("ж"));
}

// Source text for dictionary 2, base vcl_ae, code page 1254: one part 0 with one sound and one
// entry, whose braces become style, level, sound and tr tags in the built article.
const QByteArray Azerbaijani = R"(
%dictionary
number = 2
base = vcl_ae
codepage = 1254
%part 0
caption = Əsas
sound 1 = tone:440:100
@ dəniz
{s10}dəniz {s3}[dæ'niz]{snd 1}
{lvl 1}{s7}is. {s2}{tr}sea; ocean{/tr}
)";

TEST(Rendering, AzerbaijaniArticleWithTranscriptionFromItsPartFile) {
    ProgramFolder f;
    f.addDictionary(Azerbaijani);
    f.writeGroups();
    auto v = startEngine(f);
    // Only part 0 is loaded, matching the one part in the source.
    v->LoadDictionary(2, BitSet256::of({0}));
    ASSERT_EQ(v->EntryCounts(2), 1);
    Pane pane(*v);
    v->SetCurrentDictionary(2);
    v->CurrentPart = 0;
    QByteArray article = v->ReadArticle("vcl_ae", *v->Tables(2)->entry(0));
    // ReadArticle returns the stored bytes, which must be XORed with the dictionary key before
    // they are markup the renderer can read.
    XorBuffer(article, DictionaryKey);
    const QStringList expected{"¶ a10 \"dəniz \"", "+ a3 \"[dæ'niz]\"", "+ [sound 1 part 0 dict 2]",
                               "¶ a7 L10/F0 \"is. \"", "+ a2 L10/F0 \"sea; ocean\""};
    EXPECT_EQ(pane.render(*v, article), Lines(expected));
    // Entry 0 has a readable article. Ordinals 1 and -1 are out of range and give false rather
    // than failing.
    EXPECT_TRUE(v->HasGameTranslation(2, 0));
    EXPECT_FALSE(v->HasGameTranslation(2, 1));
    EXPECT_FALSE(v->HasGameTranslation(2, -1));

    // The same entry in the search-result list, its hit on "ocean" highlighted.
    OneIdxRecord hit;
    hit.EntryOrdinal = 1;
    // indexOf is zero-based and TokenStart is one-based, so "ocean" at byte k is recorded as k+1.
    hit.TokenStart = std::int32_t(article.indexOf("ocean")) + 1;
    hit.TokenLength = 5;
    // The result is the article with highlight tags around the hit. Rendered, "sea; ocean" splits
    // into "sea; " and a starred "ocean" in the same style and level.
    const QByteArray marked = v->HighlightHits(2, 0, 0, {hit});
    EXPECT_EQ(pane.render(*v, marked),
              Lines({"¶ a10 \"dəniz \"", "+ a3 \"[dæ'niz]\"", "+ [sound 1 part 0 dict 2]",
                     "¶ a7 L10/F0 \"is. \"", "+ a2 L10/F0 \"sea; \"", "+ a2 * L10/F0 \"ocean\""}));
    EXPECT_TRUE(v->HighlightHits(2, 0, 1, {hit}).isEmpty()); // no such ordinal
    EXPECT_TRUE(v->HighlightHits(2, 3, 0, {hit}).isEmpty()); // no such part position
}

// Entry 0's article offset or length is patched in the .wif file. Every out-of-range value must
// make ReadArticle return empty, and HasGameTranslation must agree.
TEST(Rendering, ArticleOffsetsAndLengthsAtTheirLimits) {
    struct Case {
        const char* name;
        int field;
        std::uint32_t value;
        bool readable;
    } cases[] = {
        {"as written", -1, 0, true},
        {"length 0", zdata::layout::EntryArticleLength, 0, false},
        {"negative length", zdata::layout::EntryArticleLength, 0xFFFFFFFF, false},
        {"length 2^31-1", zdata::layout::EntryArticleLength, 0x7FFFFFFF, false},
        {"negative offset", zdata::layout::EntryArticleOffset, 0x80000000, false},
        {"offset 2^31-1", zdata::layout::EntryArticleOffset, 0x7FFFFFFF, false},
        {"offset past the end", zdata::layout::EntryArticleOffset, 100000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder f;
        f.addDictionary(Azerbaijani);
        f.writeGroups();
        // A field of -1 leaves the file as built, giving the readable baseline.
        if (c.field >= 0) {
            ASSERT_TRUE(zdata::faults::patch32(f.dict() + "vcl_ae.wif",
                                               zdata::faults::wordEntryOffset(0, c.field), c.value, true));
        }
        auto v = startEngine(f);
        v->LoadDictionary(2, BitSet256::of({0}));
        ASSERT_EQ(v->EntryCounts(2), 1);
        EXPECT_EQ(!v->ReadArticle("vcl_ae", *v->Tables(2)->entry(0)).isEmpty(), c.readable);
        EXPECT_EQ(v->HasGameTranslation(2, 0), c.readable);
    }
}

TEST(Rendering, GameTagsPickTheGameStyles) {
    Vocabulary v(QString{});
    TViewStyle style;
    TArticleDocument doc;
    for (int i = 0; i < 42; ++i)
        style.AppendTextStyle();
    // Game style numbers are checked against this count. Tag 20 below maps to 61, which is past
    // the count, so the cursor falls back to 0.
    const int styles = style.TextStyles().Count();
    for (int i = 0; i < 21; ++i)
        v.ArticleStyles[size_t(i)].GameStyleNo = i;
    RenderCursor cursor;
    // In view 0, article style 10 gives game style 10 and also sets code page 1254 on the passed
    // cursor.
    v.RenderGameTag(0, doc, styles, cursor, tag(1, 10, 255).constData());
    EXPECT_EQ(cursor.GameStyle, 10);
    EXPECT_EQ(cursor.CodePage, 1254);
    // View 1 adds 21 to the article style's game number: 10 + 21 = 31.
    v.RenderGameTag(1, doc, styles, cursor, tag(1, 10, 255).constData());
    EXPECT_EQ(cursor.GameStyle, 31);
    v.RenderGameTag(1, doc, styles, cursor, tag(1, 30, 255).constData());
    EXPECT_EQ(cursor.GameStyle, 1);
    v.ArticleStyles[20].GameStyleNo = 40;
    v.RenderGameTag(1, doc, styles, cursor, tag(1, 20, 255).constData()); // 61: beyond the view's styles
    EXPECT_EQ(cursor.GameStyle, 0);
    // Only the wide character adds an item. The highlight tag that follows changes state without
    // adding one, so the document holds a single "ə".
    v.RenderGameTag(0, doc, styles, cursor, tag(4, 0x59, 0x02).constData());
    v.RenderGameTag(0, doc, styles, cursor, tag(7, 1, 255).constData());
    ASSERT_EQ(doc.ItemList.size(), 1u);
    EXPECT_EQ(doc.ItemList[0].Text, QStringLiteral("ə"));
}

} // namespace
