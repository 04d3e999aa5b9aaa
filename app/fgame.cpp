/*
 * Builds the game window and relays its events to play_, the game object it is constructed with
 * and hands itself to. Keys pass through a key-preview event filter to play_.KeyDown and, for the
 * answer box, to play_.AnswerKey. A 100 ms timer calls play_.Tick, and window activation,
 * deactivation and hiding call play_.Activate and Deactivate. Its remaining public methods switch
 * between the title state, with GameTitlePicture and a press-any-key panel, and the running state,
 * with the time bar, prompt view, picture box and answer box. TglProgress draws the time bar.
 */
#include "app/fgame.h"

#include "app/dialogs.h"
#include "articleview/ArticleView.h"
#include "engine/vocldata.h"
#include "foundation/codepages.h"
#include "foundation/helpfiles.h"
#include "foundation/langdata.h"
#include "foundation/options.h"
#include "langids.h"
#include "platform/keyboard.h"
#include "platform/services.h"
#include "platform/system.h"
#include "platform/traits.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>

#include <functional>

namespace {

// Fixed client size. The panels stack from top to bottom: Panel1 is 153 pixels high, Panel4 is 347
// (549 - 153 - 49) and Panel2 is 49.
constexpr int ClientWidth = 598;
constexpr int ClientHeight = 549;
// TColor stores blue, green, red from the high byte down, so 0x800000 is the navy that the label
// palette sets as QColor(0, 0, 0x80).
constexpr TColor Navy = 0x800000;

// A widget that paints its whole area itself.
class TPaintBox : public QWidget {
public:
    // Qt does not erase before painting, so OnPaint must cover every pixel; PaintBox1Paint fills
    // with black when there is no picture.
    explicit TPaintBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
    std::function<void(QPainter&)> OnPaint;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (OnPaint) OnPaint(painter);
    }
};

// Sizes are in pixels, not points.
QFont arial(int pixels, bool bold = false) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void setBackground(QWidget* w, const QColor& colour) {
    // Without auto fill, the Window colour of the palette would not be painted.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
}

// The stretched background of the prompt view: a deep blue that yellow and aqua text stand on.
QPixmap promptBackground() {
    // A small 64x64 gradient that the prompt view stretches over its whole area.
    QPixmap pm(64, 64);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 64);
    g.setColorAt(0, QColor(0x0b, 0x1d, 0x51));
    g.setColorAt(1, QColor(0x16, 0x3a, 0x6e));
    p.fillRect(pm.rect(), g);
    return pm;
}

} // namespace

QPixmap GameTitlePicture(QSize size) {
    // The pixmap starts uninitialised, but the sky fill covers every pixel before anything else is
    // drawn.
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = size.width();
    const int h = size.height();
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0x1d, 0x35, 0x57));
    sky.setColorAt(0.6, QColor(0x45, 0x7b, 0x9d));
    sky.setColorAt(1, QColor(0xe6, 0x9f, 0x5a));
    p.fillRect(pm.rect(), sky);
    // The sun sits right of centre with a radius of 22% of the height and fades to fully
    // transparent at its edge.
    QRadialGradient sun(w * 0.72, h * 0.62, h * 0.22);
    sun.setColorAt(0, QColor(0xff, 0xe0, 0x8a));
    sun.setColorAt(1, QColor(0xff, 0xe0, 0x8a, 0));
    p.fillRect(pm.rect(), sun);
    // A cover of pieces, some already answered: see-through, or black.
    const int cols = 6;
    const int rows = 4;
    // For the 550x460 title label, the board is about 462 by 267 pixels, so each cell is 77 by
    // about 67.
    const QRectF board(w * 0.08, h * 0.30, w * 0.84, h * 0.58);
    const double cw = board.width() / cols;
    const double ch = board.height() / rows;
    const QColor palette[] = {QColor(0xe7, 0x6f, 0x51), QColor(0xf4, 0xa2, 0x61), QColor(0xe9, 0xc4, 0x6a),
                              QColor(0x2a, 0x9d, 0x8f), QColor(0x26, 0x46, 0x53)};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int k = r * cols + c;
            const QRectF cell(board.left() + c * cw, board.top() + r * ch, cw, ch);
            // Leaves out eight of the 24 cells: k = 1, 6, 11, 16 and 21, and k = 3, 10 and 17.
            if (k % 5 == 1 || k % 7 == 3) continue; // answered right: the sky shows through
            p.setPen(QPen(QColor(0x20, 0x20, 0x20), 2));
            // The palette index (c + 2r) mod 5 changes by 1 across a row and by 2 down a column,
            // so no two adjacent cells share a colour.
            p.setBrush(k == 10 ? QColor(Qt::black) : palette[(c + 2 * r) % 5]);
            p.drawRoundedRect(cell.adjusted(1, 1, -1, -1), 6, 6);
        }
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(board);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setBold(true);
    // For a height of 460 this gives 57 pixels; the floor of 12 keeps small pictures readable.
    title.setPixelSize(std::max(12, h / 8));
    p.setFont(title);
    const QRect band(0, int(h * 0.05), w, int(h * 0.22));
    // The shadow is drawn first, 3 pixels down and right in translucent black, and the title goes
    // over it.
    p.setPen(QColor(0, 0, 0, 120));
    p.drawText(band.translated(3, 3), Qt::AlignCenter, QStringLiteral("Zorvalin"));
    p.setPen(QColor(0xff, 0xf3, 0xb0));
    p.drawText(band, Qt::AlignCenter, QStringLiteral("Zorvalin"));
    return pm;
}

