/*
 * Parses signed 32-bit integers from decimal or hexadecimal text and formats decimals padded with
 * leading zeros.
 */
#include "foundation/numbers.h"

#include <limits>

namespace {

int digitValue(char16_t c, int base) {
    int v = -1;
    if (c >= u'0' && c <= u'9')
        v = c - u'0';
    else if (c >= u'a' && c <= u'f')
        v = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        v = c - u'A' + 10;
    // Letters beyond the base are rejected as well: in base 10, 'a' gives 10, which is not below
    // 10, so the result is -1.
    return v < base ? v : -1;
}

} // namespace

bool StrToIntOk(const QString& text, std::int32_t& value) {
    value = 0;
    const auto* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && p[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (p[i] == u'+' || p[i] == u'-')) negative = p[i++] == u'-';
    int base = 10;
    if (i < n && (p[i] == u'$' || p[i] == u'x' || p[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && p[i] == u'0' && (p[i + 1] == u'x' || p[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Nothing left after the sign and prefix, as in "-" or "$", is a failure.
    if (i == n) return false;
    // Magnitude in 64 bits; anything beyond 2^31 fails before it can overflow.
    const std::int64_t limit = negative ? std::int64_t(1) << 31 : (std::int64_t(1) << 31) - 1;
    std::int64_t magnitude = 0;
    for (; i < n; ++i) {
        const int d = digitValue(p[i], base);
        if (d < 0) return false;
        magnitude = magnitude * base + d;
        // Checked after every digit, so the magnitude never grows past 2^31 times 16. "-$80000000"
        // reaches exactly 2^31 and gives INT32_MIN, while "$80000000" fails.
        if (magnitude > limit) return false;
    }
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

QString IntToStrZero(std::int32_t value, std::uint8_t width) {
    QString text = QString::number(value);
    // Zeros go in front of the whole text, so 42 at width 5 gives "00042"; text already at least
    // width characters long is left unchanged.
    if (text.size() < width) text.prepend(QString(width - text.size(), u'0'));
    return text;
}
