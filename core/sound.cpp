// Four-channel sound synthesis.
//
// The frame loop calls GenerateSound after every short processor chunk, and a register
// access calls it up to its own clock. Each call moves the channels on by the time it
// covers, step by step at the moment each step falls due (a duty step, a wave sample, a
// noise bit, a frame sequencer tick), and hands every change of the mix at its moment
// to the output (soundout.h), which makes the samples. Nothing here waits for the
// device: the front end paces the machine.
#include "sound.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host.h"
#include "scheduler.h"
#include "soundout.h"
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

namespace {

constexpr int kLengthTick = 0x8000;  // 256 Hz
constexpr int kWaveMiddleLevel = 8;  // the wave channel's output level that adds nothing to the mix
// A side's volume scales the channels' sum by (NR50 volume + 1) x this: four channels at
// full volume then swing a 16-bit sample almost to its ends.
constexpr int kMixScale = 8;
// The units of a duty step (channels 1-2) and of a wave sample, per step of the
// divider's 2048 - frequency.
constexpr int kSquareStepUnits = 8;
constexpr int kWaveStepUnits = 4;
// The wave channel reads its first sample a little after its trigger.
constexpr int kWaveStartDelayUnits = 6;
constexpr uint32_t kLfsr15 = 0x7FFF;
constexpr uint32_t kLfsrShortBit = 0x40;  // NR43 bit 3: the register is 7 bits long
// The units of the output's target queue: about 30 ms.
constexpr int kTargetQueueMs = 30;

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

// The machine clock the sound unit has been generated up to.
uint64_t gGeneratedTo = 0;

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
    if (ch != 2) Sound.ChVolume[ch] = 0;
}

void StopAllChannels(bool clearLengths) {
    for (int ch = 0; ch < 4; ++ch) {
        SilenceChannel(ch);
        if (clearLengths) Sound.ChLength[ch] = 0;
    }
    Sound.SweepOn = Sound.SweepNegated = 0;
}

// Register values the generator keeps in its own form; picked up once per call. A
// channel's running step keeps its length: a new period starts with the next step.
void PickUpRegisters() {
    for (int ch = 0; ch < 3; ++ch) Sound.ChFreq[ch] = RegisterFrequency(ch);
    Sound.NoisePeriod = NoisePeriodOf(Io(kNR43));
}

