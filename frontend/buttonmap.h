// Which key or area of the skin is which console button, and the key codes the main
// window speaks.
#pragma once

#include <QPoint>

#include <array>

class QKeyEvent;

namespace kstx {

// Key codes as the keyboard tables know them (the classic virtual-key numbers).
enum VirtualKey : int {
    kVkNone = 0,
    kVkReturn = 13,
    kVkLeft = 37,
    kVkUp = 38,
    kVkRight = 39,
    kVkDown = 40,
    kVkS = 83,
    kVkX = 88,
    kVkZ = 90,
    kVkF10 = 121,
    kVkF11 = 122,
    kVkF12 = 123,
};

// The key code of a key event; modifiers play no part. Keys the tables never name
// give kVkNone or their own code, and are swallowed without effect either way.
int VirtualKeyCode(const QKeyEvent& event);

// The Menu key and Shift+F10 open the popup menu, as everywhere on the desktop.
bool KeyOpensMenu(const QKeyEvent& event);

// The console button of a key, or 0 when the key is not one of the eight.
int ConsoleButtonForKey(int virtualKey);

// The console button painted at a point of the 1x skin, or 0 outside every button.
// The button areas overlap at their edges; the first one in the list wins.
int SkinButtonAt(QPoint skinPixel);

// Every console button, in the order a mouse release lets them go.
constexpr std::array<int, 8> kButtonReleaseOrder = {0x04, 0x02, 0x01, 0x08,
                                                    0x20, 0x10, 0x80, 0x40};

}  // namespace kstx
