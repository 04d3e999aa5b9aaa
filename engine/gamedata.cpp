/*
 * Turns the game files and dictionary articles into a ready game. Picture records are parsed from
 * descrambled index bytes, and covers and backgrounds are loaded and composed. NewGame chooses
 * pictures through Random, loads both, shuffles the reveal order and hands over to PickGameWords.
 * PickGameWords walks candidate entries with a GameEntryPicker and tests and reads their articles
 * with GameArticleReader. The reader needs Use with the current source before HasTranslation or
 * Article, because Use sets the tables, the part file stem and the per-entry cache. The game text
 * functions register the game styles and render the prompt, solution or closing markup, centred,
 * into the view document.
 */
#include "engine/gamedata.h"

#include "articleview/ArticleDoc.h"
#include "articleview/ViewStyle.h"
#include "engine/articles.h"
#include "engine/filecase.h"
#include "engine/gamepicture.h"
#include "engine/vocldata.h"
#include "foundation/RecFiles.h"
#include "foundation/bytes.h"
#include "foundation/codepages.h"
#include "foundation/numbers.h"
#include "foundation/password.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <random>
#include <string_view>

// ---------------------------------------------------------------------------------------------
// Records

PictureRecord PictureRecord::fromBytes(const char* p) {
    // Little-endian fields at fixed offsets: a type byte, then six signed 32-bit values at 1, 5,
    // 9, 13, 17 and 21, ending at byte 25 (PictureRecordSize).
    PictureRecord r;
    r.PictureType = bytes::u8(p);
    r.BorderColor = bytes::le32s(p + 1);
    r.TransparentColor = bytes::le32s(p + 5);
    r.Offset = bytes::le32s(p + 9);
    r.PieceCount = bytes::le32s(p + 13);
    r.TableLength = bytes::le32s(p + 17);
    r.PictureLength = bytes::le32s(p + 21);
    return r;
}

BackgroundRecord BackgroundRecord::fromBytes(const char* p) {
    // A type byte, then two signed 32-bit values at 1 and 5, which fills the 9 bytes of
    // BackgroundRecordSize.
    BackgroundRecord r;
    r.PictureType = bytes::u8(p);
    r.Offset = bytes::le32s(p + 1);
    r.PictureLength = bytes::le32s(p + 5);
    return r;
}

std::int64_t NearestEven(double x) {
    // For example 2.5 gives 2 and 3.5 gives 4; values outside the int64 range are not guarded.
    return std::int64_t(std::nearbyint(x)); // the default rounding mode: halves to the even neighbour
}

// ---------------------------------------------------------------------------------------------
// The list of a game

namespace {

// For a number that is not a dictionary, BaseName stays empty and CodePage 0, so the article
// reader then opens no part file.
GameWordSource sourceOf(const Vocabulary& v, int d) {
    GameWordSource s;
    s.Dictionary = d;
    s.Tables = v.Tables(d);
    s.DictFolder = v.MainSystemDir + QStringLiteral("DICT/");
    if (v.IsDictionaryNumber(d)) {
        s.BaseName = v.Dictionaries[size_t(d)].baseNameText();
        s.CodePage = v.Dictionaries[size_t(d)].CodePage;
    }
    return s;
}

} // namespace

GameWordSource TakeGameWordSource(const Vocabulary& v) {
    GameWordSource s = sourceOf(v, v.CurrentDictionary());
    s.ListMode = v.ListMode();
    // The engine's FilterList is already ascending, each entry once, inside the current table.
    if (s.ListMode != 0) s.FilterList = v.FilterList();
    return s;
}

GameWordSource WholeDictionarySource(const Vocabulary& v) {
    // ListMode stays 0, so Available() counts every entry of the dictionary.
    return sourceOf(v, v.CurrentDictionary());
}

// ---------------------------------------------------------------------------------------------
// Articles of the game

struct GameArticleReader::PartFile {
    QFile file;
    // Null when the file is empty or mapping failed; the article is then read into a buffer
    // instead.
    const uchar* map = nullptr;
    qint64 size = 0;
    // Set only when the file opened, so a slot that exists can still stand for a missing file.
    bool usable = false;
};

