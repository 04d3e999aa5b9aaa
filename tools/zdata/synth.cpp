/*
 * Generates a dictionary of chosen size and code page from random data and writes it into a
 * program directory. writeSynthetic checks the options and builds unique headwords from syllables,
 * each with an upper-case lookup key. It sorts the entries into word-index order by collation rank
 * and gives each to a random part. It then streams one word-index record per entry into the .wif
 * file and each generated article into its part file, both through Sink, and finally writes
 * groups.dgi with the descriptors. Every random choice comes from one splitmix64 Rng seeded from
 * the options, so the same options give the same files.
 */
#include "tools/zdata/synth.h"

#include "foundation/AlphaCnv.h"
#include "foundation/bytes.h"
#include "foundation/password.h"
#include "tools/zdata/collation.h"
#include "tools/zdata/formats.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace zdata {

namespace {

// splitmix64: small, fast and the same on every machine.
struct Rng {
    // The whole generator state. Each next() first adds the constant to it, so any seed gives a
    // usable sequence.
    std::uint64_t s;
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Takes the top 32 bits as a fraction of 2^32 and scales it to n without division. With those
    // bits at 0x80000000, below(5) is 0x80000000*5 >> 32 = 2. For n of 1 or more the result is in
    // 0..n-1.
    std::uint32_t below(std::uint32_t n) { return std::uint32_t((next() >> 32) * n >> 32); }
    // The top 53 bits divided by 2^53 give a double in [0, 1), exact in a double's mantissa.
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
};

// Letters of one code page, as bytes: consonants and vowels alternate, so a word splits into
// its syllables one way only.
struct Alphabet {
    std::string consonants, vowels;
    int headStyle, textStyle, labelStyle, exampleStyle;
};

// Each case returns consonants, vowels and four style numbers. The default string is split after
// "\xE7" because a hex escape would otherwise take in the 'd' that follows. Any code page other
// than 1251 and 1252 gets the default letters.
Alphabet alphabetFor(int codePage) {
    switch (codePage) {
    case 1251:
        return {"\xE1\xE2\xE3\xE4\xE6\xE7\xEA\xEB\xEC\xED\xEF\xF0\xF1\xF2\xF4\xF5\xF6\xF7\xF8\xF9",
                "\xE0\xE5\xE8\xEE\xF3\xFB\xFD\xFE\xFF",
                18,
                11,
                12,
                16};
    case 1252:
        return {"bcdfghjklmnprstvwz", "aeiou\xE9\xFC", 5, 0, 4, 1};
    default:
        return {"bc\xE7"
                "dfg\xF0hxjkqlmnprs\xFEtvyz",
                "a\xFDoue\xE6i\xF6\xFC",
                10,
                2,
                7,
                9};
    }
}

// Translations use different letters: 1254 sources get the 1251 set, and every other code page
// gets the default set that 1254 uses.
int translationCodePage(int codePage) {
    return codePage == 1254 ? 1251 : 1254;
}

// A fixed list of random words packed into one string, plus a cumulative Zipf distribution, so
// that low-numbered words are drawn most often.
struct Vocabulary {
    std::string pool;
    std::vector<std::uint32_t> start; // word w is pool[start[w] .. start[w + 1])
    std::vector<double> cdf;          // Zipf, exponent 1

