#pragma once
// The stand-in for the Run value that starts the tray agent at logon: the XDG autostart
// entry $XDG_CONFIG_HOME/autostart/<value name>.desktop.
#include <QString>
#include <optional>

namespace platform {

class AutostartEntries {
public:
    virtual ~AutostartEntries() = default;
    // The Exec value of the entry's [Desktop Entry] group as it stands in the file (quoted
    // and escaped); empty when the group has no Exec key; nullopt when there is no entry.
    virtual std::optional<QString> execValue(const QString& name) = 0;
    // Replaces the Exec value of an existing entry (file form), keeping every other line.
    // Never creates an entry. False when there is none or it could not be rewritten.
    virtual bool setExecValue(const QString& name, const QString& exec) = 0;
    // Deletes the entry; true when it is gone.
    virtual bool removeEntry(const QString& name) = 0;
};

// The entries of one folder; empty means $XDG_CONFIG_HOME/autostart.
class XdgAutostart final : public AutostartEntries {
public:
    explicit XdgAutostart(const QString& folder = {});
    std::optional<QString> execValue(const QString& name) override;
    bool setExecValue(const QString& name, const QString& exec) override;
    bool removeEntry(const QString& name) override;
    // The entry's file; empty when the name is not a plain file name.
    QString entryPath(const QString& name) const;

private:
    QString folder_;
};

// A program path as the Exec value of a desktop entry: quoted when it holds a reserved
// character (with ", `, $ and \ escaped inside the quotes), % doubled, then the string
// escapes of the file (\\, \n, \t, \r).
QString desktopExecValue(const QString& program);

} // namespace platform