GameArticleReader::GameArticleReader() = default;
GameArticleReader::~GameArticleReader() = default;

void GameArticleReader::Use(const GameWordSource& source) {
    // Same tables, folder and base name keep the translation cache and the open part files.
    if (source.Tables == tables_ && source.DictFolder == folder_ && source.BaseName == base_) return;
    tables_ = source.Tables;
    folder_ = source.DictFolder;
    // A base name that fails IsSafeBaseName is dropped, and part() then opens no file at all.
    base_ = IsSafeBaseName(source.BaseName) ? source.BaseName : QByteArray();
    // Closes the part files of the previous tables; views into their mappings are no longer valid
    // after this.
    for (auto& p : parts_)
        p.reset();
    // One cache byte per entry, all 0, meaning not read yet.
    known_.assign(size_t(tables_->EntryCount()), 0);
}

GameArticleReader::PartFile* GameArticleReader::part(int partId) {
    // Only the low byte picks one of the 256 slots, while the file name uses the whole partId
    // padded to three digits, e.g. part 7 opens base + "007.wbf".
    auto& slot = parts_[size_t(partId & 0xFF)];
    // The slot is created even when opening fails, so a missing part file is not tried again until
    // Use resets the slots.
    if (!slot) {
        slot = std::make_unique<PartFile>();
        if (!base_.isEmpty()) {
            slot->file.setFileName(filecase::ResolveFileCase(
                folder_ + QString::fromLatin1(base_) + IntToStrZero(partId, 3) + QStringLiteral(".wbf")));
            if (slot->file.open(QIODevice::ReadOnly)) {
                slot->usable = true;
                slot->size = slot->file.size();
                // Mapped, a look at an article costs no system call; reads stand in where it fails.
                if (slot->size > 0) slot->map = slot->file.map(0, slot->size);
            }
        }
    }
    return slot->usable ? slot.get() : nullptr;
}

QByteArrayView GameArticleReader::scrambled(int entry, QByteArray& buffer) {
    // Null for an entry outside the tables, which gives an empty view.
    const WordEntry* e = tables_->entry(entry);
    if (!e) return {};
    PartFile* f = part(e->PartId());
    if (!f) return {};
    if (!f->map) {
        // The returned view points into `buffer`, so the caller must keep that buffer alive while
        // using it.
        buffer = ReadArticleFrom(f->file, *e);
        return buffer;
    }
    const qint64 offset = ArticleFileOffset(e->ArticleOffset(), e->ArticleLength(), f->size);
    // A negative offset from ArticleFileOffset means the article does not fit inside the file.
    if (offset < 0) return {};
    // This view points into the mapping and stays valid only while the part file is open, that is,
    // until the next Use with other tables.
    return QByteArrayView(reinterpret_cast<const char*>(f->map) + offset, e->ArticleLength());
}

bool GameArticleReader::HasTranslation(int entry) {
    // Entries outside the cache answer false and are not remembered.
    if (entry < 0 || size_t(entry) >= known_.size()) return false;
    std::uint8_t& k = known_[size_t(entry)];
    if (k == 0) {
        // The begin tag is looked for as stored: scrambling works byte by byte.
        static const std::string_view tag = [] {
            // The static array keeps the tag bytes alive for the string_view built from them.
            static QByteArray t = MakeTag(tkTranslationBegin, 1, 255);
            XorBuffer(t, DictionaryKey);
            return std::string_view(t.constData(), size_t(t.size()));
        }();
        QByteArray buffer;
        const QByteArrayView bytes = scrambled(entry, buffer);
        const std::string_view text(bytes.data(), size_t(bytes.size()));
        // An unreadable article gives empty text and is cached as 2, so it is not read again.
        k = text.find(tag) != std::string_view::npos ? 1 : 2;
    }
    return k == 1;
}

QByteArray GameArticleReader::Article(int entry) {
    QByteArray buffer;
    // The bytes are copied out of the read-only mapping before descrambling; an unreadable article
    // yields an empty array.
    QByteArray article = scrambled(entry, buffer).toByteArray();
    XorBuffer(article, DictionaryKey);
    return article;
}

