#include "gamepad.h"

#include <kstx/kstxcore.h>

#include <SDL.h>

#include <algorithm>

namespace kstx {

namespace {

// Half the stick's travel: a resting stick, even a worn one, never steers.
constexpr int kStickThreshold = 16384;

SDL_JoystickID InstanceOf(SDL_GameController* controller) {
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
}

}  // namespace

Gamepads::Gamepads() {
    // As for the sound: SDL must not take over SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

Gamepads::~Gamepads() {
    if (!started_) return;
    for (SDL_GameController* controller : controllers_) SDL_GameControllerClose(controller);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void Gamepads::Poll() {
    if (!started_) return;
    SDL_Event event;
    // The queue also holds what other parts of SDL report (the sound device); only the
    // controllers' arrivals and departures matter here, the rest is read below.
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_CONTROLLERDEVICEADDED) {
            if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which)) {
                // A controller already open (reported twice) is opened only once.
                if (std::find(controllers_.begin(), controllers_.end(), controller) ==
                    controllers_.end())
                    controllers_.push_back(controller);
                else
                    SDL_GameControllerClose(controller);
            }
        } else if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
            const auto gone = std::find_if(
                controllers_.begin(), controllers_.end(),
                [&](SDL_GameController* c) { return InstanceOf(c) == event.cdevice.which; });
            if (gone != controllers_.end()) {
                SDL_GameControllerClose(*gone);
                controllers_.erase(gone);
            }
        }
    }
    heldButtons_ = 0;
    stickDirections_ = 0;
    for (SDL_GameController* controller : controllers_) {
        for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button)
            if (SDL_GameControllerGetButton(controller,
                                            static_cast<SDL_GameControllerButton>(button)))
                heldButtons_ |= 1u << button;
        const int x = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
        const int y = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
        if (x <= -kStickThreshold) stickDirections_ |= KSTX_BUTTON_LEFT;
        if (x >= kStickThreshold) stickDirections_ |= KSTX_BUTTON_RIGHT;
        if (y <= -kStickThreshold) stickDirections_ |= KSTX_BUTTON_UP;
        if (y >= kStickThreshold) stickDirections_ |= KSTX_BUTTON_DOWN;
    }
}

int PadButtonCount() { return SDL_CONTROLLER_BUTTON_MAX; }

QString PadButtonName(int button) {
    if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return QString();
    return QString::fromLatin1(
        SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button)));
}

int PadButtonFromName(const QString& name) {
    // SDL also takes "" and unknown names; only its own names count here.
    const int button = SDL_GameControllerGetButtonFromString(name.toLatin1().constData());
    return PadButtonName(button) == name && !name.isEmpty() ? button : -1;
}

QString PadButtonLabel(int button) {
    static const char* const kLabels[] = {
        "South",      "East",       "West",        "North",       "Back",
        "Guide",      "Start",      "Left stick",  "Right stick", "Left shoulder",
        "Right shoulder", "D-pad up", "D-pad down", "D-pad left", "D-pad right",
        "Misc",       "Paddle 1",   "Paddle 2",    "Paddle 3",    "Paddle 4",
        "Touchpad",
    };
    static_assert(std::size(kLabels) == SDL_CONTROLLER_BUTTON_MAX);
    if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return QString();
    return kLabels[button];
}

}  // namespace kstx
