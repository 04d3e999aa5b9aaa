#include "engine/idxtokens.h"

#include "engine/dicttables.h"
#include "engine/filecase.h"
#include "foundation/AlphaCnv.h"
#include "foundation/codepages.h"
#include "foundation/password.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Byte classes of the scanner: bytes that separate words, and the same plus the line end.
struct ByteClasses {
    bool skip[256]{};
    bool end[256]{};
    constexpr ByteClasses() {
        for (int b = 0; b <= 31; ++b)
            if (b != 1 && b != 13) skip[b] = true;
        for (int b : {32, 33, 40, 41, 44, 45, 46, 58, 59, 61, 63, 91, 93, 126})
            skip[b] = true;
        for (int b = 0; b < 256; ++b)
            end[b] = skip[b];
        end[13] = true;
    }
};
constexpr ByteClasses kClasses;

inline std::uint8_t at(const QByteArray& text, std::int32_t position) {
    return static_cast<std::uint8_t>(text.constData()[position - 1]);
}

// The code page the text of the style in force is in: a style of language 0 holds transcription.
std::int32_t textCodePage(const SubVoclEntryRecord& st) {
    return st.LCID == 0 ? 0 : st.CodePage;
}

} // namespace

QString FoldIndexWord(QByteArray word, std::int32_t codePage) {
    if (codePage == 1251)
        word = FoldYo(word);
    else if (codePage == 1254)
        word = LatCaseMode(word, 2);
    QString wide = DecodeText(word, std::uint16_t(codePage));
    if (codePage != 1254) {
        QChar* u = wide.data();
        for (qsizetype i = 0, n = wide.size(); i < n; ++i)
            u[i] = QChar(QChar::toUpper(u[i].unicode()));
    }
    return wide;
}

bool NextToken(SubVoclEntryRecord& st, std::uint8_t& FirstLineFlag, QString& Word, std::int32_t& TokenStart,
               std::int32_t& TokenLength) {
    const std::int32_t len =
        std::int32_t(std::min<qsizetype>(st.Text.size(), std::numeric_limits<std::int32_t>::max() - 8));
    while (st.Position <= len) {
        while (st.Position <= len && kClasses.skip[at(st.Text, st.Position)])
            ++st.Position;
        if (st.Position > len) return false;
        const std::uint8_t b = at(st.Text, st.Position);
        if (b == 1) {
            char tag[TagSize] = {};
            for (int k = 0; k < TagSize; ++k)
                if (st.Position + k <= len) tag[k] = char(at(st.Text, st.Position + k));
            ApplyIndexTag(st, tag);
            st.Position += TagSize;
            continue;
        }
        if (b == 13) {
            ++st.Position;
            ++st.Line;
            continue;
        }
        // A word: inside brackets separators and line ends belong to it; only a tag ends it there.
        const std::int32_t start = st.Position;
        std::int64_t depth = 0;
        bool bracket = false;
        while (st.Position <= len) {
            const std::uint8_t c = at(st.Text, st.Position);
            if (c == '(') {
                ++depth;
                bracket = true;
            }
            if (c == 1) break;
            if (depth == 0 && kClasses.end[c]) break;
            if (c == ')') --depth;
            ++st.Position;
        }
        // A word that runs to the very end of the article is returned like any other.
        TokenLength = st.Position - start;
        const std::uint8_t first = at(st.Text, start);
        if (first >= '0' && first <= '9') continue;
        if (bracket) {
            // The word with the bracketed text now, the word without it at the next call.
            st.Position = start;
            QByteArray raw = st.Text.mid(start - 1, TokenLength);
            QByteArray outer;
            std::int64_t d = 0;
            for (char ch : raw) {
                if (ch == '(') ++d;
                if (d == 0) outer.append(ch);
                if (ch == ')' && d > 0) --d;
            }
            char* t = st.Text.data() + (start - 1);
            std::memcpy(t, outer.constData(), size_t(outer.size()));
            std::memset(t + outer.size(), ' ', size_t(raw.size() - outer.size()));
            raw.removeIf([](char ch) { return ch == '(' || ch == ')'; });
            Word = FoldIndexWord(raw, textCodePage(st));
        } else {
            // The bytes in place: the fold copies them only where it changes them.
            Word = FoldIndexWord(QByteArray::fromRawData(st.Text.constData() + (start - 1), TokenLength),
                                 textCodePage(st));
        }
        TokenStart = start;
        FirstLineFlag = st.Line == 1 ? 0 : 1;
        return true;
    }
    return false;
}

ArticleTokenizer::ArticleTokenizer(const IndexBuildRequest& request) : request_(request) {}

void ArticleTokenizer::BeginDictionary(IndexingInternalRecord& job) {
    const std::size_t n = request_.Articles.size();
    job.EntryCount =
        std::int32_t(std::min<std::size_t>(n, std::size_t(std::numeric_limits<std::int32_t>::max())));
    // The walk and the style start afresh for every job.
    state_ = SubVoclEntryRecord{};
    state_.Text.clear();
    state_.Position = 1;
    state_.EntryIndex = -1;
    state_.EntryOrdinal = 0;
    state_.Style = 0;
    state_.LCID = 0;
    state_.CodePage = 0;
    state_.Line = 1;
    state_.PartId = std::uint8_t(job.PartId);
    // Data prepared elsewhere may differ from the expected names in case.
    articles_.openRead(filecase::ResolveFileCase(request_.ArticleFile));
    fileSize_ = articles_.size();
}

QByteArray ArticleTokenizer::readArticle(const IndexArticle& a) {
    // An article that does not lie inside the part file reads as empty.
    const std::int64_t offset = ArticleFileOffset(a.ArticleOffset, a.ArticleLength, fileSize_);
    if (!articles_.isOpen() || offset < 0) return {};
    QByteArray text(a.ArticleLength, Qt::Uninitialized);
    if (!articles_.readAt(offset, text.data(), size_t(text.size()))) return {};
    XorBuffer(text, DictionaryKey);
    return text;
}

bool ArticleTokenizer::NextIndexWord(IndexingInternalRecord& job, IndexWordInfo& word) {
    for (;;) {
        if (state_.Position > state_.Text.size()) {
            const std::int64_t next = std::int64_t(state_.EntryIndex) + 1;
            if (next >= std::int64_t(request_.Articles.size()) ||
                next > std::numeric_limits<std::int32_t>::max() - 1)
                return false;
            state_.EntryIndex = std::int32_t(next);
            state_.PartId = std::uint8_t(job.PartId);
            ++state_.EntryOrdinal;
            job.CurrentEntry = state_.EntryOrdinal;
            state_.Text = readArticle(request_.Articles[size_t(next)]);
            state_.Line = 1;
            state_.Position = 1;
        }
        if (!NextToken(state_, word.FirstLineFlag, word.Word, word.TokenStart, word.TokenLength)) continue;
        const auto& ex = request_.ExcludedStyles;
        if (std::find(ex.begin(), ex.end(), std::int32_t(state_.Style)) != ex.end()) continue;
        word.EntryOrdinal = state_.EntryOrdinal;
        word.PartId = state_.PartId;
        return true;
    }
}

IndexInputRoutines ArticleTokenizer::Routines() {
    IndexInputRoutines r;
    r.OnBeginDictionary = [this](IndexingInternalRecord& job) { BeginDictionary(job); };
    r.OnNextIndexWord = [this](IndexingInternalRecord& job, IndexWordInfo& w) {
        return NextIndexWord(job, w);
    };
    return r;
}
