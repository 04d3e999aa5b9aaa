#pragma once
// The items of an article view's document as text, so that tests compare a rendered article as a
// whole and a failure reads as text. Header-only: the tests that use it link the document and the
// engine; a view's dump is the dump of its Document().
#include "articleview/ArticleDoc.h"
#include "engine/articles.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

// Failures print texts as text, a dump from its own line.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << "\n" << s.toStdString();
}

namespace testsupport {

// Lines joined as one text, one a line.
inline QString Lines(const QStringList& lines) {
    return lines.join(QLatin1Char('\n'));
}

// One line per item: "¶" starts a paragraph, "+" continues the line; "aN" the article style
// whose pane style the item has (else "sN", the pane style); "*" highlighted; "L/F" the left and
// first-line indents where not 0; then the text in quotes, or the sound button
// "[sound N part P dict D]" from the control's properties.
inline QString ArticleDump(const TArticleDocument& doc, const ArticleStyleTable& styles) {
    const auto styleName = [&styles](int paneStyle) {
        for (int i = 0; i < ArticleStyleCount; ++i)
            if (styles[size_t(i)].PaneStyleNo == paneStyle) return QStringLiteral("a%1").arg(i);
        return QStringLiteral("s%1").arg(paneStyle);
    };
    QStringList out;
    for (const TItem& item : doc.ItemList) {
        const TLineInfo& in = item.Info;
        QString line = in.ContinuesLine ? QStringLiteral("+") : QStringLiteral("¶");
        if (in.StyleIndex >= 0) line += QLatin1Char(' ') + styleName(in.StyleIndex);
        if (in.Highlighted) line += QStringLiteral(" *");
        if (in.Para.LeftIndent || in.Para.FirstLineIndent)
            line += QStringLiteral(" L%1/F%2").arg(in.Para.LeftIndent).arg(in.Para.FirstLineIndent);
        if (in.StyleIndex == siControl) {
            const QObject* c = in.Control.data();
            line += c ? QStringLiteral(" [sound %1 part %2 dict %3]")
                            .arg(c->property("SoundNumber").toInt())
                            .arg(c->property("PartId").toInt())
                            .arg(c->property("Dictionary").toInt())
                      : QStringLiteral(" [gone]");
        } else {
            line += QStringLiteral(" \"%1\"").arg(item.Text);
        }
        out << line;
    }
    return Lines(out);
}

} // namespace testsupport
