// Four-channel sound synthesis and the wave output it feeds.
#pragma once

#include <cstdint>

namespace kstx {

// Advances the generator by `halfClocks` half clocks of normal speed (1/8,388,608 s).
void GenerateSound(int halfClocks);

// Opens the wave output (does nothing when it is open); a failure is reported
// once through the host and leaves sound off.
void OpenSound();
void CloseSound();

// NR52 bits 0-3: which channels are sounding.
uint8_t SoundChannelOnFlags();
// Marks all four channels silent (reset, or NR52 bit 7 cleared).
void SilenceSoundChannels();

}  // namespace kstx
