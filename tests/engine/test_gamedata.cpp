// The education game's data: game files written by the data writer (and damaged on purpose), the
// choice of pictures and words, the painting of pieces and the game texts in the game view.
#include "enginefixture.h"

#include "articleview/ArticleDoc.h"
#include "articleview/ViewStyle.h"
#include "engine/gamedata.h"
#include "engine/gamepicture.h"
#include "foundation/bytes.h"
#include "foundation/password.h"
#include "platform/jpeg.h"
#include "tests/support/gamefiles.h"
#include "tools/zdata/faults.h"
#include "tools/zdata/synth.h"

#include <QBuffer>
#include <QFile>

#include <deque>
#include <numeric>

using namespace enginetest;
using namespace gametest;

namespace {

// Azerbaijani headwords; "çay" and "ev" have no translation.
const QByteArray Words = R"(
%dictionary
number = 2
base = vcl_ae
codepage = 1254

%part 0
caption = Main
@ alma
{s10}alma
{lvl 1}{s1}{tr}apple; pome{/tr}
@ bal
{s10}bal
{lvl 1}{s1}{tr}honey{/tr}
@ çay
{s10}çay
{lvl 1}{s1}tea
@ dəniz I
{s10}dəniz
{lvl 1}{s1}{tr}sea{/tr}
@ ev
{s10}ev
{lvl 1}{s1}house
)";

// Dictionary 3: neither entry carries {tr} markup, so a game built on it finds no usable word, and
// NewGame and PickGameWords refuse it.
const QByteArray NoTranslations = R"(
%dictionary
number = 3
base = vcl_da
codepage = 1252

%part 0
caption = Main
@ Apfel
{s14}Apfel
{lvl 1}{s2}alma
@ Haus
{s14}Haus
{lvl 1}{s2}ev
)";

// Dictionary 4 has a single translated entry, so any game with more than one piece must repeat it.
const QByteArray OneWord = R"(
%dictionary
number = 4
base = vcl_ad
codepage = 1254

%part 0
caption = Main
@ su
{s10}su
{lvl 1}{s1}{tr}water{/tr}
)";

// Dictionary 5 has two translated entries, which lets a Script steer which one each draw takes and
// shows when a second pass begins.
const QByteArray TwoWords = R"(
%dictionary
number = 5
base = vcl_fa
codepage = 1252

%part 0
caption = Main
@ eau
{s5}eau
{lvl 1}{s2}{tr}su{/tr}
@ pain
{s5}pain
{lvl 1}{s2}{tr}çörək{/tr}
)";

// The words of dictionary d as a game takes them.
GameWordSource sourceFor(const Vocabulary& v, int d, std::uint8_t listMode = 0,
                         std::vector<std::int32_t> filter = {}) {
    // The Tables pointer is taken from the engine and shared with the source, while FilterList is
    // moved in. Each call therefore gives a source that keeps its own list.
    GameWordSource s;
    s.Dictionary = d;
    s.Tables = v.Tables(d);
    s.DictFolder = v.MainSystemDir + QStringLiteral("DICT/");
    // Dictionaries is indexed by the dictionary number itself, and BaseName and CodePage come from
    // that record.
    s.BaseName = v.Dictionaries[size_t(d)].baseNameText();
    s.CodePage = v.Dictionaries[size_t(d)].CodePage;
    s.ListMode = listMode;
    s.FilterList = std::move(filter);
    return s;
}

// A folder with the dictionaries and the game files, and an engine over it.
struct GameFolder {
    // The folder owns the files on disk. It is filled before the engine below is started, because
    // startEngine reads whatever the folder holds at that moment.
    ProgramFolder folder;
    // The engine over the folder. It is set only after the dictionaries, groups and game files are
    // written.
    std::unique_ptr<Vocabulary> v;

    explicit GameFolder(const QVector<zdata::GameForeground>& covers = {GridForeground(2, 2)},
                        const QVector<zdata::GameBackground>& pictures = {
                            SceneBackground(60, 40, qRgb(0, 90, 0), false),
                            SceneBackground(64, 48, qRgb(0, 0, 160), true)}) {
        // The four sources declare dictionary numbers 2 to 5 in their "number" lines, which is why
        // the loop below loads exactly that range.
        for (const QByteArray* source : {&Words, &NoTranslations, &OneWord, &TwoWords})
            folder.addDictionary(*source);
        folder.writeGroups();
        // EXPECT rather than ASSERT, because a constructor cannot return early. A failed write
        // marks the test failed and the later loads then fail on their own.
        EXPECT_TRUE(WriteGameFiles(folder.dir(), covers, pictures));
        v = startEngine(folder);
        // Each dictionary is loaded with only part 0 enabled, the one part every source defines.
        for (int d = 2; d <= 5; ++d)
            v->LoadDictionary(d, BitSet256::of({0}));
    }
    // Gives the full path of a file under GAME/ so that damage lambdas can patch, cut or remove
    // the index and data files.
    QString game(const char* name) const {
        return folder.path(QStringLiteral("GAME/") + QLatin1String(name));
    }
};

// A generator that gives the queued numbers first, then 0; it records every bound it was asked for.
struct Script {
    // Values handed out front to back. Once the queue is empty, every draw gives 0.
    std::deque<std::int32_t> next;
    // Every bound k the code under test passed, in call order. Tests compare this with the number
    // of pictures or pieces they expect to be drawn from.
    std::vector<std::int32_t> bounds;
    std::function<std::int32_t(std::int32_t)> fn() {
        return [this](std::int32_t k) {
            bounds.push_back(k);
            std::int32_t r = 0;
            if (!next.empty()) {
                r = next.front();
                next.pop_front();
            }
            // The clamp keeps each result in [0, k-1], so a queued value can never go out of
            // range. For example, a queued 3 with bound 2 gives 1. A bound of 0 or less gives 0.
            return std::clamp(r, 0, std::max(0, k - 1));
        };
    }
};

// Collects the Answer of each game word in order, duplicates included, so tests can count how
// often a headword was asked.
QStringList answers(const GameInfoRecord& game) {
    QStringList out;
    for (const auto& w : game.Words)
        out << w.Answer;
    return out;
}

// Field offsets of the records of a cover (PictureRecordSize bytes) and of a picture.
constexpr int PType = 0, POffset = 9, PPieces = 13, PTable = 17, PPicture = 21;
// Offsets of the background index record: a type byte at 0, then the 32-bit offset at 1 and the
// 32-bit field at 5 that the damage cases treat as the picture's length.
constexpr int BType = 0, BOffset = 1, BPicture = 5;

