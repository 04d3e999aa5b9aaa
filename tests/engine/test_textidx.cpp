/*
 * Tests the full-text index pipeline from article bytes to search results. NextToken turns tagged
 * article bytes into upper-cased words with their 1-based byte spans and line kind.
 * ArticleTokenizer walks every entry of one dictionary part. BuildIndex sorts the occurrences into
 * three files: word records, entry runs and positions. RunSearch reads those files back.
 * Dictionaries are compiled from source text into a temporary program folder, and built indexes
 * are compared byte for byte with referenceIndex, which groups the same occurrences in memory.
 * listInput feeds fixed word lists through the builder's input callbacks, and the search tests use
 * both built indexes and hand-written hostile files.
 */
#include "engine/idxbuild.h"
#include "engine/idxsearch.h"
#include "engine/idxtokens.h"

#include "engine/dicttables.h"
#include "foundation/password.h"
#include "tests/engine/indexfixture.h"
#include "tests/support/programfolder.h"
#include "tests/support/testsupport.h"
#include "tools/zdata/formats.h"
#include "tools/zdata/source.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <tuple>

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// Joins the elements with " | " so that a failing list comparison shows both lists on one line
// each.
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << l.join(QStringLiteral(" | ")).toStdString();
}

namespace {

// Builds a style tag selecting style n. As the expected starts below show, a tag takes four bytes,
// so the first word after a leading tag starts at position 5.
QByteArray style(int n) {
    return MakeTag(tkStyle, std::uint8_t(n), 255);
}

// ---------------------------------------------------------------------------------------------
// The tokenizer on article snippets.

struct Token {
    // The folded, upper-cased form that NextToken returns, not the article bytes.
    QString word;
    // 1-based byte position of the token's first byte in the article, counting the leading tag.
    int start;
    // Bytes covered in the article, which need not equal the word's size: COLOUR covers the 8
    // bytes of "colo(u)r".
    int length;
    // 0 while still on the headword line, 1 once a CR LF outside brackets has been passed.
    int flag;
    // Lets EXPECT_EQ compare whole vectors of tokens.
    bool operator==(const Token&) const = default;
};

// Prints a token as {WORD start+length lineflag} in failure messages.
std::ostream& operator<<(std::ostream& os, const Token& t) {
    return os << "{" << t.word.toStdString() << " " << t.start << "+" << t.length << " line" << t.flag << "}";
}

// Runs NextToken over one article until it reports the end, collecting each word with its span and
// line flag.
std::vector<Token> tokens(const QByteArray& article) {
    SubVoclEntryRecord st;
    st.Text = article;
    // Positions are 1-based, so a word right after a four-byte tag reports start 5.
    st.Position = 1;
    st.Line = 1;
    std::vector<Token> out;
    // Output slots that NextToken overwrites on every successful call.
    std::uint8_t flag = 0;
    QString word;
    std::int32_t start = 0, length = 0;
    while (NextToken(st, flag, word, start, length)) {
        out.push_back({word, start, length, flag});
        // Stops after 1001 tokens, so a tokenizer that never reports the end fails the comparison
        // instead of looping forever.
        if (out.size() > 1000) break;
    }
    return out;
}

// One named tokenizer case: the raw article bytes and every token expected from them, in order.
struct TokenCase {
    const char* name;
    QByteArray article;
    std::vector<Token> expected;
};

// Cases covering bracket variants, line kinds, separators, tags and per-code-page folding. The
// styles used are 2, 3, 7, 8 and 11, and each case name says which language or code page the style
// brings.
std::vector<TokenCase> tokenCases() {
    const QByteArray s0 = style(0), s2 = style(2), s3 = style(3), s7 = style(7), s8 = style(8),
                     s11 = style(11);
    // Worked example from "headword line, then body lines": GO sits at bytes 5-6, CR LF at 7-8,
    // and WENT starts at 9 with flag 1. In "separators" a lone LF splits words but keeps flag 0,
    // and the apostrophe and slash stay inside M'N/O.
    return {
        {"brackets give the long word, then the short one",
         s0 + "colo(u)r",
         {{"COLOUR", 5, 8, 0}, {"COLOR", 5, 5, 0}}},
        {"a word never begins with a bracket", s0 + "(s)he", {{"S", 6, 1, 0}, {"HE", 8, 2, 0}}},
        {"nested brackets", s0 + "a((b)c)d", {{"ABCD", 5, 8, 0}, {"AD", 5, 2, 0}}},
        {"digit-initial words are never indexed", s0 + "1990 3rd A4", {{"A4", 14, 2, 0}}},
        {"headword line, then body lines",
         s0 + "go\r\nwent away",
         {{"GO", 5, 2, 0}, {"WENT", 9, 4, 1}, {"AWAY", 14, 4, 1}}},
        {"a line end inside brackets is no line end",
         s0 + "a(b\r\nc) d",
         {{"AB\r\nC", 5, 7, 0}, {"A", 5, 1, 0}, {"D", 13, 1, 0}}},
        {"a tag inside brackets ends the word",
         s0 + "a(b" + s2 + "i)",
         {{"AB", 5, 3, 0}, {"A", 5, 1, 0}, {"\u0130", 12, 1, 0}}},
        {"separators",
         s0 + "a-b,c;d:e=f?g[h]i~j!k.l\nm'n/o",
         {{"A", 5, 1, 0},
          {"B", 7, 1, 0},
          {"C", 9, 1, 0},
          {"D", 11, 1, 0},
          {"E", 13, 1, 0},
          {"F", 15, 1, 0},
          {"G", 17, 1, 0},
          {"H", 19, 1, 0},
          {"I", 21, 1, 0},
          {"J", 23, 1, 0},
          {"K", 25, 1, 0},
          {"L", 27, 1, 0},
          {"M'N/O", 29, 5, 0}}},
        {"other tags end a word and are skipped",
         s0 + "ab" + MakeTag(tkWideChar, 0x59, 0x02) + "cd",
         {{"AB", 5, 2, 0}, {"CD", 11, 2, 0}}},
        {"the last word of the article is returned", s0 + "the end", {{"THE", 5, 3, 0}, {"END", 9, 3, 0}}},
        {"an open bracket running to the end", s0 + "x(yz", {{"XYZ", 5, 4, 0}, {"X", 5, 1, 0}}},
        {"code page 1252 upper-cased unit by unit",
         s0 + "c\x9Cur stra\xDF"
              "e \xFF",
         {{"C\u0152UR", 5, 4, 0}, {"STRA\u00DFE", 10, 6, 0}, {"\u0178", 17, 1, 0}}},
        {"Azerbaijani Latin with its own i rules, schwa",
         s2 + "istanbul \xFDl\xE6",
         {{"\u0130STANBUL", 5, 8, 0}, {"IL\u018F", 14, 3, 0}}},
        {"Russian folds Yo to Ye",
         s11 + "\xB8\xEB\xEA\xE0 \xA8\xC6",
         {{"\u0415\u041B\u041A\u0410", 5, 4, 0}, {"\u0415\u0416", 10, 2, 0}}},
        {"code page 1251 folds Yo whatever the language", s8 + "\xB8\xE6", {{"\u0415\u0416", 5, 2, 0}}},
        {"code page 1254 has the Azerbaijani i rules whatever the language",
         s7 + "bir \xFD",
         {{"B\u0130R", 5, 3, 0}, {"I", 9, 1, 0}}},
        {"transcription", s3 + "DIS", {{"\u00D0\uA7AE\u01A9", 5, 3, 0}}},
        {"bytes 127 and above are letters", s0 + "a\x7F\x80\xE9", {{"A\x7F\u20AC\u00C9", 5, 4, 0}}},
        {"a tag cut off at the end", s0 + "ab\x01\x01", {{"AB", 5, 2, 0}}},
        {"only separators", s0 + " ,.;\r\n", {}},
        {"empty", QByteArray(), {}},
    };
}

// Each case runs under its own trace, so a failure names the case whose tokens differ.
TEST(NextToken, ArticleSnippets) {
    for (const TokenCase& c : tokenCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokens(c.article), c.expected);
    }
}

