/*
 * Keeps the settings of both programs in the global SystemOptions record and moves them to and
 * from one settings key of the current user's registry store, driven by OptionsTable, whose
 * entries give each stored value's name and type code and point at its field. InitOptions sets
 * defaults and computed program paths, then LoadSettings reads each value or writes its default,
 * runs the first-run duties and leaves g_state.synced holding what the store is known to contain.
 * SaveSettings later writes only entries whose stored form differs from synced or is missing
 * there, and records why a failed save failed, for LastSettingsFailure. InitOptions unfixes the
 * two path fields before the load and fixes them after it, so that load is when stored paths can
 * replace them.
 */
#include "foundation/options.h"

#include "foundation/autorun.h"
#include "foundation/bytes.h"
#include "foundation/password.h"
#include "platform/fonts.h"
#include "platform/instance.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/system.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include <algorithm>
#include <optional>

namespace {

// Each toolbar packs as Left (4 bytes), Top (4 bytes) and Visible (1 byte); two toolbars give the
// 18-byte image that the ToolbarsCoords entry declares as its Size.
constexpr int ToolbarCoordSize = 9;
constexpr int ToolbarsCoordsSize = 2 * ToolbarCoordSize;

// Builds the little-endian image of both toolbars from the array Data points at; toolbar i starts
// at byte 9*i, so the second one's Visible flag is byte 17. The default {11, 2, true} packs as 0B
// 00 00 00 02 00 00 00 01.
QByteArray packToolbars(const void* data) {
    const auto& coords = *static_cast<const std::array<ToolbarCoord, 2>*>(data);
    QByteArray image(ToolbarsCoordsSize, '\0');
    for (int i = 0; i < 2; ++i) {
        char* p = image.data() + i * ToolbarCoordSize;
        bytes::putLe32(p, quint32(coords[size_t(i)].Left));
        bytes::putLe32(p + 4, quint32(coords[size_t(i)].Top));
        p[8] = coords[size_t(i)].Visible ? 1 : 0;
    }
    return image;
}

// An image shorter than 18 bytes leaves both toolbars untouched, and bytes past 18 are ignored.
// ReadSetting hands it a full image, built from the current field and overlaid with the stored
// bytes.
void unpackToolbars(void* data, const QByteArray& image) {
    if (image.size() < ToolbarsCoordsSize) return;
    auto& coords = *static_cast<std::array<ToolbarCoord, 2>*>(data);
    for (int i = 0; i < 2; ++i) {
        const char* p = image.constData() + i * ToolbarCoordSize;
        coords[size_t(i)].Left = bytes::le32s(p);
        coords[size_t(i)].Top = bytes::le32s(p + 4);
        coords[size_t(i)].Visible = p[8] != 0;
    }
}

} // namespace

// OptionsTable holds pointers into its fields, so the table decides which field each stored value
// fills.
constinit OptionsRecord SystemOptions;

