#pragma once
// Sound output: complete audio files held in memory, decoded and played fire-and-forget.
// The Linux output is SDL2_mixer at 44100 Hz; libsndfile decodes what the mixer refuses (GSM or
// MP3 inside WAV, AIFF, AU...). Tests use the in-memory fake or SDL's "disk" driver.
#include <QByteArray>
#include <QList>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Opens the default output device. False when no device can be opened.
    virtual bool Open() = 0;
    // Decodes a complete audio file and starts playing it; returns as soon as it plays. The
    // decoded samples are released when the sound has played to its end. False when the output
    // is not open or the bytes are no audio file it can decode. Safe from any thread.
    virtual bool Play(const QByteArray& file) = 0;
    // Sounds started and not yet played to their end (their samples are still held).
    virtual int ActiveSounds() const = 0;
    // Stops every sound, releases their samples and closes the device. Called once no Play runs.
    virtual void Close() = 0;
};

inline constexpr int AudioFrequency = 44100;

// The SDL2_mixer output. Only one can be open in a process.
std::unique_ptr<AudioOutput> MakeSdlAudioOutput();

// Decodes a complete audio file as Play does (the mixer's own decoders for the formats they know,
// else libsndfile) and frees the samples at once, playing nothing; false when nothing decodes it or
// no SDL2_mixer output is open. Safe from any thread.
bool DecodeWithOpenOutput(const QByteArray& file);

// libsndfile's decoding of a complete audio file into a 16-bit PCM WAV file at the file's own rate
// and channel count; empty when libsndfile cannot decode it or it would exceed MaxDecodedBytes.
QByteArray DecodeToPcmWav(const QByteArray& file);
inline constexpr qint64 MaxDecodedBytes = qint64(256) << 20;

// An output that keeps what it is asked to play. With holdStarts() a Play waits until
// releaseStarts(), so tests can act while a start is in flight.
class FakeAudioOutput final : public AudioOutput {
public:
    bool Open() override;
    bool Play(const QByteArray& file) override;
    int ActiveSounds() const override;
    void Close() override;

    void holdStarts();
    void releaseStarts();
    // Waits (at most `ms`) until `count` Play calls have begun; false on time-out.
    bool waitForStarts(int count, int ms);
    QList<QByteArray> played() const;
    int startsBegun() const;
    int opens() const;
    int closes() const;
    bool isOpen() const;

    bool openResult = true; // what Open gives

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool holding_ = false;
    int begun_ = 0;
    int opens_ = 0;
    int closes_ = 0;
    QList<QByteArray> played_;
};

} // namespace platform
