// Four-channel sound synthesis and the wave output it feeds.
//
// The frame loop calls GenerateSound after every short processor chunk. Each call
// advances the channels by the chunk's time, mixes them and averages the mix into
// 22050 Hz output frames; full 2048-byte blocks go to the host's wave output. The
// generator waits while three blocks are queued, so the device paces emulation; a
// device that stops taking blocks switches sound off.
#include "sound.h"

#include <algorithm>

#include "host.h"
#include "soundstate.h"

namespace kstx {

SoundState Sound;

const uint8_t DutyTable[4][8] = {
    {1, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 0, 0, 0, 0, 0, 0},
    {1, 1, 1, 1, 0, 0, 0, 0},
    {1, 1, 1, 1, 1, 1, 0, 0},
};

// round(volume x 127 / 15)
const uint8_t AmpTable[16] = {0, 8, 17, 25, 34, 42, 51, 59, 68, 76, 85, 93, 102, 110, 119, 127};

// 1048576 / d for the noise divisor codes d = 1, 2, 4, 6, 8, 10, 12, 14.
const int32_t NoiseBase[8] = {0x100000, 0x80000, 0x40000, 0x2AAAA,
                              0x20000,  0x19999, 0x15555, 0x12492};

namespace {

constexpr int kSweepTick = 0x10000;     // 128 Hz
constexpr int kEnvelopeTick = 0x20000;  // 64 Hz
constexpr int kLengthTick = 0x8000;     // 256 Hz

// Per channel 1-4: the registers that hold its length, volume envelope and control.
constexpr uint16_t kLengthReg[4] = {kNR11, kNR21, kNR31, kNR41};
constexpr uint16_t kEnvelopeReg[4] = {kNR12, kNR22, 0, kNR42};
constexpr uint16_t kControlReg[4] = {kNR14, kNR24, kNR34, kNR44};
constexpr uint16_t kFreqLowReg[3] = {kNR13, kNR23, kNR33};

// The wave output: the block being filled and the frame being averaged.
struct OutputState {
    uint8_t Block[kSoundBlockBytes];
    int Position;
    int SampleClock;
    int LeftSum;
    int RightSum;
};
OutputState Out;

void PickUpRegisters() {
    for (int ch = 0; ch < 3; ++ch)
        Sound.ChFreq[ch] = ((Io(kControlReg[ch]) & 7) << 8) | Io(kFreqLowReg[ch]);

    const uint8_t nr43 = Io(kNR43);
    Sound.NoisePeriod = kUnitsPerSecond / (NoiseBase[nr43 & 7] >> ((nr43 >> 4) + 1));

    Sound.ChOn[2] = (Io(kNR30) & kNr30DacOn) ? 1 : 0;
    for (int ch : {0, 1, 3}) Sound.ChVolume[ch] = Io(kEnvelopeReg[ch]) >> 4;

    for (int ch = 0; ch < 4; ++ch) {
        uint8_t& control = Io(kControlReg[ch]);
        if (!(control & kNrx4Trigger)) continue;
        control &= ~kNrx4Trigger;
        if (ch == 2) {
            // The wave channel's length is kept in 256 Hz ticks at 128 per register step;
            // its on-flag follows NR30 alone.
            Sound.ChLength[2] = (256 - Io(kNR31)) * 128;
            Sound.ChPhase[2] = 0;
            continue;
        }
        Sound.ChLength[ch] = 64 - (Io(kLengthReg[ch]) & 0x3F);
        if (ch == 3)
            Sound.NoiseLfsr = 0x7FFF;  // each noise note starts the same sequence
        else
            Sound.ChPhase[ch] = 0;
        Sound.ChOn[ch] = 1;
    }
}

void ClockSweep(int units) {
    const uint8_t nr10 = Io(kNR10);
    const int sweepTime = (nr10 >> 4) & 7;
    if (!Sound.ChOn[0] || sweepTime == 0) return;
    for (Sound.SweepClock += units; Sound.SweepClock >= kSweepTick; Sound.SweepClock -= kSweepTick) {
        if (++Sound.SweepStep < sweepTime) continue;
        Sound.SweepStep = 0;
        const int change = Sound.ChFreq[0] >> (nr10 & 7);
        if (nr10 & kNr10SweepDown) {
            Sound.ChFreq[0] = std::max(Sound.ChFreq[0] - change, 0);
        } else if (Sound.ChFreq[0] + change > 0x7FF) {
            Sound.ChFreq[0] = 0x7FF;
            Sound.ChOn[0] = 0;
        } else {
            Sound.ChFreq[0] += change;
        }
    }
}

void ClockEnvelopes(int units) {
    for (Sound.EnvelopeClock += units; Sound.EnvelopeClock >= kEnvelopeTick;
         Sound.EnvelopeClock -= kEnvelopeTick) {
        for (int ch : {0, 1, 3}) {
            uint8_t& nrx2 = Io(kEnvelopeReg[ch]);
            const int period = nrx2 & 7;
            if (!Sound.ChOn[ch] || period == 0) continue;
            if (++Sound.EnvStep[ch] < period) continue;
            Sound.EnvStep[ch] = 0;
            int& volume = Sound.ChVolume[ch];
            volume = (nrx2 & kNrx2EnvelopeUp) ? std::min(volume + 1, 15) : std::max(volume - 1, 0);
            // The register pick-up reloads the volume from here, so a running
            // envelope carries on from its current step.
            nrx2 = static_cast<uint8_t>((nrx2 & 0x0F) | (volume << 4));
        }
    }
}

void ClockLengths(int units) {
    for (Sound.LengthClock += units; Sound.LengthClock >= kLengthTick;
         Sound.LengthClock -= kLengthTick) {
        for (int ch = 0; ch < 4; ++ch) {
            if (!Sound.ChOn[ch]) continue;
            if (--Sound.ChLength[ch] > 0 || !(Io(kControlReg[ch]) & kNrx4LengthEnable)) continue;
            Sound.ChOn[ch] = 0;
            if (ch == 2) Io(kNR30) &= ~kNr30DacOn;  // or the next pick-up would turn it on again
        }
    }
}

void WriteBackSweptFrequency() {
    Io(kNR13) = static_cast<uint8_t>(Sound.ChFreq[0] & 0xFF);
    Io(kNR14) = static_cast<uint8_t>((Io(kNR14) & ~7) | (Sound.ChFreq[0] >> 8));
}

void AdvanceWaveforms(int units) {
    Sound.PhaseClock += units;
    if (Sound.PhaseClock < 4) return;
    const int steps = Sound.PhaseClock >> 2;
    Sound.PhaseClock &= 3;
    for (int ch = 0; ch < 3; ++ch) {
        if (!Sound.ChOn[ch]) continue;
        // A square wave repeats every 16 steps of its divider, the wave pattern every 32.
        const int period = (2048 - Sound.ChFreq[ch]) * (ch == 2 ? 32 : 16);
        Sound.ChPhase[ch] += steps;
        while (Sound.ChPhase[ch] >= period) Sound.ChPhase[ch] -= period;
    }
}

int WaveLevel(int sample) {
    switch ((Io(kNR32) >> 5) & 3) {
        case 0: return 8;  // muted: the middle level, adding nothing to the mix
        case 1: return sample;
        case 2: return (sample >> 1) | 8;
        default: return (sample >> 2) | 12;
    }
}

// One step of the 15-bit noise register; the bit shifted out is the new level.
int NextNoiseBit() {
    const uint32_t feedback = (Sound.NoiseLfsr ^ (Sound.NoiseLfsr >> 1)) & 1;
    const int bit = Sound.NoiseLfsr & 1;
    Sound.NoiseLfsr = (Sound.NoiseLfsr >> 1) | (feedback << 14);
    return bit;
}

void UpdateLevels(int units) {
    for (int ch = 0; ch < 2; ++ch) {
        if (!Sound.ChOn[ch]) continue;
        const int duty = Io(kLengthReg[ch]) >> 6;
        const int step = std::min((Sound.ChPhase[ch] / (2048 - Sound.ChFreq[ch])) >> 1, 7);
        Sound.ChLevel[ch] = DutyTable[duty][step];
    }
    if (Sound.ChOn[2]) {
        const int index = std::min(Sound.ChPhase[2] / (2048 - Sound.ChFreq[2]), 31);
        const uint8_t pair = Io(kWaveRam + (index >> 1));
        Sound.ChLevel[2] = WaveLevel((index & 1) ? (pair & 0x0F) : (pair >> 4));
    }
    if (Sound.ChOn[3]) {
        Sound.NoiseClock += units;
        // At most one new noise bit per call, however long the call.
        if (Sound.NoiseClock >= Sound.NoisePeriod) {
            Sound.NoiseClock %= Sound.NoisePeriod;
            Sound.ChLevel[3] = NextNoiseBit();
        }
    }
}

// A channel's signed contribution to the mix. Stopped channels keep their last level.
int ChannelOutput(int ch) {
    if (ch == 2) return Sound.ChLevel[2] * 16 - 128;
    const int amplitude = AmpTable[Sound.ChVolume[ch]];
    return Sound.ChLevel[ch] ? amplitude : -amplitude;
}

int ToUnsigned8(int sum) { return std::clamp(sum >> 2, -128, 127) + 128; }

void MixAndOutput(int units) {
    const uint8_t nr51 = Io(kNR51);
    int right = 0, left = 0;
    for (int ch = 0; ch < 4; ++ch) {
        const int level = ChannelOutput(ch);
        if (nr51 & (0x01 << ch)) right += level;
        if (nr51 & (0x10 << ch)) left += level;
    }
    AddSamples(ToUnsigned8(left), ToUnsigned8(right), units);
}

// Blocks that may still be queued. The host's device keeps the count of queued
// blocks itself (and does its own locking against its playback thread), so the
// core only asks.
int FreeBlocks() { return kMaxQueuedBlocks - CurrentHost().AudioQueuedBlocks(); }

// A device that has taken no block for this long has stopped (an unplugged headset,
// a suspended sound server): sound goes off rather than holding emulation or the
// exit for ever. A block lasts 46 ms.
constexpr uint32_t kDeviceStallMs = 2000;

// Sleeps in `stepMs` steps until at least `wanted` blocks are free; false when the
// device stalled instead.
bool WaitForFreeBlocks(int wanted, int stepMs) {
    Host& host = CurrentHost();
    const uint32_t start = host.TickCount();
    while (FreeBlocks() < wanted) {
        if (host.TickCount() - start >= kDeviceStallMs) return false;
        host.SleepMs(stepMs);
    }
    return true;
}

void ReportError(const char* text) {
    CurrentHost().MessageBox(MsgOwner::None, "Error", text, MsgIcon::Error);
}

void SwitchSoundOff() {
    CurrentHost().AudioClose();
    Machine.SoundEnabled = 0;  // the partly filled block is dropped
}

void SwitchOffStalledSound() {
    SwitchSoundOff();
    ReportError("The audio device stopped playing: sound is switched off");
}

// Waiting here while three blocks are queued is what paces emulation to the device.
void SubmitBlock() {
    Out.Position = 0;
    if (!WaitForFreeBlocks(1, 3)) {
        SwitchOffStalledSound();
        return;
    }
    CurrentHost().AudioSubmit(Out.Block, kSoundBlockBytes);
}

void Accumulate(int left, int right, int units) {
    Out.LeftSum += left * units;
    Out.RightSum += right * units;
    Out.SampleClock += units;
    if (Out.SampleClock < kUnitsPerSample) return;
    Out.Block[Out.Position++] = static_cast<uint8_t>(Out.LeftSum / kUnitsPerSample);
    Out.Block[Out.Position++] = static_cast<uint8_t>(Out.RightSum / kUnitsPerSample);
    Out.LeftSum = Out.RightSum = Out.SampleClock = 0;
    if (Out.Position == kSoundBlockBytes) SubmitBlock();
}

}  // namespace

void AddSamples(int left, int right, int units) {
    while (Out.SampleClock + units > kUnitsPerSample) {
        const int n = kUnitsPerSample - Out.SampleClock;
        Accumulate(left, right, n);
        units -= n;
    }
    Accumulate(left, right, units);
}

void GenerateSound(int halfClocks) {
    if (!Machine.SoundEnabled || !Machine.SpeedRestrict) return;
    if (Machine.SoundRegsChanged) {
        Machine.SoundRegsChanged = 0;
        PickUpRegisters();
    }
    ClockSweep(halfClocks);
    ClockEnvelopes(halfClocks);
    ClockLengths(halfClocks);
    WriteBackSweptFrequency();
    AdvanceWaveforms(halfClocks);
    UpdateLevels(halfClocks);
    MixAndOutput(halfClocks);
}

void OpenSound() {
    if (Machine.SoundEnabled) return;
    Host& host = CurrentHost();
    if (host.AudioDeviceCount() <= 0) {
        ReportError("No audio devices present");
        return;
    }
    Out = OutputState{};
    if (!host.AudioOpen()) {
        ReportError("Could not open audio device");
        return;
    }
    Machine.SoundEnabled = 1;
}

void CloseSound(bool atExit) {
    if (!Machine.SoundEnabled) return;
    // Let the queued sound play out, down to the last block, before the device goes.
    if (WaitForFreeBlocks(kMaxQueuedBlocks - 1, 50) || atExit)
        SwitchSoundOff();
    else
        SwitchOffStalledSound();
}

uint8_t SoundChannelOnFlags() {
    uint8_t flags = 0;
    for (int ch = 0; ch < 4; ++ch) flags |= static_cast<uint8_t>(Sound.ChOn[ch] << ch);
    return flags;
}

void SilenceSoundChannels() {
    for (int32_t& on : Sound.ChOn) on = 0;
}

}  // namespace kstx