// ---------------------------------------------------------------------------------------------
// Choosing entries

GameEntryPicker::GameEntryPicker(const GameWordSource& source, bool fromList) : total_(source.EntryCount()) {
    if (fromList) {
        list_ = source.FilterList;
        // Candidates outside 0..total-1 are dropped, then sorted and made unique, because
        // NextFreeEntry searches them with lower_bound.
        list_.erase(std::remove_if(list_.begin(), list_.end(),
                                   [this](std::int32_t i) { return i < 0 || i >= total_; }),
                    list_.end());
        std::sort(list_.begin(), list_.end());
        list_.erase(std::unique(list_.begin(), list_.end()), list_.end());
    }
    useList_ = fromList;
    // Zero never equals pass_, which starts at 1, so every candidate begins free.
    takenIn_.assign(useList_ ? list_.size() : size_t(std::max(0, total_)), 0);
}

std::int32_t GameEntryPicker::NextFreeEntry(std::int32_t start) {
    const auto m = std::int32_t(takenIn_.size());
    if (m == 0) return -1;
    std::int32_t first = 0;
    // In list mode `start` is an entry index, mapped to the first candidate at or above it; e.g.
    // list {3, 8, 12} with start 9 gives position 2 (entry 12).
    if (useList_)
        first = std::int32_t(std::lower_bound(list_.begin(), list_.end(), start) - list_.begin());
    else
        first = std::clamp(start, 0, m);
    // The search runs from `first` to the end, then wraps from 0 to `first`; with entry 12 taken,
    // the example above returns 3.
    std::int32_t p = -1;
    for (std::int32_t i = first; i < m && p < 0; ++i)
        if (takenIn_[size_t(i)] != pass_) p = i;
    for (std::int32_t i = 0; i < first && p < 0; ++i)
        if (takenIn_[size_t(i)] != pass_) p = i;
    if (p < 0) {
        // Every entry is taken: a new pass, in which the first from `start` upward is free.
        ++pass_;
        // `first` equals m when `start` lies beyond every candidate, so the new pass then begins
        // at position 0.
        p = first < m ? first : 0;
    }
    takenIn_[size_t(p)] = pass_;
    // Returns a dictionary entry index, not a candidate position.
    return useList_ ? list_[size_t(p)] : p;
}

// ---------------------------------------------------------------------------------------------
// GameData

GameData::GameData(const QString& mainSystemDir) : MainSystemDir(mainSystemDir) {
    // Tests can call SeedRandom again or replace Random for repeatable games.
    SeedRandom(std::uint64_t(QDateTime::currentMSecsSinceEpoch()));
    const QString game = MainSystemDir + QStringLiteral("GAME/");
    auto count = [](const QString& path, int size) {
        // Record counts are capped at INT32_MAX to fit the int32 counts.
        return std::int32_t(std::min<qint64>(RecordCount(filecase::ResolveFileCase(path), size), INT32_MAX));
    };
    ForegroundPictureCount = count(game + QStringLiteral("nobase.IDX"), PictureRecordSize);
    BackgroundPictureCount = count(game + QStringLiteral("bkbase.IDX"), BackgroundRecordSize);
}

void GameData::SeedRandom(std::uint64_t seed) {
    // The engine is shared, so every copy of the Random function draws from the same sequence.
    auto engine = std::make_shared<std::mt19937_64>(seed);
    Random = [engine](std::int32_t k) {
        // k of 1, 0 or less returns 0 without drawing a number.
        if (k <= 1) return std::int32_t(0);
        return std::int32_t(std::uniform_int_distribution<std::int32_t>(0, k - 1)(*engine));
    };
}

namespace {

// Reads and descrambles `size` bytes at `offset`; false when they do not lie inside the file.
bool readGameBytes(const QString& path, qint64 offset, qint64 size, QByteArray& bytes) {
    bool ok = false;
    bytes = ReadBytesAt(path, offset, size, &ok);
    // The bytes are descrambled even when the read failed; only `ok` tells the caller whether they
    // are usable.
    XorBuffer(bytes, DictionaryKey);
    return ok;
}

} // namespace

