/*
 * Builds the dictionaries page from the vocabulary's part headers, loads interface languages
 * together with Qt's own translations, and carries the options dialog's result through to the
 * program. Execute copies the settings into the dialog's working copy and fills the controls, user
 * clicks write into that copy, and done records the list's ticks in PartChecks_. A caller then
 * hands WorkingCopy and PartChecks to TOptionsApply::Apply. Apply pairs each tick with the item at
 * the same position of a freshly built OptionsPartItems list, so the pairing holds only while the
 * part headers stay as they were when the dialog was filled.
 */
#include "app/foptions.h"

#include "engine/filecase.h"
#include "engine/vocldata.h"
#include "foundation/AlphaCnv.h"
#include "foundation/codepages.h"
#include "foundation/helpfiles.h"
#include "foundation/langdata.h"
#include "langids.h"
#include "platform/traits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QListWidget>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTranslator>

#include <algorithm>
#include <array>
#include <memory>

std::vector<OptionsPartItem> OptionsPartItems(const Vocabulary& V) {
    std::vector<OptionsPartItem> items;
    // Dictionaries are numbered from 1. The cap keeps r within Apply's changed array, which is
    // sized MaxDictionaries + 1.
    const int count = std::min<int>(V.DictionaryCount, MaxDictionaries);
    for (int r = 1; r <= count; ++r) {
        const DictionaryTablesPtr tables = V.Tables(r);
        if (tables->PartHeaders.empty()) continue;
        const DictionaryDescriptor& descriptor = V.Dictionaries[size_t(r)];
        QString group = LangString(LangId::DictionaryNameBase + r);
        // When the interface language has no name for the dictionary, the group falls back to the
        // descriptor's caption text, transliterated and decoded.
        if (group.isEmpty()) group = DecodeText(CyrToLatin(descriptor.captionText()) + ' ', 1254);
        for (const SubVoclHeader& header : tables->PartHeaders) {
            const int id = header.PartId();
            // Adds one item per part header, in the order PartHeaders holds them; a group "G" and
            // a part caption "P" give "G (P)".
            items.push_back(
                {r, id, group + QStringLiteral(" (") + header.PartCaptionText(CurrentLang) + QLatin1Char(')'),
                 descriptor.EnabledParts.contains(id)});
        }
    }
    return items;
}

bool LoadInterfaceLanguage(int lang) {
    // An index outside LangNames fails before any file is touched.
    if (lang < 0 || lang >= int(LangNames.size())) return false;
    if (!LoadLanguageFile(filecase::ResolveFileCase(SystemOptions.MainSystemDir + LangNames[size_t(lang)] +
                                                    QStringLiteral(".int"))))
        return false;
    // The result is not passed on: the interface language counts as loaded even when Qt has no
    // translation for it, and Qt's texts then stay English.
    LoadQtTranslation(lang);
    return true;
}

bool LoadQtTranslation(int lang) {
    // The translation in force is the application's child of this name.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    const QString name = QStringLiteral("QtTranslation");
    // The old translator is removed first, so a failed load below leaves Qt's English rather than
    // the previous language.
    if (auto* old = app->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(old);
        delete old;
    }
    if (lang < 0 || lang >= int(LangCodes.size())) return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + LangCodes[size_t(lang)],
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    translator->setObjectName(name);
    // Named and parented to the application so that the next call finds it as a direct child and
    // replaces it; from here on the application owns it.
    translator->setParent(app);
    return QCoreApplication::installTranslator(translator.release());
}

// ---------------------------------------------------------------------------------------------
// TOptionsApply

TOptionsApply::TOptionsApply(Vocabulary& vocabulary) : V(vocabulary) {
    // By default the agent is closed by its executable name; a caller can replace this hook.
    CloseAgent = [] { ActivatePrevInst(true, false, QLatin1String(AgentExeName)); };
}

