#pragma once
// The dictionary engine's state and routines: descriptors, loaded dictionaries, lookup, articles,
// user lists. One Vocabulary object owns all of it; the dictionary program keeps one, tests build
// their own. Everything here runs on the GUI thread, except that the tables of a dictionary are
// handed to workers as an immutable snapshot (Tables()).
#include "articleview/ArticleDoc.h"
#include "engine/articles.h"
#include "engine/dicttables.h"
#include "engine/filecase.h"
#include "engine/searchresults.h"
#include "engine/userlists.h"

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QIODevice;

// Which list the word list shows (Vocabulary::ListMode); lmUserList..lmSearchList also name the
// three mark lists of a dictionary.
enum TListMode : std::uint8_t { lmFull = 0, lmUserList = 1, lmGameList = 2, lmSearchList = 3 };

// What a mark command does to the user-list mark of an entry.
enum TMarkOp : std::uint8_t { moToggle = 0, moRemove = 1, moAdd = 2 };

// Why the list in force is made anew (Vocabulary::SwitchList).
enum TListSwitch : std::uint8_t {
    lsChosen = 0,        // the user chose the list: it is shown, an empty search list too
    lsNewDictionary = 1, // another dictionary became the current one: the list in force stays, but
                         // a search list gives way to the full list where there are no results
};

// Why a list is not saved to a file that could be written (Vocabulary::ListSaveRefusal); the
// window says it in the interface language.
enum TListRefusal : std::uint8_t {
    lrNone = 0,
    lrNoSuchList,           // no such list or dictionary, or no file named
    lrOtherOwnFile,         // the file is the own list file of dictionary Dictionary
    lrOwnFileTakesUserList, // the dictionary's own list file takes its user list only
    lrHoldsOtherList,       // the dictionary's own list file holds the list of dictionary Dictionary
    lrNotLoaded,            // the dictionary's own list file, while the dictionary is not loaded
    lrKeptUnread,           // the dictionary's own list file could not be read at its load: kept as it is
};

struct ListRefusal {
    TListRefusal Kind = lrNone;
    std::int32_t Dictionary = 0; // the dictionary the file belongs to, or whose list it holds
    explicit operator bool() const { return Kind != lrNone; }
};

inline constexpr int PartButtonCount = 12;

// What one part button of the main window shows; the window applies it to its button.
struct PartButtonState {
    bool Visible = false; // a hidden button keeps whatever else it showed
    bool Checked = false; // the part is switched on
    QImage Glyph;         // null when the part has no readable glyph
    QString ToolTip;      // the part's caption in the interface language
    int Tag = 0;          // the part's id
};

struct PartButtonSetup {
    std::array<PartButtonState, PartButtonCount> Buttons;
    int Shown = 0; // buttons 1..Shown are visible
};

// A sound tag of an article, for the button the entry pane shows in its place.
struct SoundTag {
    std::int32_t Dictionary = 0;
    std::int32_t PartId = 0;
    std::int32_t SoundNumber = 0; // 1-based
};
// Puts the button of a sound tag at the end of the document being rendered, starting a new line
// when `newLine`. The engine says where a button goes; the entry pane makes it.
using SoundPlacer = std::function<void(const SoundTag& sound, bool newLine)>;

// The style in force while markup is rendered: style tags set it, the text after them is decoded
// and shown with it. Each render works on a cursor of its own, which starts as the last render
// left it (Vocabulary::CarriedRenderCursor).
struct RenderCursor {
    std::int32_t CodePage = 1251;
    std::int32_t LCID = 1033;   // 0: phonetic transcription, decoded with code page 0
    std::int32_t PaneStyle = 1; // the entry pane's text style
    std::int32_t GameStyle = 0; // the game view's text style
    // A run of 8-bit text as wide text in the code page in force.
    QString Decode(QByteArrayView run) const;
};

// The entry pane's paragraph settings at article level 1..20; level 0 is the pane's own start
// (no indents, no spacing).
TParaMetrics EntryParaMetrics(int level);

class Vocabulary {
public:
    // `mainSystemDir`: the program folder, ending in "/".
    explicit Vocabulary(const QString& mainSystemDir);

