/*
 * Tests how InitOptions loads the settings key of the current user into SystemOptions, how
 * SaveSettings and DoneOptions write it back, and what a first run does, all through fake platform
 * services and an in-memory registry. A missing, wrongly typed or unreadable value falls back to
 * its default and is written back. Saves compare the record with the store and write only what
 * differs or is absent, so two processes that change different values both keep their changes. A
 * final pair of tests runs a second process over one real settings file.
 */
#include "foundation/options.h"
#include "platform/fakes.h"
#include "platform/services.h"
#include "tests/support/testsupport.h"
#include "tools/zdata/archive_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using platform::RegRoot;
using platform::RegValue;

namespace {

// Every value lives under this key of RegRoot::CurrentUser.
const QString SettingsPath = QString::fromLatin1(SettingsKeyPath);

RegValue num(quint32 v) {
    return RegValue::number(v);
}
RegValue str(const QString& s) {
    return RegValue::string(s);
}
RegValue bin(const QByteArray& b) {
    return RegValue::binary(b);
}

// Builds the little-endian UTF-16 bytes CurrentBoxWord is stored as, low byte first for each code
// unit, so "ö" (U+00F6) becomes F6 00 and a surrogate pair becomes four bytes.
QByteArray utf16le(const QString& s) {
    QByteArray b;
    for (QChar c : s)
        b.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return b;
}

// Two 9-byte records, each a left and top as little-endian 32-bit values and a visibility byte;
// they are the ToolbarCoord values {11, 2, true} and {11, 34, true} that expectRecordHoldsDefaults
// checks.
const QByteArray DefaultToolbars = QByteArray::fromHex("0b000000"
                                                       "02000000"
                                                       "01"
                                                       "0b000000"
                                                       "22000000"
                                                       "01");

// Each test gets a fresh temporary folder and fresh fakes, so no registry values or files carry
// over between tests.
class Options : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::FakeServices services;

    void SetUp() override {
        services.system.executable = program() + "zorvalin";
        // With a 1280x1024 screen, centring the 626x436 default window gives the 327 and 294 that
        // defaults() expects.
        services.system.screen = {1280, 1024};
        services.fonts.folder = dir.path() + "/fonts/";
        services.fonts.families = {"Arial"};
        QDir().mkpath(program());
        // The Dict folder makes other() count as a program folder, so a stored MainSystemDir
        // pointing there is kept, while an empty folder falls back.
        QDir().mkpath(other() + "Dict");
    }
    QString program() const { return dir.path() + "/prog/"; }
    // Another program folder (its dictionary folder named in another case).
    QString other() const { return dir.path() + "/other/"; }

    // Gives nullopt when the value is absent from the store.
    std::optional<RegValue> stored(const QString& name) const {
        return services.registry.get(RegRoot::CurrentUser, SettingsPath, name);
    }
    bool has(const QString& name) const {
        return services.registry.has(RegRoot::CurrentUser, SettingsPath, name);
    }
    void put(const QString& name, const std::optional<RegValue>& v) {
        services.registry.put(RegRoot::CurrentUser, SettingsPath, name, v);
    }
    // Reads the size of the fake registry's map for the settings key directly, so tests can prove
    // that nothing beyond the expected values was written.
    int storedCount() const {
        return int(services.registry.keys
                       .value(platform::MemoryRegistry::keyName(RegRoot::CurrentUser, SettingsPath))
                       .size());
    }

