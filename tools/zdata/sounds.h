#pragma once
// Pronunciations: complete WAV or Ogg files, from files, generated tones or espeak-ng.
#include <QByteArray>
#include <QString>
#include <QVector>

namespace zdata {

// A 16-bit mono PCM WAV file of a sine tone.
QByteArray toneWav(int hertz, int milliseconds, int sampleRate = 22050);
// True when `bytes` is a whole audio file: a RIFF/WAVE file whose sizes match its length and
// that has "fmt " and "data" chunks inside it, or an Ogg stream whose pages run exactly to the end
// and whose last page ends the stream.
bool isCompleteAudio(const QByteArray& bytes);
// A WAV file whose RIFF and data sizes were left open by a streaming writer, with the sizes set
// from the real length; other bytes are returned unchanged.
QByteArray closeWavSizes(const QByteArray& bytes);

// A 16-bit PCM WAV file without the silence before and after the sound (a few milliseconds are
// kept); other files are returned unchanged.
QByteArray trimWavSilence(const QByteArray& wav);

// Speech by espeak-ng, run without a shell (the text goes through standard input).
class Speaker {
public:
    // `cacheDir` keeps every spoken text as a WAV file named after a hash of voice and text;
    // empty for no cache.
    explicit Speaker(const QString& cacheDir = QString());
    // False when espeak-ng is not installed (or was switched off for tests).
    bool available() const { return !program_.isEmpty(); }
    void disable() { program_.clear(); }
    // True when `voice` is a plain voice name (letters, digits, "-", "+"; not starting with "-").
    static bool validVoice(const QString& voice);

    struct Request {
        QString voice, text;
        QByteArray wav; // filled
        QString error;  // filled on failure
    };
    // Speaks every request, several at a time; cached texts are not spoken again.
    void speak(QVector<Request>& requests) const;

private:
    QByteArray speakOne(const QString& voice, const QString& text, QString* error) const;
    QString program_;
    QString cacheDir_;
};

} // namespace zdata
