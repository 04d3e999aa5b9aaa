/*
 * Handles article markup at the byte level: building four-byte tags, a lazily built table of
 * compiled-in styles, a walker that splits text into tags, line ends and text runs, and helpers
 * that pick a game translation and mark search hits. The functions keep no state apart from the
 * static style table and two cached translation tags. PickTranslation builds on SenseMarkerLength,
 * LastStyleTag and FirstSense. SenseMarkerLength, LastStyleTag and InsertHighlightTags take
 * 1-based positions while QByteArray indexes from 0, so each one converts at its edges.
 */
#include "engine/articles.h"

#include "articleview/ViewStyle.h"

#include <QRandomGenerator>

#include <algorithm>

// With TagSize 4 the four writes fill the tag exactly; for example MakeTag(tkStyle, 1, 255) gives
// the bytes 01 01 01 FF.
QByteArray MakeTag(std::uint8_t kind, std::uint8_t a, std::uint8_t b) {
    QByteArray tag(TagSize, '\0');
    tag[0] = '\x01';
    tag[1] = char(kind);
    tag[2] = char(a);
    tag[3] = char(b);
    return tag;
}

const ArticleStyleTable& DefaultArticleStyles() {
    // The immediately invoked lambda runs once, on the first call; C++ makes this function-local
    // static initialisation thread-safe, so workers may call it concurrently.
    static const ArticleStyleTable table = [] {
        struct Row {
            const char* font;
            int size;
            int color;
            std::uint8_t style;
            int charSet;
            int codePage;
            int lcid;
        };
        // Rows with an empty font and all-zero values leave those style numbers blank; no row sets
        // the Game* or PaneStyleNo fields.
        const Row rows[ArticleStyleCount] = {
            {"Arial", 10, 0x000000, 0, 0, 1252, 1033},           // 0
            {"Arial", 10, 0x800000, 0, 0, 1252, 1033},           // 1
            {"Arial", 10, 0x000000, 0, 162, 1254, 1068},         // 2
            {"Arial Unicode MS", 12, 0x000000, 0, 204, 1251, 0}, // 3
            {"Arial", 10, 0x800000, fsItalic, 0, 1252, 1033},    // 4
            {"Arial", 12, 0x1E028E, fsBold, 0, 1252, 1033},      // 5
            {"Arial Unicode MS", 10, 0x676734, 0, 204, 1251, 0}, // 6
            {"Arial", 10, 0x000000, fsItalic, 162, 1254, 1033},  // 7
            {"Arial", 10, 0x000000, fsBold, 204, 1251, 1031},    // 8
            {"Arial", 10, 0x000000, 0, 162, 1254, 1068},         // 9
            {"Arial", 12, 0x1E028E, fsBold, 162, 1254, 1068},    // 10
            {"Arial", 10, 0x000000, 0, 204, 1251, 1049},         // 11
            {"Arial", 10, 0x000000, fsItalic, 204, 1251, 1049},  // 12
            {"", 0, 0, 0, 0, 0, 0},                              // 13
            {"Arial", 12, 0x1E028E, fsBold, 0, 1252, 1031},      // 14
            {"", 0, 0, 0, 0, 0, 0},                              // 15
            {"Arial", 10, 0x800000, 0, 204, 1251, 1049},         // 16
            {"Arial", 10, 0x800000, fsItalic, 204, 1251, 1049},  // 17
            {"Arial", 12, 0x1E028E, fsBold, 204, 1251, 1049},    // 18
            {"", 0, 0, 0, 0, 0, 0},                              // 19
            {"", 0, 0, 0, 0, 0, 0},                              // 20
        };
        // Fields the loop does not set keep their default member initialisers of zero.
        ArticleStyleTable t;
        for (int i = 0; i < ArticleStyleCount; ++i) {
            ArticleStyle& s = t[size_t(i)];
            s.FontName = QString::fromLatin1(rows[i].font);
            s.Size = rows[i].size;
            s.Color = rows[i].color;
            s.FontStyle = rows[i].style;
            s.CharSet = rows[i].charSet;
            s.CodePage = rows[i].codePage;
            s.StyleLCID = rows[i].lcid;
        }
        return t;
    }();
    return table;
}

