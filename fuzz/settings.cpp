// Fuzz target: any bytes as a settings file of the registry store: read, written, read again. What
// the store writes reads back the same, and writing that gives the same bytes.
#include "platform/registry.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

QSettings::SettingsMap read(const QByteArray& bytes) {
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    QSettings::SettingsMap map;
    if (!platform::readRegFile(file, map)) __builtin_trap();
    return map;
}

QByteArray write(const QSettings::SettingsMap& map) {
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    if (!platform::writeRegFile(file, map)) __builtin_trap();
    return file.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QSettings::SettingsMap first =
        read(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QByteArray written = write(first);
    const QSettings::SettingsMap again = read(written);
    if (again != first) __builtin_trap();
    if (write(again) != written) __builtin_trap();
    return 0;
}
