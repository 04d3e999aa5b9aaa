/*
 * Implements a combo box whose items are drawn by hand. AddDictionary stores a dictionary number
 * as each item's data, and DrawItem turns that number back into the dictionary's BMP icon and its
 * name in the interface language. The same DrawItem paints both the drop-down rows, through
 * ChooserDelegate, and the closed box, through paintEvent, so the open list and the closed field
 * look alike. The caption text AddDictionary stores stays in the model; neither painting path
 * draws it.
 */
#include "app/dictchooser.h"

#include "engine/vocldata.h"
#include "foundation/langdata.h"
#include "langids.h"

#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// The height of every drawn row: the delegate's size hint uses it, and DrawItem centres the icon
// and the text within it.
constexpr int ChooserItemHeight = 18;

// Chooser items in the drop-down list, drawn like the closed box.
class ChooserDelegate : public QStyledItemDelegate {
public:
    explicit ChooserDelegate(TDictChooser* chooser) : QStyledItemDelegate(chooser), chooser_(chooser) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        chooser_->DrawItem(*painter, index.row(), option.rect, option.state & QStyle::State_Selected);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // Each drop-down row spans the chooser's full width, whatever width the option offers.
        return QSize(chooser_->width(), ChooserItemHeight);
    }

private:
    TDictChooser* chooser_;
};

} // namespace

TDictChooser::TDictChooser(const Vocabulary& vocabulary, QWidget* parent)
    : QComboBox(parent), v_(vocabulary) {
    setFocusPolicy(Qt::NoFocus);
    QFont arial12(QStringLiteral("Arial"));
    arial12.setPixelSize(12);
    setFont(arial12);
    setItemDelegate(new ChooserDelegate(this));
}

void TDictChooser::AddDictionary(int n) {
    // A number the vocabulary does not know still gets an item, with empty text, so every call
    // adds exactly one item.
    addItem(v_.IsDictionaryNumber(n) ? QString::fromLatin1(v_.Dictionaries[size_t(n)].captionText())
                                     : QString(),
            n);
}

void TDictChooser::DrawItem(QPainter& painter, int index, const QRect& rect, bool selected) const {
    const QPalette pal = palette();
    painter.fillRect(rect, selected ? pal.highlight() : pal.base());
    // The background is filled even for an index out of range, such as -1 when nothing is chosen,
    // so the field still shows a clean base.
    if (index < 0 || index >= count()) return;
    const int n = itemData(index).toInt();
    if (!v_.IsDictionaryNumber(n)) return;
    const QByteArray icon = v_.Dictionaries[size_t(n)].iconBytes();
    QImage picture;
    // An icon that is missing or does not load as BMP is skipped; the name is still drawn.
    if (!icon.isEmpty() && picture.loadFromData(icon, "BMP"))
        painter.drawImage(rect.left() + 2,
                          rect.top() + std::max(0, (ChooserItemHeight - picture.height()) / 2), picture);
    const QString name = LangString(LangId::DictionaryNameBase + n);
    painter.setFont(font());
    painter.setPen(selected ? pal.highlightedText().color() : pal.text().color());
    const QFontMetrics metrics(font());
    const int y = rect.top() + (ChooserItemHeight - metrics.height()) / 2;
    // The text begins 68 pixels right of the row's left edge, with its baseline at the centred top
    // plus the font's ascent.
    painter.drawText(rect.left() + 68, y + metrics.ascent(), name);
}

void TDictChooser::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style draws only the frame and the arrow; clearing the current text and icon keeps it
    // from drawing them under the hand-drawn item.
    option.currentText.clear();
    option.currentIcon = QIcon();
    style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.save();
    // Clipping to the edit field keeps the item and its fill inside the box's frame.
    painter.setClipRect(field);
    // A row of ChooserItemHeight centred in the field: a 22-pixel field gives a top offset of 2.
    const QRect item(field.left(), field.top() + (field.height() - ChooserItemHeight) / 2, field.width(),
                     ChooserItemHeight);
    DrawItem(painter, currentIndex(), item, false);
    painter.restore();
}