    Vocabulary(const Alphabet& a, int size, Rng& rng) {
        start.reserve(size_t(size) + 1);
        for (int r = 0; r < size; ++r) {
            start.push_back(std::uint32_t(pool.size()));
            // Frequent words are short.
            const int syllables = 1 + (r > 40) + (r > 1500) + int(rng.below(r > 8000 ? 3 : 2));
            // Syllables per word number: 0..40 get 1 or 2, 41..1500 get 2 or 3, 1501..8000 get 3
            // or 4, and later words 3 to 5. One word in three on average also gets a closing
            // consonant.
            for (int s = 0; s < syllables; ++s) {
                pool += a.consonants[rng.below(std::uint32_t(a.consonants.size()))];
                pool += a.vowels[rng.below(std::uint32_t(a.vowels.size()))];
            }
            if (rng.below(3) == 0) pool += a.consonants[rng.below(std::uint32_t(a.consonants.size()))];
        }
        // The extra end offset lets start[w + 1] - start[w] give the length of the last word too.
        start.push_back(std::uint32_t(pool.size()));
        cdf.resize(size_t(size));
        double sum = 0;
        // cdf[r] is the running sum of 1/(r+1), then divided by the total. With 100 words the
        // total is about 5.19, so word 0 is drawn about 19% of the time, and the last value is 1.
        for (int r = 0; r < size; ++r)
            cdf[size_t(r)] = (sum += 1.0 / (r + 1));
        for (double& c : cdf)
            c /= sum;
    }

    void append(std::string& out, Rng& rng) const {
        // Takes the first word whose cumulative share reaches the uniform draw. The min covers the
        // case where rounding leaves the last cdf value just under the draw and lower_bound
        // returns end().
        const auto it = std::lower_bound(cdf.begin(), cdf.end(), rng.unit());
        const size_t w = std::min<size_t>(size_t(it - cdf.begin()), cdf.size() - 1);
        out.append(pool, start[w], start[w + 1] - start[w]);
    }
};

// Every tag is four bytes written inline into the article: 0x01, then the kind and two arguments.
void tag(std::string& out, std::uint8_t kind, std::uint8_t a, std::uint8_t b) {
    out += '\x01';
    out += char(kind);
    out += char(a);
    out += char(b);
}

// Transcription symbols: letters and the single-byte IPA signs of the transcription encoding.
constexpr char kTranscription[] = "bdfgklmnprstvwzaeiou\xAB"
                                  "AIEQSNT\xF9";

// Builds one article at a time into the caller's string: the headword in the head style, a
// bracketed transcription, then senses until the size reaches the target. It holds references to
// the alphabet and both vocabularies, so those must outlive it.
class ArticleMaker {
public:
    ArticleMaker(const Alphabet& head, const Vocabulary& text, const Vocabulary& translations,
                 int translationStyle)
        : a_(head), text_(text), tr_(translations), trStyle_(translationStyle) {}

