#include "engine/vocldata.h"

#include "engine/filecase.h"
#include "engine/sounds.h"

#include "foundation/AlphaCnv.h"
#include "foundation/RecFiles.h"
#include "foundation/codepages.h"
#include "foundation/langdata.h"
#include "foundation/numbers.h"
#include "foundation/options.h"
#include "foundation/password.h"
#include "foundation/widetext.h"
#include "platform/system.h"
#include "platform/traits.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>

#include <algorithm>
#include <future>

#include <sys/stat.h>

TParaMetrics EntryParaMetrics(int level) {
    TParaMetrics m;
    m.ControlPadding = TControlPadding{2, 0, 2, 2};
    if (level < 1) return m;
    m.LeftIndent = 10 * level;
    m.RightIndent = 5;
    m.FirstLineIndent = 10 * level - 10;
    m.LineSpacing = 1;
    m.ParaSpacing = 2;
    return m;
}

Vocabulary::Vocabulary(const QString& mainSystemDir) : MainSystemDir(mainSystemDir) {
    const auto& defaults = DefaultDescriptors();
    for (int n = 1; n <= MaxDictionaries; ++n)
        Dictionaries[size_t(n)] = defaults[size_t(n - 1)];
    tables_.fill(EmptyTables());
}

void Vocabulary::StartUp() {
    const QString groups = MainSystemDir + QStringLiteral("groups.dgi");
    QString reason;
    descriptorsUnread_.clear();
    descriptorsBeyond_.clear();
    // Whatever is there but cannot be read whole (unreadable, no file, empty, cut short) may be
    // the user's descriptors or what is left of them: it is kept as it is.
    if (!readDescriptorsFrom(groups, reason) && QFileInfo::exists(filecase::ResolveFileCase(groups)))
        descriptorsUnread_ = reason;
    ScanAvailableDictionaries();
    tables_.fill(EmptyTables());
}

void Vocabulary::RemoveStaleSaves() const {
    // Where WriteWholeFile writes them, whatever the case of their names.
    QStringList files{filecase::WritablePath(MainSystemDir + QStringLiteral("groups.dgi"))};
    for (int d = 1; d <= MaxDictionaries; ++d)
        if (const QString npl = NotepadPath(d); !npl.isEmpty()) files << filecase::WritablePath(npl);
    files.removeDuplicates();
    platform::removeStaleSaveCopies(files);
}

void Vocabulary::ShutDown() {
    WriteDescriptors();
    tables_.fill(EmptyTables());
    for (auto& list : marks_)
        for (auto& m : list)
            NotepadARRAY().swap(m);
    for (auto& kept : keptMarks_)
        kept = NotepadBlocks{};
    for (auto& r : searchResults_)
        SearchResultsArray().swap(r);
    filterList_.clear();
}

// ---------------------------------------------------------------------------------------------
// Descriptors

void Vocabulary::logFailure(const QString& what, const QString& path, const QString& reason) const {
    const QString line = QStringLiteral("%1 \"%2\": %3").arg(what, path, reason);
    if (loggedFailures_.contains(line)) return;
    loggedFailures_.insert(line);
    qWarning().noquote() << line;
}

bool Vocabulary::ReadDescriptors(const QString& path) {
    QString reason;
    return readDescriptorsFrom(path, reason);
}

bool Vocabulary::readDescriptorsFrom(const QString& path, QString& reason) {
    QFile file(filecase::ResolveFileCase(path));
    if (!file.open(QIODevice::ReadOnly))
        reason = file.errorString();
    else if (ReadDescriptors(file, &reason))
        return true;
    logFailure(QStringLiteral("Cannot read the dictionary descriptors from"), file.fileName(), reason);
    return false;
}

bool Vocabulary::ReadDescriptors(QIODevice& file, QString* reason) {
    auto fail = [reason](const QString& why) {
        if (reason) *reason = why;
        return false;
    };
    const qint64 size = file.size();
    if (size < DescriptorSize) return fail(QStringLiteral("it holds no whole descriptor"));
    // The file holds descriptors back to back and nothing else: bytes over are a file cut short
    // (its last descriptor gone in part, others perhaps whole) or no file of descriptors.
    if (size % DescriptorSize != 0)
        return fail(QStringLiteral("its size, %1 bytes, is no whole number of descriptors of %2 bytes")
                        .arg(size)
                        .arg(DescriptorSize));
    const qint64 count = std::min<qint64>(size / DescriptorSize, MaxDictionaries);
    QByteArray bytes(count * DescriptorSize, Qt::Uninitialized);
    if (file.read(bytes.data(), bytes.size()) != bytes.size()) return fail(file.errorString());
    // Descriptors past the tenth are not used; the file keeps them.
    QByteArray beyond = file.read(size - bytes.size());
    if (beyond.size() != size - bytes.size()) return fail(file.errorString());
    descriptorsBeyond_ = std::move(beyond);
    DictionaryCount = std::int32_t(count);
    for (int n = 1; n <= count; ++n) {
        DictionaryDescriptor d =
            DictionaryDescriptor::fromBytes(bytes.constData() + (n - 1) * DescriptorSize);
        // Nothing is loaded at start-up: a flag left set by a run that did not end normally is stale.
        d.Loaded = 0;
        Dictionaries[size_t(n)] = d;
    }
    return true;
}

bool Vocabulary::hasSafeBaseName(int d) const {
    return IsDictionaryNumber(d) && IsSafeBaseName(Dictionaries[size_t(d)].baseNameText());
}

