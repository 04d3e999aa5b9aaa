#pragma once
// A program folder written by the data writer (dictionaries, descriptors, interface languages)
// and a main window over it, on the offscreen platform with fake platform services.
#include "app/controlbar.h"
#include "app/dictchooser.h"
#include "app/f_vocl.h"
#include "app/frmlist.h"
#include "app/frmredt.h"
#include "app/tntedit.h"
#include "articleview/ArticleView.h"
#include "engine/vocldata.h"
#include "foundation/langdata.h"
#include "foundation/options.h"
#include "platform/fakes.h"
#include "tests/support/articledump.h"
#include "tests/support/programfolder.h"

#include <QAction>
#include <QList>
#include <QMap>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace apptest {

// Azerbaijani Latin headwords (code page 1254), two parts; number 2.
inline const QByteArray AzDictionary = R"(
%dictionary
number = 2
base = vcl_ae
codepage = 1254
layout = 0000042c
icon = gen:16x16:#1f8a70:AE

%part 0
caption.en = Main vocabulary
caption.az = Əsas lüğət
@ ac
{s10}ac
{lvl 1}{s1}hungry
@ alma
{s10}alma
{lvl 1}{s1}apple
@ çay
{s10}çay
{lvl 1}{s1}tea
@ dəniz
{s10}dəniz
{lvl 1}{s1}sea
@ ev
{s10}ev
{lvl 1}{s1}house
@ əl
{s10}əl
{lvl 1}{s1}hand
@ ıldırım
{s10}ıldırım
{lvl 1}{s1}lightning
@ iş
{s10}iş
{lvl 1}{s1}work

%part 1
caption.en = Phrases
caption.az = İfadələr
@ bal
{s10}bal
{lvl 1}{s1}honey
@ su
{s10}su
{lvl 1}{s1}water
)";

// English headwords (code page 1252); number 9.
inline const QByteArray EnDictionary = R"(
%dictionary
number = 9
base = vcl_er
codepage = 1252
layout = 00000409

%part 0
caption.en = Main vocabulary
@ apple
{s5}apple
{lvl 1}{s11}yabloko
@ bank
{s5}bank
{lvl 1}{s11}bank
@ book
{s5}book
{lvl 1}{s11}kniga
@ cheese
{s5}cheese
{lvl 1}{s11}syr
@ zebra
{s5}zebra
{lvl 1}{s11}zebra
)";

using testsupport::ProgramFolder;

inline QMap<int, QString> EnglishStrings() {
    return {{1, QStringLiteral("English")},
            {3, QStringLiteral("Zorvalin dictionary")},
            {101, QStringLiteral("Edit")},
            {102, QStringLiteral("View")},
            {112, QStringLiteral("Copy")},
            {121, QStringLiteral("Full dictionary")},
            {151, QStringLiteral("Help")},
            {201, QStringLiteral("Copy word")},
            {222, QStringLiteral("Azerbaijani-English")},
            {229, QStringLiteral("English-Russian")}};
}

inline QMap<int, QString> AzeriStrings() {
    return {{1, QStringLiteral("Azərbaycanca")},
            {3, QStringLiteral("Zorvalin lüğəti")},
            {101, QStringLiteral("Düzəliş")},
            {102, QStringLiteral("Görünüş")},
            {112, QStringLiteral("Köçür")},
            {121, QStringLiteral("Tam lüğət")},
            {151, QStringLiteral("Kömək")},
            {201, QStringLiteral("Sözü köçür")},
            {222, QStringLiteral("Azərbaycanca-ingiliscə")},
            {229, QStringLiteral("İngiliscə-rusca")}};
}

// Settings as a first start leaves them, pointing at `folder`.
inline void ResetSettings(const ProgramFolder& folder) {
    SystemOptions.MainSystemDir.release();
    SystemOptions = OptionsRecord{};
    SystemOptions.MainSystemDir = folder.dir();
    SystemOptions.FirstRun = 0;
    SystemOptions.DisplayIconOnTaskBar = false;
    SystemOptions.WindowPosX = 10;
    SystemOptions.WindowPosY = 10;
}