// What a failed load must leave exactly as it was.
struct Snapshot {
    // Copies of every part a picture load writes. They are taken before a damaged load so the test
    // can prove that nothing was half-replaced.
    PictureRecord picture;
    std::vector<GamePoint> seeds;
    BackgroundRecord back;
    QImage foreground, background;
    explicit Snapshot(const GameInfoRecord& g)
        : picture(g.Picture), seeds(g.Seeds), back(g.BackRecord), foreground(g.Foreground),
          background(g.Background) {}
    // The records are compared byte for byte with memcmp, padding included. The images use QImage
    // equality, which compares pixels, and the seeds use vector equality.
    bool same(const GameInfoRecord& g) const {
        return std::memcmp(&picture, &g.Picture, sizeof picture) == 0 && seeds == g.Seeds &&
               std::memcmp(&back, &g.BackRecord, sizeof back) == 0 && foreground == g.Foreground &&
               background == g.Background;
    }
};

} // namespace

// ---- Game files --------------------------------------------------------------------------------

TEST(GameFiles, CountsAndLoadsCoversAndBothKindsOfPicture) {
    // The default folder holds one 2 x 2 grid cover and two backgrounds: a green bitmap first,
    // then a blue JPEG, as the picture types checked below show.
    GameFolder f;
    GameData g(f.folder.dir());
    EXPECT_EQ(g.ForegroundPictureCount, 1);
    EXPECT_EQ(g.BackgroundPictureCount, 2);

    GameInfoRecord game;
    // "nobase" names the cover index and data files, and "bkbase" names the background ones. Both
    // are looked up under GAME/.
    ASSERT_TRUE(g.LoadForegroundPicture(game, "GAME/", "nobase", 0));
    EXPECT_EQ(game.Picture.PictureType, gpBitmap);
    EXPECT_EQ(game.Picture.BorderColor, std::int32_t(BorderColour));
    EXPECT_EQ(game.Picture.TransparentColor, std::int32_t(KeyColour));
    // A 2 x 2 grid gives four pieces, each with one seed point inside its cell.
    EXPECT_EQ(game.PieceCount(), 4);
    ASSERT_EQ(game.Seeds.size(), 4u);
    EXPECT_EQ(game.Seeds[3], (GamePoint{32, 32}));
    EXPECT_EQ(game.Foreground.size(), QSize(43, 43));
    EXPECT_EQ(game.Foreground.pixel(32, 32), CellColour(3));
    EXPECT_EQ(game.Foreground.pixel(21, 5), Border);

    ASSERT_TRUE(g.LoadBackgroundPicture(game, "GAME/", "bkbase", 0));
    EXPECT_EQ(game.BackRecord.PictureType, gpBitmap);
    EXPECT_EQ(game.Background.pixel(50, 30), qRgb(0, 90, 0));
    ASSERT_TRUE(g.LoadBackgroundPicture(game, "GAME/", "bkbase", 1));
    EXPECT_EQ(game.BackRecord.PictureType, gpJpeg);
    EXPECT_EQ(game.Background.size(), QSize(64, 48));
    EXPECT_EQ(game.Background.format(), QImage::Format_RGB32);
    const QColor blue = game.Background.pixelColor(50, 30);
    // JPEG is lossy, so the colour is checked with a tolerance. The distance from pure blue 160
    // plus any red and green must stay under 24.
    EXPECT_LT(std::abs(blue.blue() - 160) + blue.red() + blue.green(), 24) << blue.name().toStdString();

    // Past the last record, and a missing folder.
    EXPECT_FALSE(g.LoadForegroundPicture(game, "GAME/", "nobase", 1));
    // A negative index is refused just like one past the last record.
    EXPECT_FALSE(g.LoadBackgroundPicture(game, "GAME/", "bkbase", -1));
    // A folder that does not exist gives counts of zero instead of failing construction.
    GameData none(f.folder.dir() + QStringLiteral("nowhere/"));
    EXPECT_EQ(none.ForegroundPictureCount, 0);
    EXPECT_EQ(none.BackgroundPictureCount, 0);
}

TEST(GameFiles, HostileFilesLeaveTheGameWhole) {
    using Patch = std::function<bool(const GameFolder&)>;
    // Builds a damage step that overwrites one 32-bit field at offset `at` of the named game file.
    // It returns whether the write succeeded.
    auto patch = [](const char* file, qint64 at, std::uint32_t value) {
        return [=](const GameFolder& f) { return zdata::faults::patch32(f.game(file), at, value, true); };
    };
    // A JPEG whose frame header claims 20000 x 20000 pixels, a BMP whose header claims 9000 x 9000.
    auto hugeJpeg = [] {
        QByteArray jpeg = zdata::encodePicture(Scene(16, 16, qRgb(1, 2, 3)), QStringLiteral("jpeg"));
        // Finds the baseline frame marker FF C0. By the JPEG layout, 5 bytes past it (marker,
        // length and precision) start the height and width, and the two 16-bit fields are replaced
        // together.
        const qsizetype sof = jpeg.indexOf("\xFF\xC0");
        if (sof >= 0) jpeg.replace(sof + 5, 4, QByteArray("\x4E\x20\x4E\x20", 4));
        return jpeg;
    };
    auto hugeBmp = [] {
        QByteArray bmp = zdata::bmp24(Scene(8, 8, qRgb(1, 2, 3)));
        // In a BMP info header, bytes 18 and 22 hold the 32-bit width and height. Both are
        // replaced with one 8-byte write.
        bmp.replace(18, 8, QByteArray("\x28\x23\0\0\x28\x23\0\0", 8));
        return bmp;
    };
    auto withPicture = [](std::uint8_t type, QByteArray bytes) {
        return zdata::GameBackground{type, std::move(bytes)};
    };
    const QByteArray jpeg = zdata::encodePicture(Scene(64, 48, qRgb(9, 9, 9)), QStringLiteral("jpeg"));
    // The second half of a valid JPEG is overwritten with alternating 0xFF and 0xFE bytes (even
    // index FF, odd FE). The last two bytes are left as they were, so the file still ends the way
    // a JPEG ends.
    const QByteArray damagedJpeg = [&] {
        QByteArray b = jpeg;
        for (qsizetype i = b.size() / 2; i < b.size() - 2; ++i)
            b[i] = char(0xFF - (i & 1));
        return b;
    }();

    struct Case {
        const char* name;
        bool cover; // else the background
        QVector<zdata::GameBackground> pictures;
        Patch damage;
    };
    // A small valid bitmap background. Cases whose damage is a patch start from it.
    const QVector<zdata::GameBackground> plain{SceneBackground(8, 8, qRgb(7, 7, 7), false)};
    const Case cases[] = {
        {"missing index file", true, plain,
         [](const GameFolder& f) { return QFile::remove(f.game("nobase.IDX")); }},
        {"missing data file", false, plain,
         [](const GameFolder& f) { return QFile::remove(f.game("bkbase.BOB")); }},
        {"index file cut inside the record", true, plain,
         [](const GameFolder& f) { return zdata::faults::truncateFile(f.game("nobase.IDX"), 24); }},
        {"negative offset", true, plain, patch("nobase.IDX", POffset, 0xFFFFFFF0u)},
        {"piece table past the end", true, plain, patch("nobase.IDX", PTable, 0x7FFFFFF8u)},
        {"piece table not of whole points", true, plain, patch("nobase.IDX", PTable, 28)},
        {"negative table length", true, plain, patch("nobase.IDX", PTable, 0xFFFFFFF8u)},
        {"picture past the end", true, plain, patch("nobase.IDX", PPicture, 0x7FFFFFFFu)},
        {"cover picture that is no bitmap", true, plain, patch("nobase.IDX", PTable, 8)},
        {"background offset past the end", false, plain, patch("bkbase.IDX", BOffset, 0x7FFFFFF0u)},
        {"negative background length", false, plain, patch("bkbase.IDX", BPicture, 0xFFFFFFFFu)},
        {"cut JPEG", false, {withPicture(zdata::PictureJpeg, jpeg.left(jpeg.size() / 2))}, {}},
        {"damaged JPEG", false, {withPicture(zdata::PictureJpeg, damagedJpeg)}, {}},
        {"bitmap bytes called a JPEG", false, plain, patch("bkbase.IDX", BType, zdata::PictureJpeg)},
        {"JPEG past the size limit", false, {withPicture(zdata::PictureJpeg, hugeJpeg())}, {}},
        {"bitmap past the size limit", false, {withPicture(zdata::PictureBmp, hugeBmp())}, {}},
        {"empty bitmap", false, {withPicture(zdata::PictureBmp, {})}, {}},
        {"more pieces than a game can ask", true, plain,
         [](const GameFolder& f) {
             // A cover with MaxGamePieces + 1 seeds, one more than a game can ask. Its files are
             // written over the fresh folder's good ones.
             zdata::GameForeground many = GridForeground(1, 1);
             many.Seeds = QVector<QPoint>(MaxGamePieces + 1, QPoint(5, 5));
             return WriteGameFiles(f.folder.dir(), {many}, {SceneBackground(8, 8, qRgb(7, 7, 7), false)});
         }},
    };
    // The game as a good earlier picture leaves it, before each case.
    const GameFolder good;
    // Loads from an undamaged folder. Each case then starts from a game that already holds a valid
    // cover and background.
    GameData earlier(good.folder.dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case, with a 2 x 1 cover unlike the good folder's 2 x 2. Any part of
        // it copied into the game would therefore break the snapshot comparison.
        GameFolder f({GridForeground(2, 1)}, c.pictures);
        GameInfoRecord game;
        ASSERT_TRUE(earlier.LoadForegroundPicture(game, "GAME/", "nobase", 0));
        ASSERT_TRUE(earlier.LoadBackgroundPicture(game, "GAME/", "bkbase", 0));
        const Snapshot before(game);

        // Cases whose bad pictures come straight from the data writer have no damage step.
        if (c.damage) {
            ASSERT_TRUE(c.damage(f));
        }
        // GameData is built only after the damage, so it reads the damaged index files from the
        // start.
        GameData g(f.folder.dir());
        const bool loaded = c.cover ? g.LoadForegroundPicture(game, "GAME/", "nobase", 0)
                                    : g.LoadBackgroundPicture(game, "GAME/", "bkbase", 0);
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(before.same(game));
    }
}