// Order matters: LoadSettings handles entry 0 (FirstRun) before the others so a first run can
// delete the rest, and CurrentBoxWordLen comes before CurrentBoxWord because reading the wide
// string uses the length already loaded.
constinit const std::array<GlobalInfoRec, OptionsCount> OptionsTable{{
    {"FirstRun", OptionType::Integer, 0, &SystemOptions.FirstRun, nullptr, nullptr, nullptr},
    {"MainSystemDir", OptionType::String, 0, &SystemOptions.MainSystemDir, nullptr, nullptr, nullptr},
    {"ApplicationExeFile", OptionType::String, 0, &SystemOptions.ApplicationExeFile, nullptr, nullptr,
     nullptr},
    {"InterfaceLang", OptionType::Integer, 0, &SystemOptions.InterfaceLang, nullptr, nullptr, nullptr},
    {"WindowPosX", OptionType::Integer, 0, &SystemOptions.WindowPosX, nullptr, nullptr, nullptr},
    {"WindowPosY", OptionType::Integer, 0, &SystemOptions.WindowPosY, nullptr, nullptr, nullptr},
    {"WindowWidth", OptionType::Integer, 0, &SystemOptions.WindowWidth, nullptr, nullptr, nullptr},
    {"WindowHeight", OptionType::Integer, 0, &SystemOptions.WindowHeight, nullptr, nullptr, nullptr},
    {"ToolbarsCoords", OptionType::Binary, ToolbarsCoordsSize, &SystemOptions.ToolbarsCoords, nullptr,
     packToolbars, unpackToolbars},
    {"AutoSaveState", OptionType::Boolean, 0, &SystemOptions.AutoSaveState, nullptr, nullptr, nullptr},
    {"AutoSavePos", OptionType::Boolean, 0, &SystemOptions.AutoSavePos, nullptr, nullptr, nullptr},
    {"SynchronizeLayout", OptionType::Boolean, 0, &SystemOptions.SynchronizeLayout, nullptr, nullptr,
     nullptr},
    {"DisplayIconOnTaskBar", OptionType::Boolean, 0, &SystemOptions.DisplayIconOnTaskBar, nullptr, nullptr,
     nullptr},
    {"CurrentLangGroup", OptionType::Integer, 0, &SystemOptions.CurrentLangGroup, nullptr, nullptr, nullptr},
    {"CurrentItemIndex", OptionType::Integer, 0, &SystemOptions.CurrentItemIndex, nullptr, nullptr, nullptr},
    {"CurrentBoxWordLen", OptionType::Integer, 0, &SystemOptions.CurrentBoxWordLen, nullptr, nullptr,
     nullptr},
    {"CurrentBoxWord", OptionType::WideString, 0, &SystemOptions.CurrentBoxWord,
     &SystemOptions.CurrentBoxWordLen, nullptr, nullptr},
    {"SplitterPos", OptionType::Integer, 0, &SystemOptions.SplitterPos, nullptr, nullptr, nullptr},
    {"WindowState", OptionType::Integer, 0, &SystemOptions.WindowState, nullptr, nullptr, nullptr},
}};

