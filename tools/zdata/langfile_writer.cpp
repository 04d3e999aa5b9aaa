/*
 * Turns a plain-text language source into the bytes of a language file. parseLangSource reads the
 * "codepage" line and then the id/text lines, unescaping each text and checking that it encodes.
 * buildLangFile lays out a fixed header with one entry for every id from 0 to LangMaxStringId,
 * then appends the encoded texts scrambled with XorBuffer. compileLangSource chains reading,
 * parsing, building and saving. Each step stops at its first error and hands back a message
 * through an optional QString pointer; encodeLangText is the encoding check that parsing and
 * building share.
 */
#include "tools/zdata/langfile_writer.h"

#include "foundation/bytes.h"
#include "foundation/codepages.h"
#include "foundation/langdata.h"
#include "foundation/password.h"
#include "tools/zdata/source.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>

#include <cstring>
#include <limits>

namespace zdata {
namespace {

QString lineError(int line, const QString& message) {
    return QStringLiteral("line %1: %2").arg(line).arg(message);
}

void setError(QString* error, const QString& message) {
    if (error) *error = message;
}

// A code page the conversions know, that a language file can carry (0 would mean "not loaded").
bool knownCodePage(int codePage) {
    // Probes the conversion with the one-character text "A": a code page whose conversion gives
    // back nothing counts as unknown, as does any value outside 1..0xFFFF.
    return codePage > 0 && codePage <= 0xFFFF && !AnsiToWideCP(QByteArrayLiteral("A"), codePage, 0).isEmpty();
}

QString unknownCodePage(int codePage) {
    return QStringLiteral("unknown code page %1").arg(codePage);
}

// "U+0259", or the whole code point of a surrogate pair.
QString describeCharacter(const QString& text, qsizetype i) {
    // A lone surrogate, or one without its partner, is described as its own code unit.
    char32_t c = text[i].unicode();
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        c = QChar::surrogateToUcs4(text[i], text[i + 1]);
    // Pads to four hex digits, so ə gives "U+0259" and a pair gives e.g. "U+1F600".
    return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

// Decimal id of 1 to 4 ASCII digits; -1 when the text is not one, 2001 stands for any larger value.
int parseId(const QString& text) {
    if (text.isEmpty()) return -1;
    int value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
        // Clamping keeps long digit runs from overflowing: for "12345" the value goes 1, 12, 123,
        // 1234, then sticks at LangMaxStringId + 1, which the caller rejects as out of range
        // rather than as a bad id.
        value = std::min(value * 10 + (c.unicode() - '0'), LangMaxStringId + 1);
    }
    return value;
}

// Resolves the escapes \n \r \t \\ of a source text.
bool unescape(const QString& text, QString& out, QString* error) {
    out.clear();
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        // A single backslash ending the text has nothing to escape.
        if (i + 1 == text.size()) {
            setError(error, QStringLiteral("backslash at the end of the text"));
            return false;
        }
        const QChar next = text[++i];
        switch (next.unicode()) {
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            setError(error, QStringLiteral("unknown escape \\%1").arg(next));
            return false;
        }
    }
    return true;
}

// The "codepage <N>" line; -1 when the line is not one.
int parseCodePageLine(const QString& line) {
    const QString keyword = QStringLiteral("codepage");
    if (!line.startsWith(keyword)) return -1;
    const QString rest = line.mid(keyword.size());
    // Whitespace must follow the keyword, so "codepages 1252" or "codepage1252" is not taken as
    // this line.
    if (rest.isEmpty() || (rest[0] != QLatin1Char(' ') && rest[0] != QLatin1Char('\t'))) return -1;
    const QString number = rest.trimmed();
    // At most five digits keeps the value within an int; knownCodePage rejects values above 0xFFFF
    // afterwards.
    if (number.isEmpty() || number.size() > 5) return -1;
    int value = 0;
    for (QChar c : number) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

bool encodeLangText(const QString& text, int codePage, QByteArray& out, QString* error) {
    if (!knownCodePage(codePage)) {
        setError(error, unknownCodePage(codePage));
        return false;
    }
    out = WideToAnsiCP(text, codePage);
    // The conversion puts a stand-in where the code page lacks a character: reading the bytes
    // back the way the programs do shows where that happened.
    const QString back = DecodeText(out, std::uint16_t(codePage));
    // Compares UTF-16 units one by one. For "aə" in a code page without ə, back[1] differs, giving
    // "character U+0259 at position 2" (1-based).
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i < back.size() && back[i] == text[i]) continue;
        setError(error, QStringLiteral("character %1 at position %2 is not in code page %3")
                            .arg(describeCharacter(text, i))
                            .arg(i + 1)
                            .arg(codePage));
        return false;
    }
    // Even when every unit matched, a decoded text or byte string of another length means the code
    // page does not map one byte to each character.
    if (back.size() != text.size() || out.size() != text.size()) {
        setError(
            error,
            QStringLiteral("text does not convert to code page %1 one byte per character").arg(codePage));
        return false;
    }
    return true;
}

