/*
 * Checks conversion between UTF-16 and the 8-bit code pages 1250, 1251, 1252 and 1254, both ways,
 * together with the Azerbaijani and transcription readings that DecodeText adds and the choice of
 * code page from a locale. Most tests are tables of cases run in a loop under SCOPED_TRACE, so a
 * failure names its bytes and code page. Long texts are checked against the same text converted
 * one byte or one code unit at a time. The tables are also checked against Qt's own windows-NNNN
 * decoders where the installed Qt has them.
 */
#include "foundation/codepages.h"

#include "platform/codepages.h"
#include "tests/support/testsupport.h"

#include <QLocale>
#include <QStringDecoder>
#include <gtest/gtest.h>

using testsupport::hex;

namespace {

// Builds a QString from raw UTF-16 code units, so test data can hold lone surrogates and letters
// given by number without depending on how the source file is encoded.
QString units(std::initializer_list<char16_t> list) {
    QString s;
    for (char16_t u : list)
        s.append(QChar(u));
    return s;
}

// Holds each byte value 0..255 once, at the index equal to its value.
QByteArray allBytes() {
    QByteArray b(256, '\0');
    for (int i = 0; i < 256; ++i)
        b[i] = char(i);
    return b;
}

// The code pages that have tables; 0, 1253 and the others appear only as single cases that have no
// table.
constexpr int kCodePages[] = {1250, 1251, 1252, 1254};

} // namespace

TEST(DecodeText, Cases) {
    struct Case {
        const char* bytes;
        std::uint16_t codePage;
        QString expected;
    };
    // With code page 0, DecodeText transcribes: some ASCII bytes such as 0x44, 0x4E and 0x54
    // become phonetic symbols, while 'B', 'b', space and '.' stay and high bytes such as 0xC0
    // follow 1251. A code page without a table gives an empty string even for ASCII, unlike
    // WideToAnsiCP, which gives one '?' per unit.
    const Case cases[] = {
        // Azerbaijani Latin: the schwa bytes, then plain 1254.
        {"c6 6c 69", 1254, units({0x018F, 'l', 'i'})},
        {"e6", 1254, units({0x0259})},
        {"dd fd d0 f0 de fe", 1254, units({0x0130, 0x0131, 0x011E, 0x011F, 0x015E, 0x015F})},
        // Transcription: D is eth, the rest of the bytes as 1251.
        {"44 65", 0, units({0x00F0, 'e'})},
        {"44 4e 54 53 5a c7 f9 41 51 ab 45 49 8d c3 c8", 0,
         units({0x00F0, 0x014B, 0x03B8, 0x0283, 0x0292, 0x02CC, 0x02D0, 0x0251, 0x00E6, 0x0259, 0x025B,
                0x026A, 0x0254, 0x028C, '\''})},
        {"42 62 c0 ff a8 b8 20 2e", 0, units({'B', 'b', 0x0410, 0x044F, 0x0401, 0x0451, ' ', '.'})},
        // Other code pages through the tables.
        {"c0 ff a8 b8", 1251, units({0x0410, 0x044F, 0x0401, 0x0451})},
        {"80 81 e9 c6", 1252, units({0x20AC, 0x0081, 0x00E9, 0x00C6})},
        {"8a f5 81", 1250, units({0x0160, 0x0151, 0x0081})},
        {"", 1254, QString()},
        {"", 0, QString()},
        {"", 1251, QString()},
        // Code pages without a table give the empty text.
        {"41 42", 1253, QString()},
        {"41 42", 65001, QString()},
        {"41 42", 9999, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " in " << c.codePage);
        EXPECT_EQ(DecodeText(hex(c.bytes), c.codePage), c.expected);
    }
}

TEST(DecodeText, PlainCodePage1254KeepsAeLigature) {
    // Only the Azerbaijani routine reads 0xC6/0xE6 as schwa; the code page itself has Æ/æ.
    EXPECT_EQ(AnsiToWideCP(hex("c6 e6"), 1254), units({0x00C6, 0x00E6}));
    EXPECT_EQ(AzLatinToWide(hex("c6 e6")), units({0x018F, 0x0259}));
}

TEST(DecodeText, CodePageZeroOfAnsiToWideIsTheLocaleCodePage) {
    const QByteArray bytes = allBytes();
    // For AnsiToWideCP, code page 0 means the locale's code page, unlike DecodeText, where 0
    // selects transcription; all 256 bytes are compared so every table entry is covered.
    EXPECT_EQ(AnsiToWideCP(bytes, 0), AnsiToWideCP(bytes, LocaleCodePage()));
}