// Text runs stop at byte 1 and at CR, so a run never holds a tag start or a CR, while a lone LF
// stays in the text. For a tag cut off by the end of the text, for example "\x01\x02" as the last
// two bytes, the entry pane ends the walk, and the game view hands on {1, 2, 0, 0} and then steps
// past the end, which ends the loop.
void WalkMarkup(QByteArrayView text, MarkupEdges edges, const MarkupWalk& walk) {
    const qsizetype n = text.size();
    const char* p = text.data();
    qsizetype i = 0;
    while (i < n) {
        if (p[i] == '\x01') {
            if (n - i < TagSize && !edges.CutTagReadsZeros) return;
            char tag[TagSize] = {0, 0, 0, 0};
            std::copy_n(p + i, std::min<qsizetype>(TagSize, n - i), tag);
            walk.Tag(tag);
            i += TagSize;
            continue;
        }
        if (p[i] == '\r') {
            walk.LineEnd();
            // In game-view mode the byte after CR is skipped whatever it is, so "\r" followed by
            // "a" loses the "a"; a CR as the last byte moves i past n, which ends the loop.
            if (edges.LineEndTakesNextByte)
                i += 2;
            else if (++i < n && p[i] == '\n')
                ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && p[j] != '\x01' && p[j] != '\r')
            ++j;
        // The byte at i is neither 1 nor CR, so j > i and every run handed on holds at least one
        // byte.
        walk.Text(text.sliced(i, j - i));
        i = j;
    }
}

// Reads only bytes 1 and 2 of the tag. Tags of other kinds, and style numbers of 21 or more, leave
// the state unchanged.
void ApplyIndexTag(SubVoclEntryRecord& state, const char* tag) {
    if (std::uint8_t(tag[1]) != tkStyle) return;
    const std::uint8_t a = std::uint8_t(tag[2]);
    if (a >= ArticleStyleCount) return;
    const ArticleStyle& s = DefaultArticleStyles()[a];
    state.Style = a;
    state.CodePage = s.CodePage;
    state.LCID = s.StyleLCID;
}

// A run counts only if the text ends after it or it is followed by '.', ')' or a space, so "II."
// at pos 1 gives 2 and "12a" gives 0. I, V and X mix freely, so "XIV" and "VVX" both give 3.
std::int32_t SenseMarkerLength(std::int32_t pos, const QByteArray& s) {
    const qint64 n = s.size();
    if (pos < 1 || pos > n) return 0;
    const qint64 start = pos - 1;
    const char c = s[start];
    auto runOf = [&](auto member) -> std::int32_t {
        qint64 e = start;
        while (e < n && member(s[e]))
            ++e;
        if (e == n || s[e] == '.' || s[e] == ')' || s[e] == ' ') return std::int32_t(e - start);
        return 0;
    };
    if (c == 'I' || c == 'V' || c == 'X')
        return runOf([](char x) { return x == 'I' || x == 'V' || x == 'X'; });
    if (c >= '0' && c <= '9') return runOf([](char x) { return x >= '0' && x <= '9'; });
    // A single small letter is stricter than a run: it counts only at the end of the text or
    // before ')', so "b)" gives 1 while "b." and "bc" give 0.
    if (c >= 'a' && c <= 'z') return (start + 1 == n || s[start + 1] == ')') ? 1 : 0;
    return 0;
}

// Round and square brackets share one depth counter without matching their kinds, so "a (b; c); d"
// yields "a (b; c)". Tags are copied whole, so their argument bytes never count as brackets or as
// ';'; a tag cut short at the end is copied as far as it goes.
QByteArray FirstSense(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    int depth = 0;
    for (qint64 i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\x01') {
            out.append(text.mid(i, TagSize));
            i += TagSize;
            continue;
        }
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') --depth;
        if (c == ';' && depth == 0) break;
        out.append(c);
        ++i;
    }
    return out;
}

// i follows restStart as a 1-based position, and each step jumps past a whole four-byte tag. A
// byte 1 with fewer than three bytes after it ends the search. Only a tag whose second byte is
// tkStyle replaces the result. Example: "ab" + style tag (01 01 02 FF) + "cd" + begin tag at index
// 8, limit 9: the style tag at index 2 is taken, the search resumes at index 6, and the begin tag
// at index 8 is skipped, so the result is the style 2 tag.
QByteArray LastStyleTag(const QByteArray& text, std::int32_t limit, const QByteArray& def) {
    QByteArray result = def;
    qint64 i = 1;
    qint64 restStart = 0;
    const qint64 n = text.size();
    while (restStart < n && i < limit) {
        const qint64 restLen = n - restStart;
        const qint64 found = text.indexOf('\x01', restStart);
        const qint64 p = found < 0 ? 0 : found - restStart + 1; // 1-based in the rest
        if (p == 0 || p > restLen - 2) break;
        if (text[restStart + p] == '\x01') result = text.mid(restStart + p - 1, TagSize);
        restStart += p + 3;
        i += p + 3;
    }
    return result;
}

namespace {
// The translation tags are matched by their exact four bytes, so a begin or end tag with arguments
// other than 1 and 255 is not recognised.
const QByteArray& beginTag() {
    static const QByteArray t = MakeTag(tkTranslationBegin, 1, 255);
    return t;
}
const QByteArray& endTag() {
    static const QByteArray t = MakeTag(tkTranslationEnd, 1, 255);
    return t;
}
} // namespace

