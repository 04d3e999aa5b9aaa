#include "foundation/langdata.h"

#include "foundation/bytes.h"
#include "foundation/codepages.h"
#include "foundation/options.h"
#include "foundation/password.h"
#include "platform/traits.h"

#include <QFile>
#include <QIODevice>

#include <cstring>
#include <limits>
#include <memory>

std::int32_t CurrentLang = 1;
QVector<UpperInterfaceDatasHeader> LangList;

namespace langdata {
namespace {

// The loaded language: its header (CodePage 0 while none is loaded) and its descrambled texts.
// Touched only on the GUI thread.
LangFileHeader loadedHeader;
QByteArray loadedText;
int localeCodePageOverride = 0;

// Reads exactly `size` bytes from the device's current position; false on a short read.
bool readExactly(QIODevice& device, qint64 size, QByteArray& out) {
    out.resize(size);
    qint64 done = 0;
    while (done < size) {
        const qint64 got = device.read(out.data() + done, size - done);
        if (got <= 0) return false;
        done += got;
    }
    return true;
}

} // namespace

void setLocaleCodePageForTests(int codePage) {
    localeCodePageOverride = codePage;
}

} // namespace langdata

using namespace langdata;

bool LangFileHeader::fromBytes(const QByteArray& bytes, LangFileHeader& out) {
    if (bytes.size() < Size) return false;
    const char* p = bytes.constData();
    // The signature is a length-prefixed string: its length byte and its characters must match.
    constexpr int signatureLength = int(sizeof LangFileSignature) - 1;
    if (bytes::u8(p) != signatureLength || std::memcmp(p + 1, LangFileSignature, signatureLength) != 0)
        return false;
    std::memcpy(out.Signature.data(), p, SignatureSize);
    out.CodePage = bytes::le32s(p + 16);
    for (int i = 0; i < EntryCount; ++i) {
        const char* e = p + 20 + qint64(i) * LangStringEntry::Size;
        out.Entries[size_t(i)].Offset = bytes::le32s(e);
        out.Entries[size_t(i)].Length = bytes::le32s(e + 4);
    }
    return true;
}

bool LoadLanguageFile(QIODevice& device) {
    // The text block's length is the device size less the header, so the device must know its size.
    if (!device.isReadable() || device.isSequential() || !device.seek(0)) return false;

    QByteArray head;
    if (!readExactly(device, LangFileHeader::Size, head)) return false;
    auto header = std::make_unique<LangFileHeader>();
    if (!LangFileHeader::fromBytes(head, *header)) return false;

    // Entries address the text data with 32-bit offsets: a larger block cannot be a language file.
    const qint64 textLength = device.size() - LangFileHeader::Size;
    if (textLength < 0 || textLength > std::numeric_limits<std::int32_t>::max()) return false;
    QByteArray text;
    if (!readExactly(device, textLength, text)) return false;
    XorBuffer(text, LangFileKey);

    // Both reads succeeded: only now does the new language replace the loaded one.
    loadedHeader = *header;
    loadedText = std::move(text);
    return true;
}

bool LoadLanguageFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return LoadLanguageFile(file);
}

QByteArray LangStringA(std::int32_t id) {
    if (loadedHeader.CodePage == 0 || id < 0 || id > LangMaxStringId) return {};
    const LangStringEntry& e = loadedHeader.Entries[size_t(id)];
    if (e.Offset < 0 || e.Length <= 0) return {};
    // Offset is 1-based: the bytes Offset .. Offset + Length - 1 must lie inside the text data.
    const qint64 first = qint64(e.Offset) - 1;
    if (first < 0 || first + qint64(e.Length) > loadedText.size()) return {};
    return loadedText.mid(first, e.Length);
}

QString LangString(std::int32_t id) {
    const QByteArray s = LangStringA(id);
    const std::int32_t codePage = loadedHeader.CodePage;
    if (s.isEmpty() || codePage == 0) return {};
    // The 8-bit platform reads 1254 files through the plain code page: the schwa bytes give Æ/æ.
    // A code page beyond 16 bits is one no conversion knows: it gives the empty text.
    if (platform::PlatformTraits::isWin9x() || codePage < 0 || codePage > 0xFFFF)
        return AnsiToWideCP(s, codePage, 0);
    return DecodeText(s, std::uint16_t(codePage));
}

QByteArray SelectVariant(std::uint8_t variant, const QByteArray& text, std::uint8_t& chosen) {
    // The variant runs from after its two-byte marker to the next 0x00 byte or the end.
    const auto variantAt = [&text](qsizetype start) {
        const qsizetype end = text.indexOf('\0', start);
        return text.mid(start, end < 0 ? text.size() - start : end - start);
    };
    const char marker[2] = {'\0', char(std::uint8_t(variant + 1))};
    const qsizetype wanted = text.indexOf(QByteArrayView(marker, 2));
    if (wanted >= 0) {
        chosen = variant;
        return variantAt(wanted + 2);
    }
    const qsizetype first = text.indexOf('\0');
    if (first >= 0 && first < text.size() - 1) {
        chosen = std::uint8_t(std::uint8_t(text[first + 1]) - 1);
        return variantAt(first + 2);
    }
    chosen = 0;
    return first >= 0 ? text.left(first) : text;
}

QString LangHint(std::int32_t id) {
    return StripMnemonics(LangString(id));
}

QString StripMnemonics(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 >= text.size()) break;
            ++i;
        }
        out += text[i];
    }
    return out;
}

void EnumLanguages() {
    // The 8-bit platform offers only the languages of the locale's code page and of 1250.
    int localeCodePage = 0;
    if (platform::PlatformTraits::isWin9x())
        localeCodePage = localeCodePageOverride != 0 ? localeCodePageOverride : LocaleCodePage();

    LangList.clear();
    for (int i = 0; i < int(LangNames.size()); ++i) {
        const int codePage = LangCodePages[size_t(i)];
        if (localeCodePage != 0 && localeCodePage != codePage && codePage != 1250) continue;
        const QString name = LangNames[size_t(i)];
        if (LoadLanguageFile(SystemOptions.MainSystemDir + name + QLatin1String(".int")))
            LangList.append({name + QLatin1String(".inf"), std::uint8_t(i), LangString(LangOwnNameId)});
    }
}

void InitLangData() {
    loadedHeader.CodePage = 0;
    loadedText.clear();
    EnumLanguages();
}

void DoneLangData() {
    loadedHeader = LangFileHeader{};
    loadedText = QByteArray();
    LangList = QVector<UpperInterfaceDatasHeader>();
}