    // Module start-up: descriptors from "groups.dgi", then the installed dictionaries.
    void StartUp();
    // Removes the temporary copies that saves of "groups.dgi" and of the dictionaries' own list
    // files left when the program was ended part-way. Only for the one program that writes them
    // (the dictionary program, holding its single-instance lock).
    void RemoveStaleSaves() const;
    // Module shut-down: descriptors back to "groups.dgi", tables released.
    void ShutDown();

    // ---- Descriptors -------------------------------------------------------------------------
    QString MainSystemDir;
    std::array<DictionaryDescriptor, MaxDictionaries + 1> Dictionaries; // numbers 1..10; [0] unused
    std::int32_t DictionaryCount = MaxDictionaries;
    BitSet256 AvailableDictionaries;

    // Reads "groups.dgi" at `path`; false when it cannot be read or is not one or more whole
    // descriptors and nothing else (empty, cut short, or no file of descriptors): the descriptors
    // in memory then stay as they were. Of more than ten, the first ten are used and the others
    // are kept, to be written back as they were.
    bool ReadDescriptors(const QString& path);
    // The same from an open device; `reason` receives why it failed.
    bool ReadDescriptors(QIODevice& file, QString* reason = nullptr);
    // The installed dictionaries: those with a word index. A dictionary without one whose part
    // files or own list file are there is damaged, not uninstalled: its load names the word index.
    void ScanAvailableDictionaries();
    // Writes the descriptors to "groups.dgi"; false, with the reason, when the file cannot be
    // written. A file that was there but could not be read at start-up is never replaced by
    // the compiled-in descriptors: it is written only once it is gone.
    bool WriteDescriptors(QString* reason = nullptr);
    // The file the descriptors are written to.
    QString DescriptorsPath() const;
    // "groups.dgi" while it is kept as it is: it was there at start-up but could not be read
    // (ReadDescriptors), so the compiled-in descriptors stand in and it is never written. Empty
    // when it was read, or is gone.
    QString KeptDescriptorsFile() const;
    // The keyboard layout id dictionary d's descriptor names, as LoadKeyboardLayout takes it; on
    // the 8-bit platform, which has no Azerbaijani Latin layout, the Turkish one stands for it.
    // Empty for a number outside 1..10.
    QString KeyboardLayoutId(int d) const;

    // ---- Loaded dictionaries -----------------------------------------------------------------
    std::int32_t CurrentPart = 0;

    void ResetDictionaries();
    void LoadAllDictionaries();
    // Loads the entries of dictionary d's parts in `enabledParts`; anything but Loaded leaves it
    // without entries. A part whose file cannot be read is left out (the rest loads). Every
    // failure here and in the other file routines is logged once with the file and the reason.
    TablesStatus LoadDictionary(int d, BitSet256 enabledParts);
    // The files that the last load of dictionary d could not read or use (its word index, part
    // files, the sound files of the parts loaded, and its own list file when that cannot be read,
    // is no file, holds no header, another dictionary's list or a list cut short), in the order
    // met; empty after a whole load, and for a dictionary that is not installed (none of its files
    // is there). An own list file named here is kept as it is: neither the close nor a reload
    // writes it, until the user saves a list there (SaveListAs) or it is gone.
    const QStringList& UnreadableFiles(int d) const;
    void CloseDictionaries();
    // The part buttons of dictionary d: one per part header in part file order, at most twelve.
    PartButtonSetup SetupPartButtons(int d) const;

    // The tables of dictionary d (never null; empty for a number outside 1..10). Called on the
    // GUI thread; a worker receives the pointer in its request and keeps it for as long as it
    // reads: a reload swaps in a new object and never changes the one the worker holds.
    DictionaryTablesPtr Tables(int d) const;
    int EntryCounts(int d) const { return Tables(d)->EntryCount(); }
    bool IsDictionaryNumber(int d) const { return d >= 1 && d <= MaxDictionaries; }

    // File paths of dictionary d, resolved case-insensitively; empty when its base name is not a
    // safe file-name stem.
    QString WordIndexPath(int d) const;
    QString PartFilePath(int d, int partId, const char* extension) const;
    QString NotepadPath(int d) const;

