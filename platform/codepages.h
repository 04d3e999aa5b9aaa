#pragma once
// Single-byte code pages as lookup tables: the stand-in for the system's multi-byte
// conversions. Only the code pages the programs use are known: 1250, 1251, 1252, 1254.
#include <cstdint>

class QLocale;

namespace platform {

namespace tables {
extern const char16_t cp1250[256];
extern const char16_t cp1251[256];
extern const char16_t cp1252[256];
extern const char16_t cp1254[256];
} // namespace tables

// Byte to UTF-16 code unit (256 entries); nullptr for an unknown code page.
const char16_t* CodePageToUnicode(int codePage);

// UTF-16 code unit to byte (65536 entries), built once at first use. A unit the code page
// lacks maps to the closest letter without diacritics that it has (the base letter of the
// unit's canonical decomposition), else to '?'; surrogates map to '?'.
// nullptr for an unknown code page.
const std::uint8_t* UnicodeToCodePage(int codePage);

// The 8-bit code page that goes with a locale: Turkic languages 1254, Cyrillic-script
// languages 1251, Central European languages 1250, all others 1252.
int CodePageForLocale(const QLocale& locale);
// CodePageForLocale of the system locale, read once per process.
int SystemCodePage();

} // namespace platform
