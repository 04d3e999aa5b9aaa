/*
 * Tests two layers of the settings code. The first is a reader and writer for the registry export
 * text format: it turns a QSettings::SettingsMap into file text and back. Map keys join the root,
 * the key path and the value name with "/". A quint32 is a dword, a QString is a quoted string and
 * a QByteArray is hex bytes, while forms it does not read stay RawRegValue text. The second is
 * SettingsRegistry, which keeps one .reg file per root in a folder and hands out keys whose
 * changes reach disk on flush(). Its tests cover typed reads, merging with other stores and
 * processes, failed flushes, and removing leftover save copies.
 */
#include "platform/registry.h"
#include "platform/system.h"
#include "tests/support/testsupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

using platform::RawRegValue;
using platform::RegRoot;
using platform::RegValue;

namespace {

// Backslash-separated key path as openKey takes it, in contrast to the "/"-joined map keys used by
// the format tests.
const QString SettingsPath = QStringLiteral("Software\\Zorvalin\\Settings");

// The EXPECT marks the calling test as failed if writing fails, but the text written so far is
// still returned so later checks can print it.
QString writeText(const QSettings::SettingsMap& map) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(platform::writeRegFile(buffer, map));
    return QString::fromUtf8(buffer.data());
}

// Takes raw bytes so tests can feed byte-order marks and UTF-16 input. A failed read is recorded
// in the calling test and whatever was read is still returned.
QSettings::SettingsMap readBytes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QSettings::SettingsMap map;
    EXPECT_TRUE(platform::readRegFile(buffer, map));
    return map;
}

QSettings::SettingsMap readText(const QString& text) {
    return readBytes(text.toUtf8());
}

// Map-key prefix for values of the settings key; the trailing "/" lets a test append just the
// value name.
const QString Key = QStringLiteral("HKEY_CURRENT_USER/Software/Zorvalin/Settings/");

} // namespace

// The expected text shows the writer's rules: a header and then a blank line before each section,
// sections in map key order, a dword as eight lowercase hex digits (0x1f gives 0000001f),
// backslash and quote escaped inside strings, bytes as two-digit hex joined by commas, and an
// empty array as a bare "hex:".
TEST(RegFile, WritesTheTextFormOfExportFiles) {
    QSettings::SettingsMap map;
    map.insert(Key + "FirstRun", QVariant::fromValue(quint32(0x1f)));
    map.insert(Key + "MainSystemDir", QStringLiteral("C:\\Zorvalin \"x\"/"));
    map.insert(Key + "ToolbarsCoords", QByteArray::fromHex("0b0000000200000001"));
    map.insert(QStringLiteral("HKEY_CURRENT_USER/Software/Other/Empty"), QByteArray());
    EXPECT_EQ(writeText(map), QStringLiteral("Windows Registry Editor Version 5.00\n"
                                             "\n"
                                             "[HKEY_CURRENT_USER\\Software\\Other]\n"
                                             "\"Empty\"=hex:\n"
                                             "\n"
                                             "[HKEY_CURRENT_USER\\Software\\Zorvalin\\Settings]\n"
                                             "\"FirstRun\"=dword:0000001f\n"
                                             "\"MainSystemDir\"=\"C:\\\\Zorvalin \\\"x\\\"/\"\n"
                                             "\"ToolbarsCoords\"=hex:0b,00,00,00,02,00,00,00,01\n"));
}

