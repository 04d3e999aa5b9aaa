#pragma once
// The demo interface languages and help pages of data/ compiled into a test's program folder,
// and a fixture with the standard folder and an English interface.
#include "appfixture.h"

#include "platform/traits.h"
#include "tools/zdata/helppage.h"

namespace apptest {

// data/lang/<name>.txt into <name>.int of the folder.
inline void AddDemoLanguage(const ProgramFolder& folder, const QString& name) {
    QString error;
    ASSERT_TRUE(zdata::compileLangSource(QStringLiteral(ZORV_SOURCE_DIR "/data/lang/") + name +
                                             QStringLiteral(".txt"),
                                         folder.path(name + QStringLiteral(".int")), &error))
        << error.toStdString();
}

// data/help/<name>.txt into <name>.html of the folder.
inline void AddDemoHelp(const ProgramFolder& folder, const QString& name) {
    zdata::Diagnostics diags;
    ASSERT_TRUE(zdata::compileHelpSource(QStringLiteral(ZORV_SOURCE_DIR "/data/help/") + name +
                                             QStringLiteral(".txt"),
                                         name, folder.path(name + QStringLiteral(".html")), diags))
        << zdata::diagnosticsText(diags).toStdString();
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakes_.system.screen = QSize(1280, 1024);
        FillStandardFolder(folder);
        ResetSettings(folder);
        SystemOptions.InterfaceLang = 1;
        CurrentLang = 1;
    }
    void TearDown() override { platform::PlatformTraits::setWin9xForTests(false); }

    platform::FakeServices fakes_;
    ProgramFolder folder;
};

} // namespace apptest
