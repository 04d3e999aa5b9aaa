#pragma once
#include <QString>
#include <cstdint>

// Whole text as a signed 32-bit integer: leading spaces, optional sign, decimal or
// hexadecimal after "$", "x", "X", "0x", "0X". On failure value := 0 and false.
bool StrToIntOk(const QString& text, std::int32_t& value);
// Decimal text, "0" put in front up to `width` characters.
QString IntToStrZero(std::int32_t value, std::uint8_t width);