TEST(RegFile, RoundTripKeepsEveryTypeAndText) {
    QSettings::SettingsMap map;
    map.insert(Key + "Plain", QStringLiteral("/opt/zorvalin/"));
    map.insert(Key + "Escapes", QStringLiteral("a\\b\"c\\\\\""));
    map.insert(Key + "Azerbaijani", QStringLiteral("Əliağa şüşə İı"));
    map.insert(Key + "Surrogates", QStringLiteral("x\U0001D11Ey"));
    map.insert(Key + "LoneSurrogate", QString(QChar(0xD800)) + QStringLiteral("z"));
    map.insert(Key + "LineBreak", QStringLiteral("two\nlines\r\tand tab"));
    map.insert(Key + "Empty", QString());
    map.insert(Key + "Zero", QVariant::fromValue(quint32(0)));
    map.insert(Key + "Max", QVariant::fromValue(quint32(0xFFFFFFFFu)));
    // 300 bytes come to about 900 columns as "xx," items, so this value must be continued over
    // several lines (checked at the end of the test).
    QByteArray big;
    for (int i = 0; i < 300; ++i)
        big.append(char(i * 7));
    map.insert(Key + "Big", big);
    map.insert(Key + "Word", QByteArray("\x8f\x01\x00\x00", 4));
    // A RawRegValue holds the text after "=" exactly and is expected back unchanged.
    map.insert(Key + "Foreign", QVariant::fromValue(RawRegValue{QStringLiteral("hex(2):25,00,00,00")}));
    // A deeper key whose value name has quotes: only the last "/" segment is the value name.
    map.insert(QStringLiteral("HKEY_CURRENT_USER/Software/Zorvalin/Sub/Key/Name \"q\""), QStringLiteral("v"));

    const QString text = writeText(map);
    const QSettings::SettingsMap back = readText(text);
    // On failure the written text is printed so the broken line can be found.
    ASSERT_EQ(back.keys(), map.keys()) << text.toStdString();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QVariant& got = back.value(it.key());
        // The type is compared first, so a value that comes back as a different type fails the
        // test even before its contents are compared.
        ASSERT_EQ(got.userType(), it.value().userType());
        if (got.userType() == qMetaTypeId<RawRegValue>())
            EXPECT_EQ(got.value<RawRegValue>(), it.value().value<RawRegValue>());
        else
            EXPECT_EQ(got, it.value());
    }
    // Long binary values go on over lines, each at most 80 columns.
    for (const QString& line : text.split(u'\n'))
        EXPECT_LE(line.size(), 80);
}

TEST(RegFile, ReadsEachValueFormOrKeepsItRaw) {
    struct Case {
        const char* line;
        QVariant expected; // invalid: the line is dropped
    };
    // Each case is one value line under key K. In the hex(1) case the bytes are read as UTF-16LE:
    // 41,00 gives "A", 3f,04 gives U+043F, and the final 00,00 is dropped. The raw cases show what
    // is rejected: non-hex digits, nine digits for a dword, single-digit bytes, a missing closing
    // quote, text after the closing quote, and hex(7).
    const Case cases[] = {
        {R"("V"="plain")", QStringLiteral("plain")},
        {R"("V"="back\\slash \"quoted\"")", QStringLiteral("back\\slash \"quoted\"")},
        {R"("V"="")", QString()},
        {R"("V"=dword:0000001f)", QVariant::fromValue(quint32(31))},
        {R"("V"=dword:FFFFFFFF)", QVariant::fromValue(quint32(0xFFFFFFFF))},
        {R"("V"=hex:0b,00,FF)", QByteArray("\x0b\x00\xff", 3)},
        {R"("V"=hex:)", QByteArray()},
        {R"("V"=hex(1):41,00,3f,04,00,00)", QStringLiteral("A\u043F")},
        // Forms this store does not read stay as they stand.
        {R"("V"=dword:zz)", QVariant::fromValue(RawRegValue{QStringLiteral("dword:zz")})},
        {R"("V"=dword:123456789)", QVariant::fromValue(RawRegValue{QStringLiteral("dword:123456789")})},
        {R"("V"=hex:1,2)", QVariant::fromValue(RawRegValue{QStringLiteral("hex:1,2")})},
        {R"("V"="unterminated)", QVariant::fromValue(RawRegValue{QStringLiteral("\"unterminated")})},
        {R"("V"="a"b")", QVariant::fromValue(RawRegValue{QStringLiteral("\"a\"b\"")})},
        {R"("V"=hex(7):41,00,00,00,00,00)",
         QVariant::fromValue(RawRegValue{QStringLiteral("hex(7):41,00,00,00,00,00")})},
        // A deletion mark and a name with a "/" are not values.
        {R"("V"=-)", QVariant()},
        {R"("a/b"="x")", QVariant()},
    };
    // Every line is wrapped in a minimal file: the header, a blank line and one section for
    // HKEY_CURRENT_USER\K.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto map =
            readText(QStringLiteral("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n") +
                     QString::fromUtf8(c.line) + u'\n');
        // An invalid expected value means the line must leave no entry in the map at all.
        if (!c.expected.isValid()) {
            EXPECT_TRUE(map.isEmpty());
            continue;
        }
        ASSERT_EQ(map.size(), 1);
        // The map key is the root, K and the value name V joined by "/".
        const QVariant got = map.value(QStringLiteral("HKEY_CURRENT_USER/K/V"));
        ASSERT_EQ(got.userType(), c.expected.userType());
        if (got.userType() == qMetaTypeId<RawRegValue>())
            EXPECT_EQ(got.value<RawRegValue>(), c.expected.value<RawRegValue>());
        else
            EXPECT_EQ(got, c.expected);
    }
}

