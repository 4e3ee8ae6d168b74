// Four-channel sound synthesis and the wave output it feeds.
//
// The frame loop calls GenerateSound after every short processor chunk. Each call
// advances the channels by the chunk's time, mixes them and averages the mix into
// 22050 Hz output frames; full 2048-byte blocks go to the host's wave output. The
// generator waits while three blocks are queued, so the device paces emulation; a
// device that stops taking blocks switches sound off.
#include "sound.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host.h"
#include "scheduler.h"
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

constexpr int kLengthTick = 0x8000;  // 256 Hz
constexpr int kWaveMiddleLevel = 8;  // the wave channel's level that adds nothing to the mix

// Per channel 1-4: the registers that hold its length, volume envelope and control,
// and the longest length it can be given.
constexpr uint16_t kLengthReg[4] = {kNR11, kNR21, kNR31, kNR41};
constexpr uint16_t kEnvelopeReg[4] = {kNR12, kNR22, 0, kNR42};
constexpr uint16_t kControlReg[4] = {kNR14, kNR24, kNR34, kNR44};
constexpr uint16_t kFreqLowReg[3] = {kNR13, kNR23, kNR33};
constexpr int kMaxLength[4] = {64, 64, 256, 64};

// What a read of FF10-FF2F sets beyond the stored byte: write-only and unused bits read
// as 1. NR52 adds the channels' on-flags to its own bits.
constexpr uint8_t kReadMask[0x20] = {
    0x80, 0x3F, 0x00, 0xFF, 0xBF,                     // NR10-NR14
    0xFF, 0x3F, 0x00, 0xFF, 0xBF,                     // unused, NR21-NR24
    0x7F, 0xFF, 0x9F, 0xFF, 0xBF,                     // NR30-NR34
    0xFF, 0xFF, 0x00, 0x00, 0xBF,                     // unused, NR41-NR44
    0x00, 0x00, 0x70,                                 // NR50-NR52
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // unused
};

// The header byte whose bit 7 says the cartridge was made for the colour console.
constexpr size_t kHeaderColourFlag = 0x143;

// Everything the mix is made of: the channels' levels and volumes, NR50 and NR51.
struct MixInputs {
    int32_t levels[4];
    int32_t volumes[4];
    uint8_t registers[2];  // NR50, NR51

    // Whether the present inputs differ from those held.
    bool Differ() const {
        static_assert(kNR51 == kNR50 + 1);
        return std::memcmp(levels, Sound.ChLevel, sizeof levels) != 0 ||
               std::memcmp(volumes, Sound.ChVolume, sizeof volumes) != 0 ||
               std::memcmp(registers, &Io(kNR50), sizeof registers) != 0;
    }
    void Take() {
        std::memcpy(levels, Sound.ChLevel, sizeof levels);
        std::memcpy(volumes, Sound.ChVolume, sizeof volumes);
        std::memcpy(registers, &Io(kNR50), sizeof registers);
    }
};

// The wave output: the block being filled and the frame being averaged.
struct OutputState {
    uint8_t Block[kSoundBlockBytes];
    int Position;
    int SampleClock;
    int LeftSum;
    int RightSum;
    // The last mix and what it was made of.
    bool MixMade;
    MixInputs MixedFrom;
    int Left8;
    int Right8;
    // Units from the last full step within which nothing in the sound unit changes
    // but its clocks and phases (see SteadyUnits); 0 when unknown.
    int SteadyUnits;
};
OutputState Out;

// The machine clock the sound unit has been generated up to.
uint64_t gGeneratedTo = 0;

void GenerateSoundTo(uint64_t clock) {
    const uint64_t clocks = clock - gGeneratedTo;
    gGeneratedTo = clock;
    // The generator counts half clocks of normal speed.
    if (clocks != 0) GenerateSound(static_cast<int>(clocks) * (3 - Machine.SpeedFactor));
}

bool SoundOn() { return Io(kNR52) & kNr52SoundOn; }

bool DacOn(int ch) {
    return ch == 2 ? (Io(kNR30) & kNr30DacOn) != 0 : (Io(kEnvelopeReg[ch]) & kNrx2DacOn) != 0;
}

int RegisterFrequency(int ch) {
    return ((Io(kControlReg[ch]) & kNrx4FreqHigh) << 8) | Io(kFreqLowReg[ch]);
}

