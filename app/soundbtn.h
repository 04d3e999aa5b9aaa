#pragma once
// The inline pronunciation button of an article: a click reads the sound once from the part's
// sound file and starts it on a TSoundThread. The buttons go where the engine's renderer places
// the article's sound tags.
#include "engine/vocldata.h"

#include <QByteArray>
#include <QPointer>
#include <QToolButton>

#include <cstdint>
#include <functional>

class TArticleView;
class TFrame2;
class TSoundThread;

// Reads sound k of part `partId` of dictionary d; empty when there is none.
using SoundLoader = std::function<QByteArray(int d, int partId, std::int32_t k)>;

class TSoundButton : public QToolButton {
    Q_OBJECT
    // The tag's numbers, also readable as properties by code that sees only a QWidget.
    Q_PROPERTY(int Dictionary MEMBER Dictionary)
    Q_PROPERTY(int PartId MEMBER PartId)
    Q_PROPERTY(int SoundNumber MEMBER SoundNumber)
public:
    // A 19 x 19 button with the speaker glyph and no caption; `owner` is the view that holds it.
    explicit TSoundButton(QWidget* owner);

    std::int32_t Dictionary = 0;   // dictionary number of the sound
    std::int32_t PartId = 0;       // part id of the sound file
    std::int32_t SoundNumber = 0;  // sound number k, 1-based
    QByteArray Sound;              // the sound's bytes; empty until the first successful click
    QPointer<TSoundThread> Thread; // the thread started by the last click (null once deleted)
    bool Playing = false;          // from a click's thread start until its end has been handled
    SoundLoader Loader;            // where a click reads the sound from

    // Plays the sound: ignored while the last start is in flight; reads the sound on the first
    // click that finds it, then hands a copy to a new thread.
    void Click();
    // The end of the click's thread, queued to the GUI thread with this button as context, so it
    // never runs once the button is gone.
    void SoundDone();
};

// The speaker glyph ("SOUNDBTN").
QPixmap SoundButtonGlyph();

// Makes the inline button of a sound tag; the view takes the returned widget (none: nullptr).
using SoundButtonFactory =
    std::function<QWidget*(QWidget* owner, int dictionary, int partId, int soundNumber)>;
// The stand-in until the real buttons are installed: a QToolButton carrying "Dictionary", "PartId"
// and "SoundNumber" properties.
QWidget* PlaceholderSoundButton(QWidget* owner, int dictionary, int partId, int soundNumber);

// The entry pane's buttons become TSoundButtons that read their sounds through `vocabulary`, which
// must outlive them.
void InstallSoundButtons(TFrame2& pane, const Vocabulary& vocabulary);

// What the renderer calls for a sound tag: a button from `make` (the stand-in when it is empty)
// inserted into `view`, not centred.
SoundPlacer SoundButtonPlacer(TArticleView& view, const SoundButtonFactory& make);