namespace {

// Every name in `folder` (resolved case-insensitively), whatever it is.
QStringList namesIn(const QString& folder) {
    return QDir(filecase::ResolveFileCase(folder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// True when `names` hold one of the files of the dictionary with base name `base` but its word
// index as a file: a word index of that name that is no file (a folder), a part file
// "<base>NNN.wbf", or, in `lists`, its own list file "<base>.npl"; ignoring case.
bool hasFilesOf(const QString& base, const QStringList& dict, const QStringList& lists) {
    const QString wif = base + QStringLiteral(".wif");
    for (const QString& name : dict) {
        if (name.compare(wif, Qt::CaseInsensitive) == 0) return true;
        if (name.size() != base.size() + 7 || !name.startsWith(base, Qt::CaseInsensitive) ||
            !name.endsWith(QLatin1String(".wbf"), Qt::CaseInsensitive))
            continue;
        const QStringView digits = QStringView(name).mid(base.size(), 3);
        if (std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); })) return true;
    }
    const QString npl = base + QStringLiteral(".npl");
    return std::any_of(lists.begin(), lists.end(),
                       [&npl](const QString& name) { return name.compare(npl, Qt::CaseInsensitive) == 0; });
}

} // namespace

void Vocabulary::ScanAvailableDictionaries() {
    AvailableDictionaries = BitSet256{};
    damaged_ = BitSet256{};
    QStringList dict, lists;
    bool listed = false;
    for (int n = 1; n <= DictionaryCount && n <= MaxDictionaries; ++n) {
        if (!hasSafeBaseName(n)) continue;
        const QString base = QString::fromLatin1(Dictionaries[size_t(n)].baseNameText());
        if (filecase::FolderHasFile(dictFolder(), base, QStringLiteral(".wif"))) {
            AvailableDictionaries.insert(n);
            continue;
        }
        if (base.isEmpty()) continue;
        if (!listed) {
            dict = namesIn(dictFolder());
            lists = namesIn(MainSystemDir + QStringLiteral("NOTEPADS"));
            listed = true;
        }
        if (hasFilesOf(base, dict, lists)) damaged_.insert(n);
    }
}

QString Vocabulary::DescriptorsPath() const {
    return WritablePath(MainSystemDir + QStringLiteral("groups.dgi"));
}

QString Vocabulary::KeptDescriptorsFile() const {
    if (descriptorsUnread_.isEmpty()) return {};
    const QString path = DescriptorsPath();
    return QFileInfo::exists(path) ? path : QString();
}

bool Vocabulary::WriteDescriptors(QString* reason) {
    const QString what = QStringLiteral("Cannot write the dictionary descriptors to");
    const QString path = DescriptorsPath();
    auto fail = [&](const QString& why) {
        logFailure(what, path, why);
        if (reason) *reason = why;
        return false;
    };
    // Never into a folder that is no program folder (one left by a stale setting, the root).
    if (!IsProgramFolder(MainSystemDir)) return fail(QStringLiteral("the folder is no program folder"));
    if (!descriptorsUnread_.isEmpty()) {
        if (!KeptDescriptorsFile().isEmpty())
            return fail(QStringLiteral("it could not be read at start-up (%1); it is kept as it is")
                            .arg(descriptorsUnread_));
        descriptorsUnread_.clear(); // gone: nothing of it can be lost any more
    }
    const int count = std::clamp(DictionaryCount, 0, MaxDictionaries);
    QByteArray image(qsizetype(count) * DescriptorSize, '\0');
    for (int n = 1; n <= count; ++n) {
        DictionaryDescriptor d = Dictionaries[size_t(n)];
        d.Loaded = 0; // never stored: nothing is loaded when the file is read
        d.toBytes(image.data() + (n - 1) * DescriptorSize);
    }
    if (count == MaxDictionaries) image += descriptorsBeyond_; // as they were read
    QString why;
    if (WriteWholeFile(image, path, &why) >= 0) return true;
    return fail(why);
}

QString Vocabulary::KeyboardLayoutId(int d) const {
    if (!IsDictionaryNumber(d)) return {};
    const QString layout = QString::fromLatin1(Dictionaries[size_t(d)].keyboardLayoutText());
    if (platform::PlatformTraits::isWin9x() && layout == QLatin1String("0000042c"))
        return QStringLiteral("0000041f");
    return layout;
}

// ---------------------------------------------------------------------------------------------
// Paths

QString Vocabulary::WordIndexPath(int d) const {
    if (!hasSafeBaseName(d)) return {};
    const QString base = QString::fromLatin1(Dictionaries[size_t(d)].baseNameText());
    return filecase::ResolveFileCase(dictFolder() + base + QStringLiteral(".wif"));
}

QString Vocabulary::PartFilePath(int d, int partId, const char* extension) const {
    if (!hasSafeBaseName(d)) return {};
    const QString base = QString::fromLatin1(Dictionaries[size_t(d)].baseNameText());
    return filecase::ResolveFileCase(dictFolder() + base + IntToStrZero(partId, 3) +
                                     QLatin1String(extension));
}

QString Vocabulary::NotepadPath(int d) const {
    if (!hasSafeBaseName(d)) return {};
    const QString base = QString::fromLatin1(Dictionaries[size_t(d)].baseNameText());
    return MainSystemDir + QStringLiteral("NOTEPADS/") + base + QStringLiteral(".npl");
}

// ---------------------------------------------------------------------------------------------
// Loading

DictionaryTablesPtr Vocabulary::Tables(int d) const {
    if (!IsDictionaryNumber(d)) return EmptyTables();
    return tables_[size_t(d)];
}

const NotepadARRAY* Vocabulary::ListMarks(int list, int d) const {
    if (list < 1 || list > 3 || !IsDictionaryNumber(d)) return nullptr;
    return &marks_[size_t(list)][size_t(d)];
}

namespace {

// The same tables with no entries: part headers, maps and lists stay as they were.
DictionaryTablesPtr WithoutEntries(const DictionaryTables& old) {
    auto t = std::make_shared<DictionaryTables>();
    t->WordIndexRecords = old.WordIndexRecords;
    t->PartHeaders = old.PartHeaders;
    t->PartIndexMap = old.PartIndexMap;
    t->PartEntryLists = old.PartEntryLists;
    return t;
}

} // namespace

void Vocabulary::ResetDictionaries() {
    for (int d = 1; d <= MaxDictionaries; ++d) {
        const DictionaryTablesPtr& old = tables_[size_t(d)];
        if (old->EntryCount() == 0) continue;
        tables_[size_t(d)] = WithoutEntries(*old);
    }
    SetCurrentDictionary(1);
}

