/*
 * Builds the entry pane: a sunken frame holding an article view that draws with a six-style style
 * component, plus a word menu and a selection menu. SetWordInfo picks the article text for an
 * entry index, either the search hits when the list in force is a search list or the dictionary's
 * article descrambled in place, then clears the view, resets its settings in AVFirstSets and hands
 * the text to DrawAVText to render and lay out. A right click goes to ArticleView1AVRightClick,
 * which stores the selection or the trimmed word in popupWord_ and opens one menu through PopupAt.
 * The frame repaints on the view's focus changes to draw or drop its highlight.
 */
#include "app/frmredt.h"

#include "app/icons.h"
#include "articleview/ArticleView.h"
#include "engine/vocldata.h"
#include "foundation/helpfiles.h"
#include "foundation/password.h"
#include "langids.h"
#include "platform/traits.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

// Walks back from the end while the last character is one of the delimiters, so only a trailing
// run goes: "word?!" gives n 6, 5, 4 and returns "word"; leading and inner delimiters stay, and a
// word of delimiters only gives an empty string.
QString TrimWordDelimiters(const QString& word) {
    static const QString delimiters = QStringLiteral("!?;,./@");
    qsizetype n = word.size();
    while (n > 0 && delimiters.contains(word.at(n - 1)))
        --n;
    return word.left(n);
}

namespace {

// Adds an action with `caption` as its text and sets its object name and a "Tag" property; word1
// gets tag 0, the others their LangId.
QAction* addItem(QMenu* menu, const QString& name, int tag, const QString& caption) {
    auto* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setProperty("Tag", tag);
    return action;
}

} // namespace

TFrame2::TFrame2(Vocabulary& vocabulary, QWidget* parent) : QFrame(parent), V(vocabulary) {
    setObjectName(QStringLiteral("Frame21"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken); // Panel1: lowered outer bevel
    setLineWidth(1);

    ViewStyle1 = new TViewStyle(this);
    ViewStyle1->setObjectName(QStringLiteral("ViewStyle1"));
    struct Design {
        TColor color;
        TFontStyles style;
    };
    // Entry i gives the colour and font style of style i; entries 4 and 5 are the same.
    const Design design[6] = {{clWindowText, 0},
                              {TColor(0xFF0000), fsBold},
                              {TColor(0x800000), fsBold},
                              {TColor(0x000080), fsItalic},
                              {TColor(0x008000), fsUnderline},
                              {TColor(0x008000), fsUnderline}};
    // The style component starts with six styles: give them the form's settings (the article
    // styles are appended after them, and styles 4 and 5 are the jump styles).
    for (int i = 0; i < 6; ++i) {
        const Design& d = design[i];
        TFontInfo* f = ViewStyle1->GetItem(i);
        f->FontName = QStringLiteral("Arial");
        f->Size = 10;
        f->Color = d.color;
        f->Style = d.style;
    }
    ViewStyle1->JumpCursor = crJumpCursor;
    ViewStyle1->Color = SystemColor(24); // the tooltip background
    ViewStyle1->HoverColor = clNone;
    ViewStyle1->FullRedraw = false;
    ViewStyle1->SelColor = clHighlight;
    ViewStyle1->SelTextColor = clHighlightText;

    ArticleView1 = new TArticleView(this);
    ArticleView1->setObjectName(QStringLiteral("ArticleView1"));
    ArticleView1->setFocusPolicy(Qt::StrongFocus);
    ArticleView1->SetTracking(true);
    ArticleView1->SetVScrollVisible(true); // long articles scroll; a short one keeps the bar, disabled
    ArticleView1->SetStyle(ViewStyle1);
    ArticleView1->FirstJumpNo = 0;
    ArticleView1->MaxTextWidth = 0;
    ArticleView1->MinTextWidth = 0;
    ArticleView1->LeftMargin = 5;
    ArticleView1->RightMargin = 8;
    const QPixmap background = EntryPaneBackground();
    ArticleView1->SetBackgroundBitmap(&background);
    ArticleView1->SetBackgroundStyle(bsTiled);
    ArticleView1->Delimiters = QStringLiteral(" .;,:(){}\"");
    ArticleView1->AllowSelection = true;
    ArticleView1->SingleClick = false;
    ArticleView1->setProperty("HelpContext", HelpContextId::EntryPane);
    // Only the word and the position are passed on; the view pointer and the other int argument
    // are dropped.
    ArticleView1->OnAVRightClick = [this](TArticleView*, const QString& word, int, int x, int y) {
        ArticleView1AVRightClick(word, x, y);
    };
    // The filter is what lets the frame see the view's focus changes (see eventFilter).
    ArticleView1->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ArticleView1);

    TntPopupMenu1 = new QMenu(this);
    TntPopupMenu1->setObjectName(QStringLiteral("TntPopupMenu1"));
    word1 = addItem(TntPopupMenu1, QStringLiteral("word1"), 0, QStringLiteral("word"));
    N3 = TntPopupMenu1->addSeparator();
    N3->setObjectName(QStringLiteral("N3"));
    TntMenuItem3 = addItem(TntPopupMenu1, QStringLiteral("TntMenuItem3"), LangId::WordMenuCopy,
                           QStringLiteral("Copy To Clipboard"));
    TntMenuItem4 = addItem(TntPopupMenu1, QStringLiteral("TntMenuItem4"), LangId::WordMenuFindInList,
                           QStringLiteral("Search word in list"));
    TntMenuItem5 = addItem(TntPopupMenu1, QStringLiteral("TntMenuItem5"), LangId::WordMenuSearch,
                           QStringLiteral("Search word in dictionaries"));

    TntPopupMenu2 = new QMenu(this);
    TntPopupMenu2->setObjectName(QStringLiteral("TntPopupMenu2"));
    TntMenuItem1 = addItem(TntPopupMenu2, QStringLiteral("TntMenuItem1"), LangId::SelectionMenuCopy,
                           QStringLiteral("Copy To Clipboard"));
    TntMenuItem2 = addItem(TntPopupMenu2, QStringLiteral("TntMenuItem2"), LangId::SelectionMenuFindInList,
                           QStringLiteral("Search first word in list"));
    Searchwordindictionaries1 =
        addItem(TntPopupMenu2, QStringLiteral("Searchwordindictionaries1"), LangId::SelectionMenuSearch,
                QStringLiteral("Search word in dictionaries"));

    // By default the menu pops up without blocking at the given point.
    PopupAt = [](QMenu* menu, const QPoint& at) { menu->popup(at); };
}

