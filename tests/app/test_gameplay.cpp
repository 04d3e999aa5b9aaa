// The rules of the game window without widgets: starting keys, answers, the clock, scoring, the
// order of the words and the picture as shown, against a recording screen.
#include "appfixture.h"

#include "app/gameplay.h"
#include "engine/gamepicture.h"
#include "tests/support/gamefiles.h"

using namespace gametest;

namespace {

// An opaque green, the colour of the picture under the cover.
constexpr QRgb Green = 0xFF00A000;

// Every call the game makes on its window.
struct Screen : TGameScreen {
    // Each line names one call, such as "text <mode> <answer>", "running", "title" or "stopped".
    // The fields below keep the last state the game set.
    QStringList log;
    int timeBar = 100;
    bool timer = false;
    bool running = false;
    bool title = true;
    int repaints = 0;
    void ShowText(std::uint8_t mode, const GameWordInfoRecord* word) override {
        log << QStringLiteral("text %1 %2").arg(mode).arg(word ? word->Answer : QString());
    }
    void SetTimeBar(int percent) override { timeBar = percent; }
    void SetTimer(bool on) override { timer = on; }
    void ShowRunning() override {
        running = true;
        title = false;
        log << QStringLiteral("running");
    }
    void ShowStopped(bool titleOnly) override {
        running = false;
        // Once the title has been shown, a later plain stop does not clear it; only ShowRunning
        // does.
        title = title || titleOnly;
        log << (titleOnly ? QStringLiteral("title") : QStringLiteral("stopped"));
    }
    void RepaintPicture() override { ++repaints; }
    void ClearAnswer() override {}
    void NoGame() override { log << QStringLiteral("no game"); }
    void CloseGame() override { log << QStringLiteral("close"); }
    // The same size is given for every picture request of the game.
    QSize PictureSize() const override { return {550, 300}; }
};

// A folder with the dictionary and one cover of `pieces` in a row over a green picture.
struct Game {
    apptest::ProgramFolder folder;
    std::unique_ptr<Vocabulary> v;
    std::unique_ptr<GameData> data;
    Screen screen;
    std::unique_ptr<TGamePlay> play;

    // Builds the folder, loads dictionary 4 and makes the game. With pieces 0 the cover is kept
    // but its seeds are removed, so there is no piece to uncover.
    explicit Game(int pieces = 3) {
        folder.addDictionary(TranslatedWords);
        folder.writeGroups();
        // A 30 by 20 all-green picture, written as a 24-bit BMP under the cover.
        QImage green(30, 20, QImage::Format_RGB32);
        green.fill(Green);
        zdata::GameForeground cover = GridForeground(pieces, 1);
        if (pieces == 0) cover.Seeds.clear();
        EXPECT_TRUE(WriteGameFiles(folder.dir(), {cover}, {{zdata::PictureBmp, zdata::bmp24(green)}}));

        v = std::make_unique<Vocabulary>(folder.dir());
        v->StartUp();
        v->LoadDictionary(4, BitSet256::of({0}));
        v->SetCurrentDictionary(4);
        data = std::make_unique<GameData>(folder.dir());
        // The seed is fixed before the game takes its words, so every Game makes the same random
        // draws.
        data->SeedRandom(2024);
        play = std::make_unique<TGamePlay>(*data, screen);
        play->Words = TakeGameWordSource(*v);
        data->Game.Dictionary = 4;
    }
    GameInfoRecord& g() { return data->Game; }
    const GameWordInfoRecord& word() { return g().Words[size_t(g().Position)]; }
    void start() { ASSERT_TRUE(play->KeyDown(Qt::Key_A, Qt::NoModifier)); }
    bool answer(const QString& text) { return play->AnswerKey(Qt::Key_Return, Qt::NoModifier, text); }
    // The seed of the piece that word position p uncovers.
    QPoint seedOf(int p) {
        // RevealOrder holds 1-based piece numbers: a value of 3 at position p picks Seeds[2].
        const GamePoint s = g().Seeds[size_t(g().RevealOrder[size_t(p)] - 1)];
        return {s.x, s.y};
    }
    // The picture as shown, one pixel per pixel of the cover.
    QImage shown() { return play->ComposePicture(g().Foreground.size()); }
};

} // namespace

