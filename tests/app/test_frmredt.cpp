// The entry pane: a long article and its scroll bar, the word menu's first item, and the pane by
// keyboard.
#include "demodata.h"

#include "app/soundbtn.h"
#include "engine/snd_thrd.h"
#include "foundation/password.h"
#include "platform/audio.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>

using namespace apptest;

namespace {

// One entry whose article has 80 lines; number 9 replaces the English dictionary.
QByteArray LongArticleDictionary() {
    QByteArray s = "%dictionary\nnumber = 9\nbase = vcl_er\ncodepage = 1252\n\n%part 0\n"
                   "caption.en = Main vocabulary\n@ long\n{s5}long\n";
    for (int i = 1; i <= 80; ++i)
        s += "{lvl 1}{s11}line " + QByteArray::number(i) + "\n";
    s += "@ short\n{s5}short\n{lvl 1}{s11}one line\n";
    return s;
}

// One entry with two pronunciations; number 9 replaces the English dictionary.
const QByteArray SoundsDictionary = R"(
%dictionary
number = 9
base = vcl_er
codepage = 1252

%part 0
caption.en = Main vocabulary
sound 1 = tone:440:20
sound 2 = tone:880:20
@ bell
{s5}bell{snd 1}
{lvl 1}{s11}kolokol{snd 2}
)";

// The words the entry pane shows highlighted, in reading order.
QStringList highlightedWords(const App& app) {
    QStringList out;
    for (const QString& line : app.article().split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral(" * "))) out << line.section(QLatin1Char('"'), 1, 1);
    return out;
}

// Whether a widget's frame shows the highlight colour (its left edge, half way down).
bool framed(QWidget* widget) {
    const QImage shot = widget->grab().toImage();
    return shot.pixelColor(0, shot.height() / 2) == widget->palette().color(QPalette::Highlight);
}

} // namespace

TEST_F(WindowTest, TabGoesFromTheListToTheArticleAndItsPronunciationsAndShowsWhereItIs) {
    folder.addDictionary(SoundsDictionary);
    folder.writeGroups();
    SystemOptions.CurrentLangGroup = 9;
    auto audio = std::make_shared<platform::FakeAudioOutput>();
    ASSERT_TRUE(StartAudio(audio));
    App app(folder);
    TFrame2* pane = app.child<TFrame2>("Frame21");
    QWidget* input = app.child<TTntEdit>("TntEdit1");
    InstallSoundButtons(*pane, *app.V);
    app.W->Frame11DrawGrid1Click(); // the article again, with its buttons
    ASSERT_EQ(app.currentHeadword(), QStringLiteral("bell"));
    TDrawGrid* grid = app.grid();
    TArticleView* view = pane->ArticleView1;
    const QList<TSoundButton*> sounds = view->findChildren<TSoundButton*>();
    ASSERT_EQ(sounds.size(), 2);
    auto tab = [] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    ASSERT_EQ(QApplication::focusWidget(), input);
    EXPECT_FALSE(framed(grid));
    EXPECT_FALSE(framed(pane));

    EXPECT_EQ(tab(), grid);
    EXPECT_TRUE(framed(grid));
    EXPECT_EQ(tab(), view);
    EXPECT_FALSE(framed(grid));
    EXPECT_TRUE(framed(pane));
    // The pronunciations in reading order; Space plays the one reached.
    EXPECT_EQ(tab(), sounds[0]);
    EXPECT_EQ(tab(), sounds[1]);
    QTest::keyClick(sounds[1], Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return audio->played().size() == 1; }, 5000));
    EXPECT_EQ(audio->played().value(0), sounds[1]->Sound);
    EXPECT_EQ(tab(), input);
    // A click plays too, and gives the keyboard to the article as a click beside it does.
    QTest::mouseClick(sounds[0], Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return audio->played().size() == 2; }, 5000));
    EXPECT_EQ(QApplication::focusWidget(), view);
    audio->releaseStarts();
    StopAudio();
}

TEST_F(WindowTest, ALongArticleScrollsWithTheEntryPanesVerticalScrollBar) {
    folder.addDictionary(LongArticleDictionary());
    folder.writeGroups();
    SystemOptions.CurrentLangGroup = 9;
    SystemOptions.CurrentItemIndex = 0;
    App app(folder);
    TArticleView* view = app.child<TFrame2>("Frame21")->ArticleView1;
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_EQ(app.currentHeadword(), QStringLiteral("long"));
    EXPECT_TRUE(view->VScrollVisible());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->isEnabled());
    ASSERT_GT(view->GetMaxTopStep(), 0);
    // The bar reaches the article's last line.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(view->GetTopStep(), view->GetMaxTopStep());
    const int bottom = view->GetTopStep() * view->StepHeight() + view->ClientHeight();
    EXPECT_GE(bottom, view->LayoutHeight());

    // A short article keeps the bar, disabled.
    app.type(QStringLiteral("short"));
    ASSERT_EQ(app.currentHeadword(), QStringLiteral("short"));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->isEnabled());
}