namespace {

using platform::RegValue;

// What this process knows the store to hold, per table entry: the value it loaded or last
// wrote there (nullopt: unknown or absent). Only values that differ from it are written.
struct OptionsState {
    // Index i matches OptionsTable[i]; reset to all nullopt at each load, so the next save writes
    // every entry that was neither read nor written successfully.
    std::array<std::optional<RegValue>, OptionsCount> synced{};
    // The paths InitOptions computed, kept with computedExe before stored values replace the
    // fields, so LoadSettings can fall back to them and find the archive next to the running
    // program.
    QString computedDir;
    QString computedExe;
    // Shared by load and save, so only the first write failure since InitOptions reset g_state is
    // logged.
    bool writeFailureLogged = false;
    SettingsFailure failure; // of the last save
};
OptionsState g_state;

QString nameOf(const GlobalInfoRec& entry) {
    return QString::fromLatin1(entry.Name);
}

// The stored form of an entry's field; nullopt when nothing is stored for it (an empty wide
// string, an unknown type code).
std::optional<RegValue> valueOf(const GlobalInfoRec& entry) {
    switch (entry.ValueType) {
    case OptionType::String:
        return RegValue::string(*static_cast<const FixedString*>(entry.Data));
    case OptionType::Integer:
        // The signed field is stored as its unsigned bit pattern: -1 becomes 0xFFFFFFFF.
        return RegValue::number(quint32(*static_cast<const std::int32_t*>(entry.Data)));
    case OptionType::Binary:
    case OptionType::BinaryAlt:
        if (!entry.Pack) return std::nullopt;
        // Cut to the entry's Size, so a Pack returning more bytes still stores at most Size of
        // them.
        return RegValue::binary(entry.Pack(entry.Data).left(entry.Size));
    case OptionType::Byte:
        return RegValue::binary(QByteArray(1, char(*static_cast<const std::uint8_t*>(entry.Data))));
    case OptionType::Boolean:
        return RegValue::number(*static_cast<const bool*>(entry.Data) ? 1u : 0u);
    case OptionType::WideString: {
        const QString& s = *static_cast<const QString*>(entry.Data);
        // An empty word gives nothing to store, so saves skip it and an older stored word stays;
        // the length entry, stored as 0, makes ReadSetting ignore it.
        if (s.isEmpty()) return std::nullopt;
        // Two bytes per UTF-16 code unit, low byte first: "ab" becomes 61 00 62 00.
        QByteArray b(s.size() * 2, '\0');
        for (qsizetype i = 0; i < s.size(); ++i)
            bytes::putLe16(b.data() + 2 * i, s[i].unicode());
        return RegValue::binary(b);
    }
    default:
        return std::nullopt;
    }
}

// Tells apart a value that exists but cannot be read at all from anything else ReadSetting
// rejected (another type, too long, no length field).
void logUnreadable(const platform::RegistryKey& key, const QString& name) {
    if (key.valueExists(name) && !key.value(name))
        qWarning().noquote() << QStringLiteral("Failed to get data for '%1'").arg(name);
    else
        qWarning().noquote() << QStringLiteral("Invalid data type for '%1'").arg(name);
}

void reportWriteFailure(const QString& name) {
    // After the flag is set nothing more is logged; save failures are still recorded through
    // noteSaveFailure.
    if (g_state.writeFailureLogged) return;
    g_state.writeFailureLogged = true;
    qWarning().noquote() << QStringLiteral("Failed to set data for '%1'").arg(name);
}

// Appends a slash only when absent, so "/opt/dict" and "/opt/dict/" both become "/opt/dict/".
QString withSlash(QString dir) {
    if (!dir.endsWith(u'/')) dir.append(u'/');
    return dir;
}

// Writes the entries whose value differs from what the store is known to hold, or that the
// store lacks (in the right type); with `all`, every entry. False when they could not be stored.
// Notes where and why a save failed, for the user to be told.
void noteSaveFailure(const platform::RegistryKey* key) {
    // A store that reports no location is named by the key path instead, and a missing error text
    // gets a generic reason, so both strings are non-empty after any failed save.
    platform::RegistryStore& store = platform::Services::registry();
    QString file = store.location(platform::RegRoot::CurrentUser);
    if (file.isEmpty()) file = QString::fromLatin1(SettingsKeyPath);
    QString reason = key ? key->errorString() : QString();
    if (reason.isEmpty()) reason = QStringLiteral("the settings store refused the values");
    g_state.failure = {file, reason};
}

bool saveSettings(bool all) {
    // Cleared first so LastSettingsFailure describes only this save.
    g_state.failure = {};
    auto key = platform::Services::registry().openKey(platform::RegRoot::CurrentUser,
                                                      QString::fromLatin1(SettingsKeyPath), true);
    if (!key) {
        reportWriteFailure(QString::fromLatin1(SettingsKeyPath));
        // With no key there is no error text, so the generic reason is used.
        noteSaveFailure(nullptr);
        return false;
    }
    QVector<int> written;
    QString failed;
    for (int i = 0; i < OptionsCount; ++i) {
        const GlobalInfoRec& entry = OptionsTable[size_t(i)];
        const std::optional<RegValue> value = valueOf(entry);
        // Entries with no stored form, such as an empty CurrentBoxWord, are neither compared nor
        // written.
        if (!value) continue;
        const QString name = nameOf(entry);
        const std::optional<RegValue> stored = key->value(name);
        // A value absent from the store, or held there under another type, counts as missing and
        // is rewritten even when synced matches; a value deleted or retyped since the load is thus
        // restored.
        const bool missing = !stored || stored->type != value->type;
        // Skips an entry only when not saving all, the store has it in the right type and the
        // field equals what this process last loaded or wrote; so a stored value another writer
        // changed is left alone unless this process changed the field too.
        if (!all && !missing && g_state.synced[size_t(i)] == value) continue;
        // A refused entry does not stop the loop; the others are still tried and only the first
        // failing name is kept for the log.
        if (key->setValue(name, *value))
            written << i;
        else if (failed.isEmpty())
            failed = name;
    }
    // A failed flush is reported under the key path when no single value failed.
    if (!key->flush() && failed.isEmpty()) failed = QString::fromLatin1(SettingsKeyPath);
    // On any failure synced is not updated, even for entries setValue accepted, so the next save
    // writes them again.
    if (!failed.isEmpty()) {
        reportWriteFailure(failed);
        noteSaveFailure(key.get());
        return false;
    }
    // Only after a good flush does synced record what was written, so an unchanged field is
    // skipped next time.
    for (int i : written)
        g_state.synced[size_t(i)] = valueOf(OptionsTable[size_t(i)]);
    return true;
}

} // namespace