TEST(GameFiles, PieceCountsAreClampedToTheTableAndAnUnknownTypeKeepsThePicture) {
    GameFolder f({GridForeground(2, 2), GridForeground(3, 1), GridForeground(1, 1)});
    const QString covers = f.game("nobase.IDX");
    // The piece count claims 9 while the table holds 4 points, and the count that shows is 4.
    ASSERT_TRUE(zdata::faults::patch32(covers, PPieces, 9, true));                      // 9 pieces, 4 points
    ASSERT_TRUE(zdata::faults::patch32(covers, PictureRecordSize + PPieces, -2, true)); // negative
    ASSERT_TRUE(zdata::faults::patch8(covers, 2 * PictureRecordSize + PType, 7, true)); // type 7
    GameData g(f.folder.dir());
    GameInfoRecord game;
    ASSERT_TRUE(g.LoadForegroundPicture(game, "GAME/", "nobase", 0));
    EXPECT_EQ(game.PieceCount(), 4);
    // A copy of cover 0's picture, used to show later that cover 2 did not fall back to it.
    const QImage first = game.Foreground;
    ASSERT_TRUE(g.LoadForegroundPicture(game, "GAME/", "nobase", 1));
    // A negative count gives 0 pieces, yet all three seed points of the 3 x 1 cover are still
    // loaded.
    EXPECT_EQ(game.PieceCount(), 0);
    EXPECT_EQ(game.Seeds.size(), 3u);
    ASSERT_TRUE(g.LoadForegroundPicture(game, "GAME/", "nobase", 2));
    EXPECT_EQ(game.Picture.PictureType, 7);
    EXPECT_EQ(game.PieceCount(), 1);
    EXPECT_EQ(game.Foreground.size(), QSize(64, 22)); // the picture of cover 1 stays
    EXPECT_NE(game.Foreground, first);
}

// ---- New games -----------------------------------------------------------------------------

TEST(NewGame, RevealOrderIsAPermutationAndTheWordsHaveTranslations) {
    // A 3 x 2 grid gives six pieces, so six words are asked.
    GameFolder f({GridForeground(3, 2)});
    GameData g(f.folder.dir());
    // A fixed seed makes the five rounds repeatable while still covering different draws.
    g.SeedRandom(12345);
    const GameWordSource words = sourceFor(*f.v, 2);
    for (int round = 0; round < 5; ++round) {
        // -1 for both pictures lets NewGame choose the cover and background by its own draws.
        ASSERT_TRUE(g.NewGame(g.Game, 550, 300, -1, -1, words));
        std::vector<std::int32_t> order = g.Game.RevealOrder;
        std::sort(order.begin(), order.end());
        // Sorted, the reveal order must be exactly 1 to 6: each piece is revealed once and the
        // numbering starts at 1.
        EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
        ASSERT_EQ(g.Game.Words.size(), 6u);
        for (const QString& a : answers(g.Game))
            EXPECT_TRUE(a == "alma" || a == "bal" || a == "dəniz") << a.toStdString();
        // Three words with a translation, six pieces: each is asked twice.
        for (const char* w : {"alma", "bal", "dəniz"})
            EXPECT_EQ(answers(g.Game).count(QString::fromUtf8(w)), 2) << w;
        EXPECT_EQ(g.Game.Composite.size(), QSize(550, 300));
        EXPECT_EQ(g.Game.Position, 0);
        EXPECT_FALSE(g.Game.Finished);
    }
}

