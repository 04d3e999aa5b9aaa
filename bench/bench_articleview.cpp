// Layout plus one paint of the article view: a 10 KB styled article and a 1 MB text.
// Run from the release build; the summary gives the time per KB of text.
#include "articleview/ArticleView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

const char* const Words[] = {"kitab",   "book",        "книга", "oxumaq",  "to read", "dəftər",
                             "maraqlı", "interesting", "ʃɪp",   "Əli",     "the",     "and",
                             "və",      "dictionary",  "lüğət", "словарь", "a",       "of"};

// Words joined by spaces until the text holds `chars` characters.
QString Prose(QRandomGenerator& random, qsizetype chars) {
    QString text;
    // The text overshoots by at most a space and one word, and the longest word ("interesting")
    // has 11 characters, so chars + 16 holds the whole text before the cut without growing the
    // buffer again.
    text.reserve(chars + 16);
    while (text.size() < chars) {
        if (!text.isEmpty()) text += u' ';
        text += QString::fromUtf8(Words[random.bounded(int(std::size(Words)))]);
    }
    // The last word is cut mid-way so the result has exactly `chars` characters, for example 160
    // for a sense body.
    text.truncate(chars);
    return text;
}

// Fills the view with numbered senses until about 10 KB of text. Each sense adds 160 + 60 + 12 =
// 232 counted characters, so the loop stops after 45 senses (44 × 232 = 10208 < 10240, 45 × 232 =
// 10440). The fixed seed makes each run lay out the same article.
void Article10K(TArticleView& view) {
    QRandomGenerator random(10);
    TParaMetrics para;
    para.ControlPadding = {3, 0, 3, 3};
    qsizetype total = 0;
    // The 12 covers the label "1. " (3), " see " (5) and "link" (4). Labels of two digits are one
    // character longer and are not counted.
    for (int sense = 1; total < 10 * 1024; ++sense) {
        para.LeftIndent = 18;
        para.FirstLineIndent = -12;
        view.SetParaMetrics(para);
        view.AppendLines(QStringLiteral("%1. ").arg(sense), 2);
        const QString body = Prose(random, 160);
        view.AppendText(body, 0);
        // Only every fourth sense (4, 8, 12, …) has its example highlighted. The
        // SetHighlight(false) after it ends the highlight before " see " is added.
        view.SetHighlight(sense % 4 == 0);
        const QString example = Prose(random, 60);
        view.AppendLines(example, 3);
        view.SetHighlight(false);
        view.AppendText(QStringLiteral(" see "), 0);
        view.AppendText(QStringLiteral("link"), 4);
        total += body.size() + example.size() + 12;
    }
}

// Paragraphs of 300 to 799 characters (bounded(500) gives 0..499) are joined by CRLF until the
// text reaches 1 MiB. The extra 1024 reserved covers the final overshoot, which is at most 801
// characters. The whole text then goes to the view in one AppendLines call.
void Text1M(TArticleView& view) {
    QRandomGenerator random(1);
    QString text;
    text.reserve(1024 * 1024 + 1024);
    while (text.size() < 1024 * 1024) {
        text += Prose(random, 300 + random.bounded(500));
        text += QLatin1String("\r\n");
    }
    view.AppendLines(text, 0);
}

// Style is declared before View, so it is built first and destroyed after View, which holds a
// pointer to it from SetStyle.
struct Fixture {
    TViewStyle Style;
    TArticleView View;
    qsizetype Chars = 0;

    explicit Fixture(void (*fill)(TArticleView&)) {
        Style.GetItem(0)->FontName = QStringLiteral("Arial");
        Style.GetItem(3)->FontName = QStringLiteral("Arial Unicode MS");
        View.SetStyle(&Style);
        View.SetVScrollVisible(true);
        View.resize(640, 480);
        View.show();
        // Showing the view and handling pending events before the fill lets the 640x480 size take
        // effect before any text is added.
        QApplication::processEvents();
        fill(View);
        // Chars is the sum of the text of every item. It is the base for the KB and per_KB
        // counters.
        for (const TItem& item : View.ItemList())
            Chars += item.Text.size();
    }
};

// Each iteration lays out the whole text again and paints once into an offscreen image the size of
// the viewport. The fill itself runs once, in the Fixture, outside the timing.
void LayoutAndPaint(benchmark::State& state, void (*fill)(TArticleView&)) {
    Fixture f(fill);
    QImage canvas(f.View.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        f.View.LayoutAll();
        QPainter painter(&canvas);
        f.View.Paint(painter);
        painter.end();
        // Reading the image bits keeps the paint from being optimised away.
        benchmark::DoNotOptimize(canvas.constBits());
    }
    const double kb = double(f.Chars) / 1024.0;
    state.counters["KB"] = kb;
    state.counters["pieces"] = double(f.View.PieceList().size());
    // Seconds per KB of text, shown with an SI prefix (u = microseconds).
    state.counters["per_KB"] =
        benchmark::Counter(kb, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(LayoutAndPaint, article_10KB, &Article10K)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LayoutAndPaint, text_1MB, &Text1M)->Unit(benchmark::kMillisecond);

// A paint alone at a scrolled position of the long text: the cost of the visible band.
void PaintScrolled(benchmark::State& state) {
    Fixture f(&Text1M);
    f.View.LayoutAll();
    // The view is scrolled to half the largest top step, so the timing covers painting the middle
    // of the text.
    f.View.SetTopStep(f.View.GetMaxTopStep() / 2);
    QImage canvas(f.View.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&canvas);
        f.View.Paint(painter);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(PaintScrolled)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform is used unless the caller already chose one, so the benchmark runs
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Unknown flags end the run with exit code 1 instead of being ignored.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
