#pragma once
// The registry stand-in: keys with typed values (string, 32-bit number, bytes) under the
// roots HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, one file per root in the text form of
// registry export files.
#include <QByteArray>
#include <QSettings>
#include <QString>
#include <memory>
#include <optional>

class QIODevice;

namespace platform {

enum class RegRoot { CurrentUser, LocalMachine };
enum class RegType { String, Dword, Binary };

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
QString regRootName(RegRoot root);

// One typed value.
struct RegValue {
    RegType type = RegType::String;
    QString text;      // String
    quint32 dword = 0; // Dword
    QByteArray bytes;  // Binary

    static RegValue string(const QString& s) { return {RegType::String, s, 0, {}}; }
    static RegValue number(quint32 v) { return {RegType::Dword, {}, v, {}}; }
    static RegValue binary(const QByteArray& b) { return {RegType::Binary, {}, 0, b}; }
    friend bool operator==(const RegValue& a, const RegValue& b);
};

// An open key. Value names are plain names: not empty, no "/".
class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    // True when the key holds a value of that name, whatever its type.
    virtual bool valueExists(const QString& name) const = 0;
    // The value; nullopt when it is missing or of a form this store cannot read.
    virtual std::optional<RegValue> value(const QString& name) const = 0;
    // False when the name is not a plain name or the store refuses the value.
    virtual bool setValue(const QString& name, const RegValue& value) = 0;
    virtual bool deleteValue(const QString& name) = 0;
    // Stores the changes made through this key. False when they could not be stored.
    virtual bool flush() = 0;
    // Why the last flush failed; empty when it did not, or when the store cannot tell.
    virtual QString errorString() const { return {}; }

    // The value when it exists with the asked type; another type counts as missing.
    std::optional<QString> readString(const QString& name) const;
    std::optional<quint32> readDword(const QString& name) const;
    std::optional<QByteArray> readBinary(const QString& name) const;
};

class RegistryStore {
public:
    virtual ~RegistryStore() = default;
    // Opens root\path (components separated by "\"). Without `create`, nullptr when the
    // key holds no value.
    virtual std::unique_ptr<RegistryKey> openKey(RegRoot root, const QString& path, bool create) = 0;
    // Where the values of `root` are kept, as the user knows it (a file); empty when nowhere.
    virtual QString location(RegRoot) const { return {}; }
    // Removes what saves of `root` that were ended part-way left behind, unless a save may be
    // under way in another process.
    virtual void removeStaleSaves(RegRoot) {}
};

// The store on files: $XDG_CONFIG_HOME/zorvalin/<root name>.reg, each written as one locked,
// atomic replace (writeWholeFile) that merges the changes into what another process stored
// meanwhile.
class SettingsRegistry final : public RegistryStore {
public:
    // `folder`: where the root files live; empty means $XDG_CONFIG_HOME/zorvalin.
    explicit SettingsRegistry(const QString& folder = {});
    std::unique_ptr<RegistryKey> openKey(RegRoot root, const QString& path, bool create) override;
    QString location(RegRoot root) const override { return fileName(root); }
    // A save writes the new file as "<file>" + SaveCopyInfix + six letters while it holds
    // "<file>.lock": holding that lock, no save is under way, so a copy of that pattern was left
    // by a save that was ended. No other file goes.
    void removeStaleSaves(RegRoot root) override;
    QString fileName(RegRoot root) const;

private:
    QString folder_;
};

// The text form. Map keys are "<root>/<key components>/<value name>"; map values are
// QString (REG_SZ), uint (REG_DWORD), QByteArray (REG_BINARY) or RawRegValue (any other
// form, kept as it stands so that it survives a rewrite).
struct RawRegValue {
    QString text; // everything after the "="
    friend bool operator==(const RawRegValue&, const RawRegValue&) = default;
};
bool readRegFile(QIODevice& device, QSettings::SettingsMap& map);
bool writeRegFile(QIODevice& device, const QSettings::SettingsMap& map);

} // namespace platform

Q_DECLARE_METATYPE(platform::RawRegValue)
