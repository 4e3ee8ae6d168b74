// Gamepads through SDL's virtual controller: plugged in while the program runs, its
// buttons and left stick drive the console, remapped buttons follow the map, and pulling
// it out lets go of what it held.
#include "frontend_fixture.h"

#include <QPushButton>
#include <QTest>

#include <SDL.h>

#include "frontend/controlsdlg.h"
#include "frontend/gamepad.h"
#include "modal_helper.h"

namespace kstx::test {
namespace {

// A virtual SDL controller is set to a state, idle passes of the window read it, and the fake
// core's recorded calls show which console keys went down or up. Setting the pad reaches nothing
// by itself, so a change is followed by passes before anything is checked. The recorded calls are
// cleared before most steps, because the comparisons are exact and would otherwise include earlier
// calls. The last test goes through the controls dialog instead, which reads the pad while its own
// event loop runs.
constexpr int kRight = 0x01, kLeft = 0x02, kUp = 0x04, kDown = 0x08;
// Each key is a single bit, which leaves 0 free to mean "no key expected" in the table of cases
// below.
constexpr int kA = 0x10, kB = 0x20, kSelect = 0x40, kStart = 0x80;

// A controller with SDL's standard layout that exists only in this process.
class VirtualPad {
public:
    // When SDL cannot attach or open the pad, joystick_ stays null and Plugged() is false. Tests
    // assert Plugged() first, since Press and Tilt need an open joystick.
    VirtualPad() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Kestrix test pad";
        index_ = SDL_JoystickAttachVirtualEx(&desc);
        if (index_ >= 0) joystick_ = SDL_JoystickOpen(index_);
    }
    ~VirtualPad() { Unplug(); }

