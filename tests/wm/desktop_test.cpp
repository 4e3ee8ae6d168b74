// The console under a real window manager: dialogs open above it also with "Stay on
// top", it lets go of every held button when it loses the keyboard, and the Menu key
// and Shift+F10 open its menu.
#include "frontend_fixture.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QMessageBox>
#include <QTest>

#include "../core/tiny_rom.h"
#include "debugger/ui/debugwarndlg.h"
#include "debugger/ui/debugwnd.h"
#include "desktop_session.h"
#include "frontend/about.h"
#include "frontend/skin.h"
#include "modal_helper.h"
#include "platform/qthost.h"

namespace kstx::test {
namespace {

constexpr int kDialogWaitMs = 60000;
constexpr int kButtonA = 0x10;

// Shows the console as program start does and waits until it has the keyboard. The
// window manager, started for this test a moment ago, may pass over a request that
// comes as the window is being mapped, and under load it may refuse one that Qt makes
// as an application (it weighs the request's time against the user's last action):
// each second the request is made again, also as a pager would (xdotool), which it
// always grants.
void ShowActive(TEmuWnd& console) {
    console.show();
    QElapsedTimer sinceAsked;
    ASSERT_TRUE(WaitFor([&] {
        if (QApplication::activeWindow() == &console) return true;
        if (!sinceAsked.isValid() || sinceAsked.elapsed() >= 1000) {
            console.activateWindow();
            if (sinceAsked.isValid()) XdoTool({"windowactivate", QString::number(console.winId())});
            sinceAsked.start();
        }
        return false;
    }));
}

// The console on top for real: an ordinary window opened over it afterwards stays below.
void ExpectConsoleOnTop(TEmuWnd& console) {
    ASSERT_TRUE(KeptAboveByTheWindowManager(console));
    QWidget ordinary;
    ordinary.setGeometry(console.geometry());
    ordinary.show();
    ordinary.raise();
    ordinary.activateWindow();
    EXPECT_TRUE(WaitUntilAbove(console, ordinary));
}

using DesktopTest = FrontendTest;

TEST_F(DesktopTest, AboutOpensAboveTheStayOnTopConsole) {
    Store("StayOnTop", 1);
    Open();
    ShowActive(*wnd);
    ExpectConsoleOnTop(*wnd);
    bool above = false;
    whenModalAppears<TAboutDlg>([&](TAboutDlg* about) { above = WaitUntilAbove(*about, *wnd); },
                                kDialogWaitMs);
    wnd->About1->trigger();
    EXPECT_TRUE(above);
}

TEST_F(DesktopTest, LosingTheKeyboardLetsEveryHeldButtonGo) {
    Open();
    ShowActive(*wnd);
    ASSERT_TRUE(XdoTool({"keydown", "x"}));
    ASSERT_TRUE(WaitFor([&] { return core.Count(CoreCall("KeyDown", kButtonA)) > 0; }));
    core.calls.clear();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &other; }));
    // X still holds the key down: only the loss of the keyboard can let A go.
    EXPECT_TRUE(WaitFor([&] { return core.Count(CoreCall("KeyUp", kButtonA)) == 1; }));
    for (const int button : {0x01, 0x02, 0x04, 0x08, 0x20, 0x40, 0x80})
        EXPECT_EQ(core.Count(CoreCall("KeyUp", button)), 1) << button;
    XdoTool({"keyup", "x"});
}

TEST_F(DesktopTest, MenuKeyAndShiftF10OpenTheMenuAtTheConsole) {
    Open();
    for (const char* keys : {"Menu", "shift+F10"}) {
        SCOPED_TRACE(keys);
        ShowActive(*wnd);
        core.calls.clear();
        ASSERT_TRUE(XdoTool({"key", keys}));
        EXPECT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() == wnd->PopupMenu1; }));
        EXPECT_EQ(wnd->PopupMenu1->pos(), wnd->LCD->mapToGlobal(QPoint(0, 0)));
        EXPECT_EQ(romDialogs, 0) << "Shift+F10 is not F10";
        wnd->PopupMenu1->close();
        ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    }
}

// What the window manager says of a window: its state and the frame it drew around it.
QString WindowProperty(const QWidget& widget, const char* property) {
    return CommandOutput("xprop", {"-id", QString::number(XWindowOf(widget)), property});
}

