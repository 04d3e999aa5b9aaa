// The options dialog and the step that applies it: the part list, the working copy, what OK
// applies (parts, reloads, language, stored settings, the tray agent) and what Cancel does not,
// and that the choices outlive a restart.
#include "appfixture.h"
#include "demodata.h"
#include "searchfixture.h"

#include "app/foptions.h"
#include "langids.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "tests/support/modal.h"
#include "tests/support/remotewindow.h"
#include "tests/support/testsupport.h"
#include "tools/zdata/faults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <cmath>
#include <cstdlib>
#include <functional>

using namespace apptest;

namespace {

// A dictionary with one part whose part file is left out: installed, but without parts.
const QByteArray NoPartsDictionary = R"(
%dictionary
number = 4
base = vcl_ad
codepage = 1254

%part 0
caption.en = Main vocabulary
@ ev
{s10}ev
)";

// A dictionary whose name the language files lack (string 226): its parts are listed under the
// Latin form of its caption.
const QByteArray FrDictionary = R"(
%dictionary
number = 6
caption = Azərbaycanca-fransızca
base = vcl_af
codepage = 1254

%part 3
caption.en = Main vocabulary
caption.az = Əsas lüğət
@ ev
{s10}ev
{lvl 1}{s1}maison
)";

// Adds the dialog's ten texts to a copy of a language's strings, English or Azerbaijani. Each id
// in ids takes the text at the same position in the chosen array; for example, 306 takes "Options"
// or "Seçimlər". Existing entries with these ids are overwritten.
QMap<int, QString> WithOptionStrings(QMap<int, QString> strings, bool azeri) {
    const char* const en[] = {
        "Options",    "General",       "Dictionaries",  "OK",           "Cancel", "Interface language:",
        "Save state", "Save position", "Switch layout", "Show the icon"};
    const char* const az[] = {"Seçimlər",     "Ümumi",           "Lüğətlər",        "Tamam",
                              "İmtina",       "İnterfeys dili:", "Vəziyyəti saxla", "Yeri saxla",
                              "Düzümü dəyiş", "Nişanı göstər"};
    const int ids[] = {306, 401, 402, 409, 410, 411, 412, 413, 414, 415};
    for (int i = 0; i < 10; ++i)
        strings[ids[i]] = QString::fromUtf8(azeri ? az[i] : en[i]);
    return strings;
}

// The program folder of these tests: dictionaries 2 (two parts), 4 (no parts), 6 (one part, no
// name string) and 9 (one part); English and Azerbaijani interface files; the languages listed.
class Options : public ::testing::Test {
protected:
    // The screen size is set before anything reads it. The part file of dictionary 4 is removed
    // after it is added. The language list orders Azerbaijani at 0 and English at 1, and English
    // is loaded and made current.
    void SetUp() override {
        fakes_.system.screen = QSize(1280, 1024);
        folder.addDictionary(AzDictionary);
        folder.addDictionary(EnDictionary);
        folder.addDictionary(NoPartsDictionary);
        folder.addDictionary(FrDictionary);
        // The part file's removal is asserted, because the part list and apply cases rely on
        // dictionary 4 having no readable part.
        ASSERT_TRUE(
            zdata::faults::removePartFile(folder.path(QStringLiteral("DICT")), QStringLiteral("vcl_ad"), 0));
        folder.writeGroups();
        folder.writeLanguage(QStringLiteral("english"), 1252, WithOptionStrings(EnglishStrings(), false));
        folder.writeLanguage(QStringLiteral("azeri"), 1254, WithOptionStrings(AzeriStrings(), true));
        ResetSettings(folder);
        SystemOptions.InterfaceLang = 1;
        EnumLanguages();
        ASSERT_EQ(LangList.size(), 2);
        ASSERT_TRUE(LoadInterfaceLanguage(1));
        CurrentLang = 1;
    }

    // A started engine with every dictionary loaded, as the main window leaves it.
    std::unique_ptr<Vocabulary> engine() {
        // Each test or case gets its own engine, so changes to enabled parts or tables never reach
        // the next one.
        auto v = std::make_unique<Vocabulary>(folder.dir());
        v->StartUp();
        v->LoadAllDictionaries();
        return v;
    }

    // Declared before folder, so the fake services are built first and destroyed last.
    platform::FakeServices fakes_;
    ProgramFolder folder;
};

// What an apply step did, recorded by its hooks.
struct Recorder {
    QStringList reloads; // "d:changed"
    QStringList calls;   // langremake, refresh, launch|file|args|folder, close
    // Replaces every hook of the apply step with one that records its call. Launch also reports
    // success, so no real program starts.
    void attach(TOptionsApply& apply) {
        apply.ReloadVocl = [this](int d, bool changed) {
            reloads << QStringLiteral("%1:%2").arg(d).arg(changed ? 1 : 0);
        };
        apply.LangRemake = [this] { calls << QStringLiteral("langremake"); };
        apply.RefreshVoclScreen = [this] { calls << QStringLiteral("refresh"); };
        apply.Launch = [this](const QString& file, const QStringList& args, const QString& dir) {
            calls << QStringLiteral("launch|%1|%2|%3").arg(file, args.join(QLatin1Char(' ')), dir);
            return true;
        };
        apply.CloseAgent = [this] { calls << QStringLiteral("close"); };
    }
};