    bool Plugged() const { return joystick_ != nullptr; }
    // SDL applies the new state at its next joystick update, so the program sees it only when it
    // next reads the pads.
    void Press(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
    }
    // The value is narrowed to 16 bits, so it must lie within -32768 to 32767; 0 is the stick at
    // rest.
    void Tilt(SDL_GameControllerAxis axis, int value) {
        SDL_JoystickSetVirtualAxis(joystick_, axis, static_cast<Sint16>(value));
    }
    // The joystick is closed before its device is detached. Clearing the pointer makes a second
    // call do nothing, so the destructor may follow an explicit Unplug.
    void Unplug() {
        if (!joystick_) return;
        SDL_JoystickClose(joystick_);
        SDL_JoystickDetachVirtual(index_);
        joystick_ = nullptr;
    }

private:
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

class GamepadTest : public FrontendTest {
protected:
    // Idle passes, as the program runs them; each reads the pads first.
    void Passes(int count = 2) {
        // AppIdle is called directly instead of through the event loop, so a test knows exactly
        // how many passes it asked for.
        for (int i = 0; i < count; ++i) {
            bool done = false;
            wnd->AppIdle(done);
        }
    }
};

TEST_F(GamepadTest, APadPluggedInWhileRunningDrivesTheConsole) {
    Open();
    Passes();
    VirtualPad pad;  // plugged in after the start
    ASSERT_TRUE(pad.Plugged()) << SDL_GetError();
    // The default two passes might fall between two looks, so a whole interval is run here.
    Passes(TEmuWnd::kPassesPerPadLook);  // while none is open, passes look for one now and then
    const struct {
        const char* name;
        // Called with true it sets one input, with false it puts the same input back to rest, so
        // no case leaves anything held for the next.
        std::function<void(VirtualPad&, bool)> hold;
        int button;
    } cases[] = {
        {"south", [](VirtualPad& p, bool d) { p.Press(SDL_CONTROLLER_BUTTON_A, d); }, kA},
        {"east", [](VirtualPad& p, bool d) { p.Press(SDL_CONTROLLER_BUTTON_B, d); }, kB},
        {"start", [](VirtualPad& p, bool d) { p.Press(SDL_CONTROLLER_BUTTON_START, d); }, kStart},
        {"back", [](VirtualPad& p, bool d) { p.Press(SDL_CONTROLLER_BUTTON_BACK, d); }, kSelect},
        {"d-pad up", [](VirtualPad& p, bool d) { p.Press(SDL_CONTROLLER_BUTTON_DPAD_UP, d); }, kUp},
        {"d-pad down", [](VirtualPad& p, bool d) { p.Press(SDL_CONTROLLER_BUTTON_DPAD_DOWN, d); },
         kDown},
        {"d-pad left", [](VirtualPad& p, bool d) { p.Press(SDL_CONTROLLER_BUTTON_DPAD_LEFT, d); },
         kLeft},
        {"d-pad right", [](VirtualPad& p, bool d) { p.Press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, d); },
         kRight},
        {"stick left", [](VirtualPad& p, bool d) { p.Tilt(SDL_CONTROLLER_AXIS_LEFTX, d ? -30000 : 0); },
         kLeft},
        {"stick right", [](VirtualPad& p, bool d) { p.Tilt(SDL_CONTROLLER_AXIS_LEFTX, d ? 32767 : 0); },
         kRight},
        {"stick up", [](VirtualPad& p, bool d) { p.Tilt(SDL_CONTROLLER_AXIS_LEFTY, d ? -32768 : 0); },
         kUp},
        {"stick down", [](VirtualPad& p, bool d) { p.Tilt(SDL_CONTROLLER_AXIS_LEFTY, d ? 20000 : 0); },
         kDown},
        // A resting stick, the right stick and unused buttons steer nothing.
        {"stick barely moved",
         [](VirtualPad& p, bool d) { p.Tilt(SDL_CONTROLLER_AXIS_LEFTX, d ? 6000 : 0); }, 0},
        {"right stick", [](VirtualPad& p, bool d) { p.Tilt(SDL_CONTROLLER_AXIS_RIGHTX, d ? -30000 : 0); },
         0},
        {"north", [](VirtualPad& p, bool d) { p.Press(SDL_CONTROLLER_BUTTON_Y, d); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core.calls.clear();
        c.hold(pad, true);
        // Two passes matter here: the first reports the press, and the second would add another
        // KeyDown if a held button were sent again.
        Passes();
        std::vector<std::string> expected;
        // For button 0 the list stays empty, so the core must get no command at all. A tilt of
        // 6000 is such a case, while 20000 on the vertical axis must give KeyDown with 0x08.
        if (c.button) expected.push_back(CoreCall("KeyDown", c.button));
        EXPECT_EQ(core.Commands(), expected) << "pressed once, not again while held";
        core.calls.clear();
        c.hold(pad, false);
        Passes();
        expected.clear();
        if (c.button) expected.push_back(CoreCall("KeyUp", c.button));
        EXPECT_EQ(core.Commands(), expected);
    }

    // Two at once; pulling the pad out lets go of both.
    pad.Press(SDL_CONTROLLER_BUTTON_A, true);
    // Both inputs are still held when the pad goes, so the KeyUp calls can come only from its
    // loss.
    pad.Tilt(SDL_CONTROLLER_AXIS_LEFTX, 30000);
    Passes();
    core.calls.clear();
    pad.Unplug();
    Passes();
    // The order is compared too: Right, 0x01, is let go before A, 0x10, although A was set first.
    const std::vector<std::string> released = {CoreCall("KeyUp", kRight), CoreCall("KeyUp", kA)};
    EXPECT_EQ(core.Commands(), released);

    // Plugged in again, it works again.
    VirtualPad again;
    ASSERT_TRUE(again.Plugged());
    // No pad is open after the unplugging, so finding the new one takes a whole interval again.
    Passes(TEmuWnd::kPassesPerPadLook);
    core.calls.clear();
    again.Press(SDL_CONTROLLER_BUTTON_B, true);
    Passes();
    EXPECT_EQ(core.Commands(), std::vector<std::string>{CoreCall("KeyDown", kB)});
}

TEST_F(GamepadTest, RemappedButtonsAndFastForwardFollowTheMap) {
    ControlMap map;
    map.BindPadButton(Control::A, PadButtonFromName("x"));  // west; A's south goes free
    map.BindPadButton(Control::FastForward, PadButtonFromName("leftshoulder"));
    {
        // The inner block lets go of the settings object before Open(), so the map is written out
        // by the time the window reads it.
        auto settings = StoredSettings();
        map.Write(*settings);
    }
    VirtualPad pad;  // plugged in before the start
    ASSERT_TRUE(pad.Plugged());
    Open();
    Passes();
    core.calls.clear();
    pad.Press(SDL_CONTROLLER_BUTTON_A, true);
    Passes();
    EXPECT_TRUE(core.Commands().empty()) << "south no longer presses anything";
    // South stays held from the step above, so the single KeyDown for A is owed to west alone.
    pad.Press(SDL_CONTROLLER_BUTTON_X, true);
    Passes();
    EXPECT_EQ(core.Commands(), std::vector<std::string>{CoreCall("KeyDown", kA)});

    // With sound off, SetSpeedRestrict is the one command expected from fast-forward. The clear
    // below also drops whatever switching the sound sends.
    wnd->Enablesound1->setChecked(false);
    core.calls.clear();
    pad.Press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    Passes();
    EXPECT_TRUE(wnd->IsFastForwarding());
    // West is still held here and must not send a second KeyDown.
    EXPECT_EQ(core.Commands(), std::vector<std::string>{CoreCall("SetSpeedRestrict", 0)});
    pad.Press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
    Passes();
    EXPECT_FALSE(wnd->IsFastForwarding());
}

TEST_F(GamepadTest, TheDialogTakesThePadButtonPressedNext) {
    VirtualPad pad;
    ASSERT_TRUE(pad.Plugged());
    Open();
    Passes();
    bool bound = false;
    // The handler is registered before the menu item is triggered, because trigger() returns only
    // after the dialog has closed. The result is carried out in bound.
    whenModalAppears<TControlsDlg>([&](TControlsDlg* dialog) {
        QPushButton* select = dialog->findChild<QPushButton*>("PadSelect");
        ASSERT_NE(select, nullptr);
        EXPECT_EQ(select->text(), "Back");
        // Held from before: only a new press counts.
        pad.Press(SDL_CONTROLLER_BUTTON_Y, true);
        select->click();
        EXPECT_EQ(select->text(), "Press a button...");
        // The wait runs the event loop, giving the dialog time to read the pad and wrongly take
        // the held north button.
        QTest::qWait(100);
        EXPECT_EQ(select->text(), "Press a button...");
        // North is still down at this point, so a held button must not block a new one either.
        pad.Press(SDL_CONTROLLER_BUTTON_LEFTSTICK, true);
        bound = QTest::qWaitFor([&] { return select->text() == "Left stick"; }, 5000);
        dialog->accept();
    });
    wnd->Controls1->trigger();
    ASSERT_TRUE(bound);
    // The accepted button has to reach both the map in use and the stored settings, where it is
    // kept as SDL's name "leftstick" and not as the label "Left stick".
    EXPECT_EQ(wnd->Controls().PadButton(Control::Select), PadButtonFromName("leftstick"));
    EXPECT_EQ(StoredSettings()->value("Gamepad/Select").toString(), "leftstick");
}

}  // namespace
}  // namespace kstx::test
