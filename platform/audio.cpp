#include "platform/audio.h"

#include <QtEndian>

#include <SDL.h>
#include <SDL_mixer.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace platform {

namespace {

// ---- libsndfile over bytes in memory ---------------------------------------------------------

struct MemoryFile {
    const char* data = nullptr;
    sf_count_t size = 0;
    sf_count_t pos = 0;
};

sf_count_t memLength(void* user) {
    return static_cast<MemoryFile*>(user)->size;
}

sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    sf_count_t base = 0;
    switch (whence) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = m->pos;
        break;
    case SEEK_END:
        base = m->size;
        break;
    default:
        return -1;
    }
    if ((offset > 0 && offset > std::numeric_limits<sf_count_t>::max() - base) || base + offset < 0)
        return -1;
    m->pos = base + offset;
    return m->pos;
}

sf_count_t memRead(void* ptr, sf_count_t count, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    if (count <= 0 || m->pos >= m->size) return 0;
    const sf_count_t n = std::min(count, m->size - m->pos);
    std::memcpy(ptr, m->data + m->pos, size_t(n));
    m->pos += n;
    return n;
}

sf_count_t memWrite(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t memTell(void* user) {
    return static_cast<MemoryFile*>(user)->pos;
}

QByteArray pcmWavHeader(int channels, int rate, quint32 dataBytes) {
    QByteArray h(44, '\0');
    char* p = h.data();
    std::memcpy(p, "RIFF", 4);
    qToLittleEndian<quint32>(36 + dataBytes, p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20); // PCM
    qToLittleEndian<quint16>(quint16(channels), p + 22);
    qToLittleEndian<quint32>(quint32(rate), p + 24);
    qToLittleEndian<quint32>(quint32(rate) * quint32(channels) * 2, p + 28);
    qToLittleEndian<quint16>(quint16(channels * 2), p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    std::memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(dataBytes, p + 40);
    return h;
}

// ---- Which decoder sees which bytes ----------------------------------------------------------

bool IsWav(const QByteArray& b) {
    return b.size() >= 12 && b.startsWith("RIFF") && QByteArrayView(b).sliced(8, 4) == "WAVE";
}

// The mixer's own decoders get only the formats it recognises by their signature; any other
// bytes would reach its tracker and MIDI decoders, which are never given outside input here.
bool MixerFormat(const QByteArray& b) {
    if (b.size() < 12) return false;
    if (IsWav(b)) return true;
    if (b.startsWith("OggS") || b.startsWith("fLaC") || b.startsWith("ID3")) return true;
    // An MPEG-1 layer III frame.
    return std::uint8_t(b[0]) == 0xFF && (std::uint8_t(b[1]) & 0xFE) == 0xFA;
}

// A checked decode through SDL's read stream over the bytes (never the unchecked quick loaders).
Mix_Chunk* MixerDecode(const QByteArray& b) {
    if (b.isEmpty() || b.size() > INT_MAX) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(b.constData(), int(b.size()));
    if (!rw) return nullptr;
    return Mix_LoadWAV_RW(rw, 1);
}

// A RIFF/WAVE file with every chunk size cut to the bytes that follow it. A file cut short, or one
// whose sizes a streaming writer left open, claims more than it holds, and the mixer's WAV reader
// allocates all that a chunk claims (gigabytes for a few hundred bytes) before it reads.
QByteArray FitWavSizes(const QByteArray& wav) {
    QByteArray out = wav;
    const qint64 n = out.size();
    const auto fit = [&](qint64 at, qint64 room) {
        if (qFromLittleEndian<quint32>(out.constData() + at) > room)
            qToLittleEndian<quint32>(quint32(room), out.data() + at);
    };
    fit(4, n - 8);
    for (qint64 pos = 12; pos + 8 <= n;) {
        fit(pos + 4, n - pos - 8);
        const qint64 size = qFromLittleEndian<quint32>(out.constData() + pos + 4);
        pos += 8 + size + (size & 1); // a chunk of odd size is followed by a pad byte
    }
    return out;
}

// The samples of a complete audio file in the open mixer's format, or nullptr.
Mix_Chunk* DecodeChunk(const QByteArray& file) {
    Mix_Chunk* chunk = nullptr;
    if (MixerFormat(file)) chunk = MixerDecode(IsWav(file) ? FitWavSizes(file) : file);
    if (!chunk) {
        const QByteArray wav = DecodeToPcmWav(file);
        if (!wav.isEmpty()) chunk = MixerDecode(wav);
    }
    return chunk;
}

// ---- The SDL2_mixer output -------------------------------------------------------------------

// At most this many sounds at once; a click beyond them is not played.
inline constexpr int MaxChannels = 256;

class SdlAudioOutput final : public AudioOutput {
public:
    ~SdlAudioOutput() override { Close(); }

    bool Open() override {
        std::lock_guard mixer(mixer_);
        if (open_) return true;
        SdlAudioOutput* none = nullptr;
        if (!current_.compare_exchange_strong(none, this)) return false;
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            current_ = nullptr;
            return false;
        }
        // Decoders that are missing here only refuse their own files.
        Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3 | MIX_INIT_FLAC | MIX_INIT_OPUS);
        // No allowed changes: SDL converts to whatever the device takes.
        if (Mix_OpenAudioDevice(AudioFrequency, MIX_DEFAULT_FORMAT, 2, 1024, nullptr, 0) != 0) {
            Mix_Quit();
            quitSdl();
            current_ = nullptr;
            return false;
        }
        Mix_ChannelFinished(&SdlAudioOutput::channelFinished);
        {
            std::lock_guard held(slotsMutex_);
            slots_.assign(size_t(std::max(0, Mix_AllocateChannels(-1))), nullptr);
            finished_.clear();
            active_ = 0;
            stopping_ = false;
        }
        reaper_ = std::thread([this] {
            reap();
            SDL_TLSCleanup();
        });
        open_ = true;
        return true;
    }

    bool Play(const QByteArray& file) override {
        const bool played = start(file);
        // SDL keeps error texts per thread; a thread that SDL did not create must drop its own.
        SDL_TLSCleanup();
        return played;
    }

    // DecodeWithOpenOutput.
    static bool DecodeOnly(const QByteArray& file) {
        SdlAudioOutput* self = current_.load();
        if (!self || file.isEmpty()) return false;
        std::lock_guard mixer(self->mixer_);
        if (!self->open_) return false;
        Mix_Chunk* chunk = DecodeChunk(file);
        if (chunk) Mix_FreeChunk(chunk);
        SDL_TLSCleanup();
        return chunk != nullptr;
    }

    int ActiveSounds() const override {
        std::lock_guard held(slotsMutex_);
        return active_;
    }

    void Close() override {
        std::unique_lock mixer(mixer_);
        if (!open_) return;
        open_ = false;
        // Every halted channel reports itself finished, so its chunk goes to the reaper's list.
        Mix_HaltChannel(-1);
        {
            std::lock_guard held(slotsMutex_);
            stopping_ = true;
        }
        finishedChanged_.notify_all();
        mixer.unlock(); // the reaper takes the mixer lock to free what it holds
        if (reaper_.joinable()) reaper_.join();
        mixer.lock();
        std::vector<Mix_Chunk*> rest;
        {
            std::lock_guard held(slotsMutex_);
            rest.swap(finished_);
            for (Mix_Chunk*& c : slots_)
                if (c) rest.push_back(std::exchange(c, nullptr));
        }
        for (Mix_Chunk* c : rest)
            Mix_FreeChunk(c);
        {
            std::lock_guard held(slotsMutex_);
            active_ = 0;
            slots_.clear();
        }
        Mix_ChannelFinished(nullptr);
        Mix_CloseAudio();
        Mix_Quit();
        quitSdl();
        current_ = nullptr;
    }

private:
    bool start(const QByteArray& file) {
        std::lock_guard mixer(mixer_);
        if (!open_ || file.isEmpty()) return false;
        Mix_Chunk* chunk = DecodeChunk(file);
        if (!chunk) return false;
        const int channel = claimChannel(chunk);
        if (channel < 0) {
            Mix_FreeChunk(chunk);
            return false;
        }
        if (Mix_PlayChannel(channel, chunk, 0) != channel) {
            {
                std::lock_guard held(slotsMutex_);
                slots_[size_t(channel)] = nullptr;
                --active_;
            }
            Mix_FreeChunk(chunk);
            return false;
        }
        return true;
    }

    static void quitSdl() {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }

    // Runs on the audio thread: only hands the chunk to the reaper.
    static void SDLCALL channelFinished(int channel) {
        SdlAudioOutput* self = current_.load();
        if (self) self->finished(channel);
    }

    void finished(int channel) {
        {
            std::lock_guard held(slotsMutex_);
            if (channel < 0 || size_t(channel) >= slots_.size() || !slots_[size_t(channel)]) return;
            finished_.push_back(std::exchange(slots_[size_t(channel)], nullptr));
        }
        finishedChanged_.notify_one();
    }

    // Frees the chunks of the sounds that have played to their end. The mixer functions must not
    // be called from the audio thread, so this runs on its own.
    void reap() {
        for (;;) {
            std::vector<Mix_Chunk*> batch;
            {
                std::unique_lock held(slotsMutex_);
                finishedChanged_.wait(held, [this] { return stopping_ || !finished_.empty(); });
                if (stopping_) return; // Close frees what is left
                batch.swap(finished_);
            }
            std::lock_guard mixer(mixer_);
            for (Mix_Chunk* c : batch)
                Mix_FreeChunk(c);
            std::lock_guard held(slotsMutex_);
            active_ -= int(batch.size());
        }
    }

    // A free channel, now holding `chunk`; more channels when all are busy; -1 at the limit.
    // Called with the mixer lock held, so no other thread claims or frees meanwhile.
    int claimChannel(Mix_Chunk* chunk) {
        for (;;) {
            size_t count = 0;
            {
                std::lock_guard held(slotsMutex_);
                for (size_t i = 0; i < slots_.size(); ++i) {
                    if (!slots_[i]) {
                        slots_[i] = chunk;
                        ++active_;
                        return int(i);
                    }
                }
                count = slots_.size();
            }
            if (count >= size_t(MaxChannels)) return -1;
            // Growing never reports channels finished; the slot lock is not held here because the
            // mixer takes the audio lock, under which the finished callback takes the slot lock.
            const int got =
                Mix_AllocateChannels(int(std::min<size_t>(std::max<size_t>(count * 2, 8), MaxChannels)));
            std::lock_guard held(slotsMutex_);
            if (got <= int(count)) return -1;
            slots_.resize(size_t(got), nullptr);
        }
    }

    static inline std::atomic<SdlAudioOutput*> current_{nullptr};

    std::mutex mixer_; // decoding, channel set-up, freeing, opening and closing
    bool open_ = false;
    std::thread reaper_;

    mutable std::mutex slotsMutex_; // the only lock the audio thread takes
    std::condition_variable finishedChanged_;
    std::vector<Mix_Chunk*> slots_;    // the chunk playing on each channel
    std::vector<Mix_Chunk*> finished_; // played to their end, not yet freed
    int active_ = 0;
    bool stopping_ = false;
};

} // namespace

