#pragma once
// Colour values as the view's styles store them: 0x00BBGGRR, a system colour (high byte
// 0xFF, low byte the system colour index) or clNone.
#include <QColor>
#include <QPalette>
#include <cstdint>

using TColor = std::int32_t;

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clWhite = 0xFFFFFF;

// System colours: 0xFF000000 | index.
inline constexpr TColor SystemColor(int index) {
    return TColor(0xFF000000u | std::uint32_t(index & 0xFF));
}
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowText = SystemColor(8);
inline constexpr TColor clHighlight = SystemColor(13);
inline constexpr TColor clHighlightText = SystemColor(14);
inline constexpr TColor clBtnFace = SystemColor(15);

inline constexpr bool IsSystemColor(TColor c) {
    return (std::uint32_t(c) >> 24) == 0xFF;
}

// The colour to draw with. System colours come from the palette (the desktop's colours)
// where it has a matching role, else from the classic defaults; clNone gives an invalid
// QColor (nothing to draw).
QColor ColorToQColor(TColor c, const QPalette& palette);
QColor ColorToQColor(TColor c);

// The 24-bit RGB value of a colour (system colours resolved), as 0x00BBGGRR.
TColor ColorToRGB(TColor c, const QPalette& palette);
