// The agent's window on the offscreen platform (no notification area): the icon's clicks and the
// menu start the dictionary program, Exit ends the agent, the menu follows the language the
// dictionary program stored, and the agent's application window answers the close requests.
#include "foundation/langdata.h"
#include "foundation/options.h"
#include "platform/fakes.h"
#include "platform/instance.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "tests/support/programfolder.h"
#include "tests/support/testsupport.h"
#include "tools/zdata/langfile_writer.h"
#include "tray/ftray.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <future>

using platform::RegRoot;
using platform::RegValue;

namespace {

// The settings key path as a QString, shared by the in-memory registry of the fake services and
// the file registry of the last test.
const QString SettingsPath = QString::fromLatin1(SettingsKeyPath);

// An executable that records its arguments, one a line after their count, then its working
// folder, into `record`.
void writeRecorder(const QString& path, const QString& record) {
    // The record path goes inside single quotes in the script, so each quote in it becomes '\''
    // (close, escaped quote, reopen): a path a'b is written as 'a'\''b'.
    QString quoted = record;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    // The script prints the argument count, then each argument on its own line, then `pwd -P`,
    // which resolves links; the tests therefore compare against canonical paths. The single
    // redirection replaces the record file on each run.
    const QByteArray script =
        "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; pwd -P; } > '" + quoted.toUtf8() +
        "'\n";
    ASSERT_TRUE(testsupport::writeFile(path, script));
    // An ASSERT failing here returns only from this helper, not from the calling test.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

class AgentForm : public ::testing::Test {
protected:
    testsupport::ProgramFolder folder;
    QTemporaryDir runtime;
    platform::FakeServices services;

    // The runtime folder is set to owner-only access, as XDG runtime folders are expected to be,
    // before the agent's window endpoint is placed in it.
    void SetUp() override {
        // The agent's window answers in a runtime folder of this test only.
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        // Tags 1, 2, 10 and 11 feed the language name, the title item, Open and Exit; each file
        // carries its own code page.
        folder.writeLanguage("english", 1252, {{1, "English"}, {2, "Zorvalin"}, {10, "Open"}, {11, "Exit"}});
        folder.writeLanguage("azeri", 1254,
                             {{1, "Azərbaycan dili"}, {2, "Zorvalin"}, {10, "Aç"}, {11, "Çıxış"}});
        // Russian lacks string 2 on purpose; the menu test relies on the title keeping its caption
        // then.
        folder.writeLanguage("russian", 1251, {{1, "Русский"}, {10, "Открыть"}, {11, "Выход"}});
        // The agent's own folder decides the default dictionary program, here dir() + "zorvalin".
        services.system.executable = dir() + "zorvtray";
        // The fake launcher records starts instead of running them, so this recorder only has to
        // exist as an executable that the agent accepts as the stored program.
        writeRecorder(dir() + "zorvalin", folder.path("unused"));

        SystemOptions.MainSystemDir.release();
        SystemOptions.ApplicationExeFile.release();
        SystemOptions = OptionsRecord{};
        SystemOptions.FirstRun = 0;
        SystemOptions.MainSystemDir = dir();
        SystemOptions.ApplicationExeFile = dir() + "zorvalin";
        SystemOptions.InterfaceLang = 1;
        // The stored language is English (1), while Russian is loaded last and CurrentLang is 2. A
        // form created afterwards must switch to English, as the first test checks with
        // CurrentLang == 1.
        storeLanguage(RegValue::number(1));
        // As at start: the last language file that loads is in force.
        LoadLanguageFile(dir() + "russian.int");
        CurrentLang = 2;
    }
    // Restores the variable so that later fixtures do not point at a folder already removed.
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", savedRuntime_); }

    QString dir() const { return folder.dir(); }
    // With no value, the entry is removed from the in-memory key, which models a missing setting
    // rather than an empty one.
    void storeLanguage(const std::optional<RegValue>& value) {
        if (value)
            services.registry.put(RegRoot::CurrentUser, SettingsPath, "InterfaceLang", value);
        else
            services.registry.keys[platform::MemoryRegistry::keyName(RegRoot::CurrentUser, SettingsPath)]
                .remove("InterfaceLang");
    }

    // A created agent window whose program starts are recorded as "file|arguments|folder".
    struct Agent {
        TAgentMainForm form;
        QStringList launched;
        Agent() {
            form.Launch = [this](const QString& file, const QStringList& args, const QString& dir) {
                launched << file + '|' + args.join(' ') + '|' + dir;
                return true;
            };
            form.FormCreate();
        }
        // findChild returns null when no child has that name, which is why the first test asserts
        // icon and menu before using them.
        QSystemTrayIcon* icon() { return form.findChild<QSystemTrayIcon*>("CoolTrayIcon1"); }
        QMenu* menu() { return form.findChild<QMenu*>("TntPopupMenu1"); }
        QAction* item(const char* name) { return form.findChild<QAction*>(name); }
        // Separators become "-", so a whole menu layout compares as one list.
        QStringList texts() {
            QStringList out;
            for (QAction* a : menu()->actions())
                out << (a->isSeparator() ? QStringLiteral("-") : a->text());
            return out;
        }
    };

private:
    QByteArray savedRuntime_;
};

} // namespace

TEST_F(AgentForm, TheIconCarriesTheMenuAndTheProductNameAtEverySize) {
    Agent agent;
    ASSERT_TRUE(agent.icon());
    ASSERT_TRUE(agent.menu());
    EXPECT_EQ(agent.icon()->contextMenu(), agent.menu());
    EXPECT_TRUE(agent.icon()->isVisible());
    EXPECT_FALSE(agent.form.isVisible());
    EXPECT_EQ(agent.icon()->toolTip(), QStringLiteral("Zorvalin"));
    // availableSizes lists the sizes of the pixmaps the icon holds, so each common tray size must
    // be present exactly, not scaled.
    for (int size : {16, 22, 24, 32, 48})
        EXPECT_TRUE(agent.icon()->icon().availableSizes().contains(QSize(size, size))) << size;
    // Zorvalin1 (Tag 2), a separator, Open1 (Tag 10), Exit1 (Tag 11), in English.
    EXPECT_EQ(agent.texts(), QStringList({"Zorvalin", "-", "Open", "Exit"}));
    EXPECT_EQ(agent.item("Zorvalin1")->property("Tag").toInt(), 2);
    EXPECT_EQ(agent.item("Open1")->property("Tag").toInt(), 10);
    EXPECT_EQ(agent.item("Exit1")->property("Tag").toInt(), 11);
    EXPECT_EQ(CurrentLang, 1);
}

TEST_F(AgentForm, ALeftClickOrOpenStartsTheDictionaryAndExitClosesItAndTheAgent) {
    Agent agent;
    QSignalSpy closed(&agent.form, &TAgentMainForm::Closed);
    // The expected entry is the program, no arguments (nothing between the bars), and the program
    // folder as working folder.
    const QString open = dir() + "zorvalin||" + dir();

    // The offscreen platform has no notification area to click, so the activation signal is
    // emitted directly.
    emit agent.icon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(agent.launched, QStringList{open});
    agent.item("Open1")->trigger();
    EXPECT_EQ(agent.launched, QStringList({open, open}));
    // The title item, a right, middle or double click start nothing.
    agent.item("Zorvalin1")->trigger();
    for (auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::DoubleClick})
        emit agent.icon()->activated(reason);
    EXPECT_EQ(agent.launched.size(), 2);
    EXPECT_EQ(closed.count(), 0);

