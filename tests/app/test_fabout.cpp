// The about box with its credits markup, scrolling credits view and unlock keys, and the splash
// window.
#include "appfixture.h"

#include "app/fabout.h"
#include "app/formsdata.h"
#include "app/ftitle.h"
#include "foundation/password.h"
#include "tools/zdata/encode.h"
#include "tools/zdata/forms.h"

#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <cstring>
#include <memory>

using namespace apptest;

namespace {

// The steps as text: "E<style>" an empty line, "C<style>:text" a new centred line,
// "+<style>:text" text continuing the line.
QString dump(const std::vector<CreditsLine>& lines) {
    // Each step becomes one code joined by '|': an empty line that holds the usual single space
    // shows only as E and its style, so any other text in it would show after the style.
    QStringList out;
    for (const CreditsLine& l : lines) {
        switch (l.kind) {
        case CreditsLine::EmptyLine:
            // An EmptyLine's text is dropped only when it is exactly one space, so "E1" means the
            // plain empty line and anything longer stays visible.
            out << QStringLiteral("E%1").arg(l.style) + (l.text == QLatin1String(" ") ? QString() : l.text);
            break;
        case CreditsLine::NewLine:
            out << QStringLiteral("C%1:").arg(l.style) + l.text;
            break;
        case CreditsLine::MoreText:
            out << QStringLiteral("+%1:").arg(l.style) + l.text;
            break;
        }
    }
    return out.join(QLatin1Char('|'));
}

// Parses bytes that lie in a heap block of exactly their size, so that a read past the end is
// caught by the address sanitizer.
QString parseExact(TCreditsMarkup& markup, const QByteArray& bytes) {
    // At least one byte is allocated so that empty input still has a block of its own, while the
    // array is given the true size, 0, so Parse sees no bytes.
    std::unique_ptr<char[]> block(new char[size_t(std::max<qsizetype>(bytes.size(), 1))]);
    std::memcpy(block.get(), bytes.constData(), size_t(bytes.size()));
    // fromRawData does not copy, so Parse reads the heap block itself and any read past its last
    // byte leaves the allocation.
    return dump(markup.Parse(QByteArray::fromRawData(block.get(), bytes.size())));
}

// Turns Latin-script Azerbaijani into the letter encoding the markup reads after ##0; on failure
// the test is marked failed with the characters that could not be encoded, and the partial bytes
// are still returned.
QByteArray cyr(const QString& latin) {
    QByteArray out;
    QString bad;
    EXPECT_TRUE(zdata::encodeCyrLetters(latin, out, &bad)) << bad.toStdString();
    return out;
}

// The credits view's items as text, one a line ("" for the empty lines' single space).
QStringList viewLines(TArticleView& view) {
    QStringList out;
    // Trimming turns the single space of an empty credits line into "", so padding lines compare
    // equal to QString().
    for (const TItem& item : view.ItemList())
        out << item.Text.trimmed();
    return out;
}

class About : public ::testing::Test {
protected:
    // The box takes its caption from string 320 and its six labels from 321 to 326, which the box
    // test checks one by one.
    void SetUp() override {
        fakes_.system.screen = QSize(1280, 1024);
        ResetSettings(folder);
        QMap<int, QString> strings = EnglishStrings();
        const char* const texts[] = {"About Zorvalin",      "Zorvalin dictionary", "Version 1.2",
                                     "Made for a project.", "Developed by:",       "The team",
                                     "Baku, 2024"};
        // The count 7 matches the texts array; string numbers run 320 to 326.
        for (int i = 0; i < 7; ++i)
            strings[320 + i] = QString::fromUtf8(texts[i]);
        folder.writeLanguage(QStringLiteral("english"), 1252, strings);
        ASSERT_TRUE(LoadLanguageFile(folder.path(QStringLiteral("english.int"))));
        CurrentLang = 1;
    }

    platform::FakeServices fakes_;
    ProgramFolder folder;
};

} // namespace

