// Fuzz target: any bytes as a part's sound file (".snd"): sounds read by number as a click reads
// them, and each handed to the decoders as playback would (the mixer's own for the formats they
// know, libsndfile for the rest), on SDL's silent driver.
#include "engine/sounds.h"
#include "platform/audio.h"

#include "foundation/bytes.h"

#include <QBuffer>

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// No sound of a few kilobytes may make SDL ask for this much: the replay of the corpus catches what
// the fuzzer's own allocation limit caught.
constexpr std::size_t SdlRequestLimit = std::size_t(512) << 20;

void* guardedMalloc(std::size_t n) {
    if (n > SdlRequestLimit) __builtin_trap();
    return std::malloc(n);
}
void* guardedCalloc(std::size_t count, std::size_t n) {
    if (n != 0 && count > SdlRequestLimit / n) __builtin_trap();
    return std::calloc(count, n);
}
void* guardedRealloc(void* p, std::size_t n) {
    if (n > SdlRequestLimit) __builtin_trap();
    return std::realloc(p, n);
}

bool openOutput() {
    static const std::unique_ptr<platform::AudioOutput> output = [] {
        SDL_malloc_func m;
        SDL_calloc_func c;
        SDL_realloc_func r;
        SDL_free_func f;
        SDL_GetMemoryFunctions(&m, &c, &r, &f);
        SDL_SetMemoryFunctions(guardedMalloc, guardedCalloc, guardedRealloc, f);
        qputenv("SDL_AUDIODRIVER", "dummy");
        auto o = platform::MakeSdlAudioOutput();
        if (!o->Open()) __builtin_trap();
        return o;
    }();
    return output != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    openOutput();
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    const qint64 count =
        size >= std::size_t(SoundHeaderSize) ? bytes::le32s(bytes.constData() + SoundCountOffset) : 0;
    // The first sounds, the last, and numbers just outside.
    for (const qint64 n :
         {qint64(0), qint64(1), qint64(2), qint64(3), count - 1, count, count + 1, qint64(INT_MIN)}) {
        const std::int32_t k = std::int32_t(std::clamp<qint64>(n, INT_MIN, INT_MAX));
        const QByteArray sound = ReadSound(file, k);
        if (sound.size() > bytes.size()) __builtin_trap();
        if (!sound.isEmpty() && (k < 1 || k > count)) __builtin_trap();
        if (!sound.isEmpty()) platform::DecodeWithOpenOutput(sound);
    }
    return 0;
}