    // ---- Lookup ------------------------------------------------------------------------------
    // True when dictionary d is written in code page 1254: its keys are Azerbaijani Latin, upper
    // case by the Latin rules (dotted and dotless i apart, schwa) and ordered by the Azerbaijani
    // alphabet; else upper case by the Cyrillic rules and ordered by byte value. False for a
    // number outside 1..10.
    bool UsesCodePage1254(int d) const;
    // The lookup key of text typed for dictionary d, as FindEntry takes it: trimmed of white space
    // and control characters (WideTrim), in the dictionary's code page, upper case by the rules
    // of its alphabet.
    QByteArray LookupKey(int d, const QString& typed) const;
    // The row of the list in force that `query` (a lookup key) lands on.
    int FindEntry(const QByteArray& query, int d) const;
    int FindFilteredEntry(const QByteArray& query, int d) const;
    QByteArray ToDictionaryCodePage(int d, const QString& text) const;

    // ---- Articles ----------------------------------------------------------------------------
    ArticleStyleTable ArticleStyles = DefaultArticleStyles();

    // The article of `entry`, still scrambled; empty when it cannot be read.
    QByteArray ReadArticle(const QByteArray& baseName, const WordEntry& entry) const;
    // The entry pane's tag handler; `tag` points at four bytes.
    void RenderEntryTag(TArticleDocument& doc, RenderCursor& cursor, const char* tag, bool& lineStart,
                        bool& breakFlag, const SoundPlacer& placeSound) const;
    // The entry pane's rendering of one descrambled article into its document, which the caller
    // cleared and lays out afterwards; the buttons of sound tags go through `placeSound` (none
    // without it).
    void RenderArticle(TArticleDocument& doc, const QByteArray& article, const SoundPlacer& placeSound);
    // The game view's tag handler; `styleCount`: the number of text styles of the view's style
    // component.
    void RenderGameTag(std::uint8_t mode, TArticleDocument& doc, int styleCount, RenderCursor& cursor,
                       const char* tag) const;
    // The cursor the next render starts with: the one the last render ended with, of the entry
    // pane or the game view alike (the style in force carries over from one text to the next).
    const RenderCursor& CarriedRenderCursor() const { return renderCursor_; }
    void SetCarriedRenderCursor(const RenderCursor& cursor) { renderCursor_ = cursor; }
    // The descrambled article of an entry named by part position and EntryOrdinal - 1, with
    // highlight tags around the hits; empty when the entry or its article is not there.
    QByteArray HighlightHits(int d, int partPos, int ordinalIndex, const DynOneIdxRecordArray& hits) const;
    bool HasGameTranslation(int d, int entryIndex) const;

    // ---- The list in force: current dictionary, list mode, list marks, filter list ------------
    // The word list shows either every entry of the current dictionary (lmFull) or the entries
    // marked on one of its lists (lmUserList, lmGameList, lmSearchList); FilterList maps those
    // rows to entry indexes. FilterList is derived: every setter below, and every load, reload
    // and list file read, keeps it right, so there is nothing to call afterwards.

    // The dictionary the word list shows (1..10; 1 until one is chosen).
    std::int32_t CurrentDictionary() const { return currentDictionary_; }
    void SetCurrentDictionary(int d);
    // Which list the word list shows.
    TListMode ListMode() const { return listMode_; }
    void SetListMode(TListMode mode);
    // Entry indexes of the rows of the list in force, ascending; empty in lmFull.
    const std::vector<std::int32_t>& FilterList() const { return filterList_; }
    // The rows of the list in force: every entry of the current dictionary in lmFull, else one
    // per entry of FilterList.
    int ListRowCount() const;
    // The entry index at `row` of the list in force; -1 outside its rows.
    int EntryAtRow(int row) const;
    // Whether `row` shows its entry as on the user list: only the full list shows the marks (the
    // other lists hold only their own entries).
    bool RowMarked(int row) const;
    // The list Save List writes: the list in force; over the full list, the user list.
    TListMode ListToSave() const { return listMode_ == lmFull ? lmUserList : listMode_; }
    // Whether `op` works over the list in force: each over the full list, a toggle and a removal
    // over the user list (the entry then leaves it, and its row with it), none over the game list
    // and the search results.
    bool MarkOpAllowed(TMarkOp op) const;
    // Applies `op` to the user-list mark of the entry at `row` of the list in force; false, with
    // nothing changed, when the op does not work over that list or the row is outside it.
    bool MarkRow(int row, TMarkOp op);
    // Makes `mode` the list in force of the current dictionary, its marks made anew from the
    // entries in memory now, whatever changed since they were made: the search results are marked
    // again, and a game list is drawn by `buildGameList` (which sets the current dictionary's
    // game-list marks). `why` decides whether a search list without results is shown. The window
    // shows the list this leaves in force.
    void SwitchList(TListMode mode, TListSwitch why, const std::function<void()>& buildGameList);

