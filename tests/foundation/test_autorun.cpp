/*
 * Checks SetRunEntry against an XDG autostart folder kept in a temporary directory: for kind 0,
 * enabling only refreshes an existing Zorvalin.desktop entry and disabling deletes it, while other
 * kinds leave the file alone.
 */
#include "foundation/autorun.h"
#include "platform/fakes.h"
#include "platform/services.h"
#include "tests/support/testsupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

class RunEntry : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::FakeServices services;
    // Declared after dir, because it is built from dir.path() and members are initialised in
    // declaration order.
    platform::XdgAutostart entries{dir.path()};
    // Points the autostart service at this temporary folder before each test runs.
    void SetUp() override { platform::Services::setAutostart(&entries); }
    QString path() const { return dir.path() + "/Zorvalin.desktop"; }
    static QByteArray entry(const QByteArray& exec) {
        return "[Desktop Entry]\nType=Application\nName=Zorvalin\nExec=" + exec +
               "\nX-GNOME-Autostart-enabled=true\n";
    }
};

} // namespace

// The stored Exec line is compared case-sensitively with the command as it would be written, in
// quotes when it holds a blank; only an entry that differs is rewritten, and a missing one stays
// missing.
TEST_F(RunEntry, RefreshRules) {
    struct Case {
        const char* what;
        std::optional<QByteArray> before; // nullopt: no entry
        QString command;
        std::optional<QByteArray> after;
        bool rewritten;
    };
    const Case cases[] = {
        {"missing entry is not created", std::nullopt, "/opt/z/zorvtray", std::nullopt, false},
        {"equal entry is untouched", entry("/opt/z/zorvtray"), "/opt/z/zorvtray", entry("/opt/z/zorvtray"),
         false},
        {"entry differing only in case is rewritten", entry("/opt/Z/ZORVTRAY"), "/opt/z/zorvtray",
         entry("/opt/z/zorvtray"), true},
        {"entry of another folder is rewritten", entry("/old/zorvtray"), "/opt/z/zorvtray",
         entry("/opt/z/zorvtray"), true},
        {"compared in the quoted form", entry("\"/opt/my z/zorvtray\""), "/opt/my z/zorvtray",
         entry("\"/opt/my z/zorvtray\""), false},
        {"unquoted path with a blank is rewritten quoted", entry("/opt/my z/zorvtray"), "/opt/my z/zorvtray",
         entry("\"/opt/my z/zorvtray\""), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path());
        if (c.before) {
            ASSERT_TRUE(writeFile(path(), *c.before));
        }
        // Backdating the file to a fixed stamp makes a rewrite visible as a changed modification
        // time, even within the same second.
        const QDateTime stamp = QDateTime(QDate(2001, 1, 1), QTime(0, 0));
        if (c.before) {
            QFile f(path());
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.setFileTime(stamp, QFileDevice::FileModificationTime);
        }
        SetRunEntry(0, true, "Zorvalin", c.command);
        if (!c.after) {
            EXPECT_FALSE(QFileInfo::exists(path()));
            continue;
        }
        EXPECT_EQ(readFile(path()), *c.after);
        EXPECT_EQ(QFileInfo(path()).lastModified() != stamp, c.rewritten);
    }
}

// Kinds 1 and 2 leave the entry as it was, whether enabling or disabling; kind 0 with enable false
// removes the file.
TEST_F(RunEntry, DisableDeletesAndOtherKindsDoNothing) {
    ASSERT_TRUE(writeFile(path(), entry("/old/zorvtray")));
    SetRunEntry(1, true, "Zorvalin", "/opt/z/zorvtray");
    SetRunEntry(2, false, "Zorvalin", "/opt/z/zorvtray");
    EXPECT_EQ(readFile(path()), entry("/old/zorvtray"));
    SetRunEntry(0, false, "Zorvalin", "/opt/z/zorvtray");
    EXPECT_FALSE(QFileInfo::exists(path()));
}