TEST(RegFile, ToleratesLineEndsEncodingsAndStrayLines) {
    // CR LF line ends, a continued hexadecimal list, comments, values outside any key and in
    // a deleted key, a broken key header.
    const QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                        "\"Outside\"=dword:00000001\r\n"
                                        "; comment\r\n"
                                        "[HKEY_CURRENT_USER\\A]\r\n"
                                        "\"Bin\"=hex:01,02,\\\r\n"
                                        "  03,04\r\n"
                                        "\"Text\"=\"x\"\r\n"
                                        "[-HKEY_CURRENT_USER\\Gone]\r\n"
                                        "\"Deleted\"=dword:00000001\r\n"
                                        "[HKEY_CURRENT_USER\\Broken\r\n"
                                        "\"Lost\"=dword:00000001\r\n"
                                        "garbage line\r\n");
    // Only the two values of [HKEY_CURRENT_USER\A] survive. "Outside" comes before any section,
    // "Deleted" sits under a [-...] deletion header, and "Lost" follows a header with no closing
    // bracket. The comment and the garbage line are ignored.
    const auto map = readText(text);
    EXPECT_EQ(map.keys(), (QStringList{"HKEY_CURRENT_USER/A/Bin", "HKEY_CURRENT_USER/A/Text"}));
    // The trailing backslash joins "  03,04" onto the previous line and its leading blanks are
    // dropped, giving four bytes.
    EXPECT_EQ(map.value("HKEY_CURRENT_USER/A/Bin"), QByteArray("\x01\x02\x03\x04"));

    // Registry editors write UTF-16LE with a byte-order mark.
    const QString utf16 =
        QStringLiteral("Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"W\"=\"ə\"\n");
    // FF FE is the byte-order mark. Each UTF-16 unit is then appended low byte first; every
    // character here fits in one unit.
    QByteArray bytes("\xFF\xFE");
    for (QChar c : utf16)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    EXPECT_EQ(readBytes(bytes).value("HKEY_CURRENT_USER/A/W"), QStringLiteral("ə"));
}

