/*
 * Shows a row of two binding buttons per control and turns a click on one into a wait for input.
 * StartWaiting records what is awaited and for which control; the answer then arrives through
 * event and keyPressEvent, or through the timer and PollPads, and is bound in map_. StopWaiting
 * ends a wait and redraws the captions from map_, so a cancelled or refused binding shows its old
 * name again.
 */
#include "controlsdlg.h"

#include "buttonmap.h"
#include "gamepad.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kstx {

namespace {

// Often enough that a short press is never missed.
constexpr int kPadPollMs = 15;

}  // namespace

TControlsDlg::TControlsDlg(const ControlMap& controls, Gamepads* pads, QWidget* parent)
    : QDialog(parent), map_(controls), pads_(pads), padTimer_(new QTimer(this)) {
    setObjectName("ControlsDlg");
    setWindowTitle("Controls");
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("<b>Keyboard</b>"), 0, 1);
    grid->addWidget(new QLabel("<b>Gamepad</b>"), 0, 2);
    for (const ControlInfo& info : kControls) {
        // The enumeration value indexes the button arrays; the grid is one row lower because of
        // the headings, so Left (2) sits in grid row 3.
        const int row = static_cast<int>(info.control);
        grid->addWidget(new QLabel(info.label), row + 1, 0);
        const auto addBinding = [&](const char* kind, Waiting what, int column) {
            auto* binding = new QPushButton;
            binding->setObjectName(kind + QString(info.name));
            // Push buttons in a dialog are auto-default, so Enter on a focused binding would click
            // it instead of OK.
            binding->setAutoDefault(false);
            // Captured by value: the click comes long after this loop's variables are gone.
            connect(binding, &QPushButton::clicked, this,
                    [this, what, c = info.control] { StartWaiting(what, c); });
            grid->addWidget(binding, row + 1, column);
            return binding;
        };
        KeyButtons[row] = addBinding("Key", Waiting::Key, 1);
        PadButtons[row] = addBinding("Pad", Waiting::PadButton, 2);
    }
    Hint = new QLabel;
    Hint->setObjectName("Hint");
    Hint->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    Defaults = buttons->addButton("&Defaults", QDialogButtonBox::ResetRole);
    Defaults->setObjectName("Defaults");
    connect(Defaults, &QPushButton::clicked, this, [this] {
        // Ends a pending wait first, so that a late key or button cannot change the restored
        // defaults.
        StopWaiting();
        map_ = ControlMap();
        ShowBindings();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(Hint);
    layout->addWidget(buttons);

    padTimer_->setInterval(kPadPollMs);
    connect(padTimer_, &QTimer::timeout, this, &TControlsDlg::PollPads);
    StopWaiting();
    ShowBindings();
}

void TControlsDlg::ShowBindings() {
    for (const ControlInfo& info : kControls) {
        const int row = static_cast<int>(info.control);
        KeyButtons[row]->setText(KeyName(map_.Key(info.control)));
        PadButtons[row]->setText(PadButtonLabel(map_.PadButton(info.control)));
    }
}

void TControlsDlg::StartWaiting(Waiting what, Control control) {
    // Clicking a second binding drops the first wait and restores its caption.
    StopWaiting();
    waiting_ = what;
    waitingFor_ = control;
    const int row = static_cast<int>(control);
    if (what == Waiting::Key) {
        KeyButtons[row]->setText("Press a key...");
        Hint->setText("Press the key for " + QString(kControls[row].label) +
                      ", or Escape to keep the one it has.");
        // The keys go to the dialog, not to the buttons' own focus handling.
        setFocus();
        return;
    }
    PadButtons[row]->setText("Press a button...");
    if (!pads_ || !pads_->Available()) {
        Hint->setText("Gamepads cannot be used on this system.");
        // Puts the binding's caption back but leaves the hint, which StopWaiting does not touch.
        StopWaiting();
        return;
    }
    Hint->setText("Press the gamepad button for " + QString(kControls[row].label) +
                  ", or Escape to keep the one it has.");
    pads_->Poll();
    // Buttons already down are no answer: one must be let go and pressed again to count.
    padsHeldBefore_ = pads_->HeldButtons();
    padTimer_->start();
}

void TControlsDlg::StopWaiting() {
    waiting_ = Waiting::Nothing;
    padTimer_->stop();
    ShowBindings();
}

bool TControlsDlg::event(QEvent* event) {
    // While waiting for a key, every key is the answer: neither Tab nor a shortcut nor
    // the default button may take it first.
    if (waiting_ == Waiting::Key && event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary press instead of
        // triggering a shortcut.
        event->accept();
        return true;
    }
    if (waiting_ == Waiting::Key && event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QDialog::event(event);
}

void TControlsDlg::keyPressEvent(QKeyEvent* event) {
    if (waiting_ == Waiting::Nothing || event->isAutoRepeat()) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->key() == Qt::Key_Escape) {
        Hint->clear();
        StopWaiting();
        return;
    }
    // While a gamepad button is awaited, keys other than Escape that arrive here are swallowed.
    if (waiting_ != Waiting::Key) return;
    const int key = VirtualKeyCode(*event);
    if (map_.BindKey(waitingFor_, key)) {
        Hint->clear();
    } else if (IsCommandKey(key)) {
        Hint->setText(KeyName(key) + " belongs to the program's own commands.");
    } else {
        Hint->setText("That key cannot be used.");
    }
    StopWaiting();
}

// Runs only while the timer does, which StartWaiting starts after checking pads_ for null.
void TControlsDlg::PollPads() {
    pads_->Poll();
    const uint32_t held = pads_->HeldButtons();
    // Keeps the newly pressed bits: held before 0b0001, now 0b0101, gives 0b0100, button 2. If
    // several go down between two polls, the lowest number wins.
    const uint32_t pressed = held & ~padsHeldBefore_;
    padsHeldBefore_ = held;
    for (int button = 0; button < PadButtonCount(); ++button) {
        if (!(pressed & (1u << button))) continue;
        map_.BindPadButton(waitingFor_, button);
        Hint->clear();
        StopWaiting();
        return;
    }
}

}  // namespace kstx
