/*
 * Builds the about box: six labels filled with interface-language strings, a picture, a banner, an
 * OK button and a hidden credits view. The credits bytes come from the form data and are
 * descrambled with XorBuffer. They are padded with blank lines, and TCreditsMarkup parses them
 * into rendering steps that DrawAVText feeds to the article view. A 50 ms timer scrolls that view
 * one step at a time and wraps back to the top. An application-wide event filter tracks whether
 * the unlock combination is held, and only then does a double click on the picture show or hide
 * the view.
 */
#include "app/fabout.h"

#include "app/formsdata.h"
#include "articleview/ArticleView.h"
#include "engine/articles.h"
#include "foundation/AlphaCnv.h"
#include "foundation/codepages.h"
#include "foundation/langdata.h"
#include "foundation/password.h"
#include "langids.h"
#include "platform/traits.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

// The number of CR LF pairs put before and after the credits, so the scroll starts and ends on
// blank space; in Parse each pair at a line start becomes one EmptyLine step.
constexpr int EmptyLinesAround = 10;

// A picture that reports double clicks.
class TImage : public QLabel {
public:
    using QLabel::QLabel;
    // Called on a left-button double click when set; the base handler still runs afterwards.
    std::function<void()> OnDblClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick();
        QLabel::mouseDoubleClickEvent(event);
    }
};

// Sizes are in points; all six labels use 8 points, not bold.
QFont arial(int points, bool bold = false) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// Only ASCII 0 to 9 pass; Parse turns the byte into its value by subtracting '0'.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TCreditsMarkup

std::vector<CreditsLine> TCreditsMarkup::Parse(const QByteArray& text) {
    // Both are reset so that each Parse starts from the same style and code page, whatever tags a
    // previous text ended on.
    CreditsStyle = 1;
    CreditsCodePage = 1;
    std::vector<CreditsLine> out;
    // True until the first text run after a CR; it decides between NewLine and MoreText, and
    // whether a bare CR yields an EmptyLine.
    bool lineStart = true;
    // The last digits seen for each kind of tag; each tag combines both, so a language tag keeps
    // the current style and a style tag keeps the current language.
    int language = 0;
    int style = 1;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '\r') {
            // Only a CR at a line start yields an EmptyLine; a CR after text just closes the line.
            // Example: "A\r\n\r\nB" gives NewLine A, then EmptyLine, then NewLine B.
            if (lineStart) out.push_back({CreditsLine::EmptyLine, QStringLiteral(" "), CreditsStyle});
            ++i;
            // An LF is consumed only right after a CR; a lone LF falls into a text run.
            if (i < n && text[i] == '\n') ++i;
            lineStart = true;
            continue;
        }
        // The bound i + 2 < n requires all three bytes to be present, so a "#" near the end is
        // taken as text. Example: "##3" with the style still 1 gives argument 2*3+1 = 7, which
        // HandleCreditsTag splits back into style 1 and language 3.
        if (c == '#' && i + 2 < n && (text[i + 1] == '#' || text[i + 1] == '*') && isDigit(text[i + 2])) {
            (text[i + 1] == '#' ? language : style) = text[i + 2] - '0';
            // The tag produces no step of its own; it only changes CreditsStyle and
            // CreditsCodePage for the runs that follow.
            HandleCreditsTag(MakeTag(1, std::uint8_t(2 * language + style), 255));
            i += 3;
            continue;
        }
        // A run of text up to the next "#" or CR; a "#" that starts no code begins a run.
        qsizetype end = i + 1;
        // Scanning from i + 1 takes a "#" that starts no code into the run, so the loop always
        // advances.
        while (end < n && text[end] != '#' && text[end] != '\r')
            ++end;
        QByteArray run = text.mid(i, end - i);
        // For this code page the bytes go through CyrToLatin before decoding.
        if (CreditsCodePage == 1254) run = CyrToLatin(run);
        // Each run is decoded with the code page in force when it is read, so a tag in mid-line
        // changes the style and decoding only for the rest of that line.
        out.push_back({lineStart ? CreditsLine::NewLine : CreditsLine::MoreText,
                       DecodeText(run, std::uint16_t(CreditsCodePage)), CreditsStyle});
        lineStart = false;
        i = end;
    }
    return out;
}

void TCreditsMarkup::HandleCreditsTag(const QByteArray& tag) {
    // A tag shorter than TagSize, or of a kind other than 1, leaves the style and the code page
    // unchanged.
    if (tag.size() < TagSize || tag[1] != 1) return;
    const int a = std::uint8_t(tag[2]);
    CreditsStyle = a % 2;
    const int language = a / 2;
    // The argument is one byte, so the language is at most 127; every language above 4 takes entry
    // 0 of LangCodePages.
    CreditsCodePage = LangCodePages[size_t(language > 4 ? 0 : language)];
}

