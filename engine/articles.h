#pragma once
// Article markup: tags, the 21 article styles, the walk over markup that both renderers share,
// the game's choice of a translation, the highlight tags around search hits, and the index
// tokenizer's tag handler. Everything here works on bytes and keeps no state.
#include "engine/searchresults.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

// Tag kinds: a tag is the four bytes 1, kind, a, b.
enum TagKind : std::uint8_t {
    tkStyle = 1,
    tkLevel = 2,
    tkNone = 3,
    tkWideChar = 4,
    tkTranslationBegin = 5,
    tkTranslationEnd = 6,
    tkHighlightOn = 7,
    tkHighlightOff = 8,
    tkSound = 9,
};
inline constexpr int TagSize = 4;
inline constexpr int ArticleStyleCount = 21;

QByteArray MakeTag(std::uint8_t kind, std::uint8_t a, std::uint8_t b);

struct ArticleStyle {
    QString FontName;
    std::int32_t Size = 0;
    std::int32_t Color = 0;     // 0x00BBGGRR
    std::uint8_t FontStyle = 0; // bold 1, italic 2, underline 4, strike-out 8
    std::int32_t CharSet = 0;
    std::int32_t CodePage = 0;
    std::int32_t StyleLCID = 0; // 0: phonetic transcription
    std::int32_t GameSize = 0;
    std::int32_t GameColor = 0;
    std::uint8_t GameFontStyle = 0;
    std::int32_t GameStyleNo = 0;
    std::int32_t PaneStyleNo = 0;
};
using ArticleStyleTable = std::array<ArticleStyle, ArticleStyleCount>;

// The compiled-in article styles. Their code pages and language ids never change at run time,
// so workers (the index tokenizer) read them from here rather than from the GUI's copy.
const ArticleStyleTable& DefaultArticleStyles();

// The two places where the entry pane and the game view read markup differently; all else they
// read alike.
struct MarkupEdges {
    // A tag cut off by the end of the text: false ends the walk there (the entry pane), true hands
    // it on with its missing bytes read as 0 (the game view).
    bool CutTagReadsZeros = false;
    // A CR: false takes along an LF right behind it (the entry pane), true the byte after it,
    // whatever it is (the game view).
    bool LineEndTakesNextByte = false;
};
inline constexpr MarkupEdges EntryPaneEdges{false, false};
inline constexpr MarkupEdges GameViewEdges{true, true};

// What a walk over markup meets, handed on in text order; all three must be set.
struct MarkupWalk {
    std::function<void(const char* tag)> Tag;     // the four bytes of a tag
    std::function<void()> LineEnd;                // a CR, with what it takes along
    std::function<void(QByteArrayView run)> Text; // the bytes up to the next tag, CR or the end
};

// Walks article markup: byte 1 starts a four-byte tag, a CR ends a line, every other byte is text.
void WalkMarkup(QByteArrayView text, MarkupEdges edges, const MarkupWalk& walk);

// The index tokenizer's state (one per walk).
struct SubVoclEntryRecord {
    std::int32_t EntryIndex = -1;
    std::uint8_t PartId = 0;
    std::int32_t EntryOrdinal = 0;
    QByteArray Text;
    std::int32_t Position = 1;
    std::uint8_t Style = 0;
    std::int32_t LCID = 0;
    std::int32_t CodePage = 0;
    std::int32_t Line = 1;
};

// The tokenizer's tag handler: a style tag sets the style, its code page and language id.
void ApplyIndexTag(SubVoclEntryRecord& state, const char* tag);

// Length of a sense marker (I, V, X run; digit run; one small letter) at the 1-based `pos` of s.
std::int32_t SenseMarkerLength(std::int32_t pos, const QByteArray& s);
// The text before the first ";" outside brackets; tags are copied whole.
QByteArray FirstSense(const QByteArray& text);
// The last style tag before the 1-based position `limit`, or `def`.
QByteArray LastStyleTag(const QByteArray& text, std::int32_t limit, const QByteArray& def);
// The game's choice of one translation of an article. `random(n)` gives 0..n-1; without it the
// global generator is used.
void PickTranslation(const QByteArray& headword, const QByteArray& article, QByteArray& prompt,
                     QByteArray& answer, QByteArray& solution, const std::function<int(int)>& random = {});
// True when the article holds the translation begin tag.
bool ArticleHasTranslation(const QByteArray& article);

// Inserts highlight tags around the hits (TokenStart and TokenLength, 1-based positions) of a
// descrambled article; hits whose positions fall outside the article are skipped.
QByteArray InsertHighlightTags(QByteArray article, const DynOneIdxRecordArray& hits);
