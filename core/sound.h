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

// Opens the audio stream (does nothing when it is open); a failure is reported through
// the host and leaves sound off.
void OpenSound();
// Hands the last samples to the stream and closes it.
void CloseSound();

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