// ---------------------------------------------------------------------------------------------
// TglProgress

TglProgress::TglProgress(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TglProgress::SetPercent(int percent) {
    // Values are clamped to 0..100, and an unchanged value skips the repaint.
    percent = std::clamp(percent, 0, 100);
    if (percent == percent_) return;
    percent_ = percent;
    update();
}

void TglProgress::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // Integer arithmetic: a 551-pixel bar at 50% fills 275 pixels, and the rest stays black.
    const int filled = width() * percent_ / 100;
    if (filled <= 0) return;
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0, 0xc0, 0));
    g.setColorAt(1, QColor(0xff, 0xff, 0));
    p.fillRect(QRect(0, 0, filled, height()), g);
}

// ---------------------------------------------------------------------------------------------
// TGameForm: construction

TGameForm::TGameForm(Vocabulary& vocabulary, GameData& data, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      V(vocabulary), data_(data), play_(data, *this) {
    setObjectName(QStringLiteral("GameForm"));
    setFixedSize(ClientWidth, ClientHeight);
    // Blocks input to the program's other windows while the game is open.
    setWindowModality(Qt::ApplicationModal);
    // The answer box is the only widget that takes the focus, so a click on the picture or a
    // panel, or Tab, leaves what the player types in it (eventFilter sees to the rest). While no
    // word is asked the window is given the focus (ShowStopped) and its key preview starts the game.
    setFocusPolicy(Qt::NoFocus);
    // Paired with the HelpFile property that LangRemake sets.
    setProperty("HelpContext", HelpContextId::GameWindow);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(24, 16, 550, 460);
    Image1->setScaledContents(true);
    // The picture is drawn at the label's own size, so the scaling is one to one.
    Image1->setPixmap(GameTitlePicture(Image1->size()));

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, ClientWidth, 153);
    glProgress1 = new TglProgress(Panel1);
    glProgress1->setObjectName(QStringLiteral("glProgress1"));
    glProgress1->setGeometry(23, 7, 551, 24);

    ViewStyle1 = new TViewStyle(this);
    ViewStyle1->setObjectName(QStringLiteral("ViewStyle1"));
    struct Design {
        int size;
        TColor color;
        TFontStyles style;
    };
    // Six base styles by index. Style 1 is 14-pixel bold yellow, and styles 4 and 5 are identical.
    const Design design[6] = {{10, clWindowText, 0},      {14, 0x00FFFF, fsBold},
                              {10, Navy, fsBold},         {10, clMaroon, fsItalic},
                              {10, clGreen, fsUnderline}, {10, clGreen, fsUnderline}};
    for (int i = 0; i < 6; ++i) {
        TFontInfo* f = ViewStyle1->GetItem(i);
        f->FontName = QStringLiteral("Arial");
        f->Size = design[i].size;
        f->Color = design[i].color;
        f->Style = design[i].style;
    }
    RegisterGameStyles(V, *ViewStyle1);

    ArticleView1 = new TArticleView(Panel1);
    ArticleView1->setObjectName(QStringLiteral("ArticleView1"));
    // The prompt view sits under the time bar, inside Panel1.
    ArticleView1->setGeometry(24, 38, 550, 110);
    ArticleView1->SetStyle(ViewStyle1);
    ArticleView1->SetVScrollVisible(false);
    ArticleView1->AllowSelection = false;
    ArticleView1->setFocusPolicy(Qt::NoFocus);
    const QPixmap background = promptBackground();
    ArticleView1->SetBackgroundBitmap(&background);
    ArticleView1->SetBackgroundStyle(bsStretched);

    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setGeometry(0, 153, ClientWidth, ClientHeight - 153 - 49);
    auto* box = new TPaintBox(Panel4);
    box->setObjectName(QStringLiteral("PaintBox1"));
    box->setGeometry(24, 11, 550, 300);
    box->OnPaint = [this](QPainter& painter) { PaintBox1Paint(painter); };
    PaintBox1 = box;

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, ClientHeight - 49, ClientWidth, 49);
    // TntEdit1 is created before Panel3 in the same parent, so Panel3 stacks above it. Covering y
    // 3 to 49 with a filled background, Panel3 hides the answer box whenever it is shown.
    TntEdit1 = new QLineEdit(Panel2);
    TntEdit1->setObjectName(QStringLiteral("TntEdit1"));
    TntEdit1->setGeometry(8, 8, 582, 23);
    TntEdit1->setFont(arial(13));
    Panel3 = new QWidget(Panel2);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setGeometry(0, 3, ClientWidth, 46);
    setBackground(Panel3, palette().color(QPalette::Window));
    TntLabel1 = new QLabel(Panel3);
    TntLabel1->setObjectName(QStringLiteral("TntLabel1"));
    TntLabel1->setAlignment(Qt::AlignCenter);
    TntLabel1->setFont(arial(16, true));
    QPalette navy = TntLabel1->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 0x80));
    TntLabel1->setPalette(navy);
    TntLabel1->setGeometry(0, 0, Panel3->width(), Panel3->height());

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The game clock: each 100 ms tick goes to play_.Tick.
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // Key preview: the window sees every key before its controls.
    installEventFilter(this);
    // Only the widgets that exist at this point are filtered, so this must stay after every
    // control is created.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    // The window opens in the title state: title picture and press-any-key panel, with no answer
    // box.
    Panel1->hide();
    Panel4->hide();
    TntEdit1->hide();
    TntEdit1->setEnabled(false);
    play_.GameTickCount = 0;
    LangRemake();
}