bool GameData::LoadForegroundPicture(GameInfoRecord& game, const QString& folder, const QString& base,
                                     int i) {
    if (i < 0) return false;
    const QString stem = MainSystemDir + folder + base;
    const QString data = filecase::ResolveFileCase(stem + QStringLiteral(".NOB"));
    QByteArray bytes;
    if (!readGameBytes(filecase::ResolveFileCase(stem + QStringLiteral(".IDX")),
                       qint64(i) * PictureRecordSize, PictureRecordSize, bytes))
        return false;
    PictureRecord record = PictureRecord::fromBytes(bytes.constData());
    // Negative offsets and lengths, and any past the end of the file, fail the reads.
    if (record.TableLength % 8 != 0) return false;
    QByteArray table;
    QByteArray picture;
    if (!readGameBytes(data, record.Offset, record.TableLength, table) ||
        !readGameBytes(data, qint64(record.Offset) + record.TableLength, record.PictureLength, picture))
        return false;

    std::vector<GamePoint> seeds(size_t(table.size() / 8));
    for (size_t k = 0; k < seeds.size(); ++k)
        seeds[k] = {bytes::le32s(table.constData() + 8 * k), bytes::le32s(table.constData() + 8 * k + 4)};
    // E.g. a record saying 30 pieces with a table of 24 pairs ends up with 24 pieces.
    record.PieceCount = std::clamp<std::int32_t>(record.PieceCount, 0, std::int32_t(seeds.size()));
    if (record.PieceCount > MaxGamePieces) return false;

    QImage image;
    // Other picture types keep the current Foreground but still take the record and seeds.
    const bool decodable = record.PictureType == gpBitmap || record.PictureType == gpJpeg;
    if (decodable && !DecodeGamePicture(record.PictureType, picture, image)) return false;

    // `game` changes only here, after every read and check has passed.
    game.Picture = record;
    game.Seeds = std::move(seeds);
    if (decodable) game.Foreground = std::move(image);
    return true;
}

bool GameData::LoadBackgroundPicture(GameInfoRecord& game, const QString& folder, const QString& base,
                                     int i) {
    if (i < 0) return false;
    const QString stem = MainSystemDir + folder + base;
    QByteArray bytes;
    if (!readGameBytes(filecase::ResolveFileCase(stem + QStringLiteral(".IDX")),
                       qint64(i) * BackgroundRecordSize, BackgroundRecordSize, bytes))
        return false;
    const BackgroundRecord record = BackgroundRecord::fromBytes(bytes.constData());
    QByteArray picture;
    if (!readGameBytes(filecase::ResolveFileCase(stem + QStringLiteral(".BOB")), record.Offset,
                       record.PictureLength, picture))
        return false;

    QImage image;
    const bool decodable = record.PictureType == gpBitmap || record.PictureType == gpJpeg;
    if (decodable && !DecodeGamePicture(record.PictureType, picture, image)) return false;
    game.BackRecord = record;
    if (decodable) game.Background = std::move(image);
    return true;
}

void GameData::PickForegroundPicture(int& fg, int& bg, int& pieces, double fraction) {
    if (fg < 0)
        fg = Random(std::int32_t(std::max<std::int64_t>(1, NearestEven(ForegroundPictureCount * fraction))));
    if (bg < 0)
        bg = Random(std::int32_t(std::max<std::int64_t>(1, NearestEven(BackgroundPictureCount * fraction))));
    // The load result is ignored, so `pieces` reports whatever cover Game holds afterwards.
    LoadForegroundPicture(Game, QStringLiteral("GAME/"), QStringLiteral("nobase"), fg);
    pieces = Game.PieceCount();
    ChosenForegroundPicture = fg;
    ChosenBackgroundPicture = bg;
}

