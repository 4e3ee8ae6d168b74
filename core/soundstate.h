// The sound generator's working state beside the register bytes in the I/O page,
// and the pieces of the generator that tests drive directly.
#pragma once

#include <cstdint>

#include "machine.h"

namespace kstx {

// Time is counted in units of one half clock of the normal-speed processor.
constexpr int kUnitsPerSecond = 8388608;
constexpr int kUnitsPerSample = 380;  // 8388608 / 22050, rounded down
constexpr int kSoundBlockBytes = 2048;  // 1024 frames of unsigned 8-bit left, right
constexpr int kMaxQueuedBlocks = 3;
// The longest the generator waits for a full queue before it looks again. The device
// ends a wait as it takes a block (46 ms apart), so a step longer than a block wakes the
// generator once per block; the step only spaces the looks for a stalled device.
constexpr int kQueueWaitStepMs = 100;

// Arrays are indexed 0-3 for channels 1-4; a field that a channel does not use stays 0.
// The register bytes stay in the I/O page; what the console keeps inside the channels
// (volume, length, the sweep's frequency) lives here, so that a register reads back
// what the game wrote.
struct SoundState {
    int32_t ChOn[4];      // on-flags, read back through NR52 bits 0-3
    int32_t ChFreq[4];    // 11-bit frequency of channels 1-3
    int32_t ChVolume[4];  // 0-15, channels 1, 2, 4: NRx2's at a trigger, then the envelope's
    int32_t ChLength[4];  // 256 Hz ticks left while NRx4 bit 6 is set; 0 once run out
    int32_t ChPhase[4];   // waveform position in steps of 4 units, channels 1-3
    // Last output level: 0 or 1 for channels 1, 2, 4; 0-15 for channel 3, whose middle
    // level 8 adds nothing to the mix.
    int32_t ChLevel[4] = {0, 0, 8, 0};
    int32_t EnvStep[4];   // envelope ticks left until the next volume step, channels 1, 2, 4
    int32_t SweepStep;    // sweep ticks left until the next calculation
    int32_t SweepFreq;    // channel 1's frequency as the sweep has kept it since the trigger
    int32_t SweepOn;      // the trigger found a sweep time or shift
    int32_t SweepNegated; // a subtraction was calculated since the trigger
    int32_t FrameStep;    // 256 Hz ticks 0-3: lengths on each, the sweep on 1 and 3, envelopes on 3
    int32_t NoisePeriod;  // units between noise level changes
    uint32_t NoiseLfsr = 0x7FFF;  // 15-bit shift register giving the noise bits
    // The cartridge was made for the monochrome console, whose sound unit keeps its
    // length counters, and takes writes of them, while it is switched off.
    int32_t MonochromeUnit;
    // Time accumulators in units; they run freely and are never reset (switching sound on
    // only moves the length clock on to its next 512 Hz step).
    int32_t LengthClock;
    int32_t PhaseClock;
    int32_t NoiseClock;
};

#pragma GCC visibility push(hidden)  // as the machine's records (machine.h)
extern SoundState Sound;

extern const uint8_t DutyTable[4][8];
extern const uint8_t AmpTable[16];
extern const int32_t NoiseBase[8];
#pragma GCC visibility pop

// phase / (2048 - frequency), the whole periods of a channel's divider in its waveform
// position, without a division in the generator's per-call path: for phases
// 0-65535 and frequencies 0-2047.
int DividerPeriods(int phase, int frequency);

// Feeds a mixed level pair (0-255 each) lasting `units` into the output frames.
void AddSamples(int left, int right, int units);

}  // namespace kstx
