/*
 * Turns article lines written with {...} escapes into the bytes of a part file. Text becomes 8-bit
 * characters in the article's code page, and everything else becomes four-byte tags built by
 * MakeTag. compileArticle feeds the lines in order through one LineCompiler, which tracks the
 * current code page, whether a style tag has opened the article and whether {tr} or {hl} spans are
 * open. It emits ArticlePiece runs, with each sound button as its own piece that carries a label.
 * finishArticle later joins the pieces and replaces each label with its sound number.
 * falseTranslationMark finds translation-tag byte patterns that do not begin at a real tag.
 */
#include "tools/zdata/markup.h"

#include "tools/zdata/encode.h"

#include <QRegularExpression>

namespace zdata {

namespace {

// One instance per article: its state carries across lines, and errors accumulate instead of
// stopping the compile.
class LineCompiler {
public:
    LineCompiler(const ArticleContext& c, QVector<ArticlePiece>& out, Diagnostics& diags)
        : c_(c), out_(out), diags_(diags) {}

    // "{{" writes one literal brace, a lone "}" is plain text and "{...}" is an escape. Example:
    // "a{{b{s5}" yields a, {, b, then the style tag. A "{" with no "}" later on the line is
    // reported, and the rest of that line is dropped.
    void compile(int line, const QString& text) {
        line_ = line;
        // The line break between lines goes through bytes(), so it joins the previous text run and
        // needs no style check.
        if (!first_) bytes(QByteArrayLiteral("\r\n"));
        first_ = false;
        for (qsizetype i = 0; i < text.size();) {
            const QChar ch = text[i];
            if (ch != QLatin1Char('{')) {
                character(ch, i);
                ++i;
                continue;
            }
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('{')) {
                character(ch, i);
                i += 2;
                continue;
            }
            const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
            if (close < 0) {
                error(QStringLiteral("\"{\" without \"}\" at column %1 (write {{ for a brace)").arg(i + 1));
                return;
            }
            escape(text.mid(i + 1, close - i - 1), i);
            i = close + 1;
        }
    }

    // "empty article" is reported only when nothing else was, because needStyle already marks the
    // article styled after its own message.
    bool finish() {
        if (inTranslation_) error(QStringLiteral("{tr} is not closed by {/tr}"));
        if (inHighlight_) error(QStringLiteral("{hl} is not closed by {/hl}"));
        if (!styled_ && ok_) error(QStringLiteral("empty article"));
        return ok_;
    }

private:
    void error(const QString& message) {
        diags_.append({c_.file, line_, message});
        ok_ = false;
    }

    // Appends to the last piece only when that piece is text. After a sound button a new piece
    // starts, recording the line where that run begins.
    void bytes(const QByteArray& b) {
        if (!out_.isEmpty() && out_.last().soundLabel == 0)
            out_.last().bytes += b;
        else
            out_.append({b, 0, line_});
    }

    // Before a style tag, any text, tag or button is an error. It is reported once, then styled_
    // is set so the rest of the article does not repeat it.
    bool needStyle(const QString& what) {
        if (styled_) return true;
        error(QStringLiteral("the article must start with a style tag such as {s5}, not %1").arg(what));
        styled_ = true; // one message per article
        return false;
    }

    // Kind 1 with an argument of 0..20 is a style tag: it may open the article and switches the
    // code page used for the characters after it. Any other tag, including {tag 1 21 0}, needs a
    // style first and is dropped without one.
    void tag(std::uint8_t kind, std::uint8_t a, std::uint8_t b, const QString& what) {
        if (kind == 1 && a <= 20) {
            styled_ = true;
            codePage_ = articleTextCodePage(a);
        } else if (!needStyle(what)) {
            return;
        }
        bytes(MakeTag(kind, a, b));
    }

