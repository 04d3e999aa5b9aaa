#pragma once
// The frame shared by the search and indexing windows: a borderless child window centred on its
// owner, a raised bevel over the whole client area, a caption label, a gauge and a disabled
// progress timer. Esc and Alt+F4 ask the window to close, so its close query (and with it the
// cancel of a search) is always reachable from the keyboard.
#include <QWidget>

class QFrame;
class QLabel;
class QProgressBar;
class QTimer;

class TProgressForm : public QWidget {
    Q_OBJECT
protected:
    // `client`: the client size; `labelLeft`: the caption's left edge; `timerMs`: the timer's period.
    TProgressForm(QWidget* owner, const QString& formName, QSize client, int labelLeft, int timerMs,
                  int helpContext);

    // Shows the window centred on its owner and gives it the keyboard.
    void showCentred();
    void keyPressEvent(QKeyEvent* event) override;

    QFrame* Bevel1;
    QLabel* TntLabel1;
    QProgressBar* Gauge1;
    QTimer* Timer1;
};