    // The marks of list 1..3 (lmUserList..lmSearchList) of dictionary d, one byte per entry
    // (non-zero: on the list), or nullptr for another list or number.
    const NotepadARRAY* ListMarks(int list, int d) const;
    // Replaces the marks of a list.
    void SetListMarks(int list, int d, NotepadARRAY marks);
    // Puts one entry on a list (marked) or takes it off; an entry outside the table is ignored.
    void SetListMark(int list, int d, int entry, bool marked);
    // Takes every entry off a list.
    void ClearListMarks(int list, int d);

    // The full-text search results of dictionary d (empty for another number).
    const SearchResultsArray& SearchResults(int d) const;
    // Stores the results and marks their entries on the search list (MarkSearchResults).
    void SetSearchResults(int d, SearchResultsArray results);
    // Marks the entries the stored results belong to (SearchResultEntry); for a reload or after
    // the descriptor's parts changed.
    void MarkSearchResults(int d);
    // The entry that search result `r` of dictionary d belongs to: the entry of the result's part
    // with the ordinal of its first hit, when that part is switched on and the entry is in memory;
    // -1 otherwise. The search list holds these entries, and the entry pane shows each with the
    // hits of the first result that belongs to it (SearchResultArticle), so that the list and the
    // words marked in the pane never disagree.
    int SearchResultEntry(int d, const SearchResultRecord& r) const;
    // The descrambled article of `entry` of dictionary d with the hits of the first search result
    // that belongs to it highlighted; empty when no result belongs to it or the article cannot be
    // read.
    QByteArray SearchResultArticle(int d, int entry) const;

    QByteArray BuildNotepadImage(int d, const NotepadARRAY& marks) const;
    // Writes `marks` as dictionary d's user list to `path`. False when the file could not be
    // written whole (it is then as it was), with the reason in `reason` when one is given.
    bool SaveNotepad(int d, const NotepadARRAY& marks, const QString& path, QString* reason = nullptr) const;
    // Whether a save of list `list` (lmUserList, lmGameList or lmSearchList) of dictionary d to
    // `path` is refused, and why: a dictionary's own list file holds its user list and nothing
    // else, and another dictionary's own list file is never written (a link is taken for its
    // final target, whether that exists yet or not). The window asks it before it asks whether to
    // replace the file.
    ListRefusal ListSaveRefusal(int list, int d, const QString& path) const;
    // Saves list `list` of dictionary d to the file at `path`: the user list with the kept marks
    // of its parts that are not in memory, the game list and the search results as a user list of
    // their own marks (0 elsewhere). False when refused (ListSaveRefusal, in `refusal`) or when the
    // file could not be written whole (it is then as it was); `reason` receives the reason (the
    // system's for a failed write) when one is given. A save of the user list to its own list
    // file that could not be read at the load is the user's choice: it is written.
    bool SaveListAs(int list, int d, const QString& path, QString* reason = nullptr,
                    ListRefusal* refusal = nullptr) const;
    // Loads a list file into the user list of the dictionary it names; that dictionary's number,
    // or 0 when the file holds no list. With `sameDictionaryOnly`, a list of another dictionary
    // than d is not loaded. `cutShort` is set when the file holds fewer marks than its header
    // counts (the missing ones read as 0).
    int LoadNotepad(int d, const QString& path, bool sameDictionaryOnly, bool* cutShort = nullptr);

