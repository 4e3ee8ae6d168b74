// Keys and presses on the skin that become console buttons, function keys, dragging.
#include "frontend_fixture.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include "frontend/skin.h"

namespace kstx::test {
namespace {

using InputTest = FrontendTest;

// One bit per button, and the core calls here carry a single bit at a time. The values matter
// because CoreCall compares them as arguments: A is 0x10, so pressing it must record KeyDown with
// 16.
constexpr int kRight = 0x01, kLeft = 0x02, kUp = 0x04, kDown = 0x08;
constexpr int kA = 0x10, kB = 0x20, kSelect = 0x40, kStart = 0x80;

// The expected result of letting go of everything: one KeyUp per button in a fixed order that
// starts with up (0x04), not with the lowest bit. Tests compare whole vectors, so a change in the
// window's release order fails them even if the same eight calls are made.
std::vector<std::string> AllReleased() {
    std::vector<std::string> calls;
    for (const int button : {kUp, kLeft, kRight, kDown, kB, kA, kStart, kSelect})
        calls.push_back(CoreCall("KeyUp", button));
    return calls;
}

// Sends one key event and tells whether the window took it.
bool SendKey(QWidget& window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
             bool autoRepeat = false) {
    // A key event starts out accepted, so a true result means that no handler called ignore() on
    // it. sendEvent delivers before it returns, which lets callers check the recorded core calls
    // at once, without running the event loop.
    QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(&window, &event);
    return event.isAccepted();
}

TEST_F(InputTest, ConsoleKeysPressAndReleaseTheirButtonsWhateverTheModifiers) {
    Open();
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int button;
    } cases[] = {
        {Qt::Key_Z, Qt::NoModifier, kB},          {Qt::Key_X, Qt::NoModifier, kA},
        {Qt::Key_X, Qt::ShiftModifier, kA},       {Qt::Key_Z, Qt::ControlModifier, kB},
        {Qt::Key_Return, Qt::NoModifier, kStart}, {Qt::Key_Enter, Qt::KeypadModifier, kStart},
        {Qt::Key_S, Qt::AltModifier, kSelect},    {Qt::Key_Left, Qt::NoModifier, kLeft},
        {Qt::Key_Right, Qt::NoModifier, kRight},  {Qt::Key_Up, Qt::NoModifier, kUp},
        {Qt::Key_Down, Qt::ShiftModifier, kDown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        // Drops what opening the window or the previous case recorded, so that the comparison
        // below sees this key alone.
        core.calls.clear();
        EXPECT_TRUE(SendKey(*wnd, QEvent::KeyPress, c.key, c.modifiers));
        EXPECT_TRUE(SendKey(*wnd, QEvent::KeyRelease, c.key, c.modifiers));
        // The whole list is compared, so an additional call fails as well as a missing one.
        // Shift+X must give exactly KeyDown(0x10), KeyUp(0x10), the same as plain X.
        const std::vector<std::string> expected = {CoreCall("KeyDown", c.button),
                                                   CoreCall("KeyUp", c.button)};
        EXPECT_EQ(core.Commands(), expected);
    }
}

// Swallowed means accepted yet without a core command. Escape belongs here because the window is
// in its normal view; in full screen the same key leaves that view.
TEST_F(InputTest, OtherKeysAreSwallowedWithoutEffect) {
    Open();
    // F2, F4, F6, F7 and Backspace are kept for state images and rewind.
    for (const int key : {Qt::Key_A, Qt::Key_Q, Qt::Key_Space, Qt::Key_Escape, Qt::Key_F1,
                          Qt::Key_F2, Qt::Key_F4, Qt::Key_F6, Qt::Key_F7, Qt::Key_Backspace,
                          Qt::Key_Shift, Qt::Key_5}) {
        SCOPED_TRACE(key);
        core.calls.clear();
        EXPECT_TRUE(SendKey(*wnd, QEvent::KeyPress, key, Qt::NoModifier));
        EXPECT_TRUE(SendKey(*wnd, QEvent::KeyRelease, key, Qt::NoModifier));
        EXPECT_TRUE(core.Commands().empty());
    }
    // Checked once after the loop, since the counter adds up over the keys: a load dialog opened
    // by any one of them would show here.
    EXPECT_EQ(romDialogs, 0);
}

TEST_F(InputTest, AutoRepeatPressesAgainAndReleasesOnlyAtTheEnd) {
    Open();
    core.calls.clear();
    SendKey(*wnd, QEvent::KeyPress, Qt::Key_X, Qt::NoModifier);
    // A held key arrives as flagged release and press pairs. With the first press and the last
    // release that makes three presses and three releases, of which the two flagged releases must
    // vanish: KeyDown three times, then a single KeyUp.
    for (int i = 0; i < 2; ++i) {
        SendKey(*wnd, QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, true);
        SendKey(*wnd, QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, true);
    }
    SendKey(*wnd, QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier);
    const std::vector<std::string> expected = {CoreCall("KeyDown", kA), CoreCall("KeyDown", kA),
                                               CoreCall("KeyDown", kA), CoreCall("KeyUp", kA)};
    EXPECT_EQ(core.Commands(), expected);
}

TEST_F(InputTest, FunctionKeysOpenTheirCommands) {
    Open();
    core.calls.clear();
    QTest::keyClick(wnd.get(), Qt::Key_F10);
    EXPECT_EQ(romDialogs, 1);

    QTest::keyClick(wnd.get(), Qt::Key_F11);
    // The calls were cleared before F10, so this equality also shows that the load dialog sent the
    // core no command of its own.
    EXPECT_EQ(core.Commands(), std::vector<std::string>{"EnterDebug()"});

    // F12's check mark follows the dialog's answer, whatever it showed before.
    for (const int answer : {1, 1, 0}) {
        // Sets what the core's dialog will answer. The repeated 1 is deliberate in effect: an item
        // that merely toggled would be unchecked after the second press, while one that copies the
        // answer stays checked.
        core.warningsResult = answer;
        QTest::keyClick(wnd.get(), Qt::Key_F12);
        EXPECT_EQ(wnd->Enabledebugwarnings1->isChecked(), answer != 0);
    }
    EXPECT_EQ(core.Count("DebugWarnDlg()"), 3);

    // The calls are not cleared from here on, so the count of 1 below is the earlier F11 press; a
    // disabled item must add nothing to it.
    wnd->Enterdebugger1->setEnabled(false);
    QTest::keyClick(wnd.get(), Qt::Key_F11);
    EXPECT_EQ(core.Count("EnterDebug()"), 1) << "F11 follows the item's enabling";
}

// A press position in unscaled skin pixels with the button it must hit. Tests multiply the
// position by the view's scale, so the table serves both views.
struct PressCase {
    QPoint skinPixel;
    int button;  // 0: no button, the press starts a drag
};

// Neighbouring entries pin the edges of an area: (48, 297) is up while (47, 297), one pixel to the
// left, is bare skin. Points in the gaps, such as (210, 330) between B and A, must hit nothing.
const PressCase kPresses[] = {
    // Shared edges of the direction pad: the first area in the list wins.
    {{73, 320}, kUp},      {{49, 345}, kLeft},    {{73, 345}, kRight},   {{48, 297}, kUp},
    {{26, 320}, kLeft},    {{95, 345}, kRight},   {{48, 368}, kDown},    {{74, 369}, 0},
    {{47, 297}, 0},        {{175, 325}, kB},      {{209, 359}, kB},      {{227, 308}, kA},
    {{262, 342}, kA},      {{210, 330}, 0},       {{151, 409}, kStart},  {{178, 424}, kStart},
    {{107, 409}, kSelect}, {{135, 424}, kSelect}, {{143, 416}, 0},       {{140, 260}, 0},
};

TEST_F(InputTest, SkinPressesHitTheButtonAreasInOrderAtBothScales) {
    Open();
    for (const int scale : {1, 2}) {
        (scale == 1 ? wnd->Normal1xview1 : wnd->Large2xview1)->trigger();
        for (const PressCase& press : kPresses) {
            // Every displayed pixel of a skin pixel counts as that pixel.
            for (const QPoint offset : {QPoint(0, 0), QPoint(scale - 1, scale - 1)}) {
                // At scale 2 skin pixel (73, 320) is shown as the square from (146, 640) to (147,
                // 641), and both corners must count as up. At scale 1 the two offsets coincide, so
                // the same point is pressed twice.
                const QPoint shown = press.skinPixel * scale + offset;
                SCOPED_TRACE(testing::Message() << "scale " << scale << " at " << shown.x()
                                                << "," << shown.y());
                core.calls.clear();
                // Sent to the native window in window coordinates, so Qt picks the child widget
                // under the point, as it does for a real press.
                QTest::mousePress(wnd->windowHandle(), Qt::LeftButton, {}, shown);
                if (press.button) {
                    EXPECT_EQ(core.Commands(),
                              std::vector<std::string>{CoreCall("KeyDown", press.button)});
                    EXPECT_FALSE(wnd->IsDragging());
                } else {
                    EXPECT_TRUE(core.Commands().empty());
                    EXPECT_TRUE(wnd->IsDragging());
                }
                // Separates the release from the press, so that the next comparison holds release
                // calls alone.
                core.calls.clear();
                QTest::mouseRelease(wnd->windowHandle(), Qt::LeftButton, {}, shown);
                // The release does not depend on what was pressed: the full list is expected after
                // a button and also after a drag that pressed none.
                EXPECT_EQ(core.Commands(), AllReleased());
                EXPECT_FALSE(wnd->IsDragging());
            }
        }
    }
}

TEST_F(InputTest, MouseReleaseLetsGoOfKeysHeldOnTheKeyboardToo) {
    Open();
    QTest::keyPress(wnd.get(), Qt::Key_Z);
    core.calls.clear();
    // The point is bare skin, so the press adds no KeyDown. The release then sends the full list,
    // which includes the B that Z is still holding.
    QTest::mouseClick(wnd->windowHandle(), Qt::LeftButton, {}, QPoint(140, 260));
    EXPECT_EQ(core.Commands(), AllReleased());
    // B is pressed again by the next key-down of Z, such as an auto-repeat.
    core.calls.clear();
    // A flagged press must not be dropped as a repeat of a key already down, or B would stay up
    // while Z is held.
    SendKey(*wnd, QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, true);
    EXPECT_EQ(core.Commands(), std::vector<std::string>{CoreCall("KeyDown", kB)});
}

TEST_F(InputTest, DraggingTheSkinMovesTheWindowWithThePointer) {
    Open();
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        (scale == 1 ? wnd->Normal1xview1 : wnd->Large2xview1)->trigger();
        // Read anew for each scale, because the previous pass and the change of view can both have
        // moved the window.
        const QPoint start = wnd->pos();
        const QPoint press = QPoint(140, 260) * scale;
        QTest::mousePress(wnd->windowHandle(), Qt::LeftButton, {}, press);
        QTest::mouseMove(wnd->windowHandle(), press + QPoint(10, -5));
        EXPECT_EQ(wnd->pos(), start + QPoint(10, -5));
        // The pressed point is under the pointer again: a further step moves on from there.
        QTest::mouseMove(wnd->windowHandle(), press + QPoint(3, 4));
        // Positions are relative to the window, which has already followed the first step, so the
        // steps add up: (10, -5) + (3, 4) = (13, -1). Measuring from the original place would give
        // (3, 4).
        EXPECT_EQ(wnd->pos(), start + QPoint(13, -1));
        QTest::mouseRelease(wnd->windowHandle(), Qt::LeftButton, {}, press + QPoint(3, 4));
        EXPECT_FALSE(wnd->IsDragging());
    }
}

TEST_F(InputTest, PressesOnTheScreenLightAndPercentageNeitherPressNorDrag) {
    Open();
    // Both widgets must be visible before their centres are pressed, or the click would go to the
    // skin beneath them.
    wnd->batt->show();
    wnd->Showpercentageofactualspeed1->trigger();
    // The screen covers button-free skin, but the light and the label sit on it.
    for (const QPoint point : {QPoint(100, 100), wnd->batt->geometry().center(),
                               wnd->Speed->geometry().center()}) {
        SCOPED_TRACE(testing::Message() << point.x() << "," << point.y());
        core.calls.clear();
        QTest::mousePress(wnd->windowHandle(), Qt::LeftButton, {}, point);
        EXPECT_FALSE(wnd->IsDragging());
        EXPECT_TRUE(core.Commands().empty());
        QTest::mouseRelease(wnd->windowHandle(), Qt::LeftButton, {}, point);
        EXPECT_TRUE(core.Commands().empty()) << "only releases over the skin let go";
    }
}

TEST_F(InputTest, LosingTheKeyboardToAnotherWindowLetsEveryButtonGo) {
    Open();
    wnd->activateWindow();
    // The window must really be active first; otherwise activating the other one would take
    // nothing away from it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get()));
    SendKey(*wnd, QEvent::KeyPress, Qt::Key_X, Qt::NoModifier);
    core.calls.clear();
    QWidget other;
    other.show();
    other.activateWindow();
    // Waiting also runs the event loop, which delivers the deactivation to the first window. Only
    // A was held, yet the full list is expected.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(core.Commands(), AllReleased());
}

TEST_F(InputTest, MenuKeyAndShiftF10OpenTheMenuAtTheConsoleF10AloneLoads) {
    Open();
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::NoModifier},
                                         std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        core.calls.clear();
        EXPECT_TRUE(SendKey(*wnd, QEvent::KeyPress, key, modifiers));
        EXPECT_EQ(QApplication::activePopupWidget(), wnd->PopupMenu1);
        EXPECT_EQ(wnd->PopupMenu1->pos(), wnd->LCD->mapToGlobal(QPoint(0, 0)));
        // Shift+F10 must not count as F10, whose command would open the load dialog.
        EXPECT_EQ(romDialogs, 0);
        EXPECT_TRUE(core.Commands().empty());
        // The menu is still open here, as opening it does not block. Left open, it would satisfy
        // the popup check of the next pass without the key having done anything.
        wnd->PopupMenu1->close();
    }
    QTest::keyClick(wnd.get(), Qt::Key_F10);
    EXPECT_EQ(romDialogs, 1);
}

TEST_F(InputTest, RightClickOnAButtonPressesReleasesAndOpensTheMenu) {
    Open();
    core.calls.clear();
    const QPoint onA(240, 320);
    QTest::mouseClick(wnd->windowHandle(), Qt::RightButton, {}, onA);
    EXPECT_EQ(QApplication::activePopupWidget(), wnd->PopupMenu1);
    // The click is a press and a release, so nine calls are due: KeyDown for A, then the eight
    // releases, with none lost to the opening menu.
    std::vector<std::string> expected = {CoreCall("KeyDown", kA)};
    for (const std::string& release : AllReleased()) expected.push_back(release);
    EXPECT_EQ(core.Commands(), expected);
    wnd->PopupMenu1->close();

    // On the screen the menu opens too, without a button or a drag.
    core.calls.clear();
    QTest::mouseClick(wnd->windowHandle(), Qt::RightButton, {}, QPoint(100, 100));
    EXPECT_EQ(QApplication::activePopupWidget(), wnd->PopupMenu1);
    EXPECT_TRUE(core.Commands().empty());
    wnd->PopupMenu1->close();
}

}  // namespace
}  // namespace kstx::test
