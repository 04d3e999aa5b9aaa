#pragma once
// The about box: the program's title, version and makers in the interface language, and a hidden
// view of scrolling credits that a double click on the picture opens while Ctrl+Shift+Z is held.
#include <QByteArray>
#include <QDialog>
#include <QString>

#include <cstdint>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;
class TArticleView;
class TViewStyle;

// The key combination that unlocks the credits view: the letter key with both modifiers held.
inline constexpr int CreditsUnlockKey = Qt::Key_Z;
inline constexpr Qt::KeyboardModifiers CreditsUnlockModifiers{Qt::ControlModifier | Qt::ShiftModifier};

// One step of rendering the credits into a view.
struct CreditsLine {
    enum Kind : std::uint8_t {
        EmptyLine, // a paragraph of one space
        NewLine,   // a new centred line
        MoreText,  // text continuing the current line
    };
    Kind kind;
    QString text;
    int style; // view style: 0 yellow and bold, 1 white
};

// The credits markup: lines ended by CR (an LF right after it belongs to it); "##" and a digit
// selects a language, "#*" and a digit a style; anything else is text. A "#" that starts no code
// is text, so a cut or damaged text is shown as it is.
class TCreditsMarkup {
public:
    // The style and code page in force; both start at 1 for every Parse.
    std::int32_t CreditsStyle = 1;
    std::int32_t CreditsCodePage = 1;

    // The rendering steps of an 8-bit credits text (already descrambled).
    std::vector<CreditsLine> Parse(const QByteArray& text);
    // A markup tag of kind 1 with argument a: style a mod 2, the code page of language a div 2
    // (Azerbaijani's beyond the fifth). `tag` holds the four bytes of MakeTag.
    void HandleCreditsTag(const QByteArray& tag);
};

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* owner = nullptr);
    ~TAboutBox() override;

    void LangRemake();
    // Renders credits markup into the credits view and lays it out, one pixel a scroll step.
    void DrawAVText(const QByteArray& text);

    // Event handlers.
    void Timer1Timer();
    void Image2DblClick();
    void ArticleView1Click();
    void ArticleView1AVDblClick();
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void FormKeyUp(bool autoRepeat);

protected:
    // Sees the keys of every control of the box before the control does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();

    QLabel* Image1;
    QLabel* Image2;
    std::vector<QLabel*> labels_; // TntLabel1 .. TntLabel6
    QPushButton* TntButton1;
    TArticleView* ArticleView1;
    TViewStyle* ViewStyle1;
    QTimer* Timer1;
    TCreditsMarkup markup_;
    bool unlocked_ = false;
};