// ---- The credits markup -----------------------------------------------------------------------

TEST(CreditsMarkup, CodesLinesAndStrayMarksAsATable) {
    struct Case {
        const char* name;
        QByteArray text;
        QString expected;
    };
    // Traced: "##1Hello #*0World" picks language 1 and starts a centred line in the default style
    // 1, then #*0 switches to style 0 mid-line, so the rest becomes a MoreText step, giving
    // "C1:Hello |+0:World".
    const std::vector<Case> cases = {
        {"a language and a style before each line", "##1#*0Title\r\n##1#*1Text\r\n", "C0:Title|C1:Text"},
        {"a code inside a line continues it", "##1Hello #*0World\r\n", "C1:Hello |+0:World"},
        {"CR without LF ends a line", "##1a\rb\r\nc", "C1:a|C1:b|C1:c"},
        {"a CR at a line start is an empty line", "\r\n\r\n##1a\r\n\r\n\r\n", "E1|E1|C1:a|E1|E1"},
        {"an empty line takes the style in force", "##1#*0a\r\n\r\n", "C0:a|E0"},
        {"Russian in 1251", "##2#*0\xd1\xef\xe0\xf1\xe8\xe1\xee!", "C0:Спасибо!"},
        {"German in 1250", "##3sch\xf6n", "C1:schön"},
        {"Azerbaijani from its letter encoding", "##0" + cyr(QStringLiteral("Təşəkkür")), "C1:Təşəkkür"},
        {"a language above 4 reads as Azerbaijani", "##7" + cyr(QStringLiteral("Bakı")), "C1:Bakı"},
        {"a style above 1 counts into the language", "##0#*3caf\xe9", "C1:café"},
        {"a # that starts no code is text", "##1a#b#\r\n", "C1:a|+1:#b|+1:#"},
        {"a line may start with such a #", "##1#x\r\n#y", "C1:#x|C1:#y"},
        {"a language code cut off at the end", "##1a##", "C1:a|+1:#|+1:#"},
        {"a style code cut off at the end", "##1a#*", "C1:a|+1:#*"},
        {"a lone # at the end", "##1a#", "C1:a|+1:#"},
        {"text before any code has no code page", "ab\r\n##1c", "C1:|C1:c"},
        {"nothing", "", ""},
    };
    // A new markup per case, because style and code page carry over between calls until Parse
    // starts again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCreditsMarkup markup;
        // The truncated-code cases ("##", "#*", a lone "#") are where a parser would look one byte
        // too far, which parseExact turns into a sanitizer fault.
        EXPECT_EQ(parseExact(markup, c.text), c.expected);
    }
}

TEST(CreditsMarkup, StyleAndCodePageStartAfreshAtEachRendering) {
    TCreditsMarkup markup;
    // "##2" sets code page 1251 and "#*0" style 0; both stay in the object after the call.
    markup.Parse("##2#*0x");
    EXPECT_EQ(markup.CreditsStyle, 0);
    EXPECT_EQ(markup.CreditsCodePage, 1251);
    // A second Parse resets both: the empty line takes style 1 and the code page reads 1 until a
    // language code appears.
    EXPECT_EQ(dump(markup.Parse("\r\n")), QStringLiteral("E1"));
    EXPECT_EQ(markup.CreditsCodePage, 1);
}