bool GameData::NewGame(GameInfoRecord& game, int width, int height, int fg, int bg,
                       const GameWordSource& words) {
    const double total = words.EntryCount();
    const double available = words.Available();
    if (total <= 0 || available <= 0) return false;
    // A list shorter than the dictionary draws only from the front of the picture lists.
    if (fg < 0)
        fg = Random(
            std::int32_t(std::max<std::int64_t>(1, NearestEven(available * ForegroundPictureCount / total))));
    if (bg < 0)
        bg = Random(
            std::int32_t(std::max<std::int64_t>(1, NearestEven(available * BackgroundPictureCount / total))));
    // A picture that does not load leaves the previous one in place.
    LoadForegroundPicture(game, QStringLiteral("GAME/"), QStringLiteral("nobase"), fg);
    LoadBackgroundPicture(game, QStringLiteral("GAME/"), QStringLiteral("bkbase"), bg);
    game.Composite =
        ComposeGamePicture(game.Background, game.Foreground, GameColourToRgb(game.Picture.TransparentColor),
                           QSize(width, height), true);
    // Each new game takes the current GameWrongColour and clears the finished and random-phase
    // flags.
    game.WrongColor = GameWrongColour;
    game.Finished = false;
    game.RandomPhase = false;

    const int n = game.PieceCount();
    if (n <= 0) return false; // nothing to ask: the game would be over before it began
    // Reveal order: q goes into the (r + 1)-th slot that is still free.
    game.RevealOrder.assign(size_t(n), 0);
    for (int q = 1; q <= n; ++q) {
        // The range n - q + 1 equals the number of free slots, so every slot gets filled; for n =
        // 3, draws 2, 0, 0 give {2, 3, 1}.
        int r = Random(n - q + 1);
        for (auto& slot : game.RevealOrder)
            if (slot == 0 && r-- == 0) {
                slot = q;
                break;
            }
    }
    game.Position = 0;
    game.CorrectCount = 0;
    game.WrongCount = 0;
    NotepadARRAY marks;
    // The marks are only needed by PickGameWords and are discarded here.
    return PickGameWords(true, n, game, marks, words);
}

bool GameData::PickGameWords(bool fill, int count, GameInfoRecord& game, NotepadARRAY& marks,
                             const GameWordSource& words) {
    articles_.Use(words);
    const int n = std::max(0, count);
    // Words is resized before the checks, so a false result leaves `count` default words behind.
    game.Words.resize(size_t(n));
    const std::int32_t total = words.EntryCount();
    // Marks are cleared and sized to the whole dictionary, even in list mode.
    marks.assign(size_t(std::max(0, total)), 0);
    if (n == 0) return true;
    if (total <= 0) return false;
    // The game window's list gives only its own entries; the game list passes every entry.
    GameEntryPicker picker(words, words.ListMode != 0);
    for (int i = 1; i <= n; ++i) {
        std::int64_t tries = 0;
        std::int32_t pos = -1;
        bool ok = false;
        bool none = false;
        do {
            ++tries;
            // A random start spreads the choices, and the picker keeps one pass from repeating an
            // entry.
            pos = picker.NextFreeEntry(Random(total));
            if (pos < 0) {
                none = true; // nothing to choose from: more tries would find nothing either
                break;
            }
            ok = articles_.HasTranslation(pos);
        } while (!ok && tries < total);
        if (none || tries >= total) {
            if (i > 1) {
                // The rest repeats the words found so far, in turn.
                for (int k = i; k <= n; ++k)
                    game.Words[size_t(k - 1)] = game.Words[size_t((k - i) % (i - 1))];
                return true;
            }
            // For the first word a find on the very last try still counts; with no find at all the
            // game cannot start.
            if (!ok) return false;
        }
        marks[size_t(pos)] = 1;
        // When `fill` is false the entries are only marked, which is how the game list is built.
        if (fill) FillGameWord(words, pos, game.Words[size_t(i - 1)]);
    }
    return true;
}

bool GameData::BuildAutoList(const GameWordSource& everyEntry, NotepadARRAY& marks) {
    if (everyEntry.EntryCount() <= 0) return false;
    int fg = -1;
    int bg = -1;
    int pieces = 0;
    Game.Dictionary = everyEntry.Dictionary;
    // A fraction of 0.4 limits the cover and background choice to the first 40 percent of their
    // lists.
    PickForegroundPicture(fg, bg, pieces, 0.4);
    if (pieces <= 0) return false;
    // The result is ignored: the list is flagged as automatic even when no entry had a
    // translation.
    PickGameWords(false, pieces, Game, marks, everyEntry);
    GameAutoList = true;
    return true;
}

