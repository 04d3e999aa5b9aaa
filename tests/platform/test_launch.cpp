// Starting another program: only an existing executable file starts, directly, with its
// arguments as they are and in the folder it is given; no shell sees a path or an argument.
#include "platform/launch.h"
#include "tests/support/testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using platform::ShellLaunch;

namespace {

// Writes an executable shell script at `path`.
bool writeScript(const QString& path, const QByteArray& body) {
    if (!testsupport::writeFile(path, "#!/bin/sh\n" + body)) return false;
    return QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
}

// Waits until `path` exists (the started program writes it last) and returns its lines.
QStringList linesOnceWritten(const QString& path, int timeoutMs = 20000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!QFileInfo::exists(path) && !deadline.hasExpired())
        QThread::msleep(20);
    QString text = QString::fromUtf8(testsupport::readFile(path));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text.split(QLatin1Char('\n'));
}

} // namespace

TEST(ShellLaunch, OnlyAnExistingExecutableFileStarts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(testsupport::writeFile(plain, "#!/bin/sh\ntouch started\n"));
    const QString link = dir.filePath(QStringLiteral("link-to-nothing"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("missing")), link));
    const struct {
        const char* name;
        QString file;
    } cases[] = {
        {"a missing file", dir.filePath(QStringLiteral("missing"))},
        {"a file without the executable bit", plain},
        {"a folder", dir.path()},
        {"a link to nothing", link},
        {"no name", QString()},
        {"a bare name found only on the search path", QStringLiteral("true")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(ShellLaunch(c.file, {}, dir.path(), &error));
        EXPECT_EQ(error, QStringLiteral("not an executable file"));
        EXPECT_FALSE(ShellLaunch(c.file, {}, dir.path()));
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("started"))));
    QString error;
    EXPECT_TRUE(ShellLaunch(QStringLiteral("/bin/true"), {}, dir.path(), &error));
    EXPECT_TRUE(error.isEmpty());
}

TEST(ShellLaunch, PathAndArgumentsReachTheProgramAsTheyAreInItsWorkingFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = QDir(dir.path()).canonicalPath();
    const QString work = folder + QStringLiteral("/work folder");
    ASSERT_TRUE(QDir().mkpath(work));
    // The program's own name has what a shell would act on; it writes its working folder and
    // each argument on a line of its own, into a file it renames into place when done.
    const QString program = folder + QStringLiteral("/my prog; touch named");
    ASSERT_TRUE(writeScript(program,
                            "out=\"$0.out\"\n"
                            "{ pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.tmp\"\n"
                            "mv \"$out.tmp\" \"$out\"\n"));
    const QStringList arguments = {QStringLiteral("a; touch semicolon"),
                                   QStringLiteral("$(touch dollar)"),
                                   QStringLiteral("`touch backquote`"),
                                   QStringLiteral("two  words"),
                                   QStringLiteral("*"),
                                   QStringLiteral("| touch pipe"),
                                   QStringLiteral("> redirected"),
                                   QString(),
                                   QStringLiteral("azərbaycanca")};
    ASSERT_TRUE(ShellLaunch(program, arguments, work));
    EXPECT_EQ(linesOnceWritten(program + QStringLiteral(".out")).join(QLatin1Char('\n')).toStdString(),
              (QStringList{work} + arguments).join(QLatin1Char('\n')).toStdString());
    // Nothing was run or made but what the program itself wrote.
    QStringList made = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    made.sort();
    EXPECT_EQ(made.join(QLatin1Char('|')).toStdString(),
              "my prog; touch named|my prog; touch named.out|work folder");
    EXPECT_TRUE(QDir(work).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}
