// The game window on the offscreen platform, opened from the main window over a program folder
// with game files: the commands that open it, its messages, a whole game played through its
// widgets with the clock driven tick by tick, the keys of a player who clicks about, the game
// list, and the requests of other processes while a game is open.
#include "searchfixture.h"

#include "app/fgame.h"
#include "engine/gamedata.h"
#include "engine/gamepicture.h"
#include "platform/instance.h"
#include "platform/keyboard.h"
#include "tests/support/gamefiles.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <atomic>
#include <functional>
#include <thread>

using namespace apptest;
using namespace gametest;

namespace {

constexpr QRgb Sky = 0xFF3070C0;

struct RecordingKeyboard : platform::KeyboardLayouts {
    QStringList ids;
    bool Activate(const QString& id) override {
        ids << id;
        return true;
    }
};

class GameWindow : public ::testing::Test {
protected:
    void SetUp() override {
        fakes_.system.screen = QSize(1280, 1024);
        folder.addDictionary(AzDictionary);
        folder.addDictionary(TranslatedWords);
        folder.addDictionary(EnDictionary);
        folder.writeGroups();
        QMap<int, QString> strings = EnglishStrings();
        strings.insert(224, QStringLiteral("Azerbaijani-German"));
        strings.insert(301, QStringLiteral("Press any key to start"));
        strings.insert(305, QStringLiteral("Education game"));
        strings.insert(307, QStringLiteral("No words"));
        strings.insert(308, QStringLiteral("No game"));
        folder.writeLanguage(QStringLiteral("english"), 1252, strings);
        // A cover of three pieces exactly the size of the picture area, over a sky-blue picture.
        QImage sky(275, 150, QImage::Format_RGB32);
        sky.fill(Sky);
        ASSERT_TRUE(WriteGameFiles(folder.dir(), {GridForeground(3, 1, 182, 298)},
                                   {{zdata::PictureBmp, zdata::bmp24(sky)}}));
        ResetSettings(folder);
        SystemOptions.InterfaceLang = 1;
        CurrentLang = 1;
    }
    void TearDown() override { platform::SetKeyboardLayouts(nullptr); }

    static TGameForm* form() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TGameForm*>(w)) return f;
        return nullptr;
    }
    template <class T> static T* part(const char* name) {
        T* w = form()->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QString shownText() {
        QStringList parts;
        for (const TItem& item : part<TArticleView>("ArticleView1")->ItemList())
            if (!item.Text.trimmed().isEmpty()) parts << item.Text;
        return parts.join(QLatin1Char('|'));
    }
    // Opens the game of dictionary d.
    void open(App& app, int d) {
        app.choose(d);
        speedButton(app, 9)->click();
        ASSERT_TRUE(form()->isVisible());
    }
    // A click on the middle of `target`, or at `at` inside it, as the window system delivers it:
    // to the game window, which gives the focus as its widgets accept it.
    static void click(QWidget* target, QPoint at = QPoint(-1, -1)) {
        if (at == QPoint(-1, -1)) at = target->rect().center();
        QTest::mouseClick(form()->windowHandle(), Qt::LeftButton, {}, target->mapTo(form(), at));
    }
    // A key as the window system delivers it: to the game window, which hands it to its focus.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(form()->windowHandle(), key, modifiers);
    }
    // Letters as a keyboard gives them: the key of the capital letter with the letter as text.
    static void type(const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, form()->windowHandle(), Qt::Key(c.toUpper().unicode()),
                                QString(c), Qt::NoModifier);
    }

    platform::FakeServices fakes_;
    ProgramFolder folder;
    // The game's messages, recorded.
    ScriptedDialogs dialogs;
    DialogsInForce inForce{dialogs};
};

// The English word of a prompt, and the Azerbaijani headword it asks for.
QString headwordFor(const QString& prompt) {
    if (prompt == QLatin1String("apple")) return QStringLiteral("alma");
    if (prompt == QLatin1String("honey")) return QStringLiteral("bal");
    if (prompt == QLatin1String("tea")) return QStringLiteral("çay");
    return {};
}

} // namespace

