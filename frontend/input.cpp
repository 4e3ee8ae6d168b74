#include "input.h"

#include "corelink.h"
#include "emuwnd.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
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

void TEmuWnd::WMKeyDown(int virtualKey) {
    switch (virtualKey) {
        case kVkF11:
            if (Enterdebugger1->isEnabled()) Enterdebugmode1Click();
            return;
        case kVkF10:
            SendFile1Click();
            return;
        case kVkF12:
            EnableDebugWarnings1Click();
            return;
    }
    // Not deduplicated: every auto-repeat presses the button again.
    if (const int button = ConsoleButtonForKey(virtualKey)) Core().KeyDown(button);
}

void TEmuWnd::WMKeyUp(int virtualKey) {
    if (const int button = ConsoleButtonForKey(virtualKey)) Core().KeyUp(button);
}

bool TEmuWnd::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Every key belongs to the console: no shortcut may take it first.
            event->accept();
            return true;
        case QEvent::KeyPress:
            // Straight to the key handler, before Tab can move the focus.
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        default:
            return QWidget::event(event);
    }
}

void TEmuWnd::keyPressEvent(QKeyEvent* event) {
    WMKeyDown(VirtualKeyCode(*event));
    event->accept();
}

void TEmuWnd::keyReleaseEvent(QKeyEvent* event) {
    // The keyboard's auto-repeat sends a release before each repeated press; the key is
    // still held, so only the real release lets the button go.
    if (!event->isAutoRepeat()) WMKeyUp(VirtualKeyCode(*event));
    event->accept();
}

void TEmuWnd::gbMouseDown(QMouseEvent* event) {
    // Any mouse button. The areas are in 1x skin pixels; the 2x skin is halved back.
    const QPoint shown = event->position().toPoint();
    const QPoint skinPixel(shown.x() / ViewScale, shown.y() / ViewScale);
    if (const int button = SkinButtonAt(skinPixel)) {
        Core().KeyDown(button);
        return;
    }
    Dragging = true;
    PressX = shown.x();
    PressY = shown.y();
}

void TEmuWnd::gbMouseMove(QMouseEvent* event) {
    if (!Dragging) return;
    // The pointer against the window where it stands now: an event's own position may
    // still be relative to where the window was before the previous move.
    const QPoint pointer = event->globalPosition().toPoint() - pos();
    move(x() + pointer.x() - PressX, y() + pointer.y() - PressY);
}

void TEmuWnd::gbMouseUp(QMouseEvent*) { ReleaseAllButtons(); }

void TEmuWnd::ReleaseAllButtons() {
    // Whichever was pressed, and by whatever means: keys held down are let go too.
    for (const int button : kButtonReleaseOrder) Core().KeyUp(button);
    Dragging = false;
}

}  // namespace kstx
