// Pronunciation sounds: reading them from a part's sound file (also damaged ones), and playing
// them through the SDL2_mixer output on SDL's "disk" driver, whose written samples are checked.
#include "enginefixture.h"

#include "foundation/bytes.h"

#include "engine/snd_thrd.h"
#include "engine/sounds.h"
#include "platform/audio.h"
#include "tests/support/testsupport.h"
#include "tools/zdata/faults.h"
#include "tools/zdata/sounds.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

using namespace enginetest;

namespace {

// Part 0 has three tones as sounds 1..3; part 1 has no sound file.
const QByteArray WithSounds = R"(
%dictionary
number = 1
base = vcl_ea
codepage = 1250

%part 0
caption = Əsas
sound 1 = tone:440:300
sound 2 = tone:880:100
sound 3 = tone:660:50
@ apple
{s5}apple {snd 1}{snd 2}{snd 3}

%part 1
caption = Əlavə
@ pear
{s5}pear
)";

QByteArray tone(int k) {
    switch (k) {
    case 1:
        return zdata::toneWav(440, 300);
    case 2:
        return zdata::toneWav(880, 100);
    case 3:
        return zdata::toneWav(660, 50);
    default:
        return {};
    }
}

struct SoundFolder {
    ProgramFolder folder;
    std::unique_ptr<Vocabulary> v;
    SoundFolder() {
        folder.addDictionary(WithSounds);
        folder.writeGroups();
        v = startEngine(folder);
    }
    QString soundFile() const { return folder.dict() + QStringLiteral("vcl_ea000.snd"); }
    QByteArray load(int k, int partId = 0, int d = 1) const { return LoadSound(*v, d, partId, k); }
};

// ---- Reading sounds --------------------------------------------------------------------------

TEST(LoadSound, GivesTheDescrambledSoundOfEachNumber) {
    SoundFolder f;
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(f.load(k), tone(k));
    }
}

