/*
 * Maps single-byte code pages to UTF-16 and back. The forward direction returns the static
 * 256-entry tables. The reverse direction builds a 65536-entry table from a forward table the
 * first time each page is requested and keeps it for the process. CodePageForLocale picks one of
 * the four pages, first by script and then by language, and SystemCodePage caches that choice for
 * the system locale.
 */
#include "platform/codepages.h"

#include <QChar>
#include <QLocale>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace platform {

namespace {

using ReverseTable = std::array<std::uint8_t, 65536>;

bool isSurrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

// Every unit the code page lacks goes to the nearest code-page character on its chain of
// canonical decompositions (Ǻ -> Å -> A), so a precomposed form the code page has wins
// over its bare base letter.
std::unique_ptr<ReverseTable> buildReverse(const char16_t* forward) {
    // -1 marks a unit that no byte produces. When two bytes give the same unit, the higher byte
    // wins because it is written last.
    std::vector<std::int16_t> direct(65536, -1);
    for (int b = 0; b < 256; ++b)
        direct[forward[b]] = std::int16_t(b);

    auto table = std::make_unique<ReverseTable>();
    for (char32_t u = 0; u < 0x10000; ++u) {
        if (direct[u] >= 0) {
            (*table)[u] = std::uint8_t(direct[u]);
            continue;
        }
        (*table)[u] = '?';
        // Surrogate units keep '?' without trying any decomposition.
        if (isSurrogate(u)) continue;
        char32_t c = u;
        // The chain is followed for at most eight steps, always through the first unit of each
        // canonical decomposition. If the page has Å, Ǻ maps to Å's byte; if not, the next step
        // tries A.
        for (int depth = 0; depth < 8; ++depth) {
            if (QChar::decompositionTag(c) != QChar::Canonical) break;
            const QString parts = QChar::decomposition(c);
            if (parts.isEmpty()) break;
            c = parts.at(0).unicode();
            // A first part outside the BMP ends the search, since direct only covers single units.
            if (parts.at(0).isHighSurrogate() || parts.at(0).isLowSurrogate()) break;
            if (direct[c] >= 0) {
                (*table)[u] = std::uint8_t(direct[c]);
                break;
            }
        }
    }
    return table;
}

} // namespace

const char16_t* CodePageToUnicode(int codePage) {
    switch (codePage) {
    case 1250:
        return tables::cp1250;
    case 1251:
        return tables::cp1251;
    case 1252:
        return tables::cp1252;
    case 1254:
        return tables::cp1254;
    default:
        return nullptr;
    }
}

const std::uint8_t* UnicodeToCodePage(int codePage) {
    // One table per code page, each built once, thread-safely, at its first use.
    switch (codePage) {
    case 1250: {
        static const auto t = buildReverse(tables::cp1250);
        return t->data();
    }
    case 1251: {
        static const auto t = buildReverse(tables::cp1251);
        return t->data();
    }
    case 1252: {
        static const auto t = buildReverse(tables::cp1252);
        return t->data();
    }
    case 1254: {
        static const auto t = buildReverse(tables::cp1254);
        return t->data();
    }
    default:
        return nullptr;
    }
}

int CodePageForLocale(const QLocale& locale) {
    // Script is checked first, so Serbian in Cyrillic gets 1251 while Serbian in Latin falls
    // through to 1250. Uzbek in Cyrillic likewise gets 1251, not 1254.
    if (locale.script() == QLocale::CyrillicScript) return 1251;
    switch (locale.language()) {
    case QLocale::Turkish:
    case QLocale::Azerbaijani:
    case QLocale::Uzbek:
    case QLocale::Turkmen:
        return 1254;
    case QLocale::Russian:
    case QLocale::Ukrainian:
    case QLocale::Belarusian:
    case QLocale::Bulgarian:
    case QLocale::Macedonian:
    case QLocale::Kazakh:
    case QLocale::Kyrgyz:
    case QLocale::Tatar:
    case QLocale::Bashkir:
    case QLocale::Mongolian:
        return 1251;
    case QLocale::Polish:
    case QLocale::Czech:
    case QLocale::Slovak:
    case QLocale::Hungarian:
    case QLocale::Slovenian:
    case QLocale::Croatian:
    case QLocale::Romanian:
    case QLocale::Albanian:
    case QLocale::Bosnian:
    case QLocale::Serbian:
    case QLocale::LowerSorbian:
    case QLocale::UpperSorbian:
        return 1250;
    default:
        return 1252;
    }
}

int SystemCodePage() {
    // The locale is read once; later changes to the system locale are not seen.
    static const int codePage = CodePageForLocale(QLocale::system());
    return codePage;
}

} // namespace platform
