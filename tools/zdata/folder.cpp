/*
 * Compiles a data directory into a program folder in fixed stages: dictionaries followed by
 * groups.dgi, interface languages, help pages, game pictures, then fonts. Each stage reports
 * problems to diags and moves on to the next source, so one broken file does not stop the rest.
 * Success is judged only at the end, by whether any non-warning message was added during the call.
 * fontFamilyName reads a font's name table to supply the face names listed in FONTS.STR.
 */
#include "tools/zdata/folder.h"

#include "foundation/bytes.h"
#include "tools/zdata/archive_writer.h"
#include "tools/zdata/game.h"
#include "tools/zdata/helppage.h"
#include "tools/zdata/langfile_writer.h"
#include "tools/zdata/sounds.h"

#include <QDir>
#include <QFileInfo>

#include <map>

namespace zdata {

namespace {

// Big-endian 16-bit read, the byte order TrueType uses for its integers.
std::uint16_t be16(const char* p) {
    return std::uint16_t((std::uint8_t(p[0]) << 8) | std::uint8_t(p[1]));
}

} // namespace

QString fontFamilyName(const QByteArray& font) {
    // The 12-byte offset table holds the table count at byte 4, and 16-byte table records follow
    // from byte 12.
    if (font.size() < 12) return {};
    const int tables = be16(font.constData() + 4);
    if (12 + qint64(tables) * 16 > font.size()) return {};
    for (int t = 0; t < tables; ++t) {
        const char* rec = font.constData() + 12 + 16 * t;
        if (std::memcmp(rec, "name", 4) != 0) continue;
        // The table offset is at +8 of the record and the length at +12. A name table needs at
        // least its 6-byte header.
        const qint64 off = bytes::be32(rec + 8), len = bytes::be32(rec + 12);
        if (off + len > font.size() || len < 6) return {};
        const char* name = font.constData() + off;
        // Name table header: the record count is at +2 and the string storage offset at +4.
        // Records of 12 bytes follow from +6.
        const int count = be16(name + 2), strings = be16(name + 4);
        QString fallback;
        // The loop stops at the record count or at the first record that would run past the table.
        for (int i = 0; i < count && 6 + qint64(i + 1) * 12 <= len; ++i) {
            const char* r = name + 6 + 12 * i;
            const int platform = be16(r), language = be16(r + 4), nameId = be16(r + 6);
            const int length = be16(r + 8), at = be16(r + 10);
            // Only name id 1 is used, and records whose string would fall outside the table are
            // skipped.
            if (nameId != 1 || strings + at + length > len) continue;
            const char* s = name + strings + at;
            // Platform 3 strings are UTF-16 big-endian, and an odd trailing byte is dropped. A
            // 0x409 record is returned at once; otherwise the first family record found on
            // platform 3 or 1 is kept, with platform 1 read as Latin-1.
            if (platform == 3) {
                QString v;
                for (int k = 0; k + 1 < length; k += 2)
                    v += QChar(be16(s + k));
                if (language == 0x409) return v;
                if (fallback.isEmpty()) fallback = v;
            } else if (platform == 1 && fallback.isEmpty()) {
                fallback = QString::fromLatin1(s, length);
            }
        }
        // Only the first name table is examined.
        return fallback;
    }
    return {};
}

bool writeProgramFolder(const FolderOptions& o, Diagnostics& diags) {
    const qsizetype before = diags.size();
    // Only messages added during this call count, and those starting with "warning:" do not.
    auto errors = [&] {
        for (qsizetype i = before; i < diags.size(); ++i)
            if (!diags[i].message.startsWith(QLatin1String("warning:"))) return true;
        return false;
    };
    QDir out(o.outDir);
    // mkpath creates parent directories too. A failure here stops the call before any data is
    // written.
    for (const char* sub : {"DICT", "DICT/INDEX", "NOTEPADS", "GAME"}) {
        if (!out.mkpath(QLatin1String(sub))) {
            diags.append({o.outDir, 0, QStringLiteral("cannot create %1").arg(QLatin1String(sub))});
            return false;
        }
    }
    const QDir data(o.dataDir);

    // Dictionaries and their descriptors.
    Speaker speaker(o.cacheDir);
    if (!o.speech) speaker.disable();
    CompileOptions copts;
    copts.speaker = &speaker;
    copts.skipMissingSounds = o.skipMissingSounds;
    std::map<int, DescriptorRec> descriptors;
    std::map<QString, QString> baseNames; // lower-case base name -> source
    const QDir dictDir(data.filePath(QStringLiteral("dict")));
    // Sorting by name keeps the processing order, and so the order of diagnostics, stable.
    for (const QFileInfo& fi : dictDir.entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QByteArray text;
        if (!readFile(fi.filePath(), text, diags)) continue;
        CompiledDictionary d;
        const QString name = data.relativeFilePath(fi.filePath());
        if (!compileDictionarySource(text, name, fi.absolutePath(), copts, d, diags)) continue;
        // The first file to use a number keeps it, and later ones are reported and skipped. Base
        // names are compared lower-cased, so Vcl_EA and vcl_ea clash.
        if (descriptors.count(d.number)) {
            diags.append({name, 0, QStringLiteral("dictionary number %1 is used twice").arg(d.number)});
            continue;
        }
        const QString base = QString::fromLatin1(d.descriptor.BaseName).toLower();
        if (baseNames.count(base)) {
            diags.append(
                {name, 0, QStringLiteral("base name %1 is used by %2 too").arg(base, baseNames[base])});
            continue;
        }
        baseNames[base] = name;
        QString error;
        if (!writeDictionary(d, out.filePath(QStringLiteral("DICT")), &error)) {
            diags.append({name, 0, error});
            continue;
        }
        // Recorded only after the dictionary is written, so groups.dgi lists only dictionaries
        // that reached disk.
        descriptors[d.number] = d.descriptor;
    }
    if (!descriptors.empty()) {
        QVector<DescriptorRec> table;
        // Every number from 1 up to the highest compiled one gets a record, with built-ins filling
        // the gaps: compiled 2 and 5 give five records, of which 1, 3 and 4 are built-ins.
        for (int n = 1; n <= descriptors.rbegin()->first; ++n)
            table.append(descriptors.count(n) ? descriptors[n] : builtinDescriptor(n));
        saveFile(out.filePath(QStringLiteral("groups.dgi")), groupsFile(table), diags);
    }

    // Interface languages.
    const QDir langDir(data.filePath(QStringLiteral("lang")));
    for (const QFileInfo& fi : langDir.entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QString error;
        // lang/X.txt becomes X.int in the folder root; completeBaseName keeps any inner dots of
        // the name.
        if (!compileLangSource(fi.filePath(), out.filePath(fi.completeBaseName() + QStringLiteral(".int")),
                               &error))
            diags.append({data.relativeFilePath(fi.filePath()), 0, error});
    }

    // Help pages, one per interface language.
    const QDir helpDir(data.filePath(QStringLiteral("help")));
    // Help compilation reports to diags itself, and X.txt becomes X.html.
    for (const QFileInfo& fi : helpDir.entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        compileHelpSource(fi.filePath(), data.relativeFilePath(fi.filePath()),
                          out.filePath(fi.completeBaseName() + QStringLiteral(".html")), diags);

    // Game pictures.
    const QString gameSource = data.filePath(QStringLiteral("game/pictures.txt"));
    // The game stage is optional: without pictures.txt nothing is written to GAME.
    if (QFileInfo::exists(gameSource)) {
        QByteArray text;
        QVector<GamePictureSource> sources;
        GameFiles files;
        const QString name = data.relativeFilePath(gameSource);
        // Each step runs only if the one before succeeded, and the four files are saved only when
        // all were built.
        if (readFile(gameSource, text, diags) && parseGameSource(text, name, sources, diags) &&
            buildGameFiles(sources, name, QFileInfo(gameSource).absolutePath(), files, diags)) {
            const QDir game(out.filePath(QStringLiteral("GAME")));
            saveFile(game.filePath(QStringLiteral("nobase.IDX")), files.NobaseIdx, diags);
            saveFile(game.filePath(QStringLiteral("nobase.NOB")), files.NobaseNob, diags);
            saveFile(game.filePath(QStringLiteral("bkbase.IDX")), files.BkbaseIdx, diags);
            saveFile(game.filePath(QStringLiteral("bkbase.BOB")), files.BkbaseBob, diags);
        }
    }

    // Fonts: "system.lib" with the fonts and "FONTS.STR".
    if (!o.fonts.isEmpty()) {
        QVector<ArchiveEntry> items;
        QList<QByteArray> faces;
        for (const QString& path : o.fonts) {
            QByteArray font;
            if (!readFile(path, font, diags)) continue;
            const QString family = fontFamilyName(font);
            if (family.isEmpty()) {
                diags.append({path, 0, QStringLiteral("no family name in the font")});
                continue;
            }
            // A family is listed once even when several font files share it.
            if (!faces.contains(family.toLatin1())) faces.append(family.toLatin1());
            ArchiveEntry item;
            item.name = QFileInfo(path).fileName().toLatin1();
            item.data = font;
            item.fileDate = oleDate(QFileInfo(path).lastModified());
            items.append(item);
        }
        QString error;
        ArchiveEntry list;
        list.name = "FONTS.STR";
        list.data = buildFontList(faces, &error);
        // FONTS.STR takes the first font's date, or 0 when no font could be read.
        list.fileDate = items.isEmpty() ? 0 : items.first().fileDate;
        // An empty list is reported, but it is still added to the archive.
        if (list.data.isEmpty()) diags.append({o.outDir, 0, error});
        items.append(list);
        // system.lib is saved only when buildArchive returns data; otherwise its error goes to
        // diags.
        const QByteArray archive = buildArchive(items, DictionaryKey, &error);
        if (archive.isEmpty())
            diags.append({o.outDir, 0, error});
        else
            saveFile(out.filePath(QStringLiteral("system.lib")), archive, diags);
    }
    if (!o.fontLicence.isEmpty()) {
        QByteArray licence;
        if (readFile(o.fontLicence, licence, diags))
            saveFile(out.filePath(QStringLiteral("fonts-licence.txt")), licence, diags);
    }
    return !errors();
}

} // namespace zdata
