/*
 * Compiles a help source text into one HTML page. parseHelpSource reads %help settings and %topic
 * sections, each with its help contexts, heading and text lines. It reports every problem to
 * diagnostics and renders each line once to check its escapes. buildHelpPage then writes each
 * topic as a section anchored by its contexts, with a contents list after the first topic. It
 * assumes a source that parsed without errors, as compileHelpSource ensures by stopping at the
 * first failing step.
 */
#include "tools/zdata/helppage.h"

#include "foundation/helpfiles.h"
#include "tools/zdata/sections.h"

#include <QMap>
#include <QRegularExpression>

namespace zdata {

namespace {

using TopicIndex = QMap<int, const HelpTopic*>; // every context of every topic

// The pointers point into source.topics and stay valid only while that list is unchanged. A
// context listed twice maps to the later topic, since insert replaces.
TopicIndex indexTopics(const HelpSource& source) {
    TopicIndex index;
    for (const HelpTopic& t : source.topics)
        for (int c : t.contexts)
            index.insert(c, &t);
    return index;
}

// One line of topic text as HTML; false with `error` on an unknown escape or topic.
bool renderInline(const QString& text, const TopicIndex& topics, QString& html, QString& error) {
    // Matches "{key X}" or "{topic N}" at the current position; the argument may hold no braces.
    static const QRegularExpression escape(QStringLiteral("^\\{(key|topic) ([^{}]+)\\}"));
    html.clear();
    QString plain;
    // Only plain text passes through toHtmlEscaped; generated markup is added after a flush, so it
    // is never escaped.
    auto flush = [&] {
        html += plain.toHtmlEscaped();
        plain.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('{')) {
            plain += text[i];
            continue;
        }
        // "{{" gives one literal brace; a lone "}" is ordinary text.
        if (text.mid(i, 2) == QLatin1String("{{")) {
            plain += QLatin1Char('{');
            ++i;
            continue;
        }
        const QRegularExpressionMatch m = escape.match(QStringView(text).mid(i));
        if (!m.hasMatch()) {
            // Quotes up to 12 characters from the brace to show where the escape is.
            error = QStringLiteral("unknown escape at \"%1\" (write {{ for a brace)").arg(text.mid(i, 12));
            return false;
        }
        flush();
        const QString argument = m.captured(2).trimmed();
        if (m.captured(1) == QLatin1String("key")) {
            html += QStringLiteral("<kbd>%1</kbd>").arg(argument.toHtmlEscaped());
        } else {
            bool ok = false;
            const int context = argument.toInt(&ok);
            if (!ok || !topics.contains(context)) {
                error = QStringLiteral("{topic %1}: no topic has that help context").arg(argument);
                return false;
            }
            // The link always points to the topic's first context, even when the escape named
            // another; for example, {topic 7} for a topic with contexts 5 and 7 links to
            // HelpAnchor(5). The link text is the topic heading.
            html += QStringLiteral("<a href=\"#%1\">%2</a>")
                        .arg(HelpAnchor(topics[context]->contexts.front()),
                             topics[context]->heading.toHtmlEscaped());
        }
        // Skips the rest of the escape; the -1 makes up for the loop's own ++i.
        i += m.capturedLength(0) - 1;
    }
    flush();
    return true;
}

// Precondition: parseHelpSource has already passed every line, so the error is not examined.
QString renderChecked(const QString& text, const TopicIndex& topics) {
    QString html, error;
    renderInline(text, topics, html, error); // the parser has checked every line
    return html;
}

} // namespace

