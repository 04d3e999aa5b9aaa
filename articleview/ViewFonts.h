#pragma once
// The one way a text style becomes a font, for measuring and drawing alike.
#include <QFont>
#include <QString>

class TFontInfo;

// Points to pixels at 96 logical pixels per inch, rounded to the nearest pixel.
int PointsToPixels(int points);

// The installed face that stands for a face name the styles use: "Arial" (and the
// empty name) the metric-compatible sans face, "Arial Unicode MS" a face with IPA
// coverage, "MS Sans Serif" and "MS Shell Dlg 2" the interface font; other names as they are.
QString ResolveFontFamily(const QString& fontName);

// The font of a text style: pixel size from the points (10 pt when the size is 0 or less),
// bold, italic, underline and strike-out from its style bits, kerning off and no shaping,
// and full hinting so that every advance is a whole pixel and a text is exactly as wide
// as the sum of its characters.
QFont MakeFont(const TFontInfo& info);