TEST(NewGame, WordsCarryThePromptTheAnswerAndTheSolution) {
    GameFolder f({GridForeground(1, 1)});
    GameData g(f.folder.dir());
    Script s;
    // With one cover and one background, three zeros fix both pictures and the single reveal slot.
    // The fourth draw then lands on entry 3.
    s.next = {0, 0, 0, 3}; // fg, bg, reveal order, then entry 3 ("dəniz I")
    g.Random = s.fn();
    ASSERT_TRUE(g.NewGame(g.Game, 100, 100, -1, -1, sourceFor(*f.v, 2)));
    ASSERT_EQ(g.Game.Words.size(), 1u);
    const GameWordInfoRecord& w = g.Game.Words[0];
    EXPECT_EQ(w.Answer, QStringLiteral("dəniz"));
    // The prompt is the translation alone, prefixed by a style tag for article style 1.
    EXPECT_EQ(w.Prompt, MakeTag(1, 1, 255) + "sea");
    // The solution is the headword in style 10, without the " I" of the entry key and in the
    // dictionary's code page bytes, then a line break and the translation in style 1.
    EXPECT_EQ(w.Solution, MakeTag(1, 10, 255) + "d\xE6niz \r\n" + MakeTag(1, 1, 255) + "sea");
    EXPECT_EQ(w.Score, 0);
    EXPECT_EQ(g.Game.RevealOrder, std::vector<std::int32_t>{1});
}

TEST(NewGame, PictureRangesFollowTheListsShareOfTheDictionary) {
    QVector<zdata::GameForeground> covers(10, GridForeground(1, 1, 4, 4));
    QVector<zdata::GameBackground> pictures(10, SceneBackground(8, 8, qRgb(5, 5, 5), false));
    ProgramFolder folder;
    zdata::SynthOptions o;
    // A synthetic dictionary number 1 of 1000 entries, so that a list's share of it can be set in
    // steps of a tenth.
    o.entries = 1000;
    o.articleBytes = 60;
    o.number = 1;
    QString error;
    ASSERT_TRUE(zdata::writeSynthetic(o, folder.dir(), nullptr, &error)) << error.toStdString();
    ASSERT_TRUE(WriteGameFiles(folder.dir(), covers, pictures));
    auto v = startEngine(folder);
    // Every enabled part is loaded so that all 1000 entries count.
    v->LoadDictionary(1, v->Dictionaries[1].EnabledParts);
    ASSERT_EQ(v->EntryCounts(1), 1000);

    // The game list: the first 40 percent of ten pictures.
    {
        GameData g(folder.dir());
        Script s;
        g.Random = s.fn();
        int fg = -1, bg = -1, pieces = 0;
        // A share of 0.4 of ten pictures gives bounds of 4 for both draws. Script's zeros pick
        // picture 0 each time, and a 1 x 1 cover gives one piece.
        g.PickForegroundPicture(fg, bg, pieces, 0.4);
        EXPECT_EQ(s.bounds, (std::vector<std::int32_t>{4, 4}));
        EXPECT_EQ(pieces, 1);
        EXPECT_EQ(g.ChosenForegroundPicture, 0);
        EXPECT_EQ(g.ChosenBackgroundPicture, 0);
    }
    // A list of `available` entries draws from nearest(available x 10 / 1000) pictures, at least one.
    const std::pair<int, int> rows[] = {{50, 1}, {150, 2}, {250, 2}, {350, 4}, {1000, 10}};
    // Worked values: 150 entries give 1.5 and round to 2, 250 give 2.5 and round to the even 2,
    // 350 give 3.5 and round to 4. 50 gives 0.5, which rounds to 0 and is raised to 1.
    for (const auto& [available, bound] : rows) {
        GameData g(folder.dir());
        Script s;
        g.Random = s.fn();
        // The list is simply the first `available` entry numbers, 0 to available - 1.
        std::vector<std::int32_t> list(static_cast<size_t>(available));
        std::iota(list.begin(), list.end(), 0);
        ASSERT_TRUE(g.NewGame(g.Game, 50, 50, -1, -1, sourceFor(*v, 1, lmUserList, list)));
        // The first two draws are the cover and then the background. Both must use the bound set
        // by the list's share.
        ASSERT_GE(s.bounds.size(), 2u);
        EXPECT_EQ(s.bounds[0], bound) << available;
        EXPECT_EQ(s.bounds[1], bound) << available;
    }
    // Given pictures are used as they are.
    GameData g(folder.dir());
    Script s;
    g.Random = s.fn();
    // Pictures 7 and 9 are given, so neither is drawn.
    ASSERT_TRUE(g.NewGame(g.Game, 50, 50, 7, 9, sourceFor(*v, 1)));
    EXPECT_EQ(s.bounds.front(), 1); // the reveal order of the one piece
}

TEST(NewGame, ACoverWithoutPiecesOrAListWithoutTranslationsStartsNoGame) {
    zdata::GameForeground empty = GridForeground(1, 1);
    // A cover with no seed points has no pieces, so no word can be asked and no game starts.
    empty.Seeds.clear();
    GameFolder f({empty});
    GameData g(f.folder.dir());
    EXPECT_FALSE(g.NewGame(g.Game, 550, 300, -1, -1, sourceFor(*f.v, 2)));

    // Neither covers nor backgrounds are written, so no picture can be chosen.
    GameFolder missing({}, {});
    GameData none(missing.folder.dir());
    EXPECT_FALSE(none.NewGame(none.Game, 550, 300, -1, -1, sourceFor(*missing.v, 2)));

    GameFolder good;
    GameData words(good.folder.dir());
    // Dictionary 3 has no translations at all.
    EXPECT_FALSE(words.NewGame(words.Game, 550, 300, -1, -1, sourceFor(*good.v, 3)));
    // A user list with no entries leaves nothing to ask.
    EXPECT_FALSE(words.NewGame(words.Game, 550, 300, -1, -1, sourceFor(*good.v, 2, lmUserList, {})));
    // Dictionary 7 is declared by none of the four sources.
    EXPECT_FALSE(words.NewGame(words.Game, 550, 300, -1, -1, sourceFor(*good.v, 7)));
}

// ---- Word choice ---------------------------------------------------------------------------

TEST(PickGameWords, AFilteredListGivesOnlyItsEntriesWithATranslation) {
    GameFolder f;
    GameData g(f.folder.dir());
    // Ten rounds under one seed. The result must come out the same whatever the draws are, because
    // only one entry qualifies.
    g.SeedRandom(3);
    for (int round = 0; round < 10; ++round) {
        NotepadARRAY marks;
        GameInfoRecord game;
        // Of entries 1, 2 and 4, only 1 ("bal") has a translation, so all three pieces ask it.
        ASSERT_TRUE(g.PickGameWords(true, 3, game, marks, sourceFor(*f.v, 2, lmUserList, {1, 2, 4})));
        EXPECT_EQ(answers(game), QStringList({"bal", "bal", "bal"}));
        // The marks span all five entries of dictionary 2, and only the entry actually used is
        // set.
        EXPECT_EQ(marks, (NotepadARRAY{0, 1, 0, 0, 0}));
    }
    NotepadARRAY marks;
    GameInfoRecord game;
    // Entries 2 and 4 ("çay", "ev") have no translation, so nothing remains.
    EXPECT_FALSE(g.PickGameWords(true, 3, game, marks, sourceFor(*f.v, 2, lmUserList, {2, 4})));
    EXPECT_FALSE(g.PickGameWords(true, 3, game, marks, sourceFor(*f.v, 3)));
    // List entries outside the dictionary are skipped; a list of none ends the choice.
    EXPECT_FALSE(g.PickGameWords(true, 2, game, marks, sourceFor(*f.v, 2, lmUserList, {-4, 99})));
    // 77 is outside the dictionary and is skipped. Entry 3 ("dəniz I") then fills both pieces.
    ASSERT_TRUE(g.PickGameWords(true, 2, game, marks, sourceFor(*f.v, 2, lmUserList, {77, 3})));
    EXPECT_EQ(answers(game), QStringList({"dəniz", "dəniz"}));
}

