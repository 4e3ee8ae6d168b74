// Entry of the tests that need a real window manager: each run starts its own Xvfb and
// openbox, so it needs no display of the caller's and leaves nothing behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

#include "desktop_session.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    kstx::test::DesktopSession desktop;
    if (!desktop.Running()) {
        std::fprintf(stderr, "no desktop for the tests: %s\n", desktop.Error().c_str());
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    QTemporaryDir config;  // whatever the tests store stays out of the user's settings
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    int status;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status;
}
