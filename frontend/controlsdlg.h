// The controls dialog: which key and which gamepad button drive each console button and
// fast-forward. A click on a binding waits for the next key, or gamepad button, and
// gives it to that control; Escape stops waiting. The dialog edits a copy: OK keeps it.
#pragma once

#include "controls.h"

#include <QDialog>

#include <array>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;

namespace kstx {

class Gamepads;

class TControlsDlg : public QDialog {
    Q_OBJECT
public:
    // `pads` is read while the dialog waits for a gamepad button; null without gamepads.
    TControlsDlg(const ControlMap& controls, Gamepads* pads, QWidget* parent);

    const ControlMap& Map() const { return map_; }

    // Components, named "Key<control>" and "Pad<control>" after the settings' names.
    std::array<QPushButton*, kControlCount> KeyButtons{};
    std::array<QPushButton*, kControlCount> PadButtons{};
    QPushButton* Defaults = nullptr;
    QLabel* Hint = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    enum class Waiting { Nothing, Key, PadButton };

    void StartWaiting(Waiting what, Control control);
    void StopWaiting();
    void PollPads();
    void ShowBindings();

    ControlMap map_;
    Gamepads* pads_;
    QTimer* padTimer_;
    Waiting waiting_ = Waiting::Nothing;
    Control waitingFor_ = Control::Up;
    uint32_t padsHeldBefore_ = 0;
};

}  // namespace kstx
