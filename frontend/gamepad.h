// Game controllers through SDL's game controller interface, which gives every known pad
// the same layout (south, east, west and north buttons, a D-pad, Start, Back, sticks).
// Controllers plugged in before or after the start are opened as they come and closed
// as they go; their buttons and left sticks count together. Nothing here blocks: Poll
// only takes what SDL has already seen.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

struct _SDL_GameController;

namespace kstx {

class Gamepads {
public:
    // Starts SDL's controller subsystem; without it (no SDL support for joysticks)
    // nothing is ever held and Available() is false.
    Gamepads();
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    bool Available() const { return started_; }
    // Takes SDL's waiting events: opens controllers plugged in, closes those pulled out,
    // and reads what is held now.
    void Poll();
    int Count() const { return static_cast<int>(controllers_.size()); }
    // Controller buttons held on any controller, bit n for SDL's button n.
    uint32_t HeldButtons() const { return heldButtons_; }
    // The console's direction buttons the left sticks point to.
    int StickDirections() const { return stickDirections_; }

private:
    bool started_ = false;
    std::vector<_SDL_GameController*> controllers_;
    uint32_t heldButtons_ = 0;
    int stickDirections_ = 0;
};

// The number of controller buttons SDL knows; buttons are numbered 0 to this - 1.
int PadButtonCount();
// SDL's name of a button ("a", "dpup", "start"), as the settings keep it; PadButtonFromName
// turns it back, -1 when unknown.
QString PadButtonName(int button);
int PadButtonFromName(const QString& name);
// What the controls dialog calls it ("South", "D-pad up"); empty for -1.
QString PadButtonLabel(int button);

}  // namespace kstx