    // What a first run stores (CurrentBoxWord stays absent).
    QMap<QString, RegValue> defaults() const {
        // Eighteen values; that is the count the write-failure and font-failure tests expect after
        // a complete save.
        return {
            {"FirstRun", num(0)},
            {"MainSystemDir", str(program())},
            {"ApplicationExeFile", str(program() + "zorvalin")},
            {"InterfaceLang", num(1)},
            {"WindowPosX", num(327)},
            {"WindowPosY", num(294)},
            {"WindowWidth", num(626)},
            {"WindowHeight", num(436)},
            {"ToolbarsCoords", bin(DefaultToolbars)},
            {"AutoSaveState", num(1)},
            {"AutoSavePos", num(1)},
            {"SynchronizeLayout", num(1)},
            {"DisplayIconOnTaskBar", num(1)},
            {"CurrentLangGroup", num(1)},
            {"CurrentItemIndex", num(1)},
            {"CurrentBoxWordLen", num(0)},
            {"SplitterPos", num(0)},
            {"WindowState", num(0)},
        };
    }
    // A complete store of a later start, with values other than the defaults.
    void putCustom(quint32 firstRun) {
        // Every value differs from its default, so a test can tell loaded values from defaults;
        // FirstRun is the only parameter because it decides whether the rest are reset.
        put("FirstRun", num(firstRun));
        put("MainSystemDir", str(other()));
        put("ApplicationExeFile", str(other() + "zorvalin"));
        put("InterfaceLang", num(3));
        // A negative position is stored as a wrapped DWORD and must read back as -20.
        put("WindowPosX", num(quint32(-20)));
        put("WindowPosY", num(40));
        put("WindowWidth", num(800));
        put("WindowHeight", num(600));
        put("ToolbarsCoords", bin(QByteArray::fromHex("05000000"
                                                      "06000000"
                                                      "00"
                                                      "07000000"
                                                      "08000000"
                                                      "01")));
        put("AutoSaveState", num(0));
        put("AutoSavePos", num(0));
        put("SynchronizeLayout", num(0));
        put("DisplayIconOnTaskBar", num(0));
        put("CurrentLangGroup", num(7));
        put("CurrentItemIndex", num(123));
        put("CurrentBoxWordLen", num(3));
        // With CurrentBoxWordLen 3, these six bytes read back as "söz".
        put("CurrentBoxWord", bin(utf16le("söz")));
        put("SplitterPos", num(250));
        put("WindowState", num(2));
    }
    // Also requires that CurrentBoxWord is absent and that the count matches exactly, so a first
    // run stores nothing extra.
    void expectStoreHoldsDefaults() const {
        const auto expected = defaults();
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            EXPECT_EQ(stored(it.key()), it.value());
        }
        EXPECT_FALSE(has("CurrentBoxWord"));
        EXPECT_EQ(storedCount(), expected.size());
    }
    void expectRecordHoldsDefaults() const {
        const OptionsRecord& o = SystemOptions;
        EXPECT_EQ(o.FirstRun, 0);
        EXPECT_EQ(o.MainSystemDir, program());
        EXPECT_EQ(o.ApplicationExeFile, program() + "zorvalin");
        EXPECT_EQ(o.InterfaceLang, 1);
        EXPECT_EQ(o.WindowPosX, 327);
        EXPECT_EQ(o.WindowPosY, 294);
        EXPECT_EQ(o.WindowWidth, 626);
        EXPECT_EQ(o.WindowHeight, 436);
        EXPECT_EQ(o.ToolbarsCoords[0], (ToolbarCoord{11, 2, true}));
        EXPECT_EQ(o.ToolbarsCoords[1], (ToolbarCoord{11, 34, true}));
        EXPECT_TRUE(o.AutoSaveState && o.AutoSavePos && o.SynchronizeLayout && o.DisplayIconOnTaskBar);
        EXPECT_EQ(o.CurrentLangGroup, 1);
        EXPECT_EQ(o.CurrentItemIndex, 1);
        EXPECT_EQ(o.CurrentBoxWordLen, 0);
        EXPECT_EQ(o.CurrentBoxWord, QString());
        EXPECT_EQ(o.SplitterPos, 0);
        EXPECT_EQ(o.WindowState, 0);
    }
    // Puts a system.lib archive in the program folder whose FONTS.STR lists a font; the first-run
    // duty is expected to copy AZERI.TTF from it into the fonts folder.
    void writeFontArchive() {
        QVector<zdata::ArchiveEntry> items{{"FONTS.STR", zdata::buildFontList({"Azeri Face"}), 0, {}, {}},
                                           {"AZERI.TTF", QByteArray(300, 'f'), 0, {}, {}}};
        ASSERT_TRUE(testsupport::writeFile(program() + "system.lib", zdata::buildArchive(items)));
    }
};

} // namespace

