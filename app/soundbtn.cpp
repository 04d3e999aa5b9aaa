#include "app/soundbtn.h"

#include "app/frmredt.h"
#include "articleview/ArticleView.h"
#include "engine/snd_thrd.h"
#include "engine/sounds.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

// The resources of this library live in a static library: register them before use.
static void InitSoundResources() {
    Q_INIT_RESOURCE(soundbtn);
}

QPixmap SoundButtonGlyph() {
    // Read once; an image (unlike a pixmap) may outlive the application object.
    static const QImage glyph = [] {
        InitSoundResources();
        return QImage(QStringLiteral(":/app/SOUNDBTN"));
    }();
    return QPixmap::fromImage(glyph);
}

TSoundButton::TSoundButton(QWidget* owner) : QToolButton(owner) {
    setFixedSize(19, 19);
    setText(QString());
    setIcon(QIcon(SoundButtonGlyph()));
    setIconSize(QSize(13, 13));
    setAutoRaise(false);
    setAutoFillBackground(true);
    // Reached by Tab after the article, so a pronunciation plays by keyboard too (Space); a click
    // gives the keyboard to the article, as a click beside the button does.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, &TSoundButton::Click);
}

void TSoundButton::Click() {
    if (Playing) return;
    if (Sound.isEmpty()) {
        if (Loader) Sound = Loader(Dictionary, PartId, SoundNumber);
        if (Sound.isEmpty()) return; // a later click tries again
    }
    auto* thread = new TSoundThread();
    Thread = thread;
    // Queued with this button as context: the end of a thread never reaches a freed button.
    connect(thread, &QThread::finished, this, &TSoundButton::SoundDone, Qt::QueuedConnection);
    thread->DeleteWhenEnded();
    Playing = true;
    thread->Sound = Sound;
    thread->start();
}

void TSoundButton::SoundDone() {
    Playing = false;
}

QWidget* PlaceholderSoundButton(QWidget* owner, int dictionary, int partId, int soundNumber) {
    auto* button = new QToolButton(owner);
    button->setFixedSize(19, 19);
    button->setProperty("Dictionary", dictionary);
    button->setProperty("PartId", partId);
    button->setProperty("SoundNumber", soundNumber);
    return button;
}

void InstallSoundButtons(TFrame2& pane, const Vocabulary& vocabulary) {
    const Vocabulary* v = &vocabulary;
    pane.SoundButtons = [v](QWidget* owner, int dictionary, int partId, int soundNumber) -> QWidget* {
        auto* button = new TSoundButton(owner);
        button->Dictionary = dictionary;
        button->PartId = partId;
        button->SoundNumber = soundNumber;
        button->Loader = [v](int d, int part, std::int32_t k) { return LoadSound(*v, d, part, k); };
        return button;
    };
}

SoundPlacer SoundButtonPlacer(TArticleView& view, const SoundButtonFactory& make) {
    return [&view, make](const SoundTag& sound, bool newLine) {
        QWidget* button =
            make ? make(&view, sound.Dictionary, sound.PartId, sound.SoundNumber)
                 : PlaceholderSoundButton(&view, sound.Dictionary, sound.PartId, sound.SoundNumber);
        if (button) view.InsertControlItem(button, false, newLine);
    };
}
