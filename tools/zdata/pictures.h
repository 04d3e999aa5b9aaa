#pragma once
// Pictures of the data files: uncompressed 24-bit BMP files, tiles drawn at build time, and
// picture files converted to BMP.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

namespace zdata {

// The image as a bottom-up, uncompressed 24-bit BMP file (rows padded to 4 bytes).
QByteArray bmp24(const QImage& image);
// True when `bytes` is a whole 24-bit uncompressed BMP file; *width and *height receive its size.
bool isBmp24(const QByteArray& bytes, int* width = nullptr, int* height = nullptr);

// True while a GUI application runs: text is drawn into pictures only then.
bool guiRunning();

// A tile: the colour with a darker one-pixel frame and, when `text` is given and a GUI
// application runs, up to three letters in white or black.
QImage drawTile(int width, int height, const QColor& colour, const QString& text);

// A picture as the sources name it: "gen:WxH:#rrggbb[:TEXT]", "file:PATH" (relative to `baseDir`)
// or "none". The result is a 24-bit BMP file (empty for "none"); false with *error on failure.
bool makePicture(const QString& text, const QString& baseDir, QByteArray& bmp, QString* error);

} // namespace zdata
