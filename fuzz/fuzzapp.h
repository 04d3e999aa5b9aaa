#pragma once
// Shared by the fuzz targets that need Qt's GUI side (widgets, pixmaps, the font database).
#include <QApplication>
#include <QEvent>

// The replay test's main makes the application object; under the fuzzer the first input makes
// it, on the offscreen platform. It is never destroyed: the font database and other Qt globals
// still use it while the process exits.
inline void EnsureGuiApplication() {
    if (QCoreApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Handles every event an input left queued, deferred deletions included, so that nothing piles up
// from one input to the next.
inline void DrainEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
