// Compiling a parsed dictionary source: descriptor, parts, sounds, sorted entries, articles.
#include "foundation/AlphaCnv.h"
#include "foundation/password.h"
#include "tools/zdata/collation.h"
#include "tools/zdata/encode.h"
#include "tools/zdata/markup.h"
#include "tools/zdata/pictures.h"
#include "tools/zdata/sounds.h"
#include "tools/zdata/source.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <numeric>

namespace zdata {

namespace {

// Gathers diagnostics across a compile: error records a message and clears ok, while warning only
// adds a prefixed message. Stages keep going after errors, so one run reports many problems, and
// the caller checks ok between stages.
struct Ctx {
    const DictionarySource& src;
    Diagnostics& diags;
    bool ok = true;
    void error(int line, const QString& message) {
        diags.append({src.file, line, message});
        ok = false;
    }
    void warning(int line, const QString& message) {
        diags.append({src.file, line, QStringLiteral("warning: ") + message});
    }
};

// Starts from the built-in descriptor of the number and overrides it with each field the source
// gives. A bad field is reported and the next one is still checked, and out.descriptor is assigned
// only at the end.
void compileDescriptor(Ctx& c, CompiledDictionary& out) {
    const DictionarySource& s = c.src;
    const int number = s.number->value;
    // A number out of range returns at once, leaving out.number and out.descriptor at their
    // defaults.
    if (number < 1 || number > 10) return c.error(s.number->line, QStringLiteral("number must be 1..10"));
    out.number = number;
    DescriptorRec d = builtinDescriptor(number);
    d.Loaded = false;
    QString bad;
    if (s.caption) {
        if (!encodeCyrLetters(s.caption->value, d.Caption, &bad))
            c.error(s.caption->line, QStringLiteral("caption has %1").arg(bad));
        else if (d.Caption.size() > layout::CaptionMax)
            c.error(s.caption->line,
                    QStringLiteral("caption longer than 60 bytes (%1)").arg(d.Caption.size()));
    }
    if (s.base) {
        // The pattern admits only a letter or digit first. Length is checked separately, so an
        // overlong but well-formed name gets its own message.
        static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]*$"));
        if (!re.match(s.base->value).hasMatch())
            c.error(s.base->line,
                    QStringLiteral(
                        "base name \"%1\" must be A-Z, a-z, 0-9, _ and -, starting with a letter or digit")
                        .arg(s.base->value));
        else if (s.base->value.size() > layout::BaseNameMax)
            c.error(s.base->line, QStringLiteral("base name longer than 60 characters"));
        else
            d.BaseName = s.base->value.toLatin1();
    }
    // The base name may come from the built-in descriptor or from the source; either way it must
    // not end up empty.
    if (d.BaseName.isEmpty())
        c.error(s.number->line, QStringLiteral("dictionary %1 needs a base name").arg(number));
    // A code page from the source replaces the built-in one, and whichever results is checked
    // against the four accepted values.
    if (s.codePage) d.CodePage = s.codePage->value;
    if (d.CodePage != 1250 && d.CodePage != 1251 && d.CodePage != 1252 && d.CodePage != 1254)
        c.error(s.codePage ? s.codePage->line : s.number->line,
                QStringLiteral("code page %1 (use 1250, 1251, 1252 or 1254)").arg(d.CodePage));
    if (s.layout) {
        // The optional group also matches an empty value, which stores an empty layout.
        static const QRegularExpression re(QStringLiteral("^([0-9A-Fa-f]{8})?$"));
        if (!re.match(s.layout->value).hasMatch())
            c.error(s.layout->line, QStringLiteral("layout must be 8 hexadecimal digits"));
        else
            d.KeyboardLayout = s.layout->value.toLower().toLatin1();
    }
    if (s.roles) {
        for (int r = 0; r < 8; ++r) {
            // An out-of-range role is still stored after the error, but the error stops the
            // compile before the descriptor is used.
            if (s.roles->value[size_t(r)] < 0 || s.roles->value[size_t(r)] > 20)
                c.error(s.roles->line, QStringLiteral("role styles are 0..20"));
            d.RoleStyles[size_t(r)] = s.roles->value[size_t(r)];
        }
    }
    if (s.reserved) {
        const auto& v = s.reserved->value;
        if (v[0] < 0 || v[0] > 65535 || v[1] < 0 || v[1] > 65535)
            c.error(s.reserved->line, QStringLiteral("the first two reserved values are 0..65535"));
        d.ReservedA = std::uint16_t(v[0]);
        d.ReservedB = std::uint16_t(v[1]);
        d.ReservedC = v[2];
    }
    // Enabled parts are rebuilt from nothing: the listed ones when enabled is given, else every
    // declared part.
    d.EnabledParts = {};
    if (s.enabled) {
        for (int p : s.enabled->value) {
            const bool declared =
                std::any_of(s.parts.begin(), s.parts.end(), [p](const SourcePart& x) { return x.id == p; });
            if (!declared)
                c.error(s.enabled->line, QStringLiteral("enabled part %1 is not declared").arg(p));
            else
                setPartBit(d.EnabledParts, p);
        }
    } else {
        for (const SourcePart& p : s.parts)
            setPartBit(d.EnabledParts, p.id);
    }
    if (s.icon) {
        QString error;
        // The icon goes through makePicture first, and only a picture that was made is checked
        // against IconMax.
        if (!makePicture(s.icon->value, s.baseDir, d.Icon, &error))
            c.error(s.icon->line, error);
        else if (d.Icon.size() > layout::IconMax)
            c.error(s.icon->line, QStringLiteral("icon of %1 bytes; at most 4000").arg(d.Icon.size()));
    }
    out.descriptor = d;
}

// One sound of a part before numbering: a declared "sound K" or a {say}.
struct PendingSound {
    // A declared sound's number from the source, or 65536 and upward for a {say}, in order of
    // first use.
    int label = 0;
    int line = 0;
    QString source; // how a declared sound is made
    QString voice, text;
    bool espeak = false;
    // Filled at once for tone and file sounds; for espeak sounds, filled later from the
    // synthesized WAV.
    QByteArray bytes;
    // A problem found while an article is compiled, reported after all entries so each one gets
    // its line.
    QString failure;
};

// One part during the compile. The say-label and label-to-number maps let finishArticle turn sound
// labels into the 1-based numbers of sounds actually stored.
struct PartWork {
    SourcePart src;
    CompiledPart part;
    QVector<PendingSound> sounds;
    QHash<QString, int> sayLabels; // voice + "\n" + text -> label
    QHash<int, int> numbers;       // label -> sound number
};

// Sorts the spec by its prefix. A tone is rendered now, a file is read and checked now, and espeak
// is only validated and flagged for synthesis later. Anything else is an error.
void compileSoundSpec(Ctx& c, PendingSound& s) {
    static const QRegularExpression tone(QStringLiteral("^tone:(\\d{1,5}):(\\d{1,5})$"));
    if (const auto m = tone.match(s.source); m.hasMatch()) {
        const int hz = m.captured(1).toInt(), ms = m.captured(2).toInt();
        // The pattern allows up to 5 digits, so this range check is what bounds the values. For
        // example, tone:440:200 passes, while tone:5:200 fails on Hz.
        if (hz < 20 || hz > 11000 || ms < 1 || ms > 10000)
            return c.error(s.line, QStringLiteral("a tone is 20..11000 Hz and 1..10000 ms"));
        s.bytes = toneWav(hz, ms);
        return;
    }
    if (s.source.startsWith(QLatin1String("file:"))) {
        const QString path = QDir(c.src.baseDir).filePath(s.source.mid(5));
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return c.error(s.line, QStringLiteral("cannot read sound %1").arg(path));
        s.bytes = f.readAll();
        if (!isCompleteAudio(s.bytes))
            return c.error(s.line, QStringLiteral("%1 is not a complete WAV or Ogg file").arg(path));
        return;
    }
    if (s.source.startsWith(QLatin1String("espeak:"))) {
        const QString rest = s.source.mid(7);
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        s.voice = rest.left(colon);
        // With no colon, indexOf gives -1, left(-1) keeps the whole rest as the voice, and the
        // text stays empty, which fails the check below.
        s.text = colon < 0 ? QString() : rest.mid(colon + 1).trimmed();
        if (colon < 0 || s.text.isEmpty()) return c.error(s.line, QStringLiteral("write espeak:VOICE:TEXT"));
        if (!Speaker::validVoice(s.voice))
            return c.error(s.line, QStringLiteral("\"%1\" is not a voice name").arg(s.voice));
        s.espeak = true;
        return;
    }
    c.error(s.line, QStringLiteral("sound \"%1\" is not espeak:…, file:… or tone:…").arg(s.source));
}

} // namespace