// Reading a file, writing what was read and reading that again gives the same values, whatever
// the file held; the next value is never taken into a value that ends in a backslash.
TEST(RegFile, WhatIsWrittenReadsBackTheSame) {
    const QByteArray head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n";
    struct Case {
        const char* name;
        QByteArray text;
        // An invalid value means the case has no expectation for "B" and only checks the round
        // trip.
        QVariant broken; // the value "B" as read from the text
    };
    // UTF-16LE after a byte-order mark: ten 16-bit units, the sixth a lone 0xD800 inside the value
    // name. The length 20 is given because the literal contains zero bytes.
    const QByteArray utf16Name =
        QByteArray("\xFF\xFE", 2) + QByteArray("[\0K\0]\0\n\0\"\0\x00\xD8\"\0=\0x\0\n\0", 20);
    // The expected values show how line-end backslashes behave. With a following line, a backslash
    // continues the value onto it, as in "a \"Next\"=dword:1". On the last line the backslashes
    // are dropped, along with blanks before them, as in "path" and "a".
    const Case cases[] = {
        {"backslashes on the last line", head + "\"Next\"=dword:1\n\"B\"=path\\\\\n",
         QVariant::fromValue(RawRegValue{"path"})},
        {"a continued list at the very end", head + "\"Next\"=dword:1\n\"B\"=hex:01,02,\\",
         QVariant::fromValue(RawRegValue{"hex:01,02,"})},
        {"blanks before a continuation", head + "\"B\"=a \\\n\"Next\"=dword:1\n",
         QVariant::fromValue(RawRegValue{"a \"Next\"=dword:1"})},
        {"blanks before a backslash at the end", head + "\"Next\"=dword:1\n\"B\"=a \\\n",
         QVariant::fromValue(RawRegValue{"a"})},
        {"a carriage return inside a value", head + "\"B\"=a\rb\n\"Next\"=dword:1\n",
         QVariant::fromValue(RawRegValue{"a\rb"})},
        {"a lone surrogate in a name", utf16Name, QVariant()},
        // Found by the settings fuzz target.
        {"backslashes alone at the very end", head + "\"Next\"=dword:1\n\"B\"=\\\\",
         QVariant::fromValue(RawRegValue{""})},
        {"fuzz: a key named CR, backslashes at the end", QByteArray("[\r]\n\"G\"=\\\\"), QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // First read of the possibly malformed input; its result, not the input, is what must
        // survive the write and read cycle.
        const QSettings::SettingsMap first = readBytes(c.text);
        if (c.broken.isValid()) {
            EXPECT_EQ(first.value("HKEY_CURRENT_USER/K/B"), c.broken);
        }
        const QString written = writeText(first);
        const QSettings::SettingsMap again = readText(written);
        // Reading the written text must give the same map as the first read.
        EXPECT_EQ(again, first) << written.toStdString();
        // Writing again must give identical text, so one write and read already reaches a form
        // that stays fixed.
        EXPECT_EQ(writeText(again), written);
    }
    // The case as it meets a user: the line after the broken value is a setting of its own.
    const auto map = readText(writeText(readBytes(head + "\"CurrentBoxWord\"=hex:61,00\n\"A\"=x\\\\\n")));
    EXPECT_EQ(map.value("HKEY_CURRENT_USER/K/CurrentBoxWord"), QByteArray("a\0", 2));
}

// The store built without a folder puts its files in a subfolder of $XDG_CONFIG_HOME, one per
// root. The variable is set back to its old value at the end.
TEST(SettingsRegistryLocation, FollowsXdgConfigHome) {
    QTemporaryDir config;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    platform::SettingsRegistry store;
    EXPECT_EQ(store.fileName(RegRoot::CurrentUser), config.path() + "/zorvalin/HKEY_CURRENT_USER.reg");
    EXPECT_EQ(store.fileName(RegRoot::LocalMachine), config.path() + "/zorvalin/HKEY_LOCAL_MACHINE.reg");
    qputenv("XDG_CONFIG_HOME", old);
}

// Each test gets a fresh temporary folder. file() is the CurrentUser root file, and fileText()
// gives an empty string when that file cannot be opened.
class SettingsStore : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.path() + "/HKEY_CURRENT_USER.reg"; }
    QString fileText() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(SettingsStore, KeepsTypesInTheRootFile) {
    platform::SettingsRegistry store(dir.path());
    EXPECT_EQ(store.fileName(RegRoot::CurrentUser), file());
    EXPECT_EQ(store.fileName(RegRoot::LocalMachine), dir.path() + "/HKEY_LOCAL_MACHINE.reg");
    // Opening without create returns nullptr while the key does not exist yet.
    EXPECT_EQ(store.openKey(RegRoot::CurrentUser, SettingsPath, false), nullptr);
    {
        auto key = store.openKey(RegRoot::CurrentUser, SettingsPath, true);
        ASSERT_NE(key, nullptr);
        EXPECT_TRUE(key->setValue("Text", RegValue::string("/opt/z/")));
        EXPECT_TRUE(key->setValue("Number", RegValue::number(7)));
        EXPECT_TRUE(key->setValue("Bytes", RegValue::binary(QByteArray("\x00\x01", 2))));
        // Value names that are empty or contain "/" are refused, matching the reader, which drops
        // such names.
        EXPECT_FALSE(key->setValue("a/b", RegValue::number(1)));
        EXPECT_FALSE(key->setValue("", RegValue::number(1)));
        EXPECT_TRUE(key->flush());
    }
    // Values are written sorted by name under the key's section.
    EXPECT_TRUE(fileText().contains("[HKEY_CURRENT_USER\\Software\\Zorvalin\\Settings]\n\"Bytes\"=hex:00,01\n"
                                    "\"Number\"=dword:00000007\n\"Text\"=\"/opt/z/\"\n"))
        << fileText().toStdString();
    // Only roots that were used get a file.
    EXPECT_FALSE(QFile::exists(dir.path() + "/HKEY_LOCAL_MACHINE.reg"));

    // A second store over the same folder reads what the first flushed.
    platform::SettingsRegistry again(dir.path());
    auto key = again.openKey(RegRoot::CurrentUser, SettingsPath, false);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->readString("Text"), QStringLiteral("/opt/z/"));
    EXPECT_EQ(key->readDword("Number"), 7u);
    EXPECT_EQ(key->readBinary("Bytes"), QByteArray("\x00\x01", 2));
    // Another type than asked counts as missing.
    EXPECT_EQ(key->readDword("Text"), std::nullopt);
    EXPECT_EQ(key->readString("Number"), std::nullopt);
    EXPECT_EQ(key->readString("Bytes"), std::nullopt);
    EXPECT_EQ(key->readString("Missing"), std::nullopt);
    // Deleting and flushing rewrites the file without the value.
    EXPECT_TRUE(key->deleteValue("Text"));
    EXPECT_TRUE(key->flush());
    EXPECT_FALSE(fileText().contains("Text"));
}

