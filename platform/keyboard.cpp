/*
 * Switches the X11 keyboard to a layout the user already has, given a layout id of eight
 * hexadecimal digits. The id is mapped to an XKB layout name, the server's symbols description is
 * searched for that layout's group, and that group is locked; libX11 is loaded once at run time,
 * and each call opens and closes its own display connection. Keyboard() returns the layouts set by
 * SetKeyboardLayouts when there are any, else one static XkbKeyboardLayouts.
 */
#include "platform/keyboard.h"

#include <QGuiApplication>
#include <QHash>
#include <QStringList>

#include <atomic>
#include <dlfcn.h>

#if __has_include(<X11/XKBlib.h>)
#include <X11/XKBlib.h>
#define ZORV_HAVE_XKB_HEADERS 1
#endif

namespace platform {

QString XkbLayoutForId(const QString& layoutId) {
    static const QHash<QString, QString> layouts{
        {QStringLiteral("0000042c"), QStringLiteral("az")}, // Azerbaijani Latin
        {QStringLiteral("0000082c"), QStringLiteral("az")}, // Azerbaijani Cyrillic: the same XKB layout
        {QStringLiteral("0000041f"), QStringLiteral("tr")}, // Turkish
        {QStringLiteral("00000409"), QStringLiteral("us")}, // English (US)
        {QStringLiteral("00000809"), QStringLiteral("gb")}, // English (UK)
        {QStringLiteral("00000419"), QStringLiteral("ru")}, // Russian
        {QStringLiteral("00000407"), QStringLiteral("de")}, // German
        {QStringLiteral("0000040c"), QStringLiteral("fr")}, // French
    };
    // The id is lowercased first, so "0000042C" finds the same entry as "0000042c"; an unknown id
    // gives an empty string.
    return layouts.value(layoutId.toLower());
}

// Example with "pc+us+az:2+inet(evdev)" and layout "az": "pc" and "inet" are options, "us" is the
// first unnumbered layout and gets group 0, "az:2" gets group 1 and is returned. Only the first
// unnumbered layout counts; later ones are skipped.
int FindXkbGroup(const QString& symbols, const QString& layout) {
    if (layout.isEmpty()) return -1;
    // Parts that are options, not layouts.
    static const QStringList options{
        QStringLiteral("pc"),        QStringLiteral("inet"),     QStringLiteral("group"),
        QStringLiteral("compose"),   QStringLiteral("level3"),   QStringLiteral("level5"),
        QStringLiteral("terminate"), QStringLiteral("ctrl"),     QStringLiteral("caps"),
        QStringLiteral("altwin"),    QStringLiteral("keypad"),   QStringLiteral("kpdl"),
        QStringLiteral("lv3"),       QStringLiteral("eurosign"), QStringLiteral("nbsp"),
        QStringLiteral("shift"),     QStringLiteral("srvr_ctrl")};
    bool firstSeen = false;
    for (const QString& part : symbols.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        QString name = part;
        int group = -1;
        const int colon = name.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            bool ok = false;
            // ":1" to ":4" become groups 0 to 3; any other suffix skips the part.
            group = name.mid(colon + 1).toInt(&ok) - 1;
            if (!ok || group < 0 || group > 3) continue;
            name.truncate(colon);
        }
        const int paren = name.indexOf(QLatin1Char('('));
        // A variant in parentheses is dropped, so "us(intl)" is compared as "us".
        if (paren >= 0) name.truncate(paren);
        if (options.contains(name)) continue;
        if (group < 0) {
            if (firstSeen) continue;
            firstSeen = true;
            group = 0;
        }
        if (name == layout) return group;
    }
    return -1;
}

namespace {

#ifdef ZORV_HAVE_XKB_HEADERS
// libX11 is opened at run time, so the program needs no X11 libraries where it runs without X.
struct X11Api {
    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XkbAllocKeyboard) allocKeyboard = nullptr;
    decltype(&XkbGetNames) getNames = nullptr;
    decltype(&XkbFreeKeyboard) freeKeyboard = nullptr;
    decltype(&XGetAtomName) getAtomName = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XkbLockGroup) lockGroup = nullptr;
    decltype(&XFlush) flush = nullptr;

    bool load() {
        // The handle is never closed, because the function pointers below point into the library
        // for the rest of the run.
        void* lib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (!lib) return false;
        auto sym = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
            return fn != nullptr;
        };
        return sym(openDisplay, "XOpenDisplay") && sym(closeDisplay, "XCloseDisplay") &&
               sym(allocKeyboard, "XkbAllocKeyboard") && sym(getNames, "XkbGetNames") &&
               sym(freeKeyboard, "XkbFreeKeyboard") && sym(getAtomName, "XGetAtomName") &&
               sym(free, "XFree") && sym(lockGroup, "XkbLockGroup") && sym(flush, "XFlush");
    }
};

const X11Api* x11() {
    static X11Api api;
    // The load is tried once, even across threads, and a failure is remembered: every later call
    // gets nullptr.
    static const bool loaded = api.load();
    return loaded ? &api : nullptr;
}
#endif

// Set only by SetKeyboardLayouts; nullptr selects the static XkbKeyboardLayouts.
std::atomic<KeyboardLayouts*> g_layouts{nullptr};

} // namespace

bool XkbKeyboardLayouts::Activate(const QString& layoutId) {
    const QString layout = XkbLayoutForId(layoutId);
    if (layout.isEmpty()) return false;
    // Under any Qt platform other than xcb there is no X11 server to ask, so nothing is changed.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
#ifdef ZORV_HAVE_XKB_HEADERS
    const X11Api* api = x11();
    if (!api) return false;
    // nullptr opens the display named by the DISPLAY environment variable.
    Display* display = api->openDisplay(nullptr);
    if (!display) return false;
    bool done = false;
    if (XkbDescPtr desc = api->allocKeyboard()) {
        if (api->getNames(display, XkbSymbolsNameMask, desc) == Success && desc->names &&
            desc->names->symbols) {
            if (char* name = api->getAtomName(display, desc->names->symbols)) {
                const int group = FindXkbGroup(QString::fromLatin1(name), layout);
                api->free(name);
                if (group >= 0) {
                    // done reports only whether the lock request was made; the flush sends it
                    // before the connection is closed.
                    done = api->lockGroup(display, XkbUseCoreKbd, unsigned(group));
                    api->flush(display);
                }
            }
        }
        api->freeKeyboard(desc, 0, True);
    }
    api->closeDisplay(display);
    return done;
#else
    return false;
#endif
}

KeyboardLayouts& Keyboard() {
    // Acquire pairs with the release store in SetKeyboardLayouts, so the test object is fully
    // built when it is seen.
    if (KeyboardLayouts* k = g_layouts.load(std::memory_order_acquire)) return *k;
    static XkbKeyboardLayouts real;
    return real;
}

void SetKeyboardLayouts(KeyboardLayouts* layouts) {
    g_layouts.store(layouts, std::memory_order_release);
}

} // namespace platform
