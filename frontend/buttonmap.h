// Key codes the main window speaks, their names, and which area of the skin is which
// console button.
#pragma once

#include <QPoint>
#include <QString>

#include <array>

class QKeyEvent;

namespace kstx {

// Key codes as the keyboard tables know them (the classic virtual-key numbers). Letters
// and digits are their own characters ('A' is 65), F1 to F24 are 112 to 135.
enum VirtualKey : int {
    kVkNone = 0,
    kVkTab = 9,
    kVkReturn = 13,
    kVkEscape = 27,
    kVkLeft = 37,
    kVkUp = 38,
    kVkRight = 39,
    kVkDown = 40,
    kVkS = 83,
    kVkX = 88,
    kVkZ = 90,
    kVkBackspace = 8,
    kVkF1 = 112,
    kVkF2 = 113,
    kVkF4 = 115,
    kVkF6 = 117,
    kVkF7 = 118,
    kVkF10 = 121,
    kVkF11 = 122,
    kVkF12 = 123,
};

// The program's own command keys. None of them can drive a console button.
//   F10 load a ROM, F11 the debugger, F12 the debug warnings; Shift+F10 and the Menu
//   key open the menu; Escape leaves the full-screen view.
//   F2 saves the state into the current slot, F4 loads it from there, F6 and F7 choose
//   the previous and the next of the ten slots (0 to 9); Backspace rewinds while held.
bool IsCommandKey(int virtualKey);

// The key code of a key event; modifiers play no part. Keys without a code give kVkNone
// and are swallowed without effect.
int VirtualKeyCode(const QKeyEvent& event);

// A key's name as the settings and the controls dialog show it ("X", "Return", "F5",
// "Space"); empty for kVkNone. KeyFromName turns it back, kVkNone when unknown.
QString KeyName(int virtualKey);
int KeyFromName(const QString& name);

// The Menu key and Shift+F10 open the popup menu, as everywhere on the desktop.
bool KeyOpensMenu(const QKeyEvent& event);

// The console button painted at a point of the 1x skin, or 0 outside every button.
// The button areas overlap at their edges; the first one in the list wins.
int SkinButtonAt(QPoint skinPixel);

// Every console button, in the order a mouse release lets them go.
constexpr std::array<int, 8> kButtonReleaseOrder = {0x04, 0x02, 0x01, 0x08,
                                                    0x20, 0x10, 0x80, 0x40};

}  // namespace kstx
