#pragma once
// What the user is told about the files of the user's data that could not be written: the
// message after a list was saved to a file of their choice, and the question before the program
// closes over user lists, settings and dictionary descriptors it could not save.
#include <QString>

class QWidget;
class Vocabulary;
struct ListRefusal;

// The text telling that a list could not be saved to `path`, and why.
QString ListNotSavedText(const QString& path, const QString& reason);
// Why a list file is not written, in the interface language; the dictionary is named as the
// chooser names it.
QString ListRefusalText(const ListRefusal& refusal);

// Before the program closes: saves the user list of every loaded dictionary into its own list
// file, the settings (SaveSettings) and the dictionary descriptors ("groups.dgi", but for one
// kept as it is: Vocabulary::KeptDescriptorsFile). While some cannot be saved, names each file
// with the reason and asks whether to try again (Retry), to close without them (Discard: each
// file keeps what it held) or to stay open (Cancel). True when the close may go on. After a quit
// signal nothing is asked: the session is ending, and everything is saved as far as it can be at
// shut-down.
bool SaveUserDataBeforeClose(Vocabulary& v, QWidget* owner);
