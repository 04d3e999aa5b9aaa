// gtest main for widget tests: a QApplication, normally on the offscreen platform.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Each test process gets a runtime folder of its own (help pages, window sockets), so tests
    // run in parallel never read what another one wrote there. Child processes a test starts
    // inherit the folder of their parent.
    std::unique_ptr<QTemporaryDir> runtime;
    if (qEnvironmentVariableIsEmpty("ZORV_TEST_OWN_RUNTIME")) {
        runtime = std::make_unique<QTemporaryDir>();
        if (runtime->isValid()) {
            QFile::setPermissions(runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv("XDG_RUNTIME_DIR", runtime->path().toLocal8Bit());
            qputenv("ZORV_TEST_OWN_RUNTIME", "1");
        }
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
