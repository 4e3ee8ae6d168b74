// Four-channel sound synthesis and the wave output it feeds.
#pragma once

#include <cstdint>

#include "hardware.h"

namespace kstx {

// Advances the sound unit by `halfClocks` half clocks of normal speed (1/8,388,608 s):
// its lengths, sweep and envelopes always, its waveforms and output only while sound
// is open and emulation runs at restricted speed.
void GenerateSound(int halfClocks);
// Advances the sound unit to the clock of the register access in progress, so that the
// access acts at its own moment, not at the end of the chunk it falls in.
void CatchUpSound();
// Advances the sound unit to the machine's clock: at the end of each chunk of a run.
void GenerateSoundToNow();
// The generator's own clock set to the machine's, which it has caught up with: after a
// reset or a state image taken back.
void SyncSoundClock();
// Makes the generator work out afresh how long the sound unit goes on unchanged: the
// machine may have been changed from outside since it last ran (a state image taken
// back between runs).
void ForgetSteadySpan();
// The half clocks the generator still needs to complete the block it is filling: the
// point where it may next wait for room on the device.
int HalfClocksToNextSoundBlock();

// Opens the wave output (does nothing when it is open); a failure is reported
// once through the host and leaves sound off.
void OpenSound();
// Lets the queued blocks play, then closes the wave output. A device that stopped
// playing is closed at once, with a message unless the program is leaving (a box
// then would only hold up the exit).
void CloseSound(bool atExit = false);

// The processor's reads and writes of FF10-FF3F: the sound registers and wave RAM.
constexpr bool IsSoundRegister(uint16_t a) { return a >= kNR10 && a < kWaveRam + 16; }
uint8_t SoundRegisterRead(uint16_t a);
void SoundRegisterWrite(uint16_t a, uint8_t v);

// NR52 bits 0-3: which channels are sounding.
uint8_t SoundChannelOnFlags();
// The sound unit at power-on, after the register page has its power-on values: every
// channel stopped and silent.
void ResetSound();

}  // namespace kstx
