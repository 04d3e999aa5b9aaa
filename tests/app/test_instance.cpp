// The named lock and the window requests between processes, in one process: the answering
// window runs its own event loop on a thread.
#include "platform/instance.h"
#include "tests/support/remotewindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <gtest/gtest.h>

#include <memory>

using namespace platform;

using testsupport::RemoteWindow;

TEST(InstanceLock, OneHolderPerNameUntilItEnds) {
    // The process id in the name keeps this lock apart from the lock of any other process running
    // the test.
    const QString name = QStringLiteral("ZorvalinTestLock.%1").arg(QCoreApplication::applicationPid());
    auto first = std::make_unique<InstanceLock>(name);
    EXPECT_TRUE(first->Held());
    EXPECT_FALSE(first->AlreadyExisted());
    {
        // While first lives, a second lock of the same name sees it existing and does not hold it.
        InstanceLock second(name);
        EXPECT_TRUE(second.AlreadyExisted());
        EXPECT_FALSE(second.Held());
    }
    // Once the holder is gone the name can be held again, and a different name is held
    // independently.
    first.reset();
    InstanceLock third(name);
    EXPECT_TRUE(third.Held());
    EXPECT_FALSE(third.AlreadyExisted());
    InstanceLock other(name + QStringLiteral(".other"));
    EXPECT_TRUE(other.Held());
}

TEST(WindowRequests, TheWindowAnswersTheRequestsItKnows) {
    const QString title = QStringLiteral("t%1").arg(QCoreApplication::applicationPid());
    // The window answers on its own thread, counting activations and closes and keeping the last
    // message number.
    RemoteWindow window(QStringLiteral("TApplication"), title);
    ASSERT_TRUE(window.listening);
    EXPECT_TRUE(SendWindowRequest(QStringLiteral("TApplication"), title, RequestActivate));
    EXPECT_EQ(window.activations, 1);
    EXPECT_TRUE(SendWindowRequest(QStringLiteral("TApplication"), title, MessageRequest(1246)));
    EXPECT_EQ(window.lastMessage, 1246);
    EXPECT_TRUE(SendWindowRequest(QStringLiteral("TApplication"), title, RequestClose));
    EXPECT_EQ(window.closes, 1);
    // Unknown or malformed requests are refused; nothing is handled.
    for (const QByteArray& bad :
         {QByteArray("BOGUS"), QByteArray("MSG x"), QByteArray("ACTIVATE\nCLOSE"), QByteArray(100, 'A')})
        EXPECT_FALSE(SendWindowRequest(QStringLiteral("TApplication"), title, bad)) << bad.constData();
    // None of the four bad requests moved a counter: an unknown word, a message without a number,
    // two requests in one, and 100 bytes of one letter.
    EXPECT_EQ(window.activations, 1);
    EXPECT_EQ(window.closes, 1);
    // Another class or title is another window.
    EXPECT_FALSE(SendWindowRequest(QStringLiteral("TOther"), title, RequestActivate, 300));
    // A second window of the same name cannot listen while the first does.
    WindowEndpoint twin(QStringLiteral("TApplication"), title);
    // Listen fails because the window above still listens under the same class and title.
    EXPECT_FALSE(twin.Listen());
}

TEST(WindowRequests, ASilentPeerCostsAtMostTheTimeout) {
    QLocalServer silent;
    silent.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    // The server listens under the window's endpoint name but never answers.
    ASSERT_TRUE(silent.listen(WindowEndpointName(QStringLiteral("TApplication"), QStringLiteral("silent"))));
    QElapsedTimer clock;
    clock.start();
    // With a 400 ms timeout the send fails well within 2 s. A name nobody listens on fails just as
    // quickly with the default timeout.
    EXPECT_FALSE(
        SendWindowRequest(QStringLiteral("TApplication"), QStringLiteral("silent"), RequestActivate, 400));
    EXPECT_LT(clock.elapsed(), 2000);
    clock.restart();
    EXPECT_FALSE(
        SendWindowRequest(QStringLiteral("TApplication"), QStringLiteral("nobody"), RequestActivate));
    EXPECT_LT(clock.elapsed(), 2000);
}
