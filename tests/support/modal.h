#pragma once
// A modal window driven from a test. The window waits in an event loop of its own, so whatever the
// test does to it runs inside that loop, from a timer. Nothing there may assert: an assertion that
// returns early leaves the window open, and the test would wait for the CTest timeout. The test's
// actions only act and note what they see; the test checks the notes once the window has gone.
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace testsupport {

struct ModalRun {
    bool came = false;   // a modal window came up while the call ran
    bool active = false; // it was the active window when the actions began
};

// Cancels a modal window as its close button would; a dialog that refuses ends all the same.
inline void cancelModal(QWidget& modal) {
    QPointer<QWidget> w = &modal;
    w->close();
    if (w && w->isVisible())
        if (auto* dialog = qobject_cast<QDialog*>(w.data())) dialog->done(QDialog::Rejected);
}

// Makes `call`, which shows a modal window and returns once it has closed, and runs `act` on that
// window as soon as it is up and active. Any other modal window (one the program shows while `act`
// works or after it) is cancelled, and so is the window itself when `act` leaves it open, so the
// call always returns. A call that shows no modal window returns with `came` false, and the test
// fails at once instead of waiting for a window that never comes.
inline ModalRun withModal(const std::function<void()>& call, const std::function<void(QWidget&)>& act) {
    ModalRun run;
    QPointer<QWidget> acted;
    bool acting = false; // act, and the wait for the focus, run nested loops that time out here too
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        if (acting && modal == acted) return;
        if (run.came) {
            cancelModal(*modal);
            return;
        }
        run.came = true;
        acted = modal;
        acting = true;
        modal->activateWindow();
        run.active = QTest::qWaitFor([&] { return !acted || acted->isActiveWindow(); }, 2000) && acted;
        if (acted) act(*acted);
        acting = false;
        if (acted && acted->isVisible()) cancelModal(*acted);
    });
    poll.start();
    call();
    return run;
}

// The child of `w` named `name`; a test that asks for a child its window lacks ends at once with
// the name (a null pointer would end it without one).
template <class T> T* childNamed(const QWidget& w, const char* name) {
    T* found = w.findChild<T*>(QLatin1String(name));
    if (!found) qFatal("%s has no child %s", qPrintable(w.objectName()), name);
    return found;
}

} // namespace testsupport
