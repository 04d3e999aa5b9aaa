#pragma once
// The splash window: a borderless picture with the version, shown modally for one second at
// start.
#include <QDialog>

class QLabel;
class QTimer;

class TTitleForm : public QDialog {
    Q_OBJECT
public:
    explicit TTitleForm(QWidget* owner = nullptr);

    // Shows the window modally; its timer, armed only now, closes it a second later.
    int exec() override;

    // Stops the timer and closes the window, which ends its modal showing.
    void Timer1Timer();

private:
    QLabel* Image1;
    QLabel* Label1;
    QTimer* Timer1;
};