// The stages run in order: descriptor, parts and declared sounds, entries and articles, synthesis
// and sound numbering, sorting, then article layout. The function returns as soon as a stage has
// left errors.
bool compileDictionary(const DictionarySource& src, const CompileOptions& options, CompiledDictionary& out,
                       Diagnostics& diags) {
    // Resetting out first leaves nothing from an earlier compile behind when this one fails part
    // way.
    out = CompiledDictionary{};
    Ctx c{src, diags};
    if (!src.number) {
        c.error(0, QStringLiteral("no %dictionary with a number"));
        return false;
    }
    compileDescriptor(c, out);
    if (src.parts.isEmpty()) c.error(src.number->line, QStringLiteral("the dictionary has no %part"));
    // The later stages need the descriptor's code page, so none of them runs after a descriptor or
    // part error.
    if (!c.ok) return false;
    const int codePage = out.descriptor.CodePage;
    const bool is1254 = codePage == 1254;

    // Parts: header fields and declared sounds.
    QVector<PartWork> parts;
    QHash<int, int> partPos;
    for (const SourcePart& sp : src.parts) {
        PartWork w;
        w.src = sp;
        PartHeaderRec& h = w.part.header;
        h.PartId = std::uint8_t(sp.id);
        h.PartLCID = sp.lcid.value;
        QString bad;
        // Both kinds of caption are reported, but encoding is still tried so any encoding error is
        // reported too.
        if (sp.caption && !sp.variants.isEmpty())
            c.error(sp.caption->line, QStringLiteral("use either caption or caption.xx variants"));
        QMap<int, QString> variants;
        for (auto it = sp.variants.begin(); it != sp.variants.end(); ++it)
            variants.insert(it.key(), it.value().value);
        const int captionLine =
            sp.caption ? sp.caption->line : (sp.variants.isEmpty() ? sp.line : sp.variants.first().line);
        // When encoding fails, each variant is encoded alone to find the first bad one and point
        // at its line; if all pass alone, the caption's line is used.
        if (!encodePartCaption(sp.caption ? sp.caption->value : QString(), variants, h.PartCaption, &bad)) {
            int line = captionLine;
            for (auto it = sp.variants.begin(); it != sp.variants.end(); ++it) {
                QByteArray probe;
                QString b2;
                if (!encodePartCaption(QString(), {{it.key(), it.value().value}}, probe, &b2)) {
                    line = it.value().line;
                    break;
                }
            }
            c.error(line, QStringLiteral("part caption has %1").arg(bad));
        } else if (h.PartCaption.size() > layout::PartCaptionMax) {
            c.error(captionLine, QStringLiteral("part caption of %1 bytes with its variants; at most 200")
                                     .arg(h.PartCaption.size()));
        }
        QString error;
        // A button or grid not written in the source is reported at the %part line.
        const int buttonLine = sp.button.line ? sp.button.line : sp.line,
                  gridLine = sp.grid.line ? sp.grid.line : sp.line;
        if (!makePicture(sp.button.value, src.baseDir, h.ButtonGlyph, &error))
            c.error(buttonLine, error);
        else if (h.ButtonGlyph.size() > layout::ButtonGlyphMax)
            c.error(buttonLine,
                    QStringLiteral("button glyph of %1 bytes; at most 4000").arg(h.ButtonGlyph.size()));
        if (!makePicture(sp.grid.value, src.baseDir, h.GridGlyph, &error))
            c.error(gridLine, error);
        else if (h.GridGlyph.size() > layout::GridGlyphMax)
            c.error(gridLine, QStringLiteral("grid glyph of %1 bytes; at most 3000").arg(h.GridGlyph.size()));
        for (auto it = sp.sounds.begin(); it != sp.sounds.end(); ++it) {
            PendingSound s;
            s.label = it.key();
            s.line = it.value().line;
            s.source = it.value().value;
            compileSoundSpec(c, s);
            w.sounds.append(s);
        }
        // partPos maps a part id to its position in source order. Entries find their part through
        // it, and it stays valid until the parts are sorted by id at the end.
        partPos.insert(sp.id, int(parts.size()));
        parts.append(w);
    }

    // Entries: headword, key, article pieces.
    struct EntryWork {
        const SourceEntry* src;
        QByteArray headword, key, rank;
        QVector<ArticlePiece> pieces;
    };
    QVector<EntryWork> entries;
    entries.reserve(src.entries.size());
    for (const SourceEntry& se : src.entries) {
        EntryWork e{&se, {}, {}, {}, {}};
        QString bad;
        bool good = true;
        // A bad headword or key marks the entry as not good, but its article is still compiled so
        // its errors are reported in the same run.
        if (!encodeStrict(se.headword, codePage, e.headword, &bad)) {
            c.error(se.line, QStringLiteral("headword \"%1\" has %2").arg(se.headword, bad));
            good = false;
        } else if (e.headword.size() > layout::HeadwordMax) {
            c.error(se.line, QStringLiteral("headword \"%1\" is %2 bytes; at most 30")
                                 .arg(se.headword)
                                 .arg(e.headword.size()));
            good = false;
        }
        if (se.key) {
            if (!encodeStrict(*se.key, codePage, e.key, &bad)) {
                c.error(se.line, QStringLiteral("key \"%1\" has %2").arg(*se.key, bad));
                good = false;
            }
        } else if (good) {
            // Without an explicit key, one is derived from the encoded headword, using the Latin
            // converter for 1254 and the Cyrillic one otherwise. This is done only when the
            // headword encoded.
            e.key = is1254 ? LatCaseMode(e.headword, 2) : CyrCaseMode(e.headword, 2);
        }
        if (good && e.key.size() > layout::LookupKeyMax) {
            c.error(se.line, QStringLiteral("key is %1 bytes; at most 32").arg(e.key.size()));
            good = false;
        }
        // An entry without an article is dropped after the error and never reaches the index.
        if (se.article.isEmpty()) {
            c.error(se.line, QStringLiteral("entry \"%1\" has no article").arg(se.headword));
            continue;
        }
        PartWork& w = parts[partPos.value(se.partId)];
        ArticleContext ac;
        ac.file = src.file;
        // The article compiler gets this part's declared sound labels so it can check references
        // to them.
        for (auto it = w.src.sounds.begin(); it != w.src.sounds.end(); ++it)
            ac.declaredSounds.insert(it.key());
        ac.headword = se.headword;
        // Each distinct voice and text pair gets one label per part, and repeated {say}s reuse it,
        // so one phrase is synthesized once per part. An invalid voice is only stored as a failure
        // here and reported after all entries.
        ac.say = [&w](const QString& voice, const QString& text, int line) {
            const QString id = voice + QLatin1Char('\n') + text;
            if (const auto it = w.sayLabels.find(id); it != w.sayLabels.end()) return *it;
            PendingSound s;
            s.label = 65536 + int(w.sayLabels.size());
            s.line = line;
            s.voice = voice;
            s.text = text;
            s.espeak = true;
            if (!Speaker::validVoice(voice))
                s.failure = QStringLiteral("\"%1\" is not a voice name").arg(voice);
            w.sayLabels.insert(id, s.label);
            w.sounds.append(s);
            return s.label;
        };
        // A failed article clears ok, but the loop goes on so the other entries report their
        // errors too.
        if (!compileArticle(se.article, ac, e.pieces, diags)) c.ok = false;
        // Only entries whose headword and key passed get a rank and a place in the index.
        if (good) {
            e.rank = rankString(is1254, e.key);
            entries.append(e);
        }
    }
    for (PartWork& w : parts)
        for (PendingSound& s : w.sounds)
            if (!s.failure.isEmpty()) c.error(s.line, s.failure);
    if (!c.ok) return false;

    // Sounds: speak what espeak-ng must make, then number what there is.
    QVector<Speaker::Request> requests;
    // Requests are collected part by part and sound by sound. The numbering loop below walks the
    // same order with next, so the two loops must visit sounds identically.
    for (PartWork& w : parts)
        for (PendingSound& s : w.sounds)
            if (s.espeak) requests.append({s.voice, s.text, {}, {}});
    // With no speaker or an unavailable one, every request carries the same error instead of a
    // WAV.
    const bool noSpeech = !options.speaker || !options.speaker->available();
    if (!noSpeech) {
        options.speaker->speak(requests);
    } else {
        for (auto& r : requests)
            r.error = QStringLiteral("espeak-ng is not available");
    }
    // Without espeak-ng at all, one warning tells how many sounds are left out.
    if (noSpeech && options.skipMissingSounds && !requests.isEmpty())
        c.warning(
            0, QStringLiteral("espeak-ng is not available: %1 spoken sounds left out").arg(requests.size()));
    qsizetype next = 0;
    for (PartWork& w : parts) {
        for (PendingSound& s : w.sounds) {
            if (s.espeak) {
                const Speaker::Request& r = requests[next++];
                // A missing WAV is an error unless skipMissingSounds is set. When it is set, each
                // sound gets its own warning only if espeak-ng was there; otherwise the single
                // warning above covers it. The sound gets no number.
                if (r.wav.isEmpty()) {
                    if (!options.skipMissingSounds)
                        c.error(s.line, r.error);
                    else if (!noSpeech)
                        c.warning(s.line, r.error + QStringLiteral(": sound left out"));
                    continue;
                }
                s.bytes = r.wav;
            }
            // A sound that made no bytes, already reported, is neither stored nor numbered.
            if (s.bytes.isEmpty()) continue;
            // A part holds at most 65535 sounds. The break stops numbering the rest of this part
            // only.
            if (w.part.sounds.size() >= 65535) {
                c.error(s.line, QStringLiteral("more than 65535 sounds in part %1").arg(w.src.id));
                break;
            }
            w.part.sounds.append(s.bytes);
            // Numbers are 1-based: the first sound stored in a part gets 1.
            w.numbers.insert(s.label, int(w.part.sounds.size()));
        }
    }
    if (!c.ok) return false;

    // The word index order: ranks, then raw bytes; equal keys keep their source order.
    std::stable_sort(entries.begin(), entries.end(), [](const EntryWork& a, const EntryWork& b) {
        // Comparing the precomputed rank strings as unsigned bytes gives the same order as
        // keyLess(is1254) on the keys, since both put a prefix first. Ties then go to the raw key
        // bytes.
        if (a.rank != b.rank) return keyLess(false, a.rank, b.rank);
        return keyLess(false, a.key, b.key);
    });
    // Each part's running total of article bytes in index order, so an entry's offset counts from
    // the start of its part's articles.
    QVector<qint64> offsets(parts.size(), 0);
    out.entries.reserve(entries.size());
    for (const EntryWork& e : entries) {
        const int pos = partPos.value(e.src->partId);
        PartWork& w = parts[pos];
        // finishArticle turns the sound labels in the pieces into the numbers given above.
        const QByteArray article = finishArticle(e.pieces, w.numbers);
        // This check only records an error; layout goes on, and the final return reports the
        // failure.
        if (const qsizetype bad = falseTranslationMark(article); bad >= 0)
            c.error(e.src->line,
                    QStringLiteral("the article holds the bytes of a translation tag at %1 outside a tag")
                        .arg(bad));
        // The limit is checked before the offset grows, so every stored offset and length fits in
        // 32 bits.
        if (offsets[pos] + article.size() > INT32_MAX) {
            c.error(e.src->line, QStringLiteral("part %1 holds more than 2 GB of articles").arg(w.src.id));
            return false;
        }
        WordEntryRec r;
        r.Headword = e.headword;
        r.LookupKey = e.key;
        r.ArticleOffset = std::int32_t(offsets[pos]);
        r.ArticleLength = std::int32_t(article.size());
        r.PartId = std::uint8_t(e.src->partId);
        offsets[pos] += article.size();
        w.part.articles.append(article);
        w.part.header.EntryCount += 1;
        out.entries.append(r);
    }
    // Parts are written in ascending id order. partPos positions are not used after this sort.
    std::sort(parts.begin(), parts.end(),
              [](const PartWork& a, const PartWork& b) { return a.src.id < b.src.id; });
    for (PartWork& w : parts) {
        setPartBit(out.partSet, w.src.id);
        out.highestPartId = std::max<std::uint8_t>(out.highestPartId, std::uint8_t(w.src.id));
        out.parts.append(w.part);
    }
    // ok can still be false here, because the translation-tag check above only records errors.
    return c.ok;
}