// Enabled part ids of dictionary d in rising order, space-separated, for example "0 1 7". The
// result is an empty string when none is enabled.
QString partsOf(const Vocabulary& v, int d) {
    QStringList ids;
    for (int id = 0; id < 256; ++id)
        if (v.Dictionaries[size_t(d)].EnabledParts.contains(id)) ids << QString::number(id);
    return ids.join(QLatin1Char(' '));
}

// Makes `call`, and runs `inside` on the modal dialog it shows once the dialog is up and active
// (the call waits in the dialog's own loop meanwhile). `inside` acts and notes what it sees; the
// test checks the notes afterwards. A dialog that `inside` leaves open is cancelled.
void whileShown(const std::function<void()>& call, const std::function<void(QDialog&)>& inside) {
    bool dialog = false;
    const testsupport::ModalRun run = testsupport::withModal(call, [&](QWidget& w) {
        auto* d = qobject_cast<QDialog*>(&w);
        dialog = d != nullptr;
        if (d) inside(*d);
    });
    // Three separate checks: something modal came up, it was a QDialog, and it was the active
    // window when inside ran.
    EXPECT_TRUE(run.came) << "no dialog came up";
    EXPECT_TRUE(dialog);
    EXPECT_TRUE(run.active);
}

template <class T> T* child(QWidget& w, const char* name) {
    return testsupport::childNamed<T>(w, name);
}

// A click on a check box's tick (its middle may lie beyond its text).
void tick(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// One line per row in list order: "[x] " for a checked row, "[ ] " otherwise, then the row's text.
QStringList listTexts(QWidget& dialog) {
    QStringList out;
    auto* list = child<QListWidget>(dialog, "TntCheckListBox1");
    for (int i = 0; i < list->count(); ++i)
        out << (list->item(i)->checkState() == Qt::Checked ? QStringLiteral("[x] ")
                                                           : QStringLiteral("[ ] ")) +
                   list->item(i)->text();
    return out;
}

} // namespace

// ---- The part list ----------------------------------------------------------------------------

TEST_F(Options, PartsAreListedByDictionaryNameAndPartInTheInterfaceLanguage) {
    auto v = engine();
    // Only part 0 is enabled, so the second item of dictionary 2 must come out unticked.
    v->Dictionaries[2].EnabledParts = BitSet256::of({0});
    QStringList items;
    for (const OptionsPartItem& item : OptionsPartItems(*v))
        items << QStringLiteral("%1/%2 %3 %4")
                     .arg(item.Dictionary)
                     .arg(item.PartId)
                     .arg(int(item.Enabled))
                     .arg(item.Caption);
    // Dictionary 4 has no readable part and 1, 3, 5, 7, 8 and 10 are not installed: no items.
    // Dictionary 6 has no name string: its caption in Latin letters, a space, then the part.
    EXPECT_EQ(items, (QStringList{QStringLiteral("2/0 1 Azerbaijani-English (Main vocabulary)"),
                                  QStringLiteral("2/1 0 Azerbaijani-English (Phrases)"),
                                  QStringLiteral("6/3 1 Azərbaycanca-fransızca  (Main vocabulary)"),
                                  QStringLiteral("9/0 1 English-Russian (Main vocabulary)")}));

    // Captions are built anew at each call, so after the switch to Azerbaijani the same four items
    // come back in that language.
    ASSERT_TRUE(LoadInterfaceLanguage(0));
    CurrentLang = 0;
    QStringList az;
    for (const OptionsPartItem& item : OptionsPartItems(*v))
        az << item.Caption;
    // A part without an Azerbaijani variant shows its first one.
    EXPECT_EQ(az, (QStringList{QStringLiteral("Azərbaycanca-ingiliscə (Əsas lüğət)"),
                               QStringLiteral("Azərbaycanca-ingiliscə (İfadələr)"),
                               QStringLiteral("Azərbaycanca-fransızca  (Əsas lüğət)"),
                               QStringLiteral("İngiliscə-rusca (Main vocabulary)")}));
}

// ---- The apply step ---------------------------------------------------------------------------

TEST_F(Options, OkWithoutChangesReloadsEveryLoadedDictionaryWithoutRereadingAndWritesTheSettingsOnce) {
    auto v = engine();
    // Keeps the tables pointer. An equal pointer afterwards shows the dictionary was reloaded
    // without being read again.
    const DictionaryTablesPtr before = v->Tables(2);
    std::vector<std::uint8_t> checks;
    // Ticks taken from the items themselves, so Apply sees no part change.
    for (const OptionsPartItem& item : OptionsPartItems(*v))
        checks.push_back(item.Enabled ? 1 : 0);
    SaveSettings(); // the store now holds what the program holds
    // Counts taken after SaveSettings, so anything Apply writes or flushes shows up as a
    // difference.
    const int flushes = fakes_.registry.flushCount;
    const QStringList written = fakes_.registry.writeLog;

    TOptionsApply apply(*v);
    Recorder r;
    r.attach(apply);
    apply.Apply(SystemOptions, checks);

    // Dictionary 4 loads (its word index is whole) although its part is missing.
    EXPECT_EQ(r.reloads, (QStringList{QStringLiteral("2:0"), QStringLiteral("4:0"), QStringLiteral("6:0"),
                                      QStringLiteral("9:0")}));
    // With nothing changed there is no language remake and no agent launch or close, only the
    // screen refresh.
    EXPECT_EQ(r.calls, QStringList{QStringLiteral("refresh")});
    // One flush per Apply, even when no value is written.
    EXPECT_EQ(fakes_.registry.flushCount, flushes + 1);
    EXPECT_EQ(fakes_.registry.writeLog, written); // only changed values are written: none
    EXPECT_EQ(v->Tables(2), before);

    // A changed switch writes that value alone.
    OptionsRecord copy = SystemOptions;
    // Changing only AutoSavePos on a copy leaves every other value equal to the store, so the
    // write log grows by exactly that name.
    copy.AutoSavePos = false;
    apply.Apply(copy, checks);
    EXPECT_EQ(fakes_.registry.writeLog, written + QStringList{QStringLiteral("AutoSavePos")});
}

