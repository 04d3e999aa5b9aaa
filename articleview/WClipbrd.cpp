/*
 * Keeps every format put since the last emptying in a map and, on each PutData, builds one MIME
 * object from the whole map for the system clipboard, so earlier formats survive later ones. Open
 * and Close only count nesting; the outermost Open checks for a clipboard and rearms EmptyOnce.
 * Within an opening, the first put clears the map and the system clipboard; later puts add to
 * them.
 */
#include "articleview/WClipbrd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Null without a GUI application, which is what makes Open fail.
QClipboard* SystemClipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

QString PrivateType(std::uint16_t format) {
    return QStringLiteral("application/x-zorvalin-clipboard-format-%1").arg(format);
}

} // namespace

bool TClipboard::Open() {
    if (OpenCount == 0) {
        if (!SystemClipboard()) return false;
        Emptied = false;
    }
    ++OpenCount;
    return true;
}

void TClipboard::Close() {
    // An unmatched Close is ignored, so the count never goes below zero.
    if (OpenCount == 0) return;
    --OpenCount;
}

bool TClipboard::Empty() {
    if (!Open()) return false;
    Formats.clear();
    SystemClipboard()->clear();
    Close();
    return true;
}

void TClipboard::EmptyOnce() {
    // Outside an opening this does nothing.
    if (OpenCount > 0 && !Emptied) {
        Empty();
        Emptied = true;
    }
}

void TClipboard::Publish() {
    auto* mime = new QMimeData;
    for (auto it = Formats.cbegin(); it != Formats.cend(); ++it) {
        if (it.key() == CF_UNICODETEXT) {
            const QByteArray& bytes = it.value();
            QString text;
            // Two bytes per unit, low byte first: bytes 41 00 00 00 give "A", then stop at the
            // NUL. A trailing odd byte is dropped.
            for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
                const char16_t u = char16_t(std::uint8_t(bytes[i]) | (std::uint8_t(bytes[i + 1]) << 8));
                if (u == 0) break;
                text += QChar(u);
            }
            mime->setText(text);
        } else {
            mime->setData(PrivateType(it.key()), it.value());
        }
    }
    SystemClipboard()->setMimeData(mime); // the clipboard owns it now
}

bool TClipboard::PutData(std::uint16_t format, const void* data, int size) {
    if (!Open()) return false;
    // Null data with a nonzero size, or a negative size, fails without emptying or publishing.
    bool ok = size >= 0 && (size == 0 || data);
    if (ok) {
        QByteArray bytes(static_cast<const char*>(data), size);
        EmptyOnce();
        Formats.insert(format, bytes);
        Publish();
    }
    Close();
    return ok;
}

bool TClipboard::SetWideText(const char16_t* text) {
    if (!text) text = u"";
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    // The text as UTF-16LE with its terminating NUL.
    QByteArray bytes;
    // For "ab", length 2 gives 6 bytes: 61 00 62 00 00 00.
    bytes.resize(qsizetype((length + 1) * 2));
    for (size_t i = 0; i <= length; ++i) {
        bytes[qsizetype(2 * i)] = char(text[i] & 0xFF);
        bytes[qsizetype(2 * i + 1)] = char(text[i] >> 8);
    }
    return PutData(CF_UNICODETEXT, bytes.constData(), int(bytes.size()));
}

TClipboard& WideClipboard() {
    static TClipboard clipboard;
    return clipboard;
}
