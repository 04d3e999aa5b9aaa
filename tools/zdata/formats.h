#pragma once
// Byte-exact writers of the programs' binary records and files. Every field is put with the
// little-endian helpers of foundation/bytes.h; nothing is written by casting a struct.
#include <QByteArray>
#include <QMap>
#include <QPoint>
#include <QString>
#include <QVector>
#include <array>
#include <cstdint>
#include <stdexcept>

namespace zdata {

// A record that cannot hold what it was given (a field too long, a count out of range).
// The source compiler checks every limit first and names the source line; this is the last guard.
class WriteError : public std::runtime_error {
public:
    explicit WriteError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Field offsets and sizes of every record, named as the readers name them.
namespace layout {
// DictionaryDescriptor, one record of "groups.dgi".
inline constexpr int DescriptorSize = 4220;
inline constexpr int DescCaption = 0;
inline constexpr int DescBaseName = 61;
inline constexpr int DescLoaded = 122;
inline constexpr int DescEnabledParts = 123;
inline constexpr int DescRoleStyles = 160;
inline constexpr int DescReservedA = 192;
inline constexpr int DescReservedB = 194;
inline constexpr int DescCodePage = 196;
inline constexpr int DescKeyboardLayout = 200;
inline constexpr int DescReservedC = 212;
inline constexpr int DescIconSize = 216;
inline constexpr int DescIcon = 220;
inline constexpr int CaptionMax = 60;
inline constexpr int BaseNameMax = 60;
inline constexpr int KeyboardLayoutMax = 8;
inline constexpr int IconMax = 4000;

// ".wif": WordIndexHeader, then the scrambled WordEntry block.
inline constexpr int WordIndexHeaderSize = 49;
inline constexpr int WifHighestPartId = 16;
inline constexpr int WifPartSet = 17;
inline constexpr int WordEntrySize = 76;
inline constexpr int EntryHeadword = 0;
inline constexpr int EntryLookupKey = 31;
inline constexpr int EntryArticleOffset = 64;
inline constexpr int EntryArticleLength = 68;
inline constexpr int EntryPartId = 72;
inline constexpr int HeadwordMax = 30;
inline constexpr int LookupKeyMax = 32;

// ".wbf": SubVoclHeader, then the scrambled articles.
inline constexpr int SubVoclHeaderSize = 7295;
inline constexpr int PartCaption = 77;
inline constexpr int PartEntryCount = 278;
inline constexpr int PartLCID = 286;
inline constexpr int PartPartId = 290;
inline constexpr int PartButtonGlyphSize = 291;
inline constexpr int PartButtonGlyph = 293;
inline constexpr int PartGridGlyphSize = 4293;
inline constexpr int PartGridGlyph = 4295;
inline constexpr int PartCaptionMax = 200;
inline constexpr int ButtonGlyphMax = 4000;
inline constexpr int GridGlyphMax = 3000;

// ".snd": SoundHeader, scrambled index entries, scrambled sounds.
inline constexpr int SoundHeaderSize = 142;
inline constexpr int SoundCount = 138;
inline constexpr int SoundIndexEntrySize = 8;

// ".npl" user lists (not scrambled).
inline constexpr int NotepadMagic = 0;
inline constexpr int NotepadDictionaryNumber = 16;
inline constexpr int NotepadPartEntryCounts = 17;
inline constexpr int NotepadHeaderSize = 1041;

// Game files (every byte scrambled).
inline constexpr int PictureRecordSize = 25;
inline constexpr int BackgroundRecordSize = 9;
} // namespace layout

// Bit set of part ids 0..255: part p is bit p mod 8 of byte p div 8.
using PartBits = std::array<std::uint8_t, 32>;
inline void setPartBit(PartBits& bits, int partId) {
    bits[size_t(partId) / 8] |= std::uint8_t(1u << (partId % 8));
}
inline bool hasPartBit(const PartBits& bits, int partId) {
    return (bits[size_t(partId) / 8] >> (partId % 8)) & 1u;
}

// A four-byte article tag: 1, kind, a, b.
QByteArray MakeTag(std::uint8_t kind, std::uint8_t a, std::uint8_t b);

// One dictionary descriptor, fields as stored (texts already 8-bit).
struct DescriptorRec {
    QByteArray Caption; // Cyrillic letter encoding
    QByteArray BaseName;
    bool Loaded = false;
    PartBits EnabledParts{};
    std::array<std::int32_t, 8> RoleStyles{};
    std::uint16_t ReservedA = 0;
    std::uint16_t ReservedB = 0;
    std::int32_t CodePage = 0;
    QByteArray KeyboardLayout;
    std::int32_t ReservedC = 0;
    QByteArray Icon; // a BMP file, at most 4000 bytes
};

// The descriptor the programs have compiled in for dictionary n (1..10).
DescriptorRec builtinDescriptor(int n);
// Its caption as the Azerbaijani Latin text it renders to.
QString builtinCaptionText(int n);
QByteArray descriptorBytes(const DescriptorRec& d);
// "groups.dgi": the descriptors back to back; `trailing` extra bytes of a partial record
// (fault injection) follow them.
QByteArray groupsFile(const QVector<DescriptorRec>& descriptors, int trailing = 0);

// One headword entry of the word index, fields as stored.
struct WordEntryRec {
    QByteArray Headword;
    QByteArray LookupKey;
    std::int32_t ArticleOffset = 0;
    std::int32_t ArticleLength = 0;
    std::uint8_t PartId = 0;
};
// The 76 bytes of one entry, not scrambled.
QByteArray wordEntryBytes(const WordEntryRec& e);
// The 49-byte header of a word index.
QByteArray wordIndexHeader(std::uint8_t highestPartId, const PartBits& partSet);
// A whole word index file: header, then the entries scrambled with DictionaryKey.
QByteArray wordIndexFile(std::uint8_t highestPartId, const PartBits& partSet,
                         const QVector<WordEntryRec>& entries);

// One part header (SubVoclHeader), fields as stored.
struct PartHeaderRec {
    QByteArray PartCaption; // variants with their 0x00 markers
    std::int32_t EntryCount = 0;
    std::int32_t PartLCID = 0;
    std::uint8_t PartId = 0;
    QByteArray ButtonGlyph; // BMP file, at most 4000 bytes
    QByteArray GridGlyph;   // BMP file, at most 3000 bytes
};
QByteArray partHeaderBytes(const PartHeaderRec& h);
// The part file name of part `partId`: base + three digits + ".wbf" (or another extension).
QString partFileName(const QString& baseName, int partId, const char* extension = ".wbf");

// A whole sound file: header with the count, then the scrambled index and sounds.
QByteArray soundFile(const QVector<QByteArray>& sounds);

// A user list file. `blocks` maps part id to that part's mark bytes (its length is the
// part's count); blocks follow the header in ascending part id order.
QByteArray notepadFile(std::uint8_t dictionaryNumber, const QMap<int, QByteArray>& blocks);
// The list file the programs save for a dictionary: `partEntryCounts` (part id to EntryCount,
// one block per part), the part id of each entry in word-index order, and one mark per entry.
QByteArray notepadFromMarks(std::uint8_t dictionaryNumber, const QMap<int, int>& partEntryCounts,
                            const QVector<std::uint8_t>& entryPartIds, const QByteArray& marks);

// Game pictures. Colours are 0x00BBGGRR.
inline constexpr std::uint8_t PictureBmp = 1;
inline constexpr std::uint8_t PictureJpeg = 2;
struct GameForeground {
    std::uint8_t Type = PictureBmp;
    std::uint32_t BorderColour = 0;
    std::uint32_t TransparentColour = 0;
    QVector<QPoint> Seeds; // one inside each piece, piece k = seed k
    QByteArray Picture;    // a complete BMP or JPEG file
};
struct GameBackground {
    std::uint8_t Type = PictureBmp;
    QByteArray Picture;
};
struct GameFiles {
    QByteArray NobaseIdx, NobaseNob, BkbaseIdx, BkbaseBob; // all scrambled
};
GameFiles gameFiles(const QVector<GameForeground>& foregrounds, const QVector<GameBackground>& backgrounds);

} // namespace zdata