TEST(DecodeText, LongTextMatchesByteByByteConversion) {
    // Runs of ASCII take a faster path than other bytes: a high byte at every position of a
    // block, and both block edges, must come out as when converted alone.
    QByteArray text;
    // 70 blocks of 37 bytes, block i filled with 'a' + i % 26 and one byte set to 0x80 + i at
    // index i % 37; since 70 > 37 the high byte reaches every index, 0 and 36 included, and block
    // 37 puts 0xA5 at index 0 again.
    for (int i = 0; i < 70; ++i) {
        QByteArray block(37, 'a' + char(i % 26));
        block[i % 37] = char(0x80 + i);
        text += block;
    }
    // allBytes adds every byte value, 0x00 and the control bytes among them, for 2846 bytes in all
    // (70 * 37 + 256).
    text += allBytes();
    for (std::uint16_t cp : {std::uint16_t(0), std::uint16_t(1250), std::uint16_t(1251), std::uint16_t(1252),
                             std::uint16_t(1254)}) {
        QString expected;
        // The expected text joins single-byte decodes, so the check holds only while each byte
        // decodes on its own, with no state carried from one byte to the next.
        for (char c : text)
            expected += DecodeText(QByteArray(1, c), cp);
        EXPECT_EQ(DecodeText(text, cp), expected) << cp;
    }
}

TEST(CodePageTables, AgreeWithAnIndependentDecoder) {
    for (int cp : kCodePages) {
        // GTEST_SKIP returns from the test body, so a Qt build that lacks any one of these
        // decoders skips the whole test at the first missing one.
        QStringDecoder decoder(QByteArray("windows-") + QByteArray::number(cp));
        if (!decoder.isValid()) GTEST_SKIP() << "no windows-" << cp << " decoder in this Qt";
        for (int b = 0; b < 256; ++b) {
            const QString theirs = decoder.decode(QByteArray(1, char(b)));
            const QString ours = AnsiToWideCP(QByteArray(1, char(b)), cp);
            // Each byte must give exactly one code unit, defined or not, which the round-trip test
            // depends on.
            ASSERT_EQ(ours.size(), 1);
            // Bytes the code page leaves undefined read as U+00xx, as the system does.
            if (theirs.size() != 1 || theirs[0] == QChar(0xFFFD) || theirs[0].unicode() == b) {
                EXPECT_TRUE(ours[0].unicode() == b || (theirs.size() == 1 && ours[0] == theirs[0]))
                    << cp << " byte " << b;
                continue;
            }
            // A defined byte must match Qt exactly; in 1252, for example, 0x80 is U+20AC.
            EXPECT_EQ(ours[0], theirs[0]) << cp << " byte " << b;
        }
    }
}

TEST(CodePageTables, EveryByteRoundTrips) {
    const QByteArray bytes = allBytes();
    for (int cp : kCodePages) {
        const QString wide = AnsiToWideCP(bytes, cp);
        ASSERT_EQ(wide.size(), 256) << cp;
        // Encoding the 256 decoded units must give back the original bytes, so no two bytes of a
        // table may decode to the same unit.
        EXPECT_EQ(WideToAnsiCP(wide, cp), bytes) << cp;
        for (int b = 0; b < 256; ++b)
            EXPECT_EQ(WideToAnsiCP(AnsiToWideCP(QByteArray(1, char(b)), cp), cp), QByteArray(1, char(b)))
                << cp << " byte " << b;
    }
    // Azerbaijani Latin: schwa in, 0xC6/0xE6 out.
    EXPECT_EQ(WideToAnsiCP(DecodeText(bytes, 1254), 1254), bytes);
}

TEST(WideToAnsiCP, Cases) {
    struct Case {
        QString text;
        int codePage;
        const char* bytes;
    };
    // A unit the code page lacks falls back to a base letter or nearest form where there is one (é
    // to e in 1251, Ǻ to Å in 1252) and to '?' otherwise. Every case gives one byte per UTF-16
    // unit, so a surrogate pair gives two '?'. U+0000 passes through as 0x00.
    const Case cases[] = {
        {units({0x018F, 'l', 'i'}), 1254, "c6 6c 69"},
        {units({0x0259}), 1254, "e6"},
        {units({0x00C6, 0x00E6}), 1254, "c6 e6"},
        {units({0x018F, 'l', 'i'}), 1251, "3f 6c 69"}, // no schwa and no base letter: '?'
        {units({0x00E9}), 1251, "65"},                 // é -> e
        {units({0x00E9}), 1252, "e9"},
        {units({0x0151}), 1252, "6f"}, // ő -> o
        {units({0x0151}), 1250, "f5"},
        {units({0x015E, 0x0130, 0x0131}), 1254, "de dd fd"},
        {units({0x015E, 0x0130}), 1252, "53 49"},         // Ş -> S, İ -> I
        {units({0x01FA}), 1252, "c5"},                    // Ǻ -> Å, the nearest form the code page has
        {units({0x0419, 0x0401}), 1251, "c9 a8"},         // Й and Ё are letters of 1251
        {units({0x0416, 0x0419}), 1252, "3f 3f"},         // Cyrillic in 1252: '?'
        {units({0xD83D, 0xDE00}), 1254, "3f 3f"},         // a surrogate pair: two bytes
        {units({0xDC00, 'a', 0xD800}), 1252, "3f 61 3f"}, // lone surrogates
        {units({0x0000, 'x', 0xFFFF}), 1252, "00 78 3f"},
        {units({0x20AC}), 1251, "88"},
        {units({'a', 'b', 'c'}), 4242, "3f 3f 3f"}, // unknown code page: one '?' per unit
        {QString(), 1254, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " in " << c.codePage);
        EXPECT_EQ(WideToAnsiCP(c.text, c.codePage), hex(c.bytes));
    }
}

