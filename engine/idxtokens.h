#pragma once
// The tokenizer of the full-text index: the words of an article as the index holds them, and the
// walk over the articles of one part that feeds an index build.
#include "engine/articles.h"
#include "engine/idxbuild.h"
#include "foundation/RawFiles.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// The index word of a word's bytes in `codePage` (0: transcription). The tokenizer folds the words
// of a style with the style's code page and the search folds each query variant with the code page
// it was converted to, so that a word is found as it is typed whatever the style's language:
// 1251 folds Yo to Ye and 1254 upper-cases with the Azerbaijani Latin rules (dotted and dotless i)
// before decoding; every other code page is upper-cased unit by unit after it.
QString FoldIndexWord(QByteArray word, std::int32_t codePage);

// The next word of state.Text from state.Position on; false when the text is used up. Style tags
// change the state's style; a word with brackets is returned with the bracketed text kept and the
// next call returns it without them, from the same start.
bool NextToken(SubVoclEntryRecord& state, std::uint8_t& FirstLineFlag, QString& Word,
               std::int32_t& TokenStart, std::int32_t& TokenLength);

// The walk over the articles of one part: the two input routines of a build.
class ArticleTokenizer {
public:
    explicit ArticleTokenizer(const IndexBuildRequest& request);
    ArticleTokenizer(const ArticleTokenizer&) = delete;
    ArticleTokenizer& operator=(const ArticleTokenizer&) = delete;

    // Starts the walk: the job's EntryCount, and the state reset (style included).
    void BeginDictionary(IndexingInternalRecord& job);
    // The next indexable word of the part; false when its articles are used up.
    bool NextIndexWord(IndexingInternalRecord& job, IndexWordInfo& word);
    // Routines bound to this tokenizer (which must outlive them).
    IndexInputRoutines Routines();

    const SubVoclEntryRecord& TokenizerState() const { return state_; }

private:
    QByteArray readArticle(const IndexArticle& a);

    const IndexBuildRequest& request_;
    SubVoclEntryRecord state_;
    RawFile articles_;
    std::int64_t fileSize_ = -1;
};
