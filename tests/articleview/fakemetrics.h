#pragma once
// Fixed metrics for layout tests: every character of a style has the same advance, and
// ascent, descent and external leading differ per style, so positions are exact numbers.
#include "articleview/ArticleDoc.h"
#include "articleview/ViewMetrics.h"

#include <map>

struct FakeStyle {
    int Advance;
    int Ascent;
    int Descent;
    int Leading;
};

class FakeMetrics : public TViewMetrics {
public:
    // Style 0: 10 px per character, ascent 8, descent 3, leading 1.
    // Style 1: 14 px, ascent 12, descent 4, leading 2 (a larger font).
    // Styles 2 to 5: as style 0 (4 and 5 are the jump styles).
    std::vector<FakeStyle> Styles{{10, 8, 3, 1}, {14, 12, 4, 2}, {10, 8, 3, 1},
                                  {10, 8, 3, 1}, {10, 8, 3, 1},  {10, 8, 3, 1}};
    std::map<int, QSize> Controls; // by item number; 19 x 19 when not listed
    // Advances of single characters that differ from the style's, any style.
    std::map<char16_t, int> Wide;

    int StyleCount() override { return int(Styles.size()); }
    TFontMetricsInfo GetFontMetrics(int style) override {
        const FakeStyle& s = Styles.at(size_t(style));
        return {s.Ascent, s.Descent, s.Leading};
    }
    void CharAdvances(int style, QStringView text, std::vector<int>& out) override {
        out.assign(size_t(text.size()), Styles.at(size_t(style)).Advance);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const auto it = Wide.find(text[i].unicode());
            if (it != Wide.end()) out[size_t(i)] = it->second;
        }
    }
    QSize ControlSize(int item, const TLineInfo&) override {
        const auto it = Controls.find(item);
        return it == Controls.end() ? QSize(19, 19) : it->second;
    }
};

// A document laid out at a width with the fake metrics.
struct FakeDoc {
    TArticleDocument Doc;
    FakeMetrics Metrics;
    int LeftMargin = 5;

    bool Layout(int width) {
        Doc.LayoutWidth = width;
        return Doc.LayoutPieces(Metrics, LeftMargin);
    }
    const TDrawLineInfo& Piece(int i) const { return Doc.PieceList.at(size_t(i)); }
    QString Text(int i) const { return Doc.PieceText(i).toString(); }
    int Pieces() const { return Doc.PieceCount(); }
};