bool ReadSetting(platform::RegistryKey& key, const GlobalInfoRec& entry) {
    const QString name = nameOf(entry);
    switch (entry.ValueType) {
    case OptionType::String: {
        const auto s = key.readString(name);
        if (!s) break;
        auto& field = *static_cast<FixedString*>(entry.Data);
        // Success is reported even when a fixed field ignored the assignment.
        field = *s; // a fixed path keeps its value
        return true;
    }
    case OptionType::Integer: {
        // Casting back reverses valueOf: 0xFFFFFFFF reads as -1.
        const auto v = key.readDword(name);
        if (!v) break;
        *static_cast<std::int32_t*>(entry.Data) = std::int32_t(*v);
        return true;
    }
    case OptionType::Binary:
    case OptionType::BinaryAlt: {
        const auto b = key.readBinary(name);
        // A stored value longer than Size is rejected; one of any length up to Size, even empty,
        // is accepted. Entries lacking Pack or Unpack cannot be read.
        if (!b || b->size() > entry.Size || !entry.Pack || !entry.Unpack) break;
        // A shorter value fills the beginning of the field; the rest keeps its value.
        QByteArray image = entry.Pack(entry.Data);
        // For ToolbarsCoords a stored 9-byte value overwrites only the first toolbar; bytes 9 to
        // 17 come from the current second toolbar, which keeps its value.
        std::copy(b->begin(), b->end(), image.begin());
        entry.Unpack(entry.Data, image);
        return true;
    }
    case OptionType::Byte: {
        const auto b = key.readBinary(name);
        if (!b || b->size() > 1) break;
        // An empty stored value is accepted and leaves the byte as it was.
        if (b->size() == 1) *static_cast<std::uint8_t*>(entry.Data) = std::uint8_t(b->at(0));
        return true;
    }
    case OptionType::Boolean: {
        // Any non-zero number, not just 1, reads as true.
        const auto v = key.readDword(name);
        if (!v) break;
        *static_cast<bool*>(entry.Data) = *v != 0;
        return true;
    }
    case OptionType::WideString: {
        auto& word = *static_cast<QString*>(entry.Data);
        std::int32_t* length = entry.LenData;
        // A wide string without a length field cannot be read.
        if (!length) break;
        // The length was loaded first; zero (or a negative length) is the empty word.
        if (*length <= 0) {
            word.clear();
            *length = 0;
            return true;
        }
        const auto b = key.readBinary(name);
        if (!b) break;
        // Data shorter than the length gives the code units present, longer data the first
        // `length` of them; the length then says what the word holds.
        const qsizetype units = std::min<qsizetype>(*length, b->size() / 2);
        QString s(units, Qt::Uninitialized);
        for (qsizetype i = 0; i < units; ++i)
            s[i] = QChar(bytes::le16(b->constData() + 2 * i));
        word = s;
        *length = std::int32_t(units);
        return true;
    }
    default:
        // Unknown type codes fail without the log message that the breaks above lead to.
        return false;
    }
    logUnreadable(key, name);
    return false;
}

bool WriteSetting(platform::RegistryKey& key, const GlobalInfoRec& entry) {
    const std::optional<RegValue> value = valueOf(entry);
    // An entry with nothing to store counts as written, so no failure is reported for it.
    if (!value) return true;
    return key.setValue(nameOf(entry), *value);
}

