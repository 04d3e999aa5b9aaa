// Article escapes into tags and text, and the text back through the programs' own decoding.
#include "foundation/codepages.h"
#include "tests/zdata/zdatatest.h"
#include "tools/zdata/encode.h"
#include "tools/zdata/markup.h"

using zdatatest::unhex;

namespace {

// The lines are wrapped in a single entry "@ word", placed after any part settings, and compiled.
// The function returns the first article of part 0. On failure it records a test failure and
// returns empty bytes, so later comparisons fail instead of indexing an empty list.
QByteArray article(const QByteArray& lines, const QByteArray& partLines = {}) {
    const auto r = zdatatest::compile(zdatatest::source(partLines + "@ word\n" + lines + "\n"));
    EXPECT_TRUE(r.ok) << r.text().toStdString();
    return r.ok ? r.dict.parts[0].articles[0] : QByteArray();
}

// What a renderer shows: text runs decoded in the style in force (transcription for language
// id 0), wide-character tags as their character, line ends as "\n"; other tags dropped.
QString rendered(const QByteArray& a) {
    // Text is decoded in 1252 until a style tag selects another code page.
    QString out;
    int codePage = 1252;
    for (qsizetype i = 0; i < a.size();) {
        // A tag is four bytes: 0x01, kind, x and y. Kind 1 with x up to 20 switches the code page
        // through articleTextCodePage. Kind 4 holds one UTF-16 unit with x as the low byte; for
        // example, 01 04 59 02 gives 0x59 + 256*2 = U+0259.
        if (a[i] == '\x01') {
            const int kind = quint8(a[i + 1]), x = quint8(a[i + 2]), y = quint8(a[i + 3]);
            if (kind == 1 && x <= 20) codePage = zdata::articleTextCodePage(x);
            if (kind == 4) out += QChar(char16_t(x + 256 * y));
            i += 4;
            continue;
        }
        // A text run extends to the next 0x01 byte or to the end, and is decoded in the code page
        // currently in force.
        qsizetype j = i;
        while (j < a.size() && a[j] != '\x01')
            ++j;
        out += DecodeText(a.mid(i, j - i), std::uint16_t(codePage));
        i = j;
    }
    // Line ends are stored as CR LF. Turning them into "\n" lets the expected strings use plain
    // newlines.
    return out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

TEST(Markup, EscapesBecomeTheirTags) {
    struct Case {
        const char* escapes;
        QByteArray bytes;
    };
    // A style escape {sN} yields 01 01 N ff, and "{s 5}" shows that a space inside is accepted.
    // Characters the style's code page lacks become kind-4 tags, one per UTF-16 unit. "{{" gives a
    // literal brace and "{}" gives nothing.
    const Case cases[] = {
        {"{s5}go", unhex("01 01 05 ff") + "go"},
        {"{s 5}go", unhex("01 01 05 ff") + "go"},
        {"{s2}{lvl 2}x", unhex("01 01 02 ff 01 02 02 00") + "x"},
        {"{s2}{u 0259}", unhex("01 01 02 ff 01 04 59 02")},
        {"{s2}{tr}a{/tr}", unhex("01 01 02 ff 01 05 01 ff") + "a" + unhex("01 06 01 ff")},
        {"{s2}{hl}a{/hl}", unhex("01 01 02 ff 01 07 01 ff") + "a" + unhex("01 08 01 ff")},
        {"{s2}{snd 1}", unhex("01 01 02 ff 01 09 00 01")},
        {"{s2}{tag 3 7 9}", unhex("01 01 02 ff 01 03 07 09")},
        {"{tag 1 4 0}x", unhex("01 01 04 00") + "x"}, // a raw style tag sets the style too
        {"{s2}{{x} y", unhex("01 01 02 ff") + "{x} y"},
        {"{s2}a{}", unhex("01 01 02 ff") + "a"},
        {"{s2}a\n{s2}b", unhex("01 01 02 ff") + "a\r\n" + unhex("01 01 02 ff") + "b"},
        {"{s2}\tə Ə", unhex("01 01 02 ff 09 e6 20 c6")}, // 1254 with the schwa bytes
        {"{s0}ə", unhex("01 01 00 ff 01 04 59 02")},     // 1252 lacks ə
        {"{s11}жё", unhex("01 01 0b ff e6 b8")},         // 1251
        {"{s3}ðŋθʃʒ'ˌːæəɑɛɪɔʌ",
         unhex("01 01 03 ff") + "DNTSZ'" + unhex("c7 f9") + "Q" + unhex("ab") + "AEI" + unhex("8d c3")},
        {"{s3}D", unhex("01 01 03 ff 01 04 44 00")},             // D stands for ð there
        {"{s2}😀", unhex("01 01 02 ff 01 04 3d d8 01 04 00 de")}, // one tag per code unit
    };
    // The part declares sound 1 so that {snd 1} compiles. Comparing spaced hex makes any mismatch
    // visible byte by byte.
    for (const Case& c : cases)
        EXPECT_EQ(article(c.escapes, "sound 1 = tone:440:20\n").toHex(' '), c.bytes.toHex(' ')) << c.escapes;
}

TEST(Markup, TextComesBackThroughTheProgramsDecoding) {
    // The source mixes styles, levels, a transcription run, a sound and many non-ASCII letters.
    // The rendered text must equal the source text with escapes removed, so every character must
    // survive encoding and decoding.
    const QByteArray src = "{s10}kitab {s3}[ki'tɑb]{snd 1}\n"
                           "{lvl 1}{s7}is. {s2}{tr}book; volume{/tr} (ə, İ, ı, ş, ç, ğ, ö, ü)\n"
                           "{lvl 2}{s11}книга — «том» {s0}naïve façade ß € ş\n"
                           "{s6}ʊ ʧ ɜː";
    const QByteArray a = article(src, "sound 1 = tone:440:20\n");
    EXPECT_EQ(rendered(a), QStringLiteral("kitab [ki'tɑb]\n"
                                          "is. book; volume (ə, İ, ı, ş, ç, ğ, ö, ü)\n"
                                          "книга — «том» naïve façade ß € ş\n"
                                          "ʊ ʧ ɜː"));
    // -1 means no false-translation mark occurs anywhere in the article.
    EXPECT_EQ(zdata::falseTranslationMark(a), -1);
}

TEST(Markup, SayMakesOneSoundPerTextAndVoice) {
    zdata::ArticleContext c;
    c.file = QStringLiteral("x");
    c.headword = QStringLiteral("bank II");
    QStringList spoken;
    // The callback records "voice:text" for each call and returns 70001 and 70002 in call order.
    c.say = [&](const QString& voice, const QString& text, int) {
        spoken << voice + QLatin1Char(':') + text;
        return 70000 + int(spoken.size());
    };
    QVector<zdata::ArticlePiece> pieces;
    zdata::Diagnostics diags;
    // {say en} speaks the headword with its sense marker removed, while {say az:...} speaks the
    // text after the colon.
    ASSERT_TRUE(zdata::compileArticle({{1, QStringLiteral("{s5}bank{say en} {say az:bank kartı}")}}, c,
                                      pieces, diags));
    EXPECT_EQ(spoken, QStringList({"en:bank", "az:bank kartı"})); // the sense marker is not spoken
    // Only id 70001 is given a sound number (258), so the output holds one sound tag, 01 09 01 02,
    // which is 1*256 + 2. The second say adds no tag, leaving just its trailing space.
    const QByteArray a = zdata::finishArticle(pieces, {{70001, 258}});
    EXPECT_EQ(a, unhex("01 01 05 ff") + "bank" + unhex("01 09 01 02") + " ");
}

TEST(Markup, SenseMarkers) {
    struct Case {
        const char* headword;
        const char* bare;
    };
    // A trailing Roman numeral, a number, a number with a dot, or a single letter with ")" after a
    // space is removed. "IVa", "ab)", "a." and a lone "I" are kept whole.
    const Case cases[] = {{"spring II", "spring"}, {"bank 2", "bank"}, {"go 12.", "go"},
                          {"run a)", "run"},       {"x IVa", "x IVa"}, {"y ab)", "y ab)"},
                          {"z a.", "z a."},        {"I", "I"},         {"two words", "two words"}};
    for (const Case& c : cases)
        EXPECT_EQ(zdata::headwordWithoutMarker(QString::fromUtf8(c.headword)), QString::fromUtf8(c.bare))
            << c.headword;
}

TEST(Markup, FalseTranslationMarksAreFound) {
    // U+0501 as a wide-character tag followed by a tag of kind 255 hides the bytes 1, 5, 1, 255.
    const QByteArray a = unhex("01 01 02 ff 01 04 01 05 01 ff 00 00");
    // Offset 6 lies inside the wide-character tag. The search therefore scans raw bytes and does
    // not follow tag boundaries.
    EXPECT_EQ(zdata::falseTranslationMark(a), 6);
    // Here 01 05 01 ff stands at offset 0 as the {tr} opening tag seen in the escape test, and it
    // is not reported.
    EXPECT_EQ(zdata::falseTranslationMark(unhex("01 05 01 ff 01 06 01 ff")), -1);
}
