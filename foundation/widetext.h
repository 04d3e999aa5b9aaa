#pragma once
// Wide text as the input box, the search words and the game's answers take it.
#include <QString>

// Trims white space and control characters at both ends: every code unit up to U+0020, the C1
// controls, and the other Unicode spaces (no-break space, U+2000 to U+200A, the line and
// paragraph separators, U+3000, ...). Format characters such as U+200B or U+FEFF stay.
QString WideTrim(const QString& text);
// Clipboard text as paste takes it: at most 999 characters, cut before the first line break.
QString PasteText(const QString& clipboard);
