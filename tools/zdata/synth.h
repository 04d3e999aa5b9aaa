#pragma once
// Large synthetic dictionaries for the benchmarks: made-up words drawn from a Zipf-distributed
// vocabulary in a real code page, written straight into a program folder.
#include <QString>
#include <cstdint>

namespace zdata {

struct SynthOptions {
    qint64 entries = 1000;
    int articleBytes = 200; // average article size
    int parts = 1;          // part ids 0 .. parts - 1
    int codePage = 1254;    // of the headwords: 1254 (Azerbaijani Latin), 1251 (Cyrillic) or 1252 (Latin)
    std::uint64_t seed = 1;
    int number = 1; // dictionary number in "groups.dgi"
    QString baseName = QStringLiteral("synth");
    int vocabulary = 40000; // distinct words of the article text
    int translationEvery = 1; // one entry in this many has translation tags (the game asks those)
};

struct SynthStats {
    qint64 entries = 0;
    qint64 articleBytes = 0; // all articles together
    double seconds = 0;      // wall time of the whole write
};

// Writes DICT/<base>.wif and DICT/<base>NNN.wbf into `programDir` (creating DICT and
// DICT/INDEX) and a "groups.dgi" with the built-in descriptors around this dictionary's.
// Each headword line, a style tag every few words, labels, transcription in brackets and
// translations between translation tags. The same options give the same bytes.
bool writeSynthetic(const SynthOptions& options, const QString& programDir, SynthStats* stats,
                    QString* error);

// Writes `count` synthetic dictionaries numbered 1..count into `programDir` ("synth1", "synth2"...,
// odd numbers in 1254 and even ones in 1252, every part switched on) and a "groups.dgi" naming them
// all. Each gets the options of `each` except number, base name, code page and seed.
bool writeSyntheticSet(int count, const SynthOptions& each, const QString& programDir, QString* error);

} // namespace zdata
