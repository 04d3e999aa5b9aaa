#pragma once
// Interface languages: the ".int" files that hold every caption, hint, menu item and
// message by numeric id, and the list of offered languages. Menus are translated by
// foundation/langmenus.h.
#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QVector>
#include <array>
#include <cstdint>

class QIODevice;

// One string of a language file: Offset is the 1-based position of its first byte in the
// text data (negative when the language has no text for the id), Length its byte count.
struct LangStringEntry {
    static constexpr int Size = 8;
    std::int32_t Offset = -1;
    std::int32_t Length = 0;
};

// The fixed part of a language file (little-endian):
//   0  16     signature: length byte 12, "ZRVKLANGFACE", 3 bytes not compared
//   16 4      CodePage of all texts (0: no language loaded)
//   20 16008  Entries for the ids 0..2000
// followed by the text data, every byte XOR LangFileKey.
struct LangFileHeader {
    static constexpr int EntryCount = 2001;
    static constexpr qint64 Size = 20 + qint64(EntryCount) * LangStringEntry::Size; // 16028
    static constexpr int SignatureSize = 16;

    std::array<char, SignatureSize> Signature{};
    std::int32_t CodePage = 0;
    std::array<LangStringEntry, EntryCount> Entries{};

    // Decodes the first Size bytes of `bytes`; false when there are fewer bytes or the
    // signature is not that of a language file.
    static bool fromBytes(const QByteArray& bytes, LangFileHeader& out);
};

// The signature text of a language file, after its length byte.
inline constexpr char LangFileSignature[] = "ZRVKLANGFACE";
inline constexpr int LangMaxStringId = LangFileHeader::EntryCount - 1;
// String 1 of every language file: the language's own name, listed by the options dialog. It is
// LangId::LanguageName of the names the data writer generates (langids.h), which the foundation
// cannot include: the data writer is built on the foundation.
inline constexpr std::int32_t LangOwnNameId = 1;

// One offered interface language (for the options dialog).
struct UpperInterfaceDatasHeader {
    QString FileName;           // the language's file name with ".inf"
    std::uint8_t LangIndex = 0; // index into LangNames
    QString Caption;            // string 1 of the language's file: its own name
};

// The five interface languages and their code pages, by language index.
inline constexpr std::array<QLatin1String, 5> LangNames{QLatin1String("azeri"), QLatin1String("english"),
                                                        QLatin1String("russian"), QLatin1String("german"),
                                                        QLatin1String("french")};
inline constexpr std::array<int, 5> LangCodePages{1254, 1250, 1251, 1250, 1250};
// The ISO 639-1 codes of the five languages, by language index (for Qt's own translations).
inline constexpr std::array<QLatin1String, 5> LangCodes{QLatin1String("az"), QLatin1String("en"),
                                                        QLatin1String("ru"), QLatin1String("de"),
                                                        QLatin1String("fr")};

// Index of the language the program has loaded; set by the programs, never by this module.
extern std::int32_t CurrentLang;
// Languages whose files load, in index order; filled by EnumLanguages.
extern QVector<UpperInterfaceDatasHeader> LangList;

// Loads a language file. On success it replaces the loaded language completely; on any
// failure (missing, short, foreign or unreadable file) the loaded language stays in force.
bool LoadLanguageFile(const QString& path);
// The same on an open, readable, random-access device, read from its start (a sequential
// device is refused: the text block is sized from the device size).
bool LoadLanguageFile(QIODevice& device);

// String `id` as 8-bit text in the loaded file's code page; empty when absent.
QByteArray LangStringA(std::int32_t id);
// String `id` as wide text; empty when absent.
QString LangString(std::int32_t id);
// String `id` as a hint or tool tip: a menu caption's mnemonic marks left out ("&Copy" is
// "Copy", "R&&D" is "R&D").
QString LangHint(std::int32_t id);
// `text` without mnemonic marks: each "&" goes, "&&" stays as one "&".
QString StripMnemonics(const QString& text);

// Picks one language variant out of a text whose variants are each introduced by the
// bytes 0x00, language index + 1. `chosen` is the language index of the variant returned.
QByteArray SelectVariant(std::uint8_t variant, const QByteArray& text, std::uint8_t& chosen);

// Fills LangList with the languages whose files in SystemOptions.MainSystemDir load. The last
// file that loads stays loaded.
void EnumLanguages();

// Module start-up (after the settings module) and shut-down.
void InitLangData();
void DoneLangData();

namespace langdata {
// The locale code page EnumLanguages uses on the 8-bit platform; 0 (the default) asks the
// locale. Only tests set it.
void setLocaleCodePageForTests(int codePage);
} // namespace langdata