void Vocabulary::LoadAllDictionaries() {
    // The word indexes are read side by side, a thread each: most of a start-up is the system
    // handing out fresh memory for the tables, which several cores do faster than one. When all
    // are read, the tables are taken in dictionary order, as LoadDictionary takes them.
    const int count = std::clamp(DictionaryCount, 0, MaxDictionaries);
    std::vector<std::future<TablesRead>> reads;
    for (int n = 1; n <= count; ++n)
        reads.push_back(std::async(std::launch::async, &Vocabulary::readTables, this, n,
                                   Dictionaries[size_t(n)].EnabledParts));
    std::vector<TablesRead> read;
    for (auto& r : reads)
        read.push_back(r.get());
    for (int n = 1; n <= count; ++n)
        takeTables(n, std::move(read[size_t(n - 1)]));
}

Vocabulary::TablesRead Vocabulary::readTables(int d, const BitSet256& enabledParts) const {
    TablesRead read;
    TablesResult& result = read.result;
    result.tables = std::make_shared<DictionaryTables>();
    result.status = TablesStatus::NoFile;
    auto fail = [&read](const QString& what, const QString& path, const QString& reason) {
        read.failures.push_back({what, path, reason, true});
    };
    const QString what = QStringLiteral("Cannot load dictionary %1 from").arg(d);
    const QString wifPath = WordIndexPath(d);
    QFile wif(wifPath);
    if (wifPath.isEmpty()) {
        read.failures.push_back({what, QString::fromLatin1(Dictionaries[size_t(d)].baseNameText()),
                                 QStringLiteral("the base name is not a plain file name"), false});
    } else if (!wif.open(QIODevice::ReadOnly)) {
        // A dictionary that is not installed has no word index, and one without a base name
        // (counted as installed beside any other) names none: nothing to report. One whose
        // other files are there is damaged: its word index is named.
        if ((AvailableDictionaries.contains(d) || damaged_.contains(d)) &&
            !Dictionaries[size_t(d)].baseNameText().isEmpty())
            fail(what, wifPath, wif.errorString());
    } else {
        std::array<qint64, 256> partSizes{};
        auto partWhat = [d](int partId) {
            return QStringLiteral("Cannot read part %1 of dictionary %2 from").arg(partId).arg(d);
        };
        auto readPartHeader = [&](int partId, SubVoclHeader& header) {
            QFile part(PartFilePath(d, partId, ".wbf"));
            partSizes[size_t(partId)] = part.size();
            if (!part.open(QIODevice::ReadOnly)) {
                fail(partWhat(partId), part.fileName(), part.errorString());
                return false;
            }
            if (part.read(header.raw.data(), SubVoclHeaderSize) != SubVoclHeaderSize) {
                fail(partWhat(partId), part.fileName(), QStringLiteral("the part header is cut short"));
                return false;
            }
            // ReadDictionaryTables refuses such a header too; here it is also reported.
            if (header.PartId() != partId) {
                fail(partWhat(partId), part.fileName(),
                     QStringLiteral("the part header names part %1").arg(header.PartId()));
                return false;
            }
            return true;
        };
        result = ReadDictionaryTables(wif, readPartHeader, enabledParts);
        if (result.status == TablesStatus::NoHeader)
            fail(what, wifPath, QStringLiteral("the word index header cannot be read"));
        else if (result.status == TablesStatus::NoEntries)
            fail(what, wifPath, QStringLiteral("the entries cannot be read whole"));
        if (result.status != TablesStatus::Loaded) return read;

        // The files must agree with each other: what does not is named (the checks use only what
        // the load has read already).
        const DictionaryTables& t = *result.tables;
        const BitSet256& listed = result.ListedParts;
        qint64 entries = 0, unlisted = 0;
        for (int p = 0; p < 256; ++p) {
            entries += result.WordIndexEntries[size_t(p)];
            if (!listed.contains(p)) unlisted += result.WordIndexEntries[size_t(p)];
        }
        QString wifWhy;
        if (listed.empty())
            wifWhy = QStringLiteral("the word index lists no part");
        else if (entries == 0)
            wifWhy = QStringLiteral("the word index holds no entry");
        for (const PartDisagreement& p : result.Disagreements) {
            if (p.refused()) {
                fail(partWhat(p.PartId), PartFilePath(d, p.PartId, ".wbf"),
                     QStringLiteral("the part header counts %1 entries, the word index gives the part %2")
                         .arg(p.HeaderCount)
                         .arg(p.WordIndexCount));
            } else if (wifWhy.isEmpty()) {
                wifWhy = QStringLiteral("the word index is cut short: it gives part %1 %2 entries, its part "
                                        "header counts %3")
                             .arg(p.PartId)
                             .arg(p.WordIndexCount)
                             .arg(p.HeaderCount);
            }
        }
        if (wifWhy.isEmpty() && unlisted > 0)
            wifWhy = QStringLiteral("%1 of its entries belong to no part it lists").arg(unlisted);
        if (!wifWhy.isEmpty()) fail(what, wifPath, wifWhy);
        // A part file must hold the articles the word index places in it.
        for (const SubVoclHeader& h : t.PartHeaders) {
            const int p = h.PartId();
            const qint64 needed = SubVoclHeaderSize + result.ArticlesEnd[size_t(p)];
            if (result.ArticlesEnd[size_t(p)] > 0 && partSizes[size_t(p)] < needed)
                fail(partWhat(p), PartFilePath(d, p, ".wbf"),
                     QStringLiteral("the part file is cut short: it holds %1 bytes, its articles end at %2")
                         .arg(partSizes[size_t(p)])
                         .arg(needed));
        }
        // The sound file of a part loaded, when it has one, must be readable: its buttons play
        // nothing otherwise.
        for (const SubVoclHeader& h : t.PartHeaders) {
            const int p = h.PartId();
            if (!enabledParts.contains(p)) continue;
            const QString snd = PartFilePath(d, p, ".snd");
            if (const QString why = SoundFileDamage(snd); !why.isEmpty())
                fail(QStringLiteral("Cannot read the sounds of part %1 of dictionary %2 from").arg(p).arg(d),
                     snd, why);
        }
    }
    return read;
}

