#pragma once
// The education game's data: the four game files and their records, the state of one game with
// its words, the choice of pictures and words for a new game or for the game list, and the game
// texts in the game view. One GameData object holds the module's state; the dictionary program
// keeps one in its main window, tests build their own.
#include "engine/dicttables.h"
#include "engine/userlists.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QFile;
class TArticleDocument;
class TViewStyle;
class Vocabulary;

inline constexpr int PictureRecordSize = 25;
inline constexpr int BackgroundRecordSize = 9;
// The most pieces a cover may have: every piece is one word asked for up to 20 seconds.
inline constexpr int MaxGamePieces = 4096;

// Picture types of the game files.
enum TGamePictureType : std::uint8_t { gpBitmap = 1, gpJpeg = 2 };

// One record of "GAME/nobase.IDX": a cover and where its piece table and picture lie in ".NOB".
struct PictureRecord {
    std::uint8_t PictureType = 0;
    std::int32_t BorderColor = 0;      // 0x00BBGGRR: the outlines between the pieces
    std::int32_t TransparentColor = 0; // 0x00BBGGRR: see-through pixels
    std::int32_t Offset = 0;           // of the piece table; the picture follows it
    std::int32_t PieceCount = 0;
    std::int32_t TableLength = 0;
    std::int32_t PictureLength = 0;
    static PictureRecord fromBytes(const char* record); // PictureRecordSize bytes, descrambled
};

// One record of "GAME/bkbase.IDX": a picture to uncover in ".BOB".
struct BackgroundRecord {
    std::uint8_t PictureType = 0;
    std::int32_t Offset = 0;
    std::int32_t PictureLength = 0;
    static BackgroundRecord fromBytes(const char* record); // BackgroundRecordSize bytes, descrambled
};

struct GamePoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const GamePoint&) const = default;
};

// One word of a game.
struct GameWordInfoRecord {
    QByteArray Prompt;   // article markup: one translation, the question
    QString Answer;      // the headword without its sense marker
    QByteArray Solution; // article markup: the headword line, a space, CR LF, the prompt
    std::int8_t Score = 0;
};

// The state of one game.
struct GameInfoRecord {
    QImage Composite;             // the picture as shown, the size of the picture area
    QImage Background;            // the picture being uncovered
    QImage Foreground;            // the cover, Format_RGB32; answered pieces are painted into it
    PictureRecord Picture;        // PieceCount is clamped to the piece table at load
    std::vector<GamePoint> Seeds; // the piece table in file order: seed k (1-based) lies in piece k
    std::int32_t WrongColor = 0;
    BackgroundRecord BackRecord;
    std::vector<std::int32_t> RevealOrder; // word position p uncovers piece RevealOrder[p] (1-based)
    std::int32_t Position = 0;
    std::int32_t CorrectCount = 0;
    std::int32_t WrongCount = 0;
    std::int32_t Dictionary = 0;
    std::vector<GameWordInfoRecord> Words;
    bool Finished = false;
    bool RandomPhase = false;

    int PieceCount() const { return Picture.PieceCount; }
};

// The list a game draws its words from, taken when the game starts: a search that ends or a list
// that changes later does not reach a game in progress.
struct GameWordSource {
    std::int32_t Dictionary = 0;
    DictionaryTablesPtr Tables = EmptyTables();
    QString DictFolder;  // the program folder's "DICT/"
    QByteArray BaseName; // of the dictionary's files
    std::int32_t CodePage = 0;
    std::uint8_t ListMode = 0;
    // The entries of the list in force when ListMode is not 0: ascending, each once, and only
    // indexes of the dictionary's entries.
    std::vector<std::int32_t> FilterList;

    int EntryCount() const { return Tables->EntryCount(); }
    // The entries a game can use: the list's length when ListMode is not 0, else every entry.
    int Available() const { return ListMode != 0 ? int(FilterList.size()) : EntryCount(); }
};

// The current dictionary, list mode and FilterList of the engine, as a game takes them.
GameWordSource TakeGameWordSource(const Vocabulary& v);
// The current dictionary with every entry (what the game list is built from).
GameWordSource WholeDictionarySource(const Vocabulary& v);

// Reads articles of one dictionary for the game and remembers which entries have a translation,
// so that repeated choices do not read an article twice. The part files are mapped while it lives.
class GameArticleReader {
public:
    GameArticleReader();
    ~GameArticleReader();
    GameArticleReader(const GameArticleReader&) = delete;
    GameArticleReader& operator=(const GameArticleReader&) = delete;

    // Forgets everything when `source` names other tables than the last one.
    void Use(const GameWordSource& source);
    // True when the entry's article holds the translation begin tag.
    bool HasTranslation(int entry);
    // The entry's article, descrambled; empty when it cannot be read.
    QByteArray Article(int entry);

private:
    struct PartFile;
    PartFile* part(int partId);
    // The scrambled article bytes inside the mapped file, or in `buffer`; empty when unreadable.
    QByteArrayView scrambled(int entry, QByteArray& buffer);

