// The audio stream on SDL2's audio device. The core pushes frames as it makes them and
// never waits: SDL's thread takes them from a queue of our own at the device's rate,
// and plays silence when the queue runs dry (an underrun, counted).
#include "sdlaudio.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace kstx {

namespace {

constexpr int kWantedRate = 48000;
constexpr int kPeriodFrames = 512;
constexpr int kChannels = 2;
constexpr int kQueueMs = 250;

SDL_AudioDeviceID gDevice = 0;
int gRate = 0;

// The frames pushed and not yet played, as a ring; SDL's thread reads at `read`.
struct FrameQueue {
    std::mutex lock;
    std::vector<int16_t> samples;  // the ring, two samples a frame
    size_t read = 0, count = 0;    // in samples
    bool fed = false;              // frames have come since the stream opened
    uint64_t underruns = 0;

    void Reset(size_t capacitySamples) {
        samples.assign(capacitySamples, 0);
        read = count = 0;
        fed = false;
        underruns = 0;
    }
};
FrameQueue gQueue;

// Runs on SDL's audio thread: plays what is queued, silence when nothing is.
void SDLCALL FeedDevice(void*, Uint8* stream, int length) {
    auto* out = reinterpret_cast<int16_t*>(stream);
    const size_t wanted = static_cast<size_t>(std::max(length, 0)) / sizeof(int16_t);
    const std::lock_guard<std::mutex> hold(gQueue.lock);
    const size_t capacity = gQueue.samples.size();
    const size_t given = std::min(wanted, gQueue.count);
    for (size_t i = 0; i < given; ++i) out[i] = gQueue.samples[(gQueue.read + i) % capacity];
    gQueue.read = capacity ? (gQueue.read + given) % capacity : 0;
    gQueue.count -= given;
    std::fill(out + given, out + wanted, int16_t{0});
    if (given < wanted && gQueue.fed) ++gQueue.underruns;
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

int SdlAudioOpen() {
    if (gDevice != 0) return gRate;
    if (!StartAudioSubsystem()) return 0;
    SDL_AudioSpec want{};
    want.freq = kWantedRate;
    want.format = AUDIO_S16SYS;
    want.channels = kChannels;
    want.samples = kPeriodFrames;
    want.callback = FeedDevice;
    SDL_AudioSpec have{};
    // The device's own rate is taken as it is (the core makes its samples at any rate);
    // the format and the channels SDL converts to whatever the hardware uses.
    gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (gDevice == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    gRate = have.freq;
    {
        const std::lock_guard<std::mutex> hold(gQueue.lock);
        gQueue.Reset(static_cast<size_t>(gRate) * kQueueMs / 1000 * kChannels);
    }
    SDL_PauseAudioDevice(gDevice, 0);
    return gRate;
}

int SdlAudioQueuedFrames() {
    const std::lock_guard<std::mutex> hold(gQueue.lock);
    return static_cast<int>(gQueue.count / kChannels);
}

void SdlAudioPush(const int16_t* frames, int count) {
    if (gDevice == 0 || count <= 0) return;
    const std::lock_guard<std::mutex> hold(gQueue.lock);
    const size_t capacity = gQueue.samples.size();
    const size_t room = (capacity - gQueue.count) / kChannels;
    const size_t taken = std::min(static_cast<size_t>(count), room) * kChannels;
    size_t write = (gQueue.read + gQueue.count) % capacity;
    for (size_t i = 0; i < taken; ++i) {
        gQueue.samples[write] = frames[i];
        if (++write == capacity) write = 0;
    }
    gQueue.count += taken;
    gQueue.fed = true;
}

void SdlAudioClose() {
    if (gDevice == 0) return;
    SDL_CloseAudioDevice(gDevice);  // SDL's thread has stopped when this returns
    gDevice = 0;
    gRate = 0;
    {
        const std::lock_guard<std::mutex> hold(gQueue.lock);
        gQueue.Reset(0);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SdlAudioRate() { return gRate; }

uint64_t SdlAudioUnderruns() {
    const std::lock_guard<std::mutex> hold(gQueue.lock);
    return gQueue.underruns;
}

bool SdlAudioLost() { return gDevice != 0 && SDL_GetAudioDeviceStatus(gDevice) == SDL_AUDIO_STOPPED; }

}  // namespace kstx