// A channel whose DAC is off stops and adds nothing to the mix.
void SilenceChannel(int ch) {
    Sound.ChOn[ch] = 0;
    if (ch == 2)
        Sound.ChLevel[2] = kWaveMiddleLevel;
    else
        Sound.ChVolume[ch] = 0;
}

void StopAllChannels(bool clearLengths) {
    for (int ch = 0; ch < 4; ++ch) {
        SilenceChannel(ch);
        if (clearLengths) Sound.ChLength[ch] = 0;
    }
    Sound.SweepOn = Sound.SweepNegated = 0;
}

// Register values the generator keeps in its own form; picked up once per call.
void PickUpRegisters() {
    for (int ch = 0; ch < 3; ++ch) Sound.ChFreq[ch] = RegisterFrequency(ch);
    const uint8_t nr43 = Io(kNR43);
    Sound.NoisePeriod = kUnitsPerSecond / (NoiseBase[nr43 & 7] >> ((nr43 >> 4) + 1));
}

// The sweep's next frequency; above 0x7FF, which only an addition reaches, it stops
// channel 1 whether or not the frequency is then taken.
int SweepCalculation() {
    const uint8_t nr10 = Io(kNR10);
    const int change = Sound.SweepFreq >> (nr10 & kNr10SweepShift);
    if (nr10 & kNr10SweepDown) {
        Sound.SweepNegated = 1;
        return Sound.SweepFreq - change;
    }
    const int freq = Sound.SweepFreq + change;
    if (freq > 0x7FF) Sound.ChOn[0] = 0;
    return freq;
}

// The sweep timer counts time 0 as 8, although time 0 never changes the frequency.
int SweepTicks() {
    const int time = (Io(kNR10) & kNr10SweepTime) >> 4;
    return time ? time : 8;
}

void StartSweep() {
    const uint8_t nr10 = Io(kNR10);
    Sound.SweepFreq = RegisterFrequency(0);
    Sound.SweepStep = SweepTicks();
    Sound.SweepOn = (nr10 & (kNr10SweepTime | kNr10SweepShift)) != 0;
    Sound.SweepNegated = 0;
    if (nr10 & kNr10SweepShift) SweepCalculation();  // the overflow check alone
}

void ClockSweep() {
    if (!Sound.ChOn[0] || --Sound.SweepStep > 0) return;
    Sound.SweepStep = SweepTicks();
    const uint8_t nr10 = Io(kNR10);
    if (!Sound.SweepOn || !(nr10 & kNr10SweepTime)) return;
    const int freq = SweepCalculation();
    // Shift 0 keeps the frequency; the overflow check above still applies.
    if (freq > 0x7FF || !(nr10 & kNr10SweepShift)) return;
    Sound.SweepFreq = Sound.ChFreq[0] = freq;
    Io(kNR13) = static_cast<uint8_t>(freq & 0xFF);
    Io(kNR14) = static_cast<uint8_t>((Io(kNR14) & ~kNrx4FreqHigh) | (freq >> 8));
    SweepCalculation();  // the next step is checked at once
}

void ClockEnvelopes() {
    for (int ch : {0, 1, 3}) {
        const uint8_t nrx2 = Io(kEnvelopeReg[ch]);
        const int period = nrx2 & kNrx2EnvelopePeriod;
        if (!Sound.ChOn[ch] || period == 0 || --Sound.EnvStep[ch] > 0) continue;
        Sound.EnvStep[ch] = period;
        int& volume = Sound.ChVolume[ch];
        volume = (nrx2 & kNrx2EnvelopeUp) ? std::min(volume + 1, 15) : std::max(volume - 1, 0);
    }
}

// A length counts down while its NRx4 bit 6 is set, whether or not the channel plays;
// running out stops the channel.
void ClockLengths() {
    for (int ch = 0; ch < 4; ++ch) {
        if (Sound.ChLength[ch] == 0 || !(Io(kControlReg[ch]) & kNrx4LengthEnable)) continue;
        if (--Sound.ChLength[ch] == 0) Sound.ChOn[ch] = 0;
    }
}

