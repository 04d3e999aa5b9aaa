/*
 * Tests the tokenizer that turns article bytes into index words. NextToken reads style tags, which
 * set the style, code page and LCID, and returns upper-case folded words. Each word comes with its
 * 1-based start byte, its length and a flag that is 0 on the headword line and 1 after it.
 * FoldIndexWord does the folding for each code page. ArticleTokenizer and tokenizePart walk a
 * part's articles in order. They number entries within the part, skip words in transcription and
 * label styles, and treat articles that cannot be read as empty.
 */
#include "engine/idxtokens.h"

#include "tests/engine/indexfixture.h"

#include <gtest/gtest.h>

namespace {

// A style tag built by MakeTag. The snippets below show it takes four bytes, so the first letter
// after a leading tag is at position 5.
QByteArray style(int n) {
    return MakeTag(tkStyle, std::uint8_t(n), 255);
}

// ---------------------------------------------------------------------------------------------
// The tokenizer on article snippets.

struct Token {
    // word is the folded form, start is 1-based, length is in bytes, and flag is 0 on the headword
    // line.
    QString word;
    int start;
    int length;
    int flag;
    bool operator==(const Token&) const = default;
};

// Lets gtest print the expected and actual tokens when a case fails.
std::ostream& operator<<(std::ostream& os, const Token& t) {
    return os << "{" << t.word.toStdString() << " " << t.start << "+" << t.length << " line" << t.flag << "}";
}

std::vector<Token> tokens(const QByteArray& article) {
    SubVoclEntryRecord st;
    st.Text = article;
    st.Position = 1;
    st.Line = 1;
    std::vector<Token> out;
    std::uint8_t flag = 0;
    QString word;
    std::int32_t start = 0, length = 0;
    while (NextToken(st, flag, word, start, length)) {
        out.push_back({word, start, length, flag});
        if (out.size() > 1000) break;
    }
    return out;
}

struct TokenCase {
    const char* name;
    QByteArray article;
    std::vector<Token> expected;
};

// For brackets, the long form's length covers the whole bracketed span, while the short form's
// length is its own letter count. For example, colo(u)r gives COLOUR with length 8 and COLOR with
// length 5. Only \r\n starts the body lines; a bare \n just separates words, and ' and / stay
// inside a word. A word starting with a digit is skipped, but A4 is kept.
std::vector<TokenCase> tokenCases() {
    const QByteArray s0 = style(0), s2 = style(2), s3 = style(3), s7 = style(7), s8 = style(8),
                     s11 = style(11);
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

// The full token list of each snippet is compared, order included.
TEST(NextToken, ArticleSnippets) {
    for (const TokenCase& c : tokenCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokens(c.article), c.expected);
    }
}

TEST(NextToken, StyleTagsSetCodePageAndLanguage) {
    SubVoclEntryRecord st;
    // Style 11 sets code page 1251 and LCID 1049. The unknown style 21 leaves the state as it was.
    // The last style 3 tag is read by the call that finds no more words, and sets LCID to 0.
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
    EXPECT_EQ(st.Style, 11); // style 21 does not exist: nothing changes
    EXPECT_FALSE(NextToken(st, flag, w, start, len));
    EXPECT_EQ(st.Style, 3);
    EXPECT_EQ(st.LCID, 0);
}

// Code page 1254 gives dotted capital I, 1251 folds Yo to Ye, code page 0 uses the transcription
// letters, and 1252 folds y with diaeresis to its capital.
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
    for (const auto& r : rows)
        EXPECT_EQ(FoldIndexWord(r.bytes, r.codePage), r.expected) << r.bytes.toHex().constData();
}

// ---------------------------------------------------------------------------------------------
// The walk over the articles of a part written by the data writer.

TEST(ArticleTokenizer, WalksThePartsEntriesAndSkipsExcludedRoles) {
    IndexFolder f;
    const auto d = f.add(kIndexDictionary);
    // Part 0 has five articles. After the walk, the job's EntryCount and CurrentEntry both stand
    // at 5.
    const IndexBuildRequest r = f.request(d, 0);
    ASSERT_EQ(r.Articles.size(), 5u);
    IndexingInternalRecord job = r.Job;
    const auto words = tokenizePart(r, job);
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
    // Every word carries the id of the part being walked.
    for (const auto& w : words)
        EXPECT_EQ(w.PartId, 0);
}

TEST(ArticleTokenizer, OrdinalsCountOnlyThePartsEntries) {
    IndexFolder f;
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
    // Part 1 is requested even though the dictionary is disabled. Its three entries are numbered 1
    // to 3 even though they alternate with part 0's entries.
    const IndexBuildRequest r = f.request(d, 1);
    IndexingInternalRecord job = r.Job;
    const auto words = tokenizePart(r, job);
    ASSERT_EQ(words.size(), 3u);
    for (std::size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(words[i].EntryOrdinal, int(i + 1));
    EXPECT_EQ(words[2].Word, QStringLiteral("E"));
    EXPECT_EQ(words[0].PartId, 1);

    // Files named in another case are found all the same.
    IndexBuildRequest upper = r;
    upper.ArticleFile = f.dict() + QStringLiteral("TST_MIX001.WBF");
    // The article list is read again from the upper-case .WIF name; nothing else in the request
    // changes.
    ASSERT_TRUE(ReadPartArticles(f.dict() + QStringLiteral("TST_MIX.WIF"), 1, upper.Articles));
    job = upper.Job;
    EXPECT_EQ(tokenizePart(upper, job).size(), 3u);
}

TEST(ArticleTokenizer, StyleStartsAfreshForEveryJob) {
    IndexFolder f;
    const auto d = f.add(kIndexDictionary);
    IndexBuildRequest r = f.request(d, 1);
    // The article's own style tag comes after a word: before it the style is the initial one.
    r.Articles.resize(1);
    IndexingInternalRecord job = r.Job;
    // BeginDictionary resets the style, LCID and code page. After the article is walked, the style
    // is 11 from the article's tag. A second BeginDictionary puts all three back to 0.
    ArticleTokenizer t(r);
    t.BeginDictionary(job);
    IndexWordInfo w;
    while (t.NextIndexWord(job, w)) {
    }
    EXPECT_EQ(t.TokenizerState().Style, 11);
    t.BeginDictionary(job);
    EXPECT_EQ(t.TokenizerState().Style, 0);
    EXPECT_EQ(t.TokenizerState().LCID, 0);
    EXPECT_EQ(t.TokenizerState().CodePage, 0);
}

TEST(ArticleTokenizer, ArticlesOutsideThePartFileReadEmpty) {
    IndexFolder f;
    const auto d = f.add(kIndexDictionary);
    IndexBuildRequest r = f.request(d, 0);
    // A negative offset, a length of 2^30 and an offset of 2^40 fall outside the part file.
    // Entries 1 to 3 then give no words, while entries 4 and 5 still do.
    r.Articles[0].ArticleOffset = -5;
    r.Articles[1].ArticleLength = 1 << 30;
    r.Articles[2].ArticleOffset = std::int64_t(1) << 40;
    IndexingInternalRecord job = r.Job;
    const auto words = tokenizePart(r, job);
    for (const auto& w : words)
        EXPECT_GE(w.EntryOrdinal, 4);
    EXPECT_FALSE(words.empty());

    // With no article file there are no words, but EntryCount still comes from the article list:
    // 5.
    r.ArticleFile = f.dict() + QStringLiteral("missing.wbf");
    job = r.Job;
    EXPECT_TRUE(tokenizePart(r, job).empty());
    EXPECT_EQ(job.EntryCount, 5);
}

} // namespace
