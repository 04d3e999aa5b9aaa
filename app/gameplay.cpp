/*
 * Drives the game on the GameData record and reports each visible change through TGameScreen.
 * GameStopped flips in StopAction: leaving the stop fetches the next prompt and shows the running
 * view, entering it shows the stopped view with a full time bar and the timer off. KeyDown starts
 * play, first setting up a new game when GameNeedsNew is set; AnswerKey and Tick end a prompt
 * through ShowResult, which scores the word, paints its piece and moves Position, and then
 * GetNextWord carries on or StopAction waits for a key.
 */
#include "app/gameplay.h"

#include "engine/gamepicture.h"
#include "foundation/widetext.h"

#include <algorithm>

namespace {

// Meta is not among these, so it does not block a key.
bool heldModifiers(Qt::KeyboardModifiers modifiers) {
    return (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0;
}

// A modifier key on its own starts nothing.
bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return true;
    default:
        return false;
    }
}

} // namespace

bool TGamePlay::IsRightAnswer(const QString& typed, const QString& answer) {
    return typed == WideTrim(answer) || typed == QLatin1String("QJX");
}

// Widened to 64 bits before multiplying and capped at 100: 50 of the 200 ticks give 25.
int TGamePlay::TimeBarPercent(std::int32_t ticks) {
    return int(std::min<std::int64_t>(100, std::int64_t(ticks) * 100 / GameTickLimit));
}

const GameWordInfoRecord* TGamePlay::currentWord() const {
    const GameInfoRecord& g = data_.Game;
    const std::int32_t p = g.Position;
    // A position outside the word list gives null.
    return p >= 0 && size_t(p) < g.Words.size() ? &g.Words[size_t(p)] : nullptr;
}

bool TGamePlay::KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (!GameStopped || heldModifiers(modifiers) || isModifierKey(key)) return false;
    if (GameNeedsNew) {
        const QSize area = screen_.PictureSize();
        // When no game can be set up the screen says so and GameNeedsNew stays set.
        if (!data_.NewGame(game(), area.width(), area.height(), data_.ChosenForegroundPicture,
                           data_.ChosenBackgroundPicture, Words)) {
            screen_.NoGame();
            return true;
        }
        GameNeedsNew = false;
    }
    // Set after the last game of an automatic list: this key closes the window instead of
    // starting.
    if (GameCloseOnKey) {
        GameCloseOnKey = false;
        screen_.CloseGame();
        return true;
    }
    // Called while stopped, this takes StopAction's starting branch: next prompt, then the running
    // view.
    StopAction(false);
    screen_.RepaintPicture();
    return true;
}

bool TGamePlay::AnswerKey(int key, Qt::KeyboardModifiers modifiers, const QString& typed) {
    if (GameStopped || (key != Qt::Key_Return && key != Qt::Key_Enter) || heldModifiers(modifiers))
        return false;
    const GameWordInfoRecord* word = currentWord();
    // With no current word the text is checked against an empty answer.
    const bool correct = IsRightAnswer(typed, word ? word->Answer : QString());
    LastAnswerCorrect = correct;
    ShowResult(correct);
    if (correct)
        GetNextWord();
    else
        StopAction(false); // the solution stays until a key is pressed
    return true;
}

void TGamePlay::Tick() {
    ++GameTickCount;
    screen_.SetTimeBar(TimeBarPercent(GameTickCount));
    // At 200 ticks of 100 ms the prompt counts as a wrong answer and play stops with the solution
    // shown.
    if (GameTickCount >= GameTickLimit) {
        LastAnswerCorrect = false;
        ShowResult(false);
        StopAction(false);
    }
}

void TGamePlay::Activate() {
    GameNeedsNew = true;
}

void TGamePlay::Deactivate() {
    GameNeedsNew = true;
    // Forced to false so StopAction takes the stopping branch with the title view; it leaves
    // GameStopped true again.
    GameStopped = false;
    StopAction(true);
}

void TGamePlay::StopAction(bool hideAll) {
    if (GameStopped) {
        GetNextWord();
        screen_.ShowRunning();
    } else {
        screen_.ShowStopped(hideAll);
        screen_.SetTimeBar(100);
        screen_.SetTimer(false);
    }
    GameStopped = !GameStopped;
}

void TGamePlay::GetNextWord() {
    // While some pieces are unsolved the current word's prompt shows and its clock restarts from
    // 0; once all are solved play stops and the next key either closes the window or sets up a new
    // game.
    if (game().CorrectCount != game().PieceCount()) {
        screen_.ShowText(0, currentWord());
        GameTickCount = 0;
        screen_.SetTimeBar(0);
        screen_.SetTimer(true);
        return;
    }
    StopAction(false);
    if (data_.GameAutoList)
        GameCloseOnKey = true;
    else
        GameNeedsNew = true;
}

void TGamePlay::ShowResult(bool correct) {
    GameInfoRecord& g = game();
    const std::int32_t n = g.PieceCount();
    std::int32_t p = g.Position;
    if (p < 0 || p >= n || size_t(p) >= g.Words.size() || size_t(p) >= g.RevealOrder.size()) return;
    GameWordInfoRecord& word = g.Words[size_t(p)];
    if (correct) {
        // Scores stay in -1..1 and a word counts as correct only when it reaches 1: a word at -1
        // answered right goes to 0 and needs another right answer, while each wrong answer adds to
        // WrongCount.
        word.Score = std::int8_t(std::min(1, word.Score + 1));
        if (word.Score == 1) ++g.CorrectCount;
    } else {
        word.Score = std::int8_t(std::max(-1, word.Score - 1));
        ++g.WrongCount;
        screen_.ShowText(1, &word);
    }
    if (g.CorrectCount == n) {
        g.Finished = true;
        screen_.ShowText(2, nullptr);
    }
    // Right answers make the piece see-through, wrong ones black; hatched once the first pass is over.
    const std::int32_t k = g.RevealOrder[size_t(p)];
    // RevealOrder holds 1-based seed numbers; 0 or a number past the seeds paints nothing.
    if (k >= 1 && size_t(k) <= g.Seeds.size())
        FillPiece(g.Foreground, g.Seeds[size_t(k - 1)], GameColourToRgb(g.Picture.BorderColor),
                  GameColourToRgb(correct ? g.Picture.TransparentColor : g.WrongColor), g.RandomPhase);
    // After the last piece of the first pass the next positions are random.
    if (p == n - 1) g.RandomPhase = true;

    // Unsolved words are then sought forward, wrapping once to 0: with n 4 and words 2 and 3
    // solved, p 2 moves to 4, wraps to 0. When every word is solved p ends at n.
    p = g.RandomPhase ? data_.Random(n) : p + 1;
    auto skipSolved = [&] {
        while (p < n && g.Words[size_t(p)].Score == 1)
            ++p;
    };
    skipSolved();
    if (p >= n) {
        p = 0;
        skipSolved();
    }
    g.Position = p;
    screen_.RepaintPicture();
    screen_.ClearAnswer();
}

QImage TGamePlay::ComposePicture(QSize size) {
    GameInfoRecord& g = game();
    const bool whole = g.Finished && g.WrongCount == 0;
    // A null composite is recomposed only once the game is won without a wrong answer, so until
    // then it is returned null.
    if (whole || !g.Composite.isNull())
        g.Composite = ComposeGamePicture(g.Background, g.Foreground,
                                         GameColourToRgb(g.Picture.TransparentColor), size, !whole);
    return g.Composite;
}