// The console's frame sequencer at 256 Hz ticks: lengths on every tick, the sweep on
// every second, envelopes on every fourth. It rests while sound is switched off.
void ClockFrameSequencer(int units) {
    for (Sound.LengthClock += units; Sound.LengthClock >= kLengthTick;
         Sound.LengthClock -= kLengthTick) {
        if (!SoundOn()) continue;
        const int step = Sound.FrameStep;
        Sound.FrameStep = (step + 1) & 3;
        ClockLengths();
        if (step & 1) ClockSweep();
        if (step == 3) ClockEnvelopes();
    }
}

// Until half a tick has passed since the last length tick, the next one is far away.
bool InFirstHalfOfLengthTick() { return Sound.LengthClock < kLengthTick / 2; }

void LoadLength(int ch, uint8_t v) {
    Sound.ChLength[ch] = kMaxLength[ch] - (ch == 2 ? v : (v & 0x3F));
}

void Trigger(int ch, bool lengthClockedEarly) {
    if (Sound.ChLength[ch] == 0) Sound.ChLength[ch] = kMaxLength[ch] - (lengthClockedEarly ? 1 : 0);
    Sound.ChOn[ch] = DacOn(ch);
    if (ch == 2) {
        Sound.ChPhase[2] = 0;
        return;
    }
    const uint8_t nrx2 = Io(kEnvelopeReg[ch]);
    Sound.ChVolume[ch] = nrx2 >> 4;
    Sound.EnvStep[ch] = nrx2 & kNrx2EnvelopePeriod;
    if (ch == 3) {
        Sound.NoiseLfsr = 0x7FFF;  // each noise note starts the same sequence
        return;
    }
    Sound.ChPhase[ch] = 0;
    if (ch == 0) StartSweep();
}

// NRx4: the length enable first, then the trigger, in the console's order. Enabling
// the length in the first half of a tick clocks it once at once, and a trigger that
// reloads an empty length then starts one short.
void WriteControl(int ch, uint8_t before, uint8_t v) {
    const bool early = InFirstHalfOfLengthTick() && (v & kNrx4LengthEnable);
    if (early && !(before & kNrx4LengthEnable) && Sound.ChLength[ch] > 0) {
        if (--Sound.ChLength[ch] == 0) Sound.ChOn[ch] = 0;
    }
    if (v & kNrx4Trigger) Trigger(ch, early);
}

void WritePower(uint8_t v) {
    const bool wasOn = SoundOn();
    Io(kNR52) = v & kNr52SoundOn;
    if (wasOn && !SoundOn()) {
        // Registers NR10-NR51 clear; wave RAM stays.
        for (uint16_t a = kNR10; a < kNR52; ++a) Io(a) = 0;
        StopAllChannels(!Sound.MonochromeUnit);
        Machine.SoundRegsChanged = 1;
    } else if (!wasOn && SoundOn()) {
        // The frame sequencer starts again with a length tick, at the next 512 Hz step.
        Sound.FrameStep = 0;
        if (InFirstHalfOfLengthTick()) Sound.LengthClock += kLengthTick / 2;
    }
}