TEST(CreditsMarkup, WhatTheDataWriterCompilesReadsBackLineByLine) {
    const QString source = QStringLiteral("##1#*0Zorvalin\n"
                                          "##1#*1Multilingual Dictionary\n"
                                          "\n"
                                          "##0#*0Təşəkkür edirik!\n"
                                          "##2#*1Спасибо! ##3Danke schön!\n"
                                          "##4#*1Merci beaucoup !\n");
    QByteArray bytes;
    zdata::Diagnostics diags;
    // Each source line ending in a newline compiles to one markup line, and the blank source line
    // reads back as E1.
    ASSERT_TRUE(zdata::compileCredits(source.toUtf8(), QStringLiteral("credits.txt"), bytes, diags));
    TCreditsMarkup markup;
    EXPECT_EQ(dump(markup.Parse(bytes)),
              QStringLiteral("C0:Zorvalin|C1:Multilingual Dictionary|E1|C0:Təşəkkür edirik!|C1:Спасибо! "
                             "|+1:Danke schön!|C1:Merci beaucoup !"));

    // The credits compiled into the program read back the same way, scrambled as they are stored.
    QByteArray stored = FormsData("credits");
    ASSERT_FALSE(stored.isEmpty());
    // The stored bytes may share data with other copies; detaching first makes XorBuffer change
    // only this copy.
    stored.detach();
    // XOR with the language file key undoes the scrambling in place, so the parser sees the plain
    // markup.
    XorBuffer(stored, LangFileKey);
    const QString program = dump(markup.Parse(stored));
    EXPECT_TRUE(
        program.startsWith(QStringLiteral("C0:Zorvalin|C1:Multilingual Dictionary|C1:version 1.2|E1")))
        << program.toStdString();
    // These lines may sit anywhere after the heading, so only their presence is checked.
    for (const char* line : {"C0:Təşəkkür edirik!", "C0:Спасибо!", "C0:Danke schön!", "C1:Bakı, 2024"})
        EXPECT_TRUE(program.contains(QString::fromUtf8(line))) << line;
}

// ---- The about box ----------------------------------------------------------------------------

TEST_F(About, TheBoxIsCaptionedInTheInterfaceLanguageAndHoldsTheCreditsBetweenTenEmptyLines) {
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Zorvalin"));
    const char* const labels[] = {"Zorvalin dictionary", "Version 1.2", "Made for a project.",
                                  "Developed by:",       "The team",    "Baku, 2024"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("TntLabel%1").arg(i + 1))->text(),
                  QString::fromUtf8(labels[i]));
    EXPECT_EQ(box.findChild<QPushButton*>(QStringLiteral("TntButton1"))->text(), QStringLiteral("OK"));
    EXPECT_FALSE(box.findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull());

    // The credits view is built with the box but stays hidden until it is unlocked.
    auto* view = box.findChild<TArticleView*>(QStringLiteral("ArticleView1"));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->isVisibleTo(&box));
    const QStringList lines = viewLines(*view);
    // More than 22 lines means ten empty lines at each end plus at least three lines of credits,
    // so the indexes 10 and size minus 11 fall inside the credits.
    ASSERT_GT(lines.size(), 22);
    EXPECT_EQ(lines.mid(0, 10), QStringList(10, QString()));
    EXPECT_EQ(lines.at(10), QStringLiteral("Zorvalin"));
    EXPECT_EQ(lines.mid(lines.size() - 10), QStringList(10, QString()));
    EXPECT_EQ(lines.at(lines.size() - 11), QStringLiteral("Bakı, 2024"));
    // Every line is centred; the hidden view scrolls from the start.
    for (const TItem& item : view->ItemList())
        if (!item.Text.trimmed().isEmpty() && !item.Info.ContinuesLine) {
            EXPECT_TRUE(item.Info.Centered) << item.Text.toStdString();
        }
    EXPECT_TRUE(box.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
    // A step of one pixel is what makes each timer tick move the credits by one pixel.
    EXPECT_EQ(view->StepHeight(), 1);
}