TEST(PickGameWords, FewEntriesAreRepeated) {
    GameFolder f;
    GameData g(f.folder.dir());
    // One entry, three pieces: words 2 and 3 are copies of word 1.
    {
        NotepadARRAY marks;
        GameInfoRecord game;
        // Dictionary 4's single entry fills all three pieces.
        ASSERT_TRUE(g.PickGameWords(true, 3, game, marks, sourceFor(*f.v, 4)));
        EXPECT_EQ(answers(game), QStringList({"su", "su", "su"}));
        EXPECT_EQ(game.Words[2].Prompt, game.Words[0].Prompt);
        // The one entry is marked once, however many pieces reuse it.
        EXPECT_EQ(marks, NotepadARRAY{1});
    }
    // Two entries, four pieces: both, then both again from a new pass, each filled afresh.
    Script s;
    // The queued values steer each draw toward a free entry. With two entries and four pieces,
    // both appear before either repeats.
    s.next = {0, 0, 1, 0, 1, 0, 0};
    g.Random = s.fn();
    NotepadARRAY marks;
    GameInfoRecord game;
    ASSERT_TRUE(g.PickGameWords(true, 4, game, marks, sourceFor(*f.v, 5)));
    EXPECT_EQ(answers(game), QStringList({"eau", "pain", "pain", "eau"}));
    // Each entry is marked once, even though both were asked twice.
    EXPECT_EQ(marks, (NotepadARRAY{1, 1}));
}

TEST(PickGameWords, TheGameListMarksWithoutFilling) {
    GameFolder f({GridForeground(2, 2)});
    GameData g(f.folder.dir());
    g.SeedRandom(8);
    NotepadARRAY marks;
    // Building the game list picks picture 0 by the seeded draws and marks entries of dictionary
    // 2, without writing any answer.
    ASSERT_TRUE(g.BuildAutoList(sourceFor(*f.v, 2), marks));
    EXPECT_TRUE(g.GameAutoList);
    EXPECT_EQ(g.ChosenForegroundPicture, 0);
    EXPECT_EQ(g.ChosenBackgroundPicture, 0);
    EXPECT_EQ(g.Game.Dictionary, 2);
    // Four pieces, three entries with a translation: all three marked, none without.
    EXPECT_EQ(marks, (NotepadARRAY{1, 1, 0, 1, 0}));
    // The word slots match the four pieces but stay unfilled, as the empty answer shows.
    ASSERT_EQ(g.Game.Words.size(), 4u);
    EXPECT_TRUE(g.Game.Words[0].Answer.isEmpty());

    GameFolder noPictures({}, {});
    GameData none(noPictures.folder.dir());
    // A mark list that must survive a failed build unchanged.
    NotepadARRAY untouched{9};
    EXPECT_FALSE(none.BuildAutoList(sourceFor(*noPictures.v, 2), untouched));
    EXPECT_EQ(untouched, NotepadARRAY{9});
    EXPECT_FALSE(none.GameAutoList);
}

TEST(PickGameWords, TheListSnapshotKeepsOnlyEntriesOfTheDictionary) {
    GameFolder f;
    f.v->SetCurrentDictionary(2);
    f.v->SetListMode(lmUserList);
    // Marks are given for seven positions, but dictionary 2 has five entries. Positions 5 and 6
    // fall outside it, which leaves only 1 and 4.
    f.v->SetListMarks(lmUserList, 2, NotepadARRAY{0, 1, 0, 0, 1, 1, 1});
    const GameWordSource s = TakeGameWordSource(*f.v);
    EXPECT_EQ(s.Dictionary, 2);
    EXPECT_EQ(s.ListMode, lmUserList);
    EXPECT_EQ(s.FilterList, (std::vector<std::int32_t>{1, 4}));
    EXPECT_EQ(s.Available(), 2);
    EXPECT_EQ(s.BaseName, QByteArray("vcl_ae"));
    // The engine's marks are cleared after the snapshot was taken. The snapshot's own FilterList
    // keeps its two entries.
    f.v->ClearListMarks(lmUserList, 2);
    EXPECT_TRUE(f.v->FilterList().empty());
    EXPECT_EQ(s.FilterList.size(), 2u);
    // The whole-dictionary source counts all five entries, translated or not.
    EXPECT_EQ(WholeDictionarySource(*f.v).Available(), 5);
}

TEST(GameEntryPicker, TakesEachEntryOncePerPass) {
    GameWordSource all;
    auto tables = std::make_shared<DictionaryTables>();
    tables->Entries.resize(6);
    all.Tables = tables;
    // false means no list: the picker ranges over all six entries.
    GameEntryPicker every(all, false);
    EXPECT_EQ(every.NextFreeEntry(4), 4);
    EXPECT_EQ(every.NextFreeEntry(4), 5);
    // Past the last entry, the search wraps to entry 0.
    EXPECT_EQ(every.NextFreeEntry(4), 0);
    for (int i = 0; i < 3; ++i)
        every.NextFreeEntry(0);
    // Three more draws take 1, 2 and 3, so all six are taken and the next draw starts a fresh
    // pass.
    EXPECT_EQ(every.NextFreeEntry(3), 3); // all taken: a new pass starts at 3
    EXPECT_EQ(every.NextFreeEntry(3), 4);

    all.FilterList = {1, 3};
    // true means only the list's entries 1 and 3 can be taken.
    GameEntryPicker list(all, true);
    // From 2, the first listed entry at or after it is 3. The next draw wraps to 1.
    EXPECT_EQ(list.NextFreeEntry(2), 3);
    EXPECT_EQ(list.NextFreeEntry(2), 1);
    // Both were taken, so a new pass begins. Searching from 5 finds no listed entry at or after it
    // and wraps to 1, then 3.
    EXPECT_EQ(list.NextFreeEntry(5), 1);
    EXPECT_EQ(list.NextFreeEntry(5), 3);
    all.FilterList = {};
    GameEntryPicker none(all, true);
    // An empty list gives -1, which callers treat as the end of the choice.
    EXPECT_EQ(none.NextFreeEntry(0), -1);
}