int WaveLevel(int sample) {
    switch ((Io(kNR32) >> 5) & 3) {
        case 0: return kWaveMiddleLevel;  // muted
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

// The waveform steps (of 4 units) that `units` more complete; the units short of a
// whole step stay in the phase clock.
int PhaseSteps(int units) {
    Sound.PhaseClock += units;
    const int steps = Sound.PhaseClock >> 2;
    Sound.PhaseClock &= 3;
    return steps;
}

// The divider periods each of channels 1-3 has run into its waveform, as the last
// full step left it (while it plays): the step reads its level there, and the span
// after the step is measured from there.
int gPeriodsIntoWaveform[3];

// Moves channels 1-3 on by `units` along their waveforms and reads each playing
// channel's level there, one channel at a time: true when a level changed.
bool StepWaveforms(int units) {
    const int steps = PhaseSteps(units);
    // A square wave repeats every 16 steps of its divider, the wave pattern every 32.
    // A call too short for a step leaves the phases as they are.
    const auto advance = [steps](int ch, int stepsPerPeriod) {
        if (steps != 0) {
            const int period = (2048 - Sound.ChFreq[ch]) * stepsPerPeriod;
            int phase = Sound.ChPhase[ch] + steps;
            while (phase >= period) phase -= period;
            Sound.ChPhase[ch] = phase;
        }
        return gPeriodsIntoWaveform[ch] = DividerPeriods(Sound.ChPhase[ch], Sound.ChFreq[ch]);
    };
    bool changed = false;
    const auto setLevel = [&changed](int ch, int level) {
        changed |= Sound.ChLevel[ch] != level;
        Sound.ChLevel[ch] = level;
    };
    for (int ch = 0; ch < 2; ++ch) {
        if (!Sound.ChOn[ch]) continue;
        const int duty = Io(kLengthReg[ch]) >> 6;
        setLevel(ch, DutyTable[duty][std::min(advance(ch, 16) >> 1, 7)]);
    }
    if (Sound.ChOn[2]) {
        const int index = std::min(advance(2, 32), 31);
        const uint8_t pair = Io(kWaveRam + (index >> 1));
        setLevel(2, WaveLevel((index & 1) ? (pair & 0x0F) : (pair >> 4)));
    }
    if (Sound.ChOn[3]) {
        Sound.NoiseClock += units;
        // At most one new noise bit per call, however long the call.
        if (Sound.NoiseClock >= Sound.NoisePeriod) {
            Sound.NoiseClock %= Sound.NoisePeriod;
            setLevel(3, NextNoiseBit());
        }
    }
    return changed;
}

// A channel's signed contribution to the mix: plus or minus its amplitude for the
// square and noise channels, the level around the middle for the wave channel.
// Stopped channels keep their last level.
int PulseOutput(int ch) {
    const int amplitude = AmpTable[Sound.ChVolume[ch]];
    return Sound.ChLevel[ch] ? amplitude : -amplitude;
}
int WaveOutput() { return Sound.ChLevel[2] * 16 - 128; }

// NR50 scales a side by (volume + 1) / 8; at volume 7 one channel at full volume
// swings by 31 either side of the middle, and four by 127.
int ToUnsigned8(int sum, int volume) {
    return std::clamp((sum * (volume + 1)) >> 5, -128, 127) + 128;
}

void Mix(int& left8, int& right8) {
    const unsigned nr51 = Io(kNR51);
    int right = 0, left = 0;
    auto route = [&](int ch, int output) {
        right += output & -static_cast<int>((nr51 >> ch) & 1);
        left += output & -static_cast<int>((nr51 >> (ch + 4)) & 1);
    };
    route(0, PulseOutput(0));
    route(1, PulseOutput(1));
    route(2, WaveOutput());
    route(3, PulseOutput(3));
    const uint8_t nr50 = Io(kNR50);
    left8 = ToUnsigned8(left, (nr50 >> 4) & 7);
    right8 = ToUnsigned8(right, nr50 & 7);
}

// A new mix, from the inputs as they are now. A call keeps the last call's mix
// otherwise: a square wave's level flips only a few times per period, and a silent
// channel keeps its level.
void Remix() {
    Out.MixedFrom.Take();
    Out.MixMade = true;
    Mix(Out.Left8, Out.Right8);
}

// The mix lasting `units` into the output frames. Inlined into every call's path: most
// calls end here.
[[gnu::always_inline]] inline void Output(int units) {
    if (Out.SampleClock + units < kUnitsPerSample) {  // the output frame goes on
        Out.LeftSum += Out.Left8 * units;
        Out.RightSum += Out.Right8 * units;
        Out.SampleClock += units;
    } else {
        AddSamples(Out.Left8, Out.Right8, units);
    }
}

// Blocks that may still be queued. The host's device keeps the count of queued
// blocks itself (and does its own locking against its playback thread), so the
// core only asks.
int FreeBlocks() { return kMaxQueuedBlocks - CurrentHost().AudioQueuedBlocks(); }

// A device that has taken no block for this long has stopped (an unplugged headset,
// a suspended sound server): sound goes off rather than holding emulation or the
// exit for ever. A block lasts 46 ms.
constexpr uint32_t kDeviceStallMs = 2000;

// Waits, `stepMs` at a time at most, until at least `wanted` blocks are free; false
// when the device stalled instead.
bool WaitForFreeBlocks(int wanted, int stepMs) {
    Host& host = CurrentHost();
    const uint32_t start = host.TickCount();
    while (FreeBlocks() < wanted) {
        if (host.TickCount() - start >= kDeviceStallMs) return false;
        host.AudioWait(kMaxQueuedBlocks - wanted, stepMs);
    }
    return true;
}

void ReportError(const char* text) {
    CurrentHost().MessageBox(MsgOwner::None, "Error", text, MsgIcon::Error);
}

void SwitchSoundOff() {
    CurrentHost().AudioClose();
    Machine.SoundEnabled = 0;  // the partly filled block is dropped
    Out.SteadyUnits = 0;
}

void SwitchOffStalledSound() {
    SwitchSoundOff();
    ReportError("The audio device stopped playing: sound is switched off");
}

// Waiting here while three blocks are queued is what paces emulation to the device.
// Once per 1024 output frames: kept out of the frames' loop.
[[gnu::noinline]] void SubmitBlock() {
    Out.Position = 0;
    if (!WaitForFreeBlocks(1, kQueueWaitStepMs)) {
        SwitchOffStalledSound();
        return;
    }
    CurrentHost().AudioSubmit(Out.Block, kSoundBlockBytes);
}

// The units from a full step until playing channel `ch` (1-3) reaches the next index of
// its waveform (a duty step or a wave sample), where its level may change: an index
// lasts `periodsPerIndex` periods of its divider, and `indices` make a waveform.
int UnitsToNextIndex(int ch, int periodsPerIndex, int indices) {
    const int phase = Sound.ChPhase[ch];
    const int index = gPeriodsIntoWaveform[ch] / periodsPerIndex;
    // A phase beyond a period shortened by a new frequency wraps at the next step.
    if (index >= indices) return 0;
    const int steps = (index + 1) * periodsPerIndex * (2048 - Sound.ChFreq[ch]) - phase;
    return 4 * steps - Sound.PhaseClock;
}

// How long the sound unit goes on as a full step has just left it: until a playing
// channel reaches a new index, a noise bit falls due or the frame sequencer ticks.
// Within that only register writes change it, and each write makes the generator look
// again.
int SteadyUnits() {
    int units = kLengthTick - Sound.LengthClock;
    if (Sound.ChOn[0]) units = std::min(units, UnitsToNextIndex(0, 2, 8));
    if (Sound.ChOn[1]) units = std::min(units, UnitsToNextIndex(1, 2, 8));
    if (Sound.ChOn[2]) units = std::min(units, UnitsToNextIndex(2, 1, 32));
    if (Sound.ChOn[3]) units = std::min(units, Sound.NoisePeriod - Sound.NoiseClock);
    return units;
}

}  // namespace

int DividerPeriods(int phase, int frequency) {
    // 2^32 / (2048 - f) rounded up. The product's error stays below phase x divisor
    // / 2^32, far from a whole period for every phase and divisor here.
    static constexpr auto kReciprocals = [] {
        std::array<uint64_t, 2048> reciprocals{};
        for (uint64_t f = 0; f < 2048; ++f) reciprocals[f] = ((uint64_t{1} << 32) + 2047 - f) / (2048 - f);
        return reciprocals;
    }();
    return static_cast<int>((static_cast<uint64_t>(phase) * kReciprocals[frequency]) >> 32);
}

void AddSamples(int left, int right, int units) {
    int clock = Out.SampleClock, leftSum = Out.LeftSum, rightSum = Out.RightSum;
    // The sums are never negative: the unsigned division is the shorter one.
    const auto average = [](int sum) { return static_cast<uint8_t>(static_cast<unsigned>(sum) / kUnitsPerSample); };
    while (clock + units >= kUnitsPerSample) {  // an output frame is complete
        const int n = kUnitsPerSample - clock;
        Out.Block[Out.Position++] = average(leftSum + left * n);
        Out.Block[Out.Position++] = average(rightSum + right * n);
        if (Out.Position == kSoundBlockBytes) SubmitBlock();
        clock = leftSum = rightSum = 0;
        units -= n;
    }
    Out.LeftSum = leftSum + left * units;
    Out.RightSum = rightSum + right * units;
    Out.SampleClock = clock + units;
}

int HalfClocksToNextSoundBlock() {
    return (kSoundBlockBytes - Out.Position) / 2 * kUnitsPerSample - Out.SampleClock;
}

void ForgetSteadySpan() { Out.SteadyUnits = 0; }

void CatchUpSound() { GenerateSoundTo(AccessClock()); }

void GenerateSoundToNow() { GenerateSoundTo(MachineClock()); }

void SyncSoundClock() { gGeneratedTo = MachineClock(); }

void GenerateSound(int halfClocks) {
    // Most calls fall where the last full step found nothing due: the clocks and the
    // playing channels' phases move on (none reaches a new index, so none wraps), and
    // the last mix goes on. What comes out is what the full step would make.
    if (halfClocks < Out.SteadyUnits) {
        Out.SteadyUnits -= halfClocks;
        Sound.LengthClock += halfClocks;
        const int steps = PhaseSteps(halfClocks);
        // An on-flag is 0 or 1: its negation masks the channel's share in or out.
        Sound.ChPhase[0] += steps & -Sound.ChOn[0];
        Sound.ChPhase[1] += steps & -Sound.ChOn[1];
        Sound.ChPhase[2] += steps & -Sound.ChOn[2];
        Sound.NoiseClock += halfClocks & -Sound.ChOn[3];
        Output(halfClocks);
        return;
    }
    Out.SteadyUnits = 0;  // until this step has found the next span
    // The sound unit's timers run whether or not anything is heard: a program that
    // waits for a note to end must not wait for ever with sound off.
    ClockFrameSequencer(halfClocks);
    if (!Machine.SoundEnabled || !Machine.SpeedRestrict) return;
    if (Machine.SoundRegsChanged) {
        Machine.SoundRegsChanged = 0;
        PickUpRegisters();
    }
    // Whether the mix's inputs changed since the mix was made is looked at before the
    // waveforms move, and the step tells its own changes: reading the levels back right
    // after they are stored (as wider words than were stored) holds the processor up
    // until the stores are done.
    bool remix = !Out.MixMade || Out.MixedFrom.Differ();
    if ((Sound.ChOn[0] | Sound.ChOn[1] | Sound.ChOn[2] | Sound.ChOn[3]) != 0) {
        remix |= StepWaveforms(halfClocks);
    } else {
        // Every channel stopped: the waveforms and levels stand still, and only the
        // phase clock's remainder moves on.
        Sound.PhaseClock = (Sound.PhaseClock + halfClocks) & 3;
    }
    if (remix) Remix();
    Output(halfClocks);
    Out.SteadyUnits = SteadyUnits();
}

uint8_t SoundRegisterRead(uint16_t a) {
    if (a >= kWaveRam) return Io(a);
    if (a == kNR52)
        return static_cast<uint8_t>((Io(kNR52) & kNr52SoundOn) | 0x70 | SoundChannelOnFlags());
    return Io(a) | kReadMask[a - kNR10];
}

void SoundRegisterWrite(uint16_t a, uint8_t v) {
    Out.SteadyUnits = 0;
    if (a >= kWaveRam) {
        Io(a) = v;  // wave RAM, whether sound is on or off
        return;
    }
    if (a == kNR52) {
        WritePower(v);
        return;
    }
    const int ch = (a - kNR10) / 5;  // NR50 and above: none
    const int reg = (a - kNR10) % 5;
    if (!SoundOn()) {
        if (Sound.MonochromeUnit && a < kNR50 && reg == 1) LoadLength(ch, v);
        return;
    }
    if (a > kNR52) return;  // nothing there
    const uint8_t before = Io(a);
    Io(a) = v;
    Machine.SoundRegsChanged = 1;
    if (a >= kNR50) return;
    switch (reg) {
        case 0:
            if (a == kNR30 && !(v & kNr30DacOn)) SilenceChannel(2);
            // Leaving subtraction after the sweep has subtracted stops the channel.
            if (a == kNR10 && Sound.SweepNegated && !(v & kNr10SweepDown)) Sound.ChOn[0] = 0;
            return;
        case 1: LoadLength(ch, v); return;
        case 2:
            if (ch != 2 && !(v & kNrx2DacOn)) SilenceChannel(ch);
            return;
        case 4: WriteControl(ch, before, v); return;
        default: return;
    }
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

void ResetSound() {
    Out.SteadyUnits = 0;
    Sound.MonochromeUnit =
        Mem.RomImage.size() > kHeaderColourFlag && !(Mem.RomImage[kHeaderColourFlag] & 0x80);
    StopAllChannels(true);
    Sound.FrameStep = 0;
    Machine.SoundRegsChanged = 1;
}

}  // namespace kstx
