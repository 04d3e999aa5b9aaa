#include "foundation/AlphaCnv.h"

#include "foundation/codepages.h"
#include "tests/support/testsupport.h"

#include <QChar>
#include <gtest/gtest.h>

#include <map>

using testsupport::hex;

namespace {

enum Kind : std::uint8_t { Lower = 1, Upper = 2, Toggle = 4 };

// Expected case change of one byte, found independently of the routines: decode the byte in
// its code page, apply Unicode's simple case mapping, encode back. Only letters the rules name
// change; `quirks` lists where the alphabet's own rules differ from Unicode.
std::uint8_t viaUnicode(std::uint8_t c, Kind kind, int codePage, bool named,
                        const std::map<std::pair<std::uint8_t, int>, std::uint8_t>& quirks) {
    if (auto it = quirks.find({c, kind}); it != quirks.end()) return it->second;
    if (!named) return c;
    const QChar wide = AnsiToWideCP(QByteArray(1, char(c)), codePage).at(0);
    const QChar mapped = kind == Lower ? wide.toLower() : wide.toUpper();
    const QByteArray back = WideToAnsiCP(QString(mapped), codePage);
    return back.size() == 1 && back != "?" ? std::uint8_t(back[0]) : c;
}

bool isAsciiLetter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

QByteArray lat(const QString& text) {
    return WideToAnsiCP(text, 1254);
}
QByteArray lat(const char16_t* text) {
    return lat(QString::fromUtf16(text));
}

} // namespace

TEST(CyrToLatin, LettersBecomeAzerbaijaniLatin) {
    // The 64 Cyrillic positions in order, А..Я then а..я, and the Latin letters they stand for.
    QByteArray cyr;
    for (int c = 0xC0; c <= 0xFF; ++c)
        cyr += char(c);
    const QString expected =
        QStringLiteral(u"ABVQDEJZİYKLMNOPRSTUFXÜÇŞHCIĞGÖƏabvqdejziyklmnoprstufxüçşhcığgöə");
    EXPECT_EQ(CyrToLatin(cyr), lat(expected));
    EXPECT_EQ(CyrToLatin(hex("df f8 e0 f0")), hex("c6 fe 61 72")); // Яшар -> Əşar
}

TEST(CyrToLatin, BytesBelowTheLettersAreCopied) {
    QByteArray low;
    for (int c = 0; c < 0xC0; ++c)
        low += char(c);
    EXPECT_EQ(CyrToLatin(low), low); // digits, spaces, punctuation, Ё 0xA8 and ё 0xB8 included
    EXPECT_EQ(CyrToLatin(QByteArray()), QByteArray());
}

TEST(CharCase, CyrillicAgainstUnicode) {
    const std::map<std::pair<std::uint8_t, int>, std::uint8_t> none;
    for (int i = 0; i < 256; ++i) {
        const auto c = std::uint8_t(i);
        // The rules name the ASCII letters, Ё/ё and the block 0xC0..0xFF; other Cyrillic
        // letters of 1251 (Ђ, Љ, Ў...) keep their case.
        const bool named = isAsciiLetter(c) || c == 0xA8 || c == 0xB8 || c >= 0xC0;
        EXPECT_EQ(CyrCharCase(c, Lower), viaUnicode(c, Lower, 1251, named, none)) << i;
        EXPECT_EQ(CyrCharCase(c, Upper), viaUnicode(c, Upper, 1251, named, none)) << i;
    }
}

TEST(CharCase, AzerbaijaniLatinAgainstUnicodeWithItsOwnRules) {
    const std::map<std::pair<std::uint8_t, int>, std::uint8_t> quirks = {
        // Dotless I/ı and dotted İ/i are two pairs of letters.
        {{'I', Lower}, 0xFD},
        {{0xFD, Upper}, 'I'},
        {{'i', Upper}, 0xDD},
        {{0xDD, Lower}, 'i'},
        // The high blocks pair as a whole: × with ÷ and ß with ÿ, as in the stored keys.
        {{0xD7, Lower}, 0xF7},
        {{0xF7, Upper}, 0xD7},
        {{0xDF, Lower}, 0xFF},
        {{0xFF, Upper}, 0xDF},
    };
    for (int i = 0; i < 256; ++i) {
        const auto c = std::uint8_t(i);
        const bool named = isAsciiLetter(c) || c >= 0xC0;
        EXPECT_EQ(LatCharCase(c, Lower), viaUnicode(c, Lower, 1254, named, quirks)) << i;
        EXPECT_EQ(LatCharCase(c, Upper), viaUnicode(c, Upper, 1254, named, quirks)) << i;
    }
}