    // Exit starts the dictionary program with "OFF" (even when none runs) and ends the agent.
    agent.item("Exit1")->trigger();
    EXPECT_EQ(agent.launched.size(), 3);
    EXPECT_EQ(agent.launched.value(2), dir() + "zorvalin|OFF|" + dir());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(agent.icon()->isVisible());
    // A close message arriving after Exit must not emit Closed a second time.
    agent.form.WMCloseVocl(); // once closed, it stays closed
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(AgentForm, TheMenuTakesTheLanguageTheDictionaryStoredWhenItOpens) {
    // The order of cases matters: languages without a file keep the texts of the language before
    // them, English here. Both 7 and 0xFFFFFFFF fall back to index 0. CurrentLang still takes 3 or
    // 4.
    struct Case {
        const char* name;
        std::optional<RegValue> stored;
        QStringList texts;
        int currentLang;
    } cases[] = {
        {"Azerbaijani", RegValue::number(0), {"Zorvalin", "-", "Aç", "Çıxış"}, 0},
        // Russian has no string 2: the title keeps its caption.
        {"Russian", RegValue::number(2), {"Zorvalin", "-", "Открыть", "Выход"}, 2},
        {"English", RegValue::number(1), {"Zorvalin", "-", "Open", "Exit"}, 1},
        {"7 is Azerbaijani", RegValue::number(7), {"Zorvalin", "-", "Aç", "Çıxış"}, 0},
        {"back to English", RegValue::number(1), {"Zorvalin", "-", "Open", "Exit"}, 1},
        {"-1 is Azerbaijani", RegValue::number(0xFFFFFFFFu), {"Zorvalin", "-", "Aç", "Çıxış"}, 0},
        {"back to English again", RegValue::number(1), {"Zorvalin", "-", "Open", "Exit"}, 1},
        // German has no file: the language loaded before stays.
        {"German without a file", RegValue::number(3), {"Zorvalin", "-", "Open", "Exit"}, 3},
        {"French without a file", RegValue::number(4), {"Zorvalin", "-", "Open", "Exit"}, 4},
    };
    Agent agent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeLanguage(c.stored);
        // Emitting aboutToShow stands for opening the menu, which is when the stored language is
        // read again.
        emit agent.menu()->aboutToShow();
        EXPECT_EQ(agent.texts(), c.texts);
        EXPECT_EQ(CurrentLang, c.currentLang);
    }
    // A click on the icon refreshes it too.
    storeLanguage(RegValue::number(0));
    emit agent.icon()->activated(QSystemTrayIcon::Context);
    EXPECT_EQ(agent.item("Open1")->text(), QStringLiteral("Aç"));
    // The stored value was read, not changed: the agent's exit does not write it back.
    services.registry.writeLog.clear();
    SaveSettings();
    EXPECT_FALSE(services.registry.writeLog.contains("InterfaceLang"));
}