TEST_F(Options, PartTicksGiveExactlyTheEnabledPartsOfTheirDictionaries) {
    struct Case {
        const char* name;
        // The ticks follow the item order, as in partsOf's output: 2/0, 2/1, 6/3, 9/0.
        std::vector<std::uint8_t> checks; // items: 2/0, 2/1, 6/3, 9/0
        const char* parts2;
        const char* parts6;
        const char* parts9;
        QStringList reloads;
    };
    // A reload's flag is 1 only for a dictionary whose enabled parts changed. Dictionary 4 is
    // reloaded every time with 0. In the last case, 2 and 255 are not 1 and count as unticked, so
    // 2/0 and 6/3 go off. A list of two ticks leaves 6/3 and 9/0 as they were.
    const std::vector<Case> cases = {
        {"all as they are", {1, 1, 1, 1}, "0 1 7", "3", "0", {"2:0", "4:0", "6:0", "9:0"}},
        {"one off in each of two", {0, 1, 1, 0}, "1 7", "3", "", {"2:1", "4:0", "6:0", "9:1"}},
        {"all off", {0, 0, 0, 0}, "7", "", "", {"2:1", "4:0", "6:1", "9:1"}},
        {"a missing tick leaves its part", {0, 0}, "7", "3", "0", {"2:1", "4:0", "6:0", "9:0"}},
        {"only 1 is a tick", {2, 1, 255, 1}, "1 7", "", "0", {"2:1", "4:0", "6:1", "9:0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = engine();
        // Part 7 is no part of dictionary 2's word index: the dialog never lists it, so it stays.
        v->Dictionaries[2].EnabledParts = BitSet256::of({0, 1, 7});
        // Dictionary 1 is not installed and 4 has no listed part. Their sets are kept to show that
        // Apply leaves them untouched.
        const BitSet256 uninstalled = v->Dictionaries[1].EnabledParts;
        const BitSet256 noParts = v->Dictionaries[4].EnabledParts;
        TOptionsApply apply(*v);
        Recorder r;
        r.attach(apply);
        apply.Apply(SystemOptions, c.checks);
        EXPECT_EQ(partsOf(*v, 2), QLatin1String(c.parts2));
        EXPECT_EQ(partsOf(*v, 6), QLatin1String(c.parts6));
        EXPECT_EQ(partsOf(*v, 9), QLatin1String(c.parts9));
        EXPECT_EQ(v->Dictionaries[1].EnabledParts, uninstalled);
        EXPECT_EQ(v->Dictionaries[4].EnabledParts, noParts);
        EXPECT_EQ(r.reloads, c.reloads);
    }
}

TEST_F(Options, TheLanguageChangesOnlyWhenItsFileLoadsButTheChoiceIsStored) {
    struct Case {
        const char* name;
        int chosen;
        int currentAfter;
        bool remade;
    };
    // Language 2 is listed but has no file, so the current language stays 1 even though 2 is
    // stored. Choosing the language already in force remakes nothing.
    const std::vector<Case> cases = {
        {"Azerbaijani loads", 0, 0, true},
        {"Russian has no file", 2, 1, false},
        {"the language in force", 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have switched to Azerbaijani, so English is loaded again before
        // each case.
        ASSERT_TRUE(LoadInterfaceLanguage(1));
        CurrentLang = 1;
        auto v = engine();
        OptionsRecord copy = SystemOptions;
        copy.InterfaceLang = c.chosen;
        TOptionsApply apply(*v);
        Recorder r;
        r.attach(apply);
        apply.Apply(copy, {});
        EXPECT_EQ(CurrentLang, c.currentAfter);
        EXPECT_EQ(r.calls.contains(QStringLiteral("langremake")), c.remade);
        // The main window caption string shows which language's strings are really loaded, not
        // just what CurrentLang says.
        EXPECT_EQ(LangString(LangId::MainWindowCaption), c.currentAfter == 0
                                                             ? QStringLiteral("Zorvalin lüğəti")
                                                             : QStringLiteral("Zorvalin dictionary"));
        EXPECT_EQ(SystemOptions.InterfaceLang, c.chosen);
        // The chosen index is written to the store as a number even when its file failed to load.
        EXPECT_EQ(fakes_.registry.get(platform::RegRoot::CurrentUser, QLatin1String(SettingsKeyPath),
                                      QStringLiteral("InterfaceLang")),
                  platform::RegValue::number(quint32(c.chosen)));
    }
}

// The Yes button of a question as Qt makes it: Qt names its standard buttons itself.
QString yesButtonText() {
    // A message box built only to read the text Qt gives its Yes button. That text follows
    // whichever Qt translation is installed.
    QMessageBox box(QMessageBox::Question, QString(), QString(),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    return box.button(QMessageBox::Yes)->text();
}

TEST_F(Options, QtsOwnTextsFollowTheInterfaceLanguageInEnglishWhereQtHasNoTranslation) {
    // Three more language files with English option strings widen the list to five after
    // EnumLanguages.
    folder.writeLanguage(QStringLiteral("russian"), 1251, WithOptionStrings(EnglishStrings(), false));
    folder.writeLanguage(QStringLiteral("german"), 1250, WithOptionStrings(EnglishStrings(), false));
    folder.writeLanguage(QStringLiteral("french"), 1250, WithOptionStrings(EnglishStrings(), false));
    EnumLanguages();
    ASSERT_TRUE(LoadInterfaceLanguage(1));
    auto v = engine();
    // One switch after another, each through the apply step of the options dialog.
    const std::vector<std::pair<int, QString>> switches = {
        {3, QStringLiteral("&Ja")}, {1, QStringLiteral("&Yes")}, {2, QStringLiteral("&Да")},
        {4, QStringLiteral("&Oui")}, {0, QStringLiteral("&Yes")}, {3, QStringLiteral("&Ja")},
        {1, QStringLiteral("&Yes")},
    };
    for (const auto& [lang, yes] : switches) {
        SCOPED_TRACE(LangNames[size_t(lang)].data());
        OptionsRecord copy = SystemOptions;
        copy.InterfaceLang = lang;
        TOptionsApply apply(*v);
        Recorder r;
        r.attach(apply);
        apply.Apply(copy, {});
        ASSERT_EQ(CurrentLang, lang);
        EXPECT_EQ(yesButtonText(), yes);
    }

    // At start the stored language brings Qt's translation with it.
    for (const auto& [lang, yes] : {std::pair(3, QStringLiteral("&Ja")), std::pair(1, QStringLiteral("&Yes"))}) {
        SCOPED_TRACE(LangNames[size_t(lang)].data());
        SystemOptions.InterfaceLang = lang;
        App app(folder);
        ASSERT_EQ(CurrentLang, lang);
        EXPECT_EQ(yesButtonText(), yes);
    }
}

TEST_F(Options, OnlyAChangedIconSwitchStartsOrClosesTheAgent) {
    struct Case {
        bool before, after;
        QStringList agent;
    };
    const QString dir = folder.dir();
    // folder.dir() ends with a separator, so the file name follows it directly and the same string
    // is the launch folder. The agent starts with the argument ON, and the store already holds 1
    // by then. A switch that does not change calls neither hook.
    const std::vector<Case> cases = {
        {false, true, {QStringLiteral("launch|%1zorvtray|ON|%1").arg(dir), QStringLiteral("stored 1")}},
        {true, false, {QStringLiteral("close")}},
        {true, true, {}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " -> " << c.after);
        auto v = engine();
        SystemOptions.DisplayIconOnTaskBar = c.before;
        OptionsRecord copy = SystemOptions;
        copy.DisplayIconOnTaskBar = c.after;
        TOptionsApply apply(*v);
        Recorder r;
        r.attach(apply);
        // The agent reads the switch from the store as it starts: it must already be there.
        apply.Launch = [&](const QString& file, const QStringList& args, const QString& folder) {
            r.calls << QStringLiteral("launch|%1|%2|%3").arg(file, args.join(QLatin1Char(' ')), folder);
            const auto stored =
                fakes_.registry.get(platform::RegRoot::CurrentUser, QLatin1String(SettingsKeyPath),
                                    QStringLiteral("DisplayIconOnTaskBar"));
            r.calls << QStringLiteral("stored %1").arg(stored ? int(stored->dword) : -1);
            return true;
        };
        apply.Apply(copy, {});
        // Every Apply refreshes the screen, so that call is dropped to compare only the agent
        // calls.
        r.calls.removeAll(QStringLiteral("refresh"));
        EXPECT_EQ(r.calls, c.agent);
    }
}

TEST_F(Options, TheAgentStartsWithTheSwitchAlreadyStoredOnAndTheCloseRequestReachesIt) {
    // The settings in files, as a real agent would read them.
    QTemporaryDir store;
    // A registry kept in files in a temporary folder, so the launched script can copy what is
    // stored.
    platform::SettingsRegistry registry(store.path());
    platform::Services::setRegistry(&registry);
    struct Restore {
        platform::FakeServices& fakes;
        // Puts the fake registry back however the test ends, including an ASSERT that returns
        // early.
        ~Restore() { platform::Services::setRegistry(&fakes.registry); }
    } restore{fakes_};

    // A stand-in agent that records its arguments, its folder and the settings it finds.
    QTemporaryDir records;
    const QString record = records.filePath(QStringLiteral("record"));
    // The script copies the settings file and writes its arguments and working folder to
    // record.tmp. It then renames that file to record, so the wait below never sees a half-written
    // record.
    const QByteArray script = "#!/bin/sh\n"
                              "cp '" +
                              registry.fileName(platform::RegRoot::CurrentUser).toLocal8Bit() + "' '" +
                              records.filePath(QStringLiteral("settings")).toLocal8Bit() +
                              "'\n"
                              "{ printf 'arg:%s\\n' \"$@\"; printf 'cwd:%s\\n' \"$(pwd)\"; } > '" +
                              record.toLocal8Bit() + ".tmp'\nmv '" + record.toLocal8Bit() + ".tmp' '" +
                              record.toLocal8Bit() + "'\n";
    folder.writeFile(QStringLiteral("zorvtray"), script);
    // Owner execute permission is what lets the script be launched.
    QFile::setPermissions(folder.path(QStringLiteral("zorvtray")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    auto v = engine();
    SystemOptions.DisplayIconOnTaskBar = false;
    // The store holds the switch as off first, so the apply below is a real change from off to on.
    SaveSettings();
    OptionsRecord on = SystemOptions;
    on.DisplayIconOnTaskBar = true;
    TOptionsApply(*v).Apply(on, {});
    // The agent runs on its own, so the test polls up to 10 s for its record.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 10000));
    QString expectedDir = folder.dir();
    // pwd prints the folder without the trailing separator that folder.dir() carries.
    expectedDir.chop(1);
    EXPECT_EQ(QString::fromLocal8Bit(testsupport::readFile(record)),
              QStringLiteral("arg:ON\ncwd:%1\n").arg(expectedDir));
    // The settings the agent copied at its start already hold the switch as dword 1, so it was
    // written before the launch.
    EXPECT_TRUE(QString::fromUtf8(testsupport::readFile(records.filePath(QStringLiteral("settings"))))
                    .contains(QStringLiteral("\"DisplayIconOnTaskBar\"=dword:00000001")));

    // Switched off: the agent's window gets the close request.
    testsupport::RemoteWindow agent(QStringLiteral("TApplication"), QStringLiteral("zorvtray"));
    // The window must be listening before the switch is turned off, or the close request could not
    // be counted.
    ASSERT_TRUE(agent.listening);
    OptionsRecord off = SystemOptions;
    off.DisplayIconOnTaskBar = false;
    TOptionsApply(*v).Apply(off, {});
    EXPECT_EQ(agent.closes, 1);
    // The close request reaches the window once, and nothing activates it.
    EXPECT_EQ(agent.activations, 0);
}

// ---- The dialog -------------------------------------------------------------------------------

TEST_F(Options, TheDialogShowsTheSettingsTheLanguageAndThePartsOfTheWorkingCopy) {
    auto v = engine();
    // Dictionary 9 with no enabled part must show as an unticked row.
    v->Dictionaries[9].EnabledParts = {};
    TOptionsForm form(*v);
    OptionsRecord settings = SystemOptions;
    settings.AutoSaveState = false;
    settings.SynchronizeLayout = true;
    settings.DisplayIconOnTaskBar = false;
    QStringList shown, parts;
    std::vector<bool> switches;
    bool accepted = true;
    // Esc after a tick of the first switch: Execute returns false. The working copy still holds
    // the tick, with AutoSaveState true, as the checks after the call show.
    whileShown([&] { accepted = form.Execute(settings); },
               [&](QDialog& d) {
                   auto* pages = child<QTabWidget>(d, "TntPageControl1");
                   auto* combo = child<QComboBox>(d, "TntComboBox1");
                   shown << d.windowTitle() << pages->tabText(0) << pages->tabText(1)
                         << QString::number(combo->count()) << combo->currentText()
                         << child<QCheckBox>(d, "TntCheckBox4")->text();
                   for (const char* name : {"TntCheckBox1", "TntCheckBox2", "TntCheckBox3", "TntCheckBox4"})
                       switches.push_back(child<QCheckBox>(d, name)->isChecked());
                   parts = listTexts(d);
                   // Switches are edited by clicks; Esc leaves.
                   tick(child<QCheckBox>(d, "TntCheckBox1"));
                   QTest::keyClick(&d, Qt::Key_Escape);
               });
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Options"), QStringLiteral("General"),
                                  QStringLiteral("Dictionaries"), QStringLiteral("2"), QStringLiteral("English"),
                                  QStringLiteral("Show the icon")}));
    // The boxes in order hold AutoSaveState false, AutoSavePos true as SystemOptions has it,
    // SynchronizeLayout true and DisplayIconOnTaskBar false.
    EXPECT_EQ(switches, (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(parts, (QStringList{QStringLiteral("[x] Azerbaijani-English (Main vocabulary)"),
                                  QStringLiteral("[x] Azerbaijani-English (Phrases)"),
                                  QStringLiteral("[x] Azərbaycanca-fransızca  (Main vocabulary)"),
                                  QStringLiteral("[ ] English-Russian (Main vocabulary)")}));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(form.property("HelpFile").toString(), QStringLiteral("english.html")); // the page F1 opens
    EXPECT_TRUE(form.WorkingCopy().AutoSaveState);
    // The part checks follow the list rows: dictionary 9's row unticked.
    EXPECT_EQ(form.PartChecks(), (std::vector<std::uint8_t>{1, 1, 1, 0}));
}

// The frame of the box drawn at the start of a list row: the darkest pixel on the edge of the
// first run of columns with anything drawn in them (the tick lies inside the box, the part's name
// after a blank column); `base` when nothing is drawn.
int boxFrame(const QImage& shot, const QRect& row, int base) {
    // A pixel counts as drawn when its gray differs from the list's base gray by more than 8.
    auto drawn = [&](int x, int y) { return std::abs(qGray(shot.pixel(x, y)) - base) > 8; };
    auto columnDrawn = [&](int x) {
        for (int y = row.top(); y <= row.bottom(); ++y)
            if (drawn(x, y)) return true;
        return false;
    };
    // Skips the blank columns at the row's left, then grows a box over every drawn pixel of the
    // first unbroken run of drawn columns. The part's text is left out because a blank column
    // separates it.
    int left = row.left();
    while (left <= row.right() && !columnDrawn(left))
        ++left;
    QRect box;
    for (int x = left; x <= row.right() && columnDrawn(x); ++x)
        for (int y = row.top(); y <= row.bottom(); ++y)
            if (drawn(x, y)) box |= QRect(x, y, 1, 1);
    // Nothing drawn in the row gives the base gray, which fails the contrast check below.
    if (box.isEmpty()) return base;
    int frame = 255;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (x == box.left() || x == box.right() || y == box.top() || y == box.bottom())
                frame = std::min(frame, qGray(shot.pixel(x, y)));
    return frame;
}

TEST_F(Options, ATickedAndAnUntickedPartEachShowABoxThatStandsOutFromTheList) {
    auto v = engine();
    v->Dictionaries[9].EnabledParts = {};
    TOptionsForm form(*v);
    // The relative luminance of a gray level as the WCAG contrast formula defines it, applied to
    // the single gray channel.
    auto luminance = [](int gray) {
        const double c = gray / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // "Phrases" (ticked) and "English-Russian" (unticked); neither is the current row.
    const int rows[] = {1, 3};
    std::vector<Qt::CheckState> states;
    QImage shot;
    std::vector<QRect> rects;
    int base = 0;
    whileShown([&] { form.Execute(SystemOptions); },
               [&](QDialog& d) {
                   child<QTabWidget>(d, "TntPageControl1")->setCurrentIndex(1);
                   auto* list = child<QListWidget>(d, "TntCheckListBox1");
                   for (int r : rows) {
                       states.push_back(list->item(r)->checkState());
                       rects.push_back(list->visualItemRect(list->item(r)));
                   }
                   // The viewport grab and visualItemRect share the viewport's coordinates, so the
                   // rows can be read straight from the image.
                   shot = list->viewport()->grab().toImage();
                   base = qGray(list->palette().color(QPalette::Base).rgb());
               });
    ASSERT_EQ(states, (std::vector<Qt::CheckState>{Qt::Checked, Qt::Unchecked}));
    for (const QRect& row : rects) {
        ASSERT_TRUE(shot.rect().contains(row));
        const int frame = boxFrame(shot, row, base);
        // The contrast a control's outline needs to be seen (3:1).
        EXPECT_GE((luminance(base) + 0.05) / (luminance(frame) + 0.05), 3.0)
            << "row at " << row.top() << ", frame " << frame;
    }
}

TEST_F(Options, CtrlTabTurnsThePagesFromTheLanguageBoxToo) {
    auto v = engine();
    TOptionsForm form(*v);
    bool fromCombo = false;
    std::vector<int> seen; // the page after each key, then the language
    bool accepted = true;
    whileShown([&] { accepted = form.Execute(SystemOptions); },
               [&](QDialog& d) {
                   auto* pages = child<QTabWidget>(d, "TntPageControl1");
                   auto* combo = child<QComboBox>(d, "TntComboBox1");
                   // The keys below are sent only if the dialog opens with the language box
                   // focused, and the test fails if it does not.
                   fromCombo = QApplication::focusWidget() == combo; // where the dialog opens
                   if (!fromCombo) return;
                   QTest::keyClick(combo, Qt::Key_Tab, Qt::ControlModifier);
                   seen.push_back(pages->currentIndex());
                   // Each later key goes to whatever holds the focus after the page turn, not to
                   // the box again.
                   QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
                   seen.push_back(pages->currentIndex());
                   QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                                   Qt::ControlModifier | Qt::ShiftModifier);
                   seen.push_back(pages->currentIndex());
                   seen.push_back(combo->currentIndex());
               });
    ASSERT_TRUE(fromCombo);
    // Ctrl+Tab goes to page 1, again back to 0, and Ctrl+Shift+Backtab to 1. The box's index stays
    // at English, 1, so the box did not take the keys as a choice.
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 1, 1})); // the language stays
    EXPECT_FALSE(accepted);
}

TEST_F(Options, OnlyAChoiceInTheLanguageBoxChangesTheWorkingCopy) {
    auto v = engine();
    TOptionsForm form(*v);
    bool accepted = false;
    whileShown([&] { accepted = form.Execute(SystemOptions); },
               [&](QDialog& d) {
                   auto* combo = child<QComboBox>(d, "TntComboBox1");
                   // A change made by the program is not a user's choice, so InterfaceLang stays 1
                   // after OK.
                   combo->setCurrentIndex(0); // by program: no choice
                   QTest::keyClick(child<QPushButton>(d, "TntButton1"), Qt::Key_Space);
               });
    ASSERT_TRUE(accepted);
    EXPECT_EQ(form.WorkingCopy().InterfaceLang, 1);

    int shown = -1;
    accepted = false;
    whileShown([&] { accepted = form.Execute(SystemOptions); },
               [&](QDialog& d) {
                   auto* combo = child<QComboBox>(d, "TntComboBox1");
                   shown = combo->currentIndex();
                   combo->setFocus();
                   // Up from English, 1, is a user choice of Azerbaijani, 0. Return then accepts
                   // the dialog.
                   QTest::keyClick(combo, Qt::Key_Up); // the user picks Azerbaijani
                   QTest::keyClick(&d, Qt::Key_Return);
               });
    // The second Execute shows the current language, 1, again, whatever the earlier session set.
    EXPECT_EQ(shown, 1); // filled again from CurrentLang
    ASSERT_TRUE(accepted);
    EXPECT_EQ(form.WorkingCopy().InterfaceLang, 0);
}

TEST_F(Options, AnUntickSurvivesLeavingTheDialogAndComingBack) {
    auto v = engine();
    TOptionsForm form(*v);
    bool left = false, back = false, accepted = false;
    Qt::CheckState state = Qt::Checked;
    whileShown([&] { accepted = form.Execute(SystemOptions); },
               [&](QDialog& d) {
                   auto* list = child<QListWidget>(d, "TntCheckListBox1");
                   child<QTabWidget>(d, "TntPageControl1")->setCurrentIndex(1);
                   list->setFocus();
                   list->setCurrentRow(1);
                   // Space on the current row, Phrases, unticks it.
                   QTest::keyClick(list, Qt::Key_Space); // unticks "Phrases"
                   // Another window takes the focus, then the dialog gets it back.
                   QWidget other(&d, Qt::Window);
                   other.resize(100, 100);
                   other.show();
                   other.activateWindow();
                   // Each wait lasts up to 2 s. left and back record that the focus really went
                   // away and came back.
                   left = QTest::qWaitFor([&] { return other.isActiveWindow() && !d.isActiveWindow(); }, 2000);
                   d.activateWindow();
                   back = QTest::qWaitFor([&] { return d.isActiveWindow(); }, 2000);
                   state = list->item(1)->checkState();
                   d.accept();
               });
    EXPECT_TRUE(left);
    EXPECT_TRUE(back);
    EXPECT_EQ(state, Qt::Unchecked);
    ASSERT_TRUE(accepted);
    // Only the unticked row, the second item, is 0 in the checks OK hands over.
    EXPECT_EQ(form.PartChecks(), (std::vector<std::uint8_t>{1, 0, 1, 1}));
}

// ---- The main window's command ----------------------------------------------------------------

class OptionsCommand : public Options {};

TEST_F(OptionsCommand, CancelOrClosingAppliesNothing) {
    // Each edit tells whether the dialog shows it made.
    struct Edit {
        const char* name;
        std::function<bool(QDialog&)> make;
    };
    // Each edit returns whether the dialog shows the change it made. This keeps a run from passing
    // only because nothing was edited.
    const std::vector<Edit> edits = {
        {"a switch",
         [](QDialog& d) {
             tick(child<QCheckBox>(d, "TntCheckBox2"));
             return !child<QCheckBox>(d, "TntCheckBox2")->isChecked();
         }},
        {"a language",
         [](QDialog& d) {
             auto* combo = child<QComboBox>(d, "TntComboBox1");
             combo->setFocus();
             QTest::keyClick(combo, Qt::Key_Up);
             return combo->currentIndex() == 0;
         }},
        {"a part",
         [](QDialog& d) {
             child<QTabWidget>(d, "TntPageControl1")->setCurrentIndex(1);
             auto* list = child<QListWidget>(d, "TntCheckListBox1");
             list->setFocus();
             list->setCurrentRow(0);
             QTest::keyClick(list, Qt::Key_Space);
             return list->item(0)->checkState() == Qt::Unchecked;
         }},
    };
    // Three ways to leave without OK. Every edit is tried with every ending, nine runs in all.
    const std::vector<std::pair<const char*, std::function<void(QDialog&)>>> endings = {
        {"Cancel",
         [](QDialog& d) { QTest::mouseClick(child<QPushButton>(d, "TntButton2"), Qt::LeftButton); }},
        {"Esc", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"the close button", [](QDialog& d) { d.close(); }},
    };
    App app(folder);
    const OptionsRecord before = SystemOptions;
    const DictionaryTablesPtr tables = app.V->Tables(2);
    const BitSet256 parts = app.V->Dictionaries[2].EnabledParts;
    // Taken after the App has started, so no flush may happen in any of the nine runs.
    const int flushes = fakes_.registry.flushCount;
    for (const Edit& e : edits) {
        for (const auto& [ending, end] : endings) {
            SCOPED_TRACE(testing::Message() << e.name << ", " << ending);
            bool made = false;
            whileShown([&] { app.W->aToolsOptionsExecute(); },
                       [&](QDialog& d) {
                           made = e.make(d);
                           end(d);
                       });
            EXPECT_TRUE(made);
            // After every run, nothing has been applied: options, current language, parts, tables,
            // stored settings and the window title are all as before.
            EXPECT_EQ(SystemOptions.AutoSavePos, before.AutoSavePos);
            EXPECT_EQ(SystemOptions.InterfaceLang, before.InterfaceLang);
            EXPECT_EQ(CurrentLang, 1);
            EXPECT_EQ(app.V->Dictionaries[2].EnabledParts, parts);
            EXPECT_EQ(app.V->Tables(2), tables);
            EXPECT_EQ(fakes_.registry.flushCount, flushes);
            EXPECT_EQ(app.W->windowTitle(), QStringLiteral("Zorvalin dictionary"));
        }
    }
}

TEST_F(OptionsCommand, OkAppliesPartsAndLanguageToTheWindowAndBothOutliveARestart) {
    {
        App app(folder);
        // A normal start shows one splash. The grid shows 10 rows before the change.
        EXPECT_EQ(app.splashes, 1);
        EXPECT_EQ(app.grid()->RowCount(), 10);
        // Dictionary 9's parts are not touched, so its tables must be the same object after OK.
        const DictionaryTablesPtr english = app.V->Tables(9);
        // The command of the toolbar's options button.
        whileShown([&] { app.W->SpeedButtons[9]->click(); },
                   [&](QDialog& d) {
                       auto* combo = child<QComboBox>(d, "TntComboBox1");
                       combo->setFocus();
                       QTest::keyClick(combo, Qt::Key_Up); // Azərbaycanca
                       // Set on the item directly, without a click, to untick Phrases.
                       child<QListWidget>(d, "TntCheckListBox1")->item(1)->setCheckState(Qt::Unchecked); // Phrases
                       QTest::mouseClick(child<QPushButton>(d, "TntButton1"), Qt::LeftButton);
                   });
        EXPECT_EQ(CurrentLang, 0);
        EXPECT_EQ(app.W->windowTitle(), QStringLiteral("Zorvalin lüğəti"));
        EXPECT_EQ(app.W->OptionsForm->windowTitle(), QStringLiteral("Seçimlər"));
        EXPECT_EQ(partsOf(*app.V, 2), QStringLiteral("0"));
        // Disabling Phrases removes its two words from the grid, leaving 8 rows.
        EXPECT_EQ(app.grid()->RowCount(), 8); // "bal" and "su" are gone
        EXPECT_EQ(app.V->Tables(9), english); // unchanged: not read again
        EXPECT_FALSE(app.W->SubDictTSB[1]->isChecked());
        // The icon switch is unchanged, so nothing is launched.
        EXPECT_TRUE(app.launched.isEmpty());
    }
    // Done after the App is gone, so the next start reads only what was stored.
    DoneOptions();

    // A new start of the program over the stored settings and descriptors.
    InitOptions();
    EnumLanguages();
    // Set back to 1 so that only the stored settings can make the new App choose Azerbaijani.
    CurrentLang = 1;
    EXPECT_EQ(SystemOptions.InterfaceLang, 0);
    App app(folder);
    EXPECT_EQ(CurrentLang, 0);
    EXPECT_EQ(app.W->windowTitle(), QStringLiteral("Zorvalin lüğəti"));
    EXPECT_EQ(partsOf(*app.V, 2), QStringLiteral("0"));
    // The parts and the current dictionary come back from the store, as does the grid's row count.
    EXPECT_EQ(app.V->CurrentDictionary(), 2);
    EXPECT_EQ(app.grid()->RowCount(), 8);
}

TEST_F(OptionsCommand, OkWhoseSettingsCannotBeStoredSaysSoAndTheyHoldForTheSession) {
    ScriptedDialogs dialogs;
    DialogsInForce inForce(dialogs);
    App app(folder);
    const auto ok = [](QDialog& d) {
        QTest::mouseClick(child<QPushButton>(d, "TntButton1"), Qt::LeftButton);
    };
    // With writes failing, OK still applies the unticked AutoSavePos for the session and shows the
    // "not stored" message once.
    fakes_.registry.failWrites = true;
    whileShown([&] { app.W->aToolsOptionsExecute(); },
               [&](QDialog& d) {
                   tick(child<QCheckBox>(d, "TntCheckBox2"));
                   ok(d);
               });
    EXPECT_FALSE(SystemOptions.AutoSavePos);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0], LangString(LangId::OptionsNotStored));

    // Stored: nothing to tell.
    fakes_.registry.failWrites = false;
    // An OK without edits: the store still lacks the value the failed write could not store, so it
    // is written now as 0, and no message is added.
    whileShown([&] { app.W->aToolsOptionsExecute(); }, ok);
    EXPECT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(fakes_.registry.get(platform::RegRoot::CurrentUser, QLatin1String(SettingsKeyPath),
                                  QStringLiteral("AutoSavePos")),
              platform::RegValue::number(0));
}

