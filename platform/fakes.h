#pragma once
// In-memory stand-ins of the platform services for tests, and a scope that puts them in force.
#include "platform/autostart.h"
#include "platform/fonts.h"
#include "platform/registry.h"
#include "platform/system.h"

#include <QMap>
#include <QStringList>
#include <memory>

namespace platform {

// Keys in memory. A value stored as nullopt exists but cannot be read (like a damaged
// value in a file).
class MemoryRegistry final : public RegistryStore {
public:
    using Values = QMap<QString, std::optional<RegValue>>;

    std::unique_ptr<RegistryKey> openKey(RegRoot root, const QString& path, bool create) override;

    std::optional<RegValue> get(RegRoot root, const QString& path, const QString& name) const;
    bool has(RegRoot root, const QString& path, const QString& name) const;
    void put(RegRoot root, const QString& path, const QString& name, const std::optional<RegValue>& value);
    void clear() { keys.clear(); }

    QMap<QString, Values> keys; // by "<root>\<path>"
    bool failWrites = false;    // every write and flush fails
    QStringList writeLog;       // the names written, in order
    int flushCount = 0;

    static QString keyName(RegRoot root, const QString& path);
};

class MemoryAutostart final : public AutostartEntries {
public:
    std::optional<QString> execValue(const QString& name) override;
    bool setExecValue(const QString& name, const QString& exec) override;
    bool removeEntry(const QString& name) override;

    QMap<QString, QString> entries; // name -> Exec value
    int rewrites = 0;
};

class FakeFonts final : public FontService {
public:
    QString fontsFolder() const override { return folder; }
    QStringList installedFamilies() const override { return families; }
    bool addFont(const QString& path) override;
    void refreshFontCache() override { ++refreshes; }

    QString folder;          // must end in "/"
    QStringList families;    // what is installed
    QStringList added;       // paths given to addFont
    bool acceptFonts = true; // addFont's result
    int refreshes = 0;
};

class FakeSystem final : public SystemInfo {
public:
    QSize primaryScreenSize() const override { return screen; }
    QString executablePath() const override { return executable; }

    QSize screen{1280, 1024};
    QString executable = QStringLiteral("/opt/zorvalin/zorvalin");
};

// Puts fakes in force for its lifetime and the Linux services back afterwards.
class FakeServices {
public:
    FakeServices();
    ~FakeServices();
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    MemoryRegistry registry;
    MemoryAutostart autostart;
    FakeFonts fonts;
    FakeSystem system;
};

} // namespace platform
