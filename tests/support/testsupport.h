#pragma once
// Shared helpers of the tests.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// Whole file as bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Writes bytes as a whole file, creating folders; false on failure.
bool writeFile(const QString& path, const QByteArray& data);
// Bytes from a hex text with optional spaces: "c6 6c 69".
QByteArray hex(const char* text);

} // namespace testsupport