TEST_F(SettingsStore, UnreadableValuesExistButCountAsMissingAndSurviveRewrites) {
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written by hand: a dword the reader cannot parse and a hex(2) form, both of which become raw
    // entries.
    f.write("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Zorvalin\\Settings]\n"
            "\"Broken\"=dword:xyz\n\"Expand\"=hex(2):25,00,00,00\n");
    f.close();

    platform::SettingsRegistry store(dir.path());
    auto key = store.openKey(RegRoot::CurrentUser, SettingsPath, true);
    // A raw entry exists as a name, but value() and the typed reads report it as absent.
    EXPECT_TRUE(key->valueExists("Broken"));
    EXPECT_EQ(key->value("Broken"), std::nullopt);
    EXPECT_EQ(key->readDword("Broken"), std::nullopt);
    EXPECT_TRUE(key->setValue("New", RegValue::number(1)));
    EXPECT_TRUE(key->flush());
    // Rewriting the file for another change writes both raw lines back exactly as they were.
    EXPECT_TRUE(fileText().contains("\"Expand\"=hex(2):25,00,00,00\n"));
    EXPECT_TRUE(fileText().contains("\"Broken\"=dword:xyz\n"));
}

// Each store changes a different value. The second flush must keep what the first one wrote rather
// than replace the file with its own older view.
TEST_F(SettingsStore, TwoStoresOverOneFileKeepEachOthersChanges) {
    platform::SettingsRegistry first(dir.path());
    platform::SettingsRegistry second(dir.path());
    auto a = first.openKey(RegRoot::CurrentUser, SettingsPath, true);
    auto b = second.openKey(RegRoot::CurrentUser, SettingsPath, true);
    a->setValue("WindowPosX", RegValue::number(10));
    b->setValue("InterfaceLang", RegValue::number(3));
    EXPECT_TRUE(a->flush());
    EXPECT_TRUE(b->flush());
    // The keys are released before a third store reads the result.
    a.reset();
    b.reset();
    auto check = platform::SettingsRegistry(dir.path()).openKey(RegRoot::CurrentUser, SettingsPath, false);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->readDword("WindowPosX"), 10u);
    EXPECT_EQ(check->readDword("InterfaceLang"), 3u);
}

// The other process of the next test: writes one value into the store named by the
// environment. Skipped in a normal run.
TEST(RegistryChildProcess, WritesOneValue) {
    // The variable is set only by the parent test below, so a normal run skips this test.
    const QString folder = qEnvironmentVariable("ZORV_REGISTRY_CHILD_FOLDER");
    if (folder.isEmpty()) GTEST_SKIP() << "runs only as the second process of a test";
    platform::SettingsRegistry store(folder);
    auto key = store.openKey(RegRoot::CurrentUser, SettingsPath, true);
    ASSERT_TRUE(key->setValue("FromChild", RegValue::string("child")));
    ASSERT_TRUE(key->flush());
}

// The parent has flushed "Before" and holds "FromParent" unflushed while the child process flushes
// "FromChild". The parent's later flush must keep the child's value.
TEST_F(SettingsStore, ASecondProcessWritingMeanwhileLosesNothing) {
    platform::SettingsRegistry store(dir.path());
    auto key = store.openKey(RegRoot::CurrentUser, SettingsPath, true);
    key->setValue("Before", RegValue::number(1));
    ASSERT_TRUE(key->flush());
    key->setValue("FromParent", RegValue::string("parent"));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZORV_REGISTRY_CHILD_FOLDER", dir.path());
    child.setProcessEnvironment(env);
    // Runs this same test binary again, filtered down to the child test.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=RegistryChildProcess.WritesOneValue"});
    ASSERT_TRUE(child.waitForFinished(60000));
    // On failure the child's output is printed.
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();

    ASSERT_TRUE(key->flush());
    key.reset();
    auto check = platform::SettingsRegistry(dir.path()).openKey(RegRoot::CurrentUser, SettingsPath, false);
    EXPECT_EQ(check->readDword("Before"), 1u);
    EXPECT_EQ(check->readString("FromParent"), QStringLiteral("parent"));
    EXPECT_EQ(check->readString("FromChild"), QStringLiteral("child"));
}