// NextToken updates Style, CodePage and LCID in the record as it passes style tags. The third call
// finds style 3 and then the end, so it returns false with the state already switched.
TEST(NextToken, StyleTagsSetCodePageAndLanguage) {
    SubVoclEntryRecord st;
    st.Text = style(11) + "a" + style(21) + "b" + style(3);
    st.Position = 1;
    std::uint8_t flag;
    QString w;
    std::int32_t start, len;
    ASSERT_TRUE(NextToken(st, flag, w, start, len));
    EXPECT_EQ(st.Style, 11);
    EXPECT_EQ(st.CodePage, 1251);
    EXPECT_EQ(st.LCID, 1049);
    ASSERT_TRUE(NextToken(st, flag, w, start, len));
    // Tag 21 names no style, so the record keeps style 11 together with its code page and
    // language.
    EXPECT_EQ(st.Style, 11); // style 21 does not exist: nothing changes
    EXPECT_FALSE(NextToken(st, flag, w, start, len));
    EXPECT_EQ(st.Style, 3);
    EXPECT_EQ(st.LCID, 0);
}

// The same bytes fold differently by code page. With code page 0, D becomes U+00D0, as in the
// tokenizer's transcription case.
TEST(FoldIndexWord, ByCodePage) {
    struct {
        QByteArray bytes;
        int codePage;
        QString expected;
    } const rows[] = {
        {"istanbul", 1254, QStringLiteral("\u0130STANBUL")},
        {"istanbul", 1252, QStringLiteral("ISTANBUL")},
        {"\xB8\xE6", 1251, QStringLiteral("\u0415\u0416")},
        {"Dab", 0, QStringLiteral("\u00D0AB")},
        {"\xFF", 1252, QStringLiteral("\u0178")},
    };
    // The bytes are printed as hex because several rows are not printable text.
    for (const auto& r : rows)
        EXPECT_EQ(FoldIndexWord(r.bytes, r.codePage), r.expected) << r.bytes.toHex().constData();
}

// ---------------------------------------------------------------------------------------------
// Dictionaries written by the data writer.

class Folder : public testsupport::ProgramFolder {
public:
    // Folder under the program root where index files are written and listed.
    QString index() const { return dir() + QStringLiteral("DICT/INDEX/"); }
    // Compiles the source text and writes the dictionary into this program folder.
    zdata::CompiledDictionary add(const QByteArray& source) { return addDictionary(source); }

    // Builds the index request for one part through the shared fixture helper: article list,
    // article file and target index file.
    IndexBuildRequest request(const zdata::CompiledDictionary& d, int partId) const {
        return partIndexRequest(*this, d, partId);
    }

    // Index folder file names sorted by name, so tests can check exactly which files a build left.
    QStringList files() const { return QDir(index()).entryList(QDir::Files, QDir::Name); }
};

// English-Azerbaijani, headwords in 1250; part 0 English text, part 1 Russian text.
// Excluded styles (roles 2, 3, 5, 6): 3, 4, 6, 7.
const QByteArray kDictionary = R"(%dictionary
number = 1
base = tst_ea
codepage = 1250
roles = 1 2 3 4 5 6 7 8
%part 0
lcid = 1033
@ apple
{s5}apple {s3}['æpl]
{s4}noun {s2}alma; {s0}a red apple, an apple tree
@ coeur
{s5}cœur
{s0}CŒUR straße
@ colour
{s5}colo(u)r
{s2}rəng {s7}isim
@ house
{s5}house
{s0}house of tree, big house
@ tree
{s5}tree
{s0}a tree and a house and another tree
%part 1
lcid = 1049
@ dom
{s18}дом
{s11}house; ёлка
@ tree
{s18}ёлка
{s11}дом и дерево
)";

// Drives ArticleTokenizer the way a build does, BeginDictionary first and then NextIndexWord until
// false. job is taken by reference so callers can read EntryCount and CurrentEntry afterwards.
std::vector<IndexWordInfo> walk(const IndexBuildRequest& request, IndexingInternalRecord& job) {
    ArticleTokenizer t(request);
    t.BeginDictionary(job);
    std::vector<IndexWordInfo> out;
    IndexWordInfo w;
    while (t.NextIndexWord(job, w))
        out.push_back(w);
    return out;
}

// Part 0 of kDictionary yields its words entry by entry. Styles 3, 4 and 7 are skipped, so the
// transcription, "noun" and "isim" never appear. Entry 3 shows the bracket pair COLOUR and COLOR,
// both on the headword line.
TEST(ArticleTokenizer, WalksThePartsEntriesAndSkipsExcludedRoles) {
    Folder f;
    const auto d = f.add(kDictionary);
    const IndexBuildRequest r = f.request(d, 0);
    // Part 0 holds the five entries apple, coeur, colour, house and tree.
    ASSERT_EQ(r.Articles.size(), 5u);
    IndexingInternalRecord job = r.Job;
    const auto words = walk(r, job);
    // After the walk, both the count and the last entry reached equal the number of articles.
    EXPECT_EQ(job.EntryCount, 5);
    EXPECT_EQ(job.CurrentEntry, 5);
    QStringList texts;
    for (const auto& w : words)
        texts << QStringLiteral("%1:%2:%3").arg(w.EntryOrdinal).arg(w.Word).arg(w.FirstLineFlag);
    // Transcription (3), labels (4, 7) are not indexed; their tags still switch styles.
    EXPECT_EQ(texts.join(QLatin1Char(' ')),
              QStringLiteral("1:APPLE:0 1:ALMA:1 1:A:1 1:RED:1 1:APPLE:1 1:AN:1 1:APPLE:1 1:TREE:1 "
                             "2:C\u0152UR:0 2:C\u0152UR:1 2:STRA\u00DFE:1 "
                             "3:COLOUR:0 3:COLOR:0 3:R\u018fNG:1 "
                             "4:HOUSE:0 4:HOUSE:1 4:OF:1 4:TREE:1 4:BIG:1 4:HOUSE:1 "
                             "5:TREE:0 5:A:1 5:TREE:1 5:AND:1 5:A:1 5:HOUSE:1 5:AND:1 5:ANOTHER:1 5:TREE:1"));
    // Every word carries the part id of the request it came from.
    for (const auto& w : words)
        EXPECT_EQ(w.PartId, 0);
}

