/*
 * Builds help page file names and anchors; a language index out of range falls back to index 0.
 */
#include "foundation/helpfiles.h"

#include "foundation/langdata.h"

QString HelpFileName(int lang) {
    const size_t i = lang >= 0 && size_t(lang) < LangNames.size() ? size_t(lang) : 0;
    return LangNames[i] + QLatin1String(".html");
}

QString HelpAnchor(int context) {
    return QStringLiteral("context-%1").arg(context);
}
