#pragma once
// The settings record of both programs, its table of registry values, loading and saving,
// the first-run duties and the installation of the archived fonts.
#include <QString>
#include <QStringBuilder>
#include <array>
#include <cstdint>

class QByteArray;

namespace platform {
class RegistryKey;
}

// A path that becomes read-only once start-up has settled it. Worker threads read
// MainSystemDir and ApplicationExeFile while the GUI thread may assign the whole settings
// record (the options dialog does); once fixed, assignments leave the text alone, so those
// readers never race a writer. A copy is never fixed.
class FixedString : public QString {
public:
    FixedString() = default;
    FixedString(const QString& s) : QString(s) {}
    FixedString(const FixedString& other) : QString(other) {}
    FixedString& operator=(const FixedString& other) { return assign(other); }
    FixedString& operator=(const QString& s) { return assign(s); }
    FixedString& operator=(const char* s) { return assign(QString::fromUtf8(s)); }

    bool isFixed() const { return fixed_; }
    // Only the settings module calls these: at the end of start-up, and when it starts again.
    void fix() { fixed_ = true; }
    void release() { fixed_ = false; }

private:
    FixedString& assign(const QString& s) {
        if (!fixed_) QString::operator=(s);
        return *this;
    }
    bool fixed_ = false;
};

template <> struct QConcatenable<FixedString> : QConcatenable<QString> {};

// One toolbar's place: 9 bytes packed in the stored form (Left, Top, Visible).
struct ToolbarCoord {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    bool Visible = false;
    friend bool operator==(const ToolbarCoord&, const ToolbarCoord&) = default;
};

// The settings of a program; the field names are the stored value names.
struct OptionsRecord {
    std::int32_t FirstRun = 1;
    FixedString MainSystemDir;      // program folder, "/" separated, ending in "/"
    FixedString ApplicationExeFile; // the dictionary program's executable
    std::int32_t InterfaceLang = 1;
    std::int32_t WindowPosX = 0;
    std::int32_t WindowPosY = 0;
    std::int32_t WindowWidth = 626;
    std::int32_t WindowHeight = 436;
    std::array<ToolbarCoord, 2> ToolbarsCoords{{{11, 2, true}, {11, 34, true}}};
    bool AutoSaveState = true;
    bool AutoSavePos = true;
    bool SynchronizeLayout = true;
    bool DisplayIconOnTaskBar = true;
    std::int32_t CurrentLangGroup = 1;
    std::int32_t CurrentItemIndex = 1;
    std::int32_t CurrentBoxWordLen = 0; // length of CurrentBoxWord in UTF-16 code units
    QString CurrentBoxWord;
    std::int32_t SplitterPos = 0;
    std::int32_t WindowState = 0; // 0 normal, 1 minimised, 2 maximised
};

// One entry of OptionsTable. Data points at the SystemOptions field; LenData (type code 7
// only) at the int32 field that holds the string's length. Binary fields (type codes 2 and
// 6) give their packed little-endian image through Pack and take it back through Unpack.
struct GlobalInfoRec {
    const char* Name;
    std::uint8_t ValueType;
    std::int32_t Size;
    void* Data;
    std::int32_t* LenData;
    QByteArray (*Pack)(const void* data);
    void (*Unpack)(void* data, const QByteArray& image);
};

// Type codes of OptionsTable.
namespace OptionType {
inline constexpr std::uint8_t String = 0;     // REG_SZ
inline constexpr std::uint8_t Integer = 1;    // REG_DWORD, signed
inline constexpr std::uint8_t Binary = 2;     // REG_BINARY of Size bytes
inline constexpr std::uint8_t Byte = 3;       // REG_BINARY of one byte
inline constexpr std::uint8_t Boolean = 4;    // REG_DWORD, non-zero is true
inline constexpr std::uint8_t BinaryAlt = 6;  // as Binary
inline constexpr std::uint8_t WideString = 7; // REG_BINARY, UTF-16LE, length in LenData
} // namespace OptionType

inline constexpr int OptionsCount = 19;
// The settings key under HKEY_CURRENT_USER.
inline constexpr char SettingsKeyPath[] = "Software\\Zorvalin\\Settings";

extern OptionsRecord SystemOptions;
extern const std::array<GlobalInfoRec, OptionsCount> OptionsTable;

// Module start-up: defaults, program paths, then LoadSettings. MainSystemDir and
// ApplicationExeFile are fixed when it returns.
void InitOptions();
// Removes what a save of the settings that was ended part-way left behind, loads the 19 values
// (writing the default of any that is missing or unreadable) and does the first-run duties.
void LoadSettings();
// Writes the values changed since they were loaded or last saved, and any value the store
// lacks. False when they could not be stored: the failure is logged (once per process) and the
// program runs on.
bool SaveSettings();
// After a SaveSettings that failed: where the settings are kept (the settings file) and why they
// could not be written there; both empty after one that succeeded.
struct SettingsFailure {
    QString File;
    QString Reason;
};
SettingsFailure LastSettingsFailure();
// Module shut-down: SaveSettings.
void DoneOptions();
// The tray agent's re-read of InterfaceLang: takes the stored value into SystemOptions and is
// True when it differs from the one in force. A missing or unreadable value changes nothing.
// The value read counts as stored, so a later save does not write it back.
bool ReloadInterfaceLang();

// True when `folder` holds the program's files: its dictionary folder "DICT" (in any case).
bool IsProgramFolder(const QString& folder);

// Reads one entry from an open key into its field. False, with the field unchanged, when the
// value is missing, of another type, too long for its field or unreadable.
bool ReadSetting(platform::RegistryKey& key, const GlobalInfoRec& entry);
// Writes one entry's field to an open key (an empty wide string writes nothing). False when
// the store refused the value.
bool WriteSetting(platform::RegistryKey& key, const GlobalInfoRec& entry);

// Installs the fonts of a packed archive when one of the faces it lists is missing. True when
// no listed face was missing, or there is no archive or no list; False when fonts had to be
// installed (also when one of them could not be).
bool InstallArchiveFonts(const QString& archivePath);