    // A user list that could not be written to its dictionary's own list file.
    struct NotepadFailure {
        int Dictionary = 0;
        QString Path;
        QString Reason;      // why, as logged (the system's reason for a failed write)
        ListRefusal Refusal; // set when the file is kept as it is rather than written
    };
    // Saves the user list of every dictionary with entries in memory into its own list file,
    // unless that file already holds it; the lists that could not be saved, but for those whose
    // file holds the same marks (or, missing, would hold none): their failure loses nothing. An
    // own list file that could not be read at the load is kept as it is (lrKeptUnread, or
    // lrHoldsOtherList); it is named only when the user list changed since.
    std::vector<NotepadFailure> SaveUserLists() const;
    // Reads dictionary d again with the parts its descriptor enables. A loaded dictionary first
    // saves its user list to its own list file, which so keeps the marks of the parts switched
    // off (one that is not loaded holds no marks, and the save would blank its file). The marks
    // in memory follow the new table whether that save succeeded or not; a file the save could
    // not write never takes them back. NoFile for a number outside 1..10.
    TablesStatus ReloadDictionary(int d);

private:
    RenderCursor renderCursor_;
    std::int32_t currentDictionary_ = 1;
    TListMode listMode_ = lmFull;
    std::vector<std::int32_t> filterList_;
    std::array<SearchResultsArray, MaxDictionaries + 1> searchResults_;
    std::array<DictionaryTablesPtr, MaxDictionaries + 1> tables_;
    std::array<std::array<NotepadARRAY, MaxDictionaries + 1>, 4> marks_;
    // The user-list marks by part and ordinal as last read from a list file or held in memory:
    // what a part that is not loaded writes back.
    std::array<NotepadBlocks, MaxDictionaries + 1> keptMarks_;
    // Set when the dictionary's own list file could not be written by the last save: the marks
    // in memory are then newer than the file.
    mutable std::array<bool, MaxDictionaries + 1> listUnsaved_{};
    // Set while the dictionary's own list file holds exactly the user list in memory: saved,
    // and not changed since.
    mutable std::array<bool, MaxDictionaries + 1> listSaved_{};
    // The dictionary's own list file that its load could not read, kept as it is: why (as logged)
    // and what the close says of it. Kind lrNone: none is kept.
    struct UnreadList {
        ListRefusal Refusal;
        QString Reason;
    };
    mutable std::array<UnreadList, MaxDictionaries + 1> unreadList_;
    // Set when the user list changed since it was last read from its own list file or written
    // there: what a kept file would lose.
    mutable std::array<bool, MaxDictionaries + 1> listEdited_{};

    // Failures to read or write a file of the program folder are logged once each (per file and
    // reason), so that a dictionary reloaded again and again does not repeat them.
    mutable QSet<QString> loggedFailures_;
    std::array<QStringList, MaxDictionaries + 1> unreadable_;
    // Dictionaries without a word index whose other files are there (ScanAvailableDictionaries).
    BitSet256 damaged_;
    // Why "groups.dgi" could not be read at start-up, while it was there: it is then kept.
    QString descriptorsUnread_;
    // The descriptors of "groups.dgi" past the tenth, as read: not used, but written back.
    QByteArray descriptorsBeyond_;
    bool readDescriptorsFrom(const QString& path, QString& reason);
    // ListSaveRefusal; `own` tells whether `path` is dictionary d's own list file.
    ListRefusal saveRefusal(int list, int d, const QString& path, bool& own) const;
    // The marks of `list` written to `path` under the rules of SaveListAs.
    bool saveList(int list, int d, const NotepadARRAY& marks, const QString& path, QString* reason,
                  ListRefusal* refusal) const;
    // Whether dictionary d's own list file is kept as it is: it could not be read at the load and
    // is still there (one that is gone is no longer kept).
    bool ownListKept(int d) const;
    // Names a file a load could not read or use: what, the file, why.
    using LoadFailure = std::function<void(const QString& what, const QString& path, const QString& reason)>;
    // Reads dictionary d's own list file into its user list at a load; what cannot be read is
    // named through `fail` and kept.
    void readOwnList(int d, const LoadFailure& fail);
    void logFailure(const QString& what, const QString& path, const QString& reason) const;

    QString dictFolder() const { return MainSystemDir + QStringLiteral("DICT/"); }
    bool hasSafeBaseName(int d) const;
    // FilterList from the marks of the list in force.
    void BuildFilterList();
    // Whether `entry` of dictionary d is on its user list.
    bool userListed(int d, int entry) const;
    // Rebuilds FilterList when the changed list of dictionary d is the one in force.
    void listChanged(int list, int d);

    // A dictionary's tables as its files give them, and what could not be read (logged, and kept
    // for the user where ForUser, when the tables are taken).
    struct TablesRead {
        struct Failure {
            QString What, Path, Reason;
            bool ForUser = true;
        };
        TablesResult result;
        std::vector<Failure> failures;
    };
    // Reads nothing but the descriptors and the files, so several run side by side at start-up.
    TablesRead readTables(int d, const BitSet256& enabledParts) const;
    // LoadDictionary with its tables read.
    TablesStatus takeTables(int d, TablesRead read);
};

using filecase::WritablePath;