TEST(LoadSound, NothingForNumbersOutsideTheFileOrMissingFiles) {
    SoundFolder f;
    struct Case {
        const char* what;
        int d, partId, k;
    } cases[] = {
        {"k = 0", 1, 0, 0},
        {"k above the count", 1, 0, 4},
        {"negative k", 1, 0, -1},
        {"smallest k", 1, 0, INT_MIN},
        {"largest k", 1, 0, INT_MAX},
        {"part without a sound file", 1, 1, 1},
        {"part that does not exist", 1, 7, 1},
        {"dictionary not installed", 3, 0, 1},
        {"dictionary number 0", 0, 0, 1},
        {"dictionary number 11", 11, 0, 1},
        {"part id above 255", 1, 256, 1},
        {"negative part id", 1, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(f.load(c.k, c.partId, c.d).isEmpty());
    }
}

TEST(LoadSound, FindsTheFileWhateverTheCaseOfItsName) {
    SoundFolder f;
    ASSERT_TRUE(QFile::rename(f.soundFile(), f.folder.dict() + QStringLiteral("VCL_EA000.SND")));
    EXPECT_EQ(f.load(2), tone(2));
}

TEST(LoadSound, DamagedFilesGiveNothingForWhatTheyDamage) {
    using namespace zdata::faults;
    constexpr qint64 count = SoundCountOffset;
    auto entry = [](int k, int field) {
        return qint64(SoundHeaderSize) + SoundIndexEntrySize * (k - 1) + field;
    };
    const qint64 size1 = tone(1).size(), size2 = tone(2).size(), size3 = tone(3).size();
    const qint64 fileSize = SoundHeaderSize + 3 * SoundIndexEntrySize + size1 + size2 + size3;
    struct Case {
        const char* what;
        std::function<bool(const QString&)> damage;
        std::vector<std::pair<int, int>> expect; // sound number -> the tone it gives (0: nothing)
    } cases[] = {
        {"untouched: the last sound ends at the end of the file",
         [](const QString&) { return true; },
         {{1, 1}, {2, 2}, {3, 3}}},
        {"count 0", [&](const QString& p) { return patch32(p, count, 0); }, {{1, 0}}},
        {"negative count",
         [&](const QString& p) { return patch32(p, count, 0xFFFFFFFFu); },
         {{1, 0}, {3, 0}}},
        // With 32-bit sums the sound positions would wrap around into the file.
        {"count far above the index in the file",
         [&](const QString& p) { return patch32(p, count, 0x7FFFFFFF); },
         {{1, 0}, {3, 0}, {INT_MAX, 0}}},
        {"count of 0x20000000 entries: 8 x count wraps 32 bits to 0",
         [&](const QString& p) { return patch32(p, count, 0x20000000); },
         {{1, 0}, {2, 0}}},
        {"length 0",
         [&](const QString& p) { return patch32(p, entry(2, 4), 0, true); },
         {{1, 1}, {2, 0}, {3, 3}}},
        {"negative length",
         [&](const QString& p) { return patch32(p, entry(2, 4), 0xFFFFFFFFu, true); },
         {{2, 0}, {3, 3}}},
        {"length one byte past the end",
         [&](const QString& p) { return patch32(p, entry(3, 4), std::uint32_t(size3 + 1), true); },
         {{3, 0}}},
        {"length 2 GB",
         [&](const QString& p) { return patch32(p, entry(1, 4), 0x7FFFFFFF, true); },
         {{1, 0}, {2, 2}}},
        {"offset past the end",
         [&](const QString& p) { return patch32(p, entry(1, 0), 0x7FFFFFFF, true); },
         {{1, 0}}},
        {"offset before the start of the file",
         [&](const QString& p) { return patch32(p, entry(1, 0), 0x80000000u, true); },
         {{1, 0}, {2, 2}}},
        {"header cut short", [&](const QString& p) { return truncateFile(p, 100); }, {{1, 0}}},
        {"index cut short", [&](const QString& p) { return truncateFile(p, entry(2, 3)); }, {{1, 0}, {2, 0}}},
        {"last sound cut short",
         [&](const QString& p) { return truncateFile(p, fileSize - 1); },
         {{1, 1}, {2, 2}, {3, 0}}},
        {"empty file", [&](const QString& p) { return truncateFile(p, 0); }, {{1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundFolder f;
        ASSERT_EQ(QFileInfo(f.soundFile()).size(), fileSize);
        ASSERT_TRUE(c.damage(f.soundFile()));
        for (auto [k, expected] : c.expect) {
            SCOPED_TRACE(k);
            EXPECT_EQ(f.load(k), tone(expected));
        }
    }
}

// A sound file that the buttons of its part could not play from is named when the part loads,
// with the other files of the dictionary that cannot be used; a part without sounds has none.
TEST(LoadSound, ASoundFileThatCannotBeReadIsNamedWhenItsPartLoads) {
    using namespace zdata::faults;
    struct Case {
        const char* what;
        std::function<bool(const QString&)> damage;
        bool named;
        bool unreadable = false;
    } cases[] = {
        {"untouched", [](const QString&) { return true; }, false},
        {"missing", [](const QString& p) { return QFile::remove(p); }, false},
        {"a folder in its place", [](const QString& p) { return QFile::remove(p) && QDir().mkpath(p); },
         true},
        {"unreadable", [](const QString&) { return true; }, true, true},
        {"empty", [](const QString& p) { return truncateFile(p, 0); }, true},
        {"header cut short", [](const QString& p) { return truncateFile(p, SoundHeaderSize - 1); }, true},
        {"index cut short",
         [](const QString& p) { return truncateFile(p, SoundHeaderSize + 2 * SoundIndexEntrySize); }, true},
        {"negative count", [](const QString& p) { return patch32(p, SoundCountOffset, 0xFFFFFFFFu); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundFolder f;
        ASSERT_TRUE(c.damage(f.soundFile()));
        std::optional<testsupport::Unreadable> locked;
        if (c.unreadable) locked.emplace(f.soundFile());
        testsupport::LoggedWarnings warnings;
        f.v->LoadDictionary(1, BitSet256::of({0, 1}));
        EXPECT_EQ(f.v->UnreadableFiles(1), c.named ? QStringList{f.soundFile()} : QStringList{});
        EXPECT_EQ(warnings.lines().filter(f.soundFile()).size(), c.named ? 1 : 0)
            << warnings.lines().join('\n').toStdString();
        // The part switched off: its sounds are not needed.
        f.v->LoadDictionary(1, BitSet256::of({1}));
        EXPECT_TRUE(f.v->UnreadableFiles(1).isEmpty());
    }
}

TEST(ReadSound, ReadsFromAnyDevice) {
    QByteArray file = zdata::soundFile({tone(3), QByteArray("x")});
    QBuffer buffer(&file);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_EQ(ReadSound(buffer, 1), tone(3));
    EXPECT_EQ(ReadSound(buffer, 2), QByteArray("x"));
    EXPECT_TRUE(ReadSound(buffer, 3).isEmpty());
}

// ---- Playing through the disk driver ---------------------------------------------------------

// What the disk driver wrote: 16-bit stereo frames at 44100 Hz. The tone is where the left
// channel exceeds an eighth of its peak; its pitch comes from the zero crossings inside it.
struct Written {
    int frames = 0;
    int peak = 0;
    int toneFrames = 0;
    double hertz = 0;
};

Written analyse(const QByteArray& raw) {
    Written w;
    const auto* s = reinterpret_cast<const qint16*>(raw.constData());
    w.frames = int(raw.size() / 4);
    for (int i = 0; i < w.frames; ++i)
        w.peak = std::max(w.peak, std::abs(int(s[2 * i])));
    if (w.peak == 0) return w;
    const int threshold = w.peak / 8;
    int first = -1, last = -1;
    for (int i = 0; i < w.frames; ++i)
        if (std::abs(int(s[2 * i])) > threshold) {
            if (first < 0) first = i;
            last = i;
        }
    w.toneFrames = last - first + 1;
    int sign = 0, crossings = 0;
    for (int i = first; i <= last; ++i) {
        const int x = s[2 * i];
        const int now = x > threshold / 4 ? 1 : x < -threshold / 4 ? -1 : 0;
        if (now != 0 && sign != 0 && now != sign) ++crossings;
        if (now != 0) sign = now;
    }
    w.hertz = crossings / 2.0 / (w.toneFrames / double(platform::AudioFrequency));
    return w;
}

// A file of a sine tone written by libsndfile in the given format.
QByteArray sndfileTone(int format, int rate, int hertz, int ms) {
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + QStringLiteral("/tone")).toLocal8Bit();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE* sf = sf_open(path.constData(), SFM_WRITE, &info);
    if (!sf) return {};
    std::vector<short> samples(size_t(rate) * ms / 1000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            short(std::lround(12000.0 * std::sin(2.0 * std::numbers::pi * hertz * double(i) / rate)));
    sf_write_short(sf, samples.data(), sf_count_t(samples.size()));
    sf_close(sf);
    QFile f(QString::fromLocal8Bit(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A WAV file holding MPEG layer III data (format tag 0x55), as some recorders write them.
QByteArray mp3InWav(const QByteArray& mp3, int rate, int frames) {
    QByteArray fmt(30, '\0');
    char* f = fmt.data();
    bytes::putLe16(f, 0x55);
    bytes::putLe16(f + 2, 1);
    bytes::putLe32(f + 4, std::uint32_t(rate));
    bytes::putLe32(f + 8, 4000);  // average bytes per second
    bytes::putLe16(f + 12, 1);    // block align
    bytes::putLe16(f + 14, 0);    // bits per sample
    bytes::putLe16(f + 16, 12);   // extra bytes
    bytes::putLe16(f + 18, 1);    // MPEGLAYER3_ID_MPEG
    bytes::putLe32(f + 20, 2);    // padding off
    bytes::putLe16(f + 24, 209);  // block size
    bytes::putLe16(f + 26, 1);    // frames per block
    bytes::putLe16(f + 28, 1393); // codec delay
    QByteArray fact(4, '\0');
    bytes::putLe32(fact.data(), std::uint32_t(frames));
    auto chunk = [](const char* id, const QByteArray& body) {
        QByteArray c(id, 4);
        c.append(4, '\0');
        bytes::putLe32(c.data() + 4, std::uint32_t(body.size()));
        c += body;
        if (body.size() & 1) c.append('\0');
        return c;
    };
    QByteArray wav = "RIFF0000WAVE" + chunk("fmt ", fmt) + chunk("fact", fact) + chunk("data", mp3);
    bytes::putLe32(wav.data() + 4, std::uint32_t(wav.size() - 8));
    return wav;
}

// True when SDL's own WAV reader refuses the bytes, so that only the fallback can play them.
bool sdlRefusesWav(const QByteArray& wav) {
    SDL_AudioSpec spec{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(wav.constData(), int(wav.size())), 1, &spec, &buffer, &length))
        return true;
    SDL_FreeWAV(buffer);
    return false;
}

template <class Pred> bool waitFor(Pred pred, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class DiskAudio : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", output().toLocal8Bit());
        ASSERT_TRUE(StartAudio()) << SDL_GetError();
        ASSERT_NE(AudioInForce(), nullptr);
    }
    void TearDown() override { StopAudio(); }

    QString output() const { return dir_.path() + QStringLiteral("/out.raw"); }
    platform::AudioOutput& audio() { return *AudioInForce(); }

    // Starts a sound the way a click does, waits until it has played, closes the output and
    // returns what the driver wrote.
    Written playThroughThread(const QByteArray& sound) {
        auto* thread = new TSoundThread();
        thread->Sound = sound;
        thread->start();
        thread->wait();
        delete thread;
        EXPECT_TRUE(waitFor([&] { return audio().ActiveSounds() == 0; }));
        StopAudio();
        QFile f(output());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return analyse(f.readAll());
    }

    QTemporaryDir dir_;
};

TEST_F(DiskAudio, OpensAt44100HzWithoutTakingTheProcessSignals) {
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1);
    EXPECT_EQ(frequency, 44100);
    EXPECT_EQ(format, AUDIO_S16SYS);
    EXPECT_EQ(channels, 2);
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_NO_SIGNAL_HANDLERS), "1");
    // The program's own handlers of SIGINT and SIGTERM stay in place.
    StopAudio();
    struct sigaction ours {};
    ours.sa_handler = [](int) {};
    struct sigaction saved[2]{};
    sigaction(SIGINT, &ours, &saved[0]);
    sigaction(SIGTERM, &ours, &saved[1]);
    ASSERT_TRUE(StartAudio());
    for (int sig : {SIGINT, SIGTERM}) {
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        EXPECT_EQ(now.sa_handler, ours.sa_handler) << sig;
    }
    StopAudio();
    sigaction(SIGINT, &saved[0], nullptr);
    sigaction(SIGTERM, &saved[1], nullptr);
}

TEST_F(DiskAudio, PlaysToneFilesAtTheirLengthAndPitch) {
    const QByteArray mp3 = sndfileTone(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050, 660, 300);
    struct Case {
        const char* what;
        QByteArray file;
        int hertz, ms;
        bool onlyFallback; // SDL's WAV reader refuses it
    };
    const Case cases[] = {
        {"16-bit PCM WAV", zdata::toneWav(440, 300), 440, 300, false},
        {"GSM 6.10 in WAV", sndfileTone(SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000, 440, 300), 440, 300, true},
        {"MPEG layer III in WAV", mp3InWav(mp3, 22050, 6615), 660, 300, true},
        {"MPEG-2 layer III", mp3, 660, 300, false},
        {"AIFF", sndfileTone(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 11025, 550, 200), 550, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.isEmpty());
        if (c.onlyFallback) {
            EXPECT_TRUE(sdlRefusesWav(c.file));
        }
        if (!AudioInForce()) {
            QFile::remove(output());
            ASSERT_TRUE(StartAudio());
        }
        const Written w = playThroughThread(c.file);
        const double expectedFrames = c.ms * 44.1;
        // The data writer's tones fade in and out over 9 ms, part of which lies below the threshold.
        EXPECT_NEAR(w.toneFrames, expectedFrames, expectedFrames * 0.02);
        EXPECT_NEAR(w.hertz, c.hertz, c.hertz * 0.02);
        EXPECT_GT(w.frames, w.toneFrames);
    }
}

TEST_F(DiskAudio, ReleasesASoundOnceItHasPlayed) {
    ASSERT_TRUE(audio().Play(zdata::toneWav(440, 1500)));
    EXPECT_EQ(audio().ActiveSounds(), 1);
    EXPECT_TRUE(waitFor([&] { return audio().ActiveSounds() == 0; }));
    // The output stays open and plays on.
    ASSERT_TRUE(audio().Play(zdata::toneWav(440, 20)));
    EXPECT_TRUE(waitFor([&] { return audio().ActiveSounds() == 0; }));
}

TEST_F(DiskAudio, PlaysMoreSoundsAtOnceThanItHadChannels) {
    // Long sounds at the output's own rate: cheap to decode, still playing when the last starts.
    const QByteArray sound = zdata::toneWav(440, 8000, platform::AudioFrequency);
    const int channels = Mix_AllocateChannels(-1);
    const int sounds = 2 * channels + 1;
    for (int i = 0; i < sounds; ++i)
        ASSERT_TRUE(audio().Play(sound)) << i;
    // The channels grow only when every one of them is busy.
    EXPECT_GT(Mix_AllocateChannels(-1), channels);
    EXPECT_LE(audio().ActiveSounds(), sounds);
    StopAudio(); // frees the sounds still playing
}

TEST_F(DiskAudio, StopsSoundsStillPlayingWhenClosed) {
    ASSERT_TRUE(audio().Play(zdata::toneWav(440, 5000)));
    StopAudio(); // frees what still plays; the sanitizers check that nothing is lost or used after
    EXPECT_EQ(AudioInForce(), nullptr);
}

TEST_F(DiskAudio, RefusesWhatNoDecoderTakes) {
    QByteArray cut = zdata::toneWav(440, 100);
    cut.truncate(30);
    const QByteArray files[] = {
        QByteArray(),
        QByteArray("not a sound at all, just some text bytes"),
        QByteArray("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14), // a MIDI header: never handed to a synthesizer
        QByteArray(2000, '\x55'),
        cut,
    };
    for (const QByteArray& file : files) {
        SCOPED_TRACE(file.left(8).toHex().toStdString());
        EXPECT_FALSE(audio().Play(file));
        EXPECT_EQ(audio().ActiveSounds(), 0);
    }
}

namespace {
// The largest block SDL asked for while these functions were installed; more than 64 MB is refused.
std::atomic<std::size_t> largestSdlRequest{0};
constexpr std::size_t SdlRequestLimit = std::size_t(64) << 20;
bool noteSdlRequest(std::size_t n) {
    std::size_t seen = largestSdlRequest.load();
    while (n > seen && !largestSdlRequest.compare_exchange_weak(seen, n)) {
    }
    return n <= SdlRequestLimit;
}
void* countingMalloc(std::size_t n) {
    return noteSdlRequest(n) ? std::malloc(n) : nullptr;
}
void* countingCalloc(std::size_t count, std::size_t n) {
    return noteSdlRequest(count * n) ? std::calloc(count, n) : nullptr;
}
void* countingRealloc(void* p, std::size_t n) {
    return noteSdlRequest(n) ? std::realloc(p, n) : nullptr;
}
} // namespace

// Found by the sound fuzz target: a WAV of a few hundred bytes whose data chunk claims 3.5 GB made
// the mixer's reader allocate 3.5 GB. A file whose sizes claim more than it holds (cut short, or
// sizes a streaming writer left open) plays what it holds, and nothing is allocated for the rest.
TEST_F(DiskAudio, AWavThatClaimsMoreThanItHoldsPlaysWhatItHolds) {
    const QByteArray tone = zdata::toneWav(440, 300);
    const qsizetype data = tone.indexOf("data");
    ASSERT_GT(data, 0);
    QByteArray claiming = tone;
    bytes::putLe32(claiming.data() + 4, 0xD5000000u);
    bytes::putLe32(claiming.data() + data + 4, 0xD5000000u);
    QByteArray open = tone; // as a streaming writer leaves it
    bytes::putLe32(open.data() + 4, 0xFFFFFFFFu);
    bytes::putLe32(open.data() + data + 4, 0xFFFFFFFFu);

    for (const QByteArray& file : {claiming, open}) {
        SCOPED_TRACE(file.mid(data + 4, 4).toHex().toStdString());
        if (!AudioInForce()) {
            QFile::remove(output());
            ASSERT_TRUE(StartAudio());
        }
        SDL_malloc_func m;
        SDL_calloc_func c;
        SDL_realloc_func r;
        SDL_free_func f;
        SDL_GetMemoryFunctions(&m, &c, &r, &f);
        largestSdlRequest = 0;
        SDL_SetMemoryFunctions(countingMalloc, countingCalloc, countingRealloc, f);
        const Written w = playThroughThread(file);
        SDL_SetMemoryFunctions(m, c, r, f);
        EXPECT_LT(largestSdlRequest.load(), std::size_t(1) << 20);
        EXPECT_NEAR(w.toneFrames, 300 * 44.1, 300 * 44.1 * 0.02);
    }
}

// ---- The fallback decoder alone --------------------------------------------------------------

TEST(DecodeToPcmWav, GivesA16BitWavAtTheFilesRate) {
    const QByteArray gsm = sndfileTone(SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000, 440, 300);
    const QByteArray wav = platform::DecodeToPcmWav(gsm);
    ASSERT_GE(wav.size(), 44);
    EXPECT_TRUE(zdata::isCompleteAudio(wav));
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 1);     // mono
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 8000u); // rate
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 34), 16);    // bits
    // 300 ms at 8000 Hz, padded to whole blocks of 320 samples.
    EXPECT_EQ((wav.size() - 44) / 2, 2560);
    for (const QByteArray& bad : {QByteArray(), QByteArray("RIFF"), QByteArray(500, '\0')}) {
        EXPECT_TRUE(platform::DecodeToPcmWav(bad).isEmpty());
    }
}

// ---- Start-up and shut-down with the fake output ----------------------------------------------

TEST(SoundThread, StopAudioWaitsForAStartInFlight) {
    auto fake = std::make_shared<platform::FakeAudioOutput>();
    ASSERT_TRUE(StartAudio(fake));
    EXPECT_EQ(fake->opens(), 1);
    fake->holdStarts();
    auto* thread = new TSoundThread();
    thread->DeleteWhenEnded();
    thread->Sound = "bytes";
    thread->start();
    ASSERT_TRUE(fake->waitForStarts(1, 5000));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        fake->releaseStarts();
    });
    StopAudio(); // also deletes the ended thread, whose deferred deletion never runs here
    releaser.join();
    EXPECT_EQ(fake->played(), QList<QByteArray>{"bytes"}); // played before the output closed
    EXPECT_EQ(fake->closes(), 1);
    EXPECT_EQ(AudioInForce(), nullptr);
}

TEST(SoundThread, PlaysNothingWithoutAnOutput) {
    auto fake = std::make_shared<platform::FakeAudioOutput>();
    fake->openResult = false;
    EXPECT_FALSE(StartAudio(fake));
    EXPECT_EQ(AudioInForce(), nullptr);
    TSoundThread thread;
    thread.Sound = "bytes";
    thread.start();
    thread.wait();
    EXPECT_EQ(fake->startsBegun(), 0);
    StopAudio();
}

} // namespace