bool TOptionsApply::Apply(const OptionsRecord& workingCopy, const std::vector<std::uint8_t>& partChecks) {
    // Read before SystemOptions is overwritten, so that only a change of the tray switch starts or
    // closes the agent.
    const bool iconBefore = SystemOptions.DisplayIconOnTaskBar;
    SystemOptions = workingCopy;

    // The part selection, item by item in the order of the dialog's list.
    std::array<bool, MaxDictionaries + 1> changed{};
    // Rebuilt from the vocabulary rather than taken from the dialog, and matched to partChecks by
    // position; ticks beyond the last item are ignored.
    const std::vector<OptionsPartItem> items = OptionsPartItems(V);
    for (size_t k = 0; k < items.size() && k < partChecks.size(); ++k) {
        const OptionsPartItem& item = items[k];
        BitSet256& parts = V.Dictionaries[size_t(item.Dictionary)].EnabledParts;
        // Only the value 1 switches a part on; any other value switches it off.
        const bool on = partChecks[k] == 1;
        // A part that keeps its state leaves the changed flag alone, so a dictionary is flagged
        // only when one of its parts actually flips.
        if (parts.contains(item.PartId) == on) continue;
        if (on)
            parts.insert(item.PartId);
        else
            parts.remove(item.PartId);
        changed[size_t(item.Dictionary)] = true;
    }
    const int count = std::min<int>(V.DictionaryCount, MaxDictionaries);
    for (int d = 1; d <= count; ++d)
        if (V.Dictionaries[size_t(d)].Loaded != 0 && ReloadVocl) ReloadVocl(d, changed[size_t(d)]);

    // The new language is in force only once its file has loaded; the setting keeps the choice.
    const int lang = SystemOptions.InterfaceLang;
    // When the load fails, CurrentLang and the captions stay as they were while
    // SystemOptions.InterfaceLang keeps the new choice, so a later Apply tries the load again.
    if (lang != CurrentLang && LoadLanguage && LoadLanguage(lang)) {
        CurrentLang = lang;
        if (LangRemake) LangRemake();
    }

    // Stored before the agent starts, so that it reads its switch on.
    const bool stored = !SaveSettings || SaveSettings();
    // The agent is launched only when the switch goes from off to on, and closed only when it goes
    // from on to off; an unchanged switch touches neither.
    if (SystemOptions.DisplayIconOnTaskBar && !iconBefore && Launch) {
        Launch(SystemOptions.MainSystemDir + QLatin1String(AgentExeName), {QStringLiteral("ON")},
               SystemOptions.MainSystemDir);
    } else if (!SystemOptions.DisplayIconOnTaskBar && iconBefore && CloseAgent) {
        CloseAgent();
    }
    if (RefreshVoclScreen) RefreshVoclScreen();
    return stored;
}

// ---------------------------------------------------------------------------------------------
// TOptionsForm

namespace {

// The style of the parts list: a box framed as clearly as the text (half way from the list's
// background to its text), where the platform style's light frame hides an unticked box on the
// list's white.
class PartCheckStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // The base style draws first, so the frame lands on top of its indicator.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorItemViewItemCheck) return;
        const QColor base = option->palette.color(QPalette::Base);
        const QColor text = option->palette.color(QPalette::Text);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        // The pen is the channel-wise mean of base and text: a white base and black text give
        // (127, 127, 127).
        painter->setPen(QColor((base.red() + text.red()) / 2, (base.green() + text.green()) / 2,
                               (base.blue() + text.blue()) / 2));
        // Shrunk by one pixel on the right and bottom, because a one-pixel pen draws a rectangle
        // one pixel past its width and height.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

} // namespace

