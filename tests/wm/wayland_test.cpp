// The window program in a Wayland session: under a headless Weston compositor, with
// no X server to fall back on, it runs natively and shows its window.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "desktop_session.h"

namespace kstx::test {
namespace {

// Ends a child process when the test ends, however it ends.
struct ChildProcess : QProcess {
    ~ChildProcess() override {
        if (state() == QProcess::NotRunning) return;
        terminate();
        if (!waitForFinished(10000)) kill();
        waitForFinished(10000);
    }
};

TEST(WaylandTest, StartsNativelyUnderAHeadlessCompositorAndShowsItsWindow) {
    if (QStandardPaths::findExecutable("weston").isEmpty())
        GTEST_SKIP() << "weston is not installed (scripts/bootstrap installs it)";
    QTemporaryDir runtime;  // the compositor's socket lives here
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QTemporaryDir config;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("XDG_CONFIG_HOME", config.path());
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");  // the program's own choice is under test

    ChildProcess weston;
    weston.setProcessEnvironment(env);
    weston.setProcessChannelMode(QProcess::MergedChannels);
    weston.start("weston", {"--backend=headless-backend.so", "--socket=kstx-test", "--idle-time=0"});
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(runtime.filePath("kstx-test")); }))
        << weston.readAll().toStdString();

    env.insert("WAYLAND_DISPLAY", "kstx-test");
    env.insert("WAYLAND_DEBUG", "client");  // the protocol, to see what the program asks for
    env.insert("SDL_AUDIODRIVER", "dummy");
    ChildProcess kstx;
    kstx.setProcessEnvironment(env);
    kstx.setProcessChannelMode(QProcess::MergedChannels);
    kstx.start(KSTX_PATH, {});
    QByteArray protocol;
    // A top-level surface named after the program, configured by the compositor, and a
    // picture attached to a surface: the window is on the Wayland screen.
    const bool shown = WaitFor([&] {
        protocol += kstx.readAll();
        return protocol.contains("xdg_toplevel@") && protocol.contains("set_title(\"Kestrix\")") &&
               protocol.contains("ack_configure") && protocol.contains(".attach(wl_buffer@");
    });
    EXPECT_TRUE(shown) << protocol.right(4000).toStdString();
    EXPECT_EQ(kstx.state(), QProcess::Running) << "still running once shown";
}

}  // namespace
}  // namespace kstx::test
