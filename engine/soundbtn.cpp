#include "engine/soundbtn.h"

#include "engine/snd_thrd.h"
#include "engine/sounds.h"
#include "engine/vocldata.h"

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
        return QImage(QStringLiteral(":/engine/SOUNDBTN"));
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

void InstallSoundButtons(Vocabulary& vocabulary) {
    const Vocabulary* v = &vocabulary;
    vocabulary.SoundButtons = [v](QWidget* owner, int dictionary, int partId, int soundNumber) -> QWidget* {
        auto* button = new TSoundButton(owner);
        button->Dictionary = dictionary;
        button->PartId = partId;
        button->SoundNumber = soundNumber;
        button->Loader = [v](int d, int part, std::int32_t k) { return LoadSound(*v, d, part, k); };
        return button;
    };
}