    // `translated`: the senses' translations stand between translation tags.
    void make(std::string& out, const char* headword, int headwordLength, int target, bool translated,
              Rng& rng) const {
        // The string is reused from entry to entry, so it is cleared here rather than replaced.
        out.clear();
        tag(out, 1, std::uint8_t(a_.headStyle), 255);
        out.append(headword, size_t(headwordLength));
        out += ' ';
        tag(out, 1, 3, 255);
        out += "['";
        // Writes three to eight symbols; subtracting one from sizeof keeps the terminating NUL out
        // of the draw.
        for (int i = 3 + int(rng.below(6)); i > 0; --i)
            out += kTranscription[rng.below(sizeof kTranscription - 1)];
        out += ']';
        static const char* labels[] = {"n. ", "v. ", "adj. ", "adv. ", "prep. "};
        // Word counts shrink with what is left of the target, so articles end near their size.
        auto words = [&](int most) {
            // About nine bytes per word is assumed. With target 600 and 510 bytes written, left is
            // 10, so at most 10 words. Once the target is passed, left is zero or less, and one
            // word is still written.
            const int left = (target - int(out.size())) / 9;
            return std::max(1, std::min(most, left));
        };
        int sense = 0;
        // Each pass adds one sense. The string only grows, so the loop ends. Senses after the
        // first get a number, starting with "2. ".
        while (int(out.size()) < target) {
            out += "\r\n";
            tag(out, 2, 1, 0);
            tag(out, 1, std::uint8_t(a_.labelStyle), 255);
            if (++sense > 1) {
                out += std::to_string(sense);
                out += ". ";
            }
            out += labels[rng.below(5)];
            tag(out, 1, std::uint8_t(trStyle_), 255);
            // When `translated` is set, this sense's translations sit between a kind-5 tag and a
            // kind-6 tag.
            if (translated) tag(out, 5, 1, 255);
            for (int w = words(1 + int(rng.below(5))); w > 0; --w) {
                tr_.append(out, rng);
                if (w > 1) out += rng.below(3) == 0 ? "; " : ", ";
            }
            if (translated) tag(out, 6, 1, 255);
            // One sense in three gets a note in parentheses, and only while at least 20 bytes of
            // the target remain.
            if (rng.below(3) == 0 && int(out.size()) + 20 < target) {
                out += " (";
                for (int w = words(1 + int(rng.below(3))); w > 0; --w) {
                    tr_.append(out, rng);
                    if (w > 1) out += ' ';
                }
                out += ')';
            }
            // With fewer than 30 bytes left to the target, the sense ends without an example.
            if (int(out.size()) + 30 >= target) break;
            out += "\r\n";
            tag(out, 2, 2, 0);
            // An example: a style tag every few words.
            int style = a_.exampleStyle;
            tag(out, 1, std::uint8_t(style), 255);
            // Example words switch between the example and text styles, with a new style tag after
            // about one word in four.
            for (int w = words(4 + int(rng.below(8))); w > 0; --w) {
                text_.append(out, rng);
                if (w > 1 && rng.below(4) == 0) {
                    style = style == a_.exampleStyle ? a_.textStyle : a_.exampleStyle;
                    out += ' ';
                    tag(out, 1, std::uint8_t(style), 255);
                } else if (w > 1) {
                    out += ' ';
                }
            }
            // The example's translation follows a dash, in the translation style.
            out += " - ";
            tag(out, 1, std::uint8_t(trStyle_), 255);
            for (int w = words(3 + int(rng.below(6))); w > 0; --w) {
                tr_.append(out, rng);
                if (w > 1) out += ' ';
            }
        }
    }

private:
    const Alphabet& a_;
    const Vocabulary& text_;
    const Vocabulary& tr_;
    int trStyle_;
};

// Buffered, scrambled output into a file written whole.
class Sink {
public:
    explicit Sink(const QString& path) : f_(path) {}
    bool open() { return f_.open(QIODevice::WriteOnly); }
    // raw writes straight to the file while scrambled bytes wait in buf_. raw must therefore be
    // used only before any scrambled data, as for the headers, or the bytes would land in the file
    // out of call order.
    void raw(const QByteArray& b) { f_.write(b); }
    void scrambled(const char* p, size_t n) {
        buf_.append(p, n);
        // The buffer is flushed once it holds 8 MiB, so memory stays bounded however large the
        // file grows.
        if (buf_.size() >= (8u << 20)) flush();
    }
    // Flushes what remains, then renames the temporary file over the target. A Sink that is never
    // committed leaves the old file in place.
    bool commit(QString* error) {
        flush();
        if (f_.commit()) return true;
        if (error) *error = QStringLiteral("cannot write %1: %2").arg(f_.fileName(), f_.errorString());
        return false;
    }

private:
    void flush() {
        // Each flushed chunk goes through XorBuffer with DictionaryKey in place before it is
        // written.
        XorBuffer(buf_.data(), int(buf_.size()), DictionaryKey);
        f_.write(buf_.data(), qint64(buf_.size()));
        buf_.clear();
    }
    QSaveFile f_;
    std::string buf_;
};

} // namespace