TablesStatus Vocabulary::LoadDictionary(int d, BitSet256 enabledParts) {
    if (!IsDictionaryNumber(d)) return TablesStatus::NoFile;
    return takeTables(d, readTables(d, enabledParts));
}

TablesStatus Vocabulary::takeTables(int d, TablesRead read) {
    if (!IsDictionaryNumber(d)) return TablesStatus::NoFile;
    const DictionaryTablesPtr old = tables_[size_t(d)];
    NotepadARRAY& userMarks = marks_[lmUserList][size_t(d)];
    NotepadARRAY& gameMarks = marks_[lmGameList][size_t(d)];
    const bool wasLoaded = Dictionaries[size_t(d)].Loaded != 0;
    listSaved_[size_t(d)] = false;

    // The marks in memory, by part and ordinal, so that they outlive the old table.
    CaptureNotepadBlocks(*old, userMarks, keptMarks_[size_t(d)]);
    NotepadBlocks game;
    const bool hadGame = !gameMarks.empty();
    if (hadGame) CaptureNotepadBlocks(*old, gameMarks, game);

    const TablesResult& result = read.result;
    QStringList& unreadable = unreadable_[size_t(d)];
    unreadable.clear();
    // Logged once, and kept for the user: the files this load could not read or use.
    auto fail = [&](const QString& what, const QString& path, const QString& reason) {
        logFailure(what, path, reason);
        if (!unreadable.contains(path)) unreadable.append(path);
    };
    for (const TablesRead::Failure& f : read.failures) {
        if (f.ForUser)
            fail(f.What, f.Path, f.Reason);
        else
            logFailure(f.What, f.Path, f.Reason);
    }
    const DictionaryTablesPtr t = result.tables;
    tables_[size_t(d)] = t;

    // Every mark list follows the new table, whatever the outcome of the load: made anew, all
    // zero, then each entry takes its mark by part and ordinal.
    userMarks.assign(size_t(t->EntryCount()), 0);
    ApplyNotepadBlocks(*t, keptMarks_[size_t(d)], userMarks);
    gameMarks.clear();
    if (hadGame) {
        gameMarks.assign(size_t(t->EntryCount()), 0);
        ApplyNotepadBlocks(*t, game, gameMarks);
    }
    if (!searchResults_[size_t(d)].empty() || !marks_[lmSearchList][size_t(d)].empty()) MarkSearchResults(d);
    if (d == currentDictionary_) BuildFilterList();

    if (result.status != TablesStatus::Loaded) return result.status;
    Dictionaries[size_t(d)].Loaded = 1;
    if (wasLoaded && ownListKept(d)) {
        // Not read again: the marks carried over above are newer than anything it could give.
        const UnreadList& kept = unreadList_[size_t(d)];
        fail(QStringLiteral("Cannot load the user list of dictionary %1 from").arg(d), NotepadPath(d),
             kept.Reason);
        return result.status;
    }
    // When the list could not be saved before this reload, the file is older than the marks
    // carried over above: it must not take them back.
    if (wasLoaded && listUnsaved_[size_t(d)]) return result.status;
    if (!wasLoaded) unreadList_[size_t(d)] = {};
    readOwnList(d, fail);
    // A first load: the user list is what the file gave, and nothing yet.
    if (!wasLoaded) listEdited_[size_t(d)] = false;
    return result.status;
}

void Vocabulary::readOwnList(int d, const LoadFailure& fail) {
    const QString npl = NotepadPath(d);
    if (npl.isEmpty()) return;
    const QString listWhat = QStringLiteral("Cannot load the user list of dictionary %1 from").arg(d);
    // What cannot be read is named and kept as it is: the close never writes the list in memory
    // over it.
    auto keep = [&](const QString& why, ListRefusal refusal) {
        unreadList_[size_t(d)] = {refusal, why};
        fail(listWhat, npl, why);
    };
    const ListRefusal unread{lrKeptUnread, d};
    // No list file yet is nothing to keep; one that cannot be reached (an unreadable folder),
    // opened or is no file is.
    QFile file;
    if (const QString why =
            platform::openForReading(filecase::ResolveFileCase(npl), QStringLiteral("list file"), file);
        !why.isEmpty())
        return keep(why, unread);
    if (!file.isOpen()) return;
    file.close();
    bool cutShort = false;
    const int listOf = LoadNotepad(d, npl, true, &cutShort);
    if (!IsDictionaryNumber(listOf))
        keep(QStringLiteral("its header cannot be read"), unread);
    else if (listOf != d)
        keep(QStringLiteral("the file holds the list of dictionary %1").arg(listOf),
             {lrHoldsOtherList, listOf});
    else if (cutShort)
        keep(QStringLiteral("the list is cut short: it holds fewer marks than its header counts"), unread);
    else
        listEdited_[size_t(d)] = false; // the list in memory is the file's, over the marks kept
}

const QStringList& Vocabulary::UnreadableFiles(int d) const {
    return unreadable_[IsDictionaryNumber(d) ? size_t(d) : 0]; // [0] stays empty
}

void Vocabulary::CloseDictionaries() {
    SaveUserLists(); // a list that cannot be saved is logged; its file stays as it was
    for (int d = 1; d <= MaxDictionaries; ++d) {
        const DictionaryTablesPtr old = tables_[size_t(d)];
        if (old->EntryCount() == 0) continue;
        listSaved_[size_t(d)] = false;
        for (int list = 1; list <= 3; ++list)
            NotepadARRAY().swap(marks_[size_t(list)][size_t(d)]);
        keptMarks_[size_t(d)] = NotepadBlocks{};
        tables_[size_t(d)] = WithoutEntries(*old);
        Dictionaries[size_t(d)].Loaded = 0;
    }
    SetCurrentDictionary(1);
}

