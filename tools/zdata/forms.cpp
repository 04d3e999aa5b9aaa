/*
 * Builds the forms data that the dictionary program compiles in. It parses the "%picture" sections
 * of pictures.txt into FormPictureSource records, draws each one as an emblem card, a banner, a
 * star field or a game scene from drawScene, and encodes it as PNG. It compiles the credits markup
 * into 8-bit bytes and scrambles them with LangFileKey. writeFormsData runs these steps in that
 * order and turns the named byte arrays into one C++ source. Every step reports its errors to the
 * shared Diagnostics and returns false, which stops the later steps.
 */
#include "tools/zdata/forms.h"

#include "foundation/langdata.h"
#include "foundation/password.h"
#include "tools/zdata/encode.h"
#include "tools/zdata/game.h"
#include "tools/zdata/pictures.h"
#include "tools/zdata/sections.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace zdata {

namespace {

QFont titleFont(int pixelSize, bool bold) {
    // The size is set in pixels, not points, so glyph heights are measured in image pixels
    // whatever the screen resolution.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(bold);
    font.setPixelSize(pixelSize);
    return font;
}

// The largest pixel size up to `pixelSize` at which `text` fits `width`.
int fittingSize(const QString& text, int pixelSize, int width, bool bold) {
    // The loop shrinks one pixel at a time and stops at 8 even if the text is still too wide. For
    // example, text measuring 300 px at size 20 against a width of 200 keeps shrinking until it
    // fits or reaches 8.
    while (pixelSize > 8 && QFontMetrics(titleFont(pixelSize, bold)).horizontalAdvance(text) > width)
        --pixelSize;
    return pixelSize;
}

// A light card: a soft gradient, a round emblem with the first letter of the text, the text and
// the subtitle below it; the bottom strip stays light for the window's own version label.
QImage drawEmblem(const FormPictureSource& pic) {
    // The size comes from the "size" setting, which defaults to 100x100.
    const int W = pic.size.width(), H = pic.size.height();
    QImage img(W, H, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, H);
    ground.setColorAt(0, QColor(0xFF, 0xFB, 0xEE));
    ground.setColorAt(0.55, QColor(0xE4, 0xEE, 0xFA));
    ground.setColorAt(1, QColor(0xF4, 0xF7, 0xFC));
    p.fillRect(img.rect(), ground);

    // A band in the colours of the flag along the top edge.
    const QColor flag[3] = {QColor(0x00, 0x98, 0xC3), QColor(0xE0, 0x00, 0x34), QColor(0x00, 0xAF, 0x66)};
    // Three 4-pixel stripes fill rows 0–3, 4–7 and 8–11.
    for (int i = 0; i < 3; ++i)
        p.fillRect(QRect(0, 4 * i, W, 4), flag[i]);

    // The disc is centred at 36% of the height, and its radius is a quarter of the smaller side.
    // For 400x300 the centre is (200, 108) and r is 75.
    const QPointF centre(W / 2.0, H * 0.36);
    const double r = std::min(W, H) * 0.25;
    // The gradient's centre sits up and to the left of the disc, and its radius of 1.4r spreads
    // the darkening across the whole disc.
    QRadialGradient disc(centre - QPointF(r * 0.35, r * 0.35), r * 1.4);
    disc.setColorAt(0, QColor(0x3A, 0x6E, 0xC8));
    disc.setColorAt(1, QColor(0x0D, 0x1F, 0x5C));
    p.setPen(QPen(QColor(0xE8, 0xB4, 0x2C), 3));
    p.setBrush(disc);
    p.drawEllipse(centre, r, r);
    // An eight-pointed star behind the letter.
    QPolygonF star;
    // The 16 vertices step by π/8 and alternate between 0.78r and 0.56r, so the even ones form the
    // eight points.
    for (int k = 0; k < 16; ++k) {
        const double a = k * 3.14159265358979 / 8, rr = (k % 2 == 0) ? r * 0.78 : r * 0.56;
        star << centre + QPointF(rr * std::cos(a), rr * std::sin(a));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE8, 0xB4, 0x2C, 90));
    p.drawPolygon(star);