// ---------------------------------------------------------------------------------------------
// TAboutBox

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("AboutBox"));
    // Title and close button only: the box has no minimize or maximize button and cannot be
    // resized.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(509, 278);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(2);
    panel->setGeometry(8, 8, 183, 264);
    auto* image1 = new TImage(panel);
    image1->setObjectName(QStringLiteral("Image1"));
    // The picture fills the panel inside its 2-pixel sunken frame and is scaled to it.
    image1->setGeometry(panel->contentsRect());
    image1->setScaledContents(true);
    image1->setPixmap(FormsPicture("about"));
    // Double clicking this picture is what toggles the credits view, through Image2DblClick.
    image1->OnDblClick = [this] { Image2DblClick(); };
    Image1 = image1;

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    // Translucent, so the transparent parts of the banner show the dialog behind it.
    Image2->setAttribute(Qt::WA_TranslucentBackground);
    const QPixmap banner = FormsPicture("banner");
    Image2->setPixmap(banner);
    Image2->setGeometry(203, 11, banner.width(), banner.height());

    // Two horizontal rules frame the area that the labels and the credits view share.
    for (const auto& [name, y] : {std::pair{"Bevel2", 55}, std::pair{"Bevel1", 230}}) {
        auto* bevel = new QFrame(this);
        bevel->setObjectName(QLatin1String(name));
        bevel->setFrameStyle(QFrame::HLine | QFrame::Sunken);
        bevel->setGeometry(196, y, 305, 2);
    }

    struct LabelPlace {
        QRect rect;
        bool rightAligned;
        bool navy;
    };
    // Places of TntLabel1 to TntLabel6, in the order LangRemake fills them: title, version,
    // project, maker heading, maker, place and year. The first two are right aligned on one
    // unwrapped line, and the fourth is drawn in navy.
    const LabelPlace places[6] = {
        {QRect(200, 62, 299, 13), true, false},   {QRect(198, 78, 302, 13), true, false},
        {QRect(204, 114, 295, 68), false, false}, {QRect(205, 166, 294, 17), false, true},
        {QRect(205, 184, 294, 29), false, false}, {QRect(201, 248, 216, 25), false, false},
    };
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("TntLabel%1").arg(i + 1));
        label->setFont(arial(8));
        label->setGeometry(places[i].rect);
        label->setWordWrap(!places[i].rightAligned);
        label->setAlignment(places[i].rightAligned ? Qt::AlignRight | Qt::AlignTop
                                                   : Qt::AlignLeft | Qt::AlignTop);
        if (places[i].navy) {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, QColor(0, 0, 0x80));
            label->setPalette(pal);
        }
        // The index in labels_ is the index into the texts array of LangRemake, so that array
        // needs six entries.
        labels_.push_back(label);
    }

    TntButton1 = new QPushButton(QStringLiteral("OK"), this);
    TntButton1->setObjectName(QStringLiteral("TntButton1"));
    TntButton1->setGeometry(421, 241, 81, 25);
    TntButton1->setDefault(true);
    connect(TntButton1, &QPushButton::clicked, this, &QDialog::accept);

    ViewStyle1 = new TViewStyle(this);
    ViewStyle1->setObjectName(QStringLiteral("ViewStyle1"));
    ViewStyle1->Color = TColor(0x361408); // the night blue of the tiles, while they load
    // Style 0 is bold yellow and style 1 is white, matching CreditsLine::style; Parse starts in
    // style 1.
    const TColor colours[2] = {TColor(0x00FFFF), TColor(0xFFFFFF)}; // yellow, white
    for (int i = 0; i < 2; ++i) {
        TFontInfo* f = ViewStyle1->GetItem(i);
        f->FontName = QStringLiteral("Arial");
        f->Size = 10;
        f->Color = colours[i];
        f->Style = i == 0 ? fsBold : 0;
    }

    ArticleView1 = new TArticleView(this);
    ArticleView1->setObjectName(QStringLiteral("ArticleView1"));
    // Covers the labels between the two rules, so while it is shown only the last label, the
    // banner and the button stay in view.
    ArticleView1->setGeometry(197, 61, 302, 166);
    ArticleView1->SetStyle(ViewStyle1);
    // No scroll bar, tab stop, focus or selection: the view moves only by the timer.
    ArticleView1->SetVScrollVisible(false);
    ArticleView1->SetTabStop(false);
    ArticleView1->setFocusPolicy(Qt::NoFocus);
    ArticleView1->RightMargin = 5;
    ArticleView1->AllowSelection = false;
    const QPixmap tile = FormsPicture("credits-background");
    ArticleView1->SetBackgroundBitmap(&tile);
    ArticleView1->SetBackgroundStyle(bsTiled);
    ArticleView1->OnClick = [this](QObject*) { ArticleView1Click(); };
    ArticleView1->OnAVDblClick = [this](TArticleView*, const QString&, std::int32_t) {
        ArticleView1AVDblClick();
    };
    // Starts hidden; only Image2DblClick shows it.
    ArticleView1->setVisible(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // With the step height of 1 set in DrawAVText, a 50 ms interval scrolls 20 steps a second.
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // The filter is on the whole application, so keys of whichever control has the focus reach
    // FormKeyDown and FormKeyUp; eventFilter drops keys from other windows.
    qApp->installEventFilter(this);
    // FormCreate fills the view before the timer starts. The timer runs while the view is hidden,
    // so the credits have already moved on when the view is first shown.
    FormCreate();
    Timer1->start();
}

