/*
 * Builds the frame a progress window shares and runs the worker thread it shows. A subclass
 * constructs it, attaches its worker once, then calls startWorker, which centres the window on its
 * owner, gives it the keyboard and starts the timer and the thread. The worker's finished signal
 * arrives queued on the GUI thread at ThreadDone, which waits for the thread, stops the timer and
 * emits done(). abort() and ModalScope change that end: an abort drops done(), and an open modal
 * message holds it back until the last scope closes.
 */
#include "app/progressform.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

TProgressForm::TProgressForm(QWidget* owner, const QString& formName, QSize client, int labelLeft,
                             int timerMs, int helpContext)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(formName);
    setFixedSize(client);
    setProperty("HelpContext", helpContext);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // The bevel takes rect(), so it spans the client area only because setFixedSize already ran
    // above.
    Bevel1->setGeometry(rect());

    TntLabel1 = new QLabel(this);
    TntLabel1->setObjectName(QStringLiteral("TntLabel1"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    TntLabel1->setFont(font);
    TntLabel1->move(labelLeft, 8);

    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setGeometry(16, 24, 323, 25);
    Gauge1->setFocusPolicy(Qt::NoFocus);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(timerMs);
}

void TProgressForm::attachWorker(QThread* worker) {
    worker_ = worker;
    // Queued, so ThreadDone runs on the GUI thread after the worker's run has returned, not on the
    // worker.
    connect(worker_, &QThread::finished, this, &TProgressForm::ThreadDone, Qt::QueuedConnection);
}

void TProgressForm::startWorker() {
    if (QWidget* owner = parentWidget()) {
        const QRect frame = owner->frameGeometry();
        // For example, with the owner's frame centred at (500, 400) and a 355 x 60 window, the
        // top-left goes to (323, 370).
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    Timer1->start();
    worker_->start();
}

void TProgressForm::abort() {
    aborted_ = true;
    cancelWorker();
    // The wait comes before ended_ is set, so workerEnded() turns true only once the thread has
    // really returned.
    worker_->wait();
    ended_ = true;
    Timer1->stop();
}

TProgressForm::ModalScope::ModalScope(TProgressForm& form) : form_(form) {
    ++form_.modal_;
}

TProgressForm::ModalScope::~ModalScope() {
    // Only the outermost scope's end resumes a held-back end. The call is queued so that the
    // handler, which may free the window, runs after the caller's message code has unwound.
    if (--form_.modal_ > 0 || !form_.endWaiting_) return;
    form_.endWaiting_ = false;
    QMetaObject::invokeMethod(&form_, &TProgressForm::ThreadDone, Qt::QueuedConnection);
}

void TProgressForm::ThreadDone() {
    // After an abort the queued finished signal still arrives; it is dropped here so done() is
    // never sent.
    if (aborted_) return;
    if (modal_ > 0) {
        endWaiting_ = true;
        return;
    }
    worker_->wait();
    ended_ = true;
    Timer1->stop();
    emit done();
}

void TProgressForm::keyPressEvent(QKeyEvent* event) {
    const bool altF4 = event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier);
    if (event->key() == Qt::Key_Escape || altF4) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
