// Pronunciations are whole audio files; voices never pass as options.
#include "foundation/bytes.h"
#include "tests/zdata/zdatatest.h"
#include "tools/zdata/sounds.h"

using zdatatest::unhex;

TEST(Sounds, ToneIsACompletePcmWav) {
    // At 22050 samples a second, 100 ms is 2205 samples; at two bytes each after the 44-byte
    // canonical header, that gives 4454 bytes.
    const QByteArray w = zdata::toneWav(440, 100, 22050);
    EXPECT_EQ(w.size(), 44 + 2 * 2205);
    EXPECT_EQ(w.left(4), QByteArray("RIFF"));
    // The RIFF size at offset 4 counts everything after its own eight bytes, so 4454 bytes give
    // 4446.
    EXPECT_EQ(bytes::le32(w.constData() + 4), quint32(w.size() - 8));
    EXPECT_EQ(bytes::le32(w.constData() + 24), 22050u);
    EXPECT_TRUE(zdata::isCompleteAudio(w));
}

TEST(Sounds, IncompleteFilesAreTold) {
    const QByteArray w = zdata::toneWav(440, 100);
    EXPECT_FALSE(zdata::isCompleteAudio(w.left(w.size() - 1)));
    QByteArray open = w;
    // Both the RIFF size and the data size at offset 40 are set to 0xFFFFFFFF, as in a WAV whose
    // length was never filled in.
    bytes::putLe32(open.data() + 4, 0xFFFFFFFF);
    bytes::putLe32(open.data() + 40, 0xFFFFFFFF);
    EXPECT_FALSE(zdata::isCompleteAudio(open));
    EXPECT_EQ(zdata::closeWavSizes(open), w); // a streamed WAV gets its sizes
    EXPECT_FALSE(zdata::isCompleteAudio("RIFF"));
    EXPECT_FALSE(zdata::isCompleteAudio(QByteArray()));
}

TEST(Sounds, OggPagesMustRunToTheEndOfTheStream) {
    // One page: "OggS", version 0, flags, granule, serial, sequence, checksum, 1 segment of 3 bytes.
    auto page = [](quint8 flags) {
        // Flag 0x02 marks the first page of a stream and 0x04 the last one, as in the Ogg page
        // format.
        return QByteArray("OggS") + unhex("00") + QByteArray(1, char(flags)) + QByteArray(20, '\0') +
               unhex("01 03") + "abc";
    };
    EXPECT_TRUE(zdata::isCompleteAudio(page(0x02) + page(0x04)));
    EXPECT_FALSE(zdata::isCompleteAudio(page(0x02)));                           // no end of stream
    // Dropping one byte leaves the last page one byte short of the three bytes its segment table
    // declares.
    EXPECT_FALSE(zdata::isCompleteAudio((page(0x02) + page(0x04)).chopped(1))); // cut short
}

TEST(Sounds, VoiceNames) {
    for (const char* good : {"en", "az", "ru", "en-gb", "en+f3"})
        EXPECT_TRUE(zdata::Speaker::validVoice(good)) << good;
    for (const char* bad : {"", "-x", "--stdout", "en gb", "en;rm", "../x", "ə"})
        EXPECT_FALSE(zdata::Speaker::validVoice(QString::fromUtf8(bad))) << bad;
}

TEST(Sounds, SilenceAroundSpeechIsTrimmed) {
    // 0.5 s of silence, a 0.1 s tone, 0.5 s of silence, at 22050 Hz.
    const QByteArray tone = zdata::toneWav(440, 100);
    // 11025 zero samples at two bytes each make half a second at 22050 Hz.
    const QByteArray quiet(2 * 11025, '\0');
    QByteArray padded = tone.left(44) + quiet + tone.mid(44) + quiet;
    bytes::putLe32(padded.data() + 4, quint32(padded.size() - 8));
    bytes::putLe32(padded.data() + 40, quint32(padded.size() - 44));
    ASSERT_TRUE(zdata::isCompleteAudio(padded));
    const QByteArray trimmed = zdata::trimWavSilence(padded);
    EXPECT_TRUE(zdata::isCompleteAudio(trimmed));
    // The window from 0.09 to 0.2 s fits the 0.1 s tone but cannot also hold either 0.5 s of
    // silence.
    const double seconds = double(trimmed.size() - 44) / (2 * 22050);
    EXPECT_GT(seconds, 0.09);
    EXPECT_LT(seconds, 0.2);
    // A run of 100 samples that starts 400 samples into the tone must still be there unchanged.
    EXPECT_TRUE(trimmed.mid(44).contains(tone.mid(44 + 2 * 400, 200))); // the tone itself is kept
    EXPECT_EQ(zdata::trimWavSilence("not a wav"), QByteArray("not a wav"));
}
