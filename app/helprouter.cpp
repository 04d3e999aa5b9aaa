/*
 * Routes help requests to an HTML help page in the program folder and hands its address to the
 * replaceable OpenUrl callback. The constructor installs the router as an event filter on the
 * whole application, so each unmodified F1 press on a widget reaches eventFilter. eventFilter
 * finds a context with ContextOf and a page with HelpFileOf, then calls HelpContext. HelpContext
 * checks that the page exists and opens the address built by HelpAddress: a forwarding page in the
 * runtime folder, or else the page's file address with the anchor.
 */
#include "app/helprouter.h"

#include "engine/filecase.h"
#include "foundation/helpfiles.h"
#include "foundation/options.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>

namespace {

// One fixed name, so each request overwrites the same forwarding page rather than adding files to
// the runtime folder.
constexpr char ForwardPageName[] = "zorvalin-help.html";

// A null object, such as a menu with no highlighted action, and a missing or non-numeric property
// both read as 0, meaning no context of its own.
int contextProperty(const QObject* object) {
    return object ? object->property("HelpContext").toInt() : 0;
}

} // namespace

THelpRouter::THelpRouter(QObject* parent) : QObject(parent) {
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // Installed on qApp rather than on one window, so F1 is seen in every window and dialog of the
    // program.
    qApp->installEventFilter(this);
}

bool THelpRouter::HelpContext(int context, const QString& file) {
    const QString name = file.isEmpty() ? HelpFile : file;
    if (name.isEmpty()) return false;
    // The name is joined to MainSystemDir as a plain string, so that folder must already end with
    // a separator; ResolveFileCase finds the file's actual spelling on case-sensitive file
    // systems.
    const QString page = filecase::ResolveFileCase(SystemOptions.MainSystemDir + name);
    if (!QFileInfo(page).isFile()) return false;
    return OpenUrl(HelpAddress(page, context));
}

QUrl THelpRouter::HelpAddress(const QString& page, int context) {
    QUrl target = QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath());
    target.setFragment(HelpAnchor(context));
    // An empty location means there is nowhere to write the forwarding page, so the anchored file
    // address is used directly.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) return target;
    const QString forward = QDir(folder).filePath(QLatin1String(ForwardPageName));
    // toEncoded percent-encodes the address, and toHtmlEscaped then protects the quotes and
    // ampersands inside the attribute values where %1 is placed.
    const QString address = QString::fromLatin1(target.toEncoded()).toHtmlEscaped();
    const QByteArray html = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                                           "<meta http-equiv=\"refresh\" content=\"0; url=%1\">\n"
                                           "</head>\n<body><a href=\"%1\">%1</a></body>\n</html>\n")
                                .arg(address)
                                .toUtf8();
    // QSaveFile writes to a temporary file and replaces the forwarding page only on commit, so a
    // failed write never leaves a partial page behind.
    QSaveFile file(forward);
    if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size() || !file.commit()) return target;
    return QUrl::fromLocalFile(forward);
}

int THelpRouter::ContextOf(QObject* target) {
    if (auto* menu = qobject_cast<QMenu*>(target)) {
        if (const int c = contextProperty(menu->activeAction())) return c;
        if (const int c = contextProperty(menu->menuAction())) return c;
    }
    // A non-menu target and a menu with no item context both end up here, walking up to the
    // nearest parent that has a nonzero context.
    for (QObject* o = target; o; o = o->parent())
        if (const int c = contextProperty(o)) return c;
    return 0;
}

QString THelpRouter::HelpFileOf(QObject* target) {
    for (QObject* o = target; o; o = o->parent())
        if (const QString file = o->property("HelpFile").toString(); !file.isEmpty()) return file;
    return {};
}

bool THelpRouter::eventFilter(QObject* watched, QEvent* event) {
    // A key reaches the window first and then its focused widget: answer at the widget.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
    // Even when no context is found, F1 is still consumed by returning true, so no widget or
    // window receives it.
    const int context = ContextOf(watched);
    if (context > 0) HelpContext(context, HelpFileOf(watched));
    return true;
}
