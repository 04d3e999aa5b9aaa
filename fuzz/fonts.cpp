// Fuzz target: any bytes as a font file of "system.lib": added to the font database as an installed
// font is, then measured and painted by an article view in each face it brings.
#include "articleview/ArticleView.h"
#include "fuzzapp.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    EnsureGuiApplication();
    const int id = QFontDatabase::addApplicationFontFromData(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (id < 0) return 0;
    for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
        TViewStyle style;
        for (int i = 0; i < 2; ++i) {
            TFontInfo* info = style.GetItem(i);
            info->FontName = family;
            info->Size = i == 0 ? 12 : 30;
            info->Style = i; // plain, bold
        }
        TArticleView view;
        view.SetStyle(&style);
        view.resize(200, 120);
        view.AddParagraph(QString::fromUtf8("Əliağa şüşə İı ʃ ж \U0001F600 abc"), 0);
        view.AddTextToLine(QStringLiteral("ABC xyz 0123"), 1);
        view.LayoutAll();
        QImage image(200, 120, QImage::Format_RGB32);
        QPainter painter(&image);
        view.Paint(painter);
    }
    // All of them: fontconfig cannot forget one added font, so removing only this one would let its
    // set of application fonts grow with every input.
    QFontDatabase::removeAllApplicationFonts();
    DrainEvents();
    return 0;
}
