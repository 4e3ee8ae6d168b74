// Four-channel sound synthesis and the wave output it feeds.
#pragma once

#include <cstdint>

namespace kstx {

// Advances the generator by `halfClocks` half clocks of normal speed (1/8,388,608 s).
void GenerateSound(int halfClocks);

// Opens the wave output (does nothing when it is open); a failure is reported
// once through the host and leaves sound off.
void OpenSound();
// Lets the queued blocks play, then closes the wave output. A device that stopped
// playing is closed at once, with a message unless the program is leaving (a box
// then would only hold up the exit).
void CloseSound(bool atExit = false);

// NR52 bits 0-3: which channels are sounding.
uint8_t SoundChannelOnFlags();
// Marks all four channels silent (reset, or NR52 bit 7 cleared).
void SilenceSoundChannels();

}  // namespace kstx