TEST(GamePlay, OnlyAPlainKeyWhileStoppedStartsAGame) {
    Game t;
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    // Shift, Control or Alt with a key, or a modifier key on its own, is refused. Each refusal
    // leaves the game stopped and needing a new one, with nothing sent to the screen.
    const Key nothing[] = {{Qt::Key_A, Qt::ShiftModifier},    {Qt::Key_X, Qt::ControlModifier},
                           {Qt::Key_X, Qt::AltModifier},      {Qt::Key_Shift, Qt::ShiftModifier},
                           {Qt::Key_Control, Qt::NoModifier}, {Qt::Key_Alt, Qt::NoModifier},
                           {Qt::Key_Meta, Qt::NoModifier}};
    for (const Key& k : nothing) {
        EXPECT_FALSE(t.play->KeyDown(k.key, k.modifiers)) << k.key;
        EXPECT_TRUE(t.play->GameStopped);
        EXPECT_TRUE(t.play->GameNeedsNew);
    }
    EXPECT_TRUE(t.screen.log.isEmpty());

    // The keypad flag does not block a start. The first prompt's text goes out in mode 0, then the
    // running state, with the timer on and an empty time bar.
    EXPECT_TRUE(t.play->KeyDown(Qt::Key_Space, Qt::KeypadModifier));
    EXPECT_FALSE(t.play->GameStopped);
    EXPECT_FALSE(t.play->GameNeedsNew);
    EXPECT_EQ(t.screen.log, QStringList({QStringLiteral("text 0 ") + t.word().Answer, "running"}));
    EXPECT_TRUE(t.screen.timer);
    EXPECT_EQ(t.screen.timeBar, 0);
    // While a prompt runs the keys belong to the answer box.
    EXPECT_FALSE(t.play->KeyDown(Qt::Key_B, Qt::NoModifier));
}