// Success is judged by whether diagnostics grew, so every problem anywhere fails the parse. Lines
// are still read to the end so that all problems are reported at once.
bool parseHelpSource(const QByteArray& utf8, const QString& file, HelpSource& out, Diagnostics& diags) {
    out = HelpSource{};
    const qsizetype before = diags.size();
    QString text;
    if (!decodeUtf8(utf8, file, text, diags)) return false;
    // "%topic" followed by one or more numbers of up to five digits, such as "%topic 1 12"; it is
    // matched against the trimmed line.
    static const QRegularExpression topicLine(QStringLiteral("^%topic((?: +\\d{1,5})+)$"));
    static const QRegularExpression setting(QStringLiteral("^([a-z]+) *= *(.*)$"));
    enum class In { Nothing, Help, Topic } in = In::Nothing;
    QMap<int, int> contextLines;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 1; n <= lines.size(); ++n) {
        QString raw = lines[n - 1];
        if (raw.endsWith(QLatin1Char('\r'))) raw.chop(1);
        const QString t = raw.trimmed();
        auto error = [&](const QString& m) { diags.append({file, n, m}); };
        // Comment lines are skipped in every state, including inside topic text.
        if (t.startsWith(QLatin1Char('#'))) continue;
        // "%help" may appear anywhere and switches the following lines back to page settings.
        if (t == QLatin1String("%help")) {
            in = In::Help;
            continue;
        }
        if (const QRegularExpressionMatch m = topicLine.match(t); m.hasMatch()) {
            HelpTopic topic;
            topic.line = n;
            for (const QString& c : m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const int context = c.toInt();
                // Five digits allow up to 99999, so the range is checked separately. A rejected
                // context is still appended, so the topic keeps its place while the parse fails.
                if (context < 1 || context > 65535)
                    error(QStringLiteral("help context %1 is not 1 to 65535").arg(c));
                else if (contextLines.contains(context))
                    error(QStringLiteral("help context %1 has a topic on line %2 already")
                              .arg(context)
                              .arg(contextLines[context]));
                else
                    contextLines.insert(context, n);
                topic.contexts.append(context);
            }
            out.topics.append(topic);
            in = In::Topic;
            continue;
        }
        if (t.startsWith(QLatin1Char('%'))) {
            error(QStringLiteral("unknown section \"%1\" (expected %help or %topic N...)").arg(t));
            continue;
        }
        // Only title and lang are allowed; the value is the rest of the line, and a repeated
        // setting overwrites the earlier one.
        if (in == In::Help) {
            if (t.isEmpty()) continue;
            const QRegularExpressionMatch m = setting.match(t);
            if (m.hasMatch() && m.captured(1) == QLatin1String("title"))
                out.title = m.captured(2);
            else if (m.hasMatch() && m.captured(1) == QLatin1String("lang"))
                out.lang = m.captured(2);
            else
                error(QStringLiteral("expected \"title = ...\" or \"lang = ...\""));
            continue;
        }
        if (in == In::Nothing) {
            if (!t.isEmpty()) error(QStringLiteral("text before the first %topic"));
            continue;
        }
        // The Topic state is entered only after a topic is appended, so the list is not empty
        // here.
        HelpTopic& topic = out.topics.last();
        // Until a heading is set, every non-blank line must be "heading = ..." with a non-empty
        // value; anything else is reported and the next line is tried again as the heading.
        if (topic.heading.isEmpty()) {
            if (t.isEmpty()) continue;
            const QRegularExpressionMatch m = setting.match(t);
            if (m.hasMatch() && m.captured(1) == QLatin1String("heading") && !m.captured(2).isEmpty())
                topic.heading = m.captured(2);
            else
                error(QStringLiteral("a topic starts with \"heading = ...\""));
            continue;
        }
        // Blank lines at the start of a topic are dropped and runs of blank lines shrink to one,
        // which later separates paragraphs.
        if (t.isEmpty() && (topic.lines.isEmpty() || topic.lines.last().value.isEmpty())) continue;
        topic.lines.append({t, n});
    }
    // Blank lines at the end of a topic would otherwise close an empty paragraph.
    for (HelpTopic& topic : out.topics)
        while (!topic.lines.isEmpty() && topic.lines.last().value.isEmpty())
            topic.lines.removeLast();

    if (out.title.isEmpty()) diags.append({file, 0, QStringLiteral("the page has no \"title = ...\"")});
    if (out.lang.isEmpty()) diags.append({file, 0, QStringLiteral("the page has no \"lang = ...\"")});
    if (!out.topics.isEmpty() && out.topics.front().contexts.value(0) != 1)
        diags.append({file, 0, QStringLiteral("the first topic is help context 1, the contents")});
    // Each context in HelpContexts must belong to some topic.
    for (int context : HelpContexts)
        if (!contextLines.contains(context))
            diags.append({file, 0, QStringLiteral("no topic for help context %1").arg(context)});

    // Every escape of every text line, with the line it stands on.
    const TopicIndex topics = indexTopics(out);
    for (const HelpTopic& topic : out.topics) {
        for (const AtLine<QString>& line : topic.lines) {
            QString html, error;
            if (!renderInline(line.value, topics, html, error)) diags.append({file, line.line, error});
        }
        if (topic.heading.isEmpty())
            diags.append({file, topic.line, QStringLiteral("the topic has no heading")});
    }
    return diags.size() == before;
}

