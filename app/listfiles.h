#pragma once
// What the user is told about list files that could not be written: the message after a list
// was saved to a file of their choice, and the question before the program closes.
#include <QString>

class QWidget;
class Vocabulary;

// The text telling that a list could not be saved to `path`, and why.
QString ListNotSavedText(const QString& path, const QString& reason);

// Before the program closes: saves the user list of every loaded dictionary into its own list
// file. While some cannot be saved, names them and asks whether to try again (Retry), to close
// without them (Discard: each file keeps what it held) or to stay open (Cancel). True when the
// close may go on. After a quit signal nothing is asked: the session is ending, and the lists
// are saved as far as they can be at shut-down.
bool SaveListsBeforeClose(Vocabulary& v, QWidget* owner);
