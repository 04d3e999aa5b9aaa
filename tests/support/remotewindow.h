#pragma once
// A window endpoint of another "process": it answers requests on its own thread with an event
// loop, so that a sender on the test's thread can wait for the answer.
#include "platform/instance.h"

#include <QThread>

#include <atomic>
#include <functional>

namespace testsupport {

class RemoteWindow {
public:
    // The window keeps `lock` when one is given (WindowEndpoint::KeepLock); it listens at once
    // unless `listenNow` is false.
    RemoteWindow(const QString& cls, const QString& title, platform::InstanceLock* lock = nullptr,
                 bool listenNow = true) {
        thread_.start();
        endpoint_ = new platform::WindowEndpoint(cls, title);
        endpoint_->KeepLock(lock);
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
        if (listenNow) Listen();
    }
    ~RemoteWindow() {
        QMetaObject::invokeMethod(
            endpoint_, [this] { delete endpoint_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    RemoteWindow(const RemoteWindow&) = delete;
    RemoteWindow& operator=(const RemoteWindow&) = delete;

    // Starts answering (from any thread); true when it does.
    bool Listen() {
        onThread([this](platform::WindowEndpoint& endpoint) { listening = endpoint.Listen(); });
        return listening;
    }
    // Runs `f` with the endpoint on the window's thread and returns once it has.
    void onThread(const std::function<void(platform::WindowEndpoint&)>& f) {
        QMetaObject::invokeMethod(
            endpoint_, [this, &f] { f(*endpoint_); }, Qt::BlockingQueuedConnection);
    }

    std::atomic<int> activations{0};
    std::atomic<int> closes{0};
    std::atomic<int> lastMessage{0};
    bool listening = false;

private:
    QThread thread_;
    platform::WindowEndpoint* endpoint_ = nullptr;
};

} // namespace testsupport
