#pragma once
// The view's own access to the clipboard, able to put wide (UTF-16) text on it.
// Openings nest: only the outermost Close ends one, and within one opening the clipboard
// is emptied at most once by EmptyOnce, so several formats can be put without erasing
// each other.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <cstdint>

// Clipboard format numbers as the platform names them.
inline constexpr std::uint16_t CF_TEXT = 1;
inline constexpr std::uint16_t CF_UNICODETEXT = 13;

class TClipboard {
public:
    // False (and nothing changed) when there is no clipboard to open: no GUI application.
    bool Open();
    void Close();
    // Empties the clipboard; false when it cannot be opened.
    bool Empty();
    void EmptyOnce();
    // Puts `size` bytes under a format: UTF-16LE text up to its NUL for CF_UNICODETEXT,
    // the bytes as they are under a private type for any other format.
    bool PutData(std::uint16_t format, const void* data, int size);
    // A NUL-terminated wide text, the NUL included in the bytes put.
    bool SetWideText(const char16_t* text);
    bool SetWideText(const QString& text) {
        return SetWideText(reinterpret_cast<const char16_t*>(text.utf16()));
    }
    // The bytes last put under a format during the current or last opening.
    QByteArray Data(std::uint16_t format) const { return Formats.value(format); }

    std::int32_t OpenCount = 0;
    bool Emptied = false;

private:
    void Publish();
    QMap<std::uint16_t, QByteArray> Formats;
};

// The program's one clipboard object, made on first use.
TClipboard& WideClipboard();
