/*
 * Serves the layout's measurements and painting's fonts from one cache indexed by style number.
 * Get builds each entry from the style's font info: a QFont from MakeFont, fractional metrics,
 * integer ascent, descent and leading, and advance pages that fill as characters are met. Get
 * rebuilds an entry when the font name, size, style bits or charset differ from what it was built
 * with. SetStyle drops the whole cache when the style object changes. A number that Find does not
 * resolve yields zeros or the default font.
 */
#include "articleview/StyleMetrics.h"

#include "articleview/ArticleDoc.h"
#include "articleview/ViewFonts.h"
#include "articleview/ViewStyle.h"

#include <QFontMetrics>
#include <QWidget>

QWidget* ControlWidget(const TLineInfo& info) {
    return info.StyleIndex == siControl ? qobject_cast<QWidget*>(info.Control.data()) : nullptr;
}

QString DisplayText(QStringView text) {
    QString result = text.toString();
    // Units are replaced one for one, so length and indices match the source text, and
    // CharAdvances maps control units to a space in the same way.
    for (QChar& c : result)
        if (c.unicode() < 0x20) c = u' ';
    return result;
}

void TStyleMetrics::SetStyle(TViewStyle* style) {
    if (FStyle == style) return;
    FStyle = style;
    Cache.clear();
}

int TStyleMetrics::StyleCount() {
    return FStyle ? FStyle->TextStyles().Count() : 0;
}

TStyleMetrics::Entry* TStyleMetrics::Get(int style) {
    if (!FStyle) return nullptr;
    const TFontInfo* info = FStyle->TextStyles().Find(style);
    if (!info) return nullptr;
    if (size_t(style) >= Cache.size()) Cache.resize(size_t(style) + 1);
    std::unique_ptr<Entry>& slot = Cache[size_t(style)];
    if (!slot) slot = std::make_unique<Entry>();
    Entry& e = *slot;
    // An entry is reused only while all four attributes it was built from still match the style.
    if (e.Valid && e.FontName == info->FontName && e.Size == info->Size && e.Style == info->Style &&
        e.CharSet == info->CharSet)
        return &e;
    e.FontName = info->FontName;
    e.Size = info->Size;
    e.Style = info->Style;
    e.CharSet = info->CharSet;
    e.Font = MakeFont(*info);
    e.Metrics = std::make_unique<QFontMetricsF>(e.Font);
    const QFontMetrics whole(e.Font);
    // Ascent and descent come from integer metrics, and a negative leading counts as 0.
    e.Info = {whole.ascent(), whole.descent(), whole.leading() > 0 ? whole.leading() : 0};
    // Advances measured with the previous font are discarded, and pages are made again on use.
    for (auto& page : e.Advances)
        page.reset();
    e.Valid = true;
    return &e;
}

TFontMetricsInfo TStyleMetrics::GetFontMetrics(int style) {
    Entry* e = Get(style);
    return e ? e->Info : TFontMetricsInfo{};
}

void TStyleMetrics::CharAdvances(int style, QStringView text, std::vector<int>& out) {
    out.assign(size_t(text.size()), 0);
    Entry* e = Get(style);
    if (!e) return;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The pair is measured as one string and not cached. Its second unit keeps the 0 from
        // assign, so the sum of the advances is still the text's width.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // The pair is one character: its width goes to the first unit.
            out[size_t(i)] = qRound(e->Metrics->horizontalAdvance(text.mid(i, 2).toString()));
            ++i;
            continue;
        }
        const char16_t u = c.unicode() < 0x20 ? u' ' : c.unicode();
        // The high byte picks a page of 256 and the low byte a slot: U+0431 goes to page 4, slot
        // 0x31. A new page is filled with -1, which means not yet measured.
        auto& page = e->Advances[u >> 8];
        if (!page) {
            page = std::make_unique<std::array<std::int16_t, 256>>();
            page->fill(-1);
        }
        std::int16_t& cached = (*page)[u & 0xFF];
        if (cached < 0)
            cached = std::int16_t(qBound(0, qRound(e->Metrics->horizontalAdvance(QChar(u))), 32767));
        out[size_t(i)] = cached;
    }
}

QSize TStyleMetrics::ControlSize(int, const TLineInfo& info) {
    // The item number is not used; the size is the widget's present size.
    const QWidget* control = ControlWidget(info);
    return control ? control->size() : QSize(0, 0);
}

QFont TStyleMetrics::Font(int style) {
    Entry* e = Get(style);
    // Without a resolvable style, the font comes from a default TFontInfo.
    return e ? e->Font : MakeFont(TFontInfo());
}
