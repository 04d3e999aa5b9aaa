// Fuzz target: any bytes as a part's sound file (".snd"): sounds read by number as a click reads
// them, and each handed to the decoders as playback would (the mixer's own for the formats they
// know, libsndfile for the rest), on SDL's silent driver.
#include "engine/sounds.h"
#include "platform/audio.h"

#include "foundation/bytes.h"

#include <QBuffer>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

bool openOutput() {
    static const std::unique_ptr<platform::AudioOutput> output = [] {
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
    const std::int32_t count =
        size >= std::size_t(SoundHeaderSize) ? bytes::le32s(bytes.constData() + SoundCountOffset) : 0;
    // The first sounds, the last, and numbers just outside.
    for (const std::int32_t k : {0, 1, 2, 3, count - 1, count, count == INT_MAX ? -1 : count + 1, INT_MIN}) {
        const QByteArray sound = ReadSound(file, k);
        if (sound.size() > bytes.size()) __builtin_trap();
        if (!sound.isEmpty() && (k < 1 || k > count)) __builtin_trap();
        if (!sound.isEmpty()) platform::DecodeWithOpenOutput(sound);
    }
    return 0;
}