    // Letters and text are drawn only when guiRunning() is true and text is non-empty; otherwise
    // the card carries only the ground, band, disc and star.
    if (guiRunning() && !pic.text.isEmpty()) {
        p.setPen(QColor(0xFF, 0xF3, 0xC4));
        p.setFont(titleFont(int(r * 1.1), true));
        // Only the first character goes into the disc, centred in its bounding square.
        p.drawText(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), Qt::AlignCenter, pic.text.left(1));
        // The title starts at H/9, but at least 14, and shrinks to fit the width less 8 px on each
        // side. For H = 300 it starts at 33.
        const int size = fittingSize(pic.text, std::max(14, H / 9), W - 16, true);
        p.setFont(titleFont(size, true));
        p.setPen(QColor(0x0D, 0x1F, 0x5C));
        // The title box starts at 62% of the height and is 1.4 times the font size tall.
        p.drawText(QRectF(0, H * 0.62, W, size * 1.4), Qt::AlignHCenter | Qt::AlignTop, pic.text);
        if (!pic.subtitle.isEmpty()) {
            const int small = fittingSize(pic.subtitle, std::max(10, H / 22), W - 16, false);
            p.setFont(titleFont(small, false));
            p.setPen(QColor(0x40, 0x4A, 0x60));
            // The subtitle box starts 1.5 times the title size below the title's top, so the two
            // lines never overlap.
            p.drawText(QRectF(0, H * 0.62 + size * 1.5, W, small * 1.5), Qt::AlignHCenter | Qt::AlignTop,
                       pic.subtitle);
        }
    }
    p.end();
    return img;
}