    DictionaryTablesPtr tables_ = EmptyTables();
    QString folder_;
    QByteArray base_;
    std::array<std::unique_ptr<PartFile>, 256> parts_;
    std::vector<std::uint8_t> known_; // per entry: 0 not read yet, 1 translation, 2 none
};

class GameData {
public:
    GameData(const GameData&) = delete;
    GameData& operator=(const GameData&) = delete;
    // Counts the pictures of the game files in `mainSystemDir` (ending in "/") and seeds the
    // generator from the clock.
    explicit GameData(const QString& mainSystemDir);

    QString MainSystemDir;
    GameInfoRecord Game;
    std::int32_t ForegroundPictureCount = 0;
    std::int32_t BackgroundPictureCount = 0;
    std::int32_t ChosenForegroundPicture = -1; // -1: choose at random
    std::int32_t ChosenBackgroundPicture = -1;
    bool GameAutoList = false;
    std::int32_t GameWrongColour = 0;

    // Random below k (k >= 1): a uniform integer 0..k-1. Tests put their own in place.
    std::function<std::int32_t(std::int32_t)> Random;
    void SeedRandom(std::uint64_t seed);

    // Reads picture i of the cover files `folder` + `base` (".IDX", ".NOB") of the program folder.
    // All or nothing: the record, piece table and picture go into `game` only when every read
    // and the decoding succeeded; a type other than BMP or JPEG takes the record and table and
    // keeps the picture. False leaves `game` as it was.
    bool LoadForegroundPicture(GameInfoRecord& game, const QString& folder, const QString& base, int i);
    bool LoadBackgroundPicture(GameInfoRecord& game, const QString& folder, const QString& base, int i);

    // Chooses the pictures of the game list (each among the first `fraction` of its list unless
    // already given), loads the cover into Game and remembers both as the chosen pictures.
    void PickForegroundPicture(int& fg, int& bg, int& pieces, double fraction);

    // Sets up a new game of `words` with a picture area of width x height; a negative picture
    // number means: choose at random. False when the cover has no pieces or no entry of the list
    // has a translation.
    bool NewGame(GameInfoRecord& game, int width, int height, int fg, int bg, const GameWordSource& words);

    // Chooses `count` words with a translation from `words` into game.Words (filled when `fill`)
    // and marks their entries in `marks` (sized to the dictionary). False when no entry has one.
    bool PickGameWords(bool fill, int count, GameInfoRecord& game, NotepadARRAY& marks,
                       const GameWordSource& words);

    // The game list: a cover among the first 40 percent and its background, then as many marked
    // entries with a translation as it has pieces. False (marks untouched) when the dictionary has
    // no entries or the cover no pieces.
    bool BuildAutoList(const GameWordSource& everyEntry, NotepadARRAY& marks);

    // Fills a word from entry `entry` of `words`: a translation as the prompt, the headword as
    // the answer. Nothing for an entry outside the dictionary.
    void FillGameWord(const GameWordSource& words, int entry, GameWordInfoRecord& word);
    bool HasGameTranslation(const GameWordSource& words, int entry);

private:
    GameArticleReader articles_;
};

// The entries a game may choose and which of them are taken in the current pass. Each pass takes
// every entry once; when all are taken a new pass begins.
class GameEntryPicker {
public:
    // `fromList`: only the entries of the source's FilterList, else every entry.
    GameEntryPicker(const GameWordSource& source, bool fromList);
    // The first free entry from `start` upward, else from 0 upward; a new pass when none is free.
    // -1 when there is no entry at all.
    std::int32_t NextFreeEntry(std::int32_t start);

private:
    bool useList_ = false;
    std::vector<std::int32_t> list_; // the candidates when useList_, else entries 0 .. total - 1
    std::int32_t total_ = 0;
    std::vector<std::uint32_t> takenIn_; // per candidate: the pass that took it
    std::uint32_t pass_ = 1;
};

// The round-half-to-even nearest integer of x.
std::int64_t NearestEven(double x);

// ---- Game texts in the game view ------------------------------------------------------------

// Appends the 42 game text styles to the game view's style component and records their numbers
// and game looks in the article styles.
void RegisterGameStyles(Vocabulary& v, TViewStyle& style);
// Renders markup into the game view's document (mode 0 prompt, 1 solution, 2 closing text), all
// centred; `styleCount`: the number of text styles of the view's style component.
void RenderGameText(Vocabulary& v, std::uint8_t mode, const QByteArray& text, TArticleDocument& doc,
                    int styleCount);
// Writes into the game view's cleared document two spacing lines, then the word's prompt (mode 0)
// or solution (mode 1), or "Congratulations!" (mode 2; no word needed). The window lays it out
// and scrolls it.
void WriteGameText(Vocabulary& v, std::uint8_t mode, TArticleDocument& doc, int styleCount,
                   const GameWordInfoRecord* word);