TGameForm::~TGameForm() {
    // Stopped so that no tick reaches play_ while the form is being destroyed.
    Timer1->stop();
}

void TGameForm::LangRemake() {
    // Prompt text starts 80 pixels from the view's left edge.
    ArticleView1->LeftMargin = 80;
    if (platform::PlatformTraits::isWin9x())
        setWindowTitle(AnsiToWideCP(LangStringA(LangId::GameCaption), 0));
    else
        setWindowTitle(LangString(LangId::GameCaption));
    TntLabel1->setText(LangString(LangId::GamePressAnyKey));
    // F1 opens this page at the game's help context (THelpRouter).
    setProperty("HelpFile", HelpFileName(CurrentLang));
}

void TGameForm::MessageBox(QWidget* owner, int text) {
    // The text argument is a LangId, looked up like the caption.
    UserDialogs::current().showWarning(owner, LangString(LangId::GameCaption), LangString(text));
}

void TGameForm::Open(GameWordSource words) {
    // The words are stored before show, because showing can activate the window, and FormActivate
    // reads play_.Words.Dictionary.
    play_.Words = std::move(words);
    const QSize screen = platform::Services::system().primaryScreenSize();
    // Centres on the primary screen; on a 1024x768 screen this gives (213, 109). A screen smaller
    // than the window clamps to 0.
    move(std::max(0, (screen.width() - width()) / 2), std::max(0, (screen.height() - height()) / 2));
    show();
    raise();
    activateWindow();
}

// ---------------------------------------------------------------------------------------------
// Events

void TGameForm::FormActivate() {
    play_.Activate();
    const int d = play_.Words.Dictionary;
    // The keyboard layout switches only when the option is on and d is a valid dictionary number.
    if (SystemOptions.SynchronizeLayout && V.IsDictionaryNumber(d))
        platform::LoadKeyboardLayout(V.KeyboardLayoutId(d));
}

void TGameForm::FormDeactivate() {
    play_.Deactivate();
}

bool TGameForm::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    return play_.KeyDown(key, modifiers);
}

bool TGameForm::TntEdit1KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    return play_.AnswerKey(key, modifiers, TntEdit1->text());
}

