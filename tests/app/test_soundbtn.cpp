// The pronunciation button: its look, its clicks while a start is in flight, its freeing while a
// start is in flight, and the buttons the entry pane makes for an article's sound tags.
#include "app/frmredt.h"
#include "app/soundbtn.h"
#include "articleview/ArticleView.h"
#include "articleview/ViewStyle.h"
#include "engine/snd_thrd.h"
#include "platform/audio.h"
#include "tests/support/articledump.h"
#include "tests/support/programfolder.h"
#include "tools/zdata/sounds.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::ProgramFolder;

namespace {

// The fake output in force for one test; shut down (waiting for every start) at its end.
class SoundButtons : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(StartAudio(fake)); }
    void TearDown() override {
        fake->releaseStarts();
        StopAudio();
    }
    // A button whose loader counts its calls and gives `sound`.
    std::unique_ptr<TSoundButton> button(const QByteArray& sound) {
        auto b = std::make_unique<TSoundButton>(nullptr);
        b->Loader = [this, sound](int, int, std::int32_t) {
            ++loads;
            return sound;
        };
        return b;
    }
    std::shared_ptr<platform::FakeAudioOutput> fake = std::make_shared<platform::FakeAudioOutput>();
    int loads = 0;
};

TEST(SoundButtonLook, IsA19PixelSquareWithTheSpeakerGlyphAndNoCaption) {
    TSoundButton b(nullptr);
    EXPECT_EQ(b.size(), QSize(19, 19));
    EXPECT_TRUE(b.text().isEmpty());
    EXPECT_FALSE(b.icon().isNull());
    EXPECT_FALSE(b.Playing);
    EXPECT_TRUE(b.Thread.isNull());
    EXPECT_TRUE(b.Sound.isEmpty());
    const QImage glyph = SoundButtonGlyph().toImage();
    ASSERT_EQ(glyph.size(), QSize(13, 13));
    EXPECT_EQ(qAlpha(glyph.pixel(0, 0)), 0);            // transparent around the speaker
    EXPECT_EQ(glyph.pixel(1, 6) & 0xFFFFFF, 0x000000u); // its black outline
}

TEST_F(SoundButtons, AClickStartsACopyOfTheSoundReadOnce) {
    auto b = button("RIFF-sound");
    b->click();
    EXPECT_TRUE(b->Playing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b->Playing; }, 5000));
    b->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->played().size() == 2 && !b->Playing; }, 5000));
    EXPECT_EQ(fake->played(), (QList<QByteArray>{"RIFF-sound", "RIFF-sound"}));
    EXPECT_EQ(loads, 1); // the file is read once per button
    EXPECT_EQ(b->Sound, QByteArray("RIFF-sound"));
}

TEST_F(SoundButtons, ASoundThatCannotBeReadIsTriedAgainAtTheNextClick) {
    auto b = button(QByteArray());
    b->click();
    b->click();
    EXPECT_EQ(loads, 2);
    EXPECT_FALSE(b->Playing);
    EXPECT_TRUE(b->Thread.isNull());
    EXPECT_EQ(fake->startsBegun(), 0);
}

TEST_F(SoundButtons, ASecondClickWhileTheFirstStartIsInFlightIsIgnored) {
    auto b = button("sound");
    fake->holdStarts();
    b->click();
    ASSERT_TRUE(fake->waitForStarts(1, 5000));
    QPointer<TSoundThread> first = b->Thread;
    ASSERT_FALSE(first.isNull());
    b->click();
    EXPECT_EQ(b->Thread, first);
    EXPECT_FALSE(fake->waitForStarts(2, 200));
    fake->releaseStarts();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b->Playing; }, 5000));
    EXPECT_EQ(fake->played().size(), 1);
    // Once the first start has ended, a click starts another sound while the first may still play.
    b->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->played().size() == 2 && !b->Playing; }, 5000));
    EXPECT_EQ(fake->startsBegun(), 2);
}

TEST_F(SoundButtons, FreeingAButtonWhileItsStartIsInFlightIsSafe) {
    auto b = button("sound");
    fake->holdStarts();
    b->click();
    ASSERT_TRUE(fake->waitForStarts(1, 5000));
    QPointer<TSoundThread> thread = b->Thread;
    b.reset();
    fake->releaseStarts();
    // The thread's end is delivered, then the thread deleted, with no call into the freed button.
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread.isNull(); }, 5000));
    EXPECT_EQ(fake->played(), QList<QByteArray>{"sound"}); // the sound plays on
}

