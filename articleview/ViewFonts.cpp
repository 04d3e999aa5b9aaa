/*
 * Turns a text style's font info into the QFont used for both measuring and drawing. The face name
 * is trimmed and mapped to an installed family, points become pixels at 96 per inch, and the four
 * style bits are applied, with kerning and shaping off.
 */
#include "articleview/ViewFonts.h"

#include "articleview/ViewStyle.h"

#include <QGuiApplication>
#include <algorithm>
#include <climits>

int PointsToPixels(int points) {
    // Multiply, then divide rounding half away from zero.
    const long long n = static_cast<long long>(points) * 96;
    // Example: 10 pt gives 960, and (960 + 36) / 72 = 13 for 13.33. Negative values round
    // symmetrically. The long long product cannot overflow, and the result is clamped back to int.
    const long long pixels = n >= 0 ? (n + 36) / 72 : (n - 36) / 72;
    return int(std::clamp<long long>(pixels, INT_MIN, INT_MAX));
}

QString ResolveFontFamily(const QString& fontName) {
    // Names are compared after trimming and without regard to case, so an empty or blank name
    // falls under the first mapping.
    const QString name = fontName.trimmed();
    if (name.isEmpty() || name.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    if (name.compare(QLatin1String("Arial Unicode MS"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("DejaVu Sans");
    if (name.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("MS Shell Dlg 2"), Qt::CaseInsensitive) == 0)
        return QGuiApplication::font().family();
    return name;
}

QFont MakeFont(const TFontInfo& info) {
    QFont font;
    font.setFamily(ResolveFontFamily(info.FontName));
    // A size of 0 or less becomes 10 pt, which is 13 px.
    const int points = info.Size > 0 ? info.Size : 10;
    // A size far beyond any screen is held at a bound the glyph caches can take.
    font.setPixelSize(std::clamp(PointsToPixels(points), 1, 4096));
    font.setBold(info.Style & fsBold);
    font.setItalic(info.Style & fsItalic);
    font.setUnderline(info.Style & fsUnderline);
    font.setStrikeOut(info.Style & fsStrikeOut);
    font.setKerning(false);
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}
