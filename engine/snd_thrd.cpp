#include "engine/snd_thrd.h"

#include "platform/audio.h"

#include <mutex>
#include <set>

namespace {

// The module's state: the output in force and the sound threads alive. Threads read the output
// under the lock and keep their own reference while they start a sound, so shut-down never
// closes it under them.
struct SoundState {
    std::mutex mutex;
    std::shared_ptr<platform::AudioOutput> output;
    std::set<TSoundThread*> threads;  // created and not yet destroyed (GUI thread objects)
    std::set<TSoundThread*> detached; // those of them that delete themselves
};

SoundState& state() {
    static SoundState s;
    return s;
}

} // namespace

TSoundThread::TSoundThread(QObject* parent) : QThread(parent) {
    std::lock_guard lock(state().mutex);
    state().threads.insert(this);
}

TSoundThread::~TSoundThread() {
    wait();
    std::lock_guard lock(state().mutex);
    state().threads.erase(this);
    state().detached.erase(this);
}

void TSoundThread::DeleteWhenEnded() {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    std::lock_guard lock(state().mutex);
    state().detached.insert(this);
}

void TSoundThread::run() {
    try {
        std::shared_ptr<platform::AudioOutput> output;
        {
            std::lock_guard lock(state().mutex);
            output = state().output;
        }
        if (output) output->Play(Sound);
    } catch (...) {
        // A failed start only means this sound is not heard.
    }
    Sound = QByteArray();
}

bool StartAudio(std::shared_ptr<platform::AudioOutput> output) {
    StopAudio();
    if (!output) output = platform::MakeSdlAudioOutput();
    if (!output->Open()) return false;
    std::lock_guard lock(state().mutex);
    state().output = std::move(output);
    return true;
}

void StopAudio() {
    std::shared_ptr<platform::AudioOutput> output;
    std::set<TSoundThread*> threads;
    {
        std::lock_guard lock(state().mutex);
        output.swap(state().output);
        threads = state().threads;
    }
    // Starts in flight finish with the output they hold; a thread started from now on finds none.
    for (TSoundThread* t : threads)
        t->wait();
    // Self-deleting threads whose deferred deletion may never run once the event loop is gone.
    for (;;) {
        TSoundThread* t = nullptr;
        {
            std::lock_guard lock(state().mutex);
            if (state().detached.empty()) break;
            t = *state().detached.begin();
        }
        delete t; // leaves the set
    }
    if (output) output->Close();
}

platform::AudioOutput* AudioInForce() {
    std::lock_guard lock(state().mutex);
    return state().output.get();
}
