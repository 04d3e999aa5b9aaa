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

// Decodes a picture file. A BMP or a JPEG (as Qt's readers tell them, by their first bytes) is
// decoded by the game's own decoders, whose checks come first: a file whose bytes cannot hold the
// picture its header declares (cut short, or a few bytes declaring a large picture), a CMYK JPEG
// and a picture past the size limits are refused, never filled from memory. Other kinds are
// decoded by Qt's readers, which refuse a file cut short. False, with the reason in *why.
bool decodePictureFile(const QByteArray& bytes, QImage& image, QString* why);

// A picture as the sources name it: "gen:WxH:#rrggbb[:TEXT]", "file:PATH" (relative to `baseDir`)
// or "none". The result is a 24-bit BMP file (empty for "none"); false with *error on failure.
bool makePicture(const QString& text, const QString& baseDir, QByteArray& bmp, QString* error);

} // namespace zdata