TEST(CharCase, ToggleSwapsEachLetterAndOtherKindsChangeNothing) {
    using Fn = std::uint8_t (*)(std::uint8_t, std::uint8_t);
    for (Fn charCase : {Fn(&CyrCharCase), Fn(&LatCharCase)}) {
        for (int i = 0; i < 256; ++i) {
            const auto c = std::uint8_t(i);
            const std::uint8_t lower = charCase(c, Lower), upper = charCase(c, Upper);
            const std::uint8_t expected = lower != c ? lower : upper;
            EXPECT_EQ(charCase(c, Toggle), expected) << i;
            EXPECT_EQ(charCase(charCase(c, Toggle), Toggle), c) << i;
            for (std::uint8_t kind : {0, 3, 5, 8, 255})
                EXPECT_EQ(charCase(c, kind), c) << i << " kind " << int(kind);
        }
    }
}

TEST(CaseMode, WholeTextModes) {
    struct Case {
        bool latin;
        QByteArray text;
        std::uint8_t mode;
        QByteArray expected;
    };
    const Case cases[] = {
        {true, lat(u"i ı"), 2, lat(u"İ I")},
        {true, lat(u"I İ"), 1, lat(u"ı i")},
        {true, "12 ab  CD", 4, "12 AB  cd"},
        {true, lat(u"İlqar Işıq"), 4, lat(u"iLQAR ıŞIQ")},
        {false, hex("b8"), 2, hex("a8")},
        {false, hex("c0 e0 a8 b8 31"), 1, hex("e0 e0 b8 b8 31")},
        // Sentence mode.
        {true, "hello. world!  ok", 0, "Hello. World!  Ok"},
        {true, " hello", 0, " hello"},
        {true, "HELLO WORLD", 0, "Hello world"},
        {true, "a?b", 0, "A?B"},
        {true, "x. . ; y", 0, "X. . ; Y"},
        {true, lat(u"iki. ışıq"), 0, lat(u"İki. Işıq")},
        {false, hex("f1 2e 20 f1"), 0, hex("d1 2e 20 d1")},
        // Title mode.
        {true, "a b,c", 3, "A B,C"},
        {true, "1a-b", 3, "1a-b"},
        {false, "ABC DEF\tgh.ij:kl;mn!op", 3, "Abc Def\tGh.Ij:Kl;Mn!op"},
        {true, lat(u"ismayıl İsa"), 3, lat(u"İsmayıl İsa")},
        // Any other mode returns the text as it is.
        {true, "MiXeD", 5, "MiXeD"},
        {false, "MiXeD", 255, "MiXeD"},
        {true, "", 0, ""},
        {false, "", 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text.toHex(' ').constData() << " mode " << int(c.mode));
        EXPECT_EQ(c.latin ? LatCaseMode(c.text, c.mode) : CyrCaseMode(c.text, c.mode), c.expected);
    }
}

TEST(CaseMode, UpperModeIsCharCaseOnEveryByte) {
    // The fold used on typed and indexed words: every byte through the single-byte rule.
    QByteArray all;
    for (int c = 0; c < 256; ++c)
        all += char(c);
    for (std::uint8_t mode : {1, 2, 4}) {
        QByteArray cyr, latin;
        for (char c : all) {
            cyr += char(CyrCharCase(std::uint8_t(c), mode));
            latin += char(LatCharCase(std::uint8_t(c), mode));
        }
        EXPECT_EQ(CyrCaseMode(all, mode), cyr) << int(mode);
        EXPECT_EQ(LatCaseMode(all, mode), latin) << int(mode);
    }
}

TEST(FoldYo, YoBecomesYe) {
    EXPECT_EQ(FoldYo(CyrCaseMode(hex("b8"), 2)), hex("c5"));
    EXPECT_EQ(FoldYo(hex("a8 b8 c5 e5 41 00")), hex("c5 e5 c5 e5 41 00"));
    const QByteArray text = hex("b8 a8");
    FoldYo(text);
    EXPECT_EQ(text, hex("b8 a8")); // the argument is not changed
}
