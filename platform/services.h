#pragma once
// The platform services in force. The Linux implementations are made at first use; tests put
// fakes in place (platform/fakes.h) before the code under test runs.
namespace platform {

class RegistryStore;
class AutostartEntries;
class FontService;
class SystemInfo;

class Services {
public:
    static RegistryStore& registry();
    static AutostartEntries& autostart();
    static FontService& fonts();
    static SystemInfo& system();

    // A service of the caller's (which keeps it alive while it is in force); nullptr puts the
    // Linux one back.
    static void setRegistry(RegistryStore* store);
    static void setAutostart(AutostartEntries* entries);
    static void setFonts(FontService* fonts);
    static void setSystem(SystemInfo* system);
};

} // namespace platform
