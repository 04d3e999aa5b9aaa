#pragma once
// What the document needs to know about fonts and inline controls to lay itself out and
// to place positions under the pointer. The view measures with its style's fonts; tests
// measure with fixed numbers.
#include <QSize>
#include <QStringView>
#include <vector>

struct TLineInfo;

// Text metrics of a style's font, in pixels.
struct TFontMetricsInfo {
    int Ascent = 0;
    int Descent = 0;
    int ExternalLeading = 0;
};

class TViewMetrics {
public:
    virtual ~TViewMetrics() = default;
    // How many text styles exist; a style number outside 0 ... count - 1 is not measured.
    virtual int StyleCount() = 0;
    virtual TFontMetricsInfo GetFontMetrics(int style) = 0;
    // The advance of every UTF-16 unit of `text` in the style's font, in pixels; `out`
    // gets exactly text.size() values. The width of a text is the sum of its advances.
    virtual void CharAdvances(int style, QStringView text, std::vector<int>& out) = 0;
    // The size of an inline control item's control.
    virtual QSize ControlSize(int item, const TLineInfo& info) = 0;
};
