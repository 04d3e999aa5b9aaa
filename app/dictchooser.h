#pragma once
// The dictionary chooser of the main window's dictionaries bar.
#include <QComboBox>

class QPainter;
class Vocabulary;

// The dictionary chooser: each item draws the dictionary's icon and its name in the interface
// language; the descriptor caption it stores is never drawn.
class TDictChooser : public QComboBox {
    Q_OBJECT
public:
    explicit TDictChooser(const Vocabulary& vocabulary, QWidget* parent = nullptr);
    // Appends the item of dictionary n: its descriptor's caption, with n as the item's data.
    void AddDictionary(int n);
    // Draws item `index` into `rect` of a painter.
    void DrawItem(QPainter& painter, int index, const QRect& rect, bool selected) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Vocabulary& v_;
};