TEST_F(DesktopTest, ViewsChangeTheShownWindowInPlace) {
    Open();
    ShowActive(*wnd);
    const unsigned long console = XWindowOf(*wnd);
    // The screen alone: the window manager frames it, and it can be resized.
    wnd->Showskin1->trigger();
    EXPECT_TRUE(WaitFor([&] {
        return WindowProperty(*wnd, "_NET_FRAME_EXTENTS").contains(QRegularExpression(", [1-9]"));
    })) << "a title bar";
    ASSERT_TRUE(XdoTool({"windowsize", QString::number(console), "500", "460"}));
    EXPECT_TRUE(WaitFor([&] { return wnd->LcdScale() == 3; }));
    EXPECT_EQ(wnd->LCD->geometry(), QRect(10, 14, 480, 432));
    // Full screen: the window manager's own full-screen state, over the whole screen.
    wnd->Fullscreenview1->trigger();
    EXPECT_TRUE(WaitFor([&] {
        return WindowProperty(*wnd, "_NET_WM_STATE").contains("_NET_WM_STATE_FULLSCREEN");
    }));
    EXPECT_TRUE(WaitFor([&] { return wnd->geometry() == wnd->screen()->geometry(); }));
    const QSize screen = wnd->screen()->size();
    EXPECT_EQ(wnd->LcdScale(), std::min(screen.width() / 160, screen.height() / 144));
    // And back to the frameless console: the same X window all along.
    wnd->Fullscreenview1->trigger();
    wnd->Showskin1->trigger();
    EXPECT_TRUE(WaitFor([&] {
        return !WindowProperty(*wnd, "_NET_WM_STATE").contains("_NET_WM_STATE_FULLSCREEN") &&
               wnd->size() == QSize(288, 507);
    }));
    EXPECT_TRUE(WaitFor([&] {
        return WindowProperty(*wnd, "_NET_FRAME_EXTENTS").contains("= 0, 0, 0, 0");
    })) << "no frame around the console";
    EXPECT_EQ(XWindowOf(*wnd), console);
}

TEST_F(DesktopTest, StoredFullScreenStartsFullScreen) {
    Store("FullScreen", 1);
    Open();
    ShowActive(*wnd);
    EXPECT_TRUE(WaitFor([&] {
        return WindowProperty(*wnd, "_NET_WM_STATE").contains("_NET_WM_STATE_FULLSCREEN") &&
               wnd->geometry() == wnd->screen()->geometry();
    }));
    EXPECT_EQ(wnd->LCD->geometry().center(), wnd->rect().center());
}

// The real core and its host: the error box of a refused ROM, the debug-warnings
// dialog, the debugger window and the debugger's own messages.
class CoreDialogsTest : public ::testing::Test {
protected:
    QTemporaryDir settingsDir;
    FrontHooks savedHooks;
    QtHost host;
    std::unique_ptr<TEmuWnd> console;

    void SetUp() override {
        ASSERT_TRUE(settingsDir.isValid());
        savedHooks = Hooks();
        Hooks().settingsFolder = settingsDir.path();
        QSettings(settingsDir.path() + "/Vantrel/KSTX.conf", QSettings::IniFormat)
            .setValue("StayOnTop", 1);
        SetHost(&host);
    }

    void TearDown() override {
        console.reset();
        SetHost(nullptr);
        Hooks() = savedHooks;
    }

    void ChooseRom(const std::string& path) {
        Hooks().chooseRomFiles = [path](QWidget*) { return QStringList{QString::fromStdString(path)}; };
    }
};

TEST_F(CoreDialogsTest, OpenAboveTheStayOnTopConsole) {
    console = std::make_unique<TEmuWnd>(CommandLine{});
    ShowActive(*console);
    ExpectConsoleOnTop(*console);

    const TempRomFile refused(BuildRomImage({0x00}, 0x0100, /*cartType=*/0xFC));
    ChooseRom(refused.Path());
    bool errorAbove = false;
    whenModalAppears<QMessageBox>([&](QMessageBox* box) { errorAbove = WaitUntilAbove(*box, *console); },
                                  kDialogWaitMs);
    console->LoadROM1->trigger();
    EXPECT_TRUE(errorAbove) << "the refused ROM's error box";

    bool warningsAbove = false;
    whenModalAppears<TDebugWarnDlg>(
        [&](TDebugWarnDlg* dialog) { warningsAbove = WaitUntilAbove(*dialog, *console); }, kDialogWaitMs);
    QTest::keyClick(console.get(), Qt::Key_F12);
    EXPECT_TRUE(warningsAbove) << "F12's debug warnings";

    const TempRomFile game(BuildRomImage({0x18, 0xFE}));  // jr -2: a loop
    ChooseRom(game.Path());
    console->LoadROM1->trigger();
    QTest::keyClick(console.get(), Qt::Key_F11);
    TDebugWnd* debugger = host.DebugWindow();
    ASSERT_NE(debugger, nullptr);
    EXPECT_TRUE(KeptAboveByTheWindowManager(*debugger)) << "the debugger beside the console";
    EXPECT_TRUE(WaitUntilAbove(*debugger, *console)) << "the debugger window";
    EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == debugger; }))
        << "F11 gives the debugger the keyboard";

    bool messageAbove = false;
    whenModalAppears<QMessageBox>(
        [&](QMessageBox* box) {
            messageAbove = WaitUntilAbove(*box, *debugger) && WaitUntilAbove(*box, *console);
        },
        kDialogWaitMs);
    host.MessageBox(MsgOwner::DebuggerWindow, "Breakpoints", "Too many breakpoints",
                    MsgIcon::Information);
    EXPECT_TRUE(messageAbove) << "a message of the debugger window";
    debugger->hide();
}

}  // namespace
}  // namespace kstx::test