TEST_F(About, OnlyTheKeyCombinationUnlocksTheCreditsView) {
    struct Case {
        const char* name;
        std::function<void(QWidget&)> keys;
        bool opens;
    };
    // Only Ctrl and Shift held together with Z unlock the credits; the table shows that Alt as
    // well still counts.
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    const std::vector<Case> cases = {
        {"no keys", [](QWidget&) {}, false},
        {"Ctrl+Shift+Z held", [&](QWidget& w) { QTest::keyPress(&w, Qt::Key_Z, both); }, true},
        {"with Alt as well", [&](QWidget& w) { QTest::keyPress(&w, Qt::Key_Z, both | Qt::AltModifier); },
         true},
        {"Ctrl+Z", [](QWidget& w) { QTest::keyPress(&w, Qt::Key_Z, Qt::ControlModifier); }, false},
        {"Ctrl+Shift+X", [&](QWidget& w) { QTest::keyPress(&w, Qt::Key_X, both); }, false},
        {"released",
         [&](QWidget& w) {
             QTest::keyPress(&w, Qt::Key_Z, both);
             QTest::keyRelease(&w, Qt::Key_Z, both);
         },
         false},
        {"held with the letter repeating",
         [&](QWidget& w) {
             QTest::keyPress(&w, Qt::Key_Z, both);
             // A release and a press both marked as auto-repeat stand for the letter repeating
             // while held, so the key still counts as down at the double click.
             QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Z, both, QStringLiteral("Z"), true);
             QApplication::sendEvent(&w, &repeatUp);
             QKeyEvent repeatDown(QEvent::KeyPress, Qt::Key_Z, both, QStringLiteral("Z"), true);
             QApplication::sendEvent(&w, &repeatDown);
         },
         true},
        {"another key pressed after it",
         [&](QWidget& w) {
             QTest::keyPress(&w, Qt::Key_Z, both);
             // Pressing A after Z leaves A as the key held, so the combination no longer holds at
             // the double click.
             QTest::keyPress(&w, Qt::Key_A, both);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAboutBox box;
        box.show();
        auto* picture = box.findChild<QLabel*>(QStringLiteral("Image1"));
        auto* view = box.findChild<TArticleView*>(QStringLiteral("ArticleView1"));
        auto* timer = box.findChild<QTimer*>(QStringLiteral("Timer1"));
        // The keys go to the control that has the focus; the box sees them first.
        c.keys(*box.findChild<QPushButton*>(QStringLiteral("TntButton1")));
        // The double click on the picture is what tests the keys held at that moment; a release
        // before it cancels the unlock.
        QTest::mouseDClick(picture, Qt::LeftButton);
        EXPECT_EQ(view->isVisible(), c.opens);
        if (!c.opens) continue;
        EXPECT_TRUE(timer->isActive());
        // The same double click toggles: the view hides and its timer stops.
        QTest::mouseDClick(picture, Qt::LeftButton); // a second one hides them again
        EXPECT_FALSE(view->isVisible());
        EXPECT_FALSE(timer->isActive());
    }
}

TEST_F(About, TheCreditsScrollOnePixelATickWrapToTheTopAndPauseOnAClick) {
    TAboutBox box;
    box.show();
    QTest::keyPress(&box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::mouseDClick(box.findChild<QLabel*>(QStringLiteral("Image1")), Qt::LeftButton);
    auto* view = box.findChild<TArticleView*>(QStringLiteral("ArticleView1"));
    auto* timer = box.findChild<QTimer*>(QStringLiteral("Timer1"));
    ASSERT_TRUE(view->isVisible());
    EXPECT_EQ(view->GetTopStep(), 0);
    // Two ticks from step 0 leave the top at step 2, one step per tick.
    box.Timer1Timer();
    box.Timer1Timer();
    EXPECT_EQ(view->GetTopStep(), 2);
    const int last = view->GetMaxTopStep();
    // The scroll range must exceed the view's height, or the wrap below would never leave the
    // first screen.
    ASSERT_GT(last, view->ClientHeight());
    // Starting one step short of the end, one tick reaches the last step and the next wraps to 0.
    view->SetTopStep(last - 1);
    box.Timer1Timer();
    EXPECT_EQ(view->GetTopStep(), last);
    // The last trailing empty line is in view: back to the top, where the ten empty lines are.
    box.Timer1Timer();
    EXPECT_EQ(view->GetTopStep(), 0);
    EXPECT_EQ(view->FirstVisibleItem(), 0);

    // A single click pauses the scrolling and a second one resumes it; the point clicked does not
    // matter here.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(150, 80));
    EXPECT_FALSE(timer->isActive());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(150, 80));
    EXPECT_TRUE(timer->isActive());

    // A double click on a word of the credits hides them.
    view->SetTopStep(0);
    int y = -1;
    for (const TDrawLineInfo& piece : view->PieceList())
        if (!view->ItemList()[size_t(piece.ItemNumber)].Text.trimmed().isEmpty()) {
            // Two pixels below the top of the first piece with text is surely inside that word.
            y = piece.Top + 2;
            break;
        }
    ASSERT_GE(y, 0);
    // With one pixel a step, a top of y minus 10 puts content row y at viewport row 10, so the
    // double click at row 12 lands 2 pixels below it, 4 pixels into the word.
    view->SetTopStep(y - 10);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(view->ClientWidth() / 2, 12));
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(timer->isActive());
}

