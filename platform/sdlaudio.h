// The audio stream on SDL2: signed 16-bit stereo at 48 kHz or the device's own rate,
// a device period of at most 512 frames, fed from a queue of our own.
#pragma once

#include <cstdint>

namespace kstx {

// Number of playback devices (0: "No audio devices present").
int SdlAudioDeviceCount();
// Opens the default device and returns its rate; 0: "Could not open audio device".
int SdlAudioOpen();
// Frames pushed and not yet played.
int SdlAudioQueuedFrames();
// Queues interleaved frames; what does not fit the queue (a quarter of a second) is
// dropped.
void SdlAudioPush(const int16_t* frames, int count);
void SdlAudioClose();

// The figures of the stream: the rate it plays at, and the times since it opened that
// the device wanted frames and the queue had run dry.
int SdlAudioRate();
uint64_t SdlAudioUnderruns();
// True when the device stopped playing on its own (unplugged, or the sound server went
// away): it is worth closing and opening again.
bool SdlAudioLost();

}  // namespace kstx
