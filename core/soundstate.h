// The sound generator's working state beside the register bytes in the I/O page,
// and the pieces of the generator that tests drive directly.
#pragma once

#include <cstdint>

#include "machine.h"

namespace kstx {

// Time is counted in units of one half clock of the normal-speed processor.
constexpr int kUnitsPerSecond = 8388608;

// Arrays are indexed 0-3 for channels 1-4; a field that a channel does not use stays 0.
// The register bytes stay in the I/O page; what the console keeps inside the channels
// (volume, length, the sweep's frequency, each channel's position in its waveform)
// lives here, so that a register reads back what the game wrote.
struct SoundState {
    int32_t ChOn[4];      // on-flags, read back through NR52 bits 0-3
    int32_t ChFreq[4];    // 11-bit frequency of channels 1-3
    int32_t ChVolume[4];  // 0-15, channels 1, 2, 4: NRx2's at a trigger, then the envelope's
    int32_t ChLength[4];  // 256 Hz ticks left while NRx4 bit 6 is set; 0 once run out
    // Units until the channel takes its next step (a duty step, the next wave sample,
    // a noise bit), and where it is: the duty step 0-7 of channels 1-2, the sample 0-31 of
    // channel 3.
    int32_t ChTimer[4];
    int32_t ChIndex[4];
    // The level the channel puts out: 0 or 1 for channels 1, 2, 4; the 4-bit sample
    // channel 3 last read.
    int32_t ChLevel[4];
    int32_t EnvStep[4];   // envelope ticks left until the next volume step, channels 1, 2, 4
    int32_t SweepStep;    // sweep ticks left until the next calculation
    int32_t SweepFreq;    // channel 1's frequency as the sweep has kept it since the trigger
    int32_t SweepOn;      // the trigger found a sweep time or shift
    int32_t SweepNegated; // a subtraction was calculated since the trigger
    int32_t FrameStep;    // 256 Hz ticks 0-3: lengths on each, the sweep on 1 and 3, envelopes on 3
    int32_t NoisePeriod;  // units between noise bits; 0 when NR43's shift stops them
    uint32_t NoiseLfsr = 0x7FFF;  // 15-bit shift register giving the noise bits
    // The cartridge was made for the monochrome console, whose sound unit keeps its
    // length counters, and takes writes of them, while it is switched off.
    int32_t MonochromeUnit;
    // Units since the frame sequencer's last tick; it runs freely and is never reset
    // (switching sound on only moves it on to its next 512 Hz step).
    int32_t LengthClock;
};

#pragma GCC visibility push(hidden)  // as the machine's records (machine.h)
extern SoundState Sound;

extern const uint8_t DutyTable[4][8];
extern const uint8_t AmpTable[16];
#pragma GCC visibility pop

// The units between noise bits for NR43: 0 for shifts 14 and 15, which stop them.
int NoisePeriodOf(uint8_t nr43);

// The mix (left, right) of the four channels as they stand now, as the output hears it:
// NR51's routing, and NR50's volume of each side.
struct MixPair {
    int left, right;
};
MixPair MixNow();

}  // namespace kstx