TEST(NearestEven, HalvesGoToTheEvenNeighbour) {
    // Exact halves round to the even neighbour: 0.5 gives 0, 1.5 and 2.5 give 2, 3.5 gives 4.
    // Other values round to the nearest, so 2.4 gives 2 and 0.6 gives 1.
    EXPECT_EQ(NearestEven(0.5), 0);
    EXPECT_EQ(NearestEven(1.5), 2);
    EXPECT_EQ(NearestEven(2.5), 2);
    EXPECT_EQ(NearestEven(3.5), 4);
    EXPECT_EQ(NearestEven(2.4), 2);
    EXPECT_EQ(NearestEven(0.6), 1);
}

// ---- Painting ------------------------------------------------------------------------------

TEST(FillPiece, SolidAndHatchedStayInsideTheBorder) {
    QVector<QPoint> seeds;
    // Two 16 x 16 cells in a one-pixel border, side by side. The left cell covers x 1..16 and the
    // right x 18..33, with border columns at 0, 17 and 34.
    const QImage cover = GridCover(2, 1, 16, 16, &seeds);
    QImage solid = cover;
    FillPiece(solid, {seeds[0].x(), seeds[0].y()}, Border, Key, false);
    QImage hatched = cover;
    // Hatched filling paints only the pixels that OnHatch selects. Every other pixel of the piece
    // stays as it was.
    FillPiece(hatched, {seeds[1].x(), seeds[1].y()}, Border, qRgb(0, 0, 0), true);
    for (int y = 0; y < cover.height(); ++y)
        for (int x = 0; x < cover.width(); ++x) {
            const bool left = x >= 1 && x <= 16 && y >= 1 && y <= 16;
            const bool right = x >= 18 && x <= 33 && y >= 1 && y <= 16;
            EXPECT_EQ(solid.pixel(x, y), left ? Key : cover.pixel(x, y)) << x << "," << y;
            const QRgb want = right && OnHatch(x, y) ? qRgb(0, 0, 0) : cover.pixel(x, y);
            EXPECT_EQ(hatched.pixel(x, y), want) << x << "," << y;
        }
    // A piece painted see-through can be painted again: the walk stops only at the border.
    FillPiece(solid, {seeds[0].x(), seeds[0].y()}, Border, qRgb(0, 0, 0), true);
    // (8, 8) lies on the hatch and turns black. (9, 8) is off it and keeps the Key colour painted
    // earlier, which shows the walk crossed Key pixels without stopping.
    EXPECT_EQ(solid.pixel(8, 8), qRgb(0, 0, 0));
    EXPECT_EQ(solid.pixel(9, 8), Key);
    // A seed outside the picture or on the border paints nothing.
    QImage same = cover;
    // (-1, 5) lies left of the picture, (5, 99) below it, and (17, 5) on the border column between
    // the two cells.
    for (const GamePoint p : {GamePoint{-1, 5}, GamePoint{5, 99}, GamePoint{17, 5}})
        FillPiece(same, p, Border, Key, false);
    EXPECT_EQ(same, cover);
}

TEST(FillPiece, AWholeLargePictureIsFilledWithoutRecursion) {
    // Sixteen million pixels in one connected region. A recursive fill would need a call depth of
    // millions.
    QImage big(4000, 4000, QImage::Format_RGB32);
    big.fill(qRgb(10, 20, 30));
    // A maze of border stripes with gaps makes a long winding area.
    for (int x = 8; x < 4000; x += 8)
        for (int y = 0; y < 4000; ++y)
            if ((x / 8) % 2 ? y != 3999 : y != 0) big.setPixel(x, y, Border);
    FillPiece(big, {1, 1}, Border, Key, false);
    EXPECT_EQ(big.pixel(0, 0), Key);
    // The far corner is reached only if the fill followed every turn of the maze.
    EXPECT_EQ(big.pixel(3999, 3999), Key);
    EXPECT_EQ(big.pixel(8, 100), Border);
}