TEST_F(AgentForm, AMissingOrDamagedLanguageValueChangesNothingAndShowsNoMessage) {
    Agent agent;
    struct Case {
        const char* name;
        std::optional<RegValue> stored;
    } cases[] = {
        {"missing", std::nullopt},
        {"a string", RegValue::string("2")},
        {"bytes", RegValue::binary("\x02\x00\x00\x00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeLanguage(c.stored);
        emit agent.menu()->aboutToShow();
        emit agent.icon()->activated(QSystemTrayIcon::Trigger);
        EXPECT_EQ(agent.texts(), QStringList({"Zorvalin", "-", "Open", "Exit"}));
        EXPECT_EQ(SystemOptions.InterfaceLang, 1);
        EXPECT_EQ(CurrentLang, 1);
        // Errors must not surface as dialogs: neither a modal widget nor a visible message box may
        // exist.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QMessageBox*>(w) && w->isVisible());
    }
    // The icon's click still started the program every time, and Exit is still there.
    EXPECT_EQ(agent.launched.size(), 3);
    // Three cases, one Trigger each, gave the three starts counted above; Exit still ends the
    // agent after the damaged values.
    QSignalSpy closed(&agent.form, &TAgentMainForm::Closed);
    agent.item("Exit1")->trigger();
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(AgentForm, AStoredDictionaryProgramThatIsNoExecutableGivesTheOneBesideTheAgent) {
    const QString beside = dir() + "zorvalin";
    ASSERT_TRUE(testsupport::writeFile(dir() + "plain", "not a program"));
    QDir(dir()).mkpath("sub");
    const QString elsewhere = dir() + "sub/zorvalin-elsewhere";
    writeRecorder(elsewhere, folder.path("unused"));
    // The agent's own folder differs from the program folder.
    services.system.executable = dir() + "sub/zorvtray";
    const QString agentDefault = dir() + "sub/zorvalin";
    struct Case {
        QString stored;
        QString started;
    } cases[] = {
        {beside, beside},
        {elsewhere, elsewhere},
        {dir() + "missing", agentDefault},
        {dir() + "plain", agentDefault},
        {dir() + "sub", agentDefault},
        {"zorvalin", agentDefault}, // relative: never taken from the working folder
        {"", agentDefault},
    };
    Agent agent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        SystemOptions.ApplicationExeFile = c.stored;
        EXPECT_EQ(agent.form.DictionaryProgram(), c.started);
        agent.launched.clear();
        agent.item("Open1")->trigger();
        // Whichever program is chosen, it starts in the program folder dir().
        EXPECT_EQ(agent.launched, QStringList{c.started + "||" + dir()});
    }
}

TEST_F(AgentForm, TheDictionaryProgramStartsWithItsArgumentsWholeInAFolderWithShellCharacters) {
    // The program folder's name would run commands if any of it reached a shell.
    const QString base = dir() + "Program Files $(touch INJECTED) `touch INJECTED`; 'q' \"d\" & x|y";
    ASSERT_TRUE(QDir().mkpath(base));
    const QString program = base + "/zorvalin dict";
    const QString record = folder.path("record");
    writeRecorder(program, record);
    SystemOptions.MainSystemDir = base + '/';
    SystemOptions.ApplicationExeFile = program;

    TAgentMainForm form; // the real launcher
    form.FormCreate();
    // The recorder prints `pwd -P`, so the expected folder is the canonical path.
    const QString cwd = QDir(base).canonicalPath();
    // What the started program recorded, once it has written it whole.
    auto recorded = [&record](const QByteArray& expected) {
        (void)QTest::qWaitFor([&] { return testsupport::readFile(record) == expected; }, 10000);
        return testsupport::readFile(record);
    };
    form.findChild<QAction*>("Open1")->trigger();
    const QByteArray opened = ("0\n" + cwd + "\n").toUtf8();
    EXPECT_EQ(recorded(opened), opened);
    // Removed so that the wait after Exit cannot be satisfied by the output of Open.
    QFile::remove(record);

    form.findChild<QAction*>("Exit1")->trigger();
    // One argument, OFF, and the same working folder.
    const QByteArray exited = ("1\nOFF\n" + cwd + "\n").toUtf8();
    EXPECT_EQ(recorded(exited), exited);
    // A command substitution would have created the file in the folder it ran in, so the base
    // folder, the program folder and the test's own working folder are all checked.
    EXPECT_FALSE(QFile::exists(base + "/INJECTED"));
    EXPECT_FALSE(QFile::exists(folder.path("INJECTED")));
    EXPECT_FALSE(QFile::exists("INJECTED"));
}

TEST_F(AgentForm, AFailedStartIsLoggedAndNeverShown) {
    // A working folder that does not exist makes the real start fail.
    SystemOptions.MainSystemDir = dir() + "no such folder/";
    TAgentMainForm form;
    form.FormCreate();
    QStringList messages;
    {
        testsupport::LoggedWarnings log;
        form.findChild<QAction*>("Open1")->trigger();
        // The lines are copied while the collector still lives; its destruction restores the
        // previous handler.
        messages = log.lines();
    }
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Cannot start \"" + dir() + "zorvalin\""))
        << messages[0].toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(AgentForm, TheApplicationWindowAnswersTheCloseRequestAndTheCloseMessage) {
    struct Case {
        const char* name;
        QByteArray request;
    } cases[] = {
        {"close request", platform::RequestClose},
        {"close message", platform::MessageRequest(platform::WM_CLOSEVOCL)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh agent for each case, since a closed form stays closed.
        Agent agent;
        QSignalSpy closed(&agent.form, &TAgentMainForm::Closed);
        // The sender waits for the answer, so it runs beside this thread's event loop.
        auto send = [](QByteArray request) {
            return std::async(std::launch::async, [request] {
                return platform::SendWindowRequest("TApplication", "zorvtray", request, 5000);
            });
        };
        // An activation and a message of another number are answered as well, but must not close
        // the agent.
        for (const QByteArray& other :
             {QByteArray(platform::RequestActivate), platform::MessageRequest(0x04DD)}) {
            auto answered = send(other);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
            EXPECT_TRUE(answered.get());
            EXPECT_EQ(closed.count(), 0);
        }
        auto answered = send(c.request);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_TRUE(answered.get());
        EXPECT_EQ(closed.count(), 1);
    }
}

TEST_F(AgentForm, InEveryDemoLanguageOpenAndExitHaveTheirOwnMnemonicsAndTheLetterPicksTheItem) {
    // Each demo language source is compiled into a .int file in the program folder, the files the
    // agent loads by stored index.
    for (const QLatin1String name : LangNames) {
        QString error;
        ASSERT_TRUE(zdata::compileLangSource(QStringLiteral(ZORV_SOURCE_DIR "/data/lang/") + name +
                                                 QStringLiteral(".txt"),
                                             dir() + name + QStringLiteral(".int"), &error))
            << error.toStdString();
    }
    Agent agent;
    // The stored number is used as the index into LangNames, so entry `lang` is the language
    // expected to load.
    for (int lang = 0; lang < int(LangNames.size()); ++lang) {
        SCOPED_TRACE(LangNames[size_t(lang)].data());
        storeLanguage(RegValue::number(lang));
        emit agent.menu()->aboutToShow();
        const QString open = agent.item("Open1")->text();
        const QString exit = agent.item("Exit1")->text();
        // Exactly one & in each text gives each item a single marked letter.
        EXPECT_EQ(open.count(QLatin1Char('&')), 1) << open.toStdString();
        EXPECT_EQ(exit.count(QLatin1Char('&')), 1) << exit.toStdString();
        ASSERT_FALSE(QKeySequence::mnemonic(open).isEmpty());
        EXPECT_NE(QKeySequence::mnemonic(open), QKeySequence::mnemonic(exit));

        // The marked letter, typed into the open menu, opens the dictionary.
        agent.launched.clear();
        // The menu must be shown and exposed before key events can select an item in it.
        agent.menu()->popup(QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(agent.menu()));
        const QString letter = open.mid(open.indexOf(QLatin1Char('&')) + 1, 1).toLower();
        // Key_unknown with text makes the menu match on the typed letter, as a keyboard layout
        // without a dedicated key code would.
        QTest::sendKeyEvent(QTest::Click, agent.menu(), Qt::Key_unknown, letter, Qt::NoModifier);
        EXPECT_EQ(agent.launched, QStringList{dir() + "zorvalin||" + dir()});
        // The menu is hidden before the next language is stored and shown.
        agent.menu()->hide();
    }
}

TEST_F(AgentForm, ALanguageStoredInTheSettingsFolderReachesTheMenuWithoutAClick) {
    QTemporaryDir config;
    // A file registry in a temporary folder replaces the in-memory one, so changes arrive the way
    // another program's saves would.
    platform::SettingsRegistry store(config.path());
    {
        auto key = store.openKey(RegRoot::CurrentUser, SettingsPath, true);
        ASSERT_TRUE(key);
        key->setValue("InterfaceLang", RegValue::number(1));
        ASSERT_TRUE(key->flush());
    }
    // Restored to the fake registry at the end, so later tests see their fixture's values.
    platform::Services::setRegistry(&store);
    {
        Agent agent;
        ASSERT_EQ(agent.item("Open1")->text(), QStringLiteral("Open"));
        // The dictionary program saves its settings: the menu follows before it is shown.
        platform::SettingsRegistry writer(config.path());
        auto key = writer.openKey(RegRoot::CurrentUser, SettingsPath, true);
        key->setValue("InterfaceLang", RegValue::number(0));
        ASSERT_TRUE(key->flush());
        (void)QTest::qWaitFor([&] { return agent.item("Open1")->text() == QStringLiteral("Aç"); }, 10000);
        EXPECT_EQ(agent.item("Open1")->text(), QStringLiteral("Aç"));
        EXPECT_EQ(agent.item("Exit1")->text(), QStringLiteral("Çıxış"));
    }
    platform::Services::setRegistry(&services.registry);
}