// The text alone, left-aligned and as large as the height allows, on a transparent ground.
QImage drawBanner(const FormPictureSource& pic) {
    const int W = pic.size.width(), H = pic.size.height();
    // ARGB keeps the alpha channel, so the untouched pixels stay transparent.
    QImage img(W, H, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // With no GUI or no text, the result is a fully transparent picture of the requested size.
    if (!guiRunning() || pic.text.isEmpty()) return img;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The text starts at 62% of the height and shrinks to fit the width less the 2 px margin on
    // each side.
    const int size = fittingSize(pic.text, int(H * 0.62), W - 4, true);
    const QFont font = titleFont(size, true);
    QPainterPath path;
    const QFontMetrics metrics(font);
    // The baseline is set so that the band between ascent and descent is centred vertically; x = 2
    // is the left margin.
    path.addText(2, (H + metrics.ascent() - metrics.descent()) / 2.0, font, pic.text);
    QLinearGradient fill(0, 0, 0, H);
    fill.setColorAt(0, QColor(0x2A, 0x5C, 0xB8));
    fill.setColorAt(1, QColor(0x0D, 0x1F, 0x5C));
    // The shadow is filled first, offset by 1.5 px, so the gradient text covers all but its
    // lower-right edge.
    p.fillPath(path.translated(1.5, 1.5), QColor(0, 0, 0, 60));
    p.fillPath(path, fill);
    if (!pic.subtitle.isEmpty()) {
        // The subtitle starts 12 px after the title's advance and is bottom-aligned 4 px above the
        // lower edge, in the width that remains.
        const int left = metrics.horizontalAdvance(pic.text) + 12;
        const int small = fittingSize(pic.subtitle, std::max(9, H / 3), W - left, false);
        p.setFont(titleFont(small, false));
        p.setPen(QColor(0x40, 0x4A, 0x60));
        p.drawText(QRect(left, 0, W - left, H - 4), Qt::AlignLeft | Qt::AlignBottom, pic.subtitle);
    }
    p.end();
    return img;
}

// A dark blue sky with stars placed modulo the size, so that tiles join without a seam.
QImage drawStars(const FormPictureSource& pic) {
    const int W = pic.size.width(), H = pic.size.height();
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(QColor(0x0B, 0x14, 0x36));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The seed defaults to the heading's line number, so the same source always yields the same
    // stars.
    QRandomGenerator rng(quint32(pic.seed));
    p.setPen(Qt::NoPen);
    // There is one star per 300 pixels, at least 4. A 100x100 picture gets 33.
    const int count = std::max(4, W * H / 300);
    for (int i = 0; i < count; ++i) {
        const double x = rng.bounded(double(W)), y = rng.bounded(double(H));
        const double radius = 0.4 + rng.bounded(0.9);
        p.setBrush(QColor(255, 255, 230, 70 + int(rng.bounded(150))));
        // Each star is painted at all nine offsets of ±W and ±H, so a star cut by one edge
        // reappears on the opposite edge and tiles join.
        for (int dx : {-W, 0, W})
            for (int dy : {-H, 0, H})
                p.drawEllipse(QPointF(x + dx, y + dy), radius, radius);
    }
    p.end();
    return img;
}

// The parser accepts these names as draw values, and drawFormPicture routes them to drawScene.
const QStringList& sceneNames() {
    static const QStringList names = {QStringLiteral("sunset"), QStringLiteral("mountains"),
                                      QStringLiteral("sea"),    QStringLiteral("city"),
                                      QStringLiteral("garden"), QStringLiteral("night")};
    return names;
}

// Encodes the image as PNG bytes in memory, which is the form every picture item is stored in.
QByteArray png(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

} // namespace

bool parseFormPictures(const QByteArray& utf8, const QString& file, QVector<FormPictureSource>& out,
                       Diagnostics& diags) {
    // Each side may have up to four digits; the setting checks the 1..2000 range separately.
    static const QRegularExpression sizeRe(QStringLiteral("^(\\d{1,4})x(\\d{1,4})$"));
    static const QRegularExpression nameRe(QStringLiteral("^%picture\\s+([a-z0-9-]+)$"));
    const QStringList draws = sceneNames() + QStringList{QStringLiteral("emblem"), QStringLiteral("banner"),
                                                         QStringLiteral("stars")};
    // Returns false for lines that are not "%picture" headings and true once the line is used,
    // even when malformed. A duplicate name is reported, but the section is still appended.
    auto heading = [&out](const QString& t, int n, const auto& error) {
        if (!t.startsWith(QLatin1String("%picture"))) return false;
        const auto m = nameRe.match(t);
        if (!m.hasMatch()) {
            error(QStringLiteral("expected \"%picture NAME\" (small letters, digits and \"-\")"));
            return true;
        }
        for (const FormPictureSource& other : out)
            if (other.name == m.captured(1))
                error(QStringLiteral("picture \"%1\" is already defined on line %2")
                          .arg(other.name)
                          .arg(other.line));
        FormPictureSource s;
        s.name = m.captured(1);
        s.line = n;
        // The default seed is the line number, so moving a section changes its stars unless "seed"
        // is set.
        s.seed = n;
        out.append(s);
        return true;
    };
    auto setting = [&draws](FormPictureSource& s, const QString& name, const QString& value,
                            const auto& error) {
        if (name == QLatin1String("size")) {
            const auto m = sizeRe.match(value);
            // The size is built before hasMatch is checked. An unmatched line captures empty
            // strings, which give 0 and fail the range test.
            const QSize v(m.captured(1).toInt(), m.captured(2).toInt());
            if (!m.hasMatch() || v.width() < 1 || v.height() < 1 || v.width() > 2000 || v.height() > 2000)
                error(QStringLiteral("size is WxH, at most 2000x2000"));
            else
                s.size = v;
        } else if (name == QLatin1String("draw")) {
            // The valid values are the six scene names, "emblem", "banner" and "stars".
            if (!draws.contains(value))
                error(QStringLiteral("draw is one of: %1").arg(draws.join(QStringLiteral(", "))));
            else
                s.draw = value;
        } else if (name == QLatin1String("text")) {
            s.text = value;
        } else if (name == QLatin1String("subtitle")) {
            s.subtitle = value;
        } else if (name == QLatin1String("seed")) {
            bool ok = false;
            const int v = value.toInt(&ok);
            // A value that is not a number leaves the previous seed in place.
            if (!ok)
                error(QStringLiteral("seed is a whole number"));
            else
                s.seed = v;
        } else {
            error(QStringLiteral("unknown setting \"%1\"").arg(name));
        }
    };
    // parseSections gets both lambdas, the heading for the first line of a section and the setting
    // for each "name = value" line.
    return parseSections(utf8, file, QStringLiteral("%picture NAME"), out, diags, heading, setting);
}

QImage drawFormPicture(const FormPictureSource& pic) {
    if (pic.draw == QLatin1String("banner")) return drawBanner(pic);
    if (pic.draw == QLatin1String("stars")) return drawStars(pic);
    // A scene is drawn as a background picture. The subtitle is not passed on.
    if (sceneNames().contains(pic.draw)) {
        GamePictureSource scene;
        scene.foreground = false;
        scene.size = pic.size;
        scene.draw = pic.draw;
        scene.text = pic.text;
        scene.seed = pic.seed;
        return drawScene(scene);
    }
    // "emblem" ends here, as does any other value.
    return drawEmblem(pic);
}

bool compileCredits(const QByteArray& utf8, const QString& file, QByteArray& out, Diagnostics& diags) {
    out.clear();
    // Remembers the error count, so the result is false if this call added any error.
    const qsizetype before = diags.size();
    QString text;
    if (!decodeUtf8(utf8, file, text, diags)) return false;
    QStringList lines = text.split(QLatin1Char('\n'));
    // Without this, a trailing line end would add an empty line and an extra CR LF.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast(); // the final line end
    // The reader's code page: with the style 0 or 1, that of the language last selected.
    int language = 0;
    // Text may not come before the first language code, because no code page is chosen until then.
    bool languageSet = false;
    for (int n = 1; n <= lines.size(); ++n) {
        QString line = lines[n - 1];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        auto error = [&](const QString& m) { diags.append({file, n, m}); };
        // A comment line produces no output at all, not even its CR LF.
        if (line == QLatin1String("#") || line.startsWith(QLatin1String("# "))) continue; // a comment
        qsizetype i = 0;
        while (i < line.size()) {
            if (line[i] == QLatin1Char('#')) {
                // A code needs "#", then "#" or "*", then a digit. The check against '9' rejects
                // non-ASCII digits that isDigit accepts.
                const bool code = i + 2 < line.size() &&
                                  (line[i + 1] == QLatin1Char('#') || line[i + 1] == QLatin1Char('*')) &&
                                  line[i + 2].isDigit() && line[i + 2].unicode() <= '9';
                if (!code) {
                    error(QStringLiteral("\"#\" starts a code only: ##N (language) or #*N (style)"));
                    return false;
                }
                const int digit = line[i + 2].unicode() - '0';
                const bool isLanguage = line[i + 1] == QLatin1Char('#');
                // A language code is 0 to 4 and a style code is 0 or 1, so "#*2" or "##7" is an
                // error.
                if (digit > (isLanguage ? 4 : 1)) {
                    error(isLanguage ? QStringLiteral("language is ##0 to ##4 (azeri to french)")
                                     : QStringLiteral("style is #*0 (yellow, bold) or #*1 (white)"));
                    return false;
                }
                if (isLanguage) {
                    language = digit;
                    languageSet = true;
                }
                // The three code characters are copied unchanged into the output. Only language
                // codes change the code page.
                out += line.mid(i, 3).toLatin1();
                i += 3;
                continue;
            }
            // A text run reaches to the next "#" or to the end of the line.
            qsizetype end = line.indexOf(QLatin1Char('#'), i);
            if (end < 0) end = line.size();
            const QString run = line.mid(i, end - i);
            if (!languageSet) {
                error(QStringLiteral("text before the first language code ##N"));
                return false;
            }
            // Language 0..4 indexes LangCodePages.
            const int codePage = LangCodePages[size_t(language)];
            QByteArray bytes;
            QString bad;
            // Code page 1254 goes through encodeCyrLetters; every other page goes through
            // encodeStrict. `bad` names the character that failed.
            const bool ok = codePage == 1254 ? encodeCyrLetters(run, bytes, &bad)
                                             : encodeStrict(run, codePage, bytes, &bad);
            if (!ok) {
                error(QStringLiteral("%1 in \"%2\"").arg(bad, run));
                return false;
            }
            out += bytes;
            i = end;
        }
        // Every non-comment source line ends with CR LF, an empty one included.
        out += "\r\n";
    }
    // Errors inside the loop return at once; this catches any error added since the start.
    return diags.size() == before;
}

QByteArray formsDataSource(const QVector<FormsDataItem>& items) {
    // The header names app/formsdata.h, whose FormsDataItem type the generated table uses.
    QByteArray s = "// Written by zdata from data/forms at build time; not to be edited.\n"
                   "#include \"app/formsdata.h\"\n\n"
                   "namespace {\n";
    for (int k = 0; k < items.size(); ++k) {
        const QByteArray& b = items[k].bytes;
        s += "const unsigned char item" + QByteArray::number(k) + "[] = {";
        for (qsizetype i = 0; i < b.size(); ++i) {
            // Bytes are written in decimal, 20 per row.
            if (i % 20 == 0) s += "\n   ";
            s += ' ' + QByteArray::number(std::uint8_t(b[i])) + ',';
        }
        if (b.isEmpty()) s += "0"; // an array cannot be empty; the size below says 0
        s += "\n};\n";
    }
    s += "} // namespace\n\nconst FormsDataItem FormsDataItems[] = {\n";
    for (int k = 0; k < items.size(); ++k)
        s += "    {\"" + items[k].name.toLatin1() + "\", item" + QByteArray::number(k) + ", " +
             QByteArray::number(items[k].bytes.size()) + "},\n";
    s += "};\nconst int FormsDataCount = " + QByteArray::number(items.size()) + ";\n";
    return s;
}

bool writeFormsData(const QString& dataDir, const QString& outFile, Diagnostics& diags) {
    // Both inputs are read from the "forms" subdirectory of dataDir.
    const QDir forms(QDir(dataDir).filePath(QStringLiteral("forms")));
    QByteArray picturesText, creditsText;
    // Both files must be read before parsing begins; a failure with either stops the build.
    if (!readFile(forms.filePath(QStringLiteral("pictures.txt")), picturesText, diags) ||
        !readFile(forms.filePath(QStringLiteral("credits.txt")), creditsText, diags))
        return false;

    QVector<FormsDataItem> items;
    QVector<FormPictureSource> pictures;
    if (!parseFormPictures(picturesText, forms.filePath(QStringLiteral("pictures.txt")), pictures, diags))
        return false;
    // The pictures go in source order; credits is always the last item.
    for (const FormPictureSource& pic : pictures)
        items.append({pic.name, png(drawFormPicture(pic))});
    QByteArray credits;
    if (!compileCredits(creditsText, forms.filePath(QStringLiteral("credits.txt")), credits, diags))
        return false;
    // Only here are the credits scrambled, since compileCredits returns plain markup.
    XorBuffer(credits, LangFileKey);
    items.append({QStringLiteral("credits"), credits});

    // An unchanged source is left alone, so that the build does not compile it again.
    const QByteArray source = formsDataSource(items);
    // A missing or unreadable old file, or different content, falls through to saving.
    if (QFile old(outFile); old.open(QIODevice::ReadOnly) && old.readAll() == source) return true;
    return saveFile(outFile, source, diags);
}

} // namespace zdata
