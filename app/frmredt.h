#pragma once
// The entry pane: the article of the selected entry in a rich-text view, with the popup
// menus of a right click on a word or on the selection.
#include "app/soundbtn.h"

#include <QFrame>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class TArticleView;
class TViewStyle;
class Vocabulary;

// Drops trailing characters of "!?;,./@" from the end of a word.
QString TrimWordDelimiters(const QString& word);

class TFrame2 : public QFrame {
    Q_OBJECT
public:
    TFrame2(Vocabulary& vocabulary, QWidget* parent = nullptr);

    TArticleView* ArticleView1;
    TViewStyle* ViewStyle1;
    QMenu* TntPopupMenu1; // the word menu
    QMenu* TntPopupMenu2; // the selection menu
    QAction* word1;                     // word menu: the clicked word, as a title
    QAction* N3;                        // word menu: the separator under it
    QAction* TntMenuItem3;              // word menu > Copy To Clipboard
    QAction* TntMenuItem4;              // word menu > Search word in list
    QAction* TntMenuItem5;              // word menu > Search word in dictionaries
    QAction* TntMenuItem1;              // selection menu > Copy To Clipboard
    QAction* TntMenuItem2;              // selection menu > Search first word in list
    QAction* Searchwordindictionaries1; // selection menu > Search word in dictionaries

    // Shows entry `Index` of the current dictionary, or clears the pane when it is negative.
    void SetWordInfo(int Index);
    // Makes the buttons of the articles' sound tags: the stand-in until the program installs the
    // real ones (InstallSoundButtons).
    SoundButtonFactory SoundButtons = PlaceholderSoundButton;

    // Renders one descrambled article into the cleared view, with the buttons of its sound tags,
    // then lays it out.
    void DrawAVText(const QByteArray& text);
    void AVFirstSets();
    void ArticleView1AVRightClick(const QString& clickedWord, int x, int y);

    // Pops a menu up; tests replace it to see which menu would open.
    std::function<void(QMenu* menu, const QPoint& at)> PopupAt;

    // The text that the last right click offered to the popup commands: the clicked word, or the
    // selection (which may span lines).
    const QString& PopupWord() const { return popupWord_; }
    void SetPopupWord(const QString& word) { popupWord_ = word; }
    // The popup word up to its first line break.
    QString PopupWordLine() const;

protected:
    // The pane's frame: in the highlight colour while the article view has the keyboard.
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Vocabulary& V;
    QString popupWord_;
};
