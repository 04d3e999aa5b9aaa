#pragma once
// The education game's window: a cover picture over a hidden background, one translation at a
// time with a 20-second time bar, and the answer box; every answer paints one piece of the cover.
// The rules are TGamePlay's; this class shows them.
#include "app/gameplay.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QTimer;
class TArticleView;
class TViewStyle;
class Vocabulary;

// The time bar: a vertical green-to-yellow gradient on black, filled from the left.
class TglProgress : public QWidget {
    Q_OBJECT
public:
    explicit TglProgress(QWidget* parent = nullptr);
    int Percent() const { return percent_; }
    void SetPercent(int percent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int percent_ = 100;
};

class TGameForm : public QWidget, private TGameScreen {
    Q_OBJECT
public:
    TGameForm(Vocabulary& vocabulary, GameData& data, QWidget* parent = nullptr);
    ~TGameForm() override;

    // Captions from the interface language.
    void LangRemake();
    // Shows the window modally for games drawn from `words`.
    void Open(GameWordSource words);

    // The window's events, reachable for tests.
    void FormActivate();
    void FormDeactivate();
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    bool TntEdit1KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void Timer1Timer();

    const TGamePlay& Play() const { return play_; }

    // Shows a warning owned by `owner` with interface string `text` and the game's title as its
    // caption, through the program's dialogs.
    static void MessageBox(QWidget* owner, int text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // TGameScreen
    void ShowText(std::uint8_t mode, const GameWordInfoRecord* word) override;
    void SetTimeBar(int percent) override;
    void SetTimer(bool running) override;
    void ShowRunning() override;
    void ShowStopped(bool titleOnly) override;
    void RepaintPicture() override;
    void ClearAnswer() override;
    void NoGame() override;
    void CloseGame() override;
    QSize PictureSize() const override;

    void PaintBox1Paint(QPainter& painter);

    Vocabulary& V;
    GameData& data_;
    TGamePlay play_;

    QLabel* Image1;
    QWidget* Panel1;
    TglProgress* glProgress1;
    TArticleView* ArticleView1;
    TViewStyle* ViewStyle1;
    QWidget* Panel4;
    QWidget* PaintBox1;
    QWidget* Panel2;
    QLineEdit* TntEdit1;
    QWidget* Panel3;
    QLabel* TntLabel1;
    QTimer* Timer1;
};

// The picture shown while no game runs.
QPixmap GameTitlePicture(QSize size);