std::unique_ptr<AudioOutput> MakeSdlAudioOutput() {
    return std::make_unique<SdlAudioOutput>();
}

bool DecodeWithOpenOutput(const QByteArray& file) {
    return SdlAudioOutput::DecodeOnly(file);
}

QByteArray DecodeToPcmWav(const QByteArray& file) {
    if (file.isEmpty()) return {};
    MemoryFile mem{file.constData(), sf_count_t(file.size()), 0};
    SF_VIRTUAL_IO io{&memLength, &memSeek, &memRead, &memWrite, &memTell};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &mem);
    if (!sf) return {};
    QByteArray out;
    bool ok =
        info.channels >= 1 && info.channels <= 8 && info.samplerate >= 1000 && info.samplerate <= 384000;
    if (ok) {
        constexpr sf_count_t BlockFrames = 4096;
        std::vector<short> block(size_t(BlockFrames * info.channels));
        const qint64 blockLimit = MaxDecodedBytes - 44;
        out = QByteArray(44, '\0');
        for (;;) {
            const sf_count_t frames = sf_readf_short(sf, block.data(), BlockFrames);
            if (frames <= 0) break;
            const qint64 bytes = qint64(frames) * info.channels * 2;
            if (out.size() - 44 + bytes > blockLimit) {
                ok = false;
                break;
            }
            const qsizetype at = out.size();
            out.resize(at + bytes);
            char* p = out.data() + at;
            for (sf_count_t i = 0; i < frames * info.channels; ++i)
                qToLittleEndian<qint16>(block[size_t(i)], p + 2 * i);
        }
        ok = ok && out.size() > 44;
    }
    sf_close(sf);
    if (!ok) return {};
    const QByteArray header = pcmWavHeader(info.channels, info.samplerate, quint32(out.size() - 44));
    std::memcpy(out.data(), header.constData(), 44);
    return out;
}

