#pragma once
// A program folder with the standard dictionaries loaded into an engine, for the tests of the
// search and indexing windows and their workers; scripted dialogs; a gate that holds a worker.
#include "appfixture.h"
#include "demodata.h"

#include "app/dialogs.h"
#include "app/idx_thrd.h"
#include "app/searchflow.h"
#include "platform/fakes.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QLabel>
#include <QMetaObject>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace apptest {

using testsupport::ReadOnlyFolder;

class Indexing : public ::testing::Test {
protected:
    void SetUp() override {
        FillStandardFolder(folder);
        V = std::make_unique<Vocabulary>(folder.dir());
        V->StartUp();
        V->LoadAllDictionaries();
    }
    QStringList indexFiles() const {
        return QDir(folder.path(QStringLiteral("DICT/INDEX")))
            .entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    std::vector<IndexJobRequest> jobs(int d) const {
        std::vector<IndexJobRequest> out;
        for (const IndexingInternalRecord& j : missingIndexJobs(*V, d))
            out.push_back(buildIndexJob(*V, j));
        return out;
    }

    ProgramFolder folder;
    std::unique_ptr<Vocabulary> V;
};

// Answers and messages of the dialogs, scripted.
struct ScriptedDialogs : UserDialogs {
    QStringList messages;
    QStringList warnings;                             // "caption|text" of each warning shown
    QStringList questions;                            // "caption|text" of each question asked
    std::vector<QMessageBox::StandardButton> answers; // of all questions, in order; Cancel when none is left
    QStringList openNames, saveNames;                 // taken in order; empty (cancel) when none is left
    std::vector<FileChoice> choices;                  // every chooser opened

    std::function<void()> whileMessageShown; // runs inside showMessage, as a modal loop would
    std::function<void()> whileAsked;        // runs inside askRetryDiscardCancel, before it answers