TEST(WideToAnsiCP, OneBytePerCodeUnitAndCallerTextUntouched) {
    QString text;
    // char16_t arithmetic wraps past 0xFFFF, so the loop goes round the range more than once and
    // stops only when u lands exactly on 0xFFFF, which the odd step of 97 is sure to reach. The
    // text thus holds units scattered over the whole range, surrogates included.
    for (char16_t u = 0; u < 0xFFFF; u = char16_t(u + 97))
        text.append(QChar(u));
    text += units({0xD83D, 0xDE00, 0x018F, 0x0259});
    const QString before = text;
    const QString shared = text; // implicitly shared copy must not be written through either
    // 1253 and -1 have no table, yet the length must still match, because an unknown code page
    // still gives one byte per unit.
    for (int cp : {0, 1250, 1251, 1252, 1254, 1253, -1}) {
        EXPECT_EQ(WideToAnsiCP(text, cp).size(), text.size()) << cp;
        // text and its shared copy are checked after each call: a conversion that wrote into the
        // shared buffer in place would change both.
        EXPECT_EQ(text, before);
        EXPECT_EQ(shared, before);
    }
}

TEST(WideToAnsiCP, LongTextMatchesUnitByUnitConversion) {
    QString text;
    for (int i = 0; i < 90; ++i) {
        // 90 blocks of 19 units, block i of letter 'a' + i % 26 with U+00C0 + 5i at index i % 19,
        // up to U+027D, so non-ASCII units fill every block position, both edges included.
        QString block(19, QChar(u'a' + i % 26));
        block[i % 19] = QChar(char16_t(0x00C0 + i * 5));
        text += block;
    }
    // A schwa pair, then a lone high surrogate at the very end with no low surrogate after it.
    text += units({0x018F, 0x0259, 0xD800});
    for (int cp : kCodePages) {
        QByteArray expected;
        for (QChar c : text)
            expected += WideToAnsiCP(QString(c), cp);
        EXPECT_EQ(WideToAnsiCP(text, cp), expected) << cp;
    }
}

TEST(WideToAnsiCP, CodePageZeroIsTheLocaleCodePage) {
    const QString text = units({0x018F, 0x00E9, 0x0416, 0x0151, 'z'});
    EXPECT_EQ(WideToAnsiCP(text, 0), WideToAnsiCP(text, LocaleCodePage()));
}

TEST(ReplaceWideChar, Cases) {
    struct Case {
        QString text;
        QChar from, to;
        QString expected;
    };
    // The case where from equals to must leave the text unchanged; the last case replaces a unit
    // outside Latin-1.
    const Case cases[] = {
        {"abcabc", u'a', u'x', "xbcxbc"},
        {"abc", u'z', u'x', "abc"},
        {"aaa", u'a', u'a', "aaa"},
        {"", u'a', u'b', ""},
        {units({0x018F, 'l', 0x018F}), QChar(0x018F), QChar(0x00C6), units({0x00C6, 'l', 0x00C6})},
    };
    for (const Case& c : cases) {
        QString text = c.text;
        ReplaceWideChar(text, c.from, c.to);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(LocaleCodePage, ByLanguageAndScript) {
    struct Case {
        const char* locale;
        int codePage;
    };
    // Azerbaijani and Serbian go by script as well as language: Cyrillic gives 1251, az_Latn gives
    // 1254 and sr_Latn gives 1250; German, English, French and the C locale give 1252.
    const Case cases[] = {
        {"tr_TR", 1254},      {"az_AZ", 1254},      {"az_Latn_AZ", 1254}, {"uz_Latn_UZ", 1254},
        {"az_Cyrl_AZ", 1251}, {"ru_RU", 1251},      {"uk_UA", 1251},      {"bg_BG", 1251},
        {"kk_KZ", 1251},      {"sr_Cyrl_RS", 1251}, {"sr_Latn_RS", 1250}, {"pl_PL", 1250},
        {"cs_CZ", 1250},      {"hu_HU", 1250},      {"hr_HR", 1250},      {"ro_RO", 1250},
        {"de_DE", 1252},      {"en_US", 1252},      {"fr_FR", 1252},      {"C", 1252},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::CodePageForLocale(QLocale(c.locale)), c.codePage) << c.locale;
    const int system = LocaleCodePage();
    // The machine's own locale may be anything, so only the range is checked: it must be one of
    // the four code pages that have tables.
    EXPECT_TRUE(system == 1250 || system == 1251 || system == 1252 || system == 1254) << system;
}