TEST_F(GameWindow, OpensFromTheToolbarAndTheToolsMenuOnItsTitlePicture) {
    App app(folder);
    EXPECT_TRUE(app.child<QAction>("aToolsGame")->isEnabled());
    EXPECT_TRUE(speedButton(app, 9)->isEnabled());
    EXPECT_EQ(app.child<QAction>("aToolsGame")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    ASSERT_NE(form(), nullptr);
    EXPECT_FALSE(form()->isVisible());
    open(app, 4);
    EXPECT_EQ(form()->windowTitle(), QStringLiteral("Education game"));
    EXPECT_EQ(form()->size(), QSize(598, 549));
    EXPECT_TRUE(form()->isModal());
    EXPECT_TRUE(part<QLabel>("Image1")->isVisible());
    EXPECT_FALSE(part<QWidget>("Panel1")->isVisible());
    EXPECT_FALSE(part<QWidget>("Panel4")->isVisible());
    EXPECT_EQ(part<QLabel>("TntLabel1")->text(), QStringLiteral("Press any key to start"));
    EXPECT_EQ(part<TglProgress>("glProgress1")->Percent(), 100);
    form()->close();
    EXPECT_FALSE(form()->isVisible());
    app.act("aToolsGame");
    EXPECT_TRUE(form()->isVisible());
    form()->close();
    EXPECT_TRUE(dialogs.warnings.isEmpty());
}

TEST_F(GameWindow, AnEmptyListOpensNoGame) {
    App app(folder);
    app.choose(4);
    speedButton(app, 2)->click(); // the user list, with no marks
    speedButton(app, 9)->click();
    EXPECT_EQ(dialogs.warnings, QStringList{"Education game|No words"});
    EXPECT_FALSE(form()->isVisible());
}

TEST_F(GameWindow, ADictionaryWithoutTranslationsSaysSoAndCloses) {
    App app(folder);
    open(app, 2);
    QTest::keyClick(form(), Qt::Key_A);
    EXPECT_EQ(dialogs.warnings, QStringList{"Education game|No game"});
    EXPECT_FALSE(form()->isVisible());
}

TEST_F(GameWindow, F1OpensTheGamesHelpTopicAndStartsNoGame) {
    folder.writeFile(QStringLiteral("english.html"), "help");
    App app(folder);
    open(app, 4);
    QTest::keyClick(form(), Qt::Key_F1);
    EXPECT_EQ(OpenedHelp(app.launched), QStringLiteral("english.html#context-18"));
    EXPECT_TRUE(form()->Play().GameStopped);
}

TEST_F(GameWindow, AGamePlayedThroughTheWindow) {
    App app(folder);
    open(app, 4);
    TGameForm* f = form();
    auto* edit = part<QLineEdit>("TntEdit1");
    auto* bar = part<TglProgress>("glProgress1");

    // Shift+A while waiting does nothing; A starts the game.
    QTest::keyClick(f, Qt::Key_A, Qt::ShiftModifier);
    EXPECT_TRUE(f->Play().GameStopped);
    QTest::keyClick(f, Qt::Key_A);
    ASSERT_FALSE(f->Play().GameStopped);
    EXPECT_FALSE(part<QLabel>("Image1")->isVisible());
    EXPECT_TRUE(part<QWidget>("Panel1")->isVisible());
    EXPECT_TRUE(part<QWidget>("Panel4")->isVisible());
    EXPECT_TRUE(edit->isVisible());
    EXPECT_FALSE(part<QWidget>("Panel3")->isVisible());
    EXPECT_EQ(bar->Percent(), 0);
    EXPECT_EQ(f->focusWidget(), edit);

    // Right: the next prompt follows at once.
    QString first = shownText();
    ASSERT_FALSE(headwordFor(first).isEmpty()) << first.toStdString();
    edit->setText(headwordFor(first)); // keyClicks types ASCII only
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(f->Play().GameStopped);
    EXPECT_TRUE(edit->text().isEmpty());
    const QString second = shownText();
    ASSERT_FALSE(headwordFor(second).isEmpty()) << second.toStdString();

    // Wrong: the solution stays and the game waits for a key.
    QTest::keyClicks(edit, QStringLiteral("wrong"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(f->Play().GameStopped);
    EXPECT_EQ(shownText(), headwordFor(second) + QStringLiteral(" |") + second);
    EXPECT_TRUE(part<QWidget>("Panel3")->isVisible());
    EXPECT_FALSE(edit->isVisible());
    QTest::keyClick(f, Qt::Key_Space);
    ASSERT_FALSE(f->Play().GameStopped);

    // The third prompt runs out: 200 ticks of the clock.
    const QString third = shownText();
    for (int i = 0; i < 199; ++i)
        f->Timer1Timer();
    EXPECT_EQ(bar->Percent(), 99);
    EXPECT_FALSE(f->Play().GameStopped);
    f->Timer1Timer();
    EXPECT_TRUE(f->Play().GameStopped);
    EXPECT_EQ(bar->Percent(), 100);
    EXPECT_EQ(shownText(), headwordFor(third) + QStringLiteral(" |") + third);

    // The picture: the first piece see-through, the other two black.
    QImage picture = part<QWidget>("PaintBox1")->grab().toImage();
    ASSERT_EQ(picture.size(), QSize(550, 300));
    int sky = 0, black = 0;
    for (const int x : {92, 275, 458}) {
        const QRgb p = picture.pixel(x, 150) | 0xFF000000;
        sky += p == Sky;
        black += p == qRgb(0, 0, 0);
    }
    EXPECT_EQ(sky, 1);
    EXPECT_EQ(black, 2);

    // The random phase asks the two wrong words again until both are solved twice.
    int answers = 0;
    while (!f->Play().GameNeedsNew && answers < 20) {
        if (f->Play().GameStopped) QTest::keyClick(f, Qt::Key_Space);
        edit->setText(headwordFor(shownText()));
        QTest::keyClick(edit, Qt::Key_Return);
        ++answers;
    }
    EXPECT_EQ(answers, 4);
    EXPECT_EQ(shownText(), QStringLiteral("Congratulations!"));
    EXPECT_TRUE(part<QWidget>("Panel3")->isVisible());
    // Two wrong answers: the picture keeps its cover; every piece lets the sky through, the two
    // answered wrong first only along their hatch.
    picture = part<QWidget>("PaintBox1")->grab().toImage();
    EXPECT_EQ(picture.pixel(0, 0) | 0xFF000000, Border);
    int solid = 0;
    for (const int x : {92, 275, 458}) {
        int dx = 0;
        while (!OnHatch(x + dx, 150))
            ++dx;
        EXPECT_EQ(picture.pixel(x + dx, 150) | 0xFF000000, Sky) << x;
        solid += (picture.pixel(x + dx + 1, 150) | 0xFF000000) == Sky;
    }
    EXPECT_EQ(solid, 1);

    // Closing abandons; the next opening starts at the title picture again.
    f->close();
    speedButton(app, 9)->click();
    EXPECT_TRUE(part<QLabel>("Image1")->isVisible());
    EXPECT_TRUE(f->Play().GameNeedsNew);
    f->close();
    EXPECT_TRUE(dialogs.warnings.isEmpty());
}

TEST_F(GameWindow, WhatThePlayerTypesReachesTheAnswerWhereverTheyClickOrTab) {
    App app(folder);
    open(app, 4);
    TGameForm* f = form();
    auto* edit = part<QLineEdit>("TntEdit1");

    // While the game waits, a click on the title picture leaves the key that starts it working.
    click(part<QLabel>("Image1"));
    press(Qt::Key_A);
    ASSERT_FALSE(f->Play().GameStopped);

    // While a word is asked, a click on the picture, the prompt, the time bar or the panel around
    // the answer box, or Tab either way, takes nothing from the answer box.
    const std::function<void()> wanderings[] = {
        [] {
            press(Qt::Key_Tab);
            click(part<QWidget>("PaintBox1"));
        },
        [] {
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            click(part<TArticleView>("ArticleView1"));
        },
        [] {
            click(part<QWidget>("Panel2"), QPoint(300, 40));
            click(part<TglProgress>("glProgress1"));
        },
    };
    for (const auto& wander : wanderings) {
        const QString prompt = shownText();
        const QString answer = headwordFor(prompt);
        ASSERT_FALSE(answer.isEmpty()) << prompt.toStdString();
        wander();
        type(answer);
        EXPECT_EQ(edit->text(), answer);
        press(Qt::Key_Return);
    }
    EXPECT_TRUE(f->Play().LastAnswerCorrect);
    EXPECT_EQ(shownText(), QStringLiteral("Congratulations!"));
    // Every answer right: the game ends with the whole picture.
    const QImage picture = part<QWidget>("PaintBox1")->grab().toImage();
    EXPECT_EQ(picture.pixel(0, 0) | 0xFF000000, Sky);
    EXPECT_EQ(picture.pixel(275, 150) | 0xFF000000, Sky);

    // Stopped again, a click on the picture leaves the key preview working: a key starts the
    // next game.
    click(part<QWidget>("PaintBox1"));
    press(Qt::Key_Space);
    EXPECT_FALSE(f->Play().GameStopped);
    f->close();
}

TEST_F(GameWindow, TheGameListAsksItsWordsAndClosesTheWindowAtTheEnd) {
    App app(folder);
    app.choose(4);
    app.W->BuildGameAutoList();
    const NotepadARRAY* marks = app.V->ListMarks(lmGameList, 4);
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(*marks, (NotepadARRAY{1, 1, 1}));
    app.V->SetListMode(lmGameList);
    open(app, 4);
    TGameForm* f = form();
    QTest::keyClick(f, Qt::Key_A);
    auto* edit = part<QLineEdit>("TntEdit1");
    for (int i = 0; i < 3; ++i) {
        QTest::keyClicks(edit, QStringLiteral("QJX"));
        QTest::keyClick(edit, Qt::Key_Return);
    }
    EXPECT_EQ(shownText(), QStringLiteral("Congratulations!"));
    // Without a wrong answer the whole picture shows.
    const QImage picture = part<QWidget>("PaintBox1")->grab().toImage();
    EXPECT_EQ(picture.pixel(0, 0) | 0xFF000000, Sky);
    QTest::keyClick(f, Qt::Key_Space);
    EXPECT_FALSE(f->isVisible());
}

TEST_F(GameWindow, OpeningActivatesTheDictionarysKeyboardLayout) {
    RecordingKeyboard keyboard;
    platform::SetKeyboardLayouts(&keyboard);
    SystemOptions.SynchronizeLayout = true;
    App app(folder);
    app.choose(4);
    keyboard.ids.clear();
    open(app, 4);
    form()->FormActivate();
    EXPECT_TRUE(keyboard.ids.contains(QStringLiteral("0000042c")));
    EXPECT_EQ(QSet<QString>(keyboard.ids.begin(), keyboard.ids.end()).size(), 1);
    form()->close();
}

TEST_F(GameWindow, TheCloseRequestEndsTheGameAndTheProgram) {
    App app(folder);
    app.W->StartAnswering();
    open(app, 4);
    TGameForm* f = form();
    QTest::keyClick(f, Qt::Key_A);
    ASSERT_FALSE(f->Play().GameStopped);

    // "zorvalin OFF", or the agent's Exit, from another process while a word is asked: the
    // program's event loop answers the request and must then end by itself.
    std::atomic<bool> sent = false;
    std::thread other([&sent] {
        sent = platform::SendWindowRequest(QLatin1String(platform::ApplicationClassName),
                                           QLatin1String(platform::DictionaryExeName),
                                           platform::MessageRequest(platform::WM_CLOSEVOCL));
    });
    bool stillRunning = false;
    QTimer::singleShot(10000, qApp, [&stillRunning] {
        stillRunning = true;
        QCoreApplication::exit(1);
    });
    QCoreApplication::exec();
    other.join();
    EXPECT_TRUE(sent);
    EXPECT_FALSE(stillRunning) << "the event loop did not end";
    EXPECT_FALSE(f->isVisible());
    EXPECT_FALSE(app.W->isVisible());
    // The game was abandoned: the next opening starts at the title picture.
    EXPECT_TRUE(f->Play().GameStopped);
    EXPECT_TRUE(f->Play().GameNeedsNew);
    EXPECT_TRUE(part<QLabel>("Image1")->isVisibleTo(f));
    EXPECT_FALSE(part<QWidget>("Panel4")->isVisibleTo(f));
}

TEST_F(GameWindow, ASecondStartBringsTheOpenGameForward) {
    App app(folder);
    open(app, 4);
    TGameForm* f = form();
    f->showMinimized();
    // What a second start of the program asks of the first.
    app.W->ActivateFromOutside();
    EXPECT_FALSE(f->isMinimized());
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(f, 2000));
    EXPECT_EQ(QApplication::activeWindow(), f);
    f->close();

    // Without the game the main window comes forward.
    app.W->showMinimized();
    app.W->ActivateFromOutside();
    EXPECT_FALSE(app.W->isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(app.W.get(), 2000));
}