// Checks every option before any file is touched. Each failure returns false, with the message in
// *error when error is not null.
bool writeSynthetic(const SynthOptions& o, const QString& programDir, SynthStats* stats, QString* error) {
    QElapsedTimer timer;
    timer.start();
    auto fail = [error](const QString& m) {
        if (error) *error = m;
        return false;
    };
    if (o.codePage != 1254 && o.codePage != 1251 && o.codePage != 1252)
        return fail(QStringLiteral("code page 1254, 1251 or 1252"));
    if (o.parts < 1 || o.parts > 256) return fail(QStringLiteral("1..256 parts"));
    if (o.entries < 0 || o.entries > 50'000'000) return fail(QStringLiteral("0..50000000 entries"));
    if (o.articleBytes < 16 || o.articleBytes > 1'000'000)
        return fail(QStringLiteral("article size 16..1000000 bytes"));
    if (o.number < 1 || o.number > 10) return fail(QStringLiteral("dictionary number 1..10"));
    if (o.translationEvery < 1) return fail(QStringLiteral("translations in one entry of 1 or more"));
    if (o.baseName.isEmpty() || o.baseName.size() > 60)
        return fail(QStringLiteral("base name of 1..60 characters"));

    // Files go into DICT under programDir; mkpath also creates the INDEX folder inside it.
    QDir dir(programDir);
    if (!dir.mkpath(QStringLiteral("DICT/INDEX")))
        return fail(QStringLiteral("cannot create %1/DICT").arg(programDir));
    const QString dictDir = dir.filePath(QStringLiteral("DICT"));

    // One generator feeds the vocabularies, headwords, parts and articles in this order, so a
    // change to how rng is used in any step changes everything after it for the same seed.
    Rng rng{o.seed};
    const Alphabet head = alphabetFor(o.codePage), trAlphabet = alphabetFor(translationCodePage(o.codePage));
    // Both vocabularies have at least 100 words, whatever o.vocabulary asks for.
    const Vocabulary text(head, std::max(100, o.vocabulary), rng);
    const Vocabulary translations(trAlphabet, std::max(100, o.vocabulary), rng);
    const bool is1254 = o.codePage == 1254;

    // Headwords: the entry number in bijective base-S numeration over syllables, so no two are alike.
    const std::uint64_t S = std::uint64_t(head.consonants.size() * head.vowels.size());
    std::string pool;
    std::vector<std::uint32_t> at(size_t(o.entries));
    std::vector<std::uint8_t> len(size_t(o.entries));
    // S is the number of consonant-vowel syllables. v starts at i + S + 1, so every headword has
    // at least two syllables, written lowest digit first. Entry 0 gives v = S + 1: digit 0 twice,
    // the first consonant and first vowel repeated. Bijective digits make each i a different
    // syllable string, and the optional consonant and " I"/" II" suffix come after it.
    for (qint64 i = 0; i < o.entries; ++i) {
        at[size_t(i)] = std::uint32_t(pool.size());
        const size_t begin = pool.size();
        for (std::uint64_t v = std::uint64_t(i) + S + 1; v > 0; v = (v - 1) / S) {
            const std::uint64_t d = (v - 1) % S;
            pool += head.consonants[d / head.vowels.size()];
            pool += head.vowels[d % head.vowels.size()];
        }
        if (rng.below(4) == 0) pool += head.consonants[rng.below(std::uint32_t(head.consonants.size()))];
        if (rng.below(30) == 0) pool += rng.below(2) ? " I" : " II";
        len[size_t(i)] = std::uint8_t(pool.size() - begin);
        // Offsets in `at` are 32-bit, so the pool must stay below that range.
        if (pool.size() > UINT32_MAX - 64) return fail(QStringLiteral("too many entries"));
    }
    // Lookup keys are the headwords mapped byte by byte through a 256-entry case table:
    // LatCharCase for 1254, CyrCharCase for the other pages.
    std::vector<std::uint8_t> upper(256);
    for (int b = 0; b < 256; ++b)
        upper[size_t(b)] = is1254 ? LatCharCase(std::uint8_t(b), 2) : CyrCharCase(std::uint8_t(b), 2);
    std::string keys(pool.size(), '\0');
    for (size_t i = 0; i < pool.size(); ++i)
        keys[i] = char(upper[std::uint8_t(pool[i])]);

    // Word-index order: collation ranks, then raw bytes.
    std::vector<std::uint32_t> order(size_t(o.entries));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = std::uint32_t(i);
    std::array<std::uint8_t, 256> rank{};
    for (int b = 0; b < 256; ++b)
        rank[size_t(b)] = std::uint8_t(collationRank(is1254, std::uint8_t(b)));
    // Keys are compared by collation rank over their common length, then the shorter comes first,
    // then raw key bytes decide, then the entry number. The order is total and the same on every
    // run.
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
        const char* a = keys.data() + at[x];
        const char* b = keys.data() + at[y];
        const int n = std::min(len[x], len[y]);
        for (int k = 0; k < n; ++k) {
            const std::uint8_t ra = rank[std::uint8_t(a[k])], rb = rank[std::uint8_t(b[k])];
            if (ra != rb) return ra < rb;
        }
        if (len[x] != len[y]) return len[x] < len[y];
        for (int k = 0; k < n; ++k)
            if (a[k] != b[k]) return std::uint8_t(a[k]) < std::uint8_t(b[k]);
        return x < y;
    });

    // Parts: each entry goes to a random part; the counts go into the headers first.
    std::vector<std::uint8_t> partOf(size_t(o.entries));
    // The counts must be known before any article is written, because each part header goes first
    // and holds its entry count. partOf fits in a byte because parts are at most 256, so p is at
    // most 255.
    std::vector<qint64> counts(size_t(o.parts), 0);
    for (auto& p : partOf)
        ++counts[p = std::uint8_t(rng.below(std::uint32_t(o.parts)))];
    const QString base = o.baseName;
    std::vector<std::unique_ptr<Sink>> partFiles;
    for (int p = 0; p < o.parts; ++p) {
        partFiles.push_back(std::make_unique<Sink>(QDir(dictDir).filePath(partFileName(base, p))));
        // On failure the QSaveFiles already made are destroyed without commit, so files from
        // earlier runs stay as they were.
        if (!partFiles.back()->open())
            return fail(QStringLiteral("cannot write %1").arg(partFileName(base, p)));
        PartHeaderRec h;
        // Every part gets the same caption bytes; PartLCID depends only on whether the code page
        // is 1251.
        h.PartCaption = QByteArrayLiteral("\x00\x01\xD1\xE8\xED\xF2\xE5\xF2\xE8\xEA \x00\x02Synthetic");
        h.EntryCount = std::int32_t(counts[size_t(p)]);
        h.PartLCID = o.codePage == 1251 ? 1049 : 1068;
        h.PartId = std::uint8_t(p);
        partFiles.back()->raw(partHeaderBytes(h));
    }
    PartBits partSet{};
    for (int p = 0; p < o.parts; ++p)
        setPartBit(partSet, p);
    Sink wif(QDir(dictDir).filePath(base + QStringLiteral(".wif")));
    if (!wif.open()) return fail(QStringLiteral("cannot write %1.wif").arg(base));
    // The header gets the highest part id, parts - 1, and the set of all parts.
    wif.raw(wordIndexHeader(std::uint8_t(o.parts - 1), partSet));

    const ArticleMaker maker(head, text, translations,
                             alphabetFor(translationCodePage(o.codePage)).textStyle);
    std::vector<qint64> offsets(size_t(o.parts), 0);
    std::string article;
    char record[layout::WordEntrySize];
    qint64 total = 0;
    // Entries are visited in word-index order, so .wif records come out sorted, and each part file
    // receives its articles in that same order at growing offsets.
    for (std::uint32_t i : order) {
        const int part = partOf[i];
        // Target sizes run from half to one and a half times articleBytes: 1000 gives 500..1499.
        const int target = int(o.articleBytes * (0.5 + rng.unit()));
        // Translation tags go to every translationEvery-th entry by creation number i, not by
        // sorted position.
        maker.make(article, pool.data() + at[i], len[i], target, i % std::uint32_t(o.translationEvery) == 0,
                   rng);
        // Offsets are stored as 32-bit values, so no part may grow past INT32_MAX bytes.
        if (offsets[size_t(part)] + qint64(article.size()) > INT32_MAX)
            return fail(QStringLiteral("a part above 2 GB"));
        // The record is zeroed so unused bytes of the fixed fields are 0. Headword and key each
        // get a length byte in front.
        std::memset(record, 0, sizeof record);
        record[layout::EntryHeadword] = char(len[i]);
        std::memcpy(record + layout::EntryHeadword + 1, pool.data() + at[i], len[i]);
        record[layout::EntryLookupKey] = char(len[i]);
        std::memcpy(record + layout::EntryLookupKey + 1, keys.data() + at[i], len[i]);
        // The article's offset is the size its part file had reached before this article.
        bytes::putLe32(record + layout::EntryArticleOffset, std::uint32_t(offsets[size_t(part)]));
        bytes::putLe32(record + layout::EntryArticleLength, std::uint32_t(article.size()));
        record[layout::EntryPartId] = char(part);
        wif.scrambled(record, sizeof record);
        partFiles[size_t(part)]->scrambled(article.data(), article.size());
        offsets[size_t(part)] += qint64(article.size());
        total += qint64(article.size());
    }
    // Old files are replaced only after all records and articles are written; the commits then run
    // one by one, the .wif first.
    if (!wif.commit(error)) return false;
    for (auto& f : partFiles)
        if (!f->commit(error)) return false;

    // Descriptors 1..number come from builtinDescriptor. Only the last one, this dictionary's,
    // gets the base name, code page and enabled parts.
    QVector<DescriptorRec> descriptors;
    for (int n = 1; n <= o.number; ++n)
        descriptors.append(builtinDescriptor(n));
    DescriptorRec& d = descriptors.last();
    d.BaseName = base.toLatin1();
    d.CodePage = o.codePage;
    d.EnabledParts = partSet;
    QSaveFile groups(dir.filePath(QStringLiteral("groups.dgi")));
    if (!groups.open(QIODevice::WriteOnly)) return fail(QStringLiteral("cannot write groups.dgi"));
    groups.write(groupsFile(descriptors));
    if (!groups.commit()) return fail(QStringLiteral("cannot write groups.dgi"));

    // seconds covers the whole call, the file commits included.
    if (stats) {
        stats->entries = o.entries;
        stats->articleBytes = total;
        stats->seconds = double(timer.nsecsElapsed()) / 1e9;
    }
    return true;
}

