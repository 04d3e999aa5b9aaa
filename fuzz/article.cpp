// Fuzz target: an article read from a part file (".wbf") by an entry's offset and length, then
// its markup rendered into the entry pane's view and the game view, and handled by the game's
// translation choice, the search's highlighting and the index tokenizer's tag handler.
// Input: 4 bytes ArticleOffset, 4 bytes ArticleLength, then the part file; when the entry names
// nothing readable, the part file's bytes are taken as the descrambled article itself.
#include "articleview/ArticleView.h"
#include "engine/gamedata.h"
#include "engine/vocldata.h"
#include "foundation/bytes.h"
#include "foundation/password.h"
#include "fuzzapp.h"

#include <QBuffer>
#include <QToolButton>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

struct Views {
    Vocabulary engine{QString()};
    TViewStyle style;
    TArticleView pane;
    TArticleView game;
    Views() {
        pane.SetStyle(&style);
        game.SetStyle(&style);
        for (auto& s : engine.ArticleStyles) {
            s.PaneStyleNo = style.AppendTextStyle();
            s.GameStyleNo = s.PaneStyleNo;
        }
        pane.resize(300, 200);
        game.resize(300, 200);
    }
    // The entry pane's article, with a 19 x 19 button for each sound tag, laid out.
    void renderArticle(const QByteArray& article) {
        engine.RenderArticle(pane.Document(), article, [this](const SoundTag&, bool newLine) {
            auto* button = new QToolButton(&pane);
            button->setFixedSize(19, 19);
            pane.InsertControlItem(button, false, newLine);
        });
        pane.LayoutAll();
    }
};

Views& views() {
    EnsureGuiApplication();
    static Views v;
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    Views& v = views();

    QByteArray article;
    if (input.size() >= 8) {
        WordEntry entry;
        entry.raw.fill(0);
        std::memcpy(entry.raw.data() + 64, input.constData(), 8);
        QByteArray part = input.mid(8);
        QBuffer file(&part);
        file.open(QIODevice::ReadOnly);
        article = ReadArticleFrom(file, entry);
        if (article.size() > part.size()) __builtin_trap();
        if (article.isEmpty())
            article = part;
        else
            XorBuffer(article, DictionaryKey);
    } else {
        article = input;
    }

    v.pane.Clear();
    v.pane.SetParaMetrics(TParaMetrics{});
    v.renderArticle(article);

    v.game.Clear();
    RenderCursor cursor;
    for (qsizetype i = article.indexOf('\x01'); i >= 0 && i + TagSize <= article.size();
         i = article.indexOf('\x01', i + 1)) {
        v.engine.RenderGameTag(std::uint8_t(i & 1), v.game.Document(), v.style.TextStyles().Count(), cursor,
                               article.constData() + i);
        SubVoclEntryRecord state;
        ApplyIndexTag(state, article.constData() + i);
        if (state.Style > 20) __builtin_trap();
    }
    v.game.LayoutAll();

    QByteArray prompt, answer, solution;
    PickTranslation(article.left(40), article, prompt, answer, solution, [](int n) { return n - 1; });
    if (answer.size() > 40 || prompt.size() > article.size()) __builtin_trap();
    (void)FirstSense(article);
    (void)LastStyleTag(article, std::int32_t(article.size() / 2), MakeTag(1, 1, 255));
    for (std::int32_t pos = 0; pos <= std::int32_t(std::min<qsizetype>(article.size(), 8)) + 1; ++pos)
        (void)SenseMarkerLength(pos, article.left(8));

    // Hits made of the input's own bytes, many outside the article.
    DynOneIdxRecordArray hits;
    for (qsizetype i = 0; i + 6 <= input.size() && hits.size() < 16; i += 6) {
        OneIdxRecord h;
        h.TokenStart = bytes::le32s(input.constData() + i) % 512;
        h.TokenLength = bytes::le16(input.constData() + i + 4) % 64;
        hits.push_back(h);
    }
    const QByteArray marked = InsertHighlightTags(article, hits);
    if (marked.size() > article.size() + qsizetype(hits.size()) * 2 * TagSize) __builtin_trap();
    v.pane.Clear();
    v.renderArticle(marked);
    RenderGameText(v.engine, std::uint8_t(input.size() % 3), marked, v.game.Document(),
                   v.style.TextStyles().Count());
    v.game.LayoutAll();
    v.pane.Clear();
    DrainEvents();
    return 0;
}
