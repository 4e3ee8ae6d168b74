// The main window's keyboard, gamepads and mouse: console buttons, fast-forward, the
// function keys, dragging and ROM files dropped on the console.
#include "buttonmap.h"
#include "corelink.h"
#include "emuwnd.h"
#include "gamepad.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWindow>

namespace kstx {

namespace {

// The first local file with a ROM image's extension among the dropped URLs, or empty.
QString DroppedRom(const QMimeData* data) {
    if (!data->hasUrls()) return QString();
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
        if (suffix == "gb" || suffix == "gbc") return url.toLocalFile();
    }
    return QString();
}

}  // namespace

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
        case kVkEscape:
            if (Fullscreenview1->isChecked()) Fullscreenview1->trigger();
            return;
        case kVkF2:
            SaveStateSlot(CurrentStateSlot);
            return;
        case kVkF4:
            LoadStateSlot(CurrentStateSlot);
            return;
        case kVkF6:
            ChooseStateSlot(CurrentStateSlot - 1);
            return;
        case kVkF7:
            ChooseStateSlot(CurrentStateSlot + 1);
            return;
        case kVkBackspace:
            SetRewinding(true);
            return;
    }
    // Not deduplicated: every auto-repeat presses the button again.
    ControlKey(virtualKey, true);
}

void TEmuWnd::WMKeyUp(int virtualKey) {
    if (virtualKey == kVkBackspace) SetRewinding(false);
    else ControlKey(virtualKey, false);
}

void TEmuWnd::ControlKey(int virtualKey, bool down) {
    const std::optional<Control> control = ControlsInUse.ForKey(virtualKey);
    if (!control) return;
    if (*control == Control::FastForward) {
        FastForwardKeyHeld = down;
        UpdateFastForward();
        return;
    }
    const int button = kControls[static_cast<int>(*control)].consoleButton;
    if (down) Core().KeyDown(button);
    else Core().KeyUp(button);
}

void TEmuWnd::PollGamepads() {
    if (Pads->Count() == 0 && PassesWithoutPad++ % kPassesPerPadLook != 0) return;
    Pads->Poll();
    const uint32_t held = Pads->HeldButtons();
    const int console = ControlsInUse.ConsoleButtonsForPad(held) | Pads->StickDirections();
    // Only changes reach the core, so the keyboard's presses and the pads' stay apart
    // until both touch the same button.
    for (const int button : kButtonReleaseOrder) {
        const bool now = console & button;
        if (now == static_cast<bool>(PadConsoleButtons & button)) continue;
        if (now) Core().KeyDown(button);
        else Core().KeyUp(button);
    }
    PadConsoleButtons = console;
    const bool fastForward = ControlsInUse.FastForwardOnPad(held);
    if (fastForward != FastForwardPadHeld) {
        FastForwardPadHeld = fastForward;
        UpdateFastForward();
    }
}

void TEmuWnd::UpdateFastForward() {
    const bool wanted = FastForwardKeyHeld || FastForwardPadHeld;
    if (wanted == FastForwarding) return;
    FastForwarding = wanted;
    if (wanted) {
        // The sound would pace the machine to real time: it is silent meanwhile.
        SoundBeforeFastForward = Enablesound1->isChecked();
        if (SoundBeforeFastForward) Core().DisableSound();
        Core().SetSpeedRestrict(0);
        return;
    }
    Core().SetSpeedRestrict(Runatmaximumpossiblespeed1->isChecked() ? 0 : 1);
    if (SoundBeforeFastForward && Enablesound1->isChecked()) {
        IdleHold inCore(*this);  // a device gone meanwhile is reported in a message box
        Enablesound1->setChecked(Core().EnableSound() != 0);
    }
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
    const int virtualKey = VirtualKeyCode(*event);
    // A held F2 or F4 saves or loads the state once, not at every repeat.
    const bool stateKey = virtualKey == kVkF2 || virtualKey == kVkF4;
    if (KeyOpensMenu(*event)) OpenMenuAtConsole();
    else if (!(event->isAutoRepeat() && stateKey)) WMKeyDown(virtualKey);
    event->accept();
}

void TEmuWnd::keyReleaseEvent(QKeyEvent* event) {
    // The keyboard's auto-repeat sends a release before each repeated press; the key is
    // still held, so only the real release lets the button go.
    if (!event->isAutoRepeat()) WMKeyUp(VirtualKeyCode(*event));
    event->accept();
}

void TEmuWnd::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedRom(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TEmuWnd::dropEvent(QDropEvent* event) {
    const QString rom = DroppedRom(event->mimeData());
    if (rom.isEmpty()) return;
    event->acceptProposedAction();
    LoadRomForUser(rom);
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
    // Whichever was pressed, and by whatever means: keys held down are let go too, and
    // so is fast-forward. A gamepad button still held presses again at the next poll.
    for (const int button : kButtonReleaseOrder) Core().KeyUp(button);
    PadConsoleButtons = 0;
    FastForwardKeyHeld = false;
    FastForwardPadHeld = false;
    UpdateFastForward();
    SetRewinding(false);
    Dragging = false;
}

}  // namespace kstx
