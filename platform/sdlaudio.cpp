// The wave output on SDL2's audio queue. The core paces itself by the number of
// queued blocks, so no callback is needed: SDL's own thread drains the queue at the
// device's rate and keeps its internal locking to itself.
#include "sdlaudio.h"

#include <SDL.h>

namespace kstx {

namespace {

constexpr int kBlockBytes = 2048;

SDL_AudioDeviceID gDevice = 0;

// SDL's subsystem init is reference-counted; every successful call is paired with
// one SDL_QuitSubSystem.
bool StartAudioSubsystem() {
    // Without this SDL turns SIGINT and SIGTERM into quit events that nobody reads,
    // and the program can no longer be stopped by them. Overriding, because the
    // environment variable would otherwise win over the hint.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

}  // namespace

int SdlAudioDeviceCount() {
    if (!StartAudioSubsystem()) return 0;
    int count = SDL_GetNumAudioDevices(0);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // -1: the driver cannot list its devices, but its default device may still open.
    return count < 0 ? 1 : count;
}

bool SdlAudioOpen() {
    if (gDevice != 0) return true;
    if (!StartAudioSubsystem()) return false;
    SDL_AudioSpec want{};
    want.freq = 22050;
    want.format = AUDIO_U8;
    want.channels = 2;
    want.samples = kBlockBytes / 2;  // one block per device period
    want.callback = nullptr;         // queue mode
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to whatever the hardware really uses.
    gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (gDevice == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(gDevice, 0);
    return true;
}

int SdlAudioQueuedBlocks() {
    if (gDevice == 0) return 0;
    // A block that has started to play still counts until it is gone.
    return static_cast<int>((SDL_GetQueuedAudioSize(gDevice) + kBlockBytes - 1) / kBlockBytes);
}

void SdlAudioSubmit(const uint8_t* data, int bytes) {
    if (gDevice == 0 || bytes <= 0) return;
    SDL_QueueAudio(gDevice, data, static_cast<Uint32>(bytes));
}

void SdlAudioClose() {
    if (gDevice == 0) return;
    SDL_ClearQueuedAudio(gDevice);
    SDL_CloseAudioDevice(gDevice);
    gDevice = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace kstx