PartButtonSetup Vocabulary::SetupPartButtons(int d) const {
    const DictionaryTablesPtr t = Tables(d);
    PartButtonSetup setup;
    setup.Shown = std::min(int(t->PartHeaders.size()), PartButtonCount);
    for (int i = 0; i < setup.Shown; ++i) {
        const SubVoclHeader& h = t->PartHeaders[size_t(i)];
        PartButtonState& button = setup.Buttons[size_t(i)];
        button.Visible = true;
        button.Checked = IsDictionaryNumber(d) && Dictionaries[size_t(d)].EnabledParts.contains(h.PartId());
        const QByteArray glyphBytes = h.ButtonGlyph();
        if (glyphBytes.isEmpty() || !button.Glyph.loadFromData(glyphBytes, "BMP")) button.Glyph = QImage();
        button.Tag = h.PartId();
        button.ToolTip = h.PartCaptionText(CurrentLang);
    }
    return setup;
}

// ---------------------------------------------------------------------------------------------
// Lookup

int Vocabulary::FindEntry(const QByteArray& query, int d) const {
    const DictionaryTablesPtr tp = Tables(d);
    const DictionaryTables& t = *tp;
    const int n = t.EntryCount();
    if (n == 0) return 0;
    if (listMode_ != lmFull) return FindFilteredEntry(query, d);
    if (query.isEmpty()) return 0;
    const WordEntry* entries = t.Entries.data();
    return FindKeyRow(UsesCodePage1254(d), query, n, [entries](int i, const std::uint8_t*& key, int& length) {
        const WordEntry& e = entries[i - 1];
        key = e.keyData();
        length = e.keyLength();
    });
}

int Vocabulary::FindFilteredEntry(const QByteArray& query, int d) const {
    if (query.isEmpty()) return 0;
    const int m = int(filterList_.size());
    if (m == 0) return 0;
    const DictionaryTablesPtr tp = Tables(d);
    const DictionaryTables& t = *tp;
    const std::int32_t* filter = filterList_.data();
    return FindKeyRow(UsesCodePage1254(d), query, m,
                      [&t, filter](int i, const std::uint8_t*& key, int& length) {
                          const WordEntry* e = t.entry(filter[i - 1]);
                          key = e ? e->keyData() : nullptr;
                          length = e ? e->keyLength() : 0;
                      });
}

QByteArray Vocabulary::ToDictionaryCodePage(int d, const QString& text) const {
    const int codePage = IsDictionaryNumber(d) ? Dictionaries[size_t(d)].CodePage : 0;
    return WideToAnsiCP(text, codePage);
}

bool Vocabulary::UsesCodePage1254(int d) const {
    return IsDictionaryNumber(d) && IsCodePage1254(Dictionaries[size_t(d)].CodePage);
}

QByteArray Vocabulary::LookupKey(int d, const QString& typed) const {
    // The stored keys are made by the same rule from the headwords.
    const QByteArray text = ToDictionaryCodePage(d, WideTrim(typed));
    return UsesCodePage1254(d) ? LatCaseMode(text, 2) : CyrCaseMode(text, 2);
}

// ---------------------------------------------------------------------------------------------
// Articles

