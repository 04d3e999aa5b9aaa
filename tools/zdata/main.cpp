// zdata: compiles the plain-text sources of data/ into the programs' binary files.
#include "tools/zdata/folder.h"
#include "tools/zdata/forms.h"
#include "tools/zdata/langids.h"
#include "tools/zdata/sounds.h"
#include "tools/zdata/source.h"
#include "tools/zdata/synth.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>

namespace {

// Reads a command word and its options, then hands off to one handler per command: folder, dict,
// check, forms, langids or synth. Each handler checks its required options, calls into the zdata
// library, prints the collected diagnostics to stderr and returns the exit status. The status is 0
// on success, 1 when the work fails and 2 for a usage error. Args parses the options once for
// every command, from one shared list of names that take a value. So an option another command
// uses, such as --entries with folder, is accepted and ignored.
const char* const kUsage =
    "usage:\n"
    "  zdata folder --data DIR --out DIR [--font FILE]... [--font-licence FILE] [--cache DIR]\n"
    "               [--skip-missing-sounds] [--no-speech]\n"
    "  zdata dict SOURCE --out DIR [--cache DIR] [--skip-missing-sounds] [--no-speech]\n"
    "  zdata check SOURCE...\n"
    "  zdata forms --data DIR --out FILE.cpp\n"
    "  zdata langids --data DIR --out FILE.h\n"
    "  zdata synth --out DIR --entries N [--article-bytes B] [--parts P] [--codepage 1254|1251|1252]\n"
    "              [--seed S] [--number N] [--base NAME]\n";

// Every usage error in the handlers and in main ends here, so exit status 2 always means bad
// arguments and never failed work.
int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Prints each diagnostic on its own line, in the order it was collected; warnings and errors
// alike.
void print(const zdata::Diagnostics& d) {
    for (const zdata::Diagnostic& x : d)
        std::fprintf(stderr, "%s\n", qPrintable(x.text()));
}

// Options "--name value" and flags "--name"; the rest are positional.
struct Args {
    // Keeps every value of a repeated option, such as several --font, under the option name
    // without its dashes.
    QMultiMap<QString, QString> values;
    QStringList flags, positional;
    bool ok = true;
    // Walks the words left to right. A name in valueNames takes the next word as its value even
    // when that word starts with "--", so "--out --data" stores "--data" as out. A value option in
    // last place, or any other unknown "--" word, clears ok without stopping the walk.
    Args(const QStringList& a, const QStringList& valueNames) {
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!a[i].startsWith(QLatin1String("--"))) {
                positional << a[i];
            } else if (valueNames.contains(a[i].mid(2))) {
                if (i + 1 >= a.size())
                    ok = false;
                else {
                    values.insert(a[i].mid(2), a[i + 1]);
                    ++i;
                }
            } else if (a[i] == QLatin1String("--skip-missing-sounds") ||
                       a[i] == QLatin1String("--no-speech")) {
                // Flags are stored without the leading dashes, so lookups use
                // "skip-missing-sounds" and "no-speech".
                flags << a[i].mid(2);
            } else {
                ok = false;
            }
        }
    }
    // Empty when the option is absent; for a repeated option QMultiMap::value gives the value
    // inserted last.
    QString value(const QString& n) const { return values.value(n); }
    // Returns `fallback` and leaves *good alone when the option is absent. Text that is not a
    // whole base-10 integer clears *good and returns 0, so "--parts 3x" fails the caller's check.
    qint64 number(const QString& n, qint64 fallback, bool* good) const {
        if (!values.contains(n)) return fallback;
        bool ok = false;
        const qint64 v = values.value(n).toLongLong(&ok);
        if (!ok) *good = false;
        return v;
    }
};

int folder(const Args& a) {
    zdata::FolderOptions o;
    o.dataDir = a.value(QStringLiteral("data"));
    o.outDir = a.value(QStringLiteral("out"));
    // QMultiMap::values lists the most recent insertion first. After the reverse below, "--font a
    // --font b" gives [a, b], the command-line order.
    o.fonts = a.values.values(QStringLiteral("font"));
    std::reverse(o.fonts.begin(), o.fonts.end()); // QMultiMap keeps the last inserted first
    o.fontLicence = a.value(QStringLiteral("font-licence"));
    o.cacheDir = a.value(QStringLiteral("cache"));
    o.skipMissingSounds = a.flags.contains(QStringLiteral("skip-missing-sounds"));
    o.speech = !a.flags.contains(QStringLiteral("no-speech"));
    // Checked after every field is filled; only --data and --out are required, and the other
    // options keep their empty or default values.
    if (o.dataDir.isEmpty() || o.outDir.isEmpty()) return usage();
    zdata::Diagnostics d;
    const bool ok = zdata::writeProgramFolder(o, d);
    print(d);
    return ok ? 0 : 1;
}

