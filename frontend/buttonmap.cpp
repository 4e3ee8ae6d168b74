/*
 * Translates between Qt key values, virtual-key numbers and key names, and finds the console
 * button under a point of the skin. Letters, digits and function keys are worked out by
 * arithmetic, while the other keys come from one table that all three translations search from the
 * top, so a new row there serves them all. A search that finds nothing gives kVkNone, an empty
 * name or 0. No state is kept between calls.
 */
#include "buttonmap.h"

#include <kstx/kstxcore.h>

#include <QKeyEvent>
#include <QRect>

namespace kstx {

namespace {

// Keys other than letters, digits and function keys that have a code.
struct NamedKey {
    Qt::Key key;
    int virtualKey;
    const char* name;
};

// Qt tells the main Return key from the keypad's Enter, but both rows carry the same code and
// name, so the two keys cannot be bound separately.
constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Backspace, kVkBackspace, "Backspace"}, {Qt::Key_Tab, kVkTab, "Tab"},
    {Qt::Key_Return, kVkReturn, "Return"}, {Qt::Key_Enter, kVkReturn, "Return"},
    {Qt::Key_Shift, 16, "Shift"},         {Qt::Key_Control, 17, "Control"},
    {Qt::Key_Escape, kVkEscape, "Escape"}, {Qt::Key_Space, 32, "Space"},
    {Qt::Key_PageUp, 33, "PageUp"},       {Qt::Key_PageDown, 34, "PageDown"},
    {Qt::Key_End, 35, "End"},             {Qt::Key_Home, 36, "Home"},
    {Qt::Key_Left, kVkLeft, "Left"},      {Qt::Key_Up, kVkUp, "Up"},
    {Qt::Key_Right, kVkRight, "Right"},   {Qt::Key_Down, kVkDown, "Down"},
    {Qt::Key_Insert, 45, "Insert"},       {Qt::Key_Delete, 46, "Delete"},
    {Qt::Key_Semicolon, 186, "Semicolon"}, {Qt::Key_Equal, 187, "Equal"},
    {Qt::Key_Comma, 188, "Comma"},        {Qt::Key_Minus, 189, "Minus"},
    {Qt::Key_Period, 190, "Period"},      {Qt::Key_Slash, 191, "Slash"},
    {Qt::Key_BracketLeft, 219, "BracketLeft"}, {Qt::Key_Backslash, 220, "Backslash"},
    {Qt::Key_BracketRight, 221, "BracketRight"}, {Qt::Key_Apostrophe, 222, "Apostrophe"},
};

constexpr int kVkF24 = kVkF1 + 23;

// ControlMap refuses to bind any key in this list, so adding one here also makes a saved binding
// to it invalid.
constexpr int kCommandKeys[] = {
    kVkF10, kVkF11, kVkF12, kVkEscape,
    kVkF2, kVkF4, kVkF6, kVkF7,  // state images
    kVkBackspace,                // rewind
};

struct ButtonArea {
    int button;
    // Both corner points belong to the area: the first one covers x from 48 to 73 and y from 297
    // to 321.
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

bool IsLetterOrDigit(int virtualKey) {
    return (virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9');
}

}  // namespace

bool IsCommandKey(int virtualKey) {
    for (const int key : kCommandKeys)
        if (key == virtualKey) return true;
    return false;
}

int VirtualKeyCode(const QKeyEvent& event) {
    const int key = event.key();
    // Letters and digits carry the same numbers in both tables.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;
    // F5 is four past F1, so it gives 112 + 4 = 116.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return kVkF1 + (key - Qt::Key_F1);
    for (const NamedKey& named : kNamedKeys)
        if (named.key == key) return named.virtualKey;
    return kVkNone;
}

QString KeyName(int virtualKey) {
    if (IsLetterOrDigit(virtualKey)) return QString(QChar(virtualKey));
    // The reverse of the sum above: 116 - 112 + 1 gives "F5".
    if (virtualKey >= kVkF1 && virtualKey <= kVkF24)
        return QString("F%1").arg(virtualKey - kVkF1 + 1);
    for (const NamedKey& named : kNamedKeys)
        if (named.virtualKey == virtualKey) return named.name;
    return QString();
}

int KeyFromName(const QString& name) {
    // Capitals only: "X" gives 88, while "x" matches nothing further down and ends as kVkNone.
    if (name.size() == 1 && IsLetterOrDigit(name[0].unicode())) return name[0].unicode();
    // Compares with what KeyName produces, so the two functions cannot disagree on the spelling.
    for (int key = kVkF1; key <= kVkF24; ++key)
        if (name == KeyName(key)) return key;
    for (const NamedKey& named : kNamedKeys)
        if (name == named.name) return named.virtualKey;
    return kVkNone;
}

bool KeyOpensMenu(const QKeyEvent& event) {
    // VirtualKeyCode gives the same code for F10 with and without Shift, so the modifier has to be
    // read from the event here.
    return event.key() == Qt::Key_Menu ||
           (event.key() == Qt::Key_F10 && event.modifiers().testFlag(Qt::ShiftModifier));
}

int SkinButtonAt(QPoint skinPixel) {
    // Point (73, 320) lies in both the up and the right area and gives up, which is listed first.
    // Point (60, 330), in the middle of the pad, lies in none and gives 0.
    for (const ButtonArea& button : kSkinButtons)
        if (button.area.contains(skinPixel)) return button.button;
    return 0;
}

}  // namespace kstx