void LoadSettings() {
    // Taken before any stored value is read, since reading MainSystemDir and ApplicationExeFile
    // overwrites the computed ones.
    g_state.computedDir = SystemOptions.MainSystemDir;
    g_state.computedExe = SystemOptions.ApplicationExeFile;
    // Each entry is marked synced only by this load's own read or write.
    g_state.synced = {};

    // Done before the key is opened, so the load sees no leftovers of an interrupted save.
    platform::Services::registry().removeStaleSaves(platform::RegRoot::CurrentUser);
    auto key = platform::Services::registry().openKey(platform::RegRoot::CurrentUser,
                                                      QString::fromLatin1(SettingsKeyPath), true);
    if (key) {
        QVector<int> written;
        QString failed;
        for (int i = 0; i < OptionsCount; ++i) {
            const GlobalInfoRec& entry = OptionsTable[size_t(i)];
            const QString name = nameOf(entry);
            // A missing FirstRun or a stored 1 resets every other value to its default.
            if (i > 0 && SystemOptions.FirstRun == 1 && key->valueExists(name)) key->deleteValue(name);
            // A missing value, or one present but unreadable, is replaced in the store by the
            // field's current value, its default.
            if (key->valueExists(name) && ReadSetting(*key, entry)) {
                g_state.synced[size_t(i)] = valueOf(entry);
            } else if (WriteSetting(*key, entry)) {
                written << i;
            } else if (failed.isEmpty()) {
                failed = name;
            }
        }
        if (!key->flush() && failed.isEmpty()) failed = QString::fromLatin1(SettingsKeyPath);
        // As in saveSettings, written entries count as synced only when the flush succeeded.
        if (failed.isEmpty())
            for (int i : written)
                g_state.synced[size_t(i)] = valueOf(OptionsTable[size_t(i)]);
        else
            reportWriteFailure(failed);
        // Closes the key before the first-run save below, which opens its own.
        key.reset();
    } else {
        reportWriteFailure(QString::fromLatin1(SettingsKeyPath));
    }

    // A stored folder or executable wins over the computed one: so the agent learns where
    // the dictionary program lives. A stored folder without the program's files (moved away,
    // or the value edited) gives way to the program's own.
    if (SystemOptions.MainSystemDir.isEmpty() || !IsProgramFolder(SystemOptions.MainSystemDir))
        SystemOptions.MainSystemDir = g_state.computedDir;
    // A stored executable is kept as it is, without a check that it exists.
    if (SystemOptions.ApplicationExeFile.isEmpty()) SystemOptions.ApplicationExeFile = g_state.computedExe;
    // Keeps the trailing slash the field promises: a stored "/opt/dict" becomes "/opt/dict/".
    if (!SystemOptions.MainSystemDir.endsWith(u'/'))
        SystemOptions.MainSystemDir = withSlash(SystemOptions.MainSystemDir);
    // The length always tells what the word holds (the word may have been missing).
    if (SystemOptions.CurrentBoxWordLen != SystemOptions.CurrentBoxWord.size())
        SystemOptions.CurrentBoxWordLen = std::int32_t(SystemOptions.CurrentBoxWord.size());

    // Clearing FirstRun and saving every entry with saveSettings(true) makes later loads skip this
    // branch, provided that save succeeds.
    if (SystemOptions.FirstRun == 1) {
        // Registers the agent executable inside the settled program folder as run entry 0.
        SetRunEntry(0, true, QStringLiteral("Zorvalin"),
                    SystemOptions.MainSystemDir + QLatin1String(platform::AgentExeName));
        // The archive is looked for in the computed folder of the running program, not in a stored
        // MainSystemDir.
        InstallArchiveFonts(g_state.computedDir + QStringLiteral("system.lib"));
        SystemOptions.FirstRun = 0;
        saveSettings(true);
    }
}

bool SaveSettings() {
    return saveSettings(false);
}

SettingsFailure LastSettingsFailure() {
    return g_state.failure;
}

bool ReloadInterfaceLang() {
    const std::int32_t previous = SystemOptions.InterfaceLang;
    // Found by field address rather than by name or position.
    const auto entry = std::find_if(OptionsTable.begin(), OptionsTable.end(), [](const GlobalInfoRec& e) {
        return e.Data == &SystemOptions.InterfaceLang;
    });
    auto key = platform::Services::registry().openKey(platform::RegRoot::CurrentUser,
                                                      QString::fromLatin1(SettingsKeyPath), true);
    // A missing value is no error: the dictionary program writes it at its next save.
    if (!key || !key->valueExists(nameOf(*entry)) || !ReadSetting(*key, *entry)) return false;
    // The iterator distance gives the table index, keeping synced aligned with OptionsTable so the
    // next SaveSettings sees this value as already stored.
    g_state.synced[size_t(entry - OptionsTable.begin())] = valueOf(*entry);
    return SystemOptions.InterfaceLang != previous;
}

