#pragma once
// The frame shared by the search and indexing windows: a borderless child window centred on its
// owner, a raised bevel over the whole client area, a caption label, a gauge, a progress timer,
// and the worker thread whose run the window shows. Esc and Alt+F4 ask the window to close, so
// its close query (and with it the cancel of a search) is always reachable from the keyboard.
#include <QWidget>

class QFrame;
class QLabel;
class QProgressBar;
class QThread;
class QTimer;

class TProgressForm : public QWidget {
    Q_OBJECT
public:
    // Cancels the worker and waits until it has ended; done() is not sent then. For the main
    // window's end.
    void abort();
    // Whether the worker has ended (known on the GUI thread once its end has arrived there).
    bool workerEnded() const { return ended_; }

signals:
    // The worker has ended (GUI thread).
    void done();

protected:
    // `client`: the client size; `labelLeft`: the caption's left edge; `timerMs`: the timer's period.
    TProgressForm(QWidget* owner, const QString& formName, QSize client, int labelLeft, int timerMs,
                  int helpContext);

    // The worker the window shows, owned by the subclass; set once in its constructor.
    void attachWorker(QThread* worker);
    virtual void cancelWorker() = 0;
    // Shows the window centred on its owner with the keyboard, and starts the timer and the worker.
    void startWorker();
    void keyPressEvent(QKeyEvent* event) override;

    // Held while the window shows a modal message of its own: the worker's end waits until the
    // message is gone, since its handler frees the window.
    class ModalScope {
    public:
        explicit ModalScope(TProgressForm& form);
        ~ModalScope();
        ModalScope(const ModalScope&) = delete;
        ModalScope& operator=(const ModalScope&) = delete;

    private:
        TProgressForm& form_;
    };

    QFrame* Bevel1;
    QLabel* TntLabel1;
    QProgressBar* Gauge1;
    QTimer* Timer1;

private:
    void ThreadDone();

    QThread* worker_ = nullptr;
    bool ended_ = false;
    bool aborted_ = false;
    int modal_ = 0;
    bool endWaiting_ = false;
};
