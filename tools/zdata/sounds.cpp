/*
 * Makes and checks the sound data of the files. toneWav synthesizes a beep, and isCompleteAudio
 * tells whether a buffer is a whole WAV or Ogg stream. Speaker turns voice and text requests into
 * WAV files by running espeak-ng. It repairs the streamed header sizes with closeWavSizes and then
 * cuts leading and trailing silence with trimWavSilence. Results can be cached on disk under a
 * hash of voice and text. speak runs a batch of requests on several threads that share only an
 * atomic index and the read-only Speaker.
 */
#include "tools/zdata/sounds.h"

#include "foundation/bytes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

namespace zdata {

namespace {

// Compares four bytes; each caller checks first that four bytes are there.
bool tag(const char* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

// The RIFF size must equal the buffer size minus 8, and the chunks are walked with a pad byte
// after each odd-sized chunk. A "fmt " chunk counts only with at least 16 bytes, and data counts
// only after it. The final test tolerates one byte left over, or a missing pad byte after an odd
// last chunk.
bool isCompleteWav(const QByteArray& b) {
    if (b.size() < 44 || !tag(b.constData(), "RIFF") || !tag(b.constData() + 8, "WAVE")) return false;
    if (bytes::le32(b.constData() + 4) != std::uint32_t(b.size() - 8)) return false;
    qsizetype pos = 12;
    bool fmt = false, data = false;
    while (pos + 8 <= b.size()) {
        const std::uint32_t n = bytes::le32(b.constData() + pos + 4);
        if (pos + 8 + qsizetype(n) > b.size()) return false;
        if (tag(b.constData() + pos, "fmt ")) fmt = n >= 16;
        if (tag(b.constData() + pos, "data")) data = fmt; // the format comes first
        pos += 8 + qsizetype(n) + (n & 1);
    }
    return fmt && data && pos >= b.size() - 1;
}

// Walks Ogg pages: a 27-byte header, then a segment table whose length is at byte 26, then a body
// whose size is the sum of those values. The pages must end exactly at the buffer's end, and the
// last one must carry the end-of-stream flag 0x04 in byte 5.
bool isCompleteOgg(const QByteArray& b) {
    qsizetype pos = 0;
    std::uint8_t lastFlags = 0;
    if (b.isEmpty()) return false;
    while (pos < b.size()) {
        if (pos + 27 > b.size() || !tag(b.constData() + pos, "OggS")) return false;
        lastFlags = std::uint8_t(b[pos + 5]);
        const int segments = std::uint8_t(b[pos + 26]);
        if (pos + 27 + segments > b.size()) return false;
        qsizetype body = 0;
        for (int i = 0; i < segments; ++i)
            body += std::uint8_t(b[pos + 27 + i]);
        pos += 27 + segments + body;
    }
    return pos == b.size() && (lastFlags & 0x04);
}

} // namespace

QByteArray toneWav(int hertz, int milliseconds, int sampleRate) {
    // At least one sample: at 22050 Hz a 100 ms tone has 2205 samples, 4410 data bytes and a
    // 4454-byte file.
    const int samples = std::max(1, int(qint64(sampleRate) * milliseconds / 1000));
    QByteArray out(44 + 2 * samples, '\0');
    char* p = out.data();
    std::memcpy(p, "RIFF", 4);
    bytes::putLe32(p + 4, std::uint32_t(out.size() - 8));
    std::memcpy(p + 8, "WAVEfmt ", 8);
    bytes::putLe32(p + 16, 16);
    bytes::putLe16(p + 20, 1); // PCM
    bytes::putLe16(p + 22, 1); // mono
    bytes::putLe32(p + 24, std::uint32_t(sampleRate));
    bytes::putLe32(p + 28, std::uint32_t(sampleRate * 2));
    bytes::putLe16(p + 32, 2);
    bytes::putLe16(p + 34, 16);
    std::memcpy(p + 36, "data", 4);
    bytes::putLe32(p + 40, std::uint32_t(2 * samples));
    const double step = 2.0 * std::numbers::pi * hertz / sampleRate;
    for (int i = 0; i < samples; ++i) {
        // The amplitude rises and falls linearly over the first and last 200 samples, peaking at
        // 12000 of the 32767 range.
        const double fade = std::min({1.0, i / 200.0, (samples - i) / 200.0}); // no clicks at the ends
        bytes::putLe16(p + 44 + 2 * i,
                       std::uint16_t(std::int16_t(std::lround(12000.0 * fade * std::sin(step * i)))));
    }
    return out;
}

bool isCompleteAudio(const QByteArray& b) {
    return isCompleteWav(b) || isCompleteOgg(b);
}

// Anything that is not RIFF/WAVE comes back unchanged. The RIFF size is always rewritten, and the
// data chunk's size becomes everything after its header; chunks before it are skipped by their own
// sizes.
QByteArray closeWavSizes(const QByteArray& in) {
    if (in.size() < 44 || !tag(in.constData(), "RIFF") || !tag(in.constData() + 8, "WAVE")) return in;
    QByteArray b = in;
    bytes::putLe32(b.data() + 4, std::uint32_t(b.size() - 8));
    // Walk to the data chunk; a streaming writer leaves its size open (0 or 0xFFFFFFFF).
    qsizetype pos = 12;
    while (pos + 8 <= b.size()) {
        const std::uint32_t n = bytes::le32(b.constData() + pos + 4);
        if (tag(b.constData() + pos, "data")) {
            const qsizetype rest = b.size() - pos - 8;
            if (qsizetype(n) != rest) bytes::putLe32(b.data() + pos + 4, std::uint32_t(rest));
            break;
        }
        pos += 8 + qsizetype(n) + (n & 1);
    }
    return b;
}

// Works only on a complete 16-bit PCM WAV; anything else is returned as it came. A frame is loud
// when any channel exceeds 300 in magnitude. 10 ms is kept before the first loud frame and 1/12 s
// after the last, so at 22050 Hz that is 220 and 1837 frames. The result gets a fresh 44-byte
// header with the original 16 format bytes, and other chunks are dropped.
QByteArray trimWavSilence(const QByteArray& wav) {
    if (!isCompleteWav(wav)) return wav;
    // Walk the chunks for the format and the samples.
    qsizetype pos = 12, fmt = -1, data = -1;
    std::uint32_t dataSize = 0;
    while (pos + 8 <= wav.size()) {
        const std::uint32_t n = bytes::le32(wav.constData() + pos + 4);
        if (tag(wav.constData() + pos, "fmt ")) fmt = pos + 8;
        if (tag(wav.constData() + pos, "data")) {
            data = pos + 8;
            dataSize = n;
        }
        pos += 8 + qsizetype(n) + (n & 1);
    }
    if (fmt < 0 || data < 0 || bytes::le16(wav.constData() + fmt) != 1 ||
        bytes::le16(wav.constData() + fmt + 14) != 16)
        return wav;
    const int channels = bytes::le16(wav.constData() + fmt + 2);
    const int rate = int(bytes::le32(wav.constData() + fmt + 4));
    if (channels < 1 || rate < 1) return wav;
    const qsizetype frame = 2 * channels, frames = dataSize / frame;
    auto loud = [&](qsizetype f) {
        for (int c = 0; c < channels; ++c)
            if (std::abs(std::int16_t(bytes::le16(wav.constData() + data + f * frame + 2 * c))) > 300)
                return true;
        return false;
    };
    qsizetype first = 0, last = frames - 1;
    while (first < frames && !loud(first))
        ++first;
    while (last > first && !loud(last))
        --last;
    if (first >= frames) return wav; // all silence: leave it
    first = std::max<qsizetype>(0, first - rate / 100);
    last = std::min<qsizetype>(frames - 1, last + rate / 12);
    const QByteArray samples = wav.mid(data + first * frame, (last - first + 1) * frame);
    QByteArray out(44, '\0');
    char* p = out.data();
    std::memcpy(p, "RIFF", 4);
    bytes::putLe32(p + 4, std::uint32_t(36 + samples.size()));
    std::memcpy(p + 8, "WAVEfmt ", 8);
    bytes::putLe32(p + 16, 16);
    std::memcpy(p + 20, wav.constData() + fmt, 16);
    std::memcpy(p + 36, "data", 4);
    bytes::putLe32(p + 40, std::uint32_t(samples.size()));
    return out + samples;
}

// The program is looked up on PATH once; the path is empty when it is not found.
Speaker::Speaker(const QString& cacheDir)
    : program_(QStandardPaths::findExecutable(QStringLiteral("espeak-ng"))), cacheDir_(cacheDir) {}

// The voice is passed as its own argument, so a leading '-' would read as an option. Up to 40
// letters, digits, '-' or '+' are allowed, as in "en-us+f3".
bool Speaker::validVoice(const QString& voice) {
    if (voice.isEmpty() || voice.size() > 40 || voice.startsWith(QLatin1Char('-'))) return false;
    return std::all_of(voice.begin(), voice.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c.isDigit() || c == QLatin1Char('-') ||
               c == QLatin1Char('+');
    });
}

// The cache name is the SHA-1 hex of voice, NUL, text and NUL "wav2". A cached file is used only
// when it is complete audio; otherwise the sound is made again and the cache entry replaced. The
// text goes to the program's stdin as UTF-8 and the WAV comes from its stdout. Starting may take
// 10 s and the run 60 s, after which the process is killed and its stderr reported.
QByteArray Speaker::speakOne(const QString& voice, const QString& text, QString* error) const {
    QString cached;
    if (!cacheDir_.isEmpty()) {
        const QByteArray key = voice.toUtf8() + '\0' + text.toUtf8() + QByteArrayLiteral("\0wav2");
        cached = QDir(cacheDir_).filePath(
            QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex()) + ".wav");
        QFile f(cached);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray wav = f.readAll();
            if (isCompleteAudio(wav)) return wav;
        }
    }
    if (!validVoice(voice)) {
        *error = QStringLiteral("voice \"%1\" is not a voice name").arg(voice);
        return {};
    }
    QProcess p;
    p.setProgram(program_);
    p.setArguments({QStringLiteral("-b"), QStringLiteral("1"), QStringLiteral("-v"), voice,
                    QStringLiteral("--stdin"), QStringLiteral("--stdout")});
    p.start(QIODevice::ReadWrite);
    if (!p.waitForStarted(10000)) {
        *error = QStringLiteral("espeak-ng does not start");
        return {};
    }
    p.write(text.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(1000);
        *error = QStringLiteral("espeak-ng failed on \"%1\" (voice %2): %3")
                     .arg(text, voice, QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        return {};
    }
    // A WAV streamed to stdout leaves its sizes open, so they are closed first: trimWavSilence
    // only trims a complete WAV.
    const QByteArray wav = trimWavSilence(closeWavSizes(p.readAllStandardOutput()));
    if (!isCompleteAudio(wav)) {
        *error = QStringLiteral("espeak-ng gave no complete WAV for \"%1\" (voice %2)").arg(text, voice);
        return {};
    }
    // QSaveFile writes to a temporary file and replaces the cache entry only on commit, so a
    // reader never sees half a file. Failing to cache does not fail the request.
    if (!cached.isEmpty()) {
        QDir().mkpath(cacheDir_);
        QSaveFile f(cached);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(wav);
            f.commit();
        }
    }
    return wav;
}

// Fills each request's wav, or its error. When the program is missing, every request gets the same
// error. The threads take indexes from one atomic counter, so each request is handled by exactly
// one thread and only its own element is written. With 8 or more hardware threads and 3 requests,
// two extra threads run beside the caller.
void Speaker::speak(QVector<Request>& requests) const {
    if (requests.isEmpty()) return;
    if (!available()) {
        for (Request& r : requests)
            r.error = QStringLiteral("espeak-ng is not installed");
        return;
    }
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        for (qsizetype i = next++; i < requests.size(); i = next++)
            requests[i].wav = speakOne(requests[i].voice, requests[i].text, &requests[i].error);
    };
    const int n = int(std::clamp<qsizetype>(std::thread::hardware_concurrency(), 1, 8));
    std::vector<std::thread> threads;
    for (int t = 1; t < std::min<qsizetype>(n, requests.size()); ++t)
        threads.emplace_back(work);
    work();
    for (auto& t : threads)
        t.join();
}

} // namespace zdata