bool ArticleHasTranslation(const QByteArray& article) {
    return article.contains(beginTag());
}

void PickTranslation(const QByteArray& headword, const QByteArray& article, QByteArray& prompt,
                     QByteArray& answer, QByteArray& solution, const std::function<int(int)>& random) {
    // The headword without a sense marker; a marker counts only after a space or tab, so a
    // headword that is itself "I" or "a" keeps its text.
    answer = headword;
    // s is the 0-based index just after the last space or tab, which is position s + 1 in 1-based
    // terms. Example: for "go II", s = 3, the marker "II" has length 2, and left(2) gives "go",
    // dropping the space as well; "go on" and "go ab" keep their full text.
    qint64 s = 0;
    for (qint64 i = headword.size() - 1; i >= 0; --i) {
        if (headword[i] == ' ' || headword[i] == '\t') {
            s = i + 1;
            break;
        }
    }
    if (s > 0 && SenseMarkerLength(std::int32_t(s + 1), headword) != 0) answer = headword.left(s - 1);

    prompt.clear();
    solution.clear();
    // Without a CRLF, prompt and solution stay empty, but the answer has already been set.
    const qint64 lineEnd = article.indexOf("\r\n");
    if (lineEnd < 0) return;
    solution = article.left(lineEnd) + ' ';

    std::vector<QByteArray> candidates;
    const QByteArray defaultStyle = MakeTag(tkStyle, 1, 255);
    // Scanning starts after the first line, so a translation inside the headline is never a
    // candidate.
    qint64 scan = lineEnd + 2;
    while (true) {
        const qint64 begin = article.indexOf(beginTag(), scan);
        if (begin < 0) break;
        const qint64 textStart = begin + TagSize;
        const qint64 end = article.indexOf(endTag(), textStart);
        // An unterminated begin tag takes the text up to the end of the article and ends the scan.
        const QByteArray text = article.mid(textStart, (end < 0 ? article.size() : end) - textStart);
        scan = end < 0 ? article.size() : end + TagSize;
        // A translation that opens with "\x01\x01" already starts with its own style tag. Any
        // other translation gets the last style tag before its begin tag, or the style 1 default,
        // prepended.
        if (text.startsWith("\x01\x01"))
            candidates.push_back(text);
        else
            candidates.push_back(LastStyleTag(article, std::int32_t(begin + 1), defaultStyle) + text);
    }
    if (candidates.empty()) return;
    const int count = int(candidates.size());
    int c = random ? random(count) : int(QRandomGenerator::global()->bounded(count));
    // The clamp handles a random function that returns values out of range: with 3 candidates, 5
    // becomes 2 and -1 becomes 0.
    c = std::clamp(c, 0, count - 1);
    // Only the first sense of the chosen translation becomes the prompt, and the solution is the
    // headline, a space, CRLF, then that prompt.
    prompt = FirstSense(candidates[size_t(c)]);
    solution += "\r\n" + prompt;
}

// Hits are sorted by start and then by their index as decimal text, so with equal starts "10"
// sorts before "2". The reverse walk keeps only the first hit it meets for each start, which is
// the one with the greatest text. Inserting from the highest start downward leaves the earlier
// positions unshifted.
QByteArray InsertHighlightTags(QByteArray article, const DynOneIdxRecordArray& hits) {
    // Order: token start, then the hit's number compared as decimal text (as the keys
    // "start as 7 digits" + "number" sort); walked from the greatest down so that every
    // insertion lies behind the positions still to come.
    struct Key {
        std::int32_t start;
        QByteArray number;
        size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(hits.size());
    for (size_t i = 0; i < hits.size(); ++i)
        keys.push_back({hits[i].TokenStart, QByteArray::number(qulonglong(i)), i});
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.number < b.number;
    });
    const QByteArray on = MakeTag(tkHighlightOn, 1, 255);
    const QByteArray off = MakeTag(tkHighlightOff, 1, 255);
    qint64 last = -1;
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        const OneIdxRecord& hit = hits[it->index];
        const qint64 start = hit.TokenStart;
        if (start == last) continue;
        const qint64 stop = start + hit.TokenLength; // the off tag goes before this position
        // A hit must start at position 1 or later and end no further than one past the article's
        // last byte, otherwise it is skipped.
        if (start < 1 || stop > article.size() + 1) continue;
        // The off tag is inserted before the on tag, so the on insertion does not shift stop:
        // "abcdef" with start 2 and length 3 becomes "a", on, "bcd", off, "ef".
        article.insert(stop - 1, off);
        article.insert(start - 1, on);
        last = start;
    }
    return article;
}