// A started engine and a main window over a folder; the window is shown and active.
struct App {
    std::unique_ptr<Vocabulary> V;
    std::unique_ptr<TZorvalinAzeriDictionaries> W;
    QStringList launched; // "file|args|folder" of every start of a program
    int splashes = 0;     // showings of the splash window (which would wait a second)

    // `showTitle`, when given, shows the splash in place of the counting stand-in.
    explicit App(const ProgramFolder& folder, bool closeFlag = false,
                 TZorvalinAzeriDictionaries::ShowTitleAction showTitle = {}) {
        V = std::make_unique<Vocabulary>(folder.dir());
        V->StartUp();
        W = std::make_unique<TZorvalinAzeriDictionaries>(*V);
        W->SetLaunch([this](const QString& file, const QStringList& args, const QString& dir) {
            launched << file + QLatin1Char('|') + args.join(QLatin1Char(' ')) + QLatin1Char('|') + dir;
            return true;
        });
        W->SetOpenUrl([this](const QUrl& url) {
            launched << QStringLiteral("url|") + url.toString();
            return true;
        });
        W->SetShowTitle([this, showTitle](TTitleForm& splash) {
            ++splashes;
            if (showTitle) showTitle(splash);
        });
        W->FormCreate(closeFlag);
        W->show();
        W->activateWindow();
        (void)QTest::qWaitForWindowExposed(W.get());
        (void)QTest::qWaitForWindowActive(W.get(), 1000);
    }
    ~App() {
        if (W) W->FormDestroy();
        W.reset();
        if (V) V->ShutDown();
    }
    // The window's one descendant of type T named `name` (widgets, actions, menus, the search
    // flow); a failure of the test and null when there is none or more than one.
    template <class T = QObject> T* child(const QString& name) const {
        const QList<T*> found = W->findChildren<T*>(name);
        if (found.size() != 1) {
            ADD_FAILURE() << found.size() << " objects named " << name.toStdString() << " of the type asked";
            return nullptr;
        }
        return found.front();
    }
    // Triggers the window's action `name` as a menu choice or a shortcut would: it must exist and
    // be enabled (else a failure of the test, and false).
    bool act(const QString& name) {
        QAction* action = child<QAction>(name);
        if (!action) return false;
        if (!action->isEnabled()) {
            ADD_FAILURE() << "action " << name.toStdString() << " is disabled";
            return false;
        }
        action->trigger();
        return true;
    }
    TDrawGrid* grid() const { return child<TDrawGrid>(QStringLiteral("DrawGrid1")); }
    // The headword of the current row, as drawn.
    QString currentHeadword() const {
        QString text;
        bool marked = false;
        return child<TFrame1>(QStringLiteral("Frame11"))->RowText(grid()->Row(), text, marked) ? text
                                                                                               : QString();
    }
    // The entry pane's article as a text dump (tests/support/articledump.h).
    QString article() const {
        return testsupport::ArticleDump(child<TArticleView>(QStringLiteral("ArticleView1"))->Document(),
                                        V->ArticleStyles);
    }
    void type(const QString& text) { child<TTntEdit>(QStringLiteral("TntEdit1"))->setText(text); }
    void choose(int dictionary) {
        // Each item of the chooser holds its dictionary's number.
        TDictChooser* chooser = child<TDictChooser>(QStringLiteral("DictGroupsCB"));
        const int item = chooser ? chooser->findData(dictionary) : -1;
        if (item < 0) {
            ADD_FAILURE() << "dictionary " << dictionary << " is not in the chooser";
            return;
        }
        chooser->setCurrentIndex(item);
        emit chooser->activated(item);
    }
};

// A folder with the two fixture dictionaries and the English and Azerbaijani interface files.
inline void FillStandardFolder(ProgramFolder& folder) {
    folder.addDictionary(AzDictionary);
    folder.addDictionary(EnDictionary);
    folder.writeGroups();
    folder.writeLanguage(QStringLiteral("english"), 1252, EnglishStrings());
    folder.writeLanguage(QStringLiteral("azeri"), 1254, AzeriStrings());
}

} // namespace apptest