// Each topic becomes a section whose id is its first context. Every further context becomes an
// empty anchor before the heading, so links to any context land on it.
QByteArray buildHelpPage(const HelpSource& source) {
    const TopicIndex topics = indexTopics(source);
    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"%1\">\n<head>\n<meta charset=\"utf-8\">\n")
                .arg(source.lang.toHtmlEscaped());
    html += QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
    html += QStringLiteral("<title>%1</title>\n").arg(source.title.toHtmlEscaped());
    html += QStringLiteral(
        "<style>\n"
        "body { font-family: \"DejaVu Sans\", Arial, sans-serif; max-width: 46em; margin: 1.5em auto;\n"
        "       padding: 0 1em; line-height: 1.45; color: #1a1a1a; background: #fffdf6; }\n"
        "h1 { color: #000080; font-size: 1.6em; border-bottom: 2px solid #000080; padding-bottom: .2em; }\n"
        "h2 { color: #800000; font-size: 1.2em; margin-top: 1.6em; padding: .1em .3em; }\n"
        "section:target > h2, .anchor:target + h2 { background: #fff0a8; }\n"
        "kbd { border: 1px solid #9a9a9a; border-radius: 3px; padding: 0 .3em; background: #f2f2f2;\n"
        "      font-family: inherit; font-size: .9em; white-space: nowrap; }\n"
        "nav ul { columns: 2; }\n"
        "body::after { content: \"\"; display: block; height: 70vh; }\n" // the last topic can reach the top
        "a { color: #1f4ea8; }\n"
        "</style>\n</head>\n<body>\n");
    html += QStringLiteral("<h1>%1</h1>\n").arg(source.title.toHtmlEscaped());
    bool first = true;
    for (const HelpTopic& topic : source.topics) {
        html += QStringLiteral("<section id=\"%1\">\n").arg(HelpAnchor(topic.contexts.front()));
        for (qsizetype i = 1; i < topic.contexts.size(); ++i)
            html += QStringLiteral("<a class=\"anchor\" id=\"%1\"></a>\n").arg(HelpAnchor(topic.contexts[i]));
        html += QStringLiteral("<h2>%1</h2>\n").arg(topic.heading.toHtmlEscaped());
        // Paragraphs of joined lines, and lists of "- " lines.
        QString paragraph;
        bool inList = false;
        auto endParagraph = [&] {
            if (!paragraph.isEmpty()) html += QStringLiteral("<p>%1</p>\n").arg(paragraph);
            paragraph.clear();
        };
        auto endList = [&] {
            if (inList) html += QStringLiteral("</ul>\n");
            inList = false;
        };
        for (const AtLine<QString>& at : topic.lines) {
            const QString& line = at.value;
            if (line.isEmpty()) {
                endParagraph();
                endList();
            } else if (line.startsWith(QLatin1String("- "))) {
                endParagraph();
                if (!inList) html += QStringLiteral("<ul>\n");
                inList = true;
                html += QStringLiteral("<li>%1</li>\n").arg(renderChecked(line.mid(2).trimmed(), topics));
            } else {
                endList();
                if (!paragraph.isEmpty()) paragraph += QLatin1Char(' ');
                paragraph += renderChecked(line, topics);
            }
        }
        endParagraph();
        endList();
        // Only the first topic, the contents, is followed by the list of links.
        if (first) {
            // The contents: every other topic.
            html += QStringLiteral("<nav>\n<ul>\n");
            // Topics are compared by address to leave out the current one.
            for (const HelpTopic& other : source.topics)
                if (&other != &topic)
                    html += QStringLiteral("<li><a href=\"#%1\">%2</a></li>\n")
                                .arg(HelpAnchor(other.contexts.front()), other.heading.toHtmlEscaped());
            html += QStringLiteral("</ul>\n</nav>\n");
            first = false;
        }
        html += QStringLiteral("</section>\n");
    }
    html += QStringLiteral("</body>\n</html>\n");
    // Encoded as UTF-8 to match the page's charset declaration.
    return html.toUtf8();
}

bool compileHelpSource(const QString& sourcePath, const QString& name, const QString& outputPath,
                       Diagnostics& diags) {
    QByteArray utf8;
    HelpSource source;
    // The steps short-circuit: nothing is parsed if reading fails, and nothing is saved if parsing
    // reports any problem.
    return readFile(sourcePath, utf8, diags) && parseHelpSource(utf8, name, source, diags) &&
           saveFile(outputPath, buildHelpPage(source), diags);
}

} // namespace zdata
