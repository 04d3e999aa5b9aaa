/*
 * Keeps the logon autostart entry in line with the wanted state: it deletes the entry when
 * disabled and, when enabled, only rewrites the Exec value of an entry that already exists.
 */
#include "foundation/autorun.h"

#include "platform/autostart.h"
#include "platform/services.h"

void SetRunEntry(std::uint8_t kind, bool enable, const QString& valueName, const QString& command) {
    if (kind != 0) return;
    platform::AutostartEntries& entries = platform::Services::autostart();
    if (!enable) {
        entries.removeEntry(valueName);
        return;
    }
    const std::optional<QString> stored = entries.execValue(valueName);
    if (!stored) return;
    const QString wanted = platform::desktopExecValue(command);
    // Writing only on a difference leaves an entry that already matches untouched.
    if (*stored != wanted) entries.setExecValue(valueName, wanted);
}
