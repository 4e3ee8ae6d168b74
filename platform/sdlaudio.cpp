// The wave output on SDL2's audio device. The core paces itself by the number of
// queued blocks: SDL's thread takes them from a queue of our own, at the device's rate,
// and wakes a generator that waits for room, so the generator runs on as soon as a
// block has gone rather than at its next look.
#include "sdlaudio.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace kstx {

namespace {

constexpr int kBlockBytes = 2048;

SDL_AudioDeviceID gDevice = 0;

// The blocks submitted and not yet played; SDL's thread reads from `front`.
struct BlockQueue {
    std::mutex lock;
    std::condition_variable taken;
    std::vector<uint8_t> bytes;
    size_t front = 0;
    uint8_t silence = 0x80;

    // A block that has started to play still counts until it is gone. Under `lock`.
    int Blocks() const { return static_cast<int>((bytes.size() - front + kBlockBytes - 1) / kBlockBytes); }
};
BlockQueue gQueue;

// Runs on SDL's audio thread: plays what is queued, silence when nothing is.
void SDLCALL FeedDevice(void*, Uint8* stream, int length) {
    const size_t wanted = static_cast<size_t>(std::max(length, 0));
    size_t given = 0;
    {
        const std::lock_guard<std::mutex> hold(gQueue.lock);
        given = std::min(wanted, gQueue.bytes.size() - gQueue.front);
        std::memcpy(stream, gQueue.bytes.data() + gQueue.front, given);
        gQueue.front += given;
        if (gQueue.front == gQueue.bytes.size()) {
            gQueue.bytes.clear();
            gQueue.front = 0;
        }
    }
    std::memset(stream + given, gQueue.silence, wanted - given);
    if (given != 0) gQueue.taken.notify_all();
}

void ClearQueue() {
    const std::lock_guard<std::mutex> hold(gQueue.lock);
    gQueue.bytes.clear();
    gQueue.front = 0;
}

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
    want.callback = FeedDevice;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to whatever the hardware really uses.
    gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (gDevice == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    gQueue.silence = have.silence;
    SDL_PauseAudioDevice(gDevice, 0);
    return true;
}

int SdlAudioQueuedBlocks() {
    const std::lock_guard<std::mutex> hold(gQueue.lock);
    return gQueue.Blocks();
}

void SdlAudioWait(int blocks, int ms) {
    std::unique_lock<std::mutex> hold(gQueue.lock);
    gQueue.taken.wait_for(hold, std::chrono::milliseconds(ms), [blocks] { return gQueue.Blocks() <= blocks; });
}

void SdlAudioSubmit(const uint8_t* data, int bytes) {
    if (gDevice == 0 || bytes <= 0) return;
    const std::lock_guard<std::mutex> hold(gQueue.lock);
    // What has played goes first: the queue never holds more than a few blocks.
    gQueue.bytes.erase(gQueue.bytes.begin(), gQueue.bytes.begin() + static_cast<ptrdiff_t>(gQueue.front));
    gQueue.front = 0;
    gQueue.bytes.insert(gQueue.bytes.end(), data, data + bytes);
}

void SdlAudioClose() {
    if (gDevice == 0) return;
    SDL_CloseAudioDevice(gDevice);  // SDL's thread has stopped when this returns
    gDevice = 0;
    ClearQueue();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace kstx
