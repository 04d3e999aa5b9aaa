#pragma once
// The options dialog: the interface language, four switches of the settings and the parts of
// every dictionary, edited on a copy of the settings; and the step that applies a confirmed
// dialog to the program.
#include "foundation/options.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class Vocabulary;

// One item of the dictionaries page: a part of a dictionary.
struct OptionsPartItem {
    int Dictionary;
    int PartId;
    QString Caption; // "group (part)" in the interface language
    bool Enabled;    // the part is switched on in the dictionary's descriptor
};

// The items of the dictionaries page, in their order: dictionaries 1 to DictionaryCount, each
// with every part of its word index in ascending part id, switched on or not. A dictionary
// without parts (not installed, or unreadable) has none.
std::vector<OptionsPartItem> OptionsPartItems(const Vocabulary& V);

// Loads the interface-language file of language `lang` (0 to 4) from the program folder; when it
// loads, Qt's own texts follow (LoadQtTranslation).
bool LoadInterfaceLanguage(int lang);
// Puts Qt's translation of its own texts (the standard buttons, the file choosers) for language
// `lang` in force on the application, in place of the one before. False, and Qt's English, where
// Qt ships no translation of the language (Azerbaijani) or none is installed.
bool LoadQtTranslation(int lang);

// Applies a dialog confirmed with OK: the settings, the part selection with a reload of every
// loaded dictionary, the interface language, the stored settings, the tray agent and the main
// window. What lies outside the settings and the descriptors goes through the hooks; an empty
// hook is skipped.
class TOptionsApply {
public:
    explicit TOptionsApply(Vocabulary& vocabulary);

    // Each loaded dictionary after the part selection; `partsChanged` false means its files need
    // not be read again.
    std::function<void(int dictionary, bool partsChanged)> ReloadVocl;
    // Loads an interface language; true when it loaded.
    std::function<bool(int lang)> LoadLanguage = LoadInterfaceLanguage;
    std::function<void()> LangRemake;
    // Stores the settings; false when they could not be stored.
    std::function<bool()> SaveSettings = ::SaveSettings;
    // Starts a program (the agent, with the argument "ON"); only an existing executable starts.
    std::function<bool(const QString& file, const QStringList& arguments, const QString& folder)> Launch;
    // Closes the agent through its window's close request (a bounded wait, silent when none
    // answers).
    std::function<void()> CloseAgent;
    std::function<void()> RefreshVoclScreen;

    // `partChecks`: the tick of every item of OptionsPartItems, in item order; an item beyond
    // its end keeps its part as it is. False when the settings could not be stored: they are in
    // force, but will not be remembered.
    bool Apply(const OptionsRecord& workingCopy, const std::vector<std::uint8_t>& partChecks);

private:
    Vocabulary& V;
};

class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    TOptionsForm(const Vocabulary& vocabulary, QWidget* owner = nullptr);

    void LangRemake();
    // Shows the dialog modally over a copy of `settings`; true when it ends with OK.
    bool Execute(const OptionsRecord& settings);
    // The edited copy and the ticks of the dictionaries page as the dialog ended.
    const OptionsRecord& WorkingCopy() const { return OptionsWorkingCopy; }
    const std::vector<std::uint8_t>& PartChecks() const { return PartChecks_; }

    // Event handlers. FormActivate fills the dialog from the working copy, once per opening.
    void FormActivate();
    void FormClose();
    void TntComboBox1Change(int index);
    void AutoSaveStateExecute();
    void AutoSavePosExecute();
    void AutoSaveSynchroExecute();
    void DisplayIconOnTaskbarExecute();

protected:
    // Every ending (OK, Cancel, Esc, the close button) passes here.
    void done(int result) override;

private:
    void FormCreate();

    const Vocabulary& V;
    OptionsRecord OptionsWorkingCopy;
    std::vector<std::uint8_t> PartChecks_;

    QTabWidget* TntPageControl1;
    QWidget* TntTabSheet1;
    QWidget* TntTabSheet2;
    QLabel* TntLabel1;
    QComboBox* TntComboBox1;
    QCheckBox* TntCheckBox1;
    QCheckBox* TntCheckBox2;
    QCheckBox* TntCheckBox3;
    QCheckBox* TntCheckBox4;
    QListWidget* TntCheckListBox1;
    QPushButton* TntButton1;
    QPushButton* TntButton2;
};