void GameData::FillGameWord(const GameWordSource& words, int entry, GameWordInfoRecord& word) {
    const WordEntry* e = words.Tables->entry(entry);
    if (!e) return;
    // Use rebinds the reader in case FillGameWord is called without a prior PickGameWords for
    // these words.
    articles_.Use(words);
    QByteArray prompt;
    QByteArray answer;
    QByteArray solution;
    PickTranslation(e->Headword(), articles_.Article(entry), prompt, answer, solution, Random);
    word.Prompt = prompt;
    // Only the answer is decoded with the dictionary's code page; prompt and solution stay markup
    // bytes.
    word.Answer = DecodeText(answer, std::uint16_t(words.CodePage));
    word.Solution = solution;
    word.Score = 0;
}

bool GameData::HasGameTranslation(const GameWordSource& words, int entry) {
    articles_.Use(words);
    return articles_.HasTranslation(entry);
}

// ---------------------------------------------------------------------------------------------
// Game texts

void RegisterGameStyles(Vocabulary& v, TViewStyle& style) {
    constexpr TColor yellow = 0x0000FFFF;
    constexpr TColor aqua = 0x00FFFF00;
    // First pass: one game style per article style, whose number goes into GameStyleNo and whose
    // look is size 14 in yellow.
    for (ArticleStyle& s : v.ArticleStyles) {
        const int n = style.AppendTextStyle();
        s.GameStyleNo = n;
        s.GameSize = 14;
        s.GameColor = yellow;
        s.GameFontStyle = s.FontStyle;
        TFontInfo* f = style.GetItem(n);
        f->FontName = s.FontName;
        f->CharSet = std::uint8_t(s.CharSet);
        f->Size = 14;
        f->Color = yellow;
        f->Style = s.GameFontStyle;
    }
    // The twins of the solution and closing texts follow without a gap: style s has s + 21.
    for (const ArticleStyle& s : v.ArticleStyles) {
        // Second pass: the size-12 aqua twins, whose numbers are not recorded but follow from the
        // block layout.
        TFontInfo* f = style.GetItem(style.AppendTextStyle());
        f->FontName = s.FontName;
        f->CharSet = std::uint8_t(s.CharSet);
        f->Size = 12;
        f->Color = aqua;
        f->Style = s.GameFontStyle;
    }
}

void RenderGameText(Vocabulary& v, std::uint8_t mode, const QByteArray& text, TArticleDocument& doc,
                    int styleCount) {
    // The cursor carries markup state from one call to the next and is stored back once rendering
    // ends.
    RenderCursor cursor = v.CarriedRenderCursor();
    // Every run continues the line: all game text is centred.
    WalkMarkup(text, GameViewEdges,
               {[&](const char* tag) { v.RenderGameTag(mode, doc, styleCount, cursor, tag); },
                [&] { doc.AddCentredParagraph(QStringLiteral(" "), 1); },
                [&](QByteArrayView run) { doc.AppendText(cursor.Decode(run), cursor.GameStyle); }});
    v.SetCarriedRenderCursor(cursor);
}

void WriteGameText(Vocabulary& v, std::uint8_t mode, TArticleDocument& doc, int styleCount,
                   const GameWordInfoRecord* word) {
    QByteArray text;
    // Mode 2 ignores `word`; in modes 0 and 1 a null word renders empty text.
    if (mode == 2)
        text = QByteArrayLiteral("Congratulations!");
    else if (word)
        text = mode == 0 ? word->Prompt : word->Solution;
    // The two spacing paragraphs come before the text so that the game text starts lower in the
    // view.
    doc.AddParagraph(QStringLiteral(" "), 1);
    doc.AddCentredParagraph(QStringLiteral(" "), 1);
    RenderGameText(v, mode, text, doc, styleCount);
}
