/*
 * Serialises records into the byte layouts the programs read. That covers the fixed-size
 * descriptor, word entry and part header records at layout offsets, and the whole files built from
 * them: groups, word index, sound, notepad and game. Each builder starts from a zero-filled buffer
 * and writes fields little-endian, throwing WriteError when a value does not fit. Files with
 * scrambled blocks are XORed with DictionaryKey as the last step, after all offsets have been
 * computed from the plain sizes. A built-in table supplies descriptors for dictionary numbers that
 * no source defines.
 */
#include "tools/zdata/formats.h"

#include "foundation/bytes.h"
#include "foundation/password.h"
#include "tools/zdata/encode.h"

#include <cstring>

namespace zdata {

namespace {

// Turns a failed bytes::putShortString into a WriteError that names the field and its limit.
void putShort(char* field, int n, const QByteArray& s, const char* what) {
    if (!bytes::putShortString(field, n, s))
        throw WriteError(QStringLiteral("%1 longer than %2 bytes").arg(QLatin1String(what)).arg(n));
}

// No bound is checked here; callers check the size against the field's maximum first.
void putBytes(QByteArray& out, int offset, const QByteArray& s) {
    std::memcpy(out.data() + offset, s.constData(), size_t(s.size()));
}

struct Builtin {
    // The caption is UTF-8 here and is converted to the Cyrillic letter encoding when a descriptor
    // is built.
    const char* caption; // as rendered (UTF-8)
    const char* base;
    std::initializer_list<int> enabled;
    std::array<std::int32_t, 8> roles;
    std::uint16_t reservedA, reservedB;
    std::int32_t codePage;
    const char* layout;
    std::int32_t reservedC;
};

// The tenth entry is entirely empty.
const Builtin& builtin(int n) {
    static const Builtin table[10] = {
        {"İngiliscə-Azərbaycanca lüğət",
         "vcl_ea",
         {0, 1},
         {1, 2, 3, 4, 5, 6, 7, 8},
         0,
         1,
         1250,
         "00000409",
         1033},
        {"Azərbaycanca-ingiliscə lüğət",
         "vcl_ae",
         {0},
         {1, 2, 3, 4, 10, 6, 7, 8},
         2,
         1,
         1254,
         "0000042c",
         1068},
        {"Almanca-Azərbaycanca lüğət",
         "vcl_da",
         {0},
         {1, 2, 3, 4, 14, 6, 7, 8},
         4,
         1,
         1252,
         "00000407",
         1031},
        {"Azərbaycanca-almanca lüğət",
         "vcl_ad",
         {0},
         {1, 2, 3, 4, 10, 6, 7, 8},
         2,
         1,
         1254,
         "0000042c",
         1068},
        {"Fransızca-Azərbaycanca lüğət",
         "vcl_fa",
         {0},
         {1, 2, 3, 4, 5, 6, 7, 8},
         4,
         1,
         1252,
         "00000407",
         1036},
        {"Azərbaycanca-fransızca lüğət",
         "vcl_af",
         {0},
         {1, 2, 3, 4, 10, 6, 7, 8},
         2,
         1,
         1254,
         "0000042c",
         1068},
        {"Rusca-Azərbaycanca lüğət", "vcl_ra", {0}, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 1, 1251, "00000419", 1033},
        {"Azərbaycanca-rusca lüğət", "vcl_ar", {0}, {1, 2, 3, 4, 10, 6, 7, 8}, 2, 1, 1254, "0000042c", 1068},
        {"İngiliscə-rusca lüğət", "vcl_er", {0}, {1, 11, 3, 4, 5, 6, 12, 8}, 0, 3, 1250, "00000409", 1033},
        {"", "", {}, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, "", 0},
    };
    // Numbers are 1-based: n = 1 gives table[0].
    if (n < 1 || n > 10) throw WriteError(QStringLiteral("dictionary number %1 outside 1..10").arg(n));
    return table[n - 1];
}

} // namespace

// A four-byte tag: 0x01 followed by the kind and two parameters.
QByteArray MakeTag(std::uint8_t kind, std::uint8_t a, std::uint8_t b) {
    QByteArray t(4, '\0');
    t[0] = '\x01';
    t[1] = char(kind);
    t[2] = char(a);
    t[3] = char(b);
    return t;
}

QString builtinCaptionText(int n) {
    return QString::fromUtf8(builtin(n).caption);
}

DescriptorRec builtinDescriptor(int n) {
    const Builtin& b = builtin(n);
    DescriptorRec d;
    QString bad;
    // A built-in caption that cannot be encoded throws, naming the dictionary number and the
    // offending character.
    if (!encodeCyrLetters(QString::fromUtf8(b.caption), d.Caption, &bad))
        throw WriteError(QStringLiteral("built-in caption %1 has %2").arg(n).arg(bad));
    d.BaseName = b.base;
    for (int p : b.enabled)
        setPartBit(d.EnabledParts, p);
    d.RoleStyles = b.roles;
    d.ReservedA = b.reservedA;
    d.ReservedB = b.reservedB;
    d.CodePage = b.codePage;
    d.KeyboardLayout = b.layout;
    d.ReservedC = b.reservedC;
    return d;
}

QByteArray descriptorBytes(const DescriptorRec& d) {
    using namespace layout;
    // The buffer is zero-filled, so fields not set here, and the unused tails of the short strings
    // and of the icon area, stay 0.
    QByteArray out(DescriptorSize, '\0');
    char* p = out.data();
    putShort(p + DescCaption, CaptionMax, d.Caption, "Caption");
    putShort(p + DescBaseName, BaseNameMax, d.BaseName, "BaseName");
    p[DescLoaded] = d.Loaded ? 1 : 0;
    std::memcpy(p + DescEnabledParts, d.EnabledParts.data(), d.EnabledParts.size());
    for (int r = 0; r < 8; ++r)
        bytes::putLe32(p + DescRoleStyles + 4 * r, std::uint32_t(d.RoleStyles[size_t(r)]));
    bytes::putLe16(p + DescReservedA, d.ReservedA);
    bytes::putLe16(p + DescReservedB, d.ReservedB);
    bytes::putLe32(p + DescCodePage, std::uint32_t(d.CodePage));
    putShort(p + DescKeyboardLayout, KeyboardLayoutMax, d.KeyboardLayout, "KeyboardLayout");
    bytes::putLe32(p + DescReservedC, std::uint32_t(d.ReservedC));
    // The icon size is checked before it is written, so putBytes never copies past the icon area.
    if (d.Icon.size() > IconMax) throw WriteError(QStringLiteral("icon longer than 4000 bytes"));
    bytes::putLe32(p + DescIconSize, std::uint32_t(d.Icon.size()));
    putBytes(out, DescIcon, d.Icon);
    return out;
}

QByteArray groupsFile(const QVector<DescriptorRec>& descriptors, int trailing) {
    QByteArray out;
    out.reserve(descriptors.size() * layout::DescriptorSize + trailing);
    for (const DescriptorRec& d : descriptors)
        out += descriptorBytes(d);
    // This check runs only after every record has been serialised, so a descriptor error throws
    // first.
    if (trailing < 0 || trailing >= layout::DescriptorSize)
        throw WriteError(QStringLiteral("a trailing partial record has 0..4219 bytes"));
    // The partial record is filled with 0x5A bytes.
    out += QByteArray(trailing, '\x5A');
    return out;
}

QByteArray wordEntryBytes(const WordEntryRec& e) {
    using namespace layout;
    QByteArray out(WordEntrySize, '\0');
    char* p = out.data();
    putShort(p + EntryHeadword, HeadwordMax, e.Headword, "Headword");
    putShort(p + EntryLookupKey, LookupKeyMax, e.LookupKey, "LookupKey");
    // Offsets and lengths are stored as unsigned 32-bit values; negative values keep their bit
    // pattern.
    bytes::putLe32(p + EntryArticleOffset, std::uint32_t(e.ArticleOffset));
    bytes::putLe32(p + EntryArticleLength, std::uint32_t(e.ArticleLength));
    p[EntryPartId] = char(e.PartId);
    return out;
}

QByteArray wordIndexHeader(std::uint8_t highestPartId, const PartBits& partSet) {
    QByteArray out(layout::WordIndexHeaderSize, '\0');
    out[layout::WifHighestPartId] = char(highestPartId);
    std::memcpy(out.data() + layout::WifPartSet, partSet.data(), partSet.size());
    return out;
}

QByteArray wordIndexFile(std::uint8_t highestPartId, const PartBits& partSet,
                         const QVector<WordEntryRec>& entries) {
    QByteArray block;
    block.reserve(entries.size() * layout::WordEntrySize);
    for (const WordEntryRec& e : entries)
        block += wordEntryBytes(e);
    // Only the entry block is scrambled and the header stays plain, which is why wordEntryOffset
    // adds the header size.
    XorBuffer(block, DictionaryKey);
    return wordIndexHeader(highestPartId, partSet) + block;
}

QByteArray partHeaderBytes(const PartHeaderRec& h) {
    using namespace layout;
    QByteArray out(SubVoclHeaderSize, '\0');
    char* p = out.data();
    putShort(p + PartCaption, PartCaptionMax, h.PartCaption, "PartCaption");
    bytes::putLe32(p + PartEntryCount, std::uint32_t(h.EntryCount));
    bytes::putLe32(p + PartLCID, std::uint32_t(h.PartLCID));
    p[PartPartId] = char(h.PartId);
    if (h.ButtonGlyph.size() > ButtonGlyphMax)
        throw WriteError(QStringLiteral("button glyph longer than 4000 bytes"));
    if (h.GridGlyph.size() > GridGlyphMax)
        throw WriteError(QStringLiteral("grid glyph longer than 3000 bytes"));
    // After the checks above, both glyph sizes fit in 16 bits.
    bytes::putLe16(p + PartButtonGlyphSize, std::uint16_t(h.ButtonGlyph.size()));
    putBytes(out, PartButtonGlyph, h.ButtonGlyph);
    bytes::putLe16(p + PartGridGlyphSize, std::uint16_t(h.GridGlyph.size()));
    putBytes(out, PartGridGlyph, h.GridGlyph);
    return out;
}

QString partFileName(const QString& baseName, int partId, const char* extension) {
    // The part id is padded to three digits: ("vcl_ea", 7, ".wbf") gives vcl_ea007.wbf.
    return baseName + QStringLiteral("%1").arg(partId, 3, 10, QLatin1Char('0')) + QLatin1String(extension);
}

QByteArray soundFile(const QVector<QByteArray>& sounds) {
    using namespace layout;
    QByteArray header(SoundHeaderSize, '\0');
    bytes::putLe32(header.data() + SoundCount, std::uint32_t(sounds.size()));
    QByteArray index(sounds.size() * SoundIndexEntrySize, '\0');
    qint64 offset = 0;
    for (int k = 0; k < sounds.size(); ++k) {
        // Checked before each sound is added, so every offset and the end of the body fit a signed
        // 32-bit value.
        if (offset + sounds[k].size() > INT32_MAX) throw WriteError(QStringLiteral("sound file above 2 GB"));
        // Each index entry holds an offset from the start of the body, then a length: sizes 10 and
        // 20 give (0, 10) and (10, 20).
        bytes::putLe32(index.data() + k * SoundIndexEntrySize, std::uint32_t(offset));
        bytes::putLe32(index.data() + k * SoundIndexEntrySize + 4, std::uint32_t(sounds[k].size()));
        offset += sounds[k].size();
    }
    QByteArray body;
    body.reserve(qsizetype(offset));
    for (const QByteArray& s : sounds)
        body += s;
    // The header, with its count, stays plain; the index and the body are scrambled in two
    // separate calls.
    XorBuffer(index, DictionaryKey);
    XorBuffer(body, DictionaryKey);
    return header + index + body;
}

QByteArray notepadFile(std::uint8_t dictionaryNumber, const QMap<int, QByteArray>& blocks) {
    using namespace layout;
    QByteArray out(NotepadHeaderSize, '\0');
    char* p = out.data();
    bytes::putShortString(p + NotepadMagic, 13, QByteArrayLiteral("ZRVKKWORBNTPD"));
    p[NotepadDictionaryNumber] = char(dictionaryNumber);
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
        if (it.key() < 0 || it.key() > 255)
            throw WriteError(QStringLiteral("part id %1 outside 0..255").arg(it.key()));
        // A part's count is its block length, one byte per entry, stored in the slot at its part
        // id.
        bytes::putLe32(p + NotepadPartEntryCounts + 4 * it.key(), std::uint32_t(it.value().size()));
    }
    for (auto it = blocks.begin(); it != blocks.end(); ++it)
        out += it.value();
    return out;
}