// A first run also points the autostart entry at the program's own zorvtray, replacing the old
// path, and installs the fonts from the archive.
TEST_F(Options, FirstRunOnAnEmptyStoreWritesEveryDefaultAndDoesTheDuties) {
    services.autostart.entries["Zorvalin"] = "/old/place/zorvtray";
    writeFontArchive();
    InitOptions();
    expectRecordHoldsDefaults();
    expectStoreHoldsDefaults();
    EXPECT_EQ(services.autostart.entries["Zorvalin"], platform::desktopExecValue(program() + "zorvtray"));
    EXPECT_EQ(testsupport::readFile(services.fonts.folder + "AZERI.TTF"), QByteArray(300, 'f'));
}

// FirstRun 1 in the store counts as a first run, so every custom value is replaced by its default.
TEST_F(Options, FirstRunOneOverCustomValuesResetsEverything) {
    putCustom(1);
    InitOptions();
    expectRecordHoldsDefaults();
    expectStoreHoldsDefaults();
}

// The write log is cleared just before InitOptions, so an empty log proves that loading a
// complete, well-typed store writes nothing, and that neither the autostart entry nor the fonts
// are touched.
TEST_F(Options, FirstRunZeroKeepsAForeignProgramFolderAndSkipsTheDuties) {
    putCustom(0);
    services.autostart.entries["Zorvalin"] = "/elsewhere/zorvtray";
    writeFontArchive();
    services.registry.writeLog.clear();
    InitOptions();
    EXPECT_EQ(SystemOptions.MainSystemDir, other());
    EXPECT_EQ(SystemOptions.ApplicationExeFile, other() + "zorvalin");
    EXPECT_EQ(SystemOptions.InterfaceLang, 3);
    EXPECT_EQ(services.autostart.rewrites, 0);
    EXPECT_FALSE(QFileInfo::exists(services.fonts.folder + "AZERI.TTF"));
    EXPECT_TRUE(services.registry.writeLog.isEmpty());
}

// Only 0 and 1 are shown having their own meaning here; 2 loads like a later start and keeps every
// stored value, FirstRun included.
TEST_F(Options, FirstRunTwoIsNotAFirstRun) {
    putCustom(2);
    services.autostart.entries["Zorvalin"] = "/elsewhere/zorvtray";
    InitOptions();
    const OptionsRecord& o = SystemOptions;
    EXPECT_EQ(o.FirstRun, 2);
    EXPECT_EQ(o.WindowPosX, -20);
    EXPECT_EQ(o.WindowPosY, 40);
    EXPECT_EQ(o.WindowWidth, 800);
    EXPECT_EQ(o.WindowHeight, 600);
    EXPECT_EQ(o.ToolbarsCoords[0], (ToolbarCoord{5, 6, false}));
    EXPECT_EQ(o.ToolbarsCoords[1], (ToolbarCoord{7, 8, true}));
    EXPECT_FALSE(o.AutoSaveState || o.AutoSavePos || o.SynchronizeLayout || o.DisplayIconOnTaskBar);
    EXPECT_EQ(o.CurrentLangGroup, 7);
    EXPECT_EQ(o.CurrentItemIndex, 123);
    EXPECT_EQ(o.CurrentBoxWord, QStringLiteral("söz"));
    EXPECT_EQ(o.SplitterPos, 250);
    EXPECT_EQ(o.WindowState, 2);
    EXPECT_EQ(stored("FirstRun"), num(2));
    EXPECT_EQ(services.autostart.rewrites, 0);
}

