/*
 * Tests WideTrim, which strips white space and control units from both ends of a string but never
 * from inside it, and PasteText, which keeps the text before the first line break and at most 999
 * characters of it.
 */
#include "foundation/widetext.h"

#include <gtest/gtest.h>

namespace {

// Shows each UTF-16 unit as a code, so an invisible unit can be read in a failure message: a tab
// gives "U+0009 ".
std::string units(const QString& s) {
    std::string out;
    for (QChar c : s)
        out += QString::asprintf("U+%04X ", c.unicode()).toStdString();
    return out;
}

} // namespace

// What the trim takes away at either end and what it keeps, inside a word and at its ends.
TEST(WideTrim, WhiteSpaceAndControlsAtBothEnds) {
    // Each row holds one unit and whether the trim removes it at an end.
    struct {
        const char* name;
        char16_t unit;
        bool trimmed;
    } const rows[] = {
        {"NUL", 0x0000, true},
        {"tab", 0x0009, true},
        {"line feed", 0x000A, true},
        {"carriage return", 0x000D, true},
        {"tag start", 0x0001, true},
        {"unit separator", 0x001F, true},
        {"space", 0x0020, true},
        {"DEL", 0x007F, true},
        {"C1 control", 0x0085, true},
        {"last C1 control", 0x009F, true},
        {"no-break space", 0x00A0, true},
        {"ogham space", 0x1680, true},
        {"en quad", 0x2000, true},
        {"hair space", 0x200A, true},
        {"line separator", 0x2028, true},
        {"paragraph separator", 0x2029, true},
        {"narrow no-break space", 0x202F, true},
        {"medium mathematical space", 0x205F, true},
        {"ideographic space", 0x3000, true},
        {"exclamation mark", 0x0021, false},
        {"soft hyphen", 0x00AD, false},
        {"zero width space", 0x200B, false},
        {"zero width no-break space", 0xFEFF, false},
        {"schwa", 0x0259, false},
        {"high surrogate", 0xD83D, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QString c{QChar(r.unit)};
        const QString word = QStringLiteral("s\u0259z");
        // A unit the trim removes disappears from both ends; any other unit leaves the string as
        // it was.
        EXPECT_EQ(WideTrim(c + word + c), r.trimmed ? word : c + word + c) << units(c);
        // Two copies of a removed unit leave nothing; two copies of a kept unit stay.
        EXPECT_EQ(WideTrim(c + c).isEmpty(), r.trimmed);
        // Inside the text nothing is taken.
        EXPECT_EQ(WideTrim(word + c + word), word + c + word);
    }
    // A mixed run of removable units is stripped at each end, and the double space inside is kept.
    EXPECT_EQ(WideTrim(QStringLiteral(" \t\u00A0\x01 alma  armud \r\n\u3000")),
              QStringLiteral("alma  armud"));
    EXPECT_EQ(WideTrim(QString()), QString());
}

TEST(PasteText, TakesAtMost999CharactersBeforeTheFirstLineBreak) {
    const QString long1200(1200, QLatin1Char('x'));
    EXPECT_EQ(PasteText(QStringLiteral("first\r\nsecond")), QStringLiteral("first"));
    EXPECT_EQ(PasteText(QStringLiteral("first\nsecond")), QStringLiteral("first"));
    EXPECT_EQ(PasteText(long1200), QString(999, QLatin1Char('x')));
    // 998 'y' plus "ab": the 999-character limit is reached at 'a', before the carriage return, so
    // 'b' is dropped.
    EXPECT_EQ(PasteText(QString(998, QLatin1Char('y')) + QStringLiteral("ab\rc")),
              QString(998, QLatin1Char('y')) + 'a');
    EXPECT_EQ(PasteText(QString()), QString());
}
