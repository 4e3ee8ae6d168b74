// The main window's keyboard and mouse: console buttons, the function keys and dragging.
#include "buttonmap.h"
#include "corelink.h"
#include "emuwnd.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace kstx {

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
    if (KeyOpensMenu(*event)) OpenMenuAtConsole();
    else WMKeyDown(VirtualKeyCode(*event));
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
    SystemMoveTried = false;
    PressX = shown.x();
    PressY = shown.y();
}

void TEmuWnd::gbMouseMove(QMouseEvent* event) {
    if (!Dragging) return;
    // The window manager moves the window where it can: on Wayland that is the only way,
    // since a window cannot place itself there. Without one the window follows the pointer.
    if (!SystemMoveTried) {
        SystemMoveTried = true;
        if (windowHandle()->startSystemMove()) {
            Dragging = false;
            return;
        }
    }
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