QByteArray notepadFromMarks(std::uint8_t dictionaryNumber, const QMap<int, int>& partEntryCounts,
                            const QVector<std::uint8_t>& entryPartIds, const QByteArray& marks) {
    if (marks.size() != entryPartIds.size()) throw WriteError(QStringLiteral("one mark per entry"));
    QMap<int, QByteArray> blocks;
    QMap<int, int> fill;
    for (auto it = partEntryCounts.begin(); it != partEntryCounts.end(); ++it)
        blocks.insert(it.key(), QByteArray(it.value(), '\0'));
    for (int i = 0; i < entryPartIds.size(); ++i) {
        auto b = blocks.find(entryPartIds[i]);
        // Entries of parts missing from partEntryCounts are dropped.
        if (b == blocks.end()) continue;
        int& f = fill[entryPartIds[i]];
        // Marks beyond a part's count are counted but not stored: a part with count 2 and three
        // entries keeps its first two marks.
        if (f < b->size()) (*b)[f] = marks[i];
        ++f;
    }
    return notepadFile(dictionaryNumber, blocks);
}

GameFiles gameFiles(const QVector<GameForeground>& foregrounds, const QVector<GameBackground>& backgrounds) {
    GameFiles g;
    for (const GameForeground& f : foregrounds) {
        // The seed table holds 8 bytes per seed, x then y.
        QByteArray table(f.Seeds.size() * 8, '\0');
        for (int k = 0; k < f.Seeds.size(); ++k) {
            bytes::putLe32(table.data() + 8 * k, std::uint32_t(f.Seeds[k].x()));
            bytes::putLe32(table.data() + 8 * k + 4, std::uint32_t(f.Seeds[k].y()));
        }
        QByteArray rec(layout::PictureRecordSize, '\0');
        char* p = rec.data();
        p[0] = char(f.Type);
        bytes::putLe32(p + 1, f.BorderColour);
        bytes::putLe32(p + 5, f.TransparentColour);
        // This offset into NobaseNob is taken before appending, and the picture follows its seed
        // table there.
        bytes::putLe32(p + 9, std::uint32_t(g.NobaseNob.size()));
        bytes::putLe32(p + 13, std::uint32_t(f.Seeds.size()));
        bytes::putLe32(p + 17, std::uint32_t(table.size()));
        bytes::putLe32(p + 21, std::uint32_t(f.Picture.size()));
        g.NobaseIdx += rec;
        g.NobaseNob += table + f.Picture;
    }
    for (const GameBackground& b : backgrounds) {
        QByteArray rec(layout::BackgroundRecordSize, '\0');
        rec[0] = char(b.Type);
        // This offset into BkbaseBob is also taken before the picture is appended.
        bytes::putLe32(rec.data() + 1, std::uint32_t(g.BkbaseBob.size()));
        bytes::putLe32(rec.data() + 5, std::uint32_t(b.Picture.size()));
        g.BkbaseIdx += rec;
        g.BkbaseBob += b.Picture;
    }
    if (g.NobaseNob.size() > INT32_MAX || g.BkbaseBob.size() > INT32_MAX)
        throw WriteError(QStringLiteral("game data file above 2 GB"));
    // All four files, the index files included, are scrambled only after every offset has been
    // set.
    for (QByteArray* a : {&g.NobaseIdx, &g.NobaseNob, &g.BkbaseIdx, &g.BkbaseBob})
        XorBuffer(*a, DictionaryKey);
    return g;
}

} // namespace zdata