TOptionsForm::TOptionsForm(const Vocabulary& vocabulary, QWidget* owner) : QDialog(owner), V(vocabulary) {
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(410, 282);
    setProperty("HelpContext", HelpContextId::Options);

    TntPageControl1 = new QTabWidget(this);
    TntPageControl1->setObjectName(QStringLiteral("TntPageControl1"));
    TntPageControl1->setGeometry(4, 9, 401, 233);
    QFont arial8(QStringLiteral("Arial"));
    arial8.setPointSize(8);
    TntPageControl1->setFont(arial8);

    TntTabSheet1 = new QWidget;
    TntTabSheet1->setObjectName(QStringLiteral("TntTabSheet1"));
    TntPageControl1->addTab(TntTabSheet1, QString());
    TntLabel1 = new QLabel(TntTabSheet1);
    TntLabel1->setObjectName(QStringLiteral("TntLabel1"));
    TntLabel1->setGeometry(16, 24, 124, 16);
    TntComboBox1 = new QComboBox(TntTabSheet1);
    TntComboBox1->setObjectName(QStringLiteral("TntComboBox1"));
    TntComboBox1->setGeometry(144, 17, 216, 24);
    TntLabel1->setBuddy(TntComboBox1);
    // activated fires only on a user's choice, not on the setCurrentIndex in FormActivate.
    connect(TntComboBox1, &QComboBox::activated, this, [this](int index) { TntComboBox1Change(index); });

    std::array<QCheckBox**, 4> boxes{&TntCheckBox1, &TntCheckBox2, &TntCheckBox3, &TntCheckBox4};
    for (int i = 0; i < 4; ++i) {
        auto* box = new QCheckBox(TntTabSheet1);
        box->setObjectName(QStringLiteral("TntCheckBox%1").arg(i + 1));
        box->setGeometry(16, 72 + 24 * i, 369, 20);
        *boxes[size_t(i)] = box;
    }
    // clicked, unlike toggled, is not sent by setChecked, so FormActivate filling the boxes writes
    // nothing back to the working copy.
    connect(TntCheckBox1, &QCheckBox::clicked, this, [this] { AutoSaveStateExecute(); });
    connect(TntCheckBox2, &QCheckBox::clicked, this, [this] { AutoSavePosExecute(); });
    connect(TntCheckBox3, &QCheckBox::clicked, this, [this] { AutoSaveSynchroExecute(); });
    connect(TntCheckBox4, &QCheckBox::clicked, this, [this] { DisplayIconOnTaskbarExecute(); });

    TntTabSheet2 = new QWidget;
    TntTabSheet2->setObjectName(QStringLiteral("TntTabSheet2"));
    TntPageControl1->addTab(TntTabSheet2, QString());
    TntCheckListBox1 = new QListWidget(TntTabSheet2);
    TntCheckListBox1->setObjectName(QStringLiteral("TntCheckListBox1"));
    TntCheckListBox1->setGeometry(3, 3, 387, 198);
    TntCheckListBox1->setProperty("HelpContext", HelpContextId::DictionaryParts);
    auto* checkStyle = new PartCheckStyle;
    // QWidget::setStyle does not take ownership of the style; parenting it to the list deletes it
    // together with the list.
    checkStyle->setParent(TntCheckListBox1);
    TntCheckListBox1->setStyle(checkStyle);

    TntButton1 = new QPushButton(this);
    TntButton1->setObjectName(QStringLiteral("TntButton1"));
    TntButton1->setGeometry(216, 250, 87, 25);
    TntButton1->setDefault(true);
    // Both buttons end through done, where the ticks are recorded.
    connect(TntButton1, &QPushButton::clicked, this, &QDialog::accept);
    TntButton2 = new QPushButton(this);
    TntButton2->setObjectName(QStringLiteral("TntButton2"));
    TntButton2->setGeometry(317, 250, 87, 25);
    connect(TntButton2, &QPushButton::clicked, this, &QDialog::reject);

    // Ctrl+Tab and Ctrl+Shift+Tab turn the pages wherever the keyboard is, the language box too.
    for (const auto& [keys, step] :
         {std::pair(QKeySequence::NextChild, 1), std::pair(QKeySequence::PreviousChild, -1)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this, step = step] {
            const int n = TntPageControl1->count();
            // Adding n before the modulo keeps the index from going negative: with two pages,
            // stepping back from page 0 gives (0 - 1 + 2) % 2 = 1.
            TntPageControl1->setCurrentIndex((TntPageControl1->currentIndex() + step + n) % n);
        });

    FormCreate();
}

void TOptionsForm::FormCreate() {
    TntComboBox1->clear();
    // The rows follow LangList's order; TntComboBox1Change and FormActivate rely on this to map a
    // row to a language.
    for (const UpperInterfaceDatasHeader& lang : LangList)
        TntComboBox1->addItem(lang.Caption);
}