TAboutBox::~TAboutBox() {
    // Detaches the application-wide filter installed by the constructor.
    qApp->removeEventFilter(this);
}

void TAboutBox::FormCreate() {
    LangRemake();
    // A left margin of 0 lets centred paragraphs use the full width, less the right margin of 5.
    ArticleView1->LeftMargin = 0;
    QByteArray credits = FormsData("credits");
    credits.detach(); // a copy: the program's own bytes stay scrambled
    // Descrambled in place with LangFileKey.
    XorBuffer(credits, LangFileKey);
    QByteArray around;
    for (int i = 0; i < EmptyLinesAround; ++i)
        around += "\r\n";
    // Credits that end on a CR get 10 EmptyLine steps after them. Credits that end in text get 9,
    // because the first padding CR only closes their last line.
    DrawAVText(around + credits + around);
}

void TAboutBox::LangRemake() {
    // On this platform the caption is the narrow string converted with AnsiToWideCP.
    if (platform::PlatformTraits::isWin9x())
        setWindowTitle(AnsiToWideCP(LangStringA(LangId::AboutCaption), 0));
    else
        setWindowTitle(LangString(LangId::AboutCaption));
    const int texts[6] = {LangId::AboutTitle,        LangId::AboutVersion, LangId::AboutProject,
                          LangId::AboutMakerHeading, LangId::AboutMaker,   LangId::AboutPlaceAndYear};
    for (int i = 0; i < 6; ++i)
        labels_[size_t(i)]->setText(LangString(texts[i]));
}

void TAboutBox::DrawAVText(const QByteArray& text) {
    // Steps are applied in order: EmptyLine appends a one-space line, NewLine starts a centred
    // paragraph, and MoreText extends the last line.
    for (const CreditsLine& line : markup_.Parse(text)) {
        switch (line.kind) {
        case CreditsLine::EmptyLine:
            ArticleView1->AppendLines(line.text, line.style);
            break;
        case CreditsLine::NewLine:
            ArticleView1->AddCentredParagraph(line.text, line.style);
            break;
        case CreditsLine::MoreText:
            ArticleView1->AddTextToLine(line.text, line.style);
            break;
        }
    }
    // The step height is set before LayoutAll, so GetMaxTopStep counts in one-step units.
    ArticleView1->SetStepHeight(1);
    ArticleView1->LayoutAll();
    ArticleView1->update();
}

void TAboutBox::Timer1Timer() {
    const int top = ArticleView1->GetTopStep();
    // At the last step the view wraps to step 0, back to the leading blank lines.
    ArticleView1->SetTopStep(top == ArticleView1->GetMaxTopStep() ? 0 : top + 1);
}

void TAboutBox::Image2DblClick() {
    // While the combination is not held, double clicks are ignored.
    if (!unlocked_) return;
    ArticleView1->setVisible(!ArticleView1->isVisible());
    // The timer follows the view's visibility, so a hidden view does not scroll.
    if (ArticleView1->isVisible())
        Timer1->start();
    else
        Timer1->stop();
}

void TAboutBox::ArticleView1Click() {
    // A single click pauses or resumes the scroll.
    if (Timer1->isActive())
        Timer1->stop();
    else
        Timer1->start();
}

void TAboutBox::ArticleView1AVDblClick() {
    // Hides the view and stops the scroll whether or not the combination is held.
    ArticleView1->setVisible(false);
    Timer1->stop();
}

void TAboutBox::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // Every press reassigns the flag, so pressing Ctrl or Shift themselves, or any other key,
    // clears it. Only the required modifier bits are masked, so Ctrl+Alt+Shift+Z also unlocks.
    unlocked_ = key == CreditsUnlockKey && (modifiers & CreditsUnlockModifiers) == CreditsUnlockModifiers;
}

void TAboutBox::FormKeyUp(bool autoRepeat) {
    // Holding the letter repeats it: those releases are no release of the combination.
    if (!autoRepeat) unlocked_ = false;
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    // A key travels up from the focused control through its parents; seeing it more than once
    // changes nothing.
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys of non-widget objects or of other windows are ignored.
    if (!widget || widget->window() != this) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress)
        FormKeyDown(key->key(), key->modifiers());
    else
        FormKeyUp(key->isAutoRepeat());
    // Keys are never consumed, so they still reach the controls, for example Enter for the default
    // OK button.
    return false;
}