// The search list holds an entry for a result, and the entry pane shows that entry with that
// result's hits highlighted: the same result for the same entry, whether the list was chosen by its
// command or kept by the chooser; the full list shows the same entries without highlighting.
TEST_F(WindowTest, TheEntryPaneHighlightsTheHitsOfTheResultTheSearchListHoldsItsEntryFor) {
    App app(folder);
    // Dictionary 2: ac, alma, bal, çay, dəniz, ev, əl, ıldırım, iş, su; ac and ev are the first and
    // fifth entries of part 0, su the second of part 1.
    constexpr int Ac = 0, Ev = 5, Su = 9;
    const auto hit = [&](int ordinal, int entry, const char* word) {
        QByteArray text = app.V->ReadArticle("vcl_ae", *app.V->Tables(2)->entry(entry));
        XorBuffer(text, DictionaryKey);
        OneIdxRecord h;
        h.EntryOrdinal = ordinal;
        h.TokenStart = word ? std::int32_t(text.indexOf(word)) + 1 : 0; // 0: nothing highlighted
        h.TokenLength = word ? std::uint16_t(qstrlen(word)) : 0;
        return h;
    };
    // Part 0 but for the second result.
    SearchResultsArray results(3);
    results[0].Hits = {hit(5, Ev, "house"), hit(1, Ac, nullptr)}; // ev, then a hit of ac
    results[1].PartId = 1;
    results[1].Hits = {hit(2, Su, "water")};
    results[2].Hits = {hit(5, Ev, "ev")}; // ev again: its first result counts
    app.V->SetSearchResults(2, results);
    results.resize(1);
    results[0].Hits = {OneIdxRecord{3, 0, 1, 0, 0, 0}}; // book, nothing highlighted
    app.V->SetSearchResults(9, results);
    app.choose(9);
    app.choose(2); // the results button follows the chooser

    // What each row of the list in force shows: its headword and the words highlighted.
    const auto shown = [&app] {
        QStringList out;
        for (int row = 0; row < app.V->ListRowCount(); ++row) {
            app.grid()->SetRow(row);
            app.W->Frame11DrawGrid1Click();
            out << app.currentHeadword() + QLatin1Char(':') + highlightedWords(app).join(QLatin1Char(' '));
        }
        return out;
    };
    const QStringList found = {QStringLiteral("ev:house"), QStringLiteral("su:water")};
    app.act("aViewSearchList");
    EXPECT_EQ(shown(), found);
    app.choose(9);
    ASSERT_EQ(app.V->ListMode(), lmSearchList);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("book:")});
    app.choose(2);
    EXPECT_EQ(shown(), found);

    app.act("aViewFull");
    const QStringList all = shown();
    ASSERT_EQ(all.size(), 10);
    for (const QString& row : all)
        EXPECT_TRUE(row.endsWith(QLatin1Char(':'))) << row.toStdString();
    EXPECT_EQ(all[Ev], QStringLiteral("ev:"));
}

// A new article repaints the text only: the frame and the scroll bars of the pane repaint when
// they change, and the next article leaves them as they were.
TEST(EntryPane, ANewArticleRepaintsTheTextNotTheScrollBars) {
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } bar, text;
    Vocabulary v(QString{});
    TFrame2 pane(v);
    for (auto& s : v.ArticleStyles)
        s.PaneStyleNo = pane.ViewStyle1->AppendTextStyle();
    TArticleView& view = *pane.ArticleView1;
    pane.resize(400, 300);
    pane.show();
    view.Clear();
    pane.DrawAVText(MakeTag(1, 0, 255) + "first");
    QCoreApplication::processEvents();
    view.horizontalScrollBar()->installEventFilter(&bar);
    view.viewport()->installEventFilter(&text);
    view.Clear();
    pane.DrawAVText(MakeTag(1, 0, 255) + "second");
    QCoreApplication::processEvents();
    EXPECT_GT(text.paints, 0);
    EXPECT_EQ(bar.paints, 0);
}

TEST_F(WindowTest, TheWordMenuShowsAnAmpersandOfTheClickedWordAsItIs) {
    App app(folder);
    TFrame2* pane = app.child<TFrame2>("Frame21");
    QStringList popups;
    pane->PopupAt = [&](QMenu* menu, const QPoint&) { popups << menu->objectName(); };
    pane->ArticleView1AVRightClick(QStringLiteral("R&D"), 0, 0);
    ASSERT_EQ(popups, QStringList{QStringLiteral("TntPopupMenu1")});
    // The shown text (a mnemonic mark would make it "RD" with an underlined D).
    EXPECT_EQ(pane->word1->iconText(), QStringLiteral("R&D"));
    EXPECT_TRUE(QKeySequence::mnemonic(pane->word1->text()).isEmpty());
    EXPECT_EQ(pane->PopupWord(), QStringLiteral("R&D"));
    pane->TntMenuItem3->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("R&D"));
}
