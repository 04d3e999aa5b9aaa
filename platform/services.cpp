/*
 * Hands out the platform services in force. Each accessor reads its atomic slot and returns the
 * caller's object set there, or else a Linux implementation built at first use. Setters store with
 * release ordering, so a reader that acquires the pointer sees the object fully built.
 */
#include "platform/services.h"

#include "platform/autostart.h"
#include "platform/fonts.h"
#include "platform/registry.h"
#include "platform/system.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<RegistryStore*> g_registry{nullptr};
std::atomic<AutostartEntries*> g_autostart{nullptr};
std::atomic<FontService*> g_fonts{nullptr};
std::atomic<SystemInfo*> g_system{nullptr};

// One fallback per Interface and Linux pair, built once on first use (static initialisation is
// thread-safe). It stays alive and is used again after a slot is reset to nullptr.
template <typename Interface, typename Linux> Interface& current(std::atomic<Interface*>& slot) {
    if (Interface* s = slot.load(std::memory_order_acquire)) return *s;
    static Linux fallback;
    return fallback;
}

} // namespace

RegistryStore& Services::registry() {
    return current<RegistryStore, SettingsRegistry>(g_registry);
}
AutostartEntries& Services::autostart() {
    return current<AutostartEntries, XdgAutostart>(g_autostart);
}
FontService& Services::fonts() {
    return current<FontService, QtFontService>(g_fonts);
}
SystemInfo& Services::system() {
    return current<SystemInfo, QtSystemInfo>(g_system);
}

void Services::setRegistry(RegistryStore* store) {
    g_registry.store(store, std::memory_order_release);
}
void Services::setAutostart(AutostartEntries* entries) {
    g_autostart.store(entries, std::memory_order_release);
}
void Services::setFonts(FontService* fonts) {
    g_fonts.store(fonts, std::memory_order_release);
}
void Services::setSystem(SystemInfo* system) {
    g_system.store(system, std::memory_order_release);
}

} // namespace platform
