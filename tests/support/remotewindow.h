#pragma once
// A window endpoint of another "process": it answers requests on its own thread with an event
// loop, so that a sender on the test's thread can wait for the answer.
#include "platform/instance.h"

#include <QThread>

#include <atomic>

namespace testsupport {

class RemoteWindow {
public:
    RemoteWindow(const QString& cls, const QString& title) {
        thread_.start();
        endpoint_ = new platform::WindowEndpoint(cls, title);
        endpoint_->moveToThread(&thread_);
        QObject::connect(
            endpoint_, &platform::WindowEndpoint::activateRequested, endpoint_, [this] { ++activations; },
            Qt::DirectConnection);
        QObject::connect(
            endpoint_, &platform::WindowEndpoint::closeRequested, endpoint_, [this] { ++closes; },
            Qt::DirectConnection);
        QObject::connect(
            endpoint_, &platform::WindowEndpoint::messageReceived, endpoint_,
            [this](int m) { lastMessage = m; }, Qt::DirectConnection);
        QMetaObject::invokeMethod(
            endpoint_, [this] { listening = endpoint_->Listen(); }, Qt::BlockingQueuedConnection);
    }
    ~RemoteWindow() {
        QMetaObject::invokeMethod(
            endpoint_, [this] { delete endpoint_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    RemoteWindow(const RemoteWindow&) = delete;
    RemoteWindow& operator=(const RemoteWindow&) = delete;

    std::atomic<int> activations{0};
    std::atomic<int> closes{0};
    std::atomic<int> lastMessage{0};
    bool listening = false;

private:
    QThread thread_;
    platform::WindowEndpoint* endpoint_ = nullptr;
};

} // namespace testsupport