TEST_F(OptionsCommand, CtrlOOpensTheDialogAndHelpOpensTheLanguagesHelpFile) {
    folder.writeFile(QStringLiteral("english.html"), "help");
    App app(folder);
    bool shown = false;
    QStringList opened;
    // Ctrl+O on the main window must bring up the dialog named OptionsForm.
    whileShown([&] { QTest::keyClick(app.W.get(), Qt::Key_O, Qt::ControlModifier); },
               [&](QDialog& d) {
                   shown = d.objectName() == QLatin1String("OptionsForm");
                   // F1 opens the language's help file, with the dialog's topic first and then,
                   // from the parts list, that list's topic.
                   QTest::keyClick(&d, Qt::Key_F1);
                   opened << OpenedHelp(app.launched);
                   child<QTabWidget>(d, "TntPageControl1")->setCurrentIndex(1);
                   auto* parts = child<QListWidget>(d, "TntCheckListBox1");
                   parts->setFocus();
                   QTest::keyClick(parts, Qt::Key_F1);
                   opened << OpenedHelp(app.launched);
                   d.reject();
               });
    EXPECT_TRUE(shown);
    // The page of the language, at the dialog's topic and at its parts list's.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("english.html#context-19"),
                                   QStringLiteral("english.html#context-22")}));
}

TEST_F(OptionsCommand, AnInstanceThatQuitsShowsNoSplash) {
    // With the second argument true, the App is the instance that quits, and no splash is counted.
    App app(folder, true);
    EXPECT_EQ(app.splashes, 0);
}