TEST_F(SoundButtons, ShutDownWithAStartInFlightLeavesTheButtonUsable) {
    auto b = button("sound");
    fake->holdStarts();
    b->click();
    ASSERT_TRUE(fake->waitForStarts(1, 5000));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        fake->releaseStarts();
    });
    StopAudio();
    releaser.join();
    EXPECT_TRUE(b->Thread.isNull()); // deleted by the shut-down
    EXPECT_EQ(fake->played().size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b->Playing; }, 5000));
}

// ---- The buttons of an article's sound tags -------------------------------------------------

const QByteArray WithSounds = R"(
%dictionary
number = 1
base = vcl_ea
codepage = 1250

%part 0
caption = Əsas
sound 1 = tone:440:60
sound 2 = tone:880:40
@ apple
{s5}apple {snd 2}
)";

TEST_F(SoundButtons, TheRenderersButtonsPlayTheirPartsSounds) {
    ProgramFolder folder;
    folder.addDictionary(WithSounds);
    folder.writeGroups();
    Vocabulary v(folder.dir());
    v.StartUp();
    v.SetCurrentDictionary(1);
    v.CurrentPart = 0;
    TFrame2 pane(v);
    InstallSoundButtons(pane, v);
    for (auto& s : v.ArticleStyles)
        s.PaneStyleNo = pane.ViewStyle1->AppendTextStyle();
    // Sound 2, then sound 258 (above the file's count).
    pane.DrawAVText(MakeTag(1, 5, 255) + "apple " + MakeTag(9, 0, 2) + MakeTag(9, 1, 2));
    const QList<TSoundButton*> buttons = pane.ArticleView1->findChildren<TSoundButton*>();
    ASSERT_EQ(buttons.size(), 2);
    TSoundButton* two = buttons[0]->SoundNumber == 2 ? buttons[0] : buttons[1];
    TSoundButton* missing = buttons[0]->SoundNumber == 2 ? buttons[1] : buttons[0];
    EXPECT_EQ(two->Dictionary, 1);
    EXPECT_EQ(two->PartId, 0);
    EXPECT_EQ(two->property("SoundNumber").toInt(), 2);
    EXPECT_EQ(missing->SoundNumber, 258);

    missing->click();
    EXPECT_FALSE(missing->Playing);
    two->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !two->Playing; }, 5000));
    EXPECT_EQ(fake->played(), QList<QByteArray>{zdata::toneWav(880, 40)});
}

TEST(SoundTags, TheEntryPanesButtonsComeFromItsFactoryAndGoWithTheArticle) {
    Vocabulary v(QString{});
    TFrame2 pane(v);
    for (auto& s : v.ArticleStyles)
        s.PaneStyleNo = pane.ViewStyle1->AppendTextStyle();
    TArticleView& view = *pane.ArticleView1;
    // Until the real ones are installed, the stand-in: a 19 x 19 tool button.
    pane.DrawAVText(MakeTag(1, 0, 255) + "a" + MakeTag(9, 0, 3));
    EXPECT_EQ(testsupport::ArticleDump(view.Document(), v.ArticleStyles),
              QStringLiteral("¶ a0 \"a\"\n+ [sound 3 part 0 dict 1]"));
    auto* placeholder = qobject_cast<QToolButton*>(view.ItemList().back().Info.Control.data());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->size(), QSize(19, 19));
    EXPECT_EQ(placeholder->parentWidget(), view.viewport());

    int made = 0;
    pane.SoundButtons = [&](QWidget* owner, int d, int part, int k) -> QWidget* {
        ++made;
        auto* w = new QLabel(owner);
        w->setProperty("SoundNumber", k * 10);
        w->setProperty("PartId", part);
        w->setProperty("Dictionary", d);
        return w;
    };
    view.Clear();
    pane.DrawAVText(MakeTag(1, 0, 255) + MakeTag(9, 0, 4));
    EXPECT_EQ(testsupport::ArticleDump(view.Document(), v.ArticleStyles),
              QStringLiteral("¶ [sound 40 part 0 dict 1]"));
    EXPECT_EQ(made, 1);
    // The view owns it: clearing the view frees it.
    QPointer<QObject> button = view.ItemList().front().Info.Control;
    view.Clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(button.isNull());
}

} // namespace