QByteArray buildLangFile(int codePage, const QMap<int, QString>& strings, QString* error) {
    if (!knownCodePage(codePage)) {
        setError(error, unknownCodePage(codePage));
        return {};
    }
    // The header is zero-filled, then the length-prefixed signature, the code page at offset 16
    // and the entry table from offset 20 are written into it.
    QByteArray file(LangFileHeader::Size, '\0');
    char* p = file.data();
    constexpr int signatureLength = int(sizeof LangFileSignature) - 1;
    p[0] = char(signatureLength);
    std::memcpy(p + 1, LangFileSignature, signatureLength);
    bytes::putLe32(p + 16, std::uint32_t(codePage));
    // Every entry starts as Offset -1 and Length 0, so ids absent from `strings` read as missing.
    for (int id = 0; id <= LangMaxStringId; ++id) {
        bytes::putLe32(p + 20 + id * LangStringEntry::Size, std::uint32_t(-1));
        bytes::putLe32(p + 24 + id * LangStringEntry::Size, 0);
    }

    QByteArray text;
    // QMap iterates in ascending key order, so the texts are laid out in id order.
    for (auto it = strings.constBegin(); it != strings.constEnd(); ++it) {
        const int id = it.key();
        if (id < 0 || id > LangMaxStringId) {
            setError(error, QStringLiteral("string %1: id outside 0..%2").arg(id).arg(LangMaxStringId));
            return {};
        }
        QByteArray encoded;
        QString why;
        if (!encodeLangText(it.value(), codePage, encoded, &why)) {
            setError(error, QStringLiteral("string %1: %2").arg(id).arg(why));
            return {};
        }
        // Offsets are 1-based 32-bit positions in the text data.
        if (text.size() + encoded.size() >= std::numeric_limits<std::int32_t>::max()) {
            setError(error, QStringLiteral("string %1: text data exceeds 2 GB").arg(id));
            return {};
        }
        char* entry = p + 20 + id * LangStringEntry::Size;
        // For example, a 5-byte first string gets offset 1 and a following 3-byte string gets
        // offset 6.
        bytes::putLe32(entry, std::uint32_t(text.size() + 1));
        bytes::putLe32(entry + 4, std::uint32_t(encoded.size()));
        text += encoded;
    }
    // Only the text data is scrambled; the header stays plain.
    XorBuffer(text, LangFileKey);
    return file + text;
}

bool parseLangSource(const QByteArray& utf8, LangSource& out, QString* error) {
    // Resets `out` so that no strings from an earlier parse remain.
    out = LangSource{};
    QByteArrayView data(utf8);
    if (data.startsWith("\xEF\xBB\xBF")) data = data.sliced(3);

    bool haveCodePage = false;
    QHash<int, int> lineOfId;
    SourceLines lines(data);
    QString line;
    bool valid = false;
    int lineNumber = 0;
    while (lines.next(line, valid)) {
        lineNumber = lines.number();
        if (!valid) {
            setError(error, lineError(lineNumber, QStringLiteral("not valid UTF-8")));
            return false;
        }
        // A comment needs "#" as its first character; an indented "#" line falls through to the
        // id/text parse.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;

        // The first line that is neither blank nor a comment must be the code page, before any
        // string.
        if (!haveCodePage) {
            const int codePage = parseCodePageLine(line);
            if (codePage < 0) {
                setError(error, lineError(lineNumber, QStringLiteral("expected \"codepage <N>\" first")));
                return false;
            }
            if (!knownCodePage(codePage)) {
                setError(error, lineError(lineNumber, unknownCodePage(codePage)));
                return false;
            }
            out.codePage = codePage;
            haveCodePage = true;
            continue;
        }

        // Only the first tab separates; later tabs remain part of the text.
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0) {
            setError(error, lineError(lineNumber, QStringLiteral("expected <id><TAB><text>")));
            return false;
        }
        // Leading zeros are accepted, so "0042" and "42" are both id 42 and the second is reported
        // as a duplicate.
        const int id = parseId(line.left(tab));
        if (id < 0) {
            setError(error, lineError(lineNumber, QStringLiteral("bad id \"%1\"").arg(line.left(tab))));
            return false;
        }
        if (id > LangMaxStringId) {
            setError(
                error,
                lineError(lineNumber,
                          QStringLiteral("id %1 outside 0..%2").arg(line.left(tab)).arg(LangMaxStringId)));
            return false;
        }
        if (const auto seen = lineOfId.constFind(id); seen != lineOfId.constEnd()) {
            setError(error, lineError(lineNumber,
                                      QStringLiteral("id %1 already given on line %2").arg(id).arg(*seen)));
            return false;
        }
        QString text;
        QString why;
        if (!unescape(line.mid(tab + 1), text, &why)) {
            setError(error, lineError(lineNumber, why));
            return false;
        }
        QByteArray encoded;
        // The encoded bytes are dropped here; encoding now ties a missing character to its source
        // line, which buildLangFile could not report.
        if (!encodeLangText(text, out.codePage, encoded, &why)) {
            setError(error, lineError(lineNumber, QStringLiteral("string %1: %2").arg(id).arg(why)));
            return false;
        }
        lineOfId.insert(id, lineNumber);
        out.strings.insert(id, text);
    }
    // An empty source or one of only comments ends here, with the last line read (0 when there was
    // none).
    if (!haveCodePage) {
        setError(error, lineError(lineNumber, QStringLiteral("no \"codepage <N>\" line")));
        return false;
    }
    return true;
}

bool compileLangSource(const QString& sourcePath, const QString& outputPath, QString* error) {
    const auto fail = [&](const QString& message) {
        setError(error, sourcePath + QLatin1String(": ") + message);
        return false;
    };
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) return fail(source.errorString());
    LangSource parsed;
    QString why;
    if (!parseLangSource(source.readAll(), parsed, &why)) return fail(why);
    const QByteArray bytes = buildLangFile(parsed.codePage, parsed.strings, &why);
    // A built file is never empty because of its header, so an empty result only means failure.
    if (bytes.isEmpty()) return fail(why);

    // QSaveFile writes to a temporary file and commit replaces the output, so a failed write
    // leaves any earlier output unchanged.
    QSaveFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly) || output.write(bytes) != bytes.size() || !output.commit())
        return fail(outputPath + QLatin1String(": ") + output.errorString());
    return true;
}

} // namespace zdata
