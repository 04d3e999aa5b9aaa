#pragma once
// The demo interface languages and help pages of data/ compiled into a test's program folder,
// a fixture with the standard folder and an English interface, and what help opened.
#include "appfixture.h"

#include "platform/keyboard.h"
#include "platform/traits.h"
#include "tools/zdata/helppage.h"
#include "tools/zdata/langfile_writer.h"

#include <QRegularExpression>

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

// The address a forwarding page of the help router leads to; empty when it is none.
inline QUrl HelpForwardTarget(const QString& forwardPage) {
    QFile forward(forwardPage);
    if (!forward.open(QIODevice::ReadOnly)) return {};
    static const QRegularExpression refresh(QStringLiteral("content=\"0; url=([^\"]+)\""));
    const QRegularExpressionMatch m = refresh.match(QString::fromUtf8(forward.readAll()));
    return m.hasMatch() ? QUrl(m.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"))) : QUrl();
}

// The page and anchor the last address handed to the desktop leads to ("english.html#context-6"),
// from the "url|..." entries that App records.
inline QString OpenedHelp(const QStringList& launched) {
    if (launched.isEmpty()) return QStringLiteral("<nothing>");
    const QUrl url(launched.last().mid(int(qstrlen("url|"))));
    const QUrl target = HelpForwardTarget(url.toLocalFile());
    if (target.isEmpty()) return QStringLiteral("<no forward page> ") + url.toString();
    return QFileInfo(target.toLocalFile()).fileName() + QLatin1Char('#') + target.fragment();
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
    void TearDown() override {
        platform::PlatformTraits::setWin9xForTests(false);
        platform::SetKeyboardLayouts(nullptr);
    }

    platform::FakeServices fakes_;
    ProgramFolder folder;
};

} // namespace apptest