// A plain file sits where the store's folder would be, so the folder cannot be made and the flush
// reports failure.
TEST_F(SettingsStore, AFolderThatCannotBeWrittenFailsTheFlush) {
    const QString blocked = dir.path() + "/blocked";
    QFile f(blocked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)); // a file where the folder should be
    f.close();
    platform::SettingsRegistry store(blocked);
    auto key = store.openKey(RegRoot::CurrentUser, SettingsPath, true);
    key->setValue("X", RegValue::number(1));
    EXPECT_FALSE(key->flush());
}

TEST_F(SettingsStore, AFlushThatFailsSaysWhyAndTheFileKeepsWhatItHeld) {
    struct Case {
        const char* name;
        bool readOnly = false; // the folder refuses new files
        rlim_t sizeLimit = 0;  // the largest file the process may write (0: no limit)
        int writeError = 0;    // the error every write of file contents meets
        int reason = 0;        // the error number whose text the flush tells; 0: any text
        std::function<void()> block = {};
    } cases[] = {
        {"a read-only folder", true, 0, 0, EACCES},
        {"a size limit that the new file exceeds", false, 100, 0, EFBIG},
        {"a size limit that even the lock file exceeds", false, 10, 0, EFBIG},
        {"a full disk", false, 0, ENOSPC, ENOSPC},
        {"a folder in place of the file", false, 0, 0, 0,
         [this] { ASSERT_TRUE(QFile::remove(file()) && QDir().mkpath(file())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder holding only a saved "Old" value.
        QDir(dir.path()).removeRecursively();
        {
            auto key = platform::SettingsRegistry(dir.path()).openKey(RegRoot::CurrentUser, SettingsPath, true);
            key->setValue("Old", RegValue::number(1));
            ASSERT_TRUE(key->flush());
        }
        if (c.block) c.block();
        const QString before = fileText();
        platform::SettingsRegistry store(dir.path());
        auto key = store.openKey(RegRoot::CurrentUser, SettingsPath, true);
        key->setValue("New", RegValue::number(2));
        {
            // The restrictions are held only inside this block, so they are lifted before the
            // retry below.
            std::optional<testsupport::ReadOnlyFolder> readOnly;
            std::optional<testsupport::FileSizeLimit> limit;
            if (c.readOnly) readOnly.emplace(dir.path());
            if (c.sizeLimit != 0) limit.emplace(c.sizeLimit);
            // Every file write meets this error number until it is reset to 0 right after the
            // flush, so later writes succeed.
            platform::setWriteErrorForTests(c.writeError);
            EXPECT_FALSE(key->flush());
            platform::setWriteErrorForTests(0);
        }
        EXPECT_FALSE(key->errorString().isEmpty());
        // A reason of 0 only requires some error text to be present.
        if (c.reason != 0) {
            EXPECT_EQ(key->errorString(), QString::fromLocal8Bit(std::strerror(c.reason)));
        }
        EXPECT_EQ(fileText(), before);
        // No copy or lock is left beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"HKEY_CURRENT_USER.reg"});
        // A failed flush leaves the store pointing at the same file.
        EXPECT_EQ(store.location(RegRoot::CurrentUser), file());
        // Once the disk has room again, the same key stores its change.
        if (!c.block) {
            EXPECT_TRUE(key->flush()) << key->errorString().toStdString();
            EXPECT_TRUE(fileText().contains("\"New\"=dword:00000002\n"));
        }
    }
}

TEST_F(SettingsStore, OnlyLeftoversOfItsOwnSavesAreRemovedAndOnlyWhileNoSaveRuns) {
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    // Name of a save copy left behind by a save that never finished; the kept names around it
    // differ from it in small ways or belong to another root.
    const QString stale = file() + ".zorvsave-fdLHEx";
    // Files of the user's beside the settings, some named like other programs' save copies.
    const QStringList kept = {
        "HKEY_CURRENT_USER.reg.backup",           "HKEY_CURRENT_USER.reg.AbCdEf",
        "HKEY_CURRENT_USER.reg.fdLHEx",           "HKEY_CURRENT_USER.reg.zorvsave-fdLHE1",
        "HKEY_CURRENT_USER.reg.zorvsave-fdLHExy", "HKEY_LOCAL_MACHINE.reg.zorvsave-fdLHEx",
        "HKEY_CURRENT_USER.reg.zorvsave-QwErTy",  "HKEY_CURRENT_USER.reg.zorvsave-ZxCvBn"};
    // The first six kept names become plain files, the seventh a folder and the eighth a link to
    // the settings file, which does not exist yet.
    for (qsizetype i = 0; i < 6; ++i)
        ASSERT_TRUE(testsupport::writeFile(dir.path() + '/' + kept[i], "x"));
    ASSERT_TRUE(testsupport::writeFile(stale, "a full copy"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + '/' + kept[6]));       // a folder
    ASSERT_TRUE(QFile::link(file(), dir.path() + '/' + kept[7])); // a link
    // Lists every entry, hidden ones and links that point to nothing included, apart from the
    // settings file and its lock file.
    const auto leftInFolder = [this] {
        QStringList left =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        left.removeAll("HKEY_CURRENT_USER.reg.lock");
        left.removeAll("HKEY_CURRENT_USER.reg");
        left.sort();
        return left;
    };
    QStringList expected = kept;
    expected.sort();

    platform::SettingsRegistry store(dir.path());
    {
        // While another save holds the lock, nothing is removed: its copy may be in the making.
        QLockFile saving(file() + ".lock");
        // Holds the same lock file the store's saves use; it is released when this block ends.
        ASSERT_TRUE(saving.lock());
        store.removeStaleSaves(RegRoot::CurrentUser);
        EXPECT_TRUE(QFile::exists(stale));
    }
    // With the lock free, only the stale copy goes and every kept name stays.
    store.removeStaleSaves(RegRoot::CurrentUser);
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_EQ(leftInFolder(), expected);

    // Saves and starts leave them all as they are.
    for (int round = 0; round < 2; ++round) {
        auto key = store.openKey(RegRoot::CurrentUser, SettingsPath, true);
        ASSERT_TRUE(key->setValue("Round", RegValue::number(quint32(round))));
        ASSERT_TRUE(key->flush());
        store.removeStaleSaves(RegRoot::CurrentUser);
    }
    EXPECT_EQ(leftInFolder(), expected);
    // The user's backup keeps its contents, not just its name.
    EXPECT_EQ(testsupport::readFile(dir.path() + "/HKEY_CURRENT_USER.reg.backup"), QByteArray("x"));
}

// A settings file that is a link is written through to its target, beside which a save ended by
// a kill leaves its copy: that copy goes at the next start, the other files there stay.
TEST_F(SettingsStore, LeftoversBesideTheTargetOfALinkedFileAreRemoved) {
    QTemporaryDir elsewhere;
    const QString target = elsewhere.path() + "/settings.reg";
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    // The settings file is a link into another temporary folder; the flush writes through it, and
    // the link stays a link.
    ASSERT_TRUE(QFile::link(target, file()));
    platform::SettingsRegistry store(dir.path());
    {
        auto key = store.openKey(RegRoot::CurrentUser, SettingsPath, true);
        ASSERT_TRUE(key->setValue("Kept", RegValue::number(1)));
        ASSERT_TRUE(key->flush());
    }
    EXPECT_TRUE(QFileInfo(file()).isSymLink());
    // The stale copy carries the target's name, not the link's. Of the two other files, one is a
    // backup and one has the same suffix but another base name, so neither matches.
    const QString stale = target + ".zorvsave-fdLHEx";
    const QStringList others = {"settings.reg.backup", "other.reg.zorvsave-fdLHEx"};
    ASSERT_TRUE(testsupport::writeFile(stale, "a full copy"));
    for (const QString& name : others)
        ASSERT_TRUE(testsupport::writeFile(elsewhere.path() + '/' + name, "x"));

    // Cleanup looks beside the link's target, removes only the copy named for that target, and
    // leaves the saved value in the target.
    store.removeStaleSaves(RegRoot::CurrentUser);
    EXPECT_FALSE(QFile::exists(stale));
    for (const QString& name : others)
        EXPECT_TRUE(QFile::exists(elsewhere.path() + '/' + name)) << name.toStdString();
    EXPECT_TRUE(testsupport::readFile(target).contains("\"Kept\"=dword:00000001"));
}