QByteArray Vocabulary::ReadArticle(const QByteArray& baseName, const WordEntry& entry) const {
    if (!IsSafeBaseName(baseName)) return {};
    QFile file(filecase::ResolveFileCase(dictFolder() + QString::fromLatin1(baseName) +
                                         IntToStrZero(entry.PartId(), 3) + QStringLiteral(".wbf")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return ReadArticleFrom(file, entry);
}

QString RenderCursor::Decode(QByteArrayView run) const {
    return DecodeText(QByteArray::fromRawData(run.data(), run.size()),
                      std::uint16_t(LCID == 0 ? 0 : CodePage));
}

namespace {

// Text in the entry pane: at the start of a line it starts its own paragraph, else it continues
// the line.
void addEntryText(TArticleDocument& doc, const QString& text, int style, bool& lineStart, bool& breakFlag) {
    if (lineStart)
        doc.AppendLines(text, style);
    else
        doc.AppendText(text, style);
    lineStart = false;
    breakFlag = false;
}

} // namespace

void Vocabulary::RenderEntryTag(TArticleDocument& doc, RenderCursor& cursor, const char* tag, bool& lineStart,
                                bool& breakFlag, const SoundPlacer& placeSound) const {
    const std::uint8_t kind = std::uint8_t(tag[1]);
    const std::uint8_t a = std::uint8_t(tag[2]);
    const std::uint8_t b = std::uint8_t(tag[3]);
    switch (kind) {
    case tkStyle:
        if (a < ArticleStyleCount) {
            const ArticleStyle& s = ArticleStyles[a];
            cursor.PaneStyle = s.PaneStyleNo;
            cursor.CodePage = s.CodePage;
            cursor.LCID = s.StyleLCID;
        }
        break;
    case tkLevel:
        if (a > 20) break;
        if (!breakFlag) lineStart = true;
        if (a >= 1) doc.CurParaMetrics = EntryParaMetrics(a);
        break;
    case tkWideChar:
        // Rendered like a text run.
        addEntryText(doc, QString(QChar(char16_t(a + 256 * b))), cursor.PaneStyle, lineStart, breakFlag);
        break;
    case tkHighlightOn:
        doc.CurHighlight = true;
        break;
    case tkHighlightOff:
        doc.CurHighlight = false;
        break;
    case tkSound:
        if (placeSound) placeSound(SoundTag{currentDictionary_, CurrentPart, a * 256 + b}, lineStart);
        break;
    default:
        break;
    }
}

void Vocabulary::RenderArticle(TArticleDocument& doc, const QByteArray& text, const SoundPlacer& placeSound) {
    RenderCursor cursor = renderCursor_;
    bool lineStart = true;
    bool breakFlag = false;
    const auto lineEnd = [&] {
        if (lineStart) doc.AppendLines(QStringLiteral(" "), cursor.PaneStyle); // an empty line shows
        lineStart = true;
        breakFlag = true;
    };
    WalkMarkup(text, EntryPaneEdges,
               {[&](const char* tag) { RenderEntryTag(doc, cursor, tag, lineStart, breakFlag, placeSound); },
                lineEnd,
                [&](QByteArrayView run) {
                    addEntryText(doc, cursor.Decode(run), cursor.PaneStyle, lineStart, breakFlag);
                }});
    renderCursor_ = cursor;
}

void Vocabulary::RenderGameTag(std::uint8_t mode, TArticleDocument& doc, int styleCount, RenderCursor& cursor,
                               const char* tag) const {
    const std::uint8_t kind = std::uint8_t(tag[1]);
    const std::uint8_t a = std::uint8_t(tag[2]);
    const std::uint8_t b = std::uint8_t(tag[3]);
    if (kind == tkStyle) {
        if (a < ArticleStyleCount) {
            const ArticleStyle& s = ArticleStyles[a];
            cursor.CodePage = s.CodePage;
            cursor.LCID = s.StyleLCID;
            cursor.GameStyle = mode == 0 ? s.GameStyleNo : s.GameStyleNo + 21;
        } else {
            cursor.GameStyle = 1;
        }
        if (cursor.GameStyle < 0 || cursor.GameStyle >= styleCount) cursor.GameStyle = 0;
    } else if (kind == tkWideChar) {
        doc.AppendText(QString(QChar(char16_t(a + 256 * b))), cursor.GameStyle);
    }
}

QByteArray Vocabulary::HighlightHits(int d, int partPos, int ordinalIndex,
                                     const DynOneIdxRecordArray& hits) const {
    const DictionaryTablesPtr t = Tables(d);
    const WordEntry* e = t->entry(t->entryIndex(partPos, qint64(ordinalIndex) + 1));
    if (!e) return {};
    QByteArray article = ReadArticle(Dictionaries[size_t(d)].baseNameText(), *e);
    XorBuffer(article, DictionaryKey);
    return InsertHighlightTags(article, hits);
}

bool Vocabulary::HasGameTranslation(int d, int entryIndex) const {
    const DictionaryTablesPtr t = Tables(d);
    const WordEntry* e = t->entry(entryIndex);
    if (!e) return false;
    QByteArray article = ReadArticle(Dictionaries[size_t(d)].baseNameText(), *e);
    XorBuffer(article, DictionaryKey);
    return ArticleHasTranslation(article);
}

// ---------------------------------------------------------------------------------------------
// User lists

QByteArray Vocabulary::BuildNotepadImage(int d, const NotepadARRAY& marks) const {
    if (!IsDictionaryNumber(d)) return {};
    return BuildNotepadBytes(d, *Tables(d), marks, keptMarks_[size_t(d)]);
}

namespace {

// The dictionary number a list file names; 0 when it has no header.
int NotepadNumberOf(const QString& path) {
    QFile file(filecase::ResolveFileCase(path));
    NotepadHeader header;
    if (!file.open(QIODevice::ReadOnly) || !ReadNotepadHeader(file, header)) return 0;
    return header.DictionaryNumber;
}

// Where a list file is, as far as it can be told: the file itself (device and inode) when it is
// there, else its folder (symbolic links and ".." resolved) and its name.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    QString folder;
    QString name;
};

FileIdentity identityOf(const QString& path) {
    FileIdentity id;
    // Where a write of that name goes: an existing file of that name in any case (the programs
    // find their files whatever the case of their names), else that name in the folder; through
    // a link, its final target, which may not exist yet.
    const QString target = WholeFileTarget(WritablePath(path));
    const QFileInfo info(target.isEmpty() ? WritablePath(path) : target);
    struct stat st {};
    if (info.exists() && ::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    const QString folder = info.absolutePath();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    id.folder = canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
    id.name = info.fileName();
    return id;
}

// True when the paths name the same file, or would once it is written.
bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
    return a.folder == b.folder && a.name.compare(b.name, Qt::CaseInsensitive) == 0;
}

} // namespace

bool Vocabulary::SaveNotepad(int d, const NotepadARRAY& marks, const QString& path, QString* reason) const {
    return saveList(lmUserList, d, marks, path, reason, nullptr);
}

bool Vocabulary::SaveListAs(int list, int d, const QString& path, QString* reason,
                            ListRefusal* refusal) const {
    const NotepadARRAY* marks = ListMarks(list, d);
    if (!marks) {
        if (reason) *reason = QStringLiteral("there is no such list");
        if (refusal) *refusal = {lrNoSuchList, d};
        return false;
    }
    return saveList(list, d, *marks, path, reason, refusal);
}

ListRefusal Vocabulary::ListSaveRefusal(int list, int d, const QString& path) const {
    bool own = false;
    return saveRefusal(list, d, path, own);
}

ListRefusal Vocabulary::saveRefusal(int list, int d, const QString& path, bool& own) const {
    own = false;
    if (!IsDictionaryNumber(d) || list < lmUserList || list > lmSearchList || path.isEmpty())
        return {lrNoSuchList, d};
    const FileIdentity target = identityOf(path);
    const QString ownPath = NotepadPath(d);
    own = !ownPath.isEmpty() && sameFile(target, identityOf(ownPath));
    if (!own) {
        // Another dictionary's own list file is never written (one of the same base name is this
        // dictionary's own).
        for (int k = 1; k <= MaxDictionaries; ++k) {
            const QString other = k == d ? QString() : NotepadPath(k);
            if (!other.isEmpty() && sameFile(target, identityOf(other))) return {lrOtherOwnFile, k};
        }
        return {};
    }
    // The dictionary's own list file holds its user list only: the user list is saved there at
    // close, so anything else written there would be replaced then.
    if (list != lmUserList) return {lrOwnFileTakesUserList, d};
    // It holds another dictionary's list (put there by hand, or the descriptors give two
    // dictionaries one base name): it loaded nothing here and stays as it is.
    if (const int named = NotepadNumberOf(ownPath); IsDictionaryNumber(named) && named != d)
        return {lrHoldsOtherList, named};
    // Its list was never read: what memory holds of it is nothing.
    if (Dictionaries[size_t(d)].Loaded == 0) return {lrNotLoaded, d};
    return {};
}

namespace {

// The reason a refused save is logged with.
QString refusalText(const ListRefusal& r) {
    switch (r.Kind) {
    case lrNone:
        break;
    case lrNoSuchList:
        return QStringLiteral("there is no such list");
    case lrOtherOwnFile:
        return QStringLiteral("it is the list file of dictionary %1").arg(r.Dictionary);
    case lrOwnFileTakesUserList:
        return QStringLiteral("it is the file of the dictionary's own user list");
    case lrHoldsOtherList:
        return QStringLiteral("the file holds the list of dictionary %1").arg(r.Dictionary);
    case lrNotLoaded:
        return QStringLiteral("the dictionary is not loaded: the file keeps the list it holds");
    case lrKeptUnread:
        return QStringLiteral("it could not be read when the dictionary was loaded: it is kept as it is");
    }
    return {};
}

} // namespace

bool Vocabulary::saveList(int list, int d, const NotepadARRAY& marks, const QString& path, QString* reason,
                          ListRefusal* refusal) const {
    bool own = false;
    const ListRefusal refused = saveRefusal(list, d, path, own);
    if (refusal) *refusal = refused;
    if (refused.Kind == lrNoSuchList) {
        if (reason) *reason = refusalText(refused);
        return false;
    }
    const QString ownPath = NotepadPath(d);
    const QString what = QStringLiteral("Cannot save the user list of dictionary %1 to").arg(d);
    QString why = refusalText(refused);
    const QString file = WritablePath(own ? ownPath : path);
    bool saved = false;
    if (!refused) {
        QByteArray image;
        if (list == lmUserList) {
            image = BuildNotepadImage(d, marks);
        } else {
            // A list of its own marks: entries without one, and parts not in memory, are 0.
            NotepadARRAY held = marks;
            held.resize(size_t(EntryCounts(d)), 0);
            image = BuildNotepadBytes(d, *Tables(d), held, NotepadBlocks{});
        }
        saved = WriteWholeFile(image, file, &why) >= 0;
    }
    if (!saved) logFailure(what, file, why);
    if (reason) *reason = why;
    if (own && list == lmUserList) {
        listUnsaved_[size_t(d)] = !saved;
        listSaved_[size_t(d)] = saved && marks == marks_[lmUserList][size_t(d)];
        if (saved) {
            // The user chose to save there: the file that could not be read is replaced.
            unreadList_[size_t(d)] = {};
            listEdited_[size_t(d)] = !listSaved_[size_t(d)];
        }
    }
    return saved;
}

namespace {

// True when the list file at `path` holds `image` already, or, when there is none, `image` holds
// no mark: a save of it that failed loses nothing.
bool notepadFileHolds(const QString& path, const QByteArray& image) {
    QFile file(filecase::ResolveFileCase(path));
    if (!file.exists())
        return std::all_of(image.begin() + std::min<qsizetype>(NotepadHeaderSize, image.size()), image.end(),
                           [](char b) { return b == 0; });
    return file.open(QIODevice::ReadOnly) && file.size() == image.size() && file.readAll() == image;
}

} // namespace

std::vector<Vocabulary::NotepadFailure> Vocabulary::SaveUserLists() const {
    std::vector<NotepadFailure> failures;
    for (int d = 1; d <= MaxDictionaries; ++d) {
        if (tables_[size_t(d)]->EntryCount() == 0 || listSaved_[size_t(d)]) continue;
        const QString npl = NotepadPath(d);
        if (npl.isEmpty()) continue;
        if (ownListKept(d)) {
            // Never written over: what the file holds may be the user's. Only the changes made
            // since the load are lost by a close.
            const UnreadList& kept = unreadList_[size_t(d)];
            if (listEdited_[size_t(d)]) failures.push_back({d, WritablePath(npl), kept.Reason, kept.Refusal});
            continue;
        }
        const NotepadARRAY& marks = marks_[lmUserList][size_t(d)];
        QString reason;
        if (!SaveNotepad(d, marks, npl, &reason) && !notepadFileHolds(npl, BuildNotepadImage(d, marks)))
            failures.push_back({d, WritablePath(npl), reason, {}});
    }
    return failures;
}

TablesStatus Vocabulary::ReloadDictionary(int d) {
    if (!IsDictionaryNumber(d)) return TablesStatus::NoFile;
    const QString npl = NotepadPath(d);
    // A failed save is logged; the load below then keeps the marks in memory. A list file that
    // could not be read is kept as it is.
    if (Dictionaries[size_t(d)].Loaded != 0 && !npl.isEmpty() && !ownListKept(d))
        SaveNotepad(d, marks_[lmUserList][size_t(d)], npl);
    return LoadDictionary(d, Dictionaries[size_t(d)].EnabledParts);
}

namespace {

// Whether anything is at `path` (following links), or may be: only "no such file" says no.
bool somethingAt(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 || errno != ENOENT;
}

} // namespace

bool Vocabulary::ownListKept(int d) const {
    if (!IsDictionaryNumber(d)) return false;
    UnreadList& kept = unreadList_[size_t(d)];
    if (!kept.Refusal) return false;
    const QString npl = NotepadPath(d);
    if (!npl.isEmpty() && somethingAt(filecase::ResolveFileCase(npl))) return true;
    kept = {}; // gone: nothing of it can be lost any more
    return false;
}

int Vocabulary::LoadNotepad(int d, const QString& path, bool sameDictionaryOnly, bool* cutShort) {
    if (cutShort) *cutShort = false;
    QFile file(filecase::ResolveFileCase(path));
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return 0;
    NotepadHeader header;
    if (!ReadNotepadHeader(file, header)) return 0;
    const int n = header.DictionaryNumber;
    if (n != d && sameDictionaryOnly) return n;
    if (!IsDictionaryNumber(n)) return 0;
    if (cutShort) {
        qint64 counted = NotepadHeaderSize;
        for (std::int32_t c : header.PartEntryCounts)
            counted += std::max<std::int32_t>(c, 0);
        *cutShort = file.size() < counted;
    }
    const DictionaryTablesPtr t = Tables(n);
    const NotepadBlocks blocks = ReadNotepadBlocks(file, header);
    ApplyNotepadBlocks(*t, blocks, marks_[lmUserList][size_t(n)], &header.PartEntryCounts);
    // The file's marks of parts that are not in memory are kept for writing back.
    if (Dictionaries[size_t(n)].Loaded)
        MergeNotepadBlocks(blocks, keptMarks_[size_t(n)], &header.PartEntryCounts);
    listChanged(lmUserList, n);
    return n;
}

void Vocabulary::MarkSearchResults(int d) {
    if (!IsDictionaryNumber(d)) return;
    NotepadARRAY& marks = marks_[lmSearchList][size_t(d)];
    marks.assign(size_t(EntryCounts(d)), 0);
    for (const SearchResultRecord& r : searchResults_[size_t(d)]) {
        const int e = SearchResultEntry(d, r);
        if (e >= 0) marks[size_t(e)] = 1;
    }
    listChanged(lmSearchList, d);
}

int Vocabulary::SearchResultEntry(int d, const SearchResultRecord& r) const {
    if (!IsDictionaryNumber(d) || r.Hits.empty() || !Dictionaries[size_t(d)].EnabledParts.contains(r.PartId))
        return -1;
    const DictionaryTablesPtr t = Tables(d);
    return t->entryIndex(t->partPosition(r.PartId), r.Hits.front().EntryOrdinal);
}

QByteArray Vocabulary::SearchResultArticle(int d, int entry) const {
    if (entry < 0) return {};
    for (const SearchResultRecord& r : SearchResults(d))
        if (SearchResultEntry(d, r) == entry)
            return HighlightHits(d, Tables(d)->partPosition(r.PartId), r.Hits.front().EntryOrdinal - 1,
                                 r.Hits);
    return {};
}

// ---------------------------------------------------------------------------------------------
// The list in force

void Vocabulary::SetCurrentDictionary(int d) {
    currentDictionary_ = d;
    BuildFilterList();
}

void Vocabulary::SetListMode(TListMode mode) {
    listMode_ = mode;
    BuildFilterList();
}

int Vocabulary::ListRowCount() const {
    return listMode_ == lmFull ? EntryCounts(currentDictionary_) : int(filterList_.size());
}

int Vocabulary::EntryAtRow(int row) const {
    if (row < 0 || row >= ListRowCount()) return -1;
    const int entry = listMode_ == lmFull ? row : filterList_[size_t(row)];
    return entry < EntryCounts(currentDictionary_) ? entry : -1;
}

bool Vocabulary::userListed(int d, int entry) const {
    const NotepadARRAY* marks = ListMarks(lmUserList, d);
    return marks && entry >= 0 && size_t(entry) < marks->size() && (*marks)[size_t(entry)] != 0;
}

bool Vocabulary::RowMarked(int row) const {
    return listMode_ == lmFull && userListed(currentDictionary_, EntryAtRow(row));
}

bool Vocabulary::MarkOpAllowed(TMarkOp op) const {
    return listMode_ == lmFull || (listMode_ == lmUserList && op != moAdd);
}

bool Vocabulary::MarkRow(int row, TMarkOp op) {
    const int d = currentDictionary_;
    const int entry = EntryAtRow(row);
    if (entry < 0 || !MarkOpAllowed(op)) return false;
    SetListMark(lmUserList, d, entry, op == moToggle ? !userListed(d, entry) : op == moAdd);
    return true;
}

void Vocabulary::SwitchList(TListMode mode, TListSwitch why, const std::function<void()>& buildGameList) {
    const int d = currentDictionary_;
    if (why == lsNewDictionary && mode == lmSearchList && SearchResults(d).empty()) mode = lmFull;
    if (mode == lmGameList && buildGameList) buildGameList();
    if (mode == lmSearchList) MarkSearchResults(d);
    SetListMode(mode);
}

void Vocabulary::SetListMarks(int list, int d, NotepadARRAY marks) {
    if (list < 1 || list > 3 || !IsDictionaryNumber(d)) return;
    marks_[size_t(list)][size_t(d)] = std::move(marks);
    listChanged(list, d);
}

void Vocabulary::SetListMark(int list, int d, int entry, bool marked) {
    if (list < 1 || list > 3 || !IsDictionaryNumber(d)) return;
    NotepadARRAY& marks = marks_[size_t(list)][size_t(d)];
    const int entries = EntryCounts(d);
    if (marks.size() < size_t(entries)) marks.resize(size_t(entries), 0);
    if (entry < 0 || entry >= entries) return;
    marks[size_t(entry)] = marked ? 1 : 0;
    listChanged(list, d);
}

void Vocabulary::ClearListMarks(int list, int d) {
    if (list < 1 || list > 3 || !IsDictionaryNumber(d)) return;
    NotepadARRAY& marks = marks_[size_t(list)][size_t(d)];
    std::fill(marks.begin(), marks.end(), 0);
    listChanged(list, d);
}

const SearchResultsArray& Vocabulary::SearchResults(int d) const {
    static const SearchResultsArray none;
    return IsDictionaryNumber(d) ? searchResults_[size_t(d)] : none;
}

void Vocabulary::SetSearchResults(int d, SearchResultsArray results) {
    if (!IsDictionaryNumber(d)) return;
    searchResults_[size_t(d)] = std::move(results);
    MarkSearchResults(d);
}

void Vocabulary::BuildFilterList() {
    filterList_.clear();
    const NotepadARRAY* m = ListMarks(listMode_, currentDictionary_);
    if (!m) return;
    const size_t n = std::min(m->size(), size_t(EntryCounts(currentDictionary_)));
    for (size_t i = 0; i < n; ++i)
        if ((*m)[i] != 0) filterList_.push_back(std::int32_t(i));
}

void Vocabulary::listChanged(int list, int d) {
    if (list == lmUserList && IsDictionaryNumber(d)) {
        listSaved_[size_t(d)] = false;
        listEdited_[size_t(d)] = true;
    }
    if (list == listMode_ && d == currentDictionary_) BuildFilterList();
}
