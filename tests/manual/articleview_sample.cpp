// Fills an article view with a styled sample article and saves a screenshot of it.
//
//   QT_QPA_PLATFORM=offscreen articleview_sample [OUTPUT.png]
//
// The view is shown at 520 x 380 with a selection, a highlighted search hit, a hovered
// jump and two pronunciation buttons, so the rendering can be checked by eye.
#include "articleview/ArticleView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <cstdio>

namespace {

// Style item numbers as the view uses them; 5 is not set here, and 6 and 7 exist only after the
// AppendTextStyle calls below.
enum SampleStyle { Plain = 0, Headword = 1, Sense = 2, Example = 3, Link = 4, Transcription = 6, Note = 7 };

// Writes through the pointer GetItem returns, so the change lands in the style object itself.
void SetStyle(TViewStyle& style, int number, const char* face, int size, TColor color, TFontStyles bits) {
    TFontInfo* info = style.GetItem(number);
    info->FontName = QString::fromLatin1(face);
    info->Size = size;
    info->Color = color;
    info->Style = bits;
}

QToolButton* SoundButton(QWidget* parent) {
    // The parent widget takes ownership of the button, so it is never deleted by hand.
    auto* button = new QToolButton(parent);
    button->setIcon(button->style()->standardIcon(QStyle::SP_MediaVolume));
    button->setIconSize(QSize(13, 13));
    button->setAutoRaise(true);
    button->resize(19, 19);
    return button;
}

// A light paper texture for the tiled background.
QPixmap Paper() {
    // The 8 x 8 tile is filled pale, and two slightly darker points give it its grain.
    QPixmap tile(8, 8);
    tile.fill(QColor(0xFD, 0xFB, 0xF4));
    QPainter p(&tile);
    p.setPen(QColor(0xF5, 0xF1, 0xE4));
    p.drawPoint(1, 2);
    p.drawPoint(5, 6);
    return tile;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("articleview.png");

    TViewStyle style;
    SetStyle(style, Plain, "Arial", 10, clWindowText, 0);
    SetStyle(style, Headword, "Arial", 14, clNavy, fsBold);
    SetStyle(style, Sense, "Arial", 10, clMaroon, fsBold);
    SetStyle(style, Example, "Arial", 10, TColor(0x505050), fsItalic);
    SetStyle(style, Link, "Arial", 10, clGreen, fsUnderline);
    // Must come before the SetStyle for 6, which only fills an item that already exists; the same
    // holds for 7.
    style.AppendTextStyle(); // 6: transcription
    SetStyle(style, Transcription, "Arial Unicode MS", 10, TColor(0x805000), 0);
    style.AppendTextStyle(); // 7: notes
    SetStyle(style, Note, "MS Sans Serif", 8, TColor(0x707070), 0);
    style.HoverColor = clRed;
    style.GrayedColor = TColor(0x80FFFF);
    style.GrayedTextColor = clBlack;

    // The view keeps a pointer to the style, which is declared before the view and so is destroyed
    // after it.
    TArticleView view;
    view.SetStyle(&style);
    view.SetVScrollVisible(true);
    view.RightMargin = 8;
    const QPixmap paper = Paper();
    view.SetBackgroundBitmap(&paper);
    view.SetBackgroundStyle(bsTiledAndScrolled);
    view.resize(520, 380);
    view.show();

    TParaMetrics para;
    // The padding set here goes around the sound buttons inserted in the headword lines.
    para.ControlPadding = {3, 0, 3, 3};
    para.ParaSpacing = 4;
    view.SetParaMetrics(para);
    view.AppendText(QString::fromUtf8("kitab"), Headword);
    view.InsertControlItem(SoundButton(&view), false, false);
    view.AppendText(QString::fromUtf8(" [kiˈtɑb]"), Transcription);
    view.AppendText(QString::fromUtf8("  isim"), Note);

    para.LeftIndent = 18;
    // With LeftIndent 18 and FirstLineIndent -12, a paragraph's first line starts at 6, so the
    // number "1. " sits left of the wrapped lines.
    para.FirstLineIndent = -12;
    view.SetParaMetrics(para);
    view.AppendLines(QString::fromUtf8("1. "), Sense);
    view.AppendText(
        QString::fromUtf8("book; a written or printed work consisting of pages glued or sewn together "
                          "along one side and bound in covers"),
        Plain);
    view.AppendLines(QString::fromUtf8("maraqlı "), Example);
    // The highlight is on only for "kitab", which shows as the search hit in the example.
    view.SetHighlight(true);
    view.AppendText(QString::fromUtf8("kitab"), Example);
    view.SetHighlight(false);
    view.AppendText(QString::fromUtf8(" oxumaq — to read an interesting book"), Example);
    view.AppendLines(QString::fromUtf8("2. "), Sense);
    view.AppendText(QString::fromUtf8("книга; сборник, том — Əhməd kitabı rəfə qoydu."), Plain);
    view.AppendLines(QString::fromUtf8("3. "), Sense);
    view.AppendText(QString::fromUtf8("see also: "), Plain);
    view.AppendText(QString::fromUtf8("kitabxana"), Link);
    view.AppendText(QString::fromUtf8(", "), Plain);
    view.AppendText(QString::fromUtf8("kitabça"), Link);

    // Back to the defaults, with no indent, but the button padding is set again for the second
    // headword.
    para = TParaMetrics{};
    para.ControlPadding = {3, 0, 3, 3};
    view.SetParaMetrics(para);
    view.AddRuleLine();
    view.AddCentredParagraph(QString::fromUtf8("Azərbaycan — English — Русский"), Note);
    view.AppendLines(QString::fromUtf8("book"), Headword);
    view.InsertControlItem(SoundButton(&view), false, false);
    view.AppendText(QString::fromUtf8(" [bʊk]"), Transcription);
    view.AppendLines(QString::fromUtf8("kitab, dəftər; (theatre) libretto"), Plain);

    // A failed layout is only reported; the screenshot is still taken.
    if (!view.LayoutAll()) std::fprintf(stderr, "layout stopped at an unknown style\n");
    // Handles the pending show and layout events before the synthetic mouse events are sent.
    app.processEvents();

    // A selection from "printed" to "pages" and the pointer over the first jump.
    const auto& pieces = view.PieceList();
    for (int i = 0; i < int(pieces.size()); ++i) {
        const QString text = view.Document().PieceText(i).toString();
        const int at = text.indexOf(QLatin1String("printed"));
        if (at < 0) continue;
        // x is the piece's left edge plus the Plain width of the text before "printed", plus 1 so
        // the press falls inside its first letter; y is 3 px below the piece's top.
        const int x = pieces[size_t(i)].Left + view.TextWidthW(Plain, QStringView(text).left(at)) + 1;
        const int y = pieces[size_t(i)].Top + 3;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y),
                          view.viewport()->mapToGlobal(QPointF(x, y)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &press);
        // The release goes 20 px to the left and one piece height plus 2 px down, which ends the
        // drag on the next line.
        const QPointF end(x - 20, y + pieces[size_t(i)].Height + 2); // into the next line
        QMouseEvent release(QEvent::MouseButtonRelease, end, view.viewport()->mapToGlobal(end),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &release);
        break;
    }
    // Moving the pointer over the first jump shows the hover colour in the screenshot.
    if (!view.JumpList().empty()) {
        const TJumpInfo& jump = view.JumpList().front();
        const QPointF at(jump.Left + 3, jump.Top + 3);
        QMouseEvent move(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
    }
    // Handles the repaints caused by the selection and the hover before the widget is grabbed.
    app.processEvents();

    // grab renders the widget into a pixmap; save picks the image format from the file name's
    // extension and fails with an exit code of 1.
    if (!view.grab().save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    // The piece count and the selected text are printed so that the run can be checked without
    // opening the image.
    std::printf("%s: %d pieces, selected \"%s\"\n", qPrintable(output), int(pieces.size()),
                qPrintable(view.SelectedText()));
    return 0;
}