void TOptionsForm::LangRemake() {
    // Where isWin9x holds, the caption is taken from the narrow string and converted.
    if (platform::PlatformTraits::isWin9x())
        setWindowTitle(AnsiToWideCP(LangStringA(LangId::OptionsCaption), 0));
    else
        setWindowTitle(LangString(LangId::OptionsCaption));
    TntPageControl1->setTabText(0, LangString(LangId::OptionsGeneralPage));
    TntPageControl1->setTabText(1, LangString(LangId::OptionsDictionariesPage));
    TntButton1->setText(LangString(LangId::OptionsOk));
    TntButton2->setText(LangString(LangId::OptionsCancel));
    TntLabel1->setText(LangString(LangId::OptionsLanguageLabel));
    TntCheckBox1->setText(LangString(LangId::OptionsSaveState));
    TntCheckBox2->setText(LangString(LangId::OptionsSavePlace));
    TntCheckBox3->setText(LangString(LangId::OptionsSwitchLayout));
    TntCheckBox4->setText(LangString(LangId::OptionsTrayIcon));
    // F1 opens this page at the focused control's help context (THelpRouter).
    setProperty("HelpFile", HelpFileName(CurrentLang));
}

bool TOptionsForm::Execute(const OptionsRecord& settings) {
    // The dialog edits only this copy; the caller's settings stay untouched unless it applies
    // WorkingCopy.
    OptionsWorkingCopy = settings;
    FormActivate();
    TntPageControl1->setCurrentIndex(0);
    TntComboBox1->setFocus(Qt::OtherFocusReason);
    return exec() == QDialog::Accepted;
}

void TOptionsForm::FormActivate() {
    LangRemake();
    // Rebuilt on each opening, so the ticks show the descriptors as they are now, not as a
    // cancelled earlier opening left them.
    TntCheckListBox1->clear();
    for (const OptionsPartItem& item : OptionsPartItems(V)) {
        auto* row = new QListWidgetItem(item.Caption, TntCheckListBox1);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(item.Enabled ? Qt::Checked : Qt::Unchecked);
    }
    if (TntCheckListBox1->count() > 0) TntCheckListBox1->setCurrentRow(0);

    int selected = 0;
    for (int i = 0; i < int(LangList.size()); ++i)
        if (LangList[i].LangIndex == CurrentLang) selected = i;
    TntComboBox1->setCurrentIndex(LangList.isEmpty() ? -1 : selected);

    TntCheckBox1->setChecked(OptionsWorkingCopy.AutoSaveState);
    TntCheckBox2->setChecked(OptionsWorkingCopy.AutoSavePos);
    TntCheckBox3->setChecked(OptionsWorkingCopy.SynchronizeLayout);
    TntCheckBox4->setChecked(OptionsWorkingCopy.DisplayIconOnTaskBar);
}

void TOptionsForm::FormClose() {
    // Sized to the list's rows, which FormActivate built from OptionsPartItems, so each tick lines
    // up with its item in Apply.
    PartChecks_.assign(size_t(TntCheckListBox1->count()), 0);
    for (int i = 0; i < TntCheckListBox1->count(); ++i)
        PartChecks_[size_t(i)] = TntCheckListBox1->item(i)->checkState() == Qt::Checked ? 1 : 0;
}

void TOptionsForm::done(int result) {
    // Cancel records the ticks too; it is up to the caller whether to apply them.
    FormClose();
    QDialog::done(result);
}

void TOptionsForm::TntComboBox1Change(int index) {
    // An index of -1 (no row) or one beyond LangList is ignored, and the previous choice stays.
    if (index >= 0 && index < int(LangList.size()))
        OptionsWorkingCopy.InterfaceLang = LangList[index].LangIndex;
}

void TOptionsForm::AutoSaveStateExecute() {
    OptionsWorkingCopy.AutoSaveState = TntCheckBox1->isChecked();
}

void TOptionsForm::AutoSavePosExecute() {
    OptionsWorkingCopy.AutoSavePos = TntCheckBox2->isChecked();
}

void TOptionsForm::AutoSaveSynchroExecute() {
    OptionsWorkingCopy.SynchronizeLayout = TntCheckBox3->isChecked();
}

void TOptionsForm::DisplayIconOnTaskbarExecute() {
    OptionsWorkingCopy.DisplayIconOnTaskBar = TntCheckBox4->isChecked();
}
