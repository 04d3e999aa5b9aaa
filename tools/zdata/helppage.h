#pragma once
// Help pages: the plain-text help source of one interface language (data/help/<name>.txt)
// compiled into one HTML page with an anchor for every help context.
//
// Source format (UTF-8, read line by line): "# ..." is a comment; "%help" starts the page's
// settings ("title = ...", "lang = ..."); "%topic N [N...]" starts a topic shown for the help
// contexts N, whose first line is "heading = ...". A topic's text is paragraphs separated by
// blank lines; a line starting with "- " is a list item. In the text, {key K} shows a key,
// {topic N} links to topic N under its heading, and {{ is a brace.
#include "tools/zdata/source.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace zdata {

struct HelpTopic {
    QVector<int> contexts; // the first one names the topic in {topic N}
    QString heading;
    QVector<AtLine<QString>> lines; // the text lines, trimmed; "" separates paragraphs
    int line = 0;                   // of the %topic line
};

struct HelpSource {
    QString title;
    QString lang; // the page's language code, as HTML names it ("en", "az")
    QVector<HelpTopic> topics;
};

// Parses a help source; errors (with their lines) go to `diags`. Every context of HelpContexts
// must have a topic; context 1 is the first topic (the page's start and its contents).
bool parseHelpSource(const QByteArray& utf8, const QString& file, HelpSource& out, Diagnostics& diags);

// The HTML page: the title, topic 1 with the contents (a link to every other topic), then the
// other topics; every context of a topic is an anchor (HelpAnchor) at its heading.
QByteArray buildHelpPage(const HelpSource& source);

// Parses `sourcePath` and writes its page to `outputPath` whole. False when anything failed.
bool compileHelpSource(const QString& sourcePath, const QString& name, const QString& outputPath,
                       Diagnostics& diags);

} // namespace zdata
