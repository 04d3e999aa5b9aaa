#pragma once
// Pronunciation playback: the audio output's start-up and shut-down, and the short-lived thread
// that starts one sound and ends while the sound plays on.
#include <QByteArray>
#include <QThread>

#include <memory>

namespace platform {
class AudioOutput;
}

// One per click that starts playback; the object lives on the GUI thread.
class TSoundThread : public QThread {
public:
    explicit TSoundThread(QObject* parent = nullptr);
    ~TSoundThread() override;

    // Makes the thread delete itself (later, on the GUI thread) once it has ended; StopAudio
    // deletes it when that has not happened yet. Call before start().
    void DeleteWhenEnded();

    QByteArray Sound; // its own copy of the bytes to play; released once playback has started

protected:
    // Starts one sound on the audio output in force, if any, and returns.
    void run() override;
};

// Module start-up: opens `output` (the SDL2_mixer output when none is given) and puts it in force.
// False, with no output in force, when it cannot be opened; sounds are then not played.
bool StartAudio(std::shared_ptr<platform::AudioOutput> output = nullptr);
// Module shut-down: waits for every sound thread still starting playback, then stops all sounds
// and closes the output. Self-deleting threads that are not deleted yet are deleted here, since
// their deferred deletion may never run once the event loop has ended. GUI thread only.
void StopAudio();
// The output in force, or nullptr (for tests).
platform::AudioOutput* AudioInForce();