// The units of one step of a playing channel at its frequency now.
int StepUnits(int ch) {
    switch (ch) {
        case 2: return kWaveStepUnits * (2048 - Sound.ChFreq[2]);
        case 3: return Sound.NoisePeriod;
        default: return kSquareStepUnits * (2048 - Sound.ChFreq[ch]);
    }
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

// A trigger starts the channel's step afresh at the frequency its registers hold. A
// square channel goes on from its duty step; the wave channel starts again from sample
// 0, which it skips (it plays the sample it last read until it reads sample 1); the
// noise channel starts its register afresh.
void Trigger(int ch, bool lengthClockedEarly) {
    if (Sound.ChLength[ch] == 0) Sound.ChLength[ch] = kMaxLength[ch] - (lengthClockedEarly ? 1 : 0);
    Sound.ChOn[ch] = DacOn(ch);
    PickUpRegisters();
    Sound.ChTimer[ch] = StepUnits(ch);
    if (ch == 2) {
        Sound.ChIndex[2] = 0;
        Sound.ChTimer[2] += kWaveStartDelayUnits;
        return;
    }
    const uint8_t nrx2 = Io(kEnvelopeReg[ch]);
    Sound.ChVolume[ch] = nrx2 >> 4;
    Sound.EnvStep[ch] = nrx2 & kNrx2EnvelopePeriod;
    if (ch == 3) {
        Sound.NoiseLfsr = kLfsr15;  // each noise note starts the same sequence
        Sound.ChLevel[3] = 0;
        return;
    }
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

// One step of the noise register: the bit shifted out is the new level. In the 7-bit
// mode the new bit also goes into bit 6, so the sequence repeats after 127 steps.
int NextNoiseBit() {
    const uint32_t lfsr = Sound.NoiseLfsr;
    const uint32_t feedback = (lfsr ^ (lfsr >> 1)) & 1;
    uint32_t next = (lfsr >> 1) | (feedback << 14);
    if (Io(kNR43) & 0x08) next = (next & ~kLfsrShortBit) | (feedback << 6);
    Sound.NoiseLfsr = next;
    return static_cast<int>(lfsr & 1);
}

// The channel's step that falls due now: true when its level changed.
bool StepChannel(int ch) {
    Sound.ChTimer[ch] = StepUnits(ch);
    int level;
    switch (ch) {
        case 2: {
            const int index = Sound.ChIndex[2] = (Sound.ChIndex[2] + 1) & 31;
            const uint8_t pair = Io(kWaveRam + (index >> 1));
            level = (index & 1) ? (pair & 0x0F) : (pair >> 4);
            break;
        }
        case 3: level = NextNoiseBit(); break;
        default: {
            const int index = Sound.ChIndex[ch] = (Sound.ChIndex[ch] + 1) & 7;
            level = DutyTable[Io(kLengthReg[ch]) >> 6][index];
            break;
        }
    }
    const bool changed = level != Sound.ChLevel[ch];
    Sound.ChLevel[ch] = level;
    return changed;
}

// A channel with a step to come: playing, and for the noise channel not stopped by
// NR43's shift.
bool Steps(int ch) { return Sound.ChOn[ch] && (ch != 3 || Sound.NoisePeriod != 0); }

// The wave channel's sample as the output level shift leaves it, around the middle 8.
int WaveLevel(int sample) {
    switch ((Io(kNR32) >> 5) & 3) {
        case 0: return kWaveMiddleLevel;  // muted
        case 1: return sample;
        case 2: return (sample >> 1) | 8;
        default: return (sample >> 2) | 12;
    }
}

// A channel's signed share of the mix: plus or minus its amplitude for the square and
// noise channels, its level around the middle for the wave channel. A channel stopped
// by its length keeps its last level (a constant the output's high-pass takes away,
// without a click); one whose DAC is off adds nothing.
int ChannelOutput(int ch) {
    if (ch == 2) return DacOn(2) ? WaveLevel(Sound.ChLevel[2]) * 16 - 128 : 0;
    const int amplitude = AmpTable[Sound.ChVolume[ch]];
    return Sound.ChLevel[ch] ? amplitude : -amplitude;
}

// Hands the mix to the output as it stands `units` into the span.
void MixChangesNow(uint32_t units) {
    const MixPair mix = MixNow();
    MixChangesAt(units, mix.left, mix.right);
}

void GenerateSoundTo(uint64_t clock) {
    // A clock behind the generator's (the machine taken back without the generator
    // told) has nothing to generate.
    const uint64_t clocks = clock > gGeneratedTo ? clock - gGeneratedTo : 0;
    gGeneratedTo = clock;
    // The generator counts half clocks of normal speed.
    if (clocks != 0) GenerateSound(static_cast<int>(clocks) * (3 - Machine.SpeedFactor));
}

void ReportError(const char* text) {
    CurrentHost().MessageBox(MsgOwner::None, "Error", text, MsgIcon::Error);
}

}  // namespace

int NoisePeriodOf(uint8_t nr43) {
    const int shift = nr43 >> 4;
    if (shift >= 14) return 0;
    // 262144 / (divisor x 2^shift) bits a second, divisor code 0 counting as 0.5.
    const int divisor = nr43 & 7;
    const int periodAtShift0 = divisor == 0 ? 16 : 32 * divisor;
    return periodAtShift0 << shift;
}

MixPair MixNow() {
    const unsigned nr51 = Io(kNR51);
    int right = 0, left = 0;
    for (int ch = 0; ch < 4; ++ch) {
        const int output = ChannelOutput(ch);
        right += output & -static_cast<int>((nr51 >> ch) & 1);
        left += output & -static_cast<int>((nr51 >> (ch + 4)) & 1);
    }
    const uint8_t nr50 = Io(kNR50);
    return {left * (((nr50 >> 4) & 7) + 1) * kMixScale, right * ((nr50 & 7) + 1) * kMixScale};
}

void CatchUpSound() { GenerateSoundTo(AccessClock()); }

void GenerateSoundToNow() { GenerateSoundTo(MachineClock()); }

void SyncSoundClock() { gGeneratedTo = MachineClock(); }

void GenerateSound(int halfClocks) {
    // The sound unit's timers run whether or not anything is heard: a program that
    // waits for a note to end must not wait for ever with sound off.
    if (!SoundOutputOpen() || !Machine.SpeedRestrict) {
        ClockFrameSequencer(halfClocks);
        return;
    }
    if (Machine.SoundRegsChanged) {
        // A register written since the last call acts from the start of this one.
        Machine.SoundRegsChanged = 0;
        PickUpRegisters();
        MixChangesNow(0);
    }
    // Step by step to the next thing due: a channel's step or the frame sequencer's
    // tick; the mix goes to the output wherever it changed.
    const uint32_t end = static_cast<uint32_t>(halfClocks);
    uint32_t now = 0;
    while (now < end) {
        uint32_t step = std::min<uint32_t>(end - now, kLengthTick - Sound.LengthClock);
        for (int ch = 0; ch < 4; ++ch)
            if (Steps(ch)) step = std::min<uint32_t>(step, static_cast<uint32_t>(Sound.ChTimer[ch]));
        now += step;
        Sound.LengthClock += static_cast<int32_t>(step);
        bool changed = false;
        for (int ch = 0; ch < 4; ++ch) {
            if (!Steps(ch)) continue;
            Sound.ChTimer[ch] -= static_cast<int32_t>(step);
            if (Sound.ChTimer[ch] <= 0) changed |= StepChannel(ch);
        }
        if (Sound.LengthClock >= kLengthTick) {
            ClockFrameSequencer(0);
            changed = true;
        }
        if (changed) MixChangesNow(now);
    }
    EndSoundSpan(end);
}

uint8_t SoundRegisterRead(uint16_t a) {
    if (a >= kWaveRam) return Io(a);
    if (a == kNR52)
        return static_cast<uint8_t>((Io(kNR52) & kNr52SoundOn) | 0x70 | SoundChannelOnFlags());
    return Io(a) | kReadMask[a - kNR10];
}

void SoundRegisterWrite(uint16_t a, uint8_t v) {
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
    const Host::AudioFormat format = host.AudioOpen();
    if (format.rate <= 0) {
        ReportError("Could not open audio device");
        return;
    }
    OpenSoundOutput(format.rate, format.paced ? format.rate * kTargetQueueMs / 1000 : 0);
    Machine.SoundEnabled = 1;
    Machine.SoundRegsChanged = 1;
}

void CloseSound() {
    if (!Machine.SoundEnabled) return;
    FlushSoundOutput();
    CloseSoundOutput();
    CurrentHost().AudioClose();
    Machine.SoundEnabled = 0;
}

uint8_t SoundChannelOnFlags() {
    uint8_t flags = 0;
    for (int ch = 0; ch < 4; ++ch) flags |= static_cast<uint8_t>(Sound.ChOn[ch] << ch);
    return flags;
}

void ResetSound() {
    Sound.MonochromeUnit =
        Mem.RomImage.size() > kHeaderColourFlag && !(Mem.RomImage[kHeaderColourFlag] & 0x80);
    StopAllChannels(true);
    Sound.FrameStep = 0;
    Machine.SoundRegsChanged = 1;
}

}  // namespace kstx
