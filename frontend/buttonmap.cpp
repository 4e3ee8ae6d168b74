#include "buttonmap.h"

#include <kstx/kstxcore.h>

#include <QKeyEvent>
#include <QRect>

namespace kstx {

namespace {

struct KeyBinding {
    int virtualKey;
    int button;
};

constexpr KeyBinding kConsoleKeys[] = {
    {kVkZ, KSTX_BUTTON_B},         {kVkX, KSTX_BUTTON_A},
    {kVkReturn, KSTX_BUTTON_START}, {kVkS, KSTX_BUTTON_SELECT},
    {kVkLeft, KSTX_BUTTON_LEFT},   {kVkRight, KSTX_BUTTON_RIGHT},
    {kVkUp, KSTX_BUTTON_UP},       {kVkDown, KSTX_BUTTON_DOWN},
};

struct ButtonArea {
    int button;
    QRect area;  // inclusive bounds, in 1x skin pixels
};

// In the order they are tested: the direction pad's arms share their edges, so the
// order decides a press on an edge.
const ButtonArea kSkinButtons[] = {
    {KSTX_BUTTON_UP, QRect(QPoint(48, 297), QPoint(73, 321))},
    {KSTX_BUTTON_LEFT, QRect(QPoint(26, 320), QPoint(49, 345))},
    {KSTX_BUTTON_RIGHT, QRect(QPoint(73, 320), QPoint(95, 345))},
    {KSTX_BUTTON_DOWN, QRect(QPoint(48, 345), QPoint(73, 368))},
    {KSTX_BUTTON_B, QRect(QPoint(175, 325), QPoint(209, 359))},
    {KSTX_BUTTON_A, QRect(QPoint(227, 308), QPoint(262, 342))},
    {KSTX_BUTTON_START, QRect(QPoint(151, 409), QPoint(178, 424))},
    {KSTX_BUTTON_SELECT, QRect(QPoint(107, 409), QPoint(135, 424))},
};

}  // namespace

int VirtualKeyCode(const QKeyEvent& event) {
    const int key = event.key();
    // Letters and digits carry the same numbers in both tables.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return kVkReturn;
        case Qt::Key_Left:
            return kVkLeft;
        case Qt::Key_Up:
            return kVkUp;
        case Qt::Key_Right:
            return kVkRight;
        case Qt::Key_Down:
            return kVkDown;
        default:
            return kVkNone;
    }
}

bool KeyOpensMenu(const QKeyEvent& event) {
    return event.key() == Qt::Key_Menu ||
           (event.key() == Qt::Key_F10 && event.modifiers().testFlag(Qt::ShiftModifier));
}

int ConsoleButtonForKey(int virtualKey) {
    for (const KeyBinding& binding : kConsoleKeys)
        if (binding.virtualKey == virtualKey) return binding.button;
    return 0;
}

int SkinButtonAt(QPoint skinPixel) {
    for (const ButtonArea& button : kSkinButtons)
        if (button.area.contains(skinPixel)) return button.button;
    return 0;
}

}  // namespace kstx
