#pragma once
// The stand-in for the system fonts folder and font registration: a folder of our own under
// $XDG_DATA_HOME/fonts, fontconfig for the other programs, the font database of this process.
#include <QString>
#include <QStringList>

namespace platform {

class FontService {
public:
    virtual ~FontService() = default;
    // Where installed fonts go; ends in "/". It may not exist yet.
    virtual QString fontsFolder() const = 0;
    // The installed font families, without foundry suffixes.
    virtual QStringList installedFamilies() const = 0;
    // Makes the font file usable by this process at once; false when it is not a font.
    virtual bool addFont(const QString& path) = 0;
    // Tells fontconfig about the fonts folder, for the other programs. A missing tool is fine.
    virtual void refreshFontCache() = 0;
};

class QtFontService final : public FontService {
public:
    QString fontsFolder() const override;
    QStringList installedFamilies() const override;
    bool addFont(const QString& path) override;
    void refreshFontCache() override;
};

} // namespace platform
