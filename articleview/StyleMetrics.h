#pragma once
// Measuring with the fonts of a view's text styles: the metrics the layout and the hit
// tests use, and the fonts painting draws with, from one cache so both always agree.
#include "articleview/ViewMetrics.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QWidget;
class TViewStyle;

// Characters below U+0020 are shown, and measured, as spaces.
QString DisplayText(QStringView text);

// The widget of an inline control item; nullptr for any other item and for a control that is gone.
QWidget* ControlWidget(const TLineInfo& info);

class TStyleMetrics : public TViewMetrics {
public:
    TStyleMetrics() = default;
    void SetStyle(TViewStyle* style);

    int StyleCount() override;
    TFontMetricsInfo GetFontMetrics(int style) override;
    void CharAdvances(int style, QStringView text, std::vector<int>& out) override;
    QSize ControlSize(int item, const TLineInfo& info) override;
    // The font of a text style; the default font for a number that names no style.
    QFont Font(int style);

private:
    struct Entry {
        QString FontName;
        int Size = 0;
        std::uint8_t Style = 0;
        std::uint8_t CharSet = 0;
        bool Valid = false;
        QFont Font;
        std::unique_ptr<QFontMetricsF> Metrics;
        TFontMetricsInfo Info;
        // Advances per UTF-16 unit in pages of 256, made when first used; -1 until measured.
        std::array<std::unique_ptr<std::array<std::int16_t, 256>>, 256> Advances;
    };
    // The cache entry of a valid style number, refreshed when the style was changed.
    Entry* Get(int style);

    QPointer<TViewStyle> FStyle;
    std::vector<std::unique_ptr<Entry>> Cache;
};