void TGameForm::Timer1Timer() {
    play_.Tick();
}

bool TGameForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Game-level keys come first; a key play_ consumes never reaches the control.
        if (FormKeyDown(key->key(), key->modifiers())) return true;
        // Only keys aimed at the answer box count as answers. The filter runs before the box
        // handles the key, so the text passed excludes this key.
        if (watched == TntEdit1 && TntEdit1KeyDown(key->key(), key->modifiers())) return true;
    }
    // While a word is asked the answer box keeps the focus: a widget that takes it (the prompt
    // view does on a click) gives it straight back.
    if (event->type() == QEvent::FocusIn && watched != TntEdit1 && !play_.GameStopped &&
        TntEdit1->isEnabled()) {
        TntEdit1->setFocus(Qt::OtherFocusReason);
        // Returning true swallows the FocusIn of the other widget.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TGameForm::event(QEvent* event) {
    // Activation and deactivation are forwarded to play_, and the base class still handles the
    // event.
    if (event->type() == QEvent::WindowActivate) FormActivate();
    if (event->type() == QEvent::WindowDeactivate) FormDeactivate();
    return QWidget::event(event);
}

void TGameForm::hideEvent(QHideEvent* event) {
    // Closing abandons the game like any other loss of the focus.
    FormDeactivate();
    QWidget::hideEvent(event);
}

// ---------------------------------------------------------------------------------------------
// What the game shows

void TGameForm::ShowText(std::uint8_t mode, const GameWordInfoRecord* word) {
    ArticleView1->Clear();
    // WriteGameText is given the number of styles the view has, so it knows which style indexes
    // exist.
    WriteGameText(V, mode, ArticleView1->Document(), ViewStyle1->TextStyles().Count(), word);
    ArticleView1->LayoutAll();
    // From the last line; where the spacing lines are scrolled away that way, from position 5.
    ArticleView1->SetTopStep(ArticleView1->GetMaxTopStep());
    // Scrolls to the end first, then checks which item is now first visible.
    if (ArticleView1->FirstVisibleItem() >= 2) ArticleView1->SetTopStep(5);
    ArticleView1->update();
}

void TGameForm::SetTimeBar(int percent) {
    // Out-of-range values are clamped by TglProgress.
    glProgress1->SetPercent(percent);
}

void TGameForm::SetTimer(bool running) {
    if (running)
        Timer1->start();
    else
        Timer1->stop();
}

void TGameForm::ShowRunning() {
    Image1->hide();
    Panel4->show();
    Panel1->show();
    // The box is enabled and shown before setFocus, because a disabled or hidden widget does not
    // take the focus.
    TntEdit1->setEnabled(true);
    TntEdit1->show();
    TntEdit1->clear();
    TntEdit1->setFocus(Qt::OtherFocusReason);
    // Hidden last, uncovering the answer box.
    Panel3->hide();
}

void TGameForm::ShowStopped(bool titleOnly) {
    // With titleOnly the title picture returns; otherwise the prompt and picture panels keep
    // showing their last content.
    if (titleOnly) {
        Panel1->hide();
        Panel4->hide();
        Image1->show();
    }
    // The box is disabled before the window takes the focus, so the FocusIn redirect in
    // eventFilter, which requires an enabled box, does not pull the focus back.
    TntEdit1->setEnabled(false);
    TntEdit1->hide();
    Panel3->show();
    setFocus(Qt::OtherFocusReason);
}

void TGameForm::RepaintPicture() {
    // Only schedules a repaint; PaintBox1Paint composes the picture again.
    PaintBox1->update();
}

void TGameForm::ClearAnswer() {
    TntEdit1->clear();
}

void TGameForm::NoGame() {
    MessageBox(this, LangId::GameNotPrepared);
    // Closing hides the window, and hideEvent then calls FormDeactivate.
    close();
}

void TGameForm::CloseGame() {
    close();
}

QSize TGameForm::PictureSize() const {
    // The size that ComposePicture is asked for in PaintBox1Paint.
    return PaintBox1->size();
}

void TGameForm::PaintBox1Paint(QPainter& painter) {
    // The picture is composed afresh at the box's current size on every paint.
    const QImage picture = play_.ComposePicture(PaintBox1->size());
    if (picture.isNull())
        painter.fillRect(PaintBox1->rect(), Qt::black);
    else
        painter.drawImage(0, 0, picture);
}
