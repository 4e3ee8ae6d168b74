// The wave output on SDL2 audio: 22050 Hz, unsigned 8-bit stereo.
#pragma once

#include <cstdint>

namespace kstx {

// Number of playback devices (0: "No audio devices present").
int SdlAudioDeviceCount();
// Opens the default device; false: "Could not open audio device".
bool SdlAudioOpen();
// Blocks of 2048 bytes submitted and not yet played.
int SdlAudioQueuedBlocks();
// Waits until at most `blocks` blocks are queued, `ms` at the longest.
void SdlAudioWait(int blocks, int ms);
void SdlAudioSubmit(const uint8_t* data, int bytes);
void SdlAudioClose();

}  // namespace kstx