bool compileDictionarySource(const QByteArray& utf8, const QString& file, const QString& baseDir,
                             const CompileOptions& options, CompiledDictionary& out, Diagnostics& diags) {
    DictionarySource src;
    if (!parseDictionarySource(utf8, file, baseDir, src, diags)) return false;
    return compileDictionary(src, options, out, diags);
}

namespace {

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves an existing file as it was.
bool saveWhole(const QString& path, const QByteArray& data, QString* error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    f.write(data);
    if (!f.commit()) {
        if (error) *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

} // namespace

// The index is written first, then each part's articles and sounds. The first failure returns at
// once, and files written before it stay on disk.
bool writeDictionary(const CompiledDictionary& d, const QString& dictDir, QString* error) {
    const QString base = QString::fromLatin1(d.descriptor.BaseName);
    const QDir dir(dictDir);
    if (!saveWhole(dir.filePath(base + ".wif"), wordIndexFile(d.highestPartId, d.partSet, d.entries), error))
        return false;
    for (const CompiledPart& p : d.parts) {
        // The articles follow the header, each scrambled.
        QSaveFile f(dir.filePath(partFileName(base, p.header.PartId)));
        if (!f.open(QIODevice::WriteOnly)) {
            if (error) *error = QStringLiteral("cannot write %1").arg(f.fileName());
            return false;
        }
        // The header goes out plain, and each article is scrambled on a copy, so the compiled
        // articles stay plain in memory.
        f.write(partHeaderBytes(p.header));
        for (const QByteArray& a : p.articles) {
            QByteArray s = a;
            XorBuffer(s, DictionaryKey);
            f.write(s);
        }
        if (!f.commit()) {
            if (error) *error = QStringLiteral("cannot write %1: %2").arg(f.fileName(), f.errorString());
            return false;
        }
        const QString snd = dir.filePath(partFileName(base, p.header.PartId, ".snd"));
        if (p.sounds.isEmpty())
            QFile::remove(snd); // a sound file of an earlier build would no longer match the articles
        else if (!saveWhole(snd, soundFile(p.sounds), error))
            return false;
    }
    return true;
}

} // namespace zdata