// The panel is drawn first and the highlight over its outer pixels; the rectangle is shrunk by one
// on the right and bottom because a one-pixel pen outline of a QRect reaches one pixel past its
// width and height.
void TFrame2::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (!ArticleView1->hasFocus()) return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Highlight));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Repaints the frame so paintEvent adds or drops the highlight; the base result is returned, so
// the event still reaches the view.
bool TFrame2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ArticleView1 && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QFrame::eventFilter(watched, event);
}

// Runs after each Clear and before rendering, so every article starts with these grayed colours
// and paragraph metrics.
void TFrame2::AVFirstSets() {
    ViewStyle1->GrayedColor = clGray;
    ViewStyle1->GrayedTextColor = TColor(-1);
    ArticleView1->SetParaMetrics(EntryParaMetrics(0));
}

void TFrame2::SetWordInfo(int Index) {
    // The only path that empties the pane without new text: the view is cleared, laid out and
    // repainted.
    if (Index < 0) {
        ArticleView1->Clear();
        ArticleView1->LayoutAll();
        ArticleView1->update();
        return;
    }
    const int d = V.CurrentDictionary();
    const DictionaryTablesPtr tables = V.Tables(d);
    // An empty dictionary or an index with no entry returns here, leaving the previous article on
    // show and CurrentPart unchanged.
    if (tables->EntryCount() == 0) return;
    const WordEntry* found = tables->entry(Index);
    if (!found) return;
    const WordEntry entry = *found;
    const int P = entry.PartId();
    QByteArray text;
    // When the list is neither a search list nor the dictionary a dictionary number, text stays
    // empty and the view is cleared and rendered empty.
    if (V.ListMode() == lmSearchList) {
        // The hits of the search result the list holds the entry for, highlighted.
        text = V.SearchResultArticle(d, Index);
    } else if (V.IsDictionaryNumber(d)) {
        text = V.ReadArticle(V.Dictionaries[size_t(d)].baseNameText(), entry);
        // Descrambled in place, only when the read gave bytes.
        if (!text.isEmpty()) XorBuffer(text, DictionaryKey);
    }
    // Set before rendering, for the entry now shown.
    V.CurrentPart = P;
    ArticleView1->Clear();
    AVFirstSets();
    DrawAVText(text);
}

void TFrame2::DrawAVText(const QByteArray& text) {
    // The placer gives each sound tag of the article a button made by SoundButtons in this view.
    V.RenderArticle(ArticleView1->Document(), text, SoundButtonPlacer(*ArticleView1, SoundButtons));
    ArticleView1->LayoutAll(); // repaints the text; frame and scroll bars repaint themselves when they change
}

void TFrame2::ArticleView1AVRightClick(const QString& clickedWord, int x, int y) {
    // A selection wins over the clicked word: it is kept whole, line breaks included, and the word
    // menu's title is left as it was.
    if (ArticleView1->HasSelection()) {
        popupWord_ = ArticleView1->SelectedText();
        PopupAt(TntPopupMenu2, QPoint(x, y));
        return;
    }
    const QString w = TrimWordDelimiters(clickedWord);
    // A click on spaces or delimiters only opens no menu and leaves popupWord_ from the last
    // click.
    if (w.isEmpty()) return;
    popupWord_ = w;
    // The word is the item's text, not a caption: an "&" in it is no mnemonic mark.
    if (!platform::PlatformTraits::isWin9x())
        word1->setText(QString(w).replace(QLatin1Char('&'), QLatin1String("&&")));
    PopupAt(TntPopupMenu1, QPoint(x, y));
}

// Cuts at the first '\r': "apple\r\nbanana" gives "apple"; without a '\r' the whole word comes
// back, and a lone '\n' does not cut.
QString TFrame2::PopupWordLine() const {
    const qsizetype cr = popupWord_.indexOf(QLatin1Char('\r'));
    return cr < 0 ? popupWord_ : popupWord_.left(cr);
}
