#pragma once
// The entry that starts the tray agent at logon.
#include <QString>
#include <cstdint>

// kind 0 is the logon entry (an XDG autostart entry named after `valueName`); the kinds 1
// and 2 have no counterpart here and do nothing. With `enable`, an existing entry whose Exec
// value differs from `command` (compared in the quoted form of the entry) is rewritten; a
// missing entry is never created. Without `enable`, the entry is deleted.
void SetRunEntry(std::uint8_t kind, bool enable, const QString& valueName, const QString& command);