void InitOptions() {
    // FixedString ignores assignment while fixed, so without this the record assignment below and
    // LoadSettings would keep the paths of an earlier start-up.
    SystemOptions.MainSystemDir.release();
    SystemOptions.ApplicationExeFile.release();
    SystemOptions = OptionsRecord{};
    // Also clears synced, the recorded failure and the once-only log flag.
    g_state = OptionsState{};

    const QSize screen = platform::Services::system().primaryScreenSize();
    // Centres the default window and clamps at 0: a 1920 by 1080 screen gives (1920 - 626) / 2 =
    // 647 and (1080 - 436) / 2 = 322; a screen narrower than 626 gives 0.
    SystemOptions.WindowPosX = std::max(0, (screen.width() - SystemOptions.WindowWidth) / 2);
    SystemOptions.WindowPosY = std::max(0, (screen.height() - SystemOptions.WindowHeight) / 2);
    SystemOptions.WindowState = 0;

    // The agent's default for the dictionary program is the one in its own folder.
    const QFileInfo exe(platform::Services::system().executablePath());
    const QString folder = withSlash(exe.absolutePath());
    // Both branches give the dictionary program's name, so ApplicationExeFile names it in the
    // agent's own folder.
    const QString file = exe.fileName() == QLatin1String(platform::DictionaryExeName)
                             ? exe.fileName()
                             : QString::fromLatin1(platform::DictionaryExeName);
    SystemOptions.MainSystemDir = folder;
    SystemOptions.ApplicationExeFile = folder + file;

    // Runs with the paths still unfixed, so stored paths can replace these.
    LoadSettings();

    // From here on the two paths no longer change, whatever is assigned to SystemOptions.
    SystemOptions.MainSystemDir.fix();
    SystemOptions.ApplicationExeFile.fix();
}

void DoneOptions() {
    SaveSettings();
}

bool IsProgramFolder(const QString& folder) {
    const QDir dir(folder);
    // Needs a subdirectory named DICT; a file of that name does not count.
    return !folder.isEmpty() && dir.exists() &&
           !dir.entryList({QStringLiteral("DICT")}, QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
}

bool InstallArchiveFonts(const QString& archivePath) {
    // No archive file means nothing to install.
    if (!QFileInfo(archivePath).isFile()) return true;
    platform::FontService& fonts = platform::Services::fonts();

    DynArchItemRecArray directory;
    // A missing or malformed archive gives an empty directory, so the list lookup fails and true
    // is returned.
    ReadArchiveDirectory(DictionaryKey, archivePath, directory);
    const int listIndex = FindArchiveItem(directory, QByteArray(FontListItemName));
    if (listIndex < 0) return true;

    QByteArray list;
    ExtractArchiveItem(DictionaryKey, archivePath, directory[listIndex], list);
    const QStringList installed = fonts.installedFamilies();
    bool missing = false;
    // Once one face is missing the rest are not checked; names compare without regard to case.
    for (const QByteArray& face : ReadFontList(list))
        missing = missing || !installed.contains(QString::fromLatin1(face), Qt::CaseInsensitive);
    if (!missing) return true;

    // Every font of the archive that the fonts folder lacks is installed, not only the
    // missing faces.
    const QString folder = fonts.fontsFolder();
    QDir().mkpath(folder);
    bool added = false;
    for (const ArchItemRec& item : directory) {
        // Matches ".TTF" anywhere in the upper-cased name, not only at its end.
        if (!item.Name.toUpper().contains(".TTF")) continue;
        if (!IsPlainFileName(item.Name)) {
            qWarning().noquote() << QStringLiteral("Font \"%1\" of %2 has no usable file name; skipped")
                                        .arg(QString::fromLatin1(item.Name), archivePath);
            continue;
        }
        const QString target = folder + QString::fromLatin1(item.Name);
        const QFileInfo info(target);
        // Existing files and links are never overwritten.
        if (info.exists() || info.isSymLink()) continue;
        QByteArray data;
        ExtractArchiveItem(DictionaryKey, archivePath, item, data);
        // Compared with the directory's Size because ExtractArchiveItem stops at the archive's
        // end.
        if (data.size() != item.Size) {
            // A font cut short by the end of the archive would be installed broken.
            qWarning().noquote() << QStringLiteral("Font \"%1\" of %2 is incomplete; skipped")
                                        .arg(QString::fromLatin1(item.Name), archivePath);
            continue;
        }
        if (!SaveArchiveItem(target, item, data)) continue;
        fonts.addFont(target);
        added = true;
    }
    // The cache is refreshed once, and only when a font was added.
    if (added) fonts.refreshFontCache();
    // False after any install attempt, even when every font was skipped.
    return false;
}
