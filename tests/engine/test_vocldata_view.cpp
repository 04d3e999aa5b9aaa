// Articles rendered into a real view, checked as a text dump of its items.
#include "enginefixture.h"

#include "articleview/ArticleView.h"
#include "foundation/langdata.h"
#include "foundation/password.h"
#include "tests/support/articledump.h"
#include "tools/zdata/faults.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace enginetest;

namespace {

QByteArray tag(int kind, int a, int b) {
    return MakeTag(std::uint8_t(kind), std::uint8_t(a), std::uint8_t(b));
}

using testsupport::Lines;

// The entry pane as the main window sets it up: styles of its own, then the 21 article styles,
// whose pane numbers the engine records.
struct Pane {
    TViewStyle style;
    TArticleView view;
    explicit Pane(Vocabulary& v) {
        view.SetStyle(&style);
        for (auto& s : v.ArticleStyles)
            s.PaneStyleNo = style.AppendTextStyle();
        view.resize(400, 300);
    }
    QString render(Vocabulary& v, const QByteArray& article) {
        view.Clear();
        view.SetParaMetrics(TParaMetrics{});
        v.RenderArticle(view, article);
        return testsupport::ArticleDump(view, v.ArticleStyles);
    }
};

TEST(Rendering, MarkupIntoItems) {
    Vocabulary v(QString{});
    Pane pane(v);
    v.SetCurrentDictionary(2);
    v.CurrentPart = 7;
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pane.render(v, c.article), Lines(c.items));
    }
}

TEST(Rendering, StateCarriesOverToTheNextArticle) {
    Vocabulary v(QString{});
    Pane pane(v);
    EXPECT_EQ(v.CurrentCodePage, 1251);
    EXPECT_EQ(v.CurrentLCID, 1033);
    pane.render(v, tag(1, 10, 255) + "x");
    EXPECT_EQ(v.CurrentCodePage, 1254);
    // No style tag: the text takes the style and code page the last article left.
    EXPECT_EQ(pane.render(v, "\xE6"), QStringLiteral("¶ a10 \"ə\""));
    pane.render(v, tag(1, 3, 255));
    EXPECT_EQ(v.CurrentLCID, 0);
}

// A new article repaints the text only: the frame and the scroll bars of the pane repaint when
// they change, and the next article leaves them as they were.
TEST(Rendering, ANewArticleRepaintsTheTextNotTheScrollBars) {
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } bar, text;
    Vocabulary v(QString{});
    Pane pane(v);
    pane.view.show();
    pane.render(v, tag(1, 0, 255) + "first");
    QCoreApplication::processEvents();
    pane.view.horizontalScrollBar()->installEventFilter(&bar);
    pane.view.viewport()->installEventFilter(&text);
    pane.render(v, tag(1, 0, 255) + "second");
    QCoreApplication::processEvents();
    EXPECT_GT(text.paints, 0);
    EXPECT_EQ(bar.paints, 0);
}

TEST(Rendering, SoundButtonsComeFromTheInstalledFactory) {
    Vocabulary v(QString{});
    Pane pane(v);
    int made = 0;
    v.SoundButtons = [&](QWidget* owner, int d, int part, int k) -> QWidget* {
        ++made;
        auto* w = new QLabel(owner);
        w->setProperty("SoundNumber", k * 10);
        w->setProperty("PartId", part);
        w->setProperty("Dictionary", d);
        return w;
    };
    EXPECT_EQ(pane.render(v, tag(1, 0, 255) + tag(9, 0, 4)), QStringLiteral("¶ [sound 40 part 0 dict 1]"));
    EXPECT_EQ(made, 1);
    // The view owns it: clearing the view frees it.
    QPointer<QObject> button = pane.view.ItemList().front().Info.Control;
    pane.view.Clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(button.isNull());
}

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
    v->LoadDictionary(2, BitSet256::of({0}));
    ASSERT_EQ(v->EntryCounts(2), 1);
    Pane pane(*v);
    v->SetCurrentDictionary(2);
    v->CurrentPart = 0;
    QByteArray article = v->ReadArticle("vcl_ae", *v->Tables(2)->entry(0));
    XorBuffer(article, DictionaryKey);
    const QStringList expected{"¶ a10 \"dəniz \"", "+ a3 \"[dæ'niz]\"", "+ [sound 1 part 0 dict 2]",
                               "¶ a7 L10/F0 \"is. \"", "+ a2 L10/F0 \"sea; ocean\""};
    EXPECT_EQ(pane.render(*v, article), Lines(expected));
    EXPECT_TRUE(v->HasGameTranslation(2, 0));
    EXPECT_FALSE(v->HasGameTranslation(2, 1));
    EXPECT_FALSE(v->HasGameTranslation(2, -1));

    // The same entry in the search-result list, its hit on "ocean" highlighted.
    OneIdxRecord hit;
    hit.EntryOrdinal = 1;
    hit.TokenStart = std::int32_t(article.indexOf("ocean")) + 1;
    hit.TokenLength = 5;
    const QByteArray marked = v->HighlightHits(2, 0, 0, {hit});
    EXPECT_EQ(pane.render(*v, marked),
              Lines({"¶ a10 \"dəniz \"", "+ a3 \"[dæ'niz]\"", "+ [sound 1 part 0 dict 2]",
                     "¶ a7 L10/F0 \"is. \"", "+ a2 L10/F0 \"sea; \"", "+ a2 * L10/F0 \"ocean\""}));
    EXPECT_TRUE(v->HighlightHits(2, 0, 1, {hit}).isEmpty()); // no such ordinal
    EXPECT_TRUE(v->HighlightHits(2, 3, 0, {hit}).isEmpty()); // no such part position
}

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
    TArticleView view;
    view.SetStyle(&style);
    for (int i = 0; i < 42; ++i)
        style.AppendTextStyle();
    for (int i = 0; i < 21; ++i)
        v.ArticleStyles[size_t(i)].GameStyleNo = i;
    v.RenderGameTag(0, view, tag(1, 10, 255).constData());
    EXPECT_EQ(v.CurrentGameStyle, 10);
    EXPECT_EQ(v.CurrentCodePage, 1254);
    v.RenderGameTag(1, view, tag(1, 10, 255).constData());
    EXPECT_EQ(v.CurrentGameStyle, 31);
    v.RenderGameTag(1, view, tag(1, 30, 255).constData());
    EXPECT_EQ(v.CurrentGameStyle, 1);
    v.ArticleStyles[20].GameStyleNo = 40;
    v.RenderGameTag(1, view, tag(1, 20, 255).constData()); // 61: beyond the view's styles
    EXPECT_EQ(v.CurrentGameStyle, 0);
    v.RenderGameTag(0, view, tag(4, 0x59, 0x02).constData());
    v.RenderGameTag(0, view, tag(7, 1, 255).constData());
    ASSERT_EQ(view.ItemList().size(), 1u);
    EXPECT_EQ(view.ItemList()[0].Text, QStringLiteral("ə"));
}

} // namespace
