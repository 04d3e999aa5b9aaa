#include "articleview/ViewColors.h"

#include <QGuiApplication>
#include <array>

namespace {

struct SystemColorEntry {
    int role; // a QPalette::ColorRole, or -1 for a fixed colour
    QRgb fallback;
};

constexpr int NoRole = -1;

// Indexed by the system colour number. Roles follow the meaning of each entry; the fixed
// colours are the classic desktop defaults for entries without a palette counterpart.
constexpr std::array<SystemColorEntry, 31> SystemColors{{
    {QPalette::Mid, qRgb(0xC8, 0xC8, 0xC8)},             // 0 scroll bar
    {NoRole, qRgb(0x00, 0x00, 0x00)},                    // 1 desktop
    {QPalette::Highlight, qRgb(0x99, 0xB4, 0xD1)},       // 2 active caption
    {NoRole, qRgb(0xBF, 0xCD, 0xDB)},                    // 3 inactive caption
    {QPalette::Window, qRgb(0xF0, 0xF0, 0xF0)},          // 4 menu
    {QPalette::Base, qRgb(0xFF, 0xFF, 0xFF)},            // 5 window
    {QPalette::Shadow, qRgb(0x64, 0x64, 0x64)},          // 6 window frame
    {QPalette::WindowText, qRgb(0x00, 0x00, 0x00)},      // 7 menu text
    {QPalette::Text, qRgb(0x00, 0x00, 0x00)},            // 8 window text
    {QPalette::HighlightedText, qRgb(0x00, 0x00, 0x00)}, // 9 caption text
    {NoRole, qRgb(0xB4, 0xB4, 0xB4)},                    // 10 active border
    {NoRole, qRgb(0xF4, 0xF7, 0xFC)},                    // 11 inactive border
    {QPalette::Dark, qRgb(0xAB, 0xAB, 0xAB)},            // 12 application workspace
    {QPalette::Highlight, qRgb(0x33, 0x99, 0xFF)},       // 13 highlight
    {QPalette::HighlightedText, qRgb(0xFF, 0xFF, 0xFF)}, // 14 highlight text
    {QPalette::Button, qRgb(0xF0, 0xF0, 0xF0)},          // 15 button face
    {QPalette::Dark, qRgb(0xA0, 0xA0, 0xA0)},            // 16 button shadow
    {QPalette::PlaceholderText, qRgb(0x6D, 0x6D, 0x6D)}, // 17 gray text
    {QPalette::ButtonText, qRgb(0x00, 0x00, 0x00)},      // 18 button text
    {NoRole, qRgb(0x00, 0x00, 0x00)},                    // 19 inactive caption text
    {QPalette::Light, qRgb(0xFF, 0xFF, 0xFF)},           // 20 button highlight
    {QPalette::Shadow, qRgb(0x69, 0x69, 0x69)},          // 21 3-D dark shadow
    {QPalette::Midlight, qRgb(0xE3, 0xE3, 0xE3)},        // 22 3-D light
    {QPalette::ToolTipText, qRgb(0x00, 0x00, 0x00)},     // 23 info text
    {QPalette::ToolTipBase, qRgb(0xFF, 0xFF, 0xE1)},     // 24 info background
    {NoRole, qRgb(0xB5, 0xB5, 0xB5)},                    // 25 (unused)
    {QPalette::Link, qRgb(0x00, 0x66, 0xCC)},            // 26 hot light
    {NoRole, qRgb(0xB9, 0xD1, 0xEA)},                    // 27 gradient active caption
    {NoRole, qRgb(0xD7, 0xE4, 0xF2)},                    // 28 gradient inactive caption
    {QPalette::Highlight, qRgb(0x33, 0x99, 0xFF)},       // 29 menu highlight
    {QPalette::Window, qRgb(0xF0, 0xF0, 0xF0)},          // 30 menu bar
}};

} // namespace

QColor ColorToQColor(TColor c, const QPalette& palette) {
    if (c == clNone) return {};
    if (IsSystemColor(c)) {
        const unsigned index = unsigned(c) & 0xFF;
        if (index >= SystemColors.size()) return {QRgb(0xFF000000)};
        const SystemColorEntry& e = SystemColors[index];
        if (e.role != NoRole) return palette.color(QPalette::Active, QPalette::ColorRole(e.role));
        return {e.fallback};
    }
    const unsigned v = unsigned(c);
    return {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)};
}

QColor ColorToQColor(TColor c) {
    return ColorToQColor(c, QGuiApplication::palette());
}

TColor ColorToRGB(TColor c, const QPalette& palette) {
    if (!IsSystemColor(c)) return TColor(unsigned(c) & 0xFFFFFF);
    const QColor q = ColorToQColor(c, palette);
    return TColor(unsigned(q.red()) | (unsigned(q.green()) << 8) | (unsigned(q.blue()) << 16));
}
