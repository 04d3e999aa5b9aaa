#include "app/ftitle.h"

#include "app/formsdata.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

TTitleForm::TTitleForm(QWidget* owner) : QDialog(owner, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("TitleForm"));
    setFixedSize(248, 291);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(rect());
    Image1->setScaledContents(true);
    Image1->setPixmap(FormsPicture("splash"));

    Label1 = new QLabel(QStringLiteral("version 1.2"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    font.setBold(true);
    Label1->setFont(font);
    QPalette pal = Label1->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 0x80));
    Label1->setPalette(pal);
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    Label1->adjustSize();
    Label1->move(179, 274);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

int TTitleForm::exec() {
    // A splash window shown before the program's event loop runs processes the pending events in
    // show(), overdue timers included: a timer that closed the window there, before the modal
    // loop existed, would leave that loop waiting for ever. So the window is shown first, and
    // the timer armed after: nothing processes events between here and the loop, and the show()
    // of QDialog::exec() finds the window shown already.
    setAttribute(Qt::WA_ShowModal, true);
    show();
    Timer1->start();
    return QDialog::exec();
}

void TTitleForm::Timer1Timer() {
    Timer1->stop();
    close();
}
