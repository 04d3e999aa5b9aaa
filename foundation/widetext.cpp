/*
 * Normalises typed and pasted text: WideTrim strips blank and control code units at both ends, and
 * PasteText keeps only the first line of clipboard text.
 */
#include "foundation/widetext.h"

#include <QRegularExpression>

QString WideTrim(const QString& text) {
    auto blank = [](QChar c) {
        return c.unicode() <= 0x20 || c.isSpace() || c.category() == QChar::Other_Control;
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString PasteText(const QString& clipboard) {
    // The cut to 999 comes first, so a line break after that point is never searched for.
    QString text = clipboard.left(999);
    const qsizetype cut = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    if (cut >= 0) text.truncate(cut);
    return text;
}
