#pragma once
// Article markup: the escapes of the source format into the four-byte tags and 8-bit text of
// the part files.
#include "tools/zdata/source.h"

#include <QHash>
#include <QSet>
#include <functional>

namespace zdata {

// A run of article bytes, or (soundLabel > 0) a sound button whose number is known only when
// the part's sounds are made.
struct ArticlePiece {
    QByteArray bytes;
    int soundLabel = 0;
    int line = 0;
};

struct ArticleContext {
    QString file;
    QSet<int> declaredSounds; // labels of the part's "sound K" lines
    QString headword;         // for {say VOICE}
    // Registers the sound of a {say}; returns its label.
    std::function<int(const QString& voice, const QString& text, int line)> say;
};

// Compiles the lines of one article; false with the errors in `diags`.
bool compileArticle(const QVector<std::pair<int, QString>>& lines, const ArticleContext& context,
                    QVector<ArticlePiece>& out, Diagnostics& diags);

// The article bytes: sound labels become their numbers; a label missing from `numbers` drops
// its button.
QByteArray finishArticle(const QVector<ArticlePiece>& pieces, const QHash<int, int>& numbers);

// Offset of a byte sequence 1,5,1,255 or 1,6,1,255 that is not a whole tag, or -1.
qsizetype falseTranslationMark(const QByteArray& article);

} // namespace zdata