TEST(GamePlay, AnswersAreComparedExactly) {
    struct Case {
        const char* name;
        std::function<QString(const QString&)> typed;
        bool right;
    };
    // Each case runs a fresh game, so the counts start at zero. Only the exact answer or the fixed
    // "QJX" scores +1; a trailing space, another case or an empty answer scores -1. Either way,
    // Position moves on by one.
    const Case cases[] = {
        {"the headword", [](const QString& a) { return a; }, true},
        {"the fixed answer", [](const QString&) { return QStringLiteral("QJX"); }, true},
        {"a trailing space", [](const QString& a) { return a + QLatin1Char(' '); }, false},
        {"another case", [](const QString& a) { return a.toUpper(); }, false},
        {"the fixed answer in small letters", [](const QString&) { return QStringLiteral("qjx"); }, false},
        {"nothing", [](const QString&) { return QString(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game t;
        t.start();
        const int p = t.g().Position;
        const QString expected = t.word().Answer;
        ASSERT_TRUE(t.answer(c.typed(expected)));
        EXPECT_EQ(t.play->LastAnswerCorrect, c.right);
        // The word answered is read at its old position, since Position has already moved on.
        EXPECT_EQ(t.g().Words[size_t(p)].Score, c.right ? 1 : -1);
        EXPECT_EQ(t.g().CorrectCount, c.right ? 1 : 0);
        EXPECT_EQ(t.g().WrongCount, c.right ? 0 : 1);
        // Right: the next prompt at once; wrong: the solution stays until a key.
        EXPECT_EQ(t.play->GameStopped, !c.right);
        EXPECT_EQ(t.screen.log.contains(QStringLiteral("text 1 ") + expected), !c.right);
        EXPECT_EQ(t.g().Position, p + 1);
    }
    // Enter with Shift, or another key, does not answer.
    Game t;
    t.start();
    // Return with Shift and Tab are refused. Enter from the keypad answers as Return does.
    EXPECT_FALSE(t.play->AnswerKey(Qt::Key_Return, Qt::ShiftModifier, t.word().Answer));
    EXPECT_FALSE(t.play->AnswerKey(Qt::Key_Tab, Qt::NoModifier, t.word().Answer));
    EXPECT_TRUE(t.play->AnswerKey(Qt::Key_Enter, Qt::KeypadModifier, t.word().Answer));
    EXPECT_EQ(t.g().CorrectCount, 1);
}

TEST(GamePlay, APromptLeftUnansweredTimesOutAtTheTwoHundredthTick) {
    Game t;
    t.start();
    const QPoint seed = t.seedOf(0);
    // Each tick fills the bar by half a percent, truncated: tick 3 shows 300 / 200 = 1. Ticks 1 to
    // 199 leave the prompt open. Tick 200 counts it wrong, scores the word -1, stops the timer,
    // fills the bar and shows the solution in mode 1, with the piece at its seed still black.
    for (int i = 1; i < 200; ++i) {
        t.play->Tick();
        ASSERT_EQ(t.screen.timeBar, i * 100 / 200) << i;
    }
    EXPECT_FALSE(t.play->GameStopped);
    EXPECT_EQ(t.g().WrongCount, 0);
    t.play->Tick();
    EXPECT_TRUE(t.play->GameStopped);
    EXPECT_FALSE(t.play->LastAnswerCorrect);
    EXPECT_EQ(t.g().WrongCount, 1);
    EXPECT_EQ(t.g().Words[0].Score, -1);
    EXPECT_EQ(t.screen.timeBar, 100);
    EXPECT_FALSE(t.screen.timer);
    EXPECT_TRUE(t.screen.log.contains(QStringLiteral("text 1 ") + t.g().Words[0].Answer));
    EXPECT_EQ(t.shown().pixel(seed), qRgb(0, 0, 0));
    // The next key goes on with the next prompt, not a new game.
    ASSERT_TRUE(t.play->KeyDown(Qt::Key_N, Qt::NoModifier));
    EXPECT_EQ(t.g().Position, 1);
    EXPECT_EQ(t.g().WrongCount, 1);
    // The tick count starts again from 0 for the next prompt.
    EXPECT_EQ(t.play->GameTickCount, 0);
}

TEST(GamePlay, RightWrongRightOnThreePiecesGoesThroughTheRandomPhase) {
    Game t;
    t.start();
    // These are the seeds of the pieces that positions 0, 1 and 2 uncover, read before any answer.
    const QPoint s0 = t.seedOf(0), s1 = t.seedOf(1), s2 = t.seedOf(2);
    ASSERT_TRUE(t.answer(t.word().Answer));
    // The wrong second answer leaves piece 1 black and stops the game until a key.
    ASSERT_TRUE(t.answer(QStringLiteral("wrong")));
    EXPECT_EQ(t.shown().pixel(s1), qRgb(0, 0, 0));
    // The key asks the third word; the random phase has not begun yet.
    ASSERT_TRUE(t.play->KeyDown(Qt::Key_N, Qt::NoModifier));
    EXPECT_FALSE(t.g().RandomPhase);
    ASSERT_TRUE(t.answer(t.word().Answer));
    // The first pass is over: only the wrong word is left, and it comes again.
    EXPECT_TRUE(t.g().RandomPhase);
    EXPECT_EQ(t.g().Position, 1);
    EXPECT_EQ(t.g().CorrectCount, 2);
    // Pieces answered right in the first pass are uncovered.
    EXPECT_EQ(t.shown().pixel(s0), Green);
    EXPECT_EQ(t.shown().pixel(s2), Green);

    // Right once: a see-through hatch over the black piece, score -1 to 0, asked again.
    ASSERT_TRUE(t.answer(t.word().Answer));
    EXPECT_EQ(t.g().Words[1].Score, 0);
    EXPECT_EQ(t.g().Position, 1);
    EXPECT_FALSE(t.g().Finished);
    QImage picture = t.shown();
    int hatch = 0, black = 0;
    // Over the 17 by 17 square centred on the seed, every pixel on the hatch is green and every
    // other pixel is black, and black pixels outnumber hatch pixels.
    for (int y = s1.y() - 8; y <= s1.y() + 8; ++y)
        for (int x = s1.x() - 8; x <= s1.x() + 8; ++x) {
            const QRgb want = OnHatch(x, y) ? Green : qRgb(0, 0, 0);
            EXPECT_EQ(picture.pixel(x, y), want) << x << "," << y;
            (OnHatch(x, y) ? hatch : black) += 1;
        }
    EXPECT_GT(hatch, 0);
    EXPECT_GT(black, hatch);

    // Right again: solved, the game ends; the picture keeps its cover after a wrong answer.
    ASSERT_TRUE(t.answer(t.word().Answer));
    EXPECT_EQ(t.g().Words[1].Score, 1);
    EXPECT_TRUE(t.g().Finished);
    // Position 3 equals the number of words, and the screen got a text call in mode 2.
    EXPECT_EQ(t.g().Position, 3);
    EXPECT_TRUE(t.play->GameStopped);
    EXPECT_TRUE(t.play->GameNeedsNew);
    EXPECT_TRUE(t.screen.log.contains(QStringLiteral("text 2 ")));
    // The corner shows Border here, whereas a game answered right throughout shows green there.
    EXPECT_EQ(t.shown().pixel(0, 0), Border);
    EXPECT_EQ(t.g().WrongCount, 1);
    // The next key starts a new game.
    ASSERT_TRUE(t.play->KeyDown(Qt::Key_N, Qt::NoModifier));
    EXPECT_EQ(t.g().CorrectCount, 0);
    EXPECT_FALSE(t.g().Finished);
}

TEST(GamePlay, AGameAnsweredRightThroughoutShowsTheWholePicture) {
    Game t;
    t.start();
    // The fixed "QJX" is right for each of the three words. The picture as shown is green at the
    // corner, at (21, 5) and at piece 1's seed, and Composite has the cover's size.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(t.answer(QStringLiteral("QJX")));
    EXPECT_TRUE(t.g().Finished);
    const QImage picture = t.shown();
    for (const QPoint p : {QPoint(0, 0), QPoint(21, 5), t.seedOf(1)})
        EXPECT_EQ(picture.pixel(p), Green) << p.x() << "," << p.y();
    EXPECT_EQ(t.g().Composite.size(), t.g().Foreground.size());
}

// With GameAutoList set, the last answer arms GameCloseOnKey instead of GameNeedsNew. The next key
// then sends only a close to the screen and disarms it.
TEST(GamePlay, TheGameListClosesTheWindowAtTheKeyAfterItsLastWord) {
    Game t;
    t.data->GameAutoList = true;
    t.start();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(t.answer(t.word().Answer));
    EXPECT_TRUE(t.play->GameCloseOnKey);
    EXPECT_FALSE(t.play->GameNeedsNew);
    t.screen.log.clear();
    ASSERT_TRUE(t.play->KeyDown(Qt::Key_N, Qt::NoModifier));
    EXPECT_EQ(t.screen.log, QStringList{"close"});
    EXPECT_FALSE(t.play->GameCloseOnKey);
}

// Deactivate after one answer stops the game and marks it as needing a new one: title shown, timer
// off, full bar. The next key starts a game from position 0.
TEST(GamePlay, LosingTheFocusAbandonsTheGame) {
    Game t;
    t.start();
    ASSERT_TRUE(t.answer(t.word().Answer));
    t.play->Deactivate();
    EXPECT_TRUE(t.play->GameStopped);
    EXPECT_TRUE(t.play->GameNeedsNew);
    EXPECT_TRUE(t.screen.title);
    EXPECT_FALSE(t.screen.timer);
    EXPECT_EQ(t.screen.timeBar, 100);
    ASSERT_TRUE(t.play->KeyDown(Qt::Key_N, Qt::NoModifier));
    EXPECT_EQ(t.g().CorrectCount, 0);
    EXPECT_EQ(t.g().Position, 0);
}

// The key is taken, but with no seeds the screen only hears "no game", and the game stays stopped.
TEST(GamePlay, ACoverWithoutPiecesStartsNoGame) {
    Game t(0);
    EXPECT_TRUE(t.play->KeyDown(Qt::Key_A, Qt::NoModifier));
    EXPECT_EQ(t.screen.log, QStringList{"no game"});
    EXPECT_TRUE(t.play->GameStopped);
    EXPECT_TRUE(t.play->GameNeedsNew);
}

TEST(GamePlay, TheTimeBarFillsWithTheTicks) {
    // TimeBarPercent is ticks * 100 / 200, held at 100: 3 gives 1, 100 gives 50, and 900 gives
    // 100.
    EXPECT_EQ(TGamePlay::TimeBarPercent(0), 0);
    EXPECT_EQ(TGamePlay::TimeBarPercent(3), 1);
    EXPECT_EQ(TGamePlay::TimeBarPercent(100), 50);
    EXPECT_EQ(TGamePlay::TimeBarPercent(200), 100);
    EXPECT_EQ(TGamePlay::TimeBarPercent(900), 100);
    // Whitespace around the second argument is ignored, but not around the first.
    EXPECT_TRUE(TGamePlay::IsRightAnswer(QStringLiteral("ev"), QStringLiteral(" ev\t")));
    EXPECT_FALSE(TGamePlay::IsRightAnswer(QStringLiteral(" ev"), QStringLiteral("ev")));
}