TEST_F(Options, WrongTypedOrUnreadableValuesCountAsMissing) {
    struct Case {
        const char* name;
        std::optional<RegValue> bad;
        std::function<bool()> fieldIsDefault;
        RegValue written;
    };
    // Two ToolbarsCoords cases show that a number, or binary data one byte longer than the field,
    // counts as missing and is replaced by the default; shorter binary data does not (see the
    // packed-bytes test).
    const QVector<Case> cases{
        {"WindowWidth", str("800"), [] { return SystemOptions.WindowWidth == 626; }, num(626)},
        {"InterfaceLang", std::nullopt, [] { return SystemOptions.InterfaceLang == 1; }, num(1)},
        {"AutoSavePos", bin("\x01"), [] { return SystemOptions.AutoSavePos; }, num(1)},
        {"ToolbarsCoords", num(5), [] { return SystemOptions.ToolbarsCoords[1].Top == 34; },
         bin(DefaultToolbars)},
        {"ToolbarsCoords", bin(DefaultToolbars + "x"),
         [] { return SystemOptions.ToolbarsCoords[1].Top == 34; }, bin(DefaultToolbars)},
        {"MainSystemDir", num(1), [this] { return SystemOptions.MainSystemDir == program(); },
         str(program())},
        {"WindowState", std::nullopt, [] { return SystemOptions.WindowState == 0; }, num(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing and refilling the store for each case keeps one bad value from affecting the
        // next case.
        services.registry.clear();
        putCustom(0);
        put(c.name, c.bad);
        InitOptions();
        EXPECT_TRUE(c.fieldIsDefault());
        EXPECT_EQ(stored(c.name), c.written);
        // InterfaceLang still reading 3 shows that one bad value does not stop the others from
        // loading; only in the InterfaceLang case does it fall back to 1.
        EXPECT_EQ(SystemOptions.InterfaceLang == 3, QByteArray(c.name) != "InterfaceLang"); // the rest loaded
    }
}

// Any non-zero DWORD reads as true, including 7 and a value with only the top bit set.
TEST_F(Options, BooleansAreNonZeroDwords) {
    putCustom(0);
    put("AutoSaveState", num(7));
    put("AutoSavePos", num(0x80000000u));
    InitOptions();
    EXPECT_TRUE(SystemOptions.AutoSaveState);
    EXPECT_TRUE(SystemOptions.AutoSavePos);
    EXPECT_FALSE(SystemOptions.SynchronizeLayout);
}

TEST_F(Options, ToolbarsCoordsAreEighteenPackedBytes) {
    putCustom(0);
    // Reads as {-5, 300, false} and {70000, -1, true}: fbffffff is -5, 2c010000 is 300, 70110100
    // is 0x11170 = 70000 and ffffffff is -1; the visibility byte 02 counts as true.
    const QByteArray bytes = QByteArray::fromHex("fbffffff"
                                                 "2c010000"
                                                 "00"
                                                 "70110100"
                                                 "ffffffff"
                                                 "02");
    put("ToolbarsCoords", bin(bytes));
    InitOptions();
    EXPECT_EQ(SystemOptions.ToolbarsCoords[0], (ToolbarCoord{-5, 300, false}));
    EXPECT_EQ(SystemOptions.ToolbarsCoords[1], (ToolbarCoord{70000, -1, true}));

    SystemOptions.ToolbarsCoords[0].Visible = true;
    SaveSettings();
    // On save, visibility goes out as 01 whatever non-zero byte was read, so the 02 becomes 01.
    EXPECT_EQ(stored("ToolbarsCoords"), bin(QByteArray::fromHex("fbffffff"
                                                                "2c010000"
                                                                "01"
                                                                "70110100"
                                                                "ffffffff"
                                                                "01")));

    // A shorter value fills the beginning of the field; the rest keeps its default.
    services.registry.clear();
    putCustom(0);
    put("ToolbarsCoords", bin(QByteArray::fromHex("01000000"
                                                  "02000000"
                                                  "00")));
    InitOptions();
    EXPECT_EQ(SystemOptions.ToolbarsCoords[0], (ToolbarCoord{1, 2, false}));
    EXPECT_EQ(SystemOptions.ToolbarsCoords[1], (ToolbarCoord{11, 34, true}));
}

// The clef outside the Basic Multilingual Plane is a surrogate pair, so the length is counted in
// UTF-16 code units, and the pair must survive the round trip through the stored bytes.
TEST_F(Options, CurrentBoxWordRoundTripsAzerbaijaniLettersAndSurrogatePairs) {
    InitOptions();
    const QString word = QStringLiteral("Əliağa şüşə İı \U0001D11E");
    ASSERT_EQ(word.size(), 17); // the clef is two code units
    SystemOptions.CurrentBoxWord = word;
    SystemOptions.CurrentBoxWordLen = std::int32_t(word.size());
    SaveSettings();
    EXPECT_EQ(stored("CurrentBoxWord"), bin(utf16le(word)));
    EXPECT_EQ(stored("CurrentBoxWordLen"), num(17));
    InitOptions();
    EXPECT_EQ(SystemOptions.CurrentBoxWord, word);
    EXPECT_EQ(SystemOptions.CurrentBoxWordLen, 17);

    // An emptied word writes nothing; its length 0 makes the old value ignored.
    SystemOptions.CurrentBoxWord.clear();
    SystemOptions.CurrentBoxWordLen = 0;
    // The old bytes stay in the store, but the stored length of 0 makes the next load treat the
    // word as empty.
    SaveSettings();
    EXPECT_EQ(stored("CurrentBoxWord"), bin(utf16le(word)));
    InitOptions();
    EXPECT_EQ(SystemOptions.CurrentBoxWord, QString());
}

TEST_F(Options, CurrentBoxWordTakesWhatIsThereAndItsLengthFollows) {
    struct Case {
        const char* what;
        std::optional<RegValue> len;
        std::optional<RegValue> data;
        QString word;
    };
    // The loaded word is as long as the smaller of the stored length and the whole UTF-16 units
    // present, so an odd trailing byte is dropped; a length of 5 over 6 bytes gives 3 characters.
    // A negative or zero length, missing data or a non-binary value gives an empty word.
    const Case cases[] = {
        {"length and data agree", num(3), bin(utf16le("söz")), "söz"},
        {"data shorter than the length", num(5), bin(utf16le("söz")), "söz"},
        {"odd byte count", num(3), bin(utf16le("söz").left(5)), "sö"},
        {"data longer than the length", num(2), bin(utf16le("söz")), "sö"},
        {"negative length", num(quint32(-2)), bin(utf16le("söz")), ""},
        {"zero length", num(0), bin(utf16le("söz")), ""},
        {"word missing", num(4), std::nullopt, ""},
        {"word of another type", num(3), str("söz"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services.registry.clear();
        putCustom(0);
        put("CurrentBoxWordLen", c.len);
        if (c.data)
            put("CurrentBoxWord", c.data);
        else
            services.registry.keys[platform::MemoryRegistry::keyName(RegRoot::CurrentUser, SettingsPath)]
                .remove("CurrentBoxWord");
        InitOptions();
        EXPECT_EQ(SystemOptions.CurrentBoxWord, c.word);
        // The length is brought into line with the word actually loaded, and the next save stores
        // that corrected length.
        EXPECT_EQ(SystemOptions.CurrentBoxWordLen, c.word.size());
        SaveSettings();
        EXPECT_EQ(stored("CurrentBoxWordLen"), num(quint32(c.word.size())));
    }
}

TEST_F(Options, WindowIsCentredOnThePrimaryScreen) {
    struct Case {
        QSize screen;
        int x, y;
    };
    // The window size is 626x436, and each coordinate is half the spare space, floored at 0:
    // (1920-626)/2 = 647 and (1080-436)/2 = 322, while a 625-wide screen would give a negative x,
    // so it becomes 0.
    const Case cases[] = {
        {{1280, 1024}, 327, 294}, {{1920, 1080}, 647, 322}, {{626, 436}, 0, 0},
        {{625, 1024}, 0, 294},    {{600, 400}, 0, 0},       {{1024, 300}, 199, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.width() << "x" << c.screen.height());
        services.registry.clear();
        services.system.screen = c.screen;
        InitOptions();
        EXPECT_EQ(SystemOptions.WindowPosX, c.x);
        EXPECT_EQ(SystemOptions.WindowPosY, c.y);
        EXPECT_EQ(stored("WindowPosX"), num(quint32(c.x)));
        EXPECT_EQ(stored("WindowPosY"), num(quint32(c.y)));
    }
}

TEST_F(Options, ProgramPathsComeFromTheExecutable) {
    struct Case {
        const char* executable;
        const char* folder;
        const char* dictionary;
    };
    // The folder is the executable's directory with a trailing slash, and the dictionary path is
    // always that folder plus lower-case "zorvalin", whatever the executable is called.
    const Case cases[] = {
        {"/opt/F/zorvtray", "/opt/F/", "/opt/F/zorvalin"},
        {"/opt/F/zorvalin", "/opt/F/", "/opt/F/zorvalin"},
        {"/opt/F/Zorvalin", "/opt/F/", "/opt/F/zorvalin"},
        {"/zorvtray", "/", "/zorvalin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        services.registry.clear();
        services.system.executable = c.executable;
        InitOptions();
        EXPECT_EQ(SystemOptions.MainSystemDir, QString(c.folder));
        EXPECT_EQ(SystemOptions.ApplicationExeFile, QString(c.dictionary));
        EXPECT_EQ(stored("MainSystemDir"), str(c.folder));
        EXPECT_EQ(stored("ApplicationExeFile"), str(c.dictionary));
    }
}

TEST_F(Options, StoredProgramFolderGetsItsTrailingSlash) {
    putCustom(0);
    // The stored value has no trailing slash; the loaded one gains it.
    put("MainSystemDir", str(dir.path() + "/other"));
    InitOptions();
    EXPECT_EQ(SystemOptions.MainSystemDir, other());
}

TEST_F(Options, AStoredFolderThatIsNoProgramFolderFallsBackToTheProgramsOwn) {
    QDir().mkpath(dir.path() + "/empty");
    ASSERT_TRUE(testsupport::writeFile(dir.path() + "/file", "x"));
    struct Case {
        const char* name;
        QString stored;
        QString inForce;
    } cases[] = {
        {"moved away", dir.path() + "/gone/", program()},
        {"a folder without dictionaries", dir.path() + "/empty/", program()},
        {"the root folder", "/", program()},
        {"a file", dir.path() + "/file", program()},
        {"another program folder", other(), other()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.registry.clear();
        putCustom(0);
        put("MainSystemDir", str(c.stored));
        InitOptions();
        EXPECT_EQ(SystemOptions.MainSystemDir, c.inForce);
        // What is in force is what the next save stores.
        SaveSettings();
        EXPECT_EQ(stored("MainSystemDir"), str(c.inForce));
    }
}

// The first save after loading an unchanged record must write nothing at all.
TEST_F(Options, SaveWritesOnlyChangesAndWhatTheStoreLacks) {
    putCustom(0);
    InitOptions();
    services.registry.writeLog.clear();
    SaveSettings();
    EXPECT_TRUE(services.registry.writeLog.isEmpty());

    // Meanwhile another process changed one value, deleted one and retyped one.
    put("InterfaceLang", num(4));
    services.registry.keys[platform::MemoryRegistry::keyName(RegRoot::CurrentUser, SettingsPath)].remove(
        "SplitterPos");
    put("CurrentItemIndex", str("123"));
    SystemOptions.WindowPosX = 77;
    SaveSettings();
    // WindowPosX was changed in the record, CurrentItemIndex was retyped and SplitterPos was
    // deleted, so these three are written, in this order; InterfaceLang was changed only by the
    // other process, and its 4 is left alone.
    EXPECT_EQ(services.registry.writeLog, (QStringList{"WindowPosX", "CurrentItemIndex", "SplitterPos"}));
    EXPECT_EQ(stored("InterfaceLang"), num(4));
    EXPECT_EQ(stored("WindowPosX"), num(77));
    EXPECT_EQ(stored("SplitterPos"), num(250));
    EXPECT_EQ(stored("CurrentItemIndex"), num(123));

    services.registry.writeLog.clear();
    // After the save the store matches the record, so DoneOptions has nothing left to write.
    DoneOptions();
    EXPECT_TRUE(services.registry.writeLog.isEmpty());
}

TEST_F(Options, AWriteFailureIsLoggedOnceAndTheProgramRunsOn) {
    services.registry.failWrites = true;
    testsupport::LoggedWarnings log;
    InitOptions();
    SystemOptions.WindowPosX = 5;
    EXPECT_FALSE(SaveSettings()); // the caller learns it
    DoneOptions();
    // Despite failed writes during InitOptions, SaveSettings and DoneOptions, the warning appears
    // once, and the record keeps its in-memory defaults.
    EXPECT_EQ(log.lines().filter("Failed to set data for").size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_EQ(SystemOptions.FirstRun, 0);
    EXPECT_EQ(SystemOptions.MainSystemDir, program());

    // Once the store takes writes again, what never reached it is written.
    services.registry.failWrites = false;
    // Every one of the eighteen values that never reached the store is written once writes succeed
    // again.
    EXPECT_TRUE(SaveSettings());
    EXPECT_EQ(stored("WindowPosX"), num(5));
    EXPECT_EQ(stored("FirstRun"), num(0));
    EXPECT_EQ(storedCount(), 18);
}

TEST_F(Options, FirstRunDutiesNeverStopStartUp) {
    writeFontArchive();
    // A plain file where the fonts folder should be makes the font copy fail, yet start-up still
    // stores all eighteen values.
    ASSERT_TRUE(testsupport::writeFile(dir.path() + "/fonts", "a file where the fonts folder should be"));
    InitOptions();
    EXPECT_EQ(SystemOptions.FirstRun, 0);
    EXPECT_EQ(stored("FirstRun"), num(0));
    EXPECT_EQ(storedCount(), 18);
}

TEST_F(Options, ProgramPathsAreFixedOnceStartUpEnds) {
    InitOptions();
    // A copy of the record is not fixed, so its paths can change; assigning it back changes
    // InterfaceLang but leaves the fixed paths of SystemOptions as they were.
    OptionsRecord copy = SystemOptions;
    EXPECT_FALSE(copy.MainSystemDir.isFixed());
    copy.MainSystemDir = "/tmp/elsewhere/";
    copy.ApplicationExeFile = "/tmp/elsewhere/zorvalin";
    copy.InterfaceLang = 4;
    SystemOptions = copy;
    EXPECT_EQ(SystemOptions.MainSystemDir, program());
    EXPECT_EQ(SystemOptions.ApplicationExeFile, program() + "zorvalin");
    EXPECT_EQ(SystemOptions.InterfaceLang, 4);
    EXPECT_EQ(copy.MainSystemDir, QStringLiteral("/tmp/elsewhere/"));
    // Readers use them as the strings they are.
    EXPECT_EQ(SystemOptions.MainSystemDir + "DICT/", program() + "DICT/");
    EXPECT_EQ(QString(SystemOptions.MainSystemDir % QStringLiteral("GAME/")), program() + "GAME/");
    EXPECT_TRUE(SystemOptions.ApplicationExeFile.endsWith(u"/zorvalin"));

    // Reading the stored value again does not move them either.
    put("MainSystemDir", str("/srv/moved/"));
    auto key = services.registry.openKey(RegRoot::CurrentUser, SettingsPath, false);
    // ReadSetting still reports success for this entry while leaving the fixed folder unmoved.
    EXPECT_TRUE(ReadSetting(*key, OptionsTable[1]));
    EXPECT_EQ(SystemOptions.MainSystemDir, program());
    // Interface language re-reads as the agent does.
    put("InterfaceLang", num(2));
    EXPECT_TRUE(ReadSetting(*key, OptionsTable[3]));
    EXPECT_EQ(SystemOptions.InterfaceLang, 2);
}

// ---- two processes over one real store ----------------------------------------------

// The other process of the next test. Skipped in a normal run.
TEST(OptionsChildProcess, ChangesTheInterfaceLanguage) {
    // Runs only when the parent test sets this environment variable; in an ordinary run it is
    // skipped.
    if (qEnvironmentVariableIsEmpty("ZORV_OPTIONS_CHILD"))
        GTEST_SKIP() << "runs only as the second process of a test";
    InitOptions();
    ASSERT_EQ(SystemOptions.FirstRun, 0);
    SystemOptions.InterfaceLang = 4;
    DoneOptions();
}

// The parent changes WindowPosX and the child changes InterfaceLang in the same settings file,
// which the child reaches through XDG_CONFIG_HOME; because saves write only changed values, the
// parent's later DoneOptions must not overwrite the child's 4.
TEST(OptionsTwoProcesses, DifferentChangesAreBothKept) {
    QTemporaryDir config;
    platform::FakeServices services;
    platform::SettingsRegistry store(config.path() + "/zorvalin");
    platform::Services::setRegistry(&store);
    services.system.executable = config.path() + "/zorvalin";
    services.fonts.folder = config.path() + "/fonts/";

    InitOptions();
    SystemOptions.WindowPosX = 77;

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZORV_OPTIONS_CHILD", "1");
    env.insert("XDG_CONFIG_HOME", config.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=OptionsChildProcess.*"});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();

    DoneOptions();
    // The fake registry is put back before the local store goes out of scope, so Services does not
    // keep a pointer to a destroyed object.
    platform::Services::setRegistry(&services.registry);

    // A fresh SettingsRegistry over the same folder reads what actually reached the file, not any
    // cached state.
    auto key = platform::SettingsRegistry(config.path() + "/zorvalin")
                   .openKey(RegRoot::CurrentUser, SettingsPath, false);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->readDword("WindowPosX"), 77u);
    EXPECT_EQ(key->readDword("InterfaceLang"), 4u);
}