int dict(const Args& a) {
    // Takes exactly one source file; an extra or missing positional word is a usage error.
    if (a.positional.size() != 1 || a.value(QStringLiteral("out")).isEmpty()) return usage();
    const QString source = a.positional[0];
    QFile f(source);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot read\n", qPrintable(source));
        return 1;
    }
    // An empty --cache gives an empty cache directory; speakOne then skips its file cache. With
    // --no-speech the speaker is disabled, but the compile still runs.
    zdata::Speaker speaker(a.value(QStringLiteral("cache")));
    if (a.flags.contains(QStringLiteral("no-speech"))) speaker.disable();
    zdata::CompileOptions o;
    o.speaker = &speaker;
    o.skipMissingSounds = a.flags.contains(QStringLiteral("skip-missing-sounds"));
    zdata::CompiledDictionary d;
    zdata::Diagnostics diags;
    const bool ok =
        zdata::compileDictionarySource(f.readAll(), source, QFileInfo(source).absolutePath(), o, d, diags);
    // Diagnostics are printed before the result is tested, so warnings also show on a successful
    // compile.
    print(diags);
    if (!ok) return 1;
    // Output goes into a DICT folder under --out, which mkpath creates with any missing parents
    // before writeDictionary runs.
    const QString dictDir = QDir(a.value(QStringLiteral("out"))).filePath(QStringLiteral("DICT"));
    QString error;
    if (!QDir().mkpath(dictDir) || !zdata::writeDictionary(d, dictDir, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

// Compiles every source with speech disabled and missing sounds skipped, so only the text of the
// sources is judged. An unreadable file marks failure but the other files are still checked.
int check(const Args& a) {
    if (a.positional.isEmpty()) return usage();
    zdata::Speaker speaker;
    speaker.disable();
    zdata::CompileOptions o;
    o.speaker = &speaker;
    o.skipMissingSounds = true; // only the sources are checked
    bool ok = true;
    for (const QString& source : a.positional) {
        QFile f(source);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: cannot read\n", qPrintable(source));
            ok = false;
            continue;
        }
        zdata::CompiledDictionary d;
        zdata::Diagnostics diags;
        // The return value is not used: a source counts as bad only when a diagnostic does not
        // start with "warning:". A clean source prints its entry count on stdout.
        zdata::compileDictionarySource(f.readAll(), source, QFileInfo(source).absolutePath(), o, d, diags);
        zdata::Diagnostics errors;
        for (const auto& x : diags)
            if (!x.message.startsWith(QLatin1String("warning:"))) errors << x;
        print(errors);
        if (!errors.isEmpty())
            ok = false;
        else
            std::printf("%s: %lld entries\n", qPrintable(source), static_cast<long long>(d.entries.size()));
    }
    return ok ? 0 : 1;
}

int forms(const Args& a) {
    const QString data = a.value(QStringLiteral("data")), out = a.value(QStringLiteral("out"));
    // Positional words are refused here, unlike folder, where they are ignored.
    if (data.isEmpty() || out.isEmpty() || !a.positional.isEmpty()) return usage();
    zdata::Diagnostics d;
    const bool ok = zdata::writeFormsData(data, out, d);
    print(d);
    return ok ? 0 : 1;
}

int langids(const Args& a) {
    const QString data = a.value(QStringLiteral("data")), out = a.value(QStringLiteral("out"));
    if (data.isEmpty() || out.isEmpty() || !a.positional.isEmpty()) return usage();
    zdata::Diagnostics d;
    const bool ok = zdata::writeLangIds(data, out, d);
    print(d);
    return ok ? 0 : 1;
}

int synth(const Args& a) {
    zdata::SynthOptions o;
    // Starts from the parse result; each number() call below can only clear it.
    bool good = a.ok;
    // The fallback of -1 makes a missing --entries fail the check below; the other options fall
    // back to the SynthOptions defaults.
    o.entries = a.number(QStringLiteral("entries"), -1, &good);
    o.articleBytes = int(a.number(QStringLiteral("article-bytes"), o.articleBytes, &good));
    o.parts = int(a.number(QStringLiteral("parts"), o.parts, &good));
    o.codePage = int(a.number(QStringLiteral("codepage"), o.codePage, &good));
    // The conversion to an unsigned 64-bit seed wraps a negative value: --seed -1 becomes 2^64-1.
    o.seed = std::uint64_t(a.number(QStringLiteral("seed"), qint64(o.seed), &good));
    o.number = int(a.number(QStringLiteral("number"), o.number, &good));
    // Overrides the default base name only when --base is given, even with an empty value.
    if (a.values.contains(QStringLiteral("base"))) o.baseName = a.value(QStringLiteral("base"));
    const QString out = a.value(QStringLiteral("out"));
    if (!good || o.entries < 0 || out.isEmpty()) return usage();
    zdata::SynthStats stats;
    QString error;
    if (!zdata::writeSynthetic(o, out, &stats, &error)) {
        std::fprintf(stderr, "zdata synth: %s\n", qPrintable(error));
        return 1;
    }
    // MB here means 10^6 bytes: 2,500,000 article bytes print as "2.5 MB".
    std::printf("%lld entries, %.1f MB of articles in %.2f s\n", static_cast<long long>(stats.entries),
                double(stats.articleBytes) / 1e6, stats.seconds);
    return 0;
}

} // namespace

// An explicit QT_QPA_PLATFORM from the environment is kept; only an unset or empty one is
// replaced.
int main(int argc, char** argv) {
    // Pictures with text need a GUI application; the build has no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Drops the program name; the first remaining word is the command and the rest go to Args.
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return usage();
    const QString command = args.takeFirst();
    // One list of value options serves all commands, so the parse does not depend on the command
    // word.
    const Args a(args, {QStringLiteral("data"), QStringLiteral("out"), QStringLiteral("font"),
                        QStringLiteral("font-licence"), QStringLiteral("cache"), QStringLiteral("entries"),
                        QStringLiteral("article-bytes"), QStringLiteral("parts"), QStringLiteral("codepage"),
                        QStringLiteral("seed"), QStringLiteral("number"), QStringLiteral("base")});
    // A parse error is a usage error before any command runs, even for a command that would not
    // use the bad option.
    if (!a.ok) return usage();
    if (command == QLatin1String("folder")) return folder(a);
    if (command == QLatin1String("dict")) return dict(a);
    if (command == QLatin1String("check")) return check(a);
    if (command == QLatin1String("forms")) return forms(a);
    if (command == QLatin1String("langids")) return langids(a);
    if (command == QLatin1String("synth")) return synth(a);
    return usage();
}