TEST(ComposeGamePicture, TheKeyColourLetsTheBackgroundThroughAtEveryScale) {
    // A 4 x 2 red cover with one Key pixel at (1, 0) and one black pixel at (2, 1), over a 2 x 2
    // green background.
    QImage cover(4, 2, QImage::Format_RGB32);
    cover.fill(qRgb(200, 0, 0));
    cover.setPixel(1, 0, Key);
    cover.setPixel(2, 1, qRgb(0, 0, 0));
    QImage background(2, 2, QImage::Format_RGB32);
    background.fill(qRgb(0, 150, 0));
    // The target of 8 x 4 doubles the cover, so each cover pixel becomes a 2 x 2 block that is
    // read back at (x/2, y/2).
    const QImage out = ComposeGamePicture(background, cover, Key, QSize(8, 4), true);
    ASSERT_EQ(out.size(), QSize(8, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const QRgb c = cover.pixel(x / 2, y / 2);
            EXPECT_EQ(out.pixel(x, y), c == Key ? qRgb(0, 150, 0) : c) << x << "," << y;
        }
    // (2, 0) maps to the Key pixel at cover (1, 0). With the flag false the background still shows
    // there.
    EXPECT_EQ(ComposeGamePicture(background, cover, Key, QSize(8, 4), false).pixel(2, 0), qRgb(0, 150, 0));
    // With a null background, the Key pixels come out black.
    EXPECT_EQ(ComposeGamePicture(QImage(), cover, Key, QSize(8, 4), true).pixel(2, 0), qRgb(0, 0, 0));
}

TEST(DecodeGamePicture, JpegMatchesTheWrittenPicture) {
    const QImage scene = Scene(80, 40, qRgb(30, 60, 200));
    QImage out;
    QString error;
    ASSERT_TRUE(DecodeGamePicture(gpJpeg, zdata::encodePicture(scene, QStringLiteral("jpeg")), out, &error))
        << error.toStdString();
    EXPECT_EQ(out.size(), scene.size());
    // The decoded JPEG is fully opaque.
    EXPECT_EQ(qAlpha(out.pixel(60, 30)), 255);
    EXPECT_LE(std::abs(qBlue(out.pixel(60, 30)) - 200), 6);
    EXPECT_GE(qRed(out.pixel(5, 5)), 240);
    // A type number the decoder does not accept is refused even when the bytes are a valid bitmap.
    EXPECT_FALSE(DecodeGamePicture(3, zdata::bmp24(scene), out, &error));
    // A width of 8193 is refused even with a tiny height.
    EXPECT_FALSE(platform::PictureSizeAllowed(8193, 2));
    EXPECT_TRUE(platform::PictureSizeAllowed(4000, 4000));
    // 8000 x 8000 is refused although each side is below the 8193 that fails alone, so the total
    // pixel count is bounded as well as each side.
    EXPECT_FALSE(platform::PictureSizeAllowed(8000, 8000));
}

namespace {

// A bitmap file of the data writer with a 32-bit header field changed.
QByteArray withField(QByteArray bmp, int offset, std::uint32_t value) {
    // bmp is taken by value, so only this copy changes. The field is written little-endian, as BMP
    // fields are.
    bytes::putLe32(bmp.data() + offset, value);
    return bmp;
}

// A run-length (RLE8) bitmap of width x height: the data writer's header turned to 8 bits per
// pixel, a table of two colours (0 red, 1 blue), then `runs`.
QByteArray rle8Bitmap(int width, int height, const QByteArray& runs) {
    // The first 54 bytes of the writer's 24-bit file are the 14-byte file header and the 40-byte
    // info header. Their fields are rewritten below.
    QByteArray b = zdata::bmp24(QImage(1, 1, QImage::Format_RGB32)).left(54);
    b += QByteArray("\x00\x00\xff\x00\xff\x00\x00\x00", 8);
    b += runs;
    // BMP layout: the file size at 2, the pixel data offset at 10 (after the two 4-byte table
    // entries), width and height at 18 and 22, bits per pixel at 28, compression at 30 (1 being
    // RLE8), the data size at 34 and the count of colours used at 46.
    bytes::putLe32(b.data() + 2, std::uint32_t(b.size()));
    bytes::putLe32(b.data() + 10, 54 + 8);
    bytes::putLe32(b.data() + 18, std::uint32_t(width));
    bytes::putLe32(b.data() + 22, std::uint32_t(height));
    bytes::putLe16(b.data() + 28, 8);
    bytes::putLe32(b.data() + 30, 1);
    bytes::putLe32(b.data() + 34, std::uint32_t(runs.size()));
    bytes::putLe32(b.data() + 46, 2);
    return b;
}

// Runs that paint every pixel of width x height in colour 1: runs of up to 255 pixels, each row
// ended, then the end of the picture.
QByteArray paintedRows(int width, int height) {
    QByteArray runs;
    for (int y = 0; y < height; ++y) {
        // Each run is a count byte followed by colour index 1. A row of 600 becomes runs of 255,
        // 255 and 90.
        for (int left = width; left > 0; left -= 255)
            runs += char(std::min(left, 255)) + QByteArray(1, '\x01');
        // The escape 0 0 ends the row. A 600 x 3 picture thus takes 8 bytes a row, plus 2 for the
        // end of the picture: 26 in all.
        runs += QByteArray("\0\0", 2);
    }
    return runs + QByteArray("\0\1", 2);
}

QByteArray corpusInput(const char* name) {
    // A missing corpus file gives an empty array. The size assertion that follows then fails the
    // test.
    QFile f(QStringLiteral(ZORV_SOURCE_DIR "/fuzz/corpus/gamepicture/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(DecodeGamePicture, ABitmapIsShownOnlyWhenItsBytesCanFillIt) {
    const QImage scene = Scene(40, 30, qRgb(30, 60, 200));
    const QByteArray whole = zdata::bmp24(scene);
    // The saved fuzz input that once took seconds: 39 bytes whose header, read the way of old
    // OS/2 files, declares a picture of 2541 x 1024 one-bit pixels.
    const QByteArray slow = corpusInput("slow-bitmap-declaring-2541x1024-in-39-bytes");
    // The first byte is the game's picture type, and only the bytes after it are passed to the
    // decoder.
    ASSERT_EQ(slow.size(), 39);
    ASSERT_EQ(slow.at(0), char(gpBitmap));
    // The same kind of header, well formed: 12 bytes of OS/2 with a 2541 x 1024 one-bit picture
    // and the first of its rows.
    QByteArray core("BM\0\0\0\0\0\0\0\0\x20\0\0\0\x0c\0\0\0\xed\x09\x00\x04\x01\0\x01\0", 26);
    // 2541 one-bit pixels take 318 bytes, padded to 320 for BMP's four-byte row alignment. The 320
    // bytes of 0x55 are therefore exactly one row.
    core += QByteArray(6, '\0') + QByteArray(320, '\x55');

    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason; // a part of the reason of a refusal; null when the picture shows
    };
    const Case cases[] = {
        {"the data writer's bitmap", whole, nullptr},
        {"its last row one byte short", whole.chopped(1), "need"},
        {"its header claiming 4000 x 4000", withField(withField(whole, 18, 4000), 22, 4000), "need"},
        {"its header claiming 4000 x 4000 top-down",
         withField(withField(whole, 18, 4000), 22, std::uint32_t(-4000)), "need"},
        {"the slow fuzz input", slow.mid(1), "header of 4294967256 bytes"},
        {"an OS/2 header declaring 2541 x 1024 over one row", core, "need"},
        {"a header size of no bitmap", withField(whole, 14, 52), "header of 52 bytes"},
        {"a picture past the size limits", withField(whole, 18, 8193), "too large"},
        {"run-length rows that paint every pixel", rle8Bitmap(600, 3, paintedRows(600, 3)), nullptr},
        {"run-length 4000 x 4000 ended at once", rle8Bitmap(4000, 4000, QByteArray("\0\1", 2)), "need"},
        // Three rows of 600 pixels need three runs of two bytes each.
        {"run-length rows one byte short of their runs", rle8Bitmap(600, 3, QByteArray(17, '\0')), "need"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A picture filled beforehand. On a refusal its cache key must be unchanged, proving the
        // decoder neither wrote to it nor replaced it.
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(qRgb(1, 2, 3));
        const QImage before = image;
        QString error;
        const bool shown = DecodeGamePicture(gpBitmap, c.bytes, image, &error);
        // The expected outcome follows from reason alone: a null reason means the picture must
        // show.
        EXPECT_EQ(shown, c.reason == nullptr) << error.toStdString();
        if (c.reason) {
            EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
            EXPECT_EQ(image.cacheKey(), before.cacheKey());
        } else {
            EXPECT_EQ(image.format(), QImage::Format_RGB32);
        }
    }
    // What shows is the picture the file holds.
    QImage image;
    ASSERT_TRUE(DecodeGamePicture(gpBitmap, whole, image));
    // The decoded bitmap must equal the source scene pixel for pixel, not just in size.
    EXPECT_EQ(image, scene.convertToFormat(QImage::Format_RGB32));
    ASSERT_TRUE(DecodeGamePicture(gpBitmap, rle8Bitmap(600, 3, paintedRows(600, 3)), image));
    ASSERT_EQ(image.size(), QSize(600, 3));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(599, 2), qRgb(0, 0, 255));
}

TEST(DecodeGamePicture, PixelsThatTheRunsSkipTakeTheFirstColourNotMemory) {
    // Escapes may leave pixels unpainted; those take colour 0 (red) of the table, never what the
    // memory of the picture held before (the sanitizer fills new memory with 0xbe, an index past
    // the table).
    const int w = 100, h = 100;
    // Per row: a run of ten pixels in colour 1, then the end-of-row escape, leaving 90 pixels
    // unpainted.
    QByteArray shortRows; // ten blue pixels, then the end of the row
    for (int y = 0; y < h; ++y)
        shortRows += QByteArray("\x0a\x01\0\0", 4);
    struct Case {
        const char* name;
        QByteArray runs;
        int blueColumns; // painted in blue at the left of every row
    };
    const Case cases[] = {
        {"ended at once, with enough bytes after", QByteArray("\0\1", 2) + QByteArray(2 * h, '\0'), 0},
        {"rows ended after ten pixels", shortRows + QByteArray("\0\1", 2), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // An indexed picture of the same size is created and freed, so its memory may be
            // handed to the decoder's picture next.
            QImage earlier(w, h, QImage::Format_Indexed8); // memory the picture may be given
            earlier.fill(1);
        }
        QImage image;
        QString error;
        ASSERT_TRUE(DecodeGamePicture(gpBitmap, rle8Bitmap(w, h, c.runs), image, &error))
            << error.toStdString();
        ASSERT_EQ(image.size(), QSize(w, h));
        // Mismatches are counted instead of checked one by one, so a failure gives one line
        // instead of up to ten thousand.
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                wrong += image.pixel(x, y) != (x < c.blueColumns ? qRgb(0, 0, 255) : qRgb(255, 0, 0));
        EXPECT_EQ(wrong, 0);
    }
}

TEST(DecodeGamePicture, ACmykJpegIsRefused) {
    const QByteArray cmyk = zdata::faults::cmykJpeg(Scene(40, 30, qRgb(30, 60, 200)));
    ASSERT_FALSE(cmyk.isEmpty());
    QImage elsewhere;
    // Qt's own reader accepts the same bytes. The refusal below is therefore the game decoder's
    // own choice.
    ASSERT_TRUE(elsewhere.loadFromData(cmyk)) << "other readers show it";
    QImage image;
    QString error;
    EXPECT_FALSE(DecodeGamePicture(gpJpeg, cmyk, image, &error));
    EXPECT_TRUE(error.contains(QLatin1String("CMYK"))) << error.toStdString();
    // The target picture stays null after the refusal.
    EXPECT_TRUE(image.isNull());
}

// ---- Game texts ----------------------------------------------------------------------------

namespace {

// The game view's style component and document.
struct GameView {
    TViewStyle style;
    TArticleDocument doc;
    // The view cleared, then the game text written into it.
    void show(Vocabulary& v, std::uint8_t mode, const GameWordInfoRecord* word) {
        doc.ClearItems();
        // The text is appended to the cleared document, and the style component's current count of
        // text styles is passed along with it.
        WriteGameText(v, mode, doc, style.TextStyles().Count(), word);
    }
    // "style:text" of every item with text.
    QStringList items() const {
        QStringList out;
        for (const TItem& item : doc.ItemList)
            out << QStringLiteral("%1:%2").arg(item.Info.StyleIndex).arg(item.Text);
        return out;
    }
};

} // namespace

TEST(GameTexts, StylesAreRegisteredInTwoBlocks) {
    ProgramFolder folder;
    Vocabulary v(folder.dir());
    GameView g;
    const int before = g.style.TextStyles().Count();
    RegisterGameStyles(v, g.style);
    // Registration appends two blocks of 21 styles each after the styles already present.
    ASSERT_EQ(g.style.TextStyles().Count(), before + 42);
    for (int i = 0; i < 21; ++i) {
        const ArticleStyle& s = v.ArticleStyles[size_t(i)];
        // Each article style records the number of its style in the first block. Its twin in the
        // second block sits 21 further on.
        EXPECT_EQ(s.GameStyleNo, before + i);
        EXPECT_EQ(s.GameSize, 14);
        EXPECT_EQ(s.GameColor, 0x0000FFFF);
        EXPECT_EQ(s.GameFontStyle, s.FontStyle);
        const TFontInfo* first = g.style.GetItem(before + i);
        const TFontInfo* twin = g.style.GetItem(before + i + 21);
        EXPECT_EQ(first->Size, 14);
        EXPECT_EQ(first->Color, 0x0000FFFF);
        // The second block shares each style's font name and style but has a different size and
        // colour.
        EXPECT_EQ(twin->Size, 12);
        EXPECT_EQ(twin->Color, 0x00FFFF00);
        EXPECT_EQ(twin->FontName, s.FontName);
        EXPECT_EQ(twin->Style, s.FontStyle);
    }
}

TEST(GameTexts, PromptsAndSolutionsRenderCentredInTheirBlocks) {
    ProgramFolder folder;
    Vocabulary v(folder.dir());
    GameView g;
    RegisterGameStyles(v, g.style);
    const int s1 = v.ArticleStyles[1].GameStyleNo;
    const int s10 = v.ArticleStyles[10].GameStyleNo;
    GameWordInfoRecord word;
    word.Prompt = MakeTag(1, 1, 255) + "sea";
    word.Solution = MakeTag(1, 10, 255) + "d\xE6niz \r\n" + MakeTag(1, 1, 255) + "sea";

    g.show(v, 0, &word);
    // Mode 0 renders the prompt with the first-block number of style 1 and centres it.
    EXPECT_EQ(g.items(), QStringList({"1: ", "1: ", QStringLiteral("%1:sea").arg(s1)}));
    EXPECT_TRUE(g.doc.ItemList[2].Info.Centered);
    g.show(v, 1, &word);
    // Mode 1 renders the solution in the second block, which is each game style number plus 21.
    // The line break in the solution becomes a separate item.
    EXPECT_EQ(g.items(), QStringList({"1: ", "1: ", QStringLiteral("%1:dəniz ").arg(s10 + 21),
                                      "1: ", QStringLiteral("%1:sea").arg(s1 + 21)}));
    // The closing text keeps the style left in force.
    g.show(v, 2, nullptr);
    EXPECT_EQ(g.items(), QStringList({"1: ", "1: ", QStringLiteral("%1:Congratulations!").arg(s1 + 21)}));
}

TEST(GameTexts, ACarriageReturnTakesTheNextByteAndACutTagReadsZeros) {
    ProgramFolder folder;
    Vocabulary v(folder.dir());
    GameView g;
    RegisterGameStyles(v, g.style);
    RenderCursor cursor;
    cursor.GameStyle = 0;
    // The carried cursor starts the text in game style 0 with code page 1252.
    cursor.LCID = 1033;
    cursor.CodePage = 1252;
    v.SetCarriedRenderCursor(cursor);
    // After the CR, the byte X is consumed with it and the text continues at "cd". The trailing
    // three bytes begin a tag that is cut short. Its missing bytes read as zeros, the style stays
    // 0, and its last byte comes out as the text A.
    RenderGameText(v, 0, QByteArray("ab\rXcd") + QByteArray("\x01\x04\x41", 3), g.doc,
                   g.style.TextStyles().Count());
    EXPECT_EQ(g.items(), QStringList({"0:ab", "1: ", "0:cd", "0:A"}));
}
