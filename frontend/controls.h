// Which key and which gamepad button drive each console button and fast-forward. The
// player changes them in the controls dialog; they live in the settings. The defaults are
// the console's own keys: arrows, Z for B, X for A, Enter for Start, S for Select; and on
// a gamepad the D-pad, the south button for A, the east button for B, Start and Back.
#pragma once

#include <QSettings>
#include <QString>

#include <array>
#include <optional>

namespace kstx {

enum class Control { Up, Down, Left, Right, A, B, Start, Select, FastForward };
constexpr int kControlCount = 9;

struct ControlInfo {
    Control control;
    const char* name;   // in the settings
    const char* label;  // in the controls dialog
    int consoleButton;  // the joypad bit it presses; 0 for fast-forward
    int defaultKey;     // virtual-key code
    const char* defaultPadButton;  // SDL's button name
};

// One row per control, in the order of the Control enumeration.
extern const std::array<ControlInfo, kControlCount> kControls;

class ControlMap {
public:
    // The defaults.
    ControlMap();

    int Key(Control control) const { return keys_[Index(control)]; }
    int PadButton(Control control) const { return padButtons_[Index(control)]; }
    std::optional<Control> ForKey(int virtualKey) const;
    std::optional<Control> ForPadButton(int button) const;

    // Gives `control` a key, or a gamepad button. A control that had it before takes the
    // one `control` gave up, so that every control keeps one and no two share one. The
    // program's command keys are refused (false), as are codes without a name.
    bool BindKey(Control control, int virtualKey);
    bool BindPadButton(Control control, int button);

    // The console buttons that the gamepad buttons in `heldButtons` (bit n for button n)
    // press.
    int ConsoleButtonsForPad(uint32_t heldButtons) const;
    bool FastForwardOnPad(uint32_t heldButtons) const;

    // The "Keys" and "Gamepad" groups of the settings. A part that is damaged (a name that
    // is not a key or button, a command key, one key for two controls) leaves that part
    // at its defaults.
    static ControlMap Read(QSettings& settings);
    void Write(QSettings& settings) const;

    bool operator==(const ControlMap&) const = default;

private:
    static int Index(Control control) { return static_cast<int>(control); }

    std::array<int, kControlCount> keys_;
    std::array<int, kControlCount> padButtons_;
};

}  // namespace kstx