    // Tab is the only control character allowed. U+0001 is refused because byte 1 begins a tag. A
    // character the code page cannot encode becomes a kind-4 tag with the low byte then the high
    // byte: U+4E2D gives MakeTag(4, 0x2D, 0x4E).
    void character(QChar ch, qsizetype column) {
        if (!needStyle(QStringLiteral("text"))) return;
        const char16_t u = ch.unicode();
        if (u == 1)
            return error(
                QStringLiteral("character U+0001 at column %1: it would start a tag").arg(column + 1));
        if (u < 0x20 && u != '\t')
            return error(
                QStringLiteral("control character %1 at column %2").arg(describeChar(ch)).arg(column + 1));
        const int b = TextEncoder::forCodePage(codePage_).byteOf(u);
        if (b >= 0)
            bytes(QByteArray(1, char(b)));
        else
            bytes(MakeTag(4, std::uint8_t(u & 0xFF), std::uint8_t(u >> 8)));
    }

    // A "0x" prefix reads hexadecimal, otherwise decimal, and the value must lie in lo..hi
    // inclusive: "0x14" gives 20 and passes 0..20.
    static bool number(const QString& s, int lo, int hi, int& v) {
        bool ok = false;
        v = s.startsWith(QLatin1String("0x")) ? s.mid(2).toInt(&ok, 16) : s.toInt(&ok, 10);
        return ok && v >= lo && v <= hi;
    }

    // The order of the tests matters. The style pattern takes "s5", "s 5" or "s 0x0A", and "snd"
    // and "say" are excluded from it. Without that exclusion, a bare "{snd}" or "{say}" would read
    // as style "nd" or "ay" and get the style message instead of its own.
    void escape(const QString& body, qsizetype column) {
        const QString what = QLatin1Char('{') + body + QLatin1Char('}');
        static const QRegularExpression styleRe(QStringLiteral("^s\\s*(\\S+)$"));
        const QStringList w = body.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString head = w.value(0);
        int v = 0;
        // "{}" emits nothing and reports nothing.
        if (body.isEmpty()) return;
        if (const auto m = styleRe.match(body);
            m.hasMatch() && head != QLatin1String("snd") && head != QLatin1String("say")) {
            if (!number(m.captured(1), 0, 20, v))
                return error(QStringLiteral("%1: a style is 0..20").arg(what));
            return tag(1, std::uint8_t(v), 255, what);
        }
        if (head == QLatin1String("lvl")) {
            if (w.size() != 2 || !number(w[1], 0, 20, v))
                return error(QStringLiteral("%1: a level is 0..20").arg(what));
            return tag(2, std::uint8_t(v), 0, what);
        }
        // Needs exactly four hex digits: "{u 00e9}" gives tag(4, 0xE9, 0x00), the same form
        // character() uses for text outside the code page.
        if (head == QLatin1String("u")) {
            bool ok = false;
            const uint u = w.value(1).toUInt(&ok, 16);
            if (w.size() != 2 || w[1].size() != 4 || !ok)
                return error(QStringLiteral("%1: {u XXXX} takes four hexadecimal digits").arg(what));
            return tag(4, std::uint8_t(u & 0xFF), std::uint8_t(u >> 8), what);
        }
        // {tr} and {hl} spans cannot nest; their opening and closing tags are kinds 5/6 and 7/8,
        // and finish reports any span still open.
        if (body == QLatin1String("tr")) {
            if (inTranslation_) return error(QStringLiteral("{tr} inside {tr}"));
            inTranslation_ = true;
            return tag(5, 1, 255, what);
        }
        if (body == QLatin1String("/tr")) {
            if (!inTranslation_) return error(QStringLiteral("{/tr} without {tr}"));
            inTranslation_ = false;
            return tag(6, 1, 255, what);
        }
        if (body == QLatin1String("hl")) {
            if (inHighlight_) return error(QStringLiteral("{hl} inside {hl}"));
            inHighlight_ = true;
            return tag(7, 1, 255, what);
        }
        if (body == QLatin1String("/hl")) {
            if (!inHighlight_) return error(QStringLiteral("{/hl} without {hl}"));
            inHighlight_ = false;
            return tag(8, 1, 255, what);
        }
        // The label must be one the part declared with a "sound K" line; the button's number is
        // filled in later by finishArticle.
        if (head == QLatin1String("snd")) {
            if (w.size() != 2 || !number(w[1], 1, 65535, v))
                return error(QStringLiteral("%1: a sound label is 1..65535").arg(what));
            if (!c_.declaredSounds.contains(v))
                return error(QStringLiteral("%1: the part has no \"sound %2\"").arg(what).arg(v));
            return soundButton(v, what);
        }
        // "{say en}" speaks the headword without its marker, and "{say en:hello}" speaks "hello".
        // The voice is the text before the first colon. The label comes from the context's say
        // callback, so the button is rejected when no callback is set.
        if (head == QLatin1String("say")) {
            const QString arg = body.mid(3).trimmed();
            const qsizetype colon = arg.indexOf(QLatin1Char(':'));
            const QString voice = colon < 0 ? arg : arg.left(colon);
            const QString text =
                colon < 0 ? headwordWithoutMarker(c_.headword) : arg.mid(colon + 1).trimmed();
            if (voice.isEmpty() || text.isEmpty())
                return error(QStringLiteral("%1: write {say VOICE} or {say VOICE:TEXT}").arg(what));
            if (!c_.say) return error(QStringLiteral("%1: no sounds here").arg(what));
            return soundButton(c_.say(voice, text, line_), what);
        }
        // Writes a raw tag of any kind; kind 1 with A at most 20 acts as a style tag through
        // tag().
        if (head == QLatin1String("tag")) {
            int k = 0, a = 0, b = 0;
            if (w.size() != 4 || !number(w[1], 0, 255, k) || !number(w[2], 0, 255, a) ||
                !number(w[3], 0, 255, b))
                return error(QStringLiteral("%1: {tag K A B} takes three bytes 0..255").arg(what));
            return tag(std::uint8_t(k), std::uint8_t(a), std::uint8_t(b), what);
        }
        error(QStringLiteral("unknown escape %1 at column %2").arg(what).arg(column + 1));
    }