// ---- The fake --------------------------------------------------------------------------------

bool FakeAudioOutput::Open() {
    std::lock_guard lock(mutex_);
    ++opens_;
    open_ = openResult;
    return open_;
}

bool FakeAudioOutput::Play(const QByteArray& file) {
    std::unique_lock lock(mutex_);
    ++begun_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !holding_; });
    if (!open_ || file.isEmpty()) return false;
    played_.push_back(file);
    return true;
}

int FakeAudioOutput::ActiveSounds() const {
    return 0;
}

void FakeAudioOutput::Close() {
    std::lock_guard lock(mutex_);
    ++closes_;
    open_ = false;
}

void FakeAudioOutput::holdStarts() {
    std::lock_guard lock(mutex_);
    holding_ = true;
}

void FakeAudioOutput::releaseStarts() {
    {
        std::lock_guard lock(mutex_);
        holding_ = false;
    }
    changed_.notify_all();
}

bool FakeAudioOutput::waitForStarts(int count, int ms) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return begun_ >= count; });
}

QList<QByteArray> FakeAudioOutput::played() const {
    std::lock_guard lock(mutex_);
    return played_;
}

int FakeAudioOutput::startsBegun() const {
    std::lock_guard lock(mutex_);
    return begun_;
}

int FakeAudioOutput::opens() const {
    std::lock_guard lock(mutex_);
    return opens_;
}

int FakeAudioOutput::closes() const {
    std::lock_guard lock(mutex_);
    return closes_;
}

bool FakeAudioOutput::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

} // namespace platform