    void showMessage(QWidget*, const QString& text) override {
        messages << text;
        if (whileMessageShown) whileMessageShown();
    }
    void showWarning(QWidget*, const QString& caption, const QString& text) override {
        warnings << caption + QLatin1Char('|') + text;
    }
    QMessageBox::StandardButton askYesNoCancel(QWidget*, const QString& caption,
                                               const QString& text) override {
        return ask(caption, text);
    }
    QMessageBox::StandardButton askYesNo(QWidget*, const QString& caption, const QString& text) override {
        return ask(caption, text);
    }
    QMessageBox::StandardButton askRetryDiscardCancel(QWidget*, const QString& caption,
                                                      const QString& text) override {
        const auto answer = ask(caption, text);
        if (whileAsked) whileAsked();
        return answer;
    }
    QString openFileName(QWidget*, const FileChoice& choice) override {
        choices.push_back(choice);
        return openNames.isEmpty() ? QString() : openNames.takeFirst();
    }
    QString saveFileName(QWidget*, const FileChoice& choice) override {
        choices.push_back(choice);
        return saveNames.isEmpty() ? QString() : saveNames.takeFirst();
    }

private:
    QMessageBox::StandardButton ask(const QString& caption, const QString& text) {
        questions << caption + QLatin1Char('|') + text;
        if (answers.empty()) return QMessageBox::Cancel;
        const auto a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
};

// Puts scripted dialogs in force for the object's life.
struct DialogsInForce {
    explicit DialogsInForce(UserDialogs& d) { UserDialogs::set(&d); }
    ~DialogsInForce() { UserDialogs::set(nullptr); }
};

// A named pipe in place of a file: whoever opens it for reading waits until the test opens it
// for writing. Holds a worker at a known point without sleeping. The file comes back at the end.
struct Gate {
    explicit Gate(const QString& path) : path_(path) {
        QFile f(path);
        hadFile_ = f.open(QIODevice::ReadOnly);
        if (hadFile_) bytes_ = f.readAll();
        f.close();
        QFile::remove(path);
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    ~Gate() {
        QFile::remove(path_);
        if (hadFile_) {
            EXPECT_TRUE(testsupport::writeFile(path_, bytes_));
        }
    }
    // Lets the reader go on: it reads an empty file.
    void open() {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY);
        if (fd >= 0) ::close(fd);
    }
    // Lets a reader go on once there is one, unless `stop` is set first (from another thread).
    void openWhenRead(const std::atomic<bool>& stop) {
        while (!stop) {
            const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                return;
            }
            ::usleep(1000);
        }
    }
    QString path_;

private:
    bool hadFile_ = false;
    QByteArray bytes_;
};

// The headwords of the rows of the list in force, as drawn.
inline QStringList rows(App& app) {
    QStringList out;
    for (int r = 0; r < app.grid()->RowCount(); ++r) {
        QString text;
        bool marked = false;
        if (app.child<TFrame1>("Frame11")->RowText(r, text, marked)) out << text;
    }
    return out;
}

// Lets the event loop run until `done` holds (at most `ms`): waits for a worker, never for a timer.
inline bool waitUntil(const std::function<bool()>& done, int ms = 60000) {
    return QTest::qWaitFor(done, ms);
}

// Runs the slot of a timer now.
inline void fireTimer(QObject* owner, const char* name) {
    auto* timer = owner->findChild<QTimer*>(QString::fromLatin1(name));
    ASSERT_NE(timer, nullptr) << name;
    QMetaObject::invokeMethod(timer, "timeout");
}

// The main window's search and indexing flow, found by its object name.
inline TSearchFlow& searchFlow(App& app) {
    auto* flow = app.child<TSearchFlow>("SearchFlow");
    EXPECT_NE(flow, nullptr);
    return *flow;
}

// The main window's toolbar button n (1 to 11), as "TntSpeedButton<n>".
inline QToolButton* speedButton(App& app, int n) {
    return app.child<QToolButton>(QStringLiteral("TntSpeedButton%1").arg(n));
}

// The main window's button of dictionary part n (1 to 12), as "SubDictTSB_<n>".
inline QToolButton* partButton(App& app, int n) {
    return app.child<QToolButton>(QStringLiteral("SubDictTSB_%1").arg(n));
}

// The main window's status of the last search: the hidden label "Label1" on the control bar (the
// splash window has a label of that name too).
inline QLabel* searchStatus(App& app) {
    auto* bar = app.child<TControlBar>("TntControlBar1");
    QLabel* label =
        bar ? bar->findChild<QLabel*>(QStringLiteral("Label1"), Qt::FindDirectChildrenOnly) : nullptr;
    EXPECT_NE(label, nullptr);
    return label;
}

// Files of an index that is neither complete nor absent, or left over from a build.
inline QStringList halfWritten(const QStringList& files) {
    QStringList out;
    for (const QString& f : files)
        if (!f.endsWith(QLatin1String(".tib")) && !f.endsWith(QLatin1String(".ID2")) &&
            !f.endsWith(QLatin1String(".ID3")))
            out << f;
    for (const QString& stem : {QStringLiteral("vcl_ae000"), QStringLiteral("vcl_ae001")}) {
        const int n = int(files.filter(stem).size());
        if (n != 0 && n != 3) out << stem;
    }
    return out;
}

// The main window's fixture with scripted dialogs and the search's helpers.
class MainWindowTest : public WindowTest {
protected:
    QStringList indexFiles() const {
        return QDir(folder.path(QStringLiteral("DICT/INDEX")))
            .entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Builds the missing indexes of `d` through the window (the question answered Yes).
    void buildIndexes(App& app, int d) {
        dialogs.answers.push_back(QMessageBox::Yes);
        searchFlow(app).SearchInIndex(d, QStringLiteral("x"));
        ASSERT_TRUE(searchFlow(app).IndexingRunning());
        ASSERT_TRUE(waitUntil([&] { return !searchFlow(app).IndexingRunning(); }));
    }
    // A search through the window, to its end.
    void search(App& app, const QString& text) {
        searchFlow(app).SearchInIndex(app.V->CurrentDictionary(), text);
        ASSERT_TRUE(waitUntil([&] { return !searchFlow(app).SearchRunning(); }));
    }

    ScriptedDialogs dialogs;
    DialogsInForce inForce{dialogs};
};

} // namespace apptest
