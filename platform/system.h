#pragma once
// The running system: the primary screen and the executable.
#include <QSize>
#include <QString>

namespace platform {

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    // Size of the primary screen in pixels; 1024 x 768 when there is no screen.
    virtual QSize primaryScreenSize() const = 0;
    // Full path of the running executable.
    virtual QString executablePath() const = 0;
};

class QtSystemInfo final : public SystemInfo {
public:
    QSize primaryScreenSize() const override;
    QString executablePath() const override;
};

inline constexpr QSize DefaultScreenSize{1024, 768};

} // namespace platform
