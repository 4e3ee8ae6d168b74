/*
 * Keeps one key and one gamepad button for each control, and reads and writes both sets as names
 * in QSettings. One table supplies the defaults, the setting names and the console button bits.
 * Its rows must stand in the order of the Control values, because the code uses a row's position
 * and the control's number as the same array index. A new map starts with the defaults, binding
 * swaps values so that no two controls share one, and reading takes over a stored set whole or not
 * at all.
 */
#include "controls.h"

#include "buttonmap.h"
#include "gamepad.h"

#include <kstx/kstxcore.h>

#include <set>

namespace kstx {

const std::array<ControlInfo, kControlCount> kControls = {{
    {Control::Up, "Up", "Up", KSTX_BUTTON_UP, kVkUp, "dpup"},
    {Control::Down, "Down", "Down", KSTX_BUTTON_DOWN, kVkDown, "dpdown"},
    {Control::Left, "Left", "Left", KSTX_BUTTON_LEFT, kVkLeft, "dpleft"},
    {Control::Right, "Right", "Right", KSTX_BUTTON_RIGHT, kVkRight, "dpright"},
    {Control::A, "A", "A", KSTX_BUTTON_A, kVkX, "a"},
    {Control::B, "B", "B", KSTX_BUTTON_B, kVkZ, "b"},
    {Control::Start, "Start", "Start", KSTX_BUTTON_START, kVkReturn, "start"},
    {Control::Select, "Select", "Select", KSTX_BUTTON_SELECT, kVkS, "back"},
    // Held down, not a console button; clear of the console's keys and the command keys.
    {Control::FastForward, "FastForward", "Fast-forward (hold)", 0, kVkTab, "rightshoulder"},
}};

namespace {

// Stored in the settings: under another group name the saved bindings would not be found, and Read
// would keep the defaults.
constexpr char kKeysGroup[] = "Keys";
constexpr char kPadGroup[] = "Gamepad";

// Reads one group of names into `bound`; false when any is missing, unknown, refused by
// `usable`, or given twice.
template <class Parse, class Usable>
bool ReadGroup(QSettings& settings, const char* group, Parse parse, Usable usable,
               std::array<int, kControlCount>& bound) {
    settings.beginGroup(group);
    std::set<int> seen;
    bool whole = true;
    for (const ControlInfo& info : kControls) {
        // A missing entry reads as an empty string, which is no key's name, so it fails the test
        // below like an unknown one.
        const int value = parse(settings.value(info.name).toString().trimmed());
        // insert() reports false for a value already seen: with "X" stored for both A and B, the
        // second one spoils the group. The loop still runs on to reach endGroup(), so after a
        // false result `bound` must be thrown away.
        if (!usable(value) || !seen.insert(value).second) whole = false;
        bound[static_cast<int>(info.control)] = value;
    }
    settings.endGroup();
    return whole;
}

template <class Name>
void WriteGroup(QSettings& settings, const char* group, Name name,
                const std::array<int, kControlCount>& bound) {
    settings.beginGroup(group);
    for (const ControlInfo& info : kControls)
        settings.setValue(info.name, name(bound[static_cast<int>(info.control)]));
    settings.endGroup();
}

bool UsableKey(int virtualKey) {
    // A key without a name could not be written to the settings and read back; this also rules out
    // kVkNone.
    return !KeyName(virtualKey).isEmpty() && !IsCommandKey(virtualKey);
}
bool UsablePadButton(int button) { return button >= 0 && button < PadButtonCount(); }

// Gives slot `index` the value; whichever slot had it takes the old value.
void Swap(std::array<int, kControlCount>& bound, int index, int value) {
    // The old value is handed over before it is overwritten. With Up on 38 and Down on 40, binding
    // Up to 40 first gives Down 38, then Up 40. If no slot had the new value, the old one is
    // simply dropped.
    for (int& other : bound)
        if (other == value) other = bound[index];
    bound[index] = value;
}

}  // namespace

ControlMap::ControlMap() {
    for (const ControlInfo& info : kControls) {
        keys_[Index(info.control)] = info.defaultKey;
        padButtons_[Index(info.control)] = PadButtonFromName(info.defaultPadButton);
    }
}

std::optional<Control> ControlMap::ForKey(int virtualKey) const {
    // Every key without a code arrives as kVkNone, so that value must never count as a match.
    for (int i = 0; i < kControlCount; ++i)
        if (keys_[i] == virtualKey && virtualKey != kVkNone) return kControls[i].control;
    return std::nullopt;
}

std::optional<Control> ControlMap::ForPadButton(int button) const {
    for (int i = 0; i < kControlCount; ++i)
        if (padButtons_[i] == button && button >= 0) return kControls[i].control;
    return std::nullopt;
}

bool ControlMap::BindKey(Control control, int virtualKey) {
    if (!UsableKey(virtualKey)) return false;
    Swap(keys_, Index(control), virtualKey);
    return true;
}

bool ControlMap::BindPadButton(Control control, int button) {
    if (!UsablePadButton(button)) return false;
    Swap(padButtons_, Index(control), button);
    return true;
}

// Bit n of heldButtons stands for pad button n. Several held buttons are combined into one mask,
// to which fast-forward adds nothing because its console button is 0.
int ControlMap::ConsoleButtonsForPad(uint32_t heldButtons) const {
    int console = 0;
    for (int i = 0; i < kControlCount; ++i)
        if (heldButtons & (1u << padButtons_[i])) console |= kControls[i].consoleButton;
    return console;
}

bool ControlMap::FastForwardOnPad(uint32_t heldButtons) const {
    return heldButtons & (1u << PadButton(Control::FastForward));
}

ControlMap ControlMap::Read(QSettings& settings) {
    ControlMap map;
    // Filled aside and copied only when the whole group is good, since mixing stored values with
    // defaults could give two controls the same key. The groups are judged separately, so a bad
    // gamepad group leaves the stored keys in use.
    std::array<int, kControlCount> keys{};
    if (ReadGroup(settings, kKeysGroup, KeyFromName, UsableKey, keys)) map.keys_ = keys;
    std::array<int, kControlCount> pad{};
    if (ReadGroup(settings, kPadGroup, PadButtonFromName, UsablePadButton, pad))
        map.padButtons_ = pad;
    return map;
}

void ControlMap::Write(QSettings& settings) const {
    // Each name function here must stay the inverse of the parser that Read passes for the same
    // group.
    WriteGroup(settings, kKeysGroup, KeyName, keys_);
    WriteGroup(settings, kPadGroup, PadButtonName, padButtons_);
}

}  // namespace kstx