// Entry ordinals restart at 1 within a part. Part 1's entries b, d and e become 1, 2 and 3, even
// though both parts' entries are interleaved in the source and the dictionary has enabled = 0.
TEST(ArticleTokenizer, OrdinalsCountOnlyThePartsEntries) {
    Folder f;
    // Entries of parts 0 and 1 alternate in the word index; part 1 is switched off, and is indexed
    // from its own entries all the same.
    const auto d = f.add(R"(%dictionary
number = 2
base = tst_mix
enabled = 0
%part 0
lcid = 1068
@ a
{s10}a
@ c
{s10}c
%part 1
lcid = 1068
@ b
{s10}b
@ d
{s10}d
@ e
{s10}e
)");
    // Part 1's request, whose article list holds only its own three entries.
    const IndexBuildRequest r = f.request(d, 1);
    IndexingInternalRecord job = r.Job;
    const auto words = walk(r, job);
    ASSERT_EQ(words.size(), 3u);
    for (std::size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(words[i].EntryOrdinal, int(i + 1));
    // The third word is E, so ordinal 3 really is the part's third entry, not the source's fifth.
    EXPECT_EQ(words[2].Word, QStringLiteral("E"));
    EXPECT_EQ(words[0].PartId, 1);

    // Files named in another case are found all the same.
    IndexBuildRequest upper = r;
    // Both the article file and the part table are named here in upper case. The walk must still
    // produce the same three words.
    upper.ArticleFile = f.dict() + QStringLiteral("TST_MIX001.WBF");
    ASSERT_TRUE(ReadPartArticles(f.dict() + QStringLiteral("TST_MIX.WIF"), 1, upper.Articles));
    job = upper.Job;
    EXPECT_EQ(walk(upper, job).size(), 3u);
}

// BeginDictionary resets the tokenizer state, so a job never starts in the style where the
// previous walk ended.
TEST(ArticleTokenizer, StyleStartsAfreshForEveryJob) {
    Folder f;
    const auto d = f.add(kDictionary);
    IndexBuildRequest r = f.request(d, 1);
    // The article's own style tag comes after a word: before it the style is the initial one.
    r.Articles.resize(1);
    IndexingInternalRecord job = r.Job;
    ArticleTokenizer t(r);
    t.BeginDictionary(job);
    IndexWordInfo w;
    // Drains the words; only the tokenizer state left behind matters here.
    while (t.NextIndexWord(job, w)) {
    }
    // The last style tag seen in that article was style 11.
    EXPECT_EQ(t.TokenizerState().Style, 11);
    // A second BeginDictionary on the same tokenizer must bring style, language and code page back
    // to 0.
    t.BeginDictionary(job);
    EXPECT_EQ(t.TokenizerState().Style, 0);
    EXPECT_EQ(t.TokenizerState().LCID, 0);
    EXPECT_EQ(t.TokenizerState().CodePage, 0);
}

// Articles whose offset or length falls outside the article file read as empty. Entries 1-3 yield
// no words, while entries 4 and 5 are still walked.
TEST(ArticleTokenizer, ArticlesOutsideThePartFileReadEmpty) {
    Folder f;
    const auto d = f.add(kDictionary);
    IndexBuildRequest r = f.request(d, 0);
    // Three ways to point outside the file: a negative offset, a length of 2^30 bytes and an
    // offset of 2^40.
    r.Articles[0].ArticleOffset = -5;
    r.Articles[1].ArticleLength = 1 << 30;
    r.Articles[2].ArticleOffset = std::int64_t(1) << 40;
    IndexingInternalRecord job = r.Job;
    const auto words = walk(r, job);
    for (const auto& w : words)
        EXPECT_GE(w.EntryOrdinal, 4);
    EXPECT_FALSE(words.empty());

    // With no article file at all, every entry reads empty, yet EntryCount still comes from the
    // article list.
    r.ArticleFile = f.dict() + QStringLiteral("missing.wbf");
    job = r.Job;
    EXPECT_TRUE(walk(r, job).empty());
    EXPECT_EQ(job.EntryCount, 5);
}

// ---------------------------------------------------------------------------------------------
// The index build against a plain in-memory reference.

struct IndexBytes {
    // Contents of the word file (.tib), the entry-run file and the position file; the build below
    // names the latter two ID2 and ID3.
    QByteArray tib, id2, id3;
};

// The entry and position file names are derived from the .tib path by IndexFileReader.
IndexBytes readIndex(const QString& tib) {
    return {testsupport::readFile(tib), testsupport::readFile(IndexFileReader::EntryFileName(tib)),
            testsupport::readFile(IndexFileReader::PositionFileName(tib))};
}

// The three files computed directly: occurrences ordered by word, line kind, entry and start; a
// run for each (word, line kind, entry); a main record for each word.
IndexBytes referenceIndex(const std::vector<IndexWordInfo>& words) {
    using Occ = std::tuple<IndexWord, int, std::uint32_t, int, std::uint32_t, std::uint32_t>;
    // Tuples sort by word, line flag, entry, part, start and then length. That order puts
    // headword-line occurrences of a word before body ones and groups each (word, flag, entry) run
    // together.
    std::vector<Occ> occ;
    for (const auto& w : words)
        occ.emplace_back(MakeIndexWord(w.Word), w.FirstLineFlag, std::uint32_t(w.EntryOrdinal), w.PartId,
                         std::uint32_t(w.TokenStart), std::uint32_t(w.TokenLength));
    // A plain sort of all occurrences stands in for the builder's external sort, so the two
    // outputs must match byte for byte.
    std::sort(occ.begin(), occ.end());
    IndexBytes out;
    std::size_t id2 = 0, id3 = 0;
    // Each pass consumes every occurrence of one word and emits one word record.
    for (std::size_t i = 0; i < occ.size();) {
        std::size_t wordEnd = i;
        while (wordEnd < occ.size() && std::get<0>(occ[wordEnd]) == std::get<0>(occ[i]))
            ++wordEnd;
        IndexWordRecord wr;
        wr.Word = std::get<0>(occ[i]);
        // Taken from the word's first sorted occurrence, so it is 0 when the word appears on any
        // headword line.
        wr.FirstLineFlag = std::uint8_t(std::get<1>(occ[i]));
        // Index of the word's first entry record in the entry file. The following runs of this
        // word are stored consecutively after it.
        wr.FirstEntryRecord = std::uint32_t(id2);
        wr.PartId = std::uint8_t(std::get<3>(occ[i]));
        std::size_t runs = 0;
        // A run is a maximal stretch with the same line flag and entry. The headword line and the
        // body of one entry therefore become two runs.
        for (std::size_t j = i; j < wordEnd;) {
            std::size_t runEnd = j;
            while (runEnd < wordEnd && std::get<1>(occ[runEnd]) == std::get<1>(occ[j]) &&
                   std::get<2>(occ[runEnd]) == std::get<2>(occ[j]))
                ++runEnd;
            // Entry record: entry ordinal, index of the run's first position record, and position
            // count saturated to the 16-bit field (70000 becomes 65535 in
            // SaturatesCountsPastTheirFields).
            IndexEntryRecord er{std::get<2>(occ[j]), std::uint32_t(id3), SaturateCount(runEnd - j),
                                std::uint8_t(std::get<3>(occ[j]))};
            QByteArray b(IndexEntryRecordSize, '\0');
            EncodeEntryRecord(er, b.data());
            out.id2 += b;
            for (std::size_t k = j; k < runEnd; ++k) {
                // Position record: line flag, 1-based start, and token length capped at 255, so a
                // 300-byte span stores 255.
                IndexPositionRecord pr{std::uint8_t(std::get<1>(occ[k])), std::get<4>(occ[k]),
                                       std::uint8_t(std::min<std::uint32_t>(std::get<5>(occ[k]), 255))};
                QByteArray p(IndexPositionRecordSize, '\0');
                EncodePositionRecord(pr, p.data());
                out.id3 += p;
                ++id3;
            }
            ++id2;
            ++runs;
            j = runEnd;
        }
        // Runs per word are saturated the same way before the word record is encoded.
        wr.EntryRecordCount = SaturateCount(runs);
        QByteArray b(IndexWordRecordSize, '\0');
        EncodeWordRecord(wr, b.data());
        out.tib += b;
        i = wordEnd;
    }
    return out;
}

// Input routines over a fixed list of words.
IndexInputRoutines listInput(const std::vector<IndexWordInfo>& words, int entryCount, std::size_t* next,
                             const std::function<void(std::size_t)>& onWord = {}) {
    // OnBeginDictionary resets *next to 0, so one counter can serve several builds in a row, as
    // the cancel test does.
    IndexInputRoutines in;
    in.OnBeginDictionary = [entryCount, next](IndexingInternalRecord& job) {
        job.EntryCount = entryCount;
        *next = 0;
    };
    // words is captured by reference, so the list must outlive the routines. onWord sees each
    // index before its word is handed out.
    in.OnNextIndexWord = [&words, next, onWord](IndexingInternalRecord& job, IndexWordInfo& w) {
        if (*next >= words.size()) return false;
        if (onWord) onWord(*next);
        w = words[(*next)++];
        // Sets the entry reached, which the builder reports as progress while tokenizing.
        job.CurrentEntry = w.EntryOrdinal;
        return true;
    };
    return in;
}

// With length 0, the span defaults to the word's character count.
IndexWordInfo word(const char* text, int flag, int entry, int start, int length = 0) {
    IndexWordInfo w;
    w.Word = QString::fromUtf8(text);
    w.FirstLineFlag = std::uint8_t(flag);
    w.EntryOrdinal = entry;
    w.TokenStart = start;
    w.TokenLength = length ? length : int(w.Word.size());
    return w;
}

// Two named sort budgets plus a small 48 KiB one. The budget tests expect more than one sorted run
// at every budget except the default.
const std::size_t kBudgets[] = {fsorting::ClassicSortBudget, fsorting::DefaultSortBudget, 48 * 1024};

TEST(BuildIndex, GroupsOccurrencesAsTheFormatSays) {
    struct Case {
        const char* name;
        std::vector<IndexWordInfo> words;
        const char* tib;
        const char* id2;
        const char* id3;
    };
    // Trace of the first case: sorted, the occurrences are W/0/5@1, W/1/2@40, W/1/5@12, W/1/5@30
    // and X/1/2@7. That gives entry runs 5:0:1, 2:1:1, 5:2:2 and 2:4:1, with W owning 3 runs from
    // record 0 and X owning 1 run from record 3.
    const Case cases[] = {
        {"runs split by entry and by line kind",
         {word("X", 1, 2, 7), word("W", 1, 5, 30), word("W", 1, 2, 40), word("W", 0, 5, 1),
          word("W", 1, 5, 12)},
         "W:0:3:0 X:1:1:3",
         "5:0:1 2:1:1 5:2:2 2:4:1",
         "1 40 12 30 7"},
        {"headword line and body of one entry are two runs",
         {word("W", 0, 5, 1), word("W", 1, 5, 12), word("W", 1, 5, 20)},
         "W:0:2:0",
         "5:0:1 5:1:2",
         "1 12 20"},
        {"a single occurrence", {word("ONE", 1, 3, 9)}, "ONE:1:1:0", "3:0:1", "9"},
        {"byte order, not alphabet",
         {word("A", 1, 1, 5), word("\u0410", 1, 1, 1)},
         "\u0410:1:1:0 A:1:1:1",
         "1:0:1 1:1:1",
         "1 5"},
        {"no words", {}, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        IndexingInternalRecord job;
        // The builder writes the ID2 and ID3 files next to this path under the same base name.
        job.IndexFile = dir.filePath(QStringLiteral("t000.tib"));
        std::size_t next = 0;
        IndexProgress progress;
        std::atomic<bool> cancel{false};
        // Entry count 10 sets the progress range, whatever entries the words name.
        const auto result = BuildIndex(job, listInput(c.words, 10, &next), progress, cancel);
        ASSERT_EQ(result.Status, IndexBuildStatus::Done);
        const IndexBytes got = readIndex(job.IndexFile);
        QStringList tib, id2, id3;
        // Records are decoded at fixed size, and a trailing partial record would be ignored.
        for (qsizetype i = 0; i + IndexWordRecordSize <= got.tib.size(); i += IndexWordRecordSize) {
            const auto w = DecodeWordRecord(got.tib.constData() + i);
            tib << QStringLiteral("%1:%2:%3:%4")
                       .arg(IndexWordText(w.Word))
                       .arg(w.FirstLineFlag)
                       .arg(w.EntryRecordCount)
                       .arg(w.FirstEntryRecord);
        }
        for (qsizetype i = 0; i + IndexEntryRecordSize <= got.id2.size(); i += IndexEntryRecordSize) {
            const auto e = DecodeEntryRecord(got.id2.constData() + i);
            id2 << QStringLiteral("%1:%2:%3")
                       .arg(e.EntryOrdinal)
                       .arg(e.FirstPositionRecord)
                       .arg(e.PositionRecordCount);
        }
        for (qsizetype i = 0; i + IndexPositionRecordSize <= got.id3.size(); i += IndexPositionRecordSize)
            id3 << QString::number(DecodePositionRecord(got.id3.constData() + i).TokenStart);
        EXPECT_EQ(tib.join(' '), QString::fromUtf8(c.tib));
        EXPECT_EQ(id2.join(' '), QString::fromUtf8(c.id2));
        EXPECT_EQ(id3.join(' '), QString::fromUtf8(c.id3));
        // Even with no words, the build leaves exactly the three files.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).join(' '),
                  QStringLiteral("t000.ID2 t000.ID3 t000.tib"));
        // Progress runs to three times the entry count: 10 entries give 30.
        EXPECT_EQ(progress.IndexProgressPos.load(), 30);
        EXPECT_EQ(progress.IndexProgressMax.load(), 30);
        // The sort-phase flag is cleared again once the build finishes.
        EXPECT_FALSE(progress.IndexSortPhase.load());
    }
}

// Many words in many entries, sorted in several runs at every budget: the files equal the
// reference's, byte for byte.
TEST(BuildIndex, MatchesTheReferenceAtEveryBudget) {
    // Fixed seed, so the same words are generated on every run.
    std::mt19937 rng(5);
    std::vector<QString> vocabulary;
    // 3000 words of 1 to 40 capital letters. Every seventh word gets one character from U+0400 to
    // U+043F, so multi-script words are sorted too.
    for (int i = 0; i < 3000; ++i) {
        QString w;
        for (int k = 0, n = 1 + int(rng() % 40); k < n; ++k)
            w.append(QChar(char16_t(u'A' + rng() % 26)));
        if (i % 7 == 0) w.append(QChar(char16_t(0x0400 + rng() % 64)));
        vocabulary.push_back(w);
    }
    std::vector<IndexWordInfo> words;
    for (int entry = 1; entry <= 600; ++entry) {
        int start = 1;
        for (int k = 0, n = 1 + int(rng() % 80); k < n; ++k) {
            IndexWordInfo w;
            // The smaller of two draws favours low indexes, so some words recur across many
            // entries while others are rare.
            w.Word = vocabulary[std::min<std::size_t>(rng() % 3000, rng() % 3000)];
            // The first two tokens of each entry count as the headword line.
            w.FirstLineFlag = k < 2 ? 0 : 1;
            w.EntryOrdinal = entry;
            w.TokenStart = start;
            // Every 13th token is given 300 extra bytes, past the 255 cap of the position record's
            // length.
            w.TokenLength = int(w.Word.size()) + (k % 13 == 0 ? 300 : 0);
            // Starts grow and spans never overlap within an entry.
            start += w.TokenLength + 1;
            words.push_back(w);
        }
    }
    const IndexBytes expected = referenceIndex(words);
    for (std::size_t budget : kBudgets) {
        SCOPED_TRACE(budget);
        QTemporaryDir dir;
        IndexingInternalRecord job;
        job.IndexFile = dir.filePath(QStringLiteral("r007.tib"));
        std::size_t next = 0;
        IndexProgress progress;
        std::atomic<bool> cancel{false};
        // The same word list is built at each budget into a fresh folder and must equal the one
        // reference.
        const auto result = BuildIndex(job, listInput(words, 600, &next), progress, cancel, budget);
        ASSERT_EQ(result.Status, IndexBuildStatus::Done);
        EXPECT_EQ(result.TokenCount, std::int64_t(words.size()));
        const IndexBytes got = readIndex(job.IndexFile);
        EXPECT_TRUE(got.tib == expected.tib);
        EXPECT_TRUE(got.id2 == expected.id2);
        EXPECT_TRUE(got.id3 == expected.id3);
        // Only the non-default budgets are required to split the sort into several runs.
        if (budget != fsorting::DefaultSortBudget) {
            EXPECT_GT(result.Sort.runs, 1);
        }
        // No intermediate sort files are left next to the three index files.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
    }
}

// The index of a data-writer dictionary equals the reference computed from the tokenizer's words.
TEST(BuildIndex, DictionaryPartIndexMatchesTheReference) {
    Folder f;
    const auto d = f.add(kDictionary);
    for (int part : {0, 1}) {
        SCOPED_TRACE(part);
        const IndexBuildRequest r = f.request(d, part);
        IndexingInternalRecord job = r.Job;
        // Walking a copy of the job gives the same words the build will tokenize, and the
        // reference is computed from them.
        const IndexBytes expected = referenceIndex(walk(r, job));
        IndexProgress progress;
        std::atomic<bool> cancel{false};
        const auto result = BuildPartIndex(r, progress, cancel);
        ASSERT_EQ(result.Status, IndexBuildStatus::Done);
        // The build reports one entry per article of the part.
        EXPECT_EQ(result.Job.EntryCount, int(r.Articles.size()));
        const IndexBytes got = readIndex(r.Job.IndexFile);
        EXPECT_TRUE(got.tib == expected.tib);
        EXPECT_TRUE(got.id2 == expected.id2);
        EXPECT_TRUE(got.id3 == expected.id3);
        EXPECT_TRUE(IndexFilesExist(r.Job.IndexFile));
    }
    // Each part's files use the base name plus a three-digit part number: 000 and 001.
    EXPECT_EQ(f.files().join(' '),
              QStringLiteral(
                  "tst_ea000.ID2 tst_ea000.ID3 tst_ea000.tib tst_ea001.ID2 tst_ea001.ID3 tst_ea001.tib"));
}

// A part with no articles still gets all three files, each zero bytes long, and they count as
// existing.
TEST(BuildIndex, EmptyPartGivesThreeEmptyFiles) {
    Folder f;
    const auto d = f.add(kDictionary);
    IndexBuildRequest r = f.request(d, 0);
    r.Articles.clear();
    IndexProgress progress;
    std::atomic<bool> cancel{false};
    ASSERT_EQ(BuildPartIndex(r, progress, cancel).Status, IndexBuildStatus::Done);
    const IndexBytes got = readIndex(r.Job.IndexFile);
    EXPECT_TRUE(got.tib.isEmpty() && got.id2.isEmpty() && got.id3.isEmpty());
    EXPECT_TRUE(IndexFilesExist(r.Job.IndexFile));
    EXPECT_EQ(f.files().size(), 3);
}

// Counts past their 16-bit fields: the writer saturates them and the search still finds everything.
TEST(BuildIndex, SaturatesCountsPastTheirFields) {
    // 70000 entries holding EVERYWHERE once each, plus 70000 occurrences of AGAIN inside entry 5.
    // Both overflow a 16-bit count.
    const int n = 70000;
    std::vector<IndexWordInfo> words;
    for (int e = 1; e <= n; ++e)
        words.push_back(word("EVERYWHERE", 1, e, 1));
    for (int k = 0; k < n; ++k)
        words.push_back(word("AGAIN", 1, 5, 10 + 6 * k));
    QTemporaryDir dir;
    IndexingInternalRecord job;
    job.IndexFile = dir.filePath(QStringLiteral("b003.tib"));
    std::size_t next = 0;
    IndexProgress progress;
    std::atomic<bool> cancel{false};
    ASSERT_EQ(BuildIndex(job, listInput(words, n, &next), progress, cancel).Status, IndexBuildStatus::Done);
    const IndexBytes got = readIndex(job.IndexFile);
    // Two words, with AGAIN encoded first because of the index order.
    ASSERT_EQ(got.tib.size(), 2 * IndexWordRecordSize);
    const IndexWordRecord again = DecodeWordRecord(got.tib.constData());
    const IndexWordRecord everywhere = DecodeWordRecord(got.tib.constData() + IndexWordRecordSize);
    EXPECT_EQ(again.EntryRecordCount, 1);
    EXPECT_EQ(everywhere.EntryRecordCount, 65535);
    // The first entry record belongs to AGAIN, whose single run of 70000 positions saturates to
    // 65535.
    EXPECT_EQ(DecodeEntryRecord(got.id2.constData()).PositionRecordCount, 65535);

    SearchRequest r;
    // Search file entry: index path, part id and the part's entry count.
    r.SearchIndexFiles = {{job.IndexFile, 0, n}};
    SearchProgress sp;
    r.SearchWords = {QStringLiteral("everywhere")};
    // All 70000 entries are found, although the word record can only say 65535.
    EXPECT_EQ(RunSearch(r, sp, cancel).Results.size(), size_t(n));
    r.SearchWords = {QStringLiteral("again"), QStringLiteral("everywhere")};
    const SearchOutcome o = RunSearch(r, sp, cancel);
    ASSERT_EQ(o.Results.size(), 1u);
    // Entry 5 alone holds both words. It yields 70000 AGAIN hits plus one EVERYWHERE hit.
    EXPECT_EQ(o.Results[0].Hits.size(), size_t(n + 1));
    // The first hit reports the real run length of 70000, not the saturated field.
    EXPECT_EQ(o.Results[0].Hits.front().RunCount, n);
}

// A 70000-byte token span is stored as 255, the position record's limit.
TEST(BuildIndex, LongTokensAreCapped) {
    QTemporaryDir dir;
    IndexingInternalRecord job;
    job.IndexFile = dir.filePath(QStringLiteral("t000.tib"));
    std::vector<IndexWordInfo> words = {word("LONG", 1, 1, 3, 70000)};
    std::size_t next = 0;
    IndexProgress progress;
    std::atomic<bool> cancel{false};
    ASSERT_EQ(BuildIndex(job, listInput(words, 1, &next), progress, cancel).Status, IndexBuildStatus::Done);
    const IndexBytes got = readIndex(job.IndexFile);
    ASSERT_EQ(got.id3.size(), IndexPositionRecordSize);
    EXPECT_EQ(DecodePositionRecord(got.id3.constData()).TokenLength, 255);
}

// A build cancelled half-way, or one whose folder is missing, leaves nothing behind; an index that
// was there before stays as it was.
TEST(BuildIndex, CancelAndFailureLeaveNothingBehind) {
    // 30000 alternating ODD and EVEN words, ten per entry, so entries 1 to 3000.
    std::vector<IndexWordInfo> words;
    for (int i = 0; i < 30000; ++i)
        words.push_back(word(i % 2 ? "ODD" : "EVEN", 1, 1 + i / 10, 1 + (i % 10) * 5));
    for (std::size_t budget : kBudgets) {
        SCOPED_TRACE(budget);
        QTemporaryDir dir;
        IndexingInternalRecord job;
        job.IndexFile = dir.filePath(QStringLiteral("c000.tib"));
        // An earlier complete index.
        std::size_t next = 0;
        IndexProgress progress;
        std::atomic<bool> cancel{false};
        // A complete one-word index is built first, so there is something a failed or cancelled
        // build must not disturb.
        const std::vector<IndexWordInfo> old = {word("OLD", 0, 1, 1)};
        ASSERT_EQ(BuildIndex(job, listInput(old, 1, &next), progress, cancel).Status, IndexBuildStatus::Done);
        const IndexBytes before = readIndex(job.IndexFile);

        const auto result = BuildIndex(job,
                                       listInput(words, 3000, &next,
                                                 [&](std::size_t i) {
                                                     // Sets the cancel flag from inside the input
                                                     // callback, halfway through the words, at index
                                                     // 15000.
                                                     if (i == words.size() / 2) cancel = true;
                                                 }),
                                       progress, cancel, budget);
        EXPECT_EQ(result.Status, IndexBuildStatus::Cancelled);
        // BuildIndex does not reset the flag it was handed.
        EXPECT_TRUE(cancel.load()); // only the caller clears it
        EXPECT_FALSE(progress.IndexSortPhase.load());
        // Exactly the old three files remain, and their bytes equal the ones read before.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).join(' '),
                  QStringLiteral("c000.ID2 c000.ID3 c000.tib"));
        const IndexBytes after = readIndex(job.IndexFile);
        EXPECT_TRUE(after.tib == before.tib && after.id2 == before.id2 && after.id3 == before.id3);
    }
    {
        QTemporaryDir dir;
        IndexingInternalRecord job;
        // The parent folder "missing" does not exist, so the build cannot create its files.
        job.IndexFile = dir.filePath(QStringLiteral("missing/x000.tib"));
        std::size_t next = 0;
        IndexProgress progress;
        std::atomic<bool> cancel{false};
        EXPECT_EQ(BuildIndex(job, listInput(words, 3000, &next), progress, cancel).Status,
                  IndexBuildStatus::Failed);
        // The failed build creates neither files nor the missing folder.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }
}

TEST(BuildIndex, ProgressDuringThePhases) {
    QTemporaryDir dir;
    IndexingInternalRecord job;
    job.IndexFile = dir.filePath(QStringLiteral("p000.tib"));
    std::vector<IndexWordInfo> words;
    for (int i = 0; i < 100; ++i)
        words.push_back(word("W", 1, 1 + i, 1));
    std::size_t next = 0;
    IndexProgress progress;
    std::atomic<bool> cancel{false};
    std::vector<int> seen;
    const auto result = BuildIndex(job,
                                   listInput(words, 100, &next,
                                             [&](std::size_t) {
                                                 // Progress is sampled just before each word is
                                                 // handed out. It lags by one: seen[1] is 1 after
                                                 // entry 1, and the last sample is 99.
                                                 seen.push_back(progress.IndexProgressPos.load());
                                                 EXPECT_FALSE(progress.IndexSortPhase.load());
                                                 // The maximum is fixed before the first word: three
                                                 // times the 100 entries.
                                                 EXPECT_EQ(progress.IndexProgressMax.load(), 300);
                                             }),
                                   progress, cancel);
    ASSERT_EQ(result.Status, IndexBuildStatus::Done);
    // While tokenizing the position is the entry reached; the sort then animates between a third and
    // two thirds of the way.
    EXPECT_EQ(seen[1], 1);
    EXPECT_EQ(seen.back(), 99);
    // The sort is animated between one third (100) and two thirds (200) of the range.
    EXPECT_EQ(progress.IndexSortLow.load(), 100);
    EXPECT_EQ(progress.IndexSortHigh.load(), 200);
    EXPECT_EQ(progress.IndexSortStep.load(), 5);
    EXPECT_EQ(progress.IndexSortDelay.load(), 1);
    // A finished build leaves progress at the maximum.
    EXPECT_EQ(progress.IndexProgressPos.load(), 300);
}

TEST(IndexFileName, FromDescriptorAndPart) {
    DictionaryDescriptor d;
    d.setBaseName("vcl_ea");
    // Zeroed header except the byte set below. Setting it to 7 makes the name end in 007.
    SubVoclHeader h{};
    h.raw.fill(0);
    h.raw[290] = 7;
    EXPECT_EQ(IndexFileName(QStringLiteral("/p/"), d, h), QStringLiteral("/p/DICT/INDEX/vcl_ea007.tib"));
    // A base name leading out of the folder through ../ yields an empty name.
    d.setBaseName("../../etc/x");
    EXPECT_EQ(IndexFileName(QStringLiteral("/p/"), d, h), QString());
}

// Folders named otherwise than "DICT/INDEX/", as data prepared elsewhere may have them: the index is
// built there, and an index whose files are named in other cases is found and read.
TEST(IndexFileName, FoldersAndFilesInAnotherCase) {
    QTemporaryDir tmp;
    const QString root = tmp.path() + QLatin1Char('/');
    // The index folder is created as Dict/Index, so its name differs from DICT/INDEX only in case.
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Dict/Index")));
    zdata::CompiledDictionary dict;
    zdata::Diagnostics diags;
    ASSERT_TRUE(zdata::compileDictionarySource(kDictionary, QStringLiteral("test.txt"), root,
                                               zdata::CompileOptions{}, dict, diags));
    QString error;
    // The dictionary is written into Dict/, so the data files sit in a folder whose case differs
    // from "DICT/".
    ASSERT_TRUE(zdata::writeDictionary(dict, root + QStringLiteral("Dict/"), &error)) << error.toStdString();

    DictionaryDescriptor d;
    d.setBaseName("tst_ea");
    SubVoclHeader h{};
    h.raw.fill(0);
    // IndexFileName picks the existing Dict/Index folder. With a zeroed header the part number is
    // 000.
    const QString tib = IndexFileName(root, d, h);
    EXPECT_EQ(tib, root + QStringLiteral("Dict/Index/tst_ea000.tib"));
    IndexBuildRequest r;
    r.Job.IndexFile = tib;
    r.Job.Dictionary = 1;
    // The paths below spell the folder as DICT/, and the build still finds Dict/ on disk.
    r.ArticleFile = root + QStringLiteral("DICT/tst_ea000.wbf");
    ASSERT_TRUE(ReadPartArticles(root + QStringLiteral("DICT/tst_ea.wif"), 0, r.Articles));
    IndexProgress progress;
    std::atomic<bool> cancel{false};
    ASSERT_EQ(BuildPartIndex(r, progress, cancel).Status, IndexBuildStatus::Done);
    EXPECT_TRUE(IndexFilesExist(tib));

    const QString index = root + QStringLiteral("Dict/Index/");
    // Renames the .tib to all capitals and the ID2 file to a lower-case extension.
    ASSERT_TRUE(QFile::rename(tib, index + QStringLiteral("TST_EA000.TIB")));
    ASSERT_TRUE(
        QFile::rename(index + QStringLiteral("tst_ea000.ID2"), index + QStringLiteral("tst_ea000.id2")));
    // IndexFileName now returns the .tib under its capitalised name.
    EXPECT_EQ(IndexFileName(root, d, h), index + QStringLiteral("TST_EA000.TIB"));
    // The lookup also works for a fully upper-case DICT/INDEX path and finds all three files.
    EXPECT_TRUE(IndexFilesExist(root + QStringLiteral("DICT/INDEX/tst_ea000.tib")));
    SearchRequest s;
    s.SearchWords = {QStringLiteral("tree")};
    s.SearchIndexFiles = {{IndexFileName(root, d, h), 0, std::int32_t(r.Articles.size())}};
    SearchProgress searchProgress;
    const SearchOutcome o = RunSearch(s, searchProgress, cancel);
    QStringList found;
    for (const auto& result : o.Results)
        found << QString::number(result.Hits.front().EntryOrdinal);
    // tree occurs in apple, house and tree, which are entries 1, 4 and 5 of part 0.
    EXPECT_EQ(found.join(QLatin1Char(' ')), QStringLiteral("1 4 5"));
}

// ---------------------------------------------------------------------------------------------
// Query words

TEST(SplitWords, Table) {
    // SplitWords breaks on blanks and, when asked, drops repeated words while keeping first-seen
    // order. Text with no words gives a list holding one empty string, not an empty list.
    struct {
        QString text;
        bool noDuplicates;
        QStringList expected;
    } const rows[] = {
        {QStringLiteral("  tree   house \t"), true, {QStringLiteral("tree"), QStringLiteral("house")}},
        {QStringLiteral("a b a c b"), true, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {QStringLiteral("a b a"), false, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}},
        {QStringLiteral(""), true, {QString()}},
        {QStringLiteral(" \u00A0\x01 "), true, {QString()}},
        {QStringLiteral("one"), true, {QStringLiteral("one")}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(SplitWords(r.text, r.noDuplicates), r.expected) << r.text.toStdString();
}

// PrepareQueryWords replaces each query word with a space-separated string of folded variants, one
// per differing code-page form: the part's form first, then the dictionary's.
TEST(PrepareQueryWords, VariantsPerCodePage) {
    struct {
        const char* name;
        QStringList words;
        int dictionaryCp, partCp;
        QStringList expected;
    } const rows[] = {
        {"Latin word in 1251 and 1252: one variant",
         {QStringLiteral("tree")},
         1251,
         1252,
         {QStringLiteral("TREE")}},
        {"Cyrillic word: its 1251 form",
         {QStringLiteral("\u0451\u043B\u043A\u0430")},
         1251,
         1252,
         {QStringLiteral("\u0415\u041B\u041A\u0410")}},
        {"forms that differ: part first, then dictionary",
         {QStringLiteral("istanbul")},
         1254,
         1252,
         {QStringLiteral("ISTANBUL \u0130STANBUL")}},
        {"dotted capital I switches the rest of the query to 1254",
         {QStringLiteral("\u0130li"), QStringLiteral("kitab")},
         1252,
         1252,
         {QStringLiteral("\u0130L\u0130"), QStringLiteral("K\u0130TAB")}},
        {"folded as the index words: oe ligature",
         {QStringLiteral("c\u0153ur")},
         1252,
         1252,
         {QStringLiteral("C\u0152UR")}},
        {"y with diaeresis does not become sharp s",
         {QStringLiteral("\u00FF")},
         1252,
         1252,
         {QStringLiteral("\u0178")}},
        {"question marks stay", {QStringLiteral("tr?e")}, 1252, 1252, {QStringLiteral("TR?E TR?E")}},
        {"no code page has it: wide upper case",
         {QStringLiteral("\u03B1\u03B2")},
         1252,
         1251,
         {QStringLiteral("\u0391\u0392")}},
    };
    // Each row gets its own copy, because the words are rewritten in place.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QStringList w = r.words;
        PrepareQueryWords(w, r.dictionaryCp, r.partCp);
        EXPECT_EQ(w, r.expected);
    }
}

// Maps a part's language id to the code page its index words were folded with. The style tests
// also rely on 1049 giving 1251.
TEST(PartCodePageOfLCID, Table) {
    EXPECT_EQ(PartCodePageOfLCID(1068), 1254);
    EXPECT_EQ(PartCodePageOfLCID(1049), 1251);
    EXPECT_EQ(PartCodePageOfLCID(1033), 1252);
    EXPECT_EQ(PartCodePageOfLCID(1031), 1252);
    EXPECT_EQ(PartCodePageOfLCID(1036), 1252);
    EXPECT_EQ(PartCodePageOfLCID(1055), 1254);
    EXPECT_EQ(PartCodePageOfLCID(1045), 1250);
    EXPECT_EQ(PartCodePageOfLCID(0x082C), 1251);
}

// ---------------------------------------------------------------------------------------------
// Search over built indexes

class SearchFixture : public ::testing::Test {
protected:
    // Builds both parts of kDictionary once per test. It records each index file with its part id
    // and entry count for searching, and keeps each request so article() can read the source
    // bytes.
    void SetUp() override {
        dict_ = folder_.add(kDictionary);
        for (int part : {0, 1}) {
            const IndexBuildRequest r = folder_.request(dict_, part);
            IndexProgress progress;
            std::atomic<bool> cancel{false};
            // A failed build stops SetUp, so no search runs against a partial index.
            ASSERT_EQ(BuildPartIndex(r, progress, cancel).Status, IndexBuildStatus::Done);
            files_.push_back({r.Job.IndexFile, part, std::int32_t(r.Articles.size())});
            requests_.push_back(r);
        }
    }

    // Queries are split with duplicates dropped. The code pages default to the dictionary's 1250
    // and part 0's 1252. progress_ and cancel_ persist across calls within one test.
    SearchOutcome search(const QString& text, int dictionaryCp = 1250, int partCp = 1252) {
        SearchRequest r;
        r.SearchText = text;
        r.SearchWords = SplitWords(text, true);
        r.SearchIndexFiles = files_;
        r.DictionaryCodePage = dictionaryCp;
        r.PartCodePage = partCp;
        return RunSearch(r, progress_, cancel_);
    }

    // "part:entry" of every result.
    static QString entries(const SearchOutcome& o) {
        QStringList s;
        for (const auto& r : o.Results)
            s << QStringLiteral("%1:%2").arg(r.PartId).arg(r.Hits.front().EntryOrdinal);
        return s.join(' ');
    }

    // The descrambled article of a part's entry.
    QByteArray article(int part, int ordinal) {
        const auto& r = requests_[size_t(part)];
        const IndexArticle& a = r.Articles[size_t(ordinal - 1)];
        QFile f(r.ArticleFile);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // Offsets in the article list count from 7295 bytes into the file.
        f.seek(7295 + a.ArticleOffset);
        QByteArray text = f.read(a.ArticleLength);
        XorBuffer(text, DictionaryKey);
        return text;
    }

    Folder folder_;
    zdata::CompiledDictionary dict_;
    std::vector<SearchIndexFile> files_;
    std::vector<IndexBuildRequest> requests_;
    SearchProgress progress_;
    std::atomic<bool> cancel_{false};
};

TEST_F(SearchFixture, OneTwoAndSeveralWords) {
    struct {
        const char* query;
        int dictionaryCp, partCp;
        const char* entries;
    } const rows[] = {
        {"tree", 1250, 1252, "0:1 0:4 0:5"},
        {"TREE house", 1250, 1252, "0:4 0:5"},
        {"house tree big", 1250, 1252, "0:4"},
        {"house tree big apple", 1250, 1252, ""},
        {"colour", 1250, 1252, "0:3"},
        {"color", 1250, 1252, "0:3"},
        {"noun", 1250, 1252, ""}, // a label style is not indexed
        {"tr?e", 1250, 1252, ""}, // the index holds no "?"
        {"house house", 1250, 1252, "0:4 0:5 1:1"},
        {"\u0434\u043E\u043C", 1250, 1252, "1:1 1:2"},
        {"\u0451\u043B\u043A\u0430", 1250, 1251, "1:1 1:2"},
        {"\u0451\u043B\u043A\u0430", 1250, 1252, ""}, // no code page folds its Yo
        {"c\u0153ur stra\u00DFe", 1250, 1252, "0:2"},
        {"\u00FF", 1250, 1252, ""},
    };
    // Every word of a query must appear in an entry. "TREE house" matches only entries 4 and 5,
    // and case does not matter. "house house" collapses to one word, so part 1's entry 1 matches
    // through its "house".
    for (const auto& r : rows) {
        SCOPED_TRACE(r.query);
        const SearchOutcome o = search(QString::fromUtf8(r.query), r.dictionaryCp, r.partCp);
        EXPECT_FALSE(o.Cancelled);
        EXPECT_EQ(entries(o), QString::fromLatin1(r.entries));
    }
}

// Every hit points at the word in the article, and an entry's headword line and body are two runs.
TEST_F(SearchFixture, HitsPointAtTheWords) {
    // Entry 4 sorts first. Its headword line has house, and its body "house of tree, big house"
    // has house, tree and house.
    const SearchOutcome o = search(QStringLiteral("tree house"));
    ASSERT_EQ(o.Results.size(), 2u);
    const SearchResultRecord& r = o.Results[0]; // entry 4: house on the headword line and twice below
    // The index file's 1-based place in the request: part 0's file comes first.
    EXPECT_EQ(r.IndexFileNumber, 1);
    // Two query words plus one.
    EXPECT_EQ(r.WordCountPlusOne, 3);
    EXPECT_EQ(r.PartId, 0);
    ASSERT_EQ(r.Hits.size(), 4u);
    const QByteArray text = article(0, 4);
    int firstLine = 0;
    for (const OneIdxRecord& h : r.Hits) {
        EXPECT_EQ(h.EntryOrdinal, 4);
        // TokenStart is 1-based, so it is moved back by one before slicing the article.
        const QByteArray at = text.mid(h.TokenStart - 1, h.TokenLength).toUpper();
        EXPECT_TRUE(at == "TREE" || at == "HOUSE") << at.constData();
        firstLine += h.FirstLineFlag == 0;
    }
    // Only the headword-line house carries flag 0.
    EXPECT_EQ(firstLine, 1);
}

TEST_F(SearchFixture, ProgressAndCancel) {
    search(QStringLiteral("tree house big"));
    // The total counts every query word in every index file: 3 words times 2 files.
    EXPECT_EQ(progress_.SearchProgressTotal.load(), 6);
    EXPECT_EQ(progress_.SearchProgressDone.load(), 3); // part 1 has no TREE: its file stops at once

    // A flag set before the search makes it return at once with no results and leaves the flag
    // set.
    cancel_ = true;
    const SearchOutcome o = search(QStringLiteral("tree"));
    EXPECT_TRUE(o.Cancelled);
    EXPECT_TRUE(o.Results.empty());
    EXPECT_TRUE(cancel_.load());
}

TEST_F(SearchFixture, MissingIndexFilesFindNothing) {
    // Without its position file, part 0's index contributes nothing. Part 1 still finds house in
    // its entry 1.
    QFile::remove(IndexFileReader::PositionFileName(files_[0].Path));
    EXPECT_EQ(entries(search(QStringLiteral("house"))), QStringLiteral("1:1"));
}

// Search results equal a naive scan of every article for entries holding all the words.
TEST_F(SearchFixture, MatchesANaiveScan) {
    // Per part, maps each entry ordinal to the set of folded words the tokenizer produced for it.
    std::vector<std::map<int, std::set<QString>>> wordsOf(2);
    for (int part : {0, 1}) {
        IndexingInternalRecord job = requests_[size_t(part)].Job;
        for (const auto& w : walk(requests_[size_t(part)], job))
            wordsOf[size_t(part)][w.EntryOrdinal].insert(w.Word);
    }
    for (const char* q : {"a", "tree", "apple tree", "house of", "and a", "\u0434\u043E\u043C \u0438"}) {
        SCOPED_TRACE(q);
        QStringList expected;
        // Each prepared word holds its variants separated by spaces. They are split again below,
        // and an entry matches when, for every query word, any variant is in the entry's set.
        QStringList prepared = SplitWords(QString::fromUtf8(q), true);
        PrepareQueryWords(prepared, 1250, 1252);
        for (int part : {0, 1})
            for (const auto& [entry, set] : wordsOf[size_t(part)]) {
                bool all = true;
                for (const QString& w : prepared) {
                    bool any = false;
                    for (const QString& v : SplitWords(w, true))
                        any = any || set.count(v);
                    all = all && any;
                }
                // Expected results are listed in part order, then entry order, the order the
                // search returns them in.
                if (all) expected << QStringLiteral("%1:%2").arg(part).arg(entry);
            }
        EXPECT_EQ(entries(search(QString::fromUtf8(q))), expected.join(' '));
    }
}

// ---------------------------------------------------------------------------------------------
// Synthetic and hostile index files

IndexWordRecord wordRecord(const QString& w, std::uint16_t count, std::uint32_t first,
                           std::uint8_t part = 4) {
    // Part id 4 by default, matching the part the hostile files are searched as.
    IndexWordRecord r;
    r.Word = MakeIndexWord(w);
    r.EntryRecordCount = count;
    r.FirstEntryRecord = first;
    r.PartId = part;
    return r;
}

// A word in more entries than the 16-bit count holds: all are found.
TEST(SearchIndexes, WordInMoreThan65535Entries) {
    QTemporaryDir dir;
    const QString tib = dir.filePath(QStringLiteral("s004.tib"));
    // Hand-written files: MANY is given 70000 single-position entry records but a count field of
    // only 65535. SOME follows with one record for entry 7.
    const std::uint32_t n = 70000;
    QList<IndexEntryRecord> entries;
    QList<IndexPositionRecord> positions;
    for (std::uint32_t k = 0; k < n; ++k) {
        // Fields in order: entry ordinal, first position record, position count, part id.
        // Positions are line flag, start and length.
        entries.append({k + 1, k, 1, 4});
        positions.append({1, 10, 4});
    }
    entries.append({7, n, 1, 4});
    positions.append({1, 20, 4});
    writeIndexFiles(tib,
                    {wordRecord(QStringLiteral("MANY"), 65535, 0), wordRecord(QStringLiteral("SOME"), 1, n)},
                    entries, positions);
    SearchRequest r;
    r.SearchWords = {QStringLiteral("many")};
    r.SearchIndexFiles = {{tib, 4, std::int32_t(n)}};
    SearchProgress progress;
    std::atomic<bool> cancel{false};
    SearchOutcome o = RunSearch(r, progress, cancel);
    // Every entry is found, so the search reads past what the saturated count says.
    ASSERT_EQ(o.Results.size(), size_t(n));
    EXPECT_EQ(o.Results.back().Hits.front().EntryOrdinal, std::int32_t(n));
    EXPECT_EQ(o.Results.back().PartId, 4);
    r.SearchWords = {QStringLiteral("many"), QStringLiteral("some")};
    o = RunSearch(r, progress, cancel);
    // Entry 7 holds both words, giving one result with one hit from each.
    ASSERT_EQ(o.Results.size(), 1u);
    EXPECT_EQ(o.Results[0].Hits.size(), 2u);
}

// Index files whose records name what cannot be: the search finds nothing there and never crashes.
TEST(SearchIndexes, HostileRecordsAreRejected) {
    struct Case {
        const char* name;
        QList<IndexEntryRecord> entries;
        QList<IndexPositionRecord> positions;
        std::int32_t partId, entryCount;
        std::size_t results;
    };
    // Each case writes one word X over the given records and searches it as part 4 with 10 entries
    // (-1 where the size is unknown). results is how many entries must still be found.
    const Case cases[] = {
        {"sound", {{2, 0, 1, 4}}, {{1, 5, 3}}, 4, 10, 1},
        {"entry ordinal 0", {{0, 0, 1, 4}}, {{1, 5, 3}}, 4, 10, 0},
        {"entry ordinal past the part", {{11, 0, 1, 4}}, {{1, 5, 3}}, 4, 10, 0},
        // A record the part cannot hold drops that record only.
        {"past the part, one inside", {{2, 0, 1, 4}, {11, 1, 1, 4}}, {{1, 5, 3}, {1, 9, 3}}, 4, 10, 1},
        {"other part, one inside", {{2, 0, 1, 4}, {3, 1, 1, 5}}, {{1, 5, 3}, {1, 9, 3}}, 4, 10, 1},
        {"huge entry ordinal, part size unknown", {{0xFFFFFFF0u, 0, 1, 4}}, {{1, 5, 3}}, 4, -1, 0},
        {"another part's id", {{2, 0, 1, 5}}, {{1, 5, 3}}, 4, 10, 0},
        {"position with a bad line flag", {{2, 0, 1, 4}}, {{7, 5, 3}}, 4, 10, 0},
        {"position at byte 0", {{2, 0, 1, 4}}, {{1, 0, 3}}, 4, 10, 0},
        {"position past 2^31", {{2, 0, 1, 4}}, {{1, 0x80000000u, 3}}, 4, 10, 0},
        {"run past the positions", {{2, 0, 2, 4}}, {{1, 5, 3}}, 4, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString tib = dir.filePath(QStringLiteral("h004.tib"));
        writeIndexFiles(tib, {wordRecord(QStringLiteral("X"), std::uint16_t(c.entries.size()), 0)}, c.entries,
                        c.positions);
        SearchRequest r;
        r.SearchWords = {QStringLiteral("x")};
        r.SearchIndexFiles = {{tib, c.partId, c.entryCount}};
        SearchProgress progress;
        std::atomic<bool> cancel{false};
        const SearchOutcome o = RunSearch(r, progress, cancel);
        EXPECT_EQ(o.Results.size(), c.results);
        // Any result that survives still carries at least one hit.
        for (const auto& res : o.Results)
            EXPECT_FALSE(res.Hits.empty());
    }
}

TEST(ExpandHits, FailureEmptiesTheResult) {
    QTemporaryDir dir;
    const QString tib = dir.filePath(QStringLiteral("e000.tib"));
    // Two position records and no words: the first at start 5, the second on the headword line at
    // 9 with length 2.
    writeIndexFiles(tib, {}, {}, {{1, 5, 3}, {0, 9, 2}});
    SearchResultRecord r;
    OneIdxRecord h;
    h.EntryOrdinal = 1;
    h.TokenStart = 0;
    // A run of two positions, starting at the first position record.
    h.RunCount = 2;
    r.Hits = {h};
    // The hit is expanded into one hit per position record of its run, so the second comes from
    // the second record.
    ASSERT_TRUE(ExpandHits(tib, r));
    ASSERT_EQ(r.Hits.size(), 2u);
    EXPECT_EQ(r.Hits[1].TokenStart, 9);
    EXPECT_EQ(r.Hits[1].FirstLineFlag, 0);
    EXPECT_EQ(r.Hits[1].TokenLength, 2);
    // A run of three overruns the two records: ExpandHits returns false and clears the hits
    // instead of keeping a partial list.
    h.RunCount = 3;
    r.Hits = {h};
    EXPECT_FALSE(ExpandHits(tib, r));
    EXPECT_TRUE(r.Hits.empty());
    r.Hits = {h};
    // A missing index file fails the same way and also leaves no hits.
    EXPECT_FALSE(ExpandHits(dir.filePath(QStringLiteral("none.tib")), r));
    EXPECT_TRUE(r.Hits.empty());
}

// A search and a build on worker threads, reading only their requests.
TEST(Workers, BuildAndSearchOnThreads) {
    Folder f;
    const auto d = f.add(kDictionary);
    const IndexBuildRequest r = f.request(d, 0);
    IndexProgress progress;
    std::atomic<bool> cancel{false};
    IndexBuildResult built;
    // Each worker is joined at once, and results come back through the captured references.
    std::thread([&] { built = BuildPartIndex(r, progress, cancel); }).join();
    ASSERT_EQ(built.Status, IndexBuildStatus::Done);
    SearchRequest s;
    s.SearchWords = SplitWords(QStringLiteral("apple"), true);
    // Part 0 with its five entries.
    s.SearchIndexFiles = {{r.Job.IndexFile, 0, 5}};
    SearchProgress sp;
    SearchOutcome found;
    std::thread([&] { found = RunSearch(s, sp, cancel); }).join();
    ASSERT_EQ(found.Results.size(), 1u);
    // apple occurs three times in entry 1: on the headword line, in "a red apple" and in "an apple
    // tree".
    EXPECT_EQ(found.Results[0].Hits.size(), 3u);
}

} // namespace
