#pragma once
// The rules of the game window without its widgets: which key starts a game, how an answer or a
// time-out changes the scores and the picture, which word comes next, and the picture as shown.
#include "engine/gamedata.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

// What the game window shows. The window implements it; tests record the calls.
class TGameScreen {
public:
    virtual ~TGameScreen() = default;
    // Clears the text view and shows a word's prompt (0) or solution (1), or the closing text (2).
    virtual void ShowText(std::uint8_t mode, const GameWordInfoRecord* word) = 0;
    virtual void SetTimeBar(int percent) = 0;
    virtual void SetTimer(bool running) = 0;
    // A prompt runs: the picture, the time bar and the answer box (empty, with the focus) show.
    virtual void ShowRunning() = 0;
    // The game waits for a key: the answer box goes and the key prompt comes; with `titleOnly`
    // the title picture takes the place of the game's picture and texts.
    virtual void ShowStopped(bool titleOnly) = 0;
    virtual void RepaintPicture() = 0;
    virtual void ClearAnswer() = 0;
    // No game could be set up: the window says so and closes.
    virtual void NoGame() = 0;
    // The window closes (after the game list's last game).
    virtual void CloseGame() = 0;
    virtual QSize PictureSize() const = 0;
};

class TGamePlay {
public:
    static constexpr std::int32_t GameTickLimit = 200; // ticks of 100 ms per prompt

    TGamePlay(GameData& data, TGameScreen& screen) : data_(data), screen_(screen) {}

    // The list the games of this opening draw their words from.
    GameWordSource Words;

    bool GameStopped = true;     // waiting for a key; no prompt is timed
    bool GameNeedsNew = true;    // the next starting key first sets up a new game
    bool GameCloseOnKey = false; // the next starting key closes the window
    std::int32_t GameTickCount = 0;
    bool LastAnswerCorrect = false;

    // Every key of the window before its controls. True when the key was used (it then goes no
    // further): only while stopped, and only without Shift, Ctrl or Alt.
    bool KeyDown(int key, Qt::KeyboardModifiers modifiers);
    // A key in the answer box: Enter without Shift, Ctrl or Alt while a prompt runs answers with
    // `typed`. True when it answered.
    bool AnswerKey(int key, Qt::KeyboardModifiers modifiers, const QString& typed);
    // The 100 ms clock of a prompt.
    void Tick();
    // The window became active: the next key starts a new game.
    void Activate();
    // The window lost the focus: the game in progress is abandoned.
    void Deactivate();

    void StopAction(bool hideAll);
    void GetNextWord();
    void ShowResult(bool correct);

    // The picture area of `size` as shown: the whole background once a game is won without a
    // wrong answer, else the background under the cover; kept as the game's composite.
    QImage ComposePicture(QSize size);

    // The typed text against the headword: the same text exactly, or the fixed answer "QJX".
    static bool IsRightAnswer(const QString& typed, const QString& answer);
    static int TimeBarPercent(std::int32_t ticks);

private:
    GameInfoRecord& game() { return data_.Game; }
    const GameWordInfoRecord* currentWord() const;

    GameData& data_;
    TGameScreen& screen_;
};
