/*
 * Unit tests for the number helpers: StrToIntOk parses decimal or hex text into a 32-bit signed
 * value, sets the output to 0 whenever it fails, and reports success; IntToStrZero zero-pads a
 * value to a minimum width.
 */
#include "foundation/numbers.h"

#include <gtest/gtest.h>

TEST(StrToIntOk, Cases) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    // Leading spaces are allowed but a tab or a trailing space is not; "$", "x", "X", "0x" and
    // "0X" mark hex, so "$1F" gives 31 while a bare "1F" fails; "$80000000" overflows on its own
    // but is accepted after a minus sign, giving the int32 minimum.
    const Case cases[] = {
        {" 12", true, 12},
        {"12", true, 12},
        {"   -7", true, -7},
        {"+7", true, 7},
        {"0", true, 0},
        {"-0", true, 0},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, std::int32_t(-2147483647 - 1)},
        {"000000000000000000012", true, 12},
        {"$1F", true, 31},
        {"$1f", true, 31},
        {"x1F", true, 31},
        {"X10", true, 16},
        {"0x7FFFFFFF", true, 2147483647},
        {"0X10", true, 16},
        {"-$80000000", true, std::int32_t(-2147483647 - 1)},
        {" -0x1a", true, -26},
        // Failures: the value becomes 0.
        {"12a", false, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"$80000000", false, 0},
        {"$FFFFFFFF", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"12 ", false, 0},
        {"\t12", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"$G", false, 0},
        {"1F", false, 0},
        {"+-1", false, 0},
        {"- 1", false, 0},
        {"1.5", false, 0},
    };
    for (const Case& c : cases) {
        // The value starts at 12345 so each case proves the call overwrites it, with 0 on failure.
        std::int32_t value = 12345;
        EXPECT_EQ(StrToIntOk(QString::fromLatin1(c.text), value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

TEST(StrToIntOk, NonAsciiDigitsAreNotDigits) {
    std::int32_t value = 1;
    EXPECT_FALSE(StrToIntOk(QString::fromUtf16(u"\u0661\u0662"), value)); // Arabic-Indic 1 2
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(StrToIntOk(QString::fromUtf16(u"\uFF11"), value)); // fullwidth 1
    // The length 3 keeps the embedded NUL, so the text is "1", NUL, "2" and the NUL must stop the
    // parse.
    EXPECT_FALSE(StrToIntOk(QString::fromLatin1("1\0"
                                                "2",
                                                3),
                            value));
}

TEST(IntToStrZero, Cases) {
    struct Case {
        std::int32_t value;
        std::uint8_t width;
        const char* expected;
    };
    // Padding counts the minus sign as an ordinary character, so -5 at width 4 becomes "00-5"; a
    // width no larger than the digits changes nothing.
    const Case cases[] = {
        {7, 3, "007"},
        {1234, 3, "1234"},
        {5, 0, "5"},
        {-5, 4, "00-5"},
        {0, 3, "000"},
        {42, 7, "0000042"},
        {-2147483647 - 1, 12, "0-2147483648"},
        {2147483647, 1, "2147483647"},
        {9999999, 7, "9999999"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntToStrZero(c.value, c.width), QString(c.expected)) << c.value;
}