// Writes `count` dictionaries: odd numbers in 1254 and even ones in 1252, each seeded with its
// number and named synthN. Each writeSynthetic call also writes groups.dgi, so the file written
// here last, with all `count` descriptors, is the one that remains. writeSynthetic takes numbers
// 1..10 only, so a count above 10 stops with its error at dictionary 11.
bool writeSyntheticSet(int count, const SynthOptions& each, const QString& programDir, QString* error) {
    QVector<DescriptorRec> descriptors;
    for (int n = 1; n <= count; ++n) {
        SynthOptions o = each;
        o.codePage = n % 2 ? 1254 : 1252;
        o.seed = std::uint64_t(n);
        o.number = n;
        o.baseName = QStringLiteral("synth%1").arg(n);
        if (!writeSynthetic(o, programDir, nullptr, error)) return false;
        DescriptorRec d = builtinDescriptor(n);
        d.BaseName = o.baseName.toLatin1();
        d.CodePage = o.codePage;
        // EnabledParts is cleared, then one bit is set per part, the same set writeSynthetic puts
        // in its own descriptor.
        d.EnabledParts = {};
        for (int p = 0; p < o.parts; ++p) setPartBit(d.EnabledParts, p);
        descriptors.push_back(d);
    }
    QSaveFile groups(QDir(programDir).filePath(QStringLiteral("groups.dgi")));
    const QByteArray bytes = groupsFile(descriptors);
    if (!groups.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || groups.write(bytes) != bytes.size() ||
        !groups.commit()) {
        if (error) *error = QStringLiteral("cannot write groups.dgi: %1").arg(groups.errorString());
        return false;
    }
    return true;
}

} // namespace zdata