    // A button is its own piece with empty bytes, so text that follows starts a new piece in
    // bytes().
    void soundButton(int label, const QString& what) {
        if (!needStyle(what)) return;
        out_.append({QByteArray(), label, line_});
    }

    const ArticleContext& c_;
    QVector<ArticlePiece>& out_;
    Diagnostics& diags_;
    int line_ = 0;
    int codePage_ = 0;
    // first_ puts the CR LF only between lines; styled_ and ok_ feed finish().
    bool first_ = true, styled_ = false, ok_ = true, inTranslation_ = false, inHighlight_ = false;
};

} // namespace

// Clears `out` first, so a failed compile leaves only the pieces made before the errors.
bool compileArticle(const QVector<std::pair<int, QString>>& lines, const ArticleContext& context,
                    QVector<ArticlePiece>& out, Diagnostics& diags) {
    out.clear();
    LineCompiler c(context, out, diags);
    for (const auto& [line, text] : lines)
        c.compile(line, text);
    return c.finish();
}

// Joins the pieces in order. A label becomes a kind-9 tag with the number's high byte first:
// number 300 gives MakeTag(9, 1, 44). A label missing from `numbers` is left out.
QByteArray finishArticle(const QVector<ArticlePiece>& pieces, const QHash<int, int>& numbers) {
    QByteArray out;
    for (const ArticlePiece& p : pieces) {
        if (p.soundLabel == 0) {
            out += p.bytes;
            continue;
        }
        const auto it = numbers.find(p.soundLabel);
        if (it != numbers.end()) out += MakeTag(9, std::uint8_t(*it >> 8), std::uint8_t(*it & 0xFF));
    }
    return out;
}

// First marks where tags start: a 0x01 byte begins a four-byte tag and its next three bytes are
// skipped. Example: in 01 02 01 01 05 01 FF the walk marks offsets 0 and 5, so the 01 05 01 FF at
// offset 3 is reported. Opening marks are searched before closing ones, so an opening hit wins
// even at a higher offset.
qsizetype falseTranslationMark(const QByteArray& a) {
    QByteArray tagStart(a.size(), '\0');
    for (qsizetype i = 0; i < a.size();) {
        if (a[i] == '\x01') {
            tagStart[i] = 1;
            i += 4;
        } else {
            ++i;
        }
    }
    for (const char* mark : {"\x01\x05\x01\xFF", "\x01\x06\x01\xFF"}) {
        for (qsizetype p = a.indexOf(QByteArray(mark, 4)); p >= 0; p = a.indexOf(QByteArray(mark, 4), p + 1))
            if (!tagStart[p]) return p;
    }
    return -1;
}

} // namespace zdata
