#pragma once
// The running system: the primary screen and the executable, the text of its error numbers;
// the leftovers of saves.
#include <QSize>
#include <QString>
#include <QStringList>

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

// The system's text of the error number `code` (errno), in the local encoding.
QString systemErrorText(int code);

// Removes what saves of the files `names` in `folder` left behind when the process was ended
// part-way: a save writes a temporary copy "<name>" + `infix` + six letters beside the file and
// renames it over the file at its end (QSaveFile's infix is "."). Only regular files of that
// pattern go, the names compared ignoring case. Call it only where no save of those files can be
// under way. The number of files removed.
int removeStaleSaveCopies(const QString& folder, const QStringList& names, const QString& infix);

} // namespace platform
