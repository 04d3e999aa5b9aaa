/*
 * Checks that the Qt system info gives the primary screen's size, or the default size when no
 * screen exists, and the running executable's path.
 */
#include "platform/system.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

TEST(QtSystemInfo, ScreenAndExecutable) {
    platform::QtSystemInfo system;
    const QSize size = system.primaryScreenSize();
    if (QGuiApplication::primaryScreen())
        EXPECT_EQ(size, QGuiApplication::primaryScreen()->size());
    else
        EXPECT_EQ(size, platform::DefaultScreenSize);
    EXPECT_EQ(system.executablePath(), QCoreApplication::applicationFilePath());
}
