// The entry pane: a long article and its scroll bar, and the word menu's first item.
#include "demodata.h"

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

} // namespace

TEST_F(WindowTest, ALongArticleScrollsWithTheEntryPanesVerticalScrollBar) {
    folder.addDictionary(LongArticleDictionary());
    folder.writeGroups();
    SystemOptions.CurrentLangGroup = 9;
    SystemOptions.CurrentItemIndex = 0;
    App app(folder);
    TArticleView* view = app.W->Frame21->ArticleView1;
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

TEST_F(WindowTest, TheWordMenuShowsAnAmpersandOfTheClickedWordAsItIs) {
    App app(folder);
    QStringList popups;
    app.W->Frame21->PopupAt = [&](QMenu* menu, const QPoint&) { popups << menu->objectName(); };
    app.W->Frame21->ArticleView1AVRightClick(QStringLiteral("R&D"), 0, 0);
    ASSERT_EQ(popups, QStringList{QStringLiteral("TntPopupMenu1")});
    // The shown text (a mnemonic mark would make it "RD" with an underlined D).
    EXPECT_EQ(app.W->Frame21->word1->iconText(), QStringLiteral("R&D"));
    EXPECT_TRUE(QKeySequence::mnemonic(app.W->Frame21->word1->text()).isEmpty());
    EXPECT_EQ(PopupWord, QStringLiteral("R&D"));
    app.W->Frame21->TntMenuItem3->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("R&D"));
}