// ---- The splash window ------------------------------------------------------------------------

TEST(Splash, ItShowsItsPictureAndVersionUntilItsTimerClosesIt) {
    TTitleForm splash;
    EXPECT_EQ(splash.size(), QSize(248, 291));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("version 1.2"));
    EXPECT_EQ(splash.findChild<QLabel*>(QStringLiteral("Label1"))->pos(), QPoint(179, 274));
    EXPECT_FALSE(splash.findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull());
    auto* timer = splash.findChild<QTimer*>(QStringLiteral("Timer1"));
    // The timer is armed when the window is shown modally (exec), not when it is made.
    EXPECT_FALSE(timer->isActive());
    // One second between being shown modally and the timer closing the splash.
    EXPECT_EQ(timer->interval(), 1000);
    splash.show();
    ASSERT_TRUE(splash.isVisible());
    // One tick is enough to hide the splash and stop its timer.
    splash.Timer1Timer();
    EXPECT_FALSE(splash.isVisible());
    EXPECT_FALSE(timer->isActive());
}

class SplashAtStart : public ::testing::Test {
protected:
    void SetUp() override {
        fakes_.system.screen = QSize(1280, 1024);
        // The standard folder is filled before the settings are reset, so start-up has
        // dictionaries to restore.
        FillStandardFolder(folder);
        ResetSettings(folder);
    }

    platform::FakeServices fakes_;
    ProgramFolder folder;
};

TEST_F(SplashAtStart, StartUpGoesOnHoweverLongBeforeTheSplashShows) {
    // More than the splash's second passes between its making and its showing, as on a loaded
    // machine. A watchdog ends a splash that would wait for ever and notes that it had to.
    bool watchdogEnded = false;
    bool visibleAfter = true;
    App app(folder, false, [&](TTitleForm& splash) {
        // 1300 ms is longer than the splash's 1000 ms interval, so the interval has already passed
        // before exec starts.
        QThread::msleep(1300);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, &splash, [&] {
            watchdogEnded = true;
            // A hidden dialog's loop only ends when it is hidden again.
            splash.show();
            splash.hide();
        });
        // Ten seconds is far longer than the splash's second, so the watchdog fires only if the
        // timer never closed the splash.
        watchdog.start(10000);
        // exec arms the splash timer and returns once the splash hides itself.
        splash.exec();
        visibleAfter = splash.isVisible();
    });
    // Exactly one splash was shown, it closed by its own timer, and start-up then went on.
    EXPECT_EQ(app.splashes, 1);
    EXPECT_FALSE(watchdogEnded);
    EXPECT_FALSE(visibleAfter);
    // Start-up went on: the restored dictionary and its list are there.
    EXPECT_EQ(app.V->CurrentDictionary(), 2);
    EXPECT_GT(app.grid()->RowCount(), 0);
}
