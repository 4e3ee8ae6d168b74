// The sound generator and the output it feeds, driven directly with a recording host:
// the channels' waveforms, lengths, sweep and envelopes, the mix, and the samples made of
// it (band-limited, 16-bit, at the host's rate, held near the host's queue target).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host.h"
#include "io.h"
#include "machine.h"
#include "sound.h"
#include "soundout.h"
#include "soundstate.h"

namespace kstx {
namespace {

constexpr int kLengthTickUnits = 0x8000;     // 256 Hz
constexpr int kEnvelopeTickUnits = 0x20000;  // 64 Hz
constexpr double kPi = 3.14159265358979323846;

// An audio stream that records what it is given, at the rate it says. When `paced`, it
// reports `queued` frames waiting, for the rate control to follow.
class RecordingHost : public Host {
public:
    struct Message {
        MsgOwner owner;
        std::string caption, text;
        MsgIcon icon;
    };

    int devices = 1;
    int rate = 48000;
    bool paced = false;
    int queued = 0;

    std::vector<int16_t> played;  // left, right
    std::vector<Message> messages;
    int opens = 0;
    int closes = 0;

    int AudioDeviceCount() override { return devices; }
    AudioFormat AudioOpen() override {
        ++opens;
        return {rate, paced};
    }
    int AudioQueuedFrames() override { return queued; }
    void AudioPush(const int16_t* frames, int count) override {
        played.insert(played.end(), frames, frames + 2 * count);
    }
    void AudioClose() override { ++closes; }
    void MessageBox(MsgOwner owner, const std::string& caption, const std::string& text,
                    MsgIcon icon) override {
        messages.push_back({owner, caption, text, icon});
    }

    // One side of the recorded frames: 0 left, 1 right.
    std::vector<int> Side(int side) const {
        std::vector<int> out;
        for (size_t i = side; i < played.size(); i += 2) out.push_back(played[i]);
        return out;
    }
};

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedMachine_ = Machine;
        std::copy(std::begin(Mem.IoPage), std::end(Mem.IoPage), savedIo_);
        previousHost_ = &CurrentHost();
        SetHost(&host_);
        StartUnit();
    }

    // The sound unit switched on with every channel stopped and sound closed.
    static void StartUnit() {
        Sound = SoundState{};
        // Half a length tick into the frame sequencer's period: the length ticks come
        // as UnitsToLengthTick says, and enabling a length now does not clock it.
        Sound.LengthClock = kLengthTickUnits / 2;
        for (int a = 0xFF10; a <= 0xFF3F; ++a) Io(static_cast<uint16_t>(a)) = 0;
        Io(kNR52) = kNr52SoundOn;
        Io(kNR50) = 0x77;  // full volume on both sides, as at power-on
        Machine.SoundEnabled = 0;
        Machine.SpeedRestrict = 1;
        Machine.SoundRegsChanged = 1;
        // The machine stands still here: its register writes generate nothing.
        SyncSoundClock();
    }

    void TearDown() override {
        CloseSound();
        SetHost(previousHost_);
        std::copy(std::begin(savedIo_), std::end(savedIo_), Mem.IoPage);
        Machine = savedMachine_;
    }

    void Open() {
        OpenSound();
        ASSERT_EQ(Machine.SoundEnabled, 1);
    }

    // The units until the Nth length tick from the start of a test (N >= 1).
    static int64_t UnitsToLengthTick(int n) {
        return kLengthTickUnits / 2 + int64_t{n - 1} * kLengthTickUnits;
    }

    // A register write as the game makes it.
    static void Write(uint16_t address, uint8_t value) { RegisterWrite(address, value); }
    static uint8_t Read(uint16_t address) { return RegisterRead(address); }

    static void Generate(int64_t units, int chunk) {
        for (; units >= chunk; units -= chunk) GenerateSound(chunk);
        if (units > 0) GenerateSound(static_cast<int>(units));
        FlushSoundOutput();
    }

    static void SetFrequency(uint16_t lowReg, uint16_t controlReg, int freq, uint8_t control) {
        Write(lowReg, static_cast<uint8_t>(freq & 0xFF));
        Write(controlReg, static_cast<uint8_t>(control | (freq >> 8)));
    }

    // Starts square channel 1 or 2 at full volume with `duty`, alone on both sides.
    static void StartSquare(int channel, int duty, int freq) {
        const uint16_t nrx1 = channel == 1 ? kNR11 : kNR21;
        Write(nrx1 + 1, 0xF0);
        Write(nrx1, static_cast<uint8_t>(duty << 6));
        Write(kNR51, channel == 1 ? 0x11 : 0x22);
        SetFrequency(nrx1 + 2, nrx1 + 3, freq, 0x80);
    }

    RecordingHost host_;

private:
    MachineState savedMachine_{};
    uint8_t savedIo_[256]{};
    Host* previousHost_ = nullptr;
};

// A square channel at full volume alone on a side, as the mix has it: 127 x 8 x 8.
constexpr int kSquareSwing = 127 * 64;

// The samples where the signal rises through 0.
std::vector<size_t> RisingCrossings(const std::vector<int>& samples) {
    std::vector<size_t> rises;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0) rises.push_back(i);
    return rises;
}

// The distance between a two-level signal's levels: the medians of its samples above and
// below 0, which the ripples around each step barely move.
double PlateauSwing(std::vector<int> samples) {
    const auto split = std::partition(samples.begin(), samples.end(), [](int v) { return v >= 0; });
    std::vector<int> high(samples.begin(), split), low(split, samples.end());
    std::nth_element(high.begin(), high.begin() + high.size() / 2, high.end());
    std::nth_element(low.begin(), low.begin() + low.size() / 2, low.end());
    return high[high.size() / 2] - low[low.size() / 2];
}

// The magnitude of `samples` at `hz`, for a sample rate of `rate`: a single bin of the
// Fourier transform, under a Hann window.
double MagnitudeAt(const std::vector<int>& samples, double hz, int rate) {
    std::complex<double> sum = 0;
    const size_t n = samples.size();
    for (size_t i = 0; i < n; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * kPi * i / n);
        sum += window * samples[i] * std::polar(1.0, -2 * kPi * hz * i / rate);
    }
    return std::abs(sum);
}

// ---------------------------------------------------------------------------------
// Square wave shape

struct SquareCase {
    int freq;
    int duty;
    int chunk;  // units per generator call: 32 and 128 are the high and medium qualities
};

class SquareWaveTest : public SoundTest, public ::testing::WithParamInterface<SquareCase> {};

TEST_P(SquareWaveTest, PeriodAndDutyMatchTheRegisters) {
    const SquareCase c = GetParam();
    Open();
    StartSquare(1, c.duty, c.freq);
    Generate(kUnitsPerSecond / 8, c.chunk);

    const std::vector<int> left = host_.Side(0);
    EXPECT_NEAR(static_cast<double>(left.size()), 48000 / 8.0, 16);
    EXPECT_EQ(left, host_.Side(1));
    // The first 20 ms let the high-pass settle on the wave's middle.
    const std::vector<int> settled(left.begin() + 960, left.end());
    const double periodSamples = 48000.0 * (2048 - c.freq) / 131072;
    const std::vector<size_t> rises = RisingCrossings(settled);
    ASSERT_GE(rises.size(), 10u);
    const double measured = static_cast<double>(rises.back() - rises.front()) / (rises.size() - 1);
    EXPECT_NEAR(measured, periodSamples, periodSamples * 0.002);
    const double duty = c.duty == 0 ? 0.125 : c.duty * 0.25;
    const auto high = std::count_if(settled.begin() + rises.front(), settled.begin() + rises.back(),
                                    [](int v) { return v >= 0; });
    EXPECT_NEAR(static_cast<double>(high) / (rises.back() - rises.front()), duty, 0.03);
    // The swing between the two levels, whatever the high-pass has moved the middle to,
    // where both last long enough for the steps' ripples to die down.
    if (periodSamples * std::min(duty, 1 - duty) >= 16) {
        EXPECT_NEAR(PlateauSwing(settled), 2 * kSquareSwing, 2 * kSquareSwing * 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SquareWaveTest,
                         ::testing::Values(SquareCase{1953, 0, 32}, SquareCase{1953, 1, 32},
                                           SquareCase{1953, 2, 32}, SquareCase{1953, 3, 32},
                                           SquareCase{1953, 2, 128}, SquareCase{1024, 2, 32},
                                           SquareCase{1800, 1, 128}, SquareCase{1700, 3, 97}));

TEST_F(SoundTest, ChannelTwoUsesItsOwnDutyAndFrequency) {
    Open();
    StartSquare(2, 1, 1700);
    Generate(kUnitsPerSecond / 8, 128);
    const std::vector<int> all = host_.Side(0);
    const std::vector<int> left(all.begin() + 960, all.end());
    const std::vector<size_t> rises = RisingCrossings(left);
    ASSERT_GE(rises.size(), 10u);
    const double measured = static_cast<double>(rises.back() - rises.front()) / (rises.size() - 1);
    EXPECT_NEAR(measured, 48000.0 * (2048 - 1700) / 131072, 0.1);
}

// The harmonics of a square wave above half the sample rate would fold back into the
// audible band if it were sampled as it is; its steps band-limited, they are gone. A
// 5 kHz square's 7th harmonic (35 kHz) would fold to 12.7 kHz at a seventh of the
// fundamental; the 3rd harmonic (15 kHz) stays as it is.
TEST_F(SoundTest, HarmonicsAboveHalfTheSampleRateDoNotFoldBack) {
    Open();
    StartSquare(1, 2, 2022);  // 131072 / 26 = 5041 Hz
    Generate(kUnitsPerSecond / 4, 128);
    const std::vector<int> all = host_.Side(0);
    const std::vector<int> left(all.begin() + 960, all.end());
    const double fundamental = 131072.0 / 26;
    const double base = MagnitudeAt(left, fundamental, 48000);
    const double third = MagnitudeAt(left, 3 * fundamental, 48000);
    const double folded = MagnitudeAt(left, 48000 - 7 * fundamental, 48000);
    EXPECT_NEAR(third / base, 1.0 / 3, 0.05) << "the third harmonic, below the band's end, stays";
    EXPECT_LT(folded / base, 0.01) << "40 dB below the fundamental (sampled as it is: 17 dB)";
}

// ---------------------------------------------------------------------------------
// Length counters

struct LengthCase {
    const char* name;
    int channel;  // 1-4
    std::vector<std::pair<uint16_t, uint8_t>> writes;  // the last one triggers
    int ticks;  // 256 Hz ticks until the channel stops; 0: it never stops
};

class LengthTest : public SoundTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(LengthTest, ChannelStopsAfterItsLengthAndNR52ShowsIt) {
    const LengthCase& c = GetParam();
    const uint8_t bit = static_cast<uint8_t>(1 << (c.channel - 1));
    Open();
    for (auto [address, value] : c.writes) Write(address, value);
    const int ticks = c.ticks ? c.ticks : 300;

    Generate(UnitsToLengthTick(ticks) - 32, 32);
    EXPECT_EQ(Read(kNR52), 0xF0 | bit) << "just before the last tick";
    GenerateSound(32);
    EXPECT_EQ(Read(kNR52), 0xF0 | (c.ticks ? 0 : bit)) << "at the last tick";
}

INSTANTIATE_TEST_SUITE_P(
    Channels, LengthTest,
    ::testing::Values(
        // NR11 = 0x3F: one tick, 1/256 s
        LengthCase{"Square1Shortest", 1, {{kNR12, 0xF0}, {kNR11, 0x3F}, {kNR14, 0xC0}}, 1},
        LengthCase{"Square1Unlimited", 1, {{kNR12, 0xF0}, {kNR11, 0x3F}, {kNR14, 0x80}}, 0},
        LengthCase{"Square2", 2, {{kNR22, 0xF0}, {kNR21, 0xB0}, {kNR24, 0xC0}}, 16},
        // The wave channel counts 256 - NR31 ticks: 16 for 0xF0, 256 for 0.
        LengthCase{"Wave", 3, {{kNR30, 0x80}, {kNR31, 0xF0}, {kNR34, 0xC0}}, 16},
        LengthCase{"WaveLongest", 3, {{kNR30, 0x80}, {kNR31, 0x00}, {kNR34, 0xC0}}, 256},
        LengthCase{"Noise", 4, {{kNR42, 0xF0}, {kNR41, 0x00}, {kNR44, 0xC0}}, 64},
        // A length written while the channel plays takes over at once.
        LengthCase{"Reloaded", 2,
                   {{kNR22, 0xF0}, {kNR21, 0x3F}, {kNR24, 0xC0}, {kNR21, 0x30}}, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// Setting NRx4 bit 6 in the first half of a length tick, when the next tick is still far,
// clocks the length once at once; a trigger that reloads an empty length then gives it
// one tick less than the longest.
TEST_F(SoundTest, LengthEnabledEarlyInATickIsClockedAtOnce) {
    Open();
    Sound.LengthClock = 0;  // just after a length tick
    Write(kNR12, 0xF0);
    Write(kNR11, 0x3E);  // two ticks
    Write(kNR14, 0x80);
    Write(kNR14, 0x40);
    EXPECT_EQ(Sound.ChLength[0], 1);
    EXPECT_EQ(Read(kNR52), 0xF1);

    Write(kNR14, 0x00);
    Write(kNR14, 0x40);  // clocked to 0: the channel stops
    EXPECT_EQ(Sound.ChLength[0], 0);
    EXPECT_EQ(Read(kNR52), 0xF0);

    Write(kNR14, 0x00);
    Write(kNR11, 0x3F);  // one tick
    Write(kNR14, 0xC0);  // clocked to 0, then reloaded by the trigger, less the early tick
    EXPECT_EQ(Sound.ChLength[0], 63);
    EXPECT_EQ(Read(kNR52), 0xF1);

    Sound.LengthClock = kLengthTickUnits / 2;  // the second half: no early tick
    Write(kNR14, 0x00);
    Write(kNR14, 0x40);
    EXPECT_EQ(Sound.ChLength[0], 63);
}

// ---------------------------------------------------------------------------------
// Frequency sweep

struct SweepCase {
    const char* name;
    uint8_t nr10;
    int freq;
    int sweepTicks;  // 128 Hz ticks to run
    int expectedFreq;
    bool stillOn;
};

class SweepTest : public SoundTest, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(SweepTest, FrequencyIsSweptAndWrittenBack) {
    const SweepCase& c = GetParam();
    Open();
    Write(kNR12, 0xF0);
    Write(kNR10, c.nr10);
    SetFrequency(kNR13, kNR14, c.freq, 0xC0);  // length enabled, but 64 ticks is far away
    Generate(int64_t{c.sweepTicks} * 2 * kLengthTickUnits, 512);

    EXPECT_EQ(Io(kNR13), c.expectedFreq & 0xFF);
    EXPECT_EQ(Io(kNR14) & 0x47, 0x40 | (c.expectedFreq >> 8)) << "length enable kept";
    EXPECT_EQ(Read(kNR52) & 1, c.stillOn ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sweeps, SweepTest,
    ::testing::Values(SweepCase{"Adds", 0x11, 0x200, 1, 0x300, true},
                      // After taking a frequency the next step is checked at once:
                      // 0x600 + 0x300 would pass 0x7FF.
                      SweepCase{"NextStepOverflowStops", 0x11, 0x400, 1, 0x600, false},
                      // The trigger checks the first step: 0x700 + 0x380 stops the channel
                      // before any tick, and the frequency stays.
                      SweepCase{"OverflowOnTriggerStops", 0x11, 0x700, 0, 0x700, false},
                      SweepCase{"Subtracts", 0x19, 0x400, 1, 0x200, true},
                      // Shift 0 keeps the frequency (the first build swept 0x123 down
                      // to 0)...
                      SweepCase{"ShiftZeroKeepsTheFrequency", 0x18, 0x123, 3, 0x123, true},
                      // ... but still checks 0x400 + 0x400 against 0x7FF at the tick.
                      SweepCase{"ShiftZeroStillChecksOverflow", 0x10, 0x400, 1, 0x400, false},
                      SweepCase{"ShiftZeroIsNotCheckedOnTrigger", 0x10, 0x400, 0, 0x400, true},
                      SweepCase{"WaitsForSweepTime", 0x21, 0x400, 1, 0x400, true},
                      SweepCase{"SweepTimeTwo", 0x21, 0x200, 2, 0x300, true},
                      SweepCase{"TimeZeroDoesNothing", 0x01, 0x400, 3, 0x400, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The sweep works on its own copy of the frequency, taken at the trigger.
TEST_F(SoundTest, SweepKeepsItsOwnCopyOfTheFrequency) {
    Open();
    Write(kNR12, 0xF0);
    Write(kNR10, 0x11);
    SetFrequency(kNR13, kNR14, 0x2FF, 0x80);
    Write(kNR13, 0x00);  // the channel now plays 0x200; the sweep still adds to 0x2FF
    Generate(2 * kLengthTickUnits, 512);
    EXPECT_EQ(Io(kNR13), 0x7E) << "0x2FF + 0x17F";
    EXPECT_EQ(Io(kNR14) & 7, 0x04);
}

// Leaving subtraction after the sweep has subtracted stops channel 1.
TEST_F(SoundTest, LeavingSubtractionAfterUsingItStopsChannelOne) {
    Open();
    Write(kNR12, 0xF0);
    Write(kNR10, 0x19);
    SetFrequency(kNR13, kNR14, 0x400, 0x80);
    Write(kNR10, 0x11);
    EXPECT_EQ(Read(kNR52) & 1, 0);

    Write(kNR10, 0x11);  // never subtracted since this trigger
    SetFrequency(kNR13, kNR14, 0x400, 0x80);
    Write(kNR10, 0x19);
    Write(kNR10, 0x11);
    EXPECT_EQ(Read(kNR52) & 1, 1);
}

// ---------------------------------------------------------------------------------
// Envelope

// The envelope's volume lives in the channel: NRx2 keeps what the game wrote.
TEST_F(SoundTest, EnvelopeStepsTheChannelVolumeAndLeavesNRx2Alone) {
    Open();
    Write(kNR12, 0xF1);  // volume 15, down, one step per 1/64 s
    Write(kNR42, 0x29);  // volume 2, up
    Write(kNR14, 0x80);
    Write(kNR44, 0x80);
    Generate(3 * kEnvelopeTickUnits, 512);
    EXPECT_EQ(Sound.ChVolume[0], 12);
    EXPECT_EQ(Sound.ChVolume[3], 5);
    EXPECT_EQ(Read(kNR12), 0xF1);
    EXPECT_EQ(Read(kNR42), 0x29);

    // Other register writes leave the running envelopes alone.
    Write(kNR51, 0x00);
    Generate(20 * kEnvelopeTickUnits, 512);
    EXPECT_EQ(Sound.ChVolume[0], 0) << "stops at 0";
    EXPECT_EQ(Sound.ChVolume[3], 15) << "stops at 15";
}

// A note whose envelope has faded out starts again at the volume NR12 holds. The first
// build wrote the faded volume into NR12, so a retrigger stayed silent.
TEST_F(SoundTest, RetriggerStartsAtTheWrittenVolume) {
    Open();
    Write(kNR12, 0xF1);
    Write(kNR11, 0xC0);  // 75 % high
    Write(kNR51, 0x11);
    SetFrequency(kNR13, kNR14, 1953, 0x80);
    Generate(16 * kEnvelopeTickUnits, 128);  // 15 steps down to silence
    ASSERT_EQ(Sound.ChVolume[0], 0);
    const size_t faded = host_.Side(0).size();
    Generate(kUnitsPerSecond / 32, 128);
    const size_t retriggered = host_.Side(0).size();
    Write(kNR14, 0x80);
    EXPECT_EQ(Sound.ChVolume[0], 15);
    Generate(kUnitsPerSecond / 64, 128);  // within the first envelope step

    const std::vector<int> left = host_.Side(0);
    const auto [low, high] = std::minmax_element(left.begin() + faded + 16, left.begin() + retriggered);
    EXPECT_LT(*high - *low, 64) << "silent while faded";
    EXPECT_NEAR(PlateauSwing({left.begin() + retriggered + 16, left.end()}), 2 * kSquareSwing,
                2 * kSquareSwing * 0.05)
        << "full volume again";
}

// ---------------------------------------------------------------------------------
// Wave channel

struct WaveLevelCase {
    uint8_t nr32;
    int sample;
    int level;  // the channel's output level, around the middle 8
};

class WaveLevelTest : public SoundTest, public ::testing::WithParamInterface<WaveLevelCase> {};

TEST_P(WaveLevelTest, OutputLevelShiftsTheSample) {
    const WaveLevelCase& c = GetParam();
    Open();
    for (uint16_t a = kWaveRam; a < kWaveRam + 16; ++a) Io(a) = static_cast<uint8_t>(c.sample * 0x11);
    Write(kNR30, 0x80);
    Write(kNR32, c.nr32);
    Write(kNR51, 0x44);
    SetFrequency(kNR33, kNR34, 0x700, 0x80);
    Generate(kUnitsPerSecond / 64, 128);
    const MixPair mix = MixNow();
    EXPECT_EQ(mix.left, (c.level * 16 - 128) * 64);
    EXPECT_EQ(mix.right, mix.left);
}

INSTANTIATE_TEST_SUITE_P(Levels, WaveLevelTest,
                         ::testing::Values(WaveLevelCase{0x00, 15, 8},  // muted: the middle
                                           WaveLevelCase{0x20, 0, 0}, WaveLevelCase{0x20, 15, 15},
                                           WaveLevelCase{0x40, 0, 8}, WaveLevelCase{0x40, 15, 15},
                                           WaveLevelCase{0x60, 0, 12}, WaveLevelCase{0x60, 8, 14}));

// Each step of the channel reads the next sample; a trigger starts from sample 0, which
// it skips, playing the sample it last read until it reads sample 1.
TEST_F(SoundTest, WaveChannelPlaysThePatternInOrder) {
    Open();
    const uint8_t pattern[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    std::copy(std::begin(pattern), std::end(pattern), &Io(kWaveRam));
    Write(kNR30, 0x80);
    Write(kNR32, 0x20);
    Sound.ChLevel[2] = 9;  // what it read last
    constexpr int kStep = 4 * (2048 - 1829);
    SetFrequency(kNR33, kNR34, 1829, 0x80);
    GenerateSound(kStep);
    EXPECT_EQ(Sound.ChLevel[2], 9) << "the sample read before the trigger, still";
    std::vector<int> samples;
    for (int i = 0; i < 64; ++i) {
        GenerateSound(kStep);
        samples.push_back(Sound.ChLevel[2]);
    }
    std::vector<int> expected;
    for (int pass = 0; pass < 2; ++pass)
        for (int index = 1; index <= 32; ++index) expected.push_back(index % 32 < 16 ? index % 32 : 31 - index % 32);
    EXPECT_EQ(samples, expected);
}

// ---------------------------------------------------------------------------------
// Noise

TEST(NoisePeriod, FollowsNR43WithShifts14And15StoppingTheBits) {
    const std::pair<uint8_t, int> cases[] = {
        {0x00, 16},  {0x01, 32},        {0x10, 32},  {0x03, 96}, {0x07, 224},
        {0x0F, 224}, {0xD7, 224 << 13}, {0xE0, 0},   {0xF7, 0},
    };
    for (auto [nr43, period] : cases) EXPECT_EQ(NoisePeriodOf(nr43), period) << std::hex << int(nr43);
}

// The noise register in its 7-bit mode repeats after 127 bits, in its 15-bit mode after
// 32767.
TEST_F(SoundTest, NoiseSequencesRepeatAfter127Or32767Bits) {
    for (const bool shortMode : {true, false}) {
        SCOPED_TRACE(shortMode ? "7 bits" : "15 bits");
        StartUnit();
        Open();
        Write(kNR42, 0xF0);
        Write(kNR43, shortMode ? 0x08 : 0x00);  // a bit every 16 units
        Write(kNR44, 0x80);
        std::vector<uint32_t> registers;
        const int period = shortMode ? 127 : 32767;
        for (int i = 0; i < 2 * period + 1; ++i) {
            registers.push_back(Sound.NoiseLfsr & (shortMode ? 0x7F : 0x7FFF));
            GenerateSound(16);
        }
        for (int i = 0; i <= period; ++i) ASSERT_EQ(registers[i], registers[i + period]) << i;
        for (int lag = 1; lag < period; ++lag)
            ASSERT_NE(std::vector<uint32_t>(registers.begin(), registers.begin() + period),
                      std::vector<uint32_t>(registers.begin() + lag, registers.begin() + lag + period))
                << "a shorter period " << lag;
        CloseSound();
    }
}

// Every noise bit falls at its own time, however many fall in one generator call. At
// 43,690 bits a second (more than the 32,768 calls of 128 clocks) the 7-bit sequence's 64
// level changes in every 127 bits all reach the output, counted at a rate that resolves
// each.
TEST_F(SoundTest, NoiseFasterThanTheCallsHasEveryBitInTheOutput) {
    host_.rate = 768000;
    Open();
    Write(kNR42, 0xF0);
    Write(kNR43, 0x1B);  // divisor 3, shift 1: a bit every 192 units; 7 bits
    Write(kNR51, 0x88);
    Write(kNR44, 0x80);
    Generate(kUnitsPerSecond / 4, 256);
    const std::vector<int> left = host_.Side(0);
    int changes = 0;
    for (size_t i = 1; i < left.size(); ++i) changes += (left[i] >= 0) != (left[i - 1] >= 0);
    const double expected = kUnitsPerSecond / 4.0 / 192 * 64 / 127;
    EXPECT_NEAR(changes, expected, expected * 0.01);
}

// ---------------------------------------------------------------------------------
// Mixing

struct MixCase {
    uint8_t nr51, nr50;
    int left, right;  // the sum of the routed channels' outputs, before the volumes
    int leftVolume, rightVolume;
};

class MixTest : public SoundTest, public ::testing::WithParamInterface<MixCase> {};

// Channels 1, 2 and 4 hold their low level at full volume, channel 3 level 0.
TEST_P(MixTest, NR51RoutesEveryChannelAndNR50ScalesEachSide) {
    const MixCase& c = GetParam();
    for (int ch : {0, 1, 3}) Sound.ChVolume[ch] = 15;
    Sound.ChLevel[2] = 0;
    Write(kNR30, 0x80);
    Write(kNR32, 0x20);
    Write(kNR51, c.nr51);
    Write(kNR50, c.nr50);
    const MixPair mix = MixNow();
    EXPECT_EQ(mix.left, c.left * (c.leftVolume + 1) * 8);
    EXPECT_EQ(mix.right, c.right * (c.rightVolume + 1) * 8);
}

INSTANTIATE_TEST_SUITE_P(Routes, MixTest,
                         ::testing::Values(MixCase{0x00, 0x77, 0, 0, 7, 7},
                                           MixCase{0x01, 0x77, 0, -127, 7, 7},
                                           MixCase{0x84, 0x77, -127, -128, 7, 7},
                                           MixCase{0xF0, 0x77, -509, 0, 7, 7},
                                           MixCase{0xFF, 0x77, -509, -509, 7, 7},
                                           // NR50: left in bits 4-6; bits 3 and 7 do not scale
                                           MixCase{0x11, 0x70, -127, -127, 7, 0},
                                           MixCase{0x11, 0x07, -127, -127, 0, 7},
                                           MixCase{0x11, 0x33, -127, -127, 3, 3},
                                           MixCase{0x11, 0xFF, -127, -127, 7, 7}));

// A change of the mix, by a register write between two calls, reaches the output as a
// step of its size at once.
TEST_F(SoundTest, EachMixInputChangesTheOutputAtOnce) {
    struct Case {
        const char* name;
        void (*change)();
        int left;  // the step on the left side
    };
    // Channel 1 at its low level (-127) and channel 3 at level 0 (-128), on both sides.
    const Case cases[] = {
        {"NR51 takes channel 3 off", [] { Write(kNR51, 0x11); }, 128 * 64},
        {"NR50 quietens the left side", [] { Write(kNR50, 0x07); }, 255 * 64 - 255 * 8},
        {"NR12 switches channel 1's DAC off", [] { Write(kNR12, 0x00); }, 127 * 64},
        {"NR32 mutes channel 3", [] { Write(kNR32, 0x00); }, 128 * 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartUnit();
        host_.played.clear();
        Open();
        Sound.ChVolume[0] = 15;
        Sound.ChLevel[0] = 0;
        Sound.ChLevel[2] = 0;
        Write(kNR12, 0xF0);
        Write(kNR30, 0x80);
        Write(kNR32, 0x20);
        Write(kNR51, 0x55);
        Generate(kUnitsPerSecond / 100, 128);
        const std::vector<int> before = host_.Side(0);
        c.change();
        Generate(kUnitsPerSecond / 1000, 128);
        const std::vector<int> after = host_.Side(0);
        // 16 samples on, the step is whole; the high-pass has taken about 3 % of it.
        const int step = after[before.size() + 16] - before.back();
        EXPECT_NEAR(step, c.left, std::abs(c.left) * 0.05);
        CloseSound();
    }
}

// ---------------------------------------------------------------------------------
// Switching sound off and the DACs

// The first build left the wave channel playing after NR52 = 0 (NR52 read 0x04 one
// generator call later) and kept every register.
TEST_F(SoundTest, SwitchingSoundOffSilencesAtOnceAndClearsTheRegisters) {
    Open();
    for (uint16_t a = kWaveRam; a < kWaveRam + 16; ++a) Write(a, 0x37);
    Write(kNR12, 0xF0);
    Write(kNR30, 0x80);
    Write(kNR32, 0x20);
    Write(kNR51, 0xFF);
    SetFrequency(kNR13, kNR14, 1953, 0x80);
    SetFrequency(kNR33, kNR34, 0x700, 0x80);
    Generate(kUnitsPerSecond / 50, 128);
    ASSERT_EQ(Read(kNR52), 0xF5);

    Write(kNR52, 0x00);
    EXPECT_EQ(Read(kNR52), 0x70);
    EXPECT_EQ(MixNow().left, 0);
    EXPECT_EQ(MixNow().right, 0);
    GenerateSound(128);
    EXPECT_EQ(Read(kNR52), 0x70);

    // NR10-NR51 read as cleared, writes to them are ignored; wave RAM stays and takes
    // writes.
    Write(kNR12, 0xF0);
    Write(kNR51, 0xFF);
    Write(kNR14, 0x80);
    EXPECT_EQ(Read(kNR12), 0x00);
    EXPECT_EQ(Read(kNR51), 0x00);
    EXPECT_EQ(Read(kNR14), 0xBF);
    EXPECT_EQ(Read(kNR52), 0x70);
    EXPECT_EQ(Read(kWaveRam + 5), 0x37);
    Write(kWaveRam + 5, 0x42);
    EXPECT_EQ(Read(kWaveRam + 5), 0x42);

    Write(kNR52, 0x80);
    Write(kNR12, 0xF0);
    EXPECT_EQ(Read(kNR12), 0xF0) << "written again once sound is on";
    EXPECT_EQ(Read(kNR52), 0xF0);
}

// Length counters across a power cycle: the colour console clears them and ignores their
// writes while off; the monochrome console keeps them and takes length writes.
TEST_F(SoundTest, LengthsWhileSoundIsOffFollowTheCartridgesConsole) {
    for (const bool monochrome : {false, true}) {
        SCOPED_TRACE(monochrome ? "monochrome cartridge" : "colour cartridge");
        Sound.MonochromeUnit = monochrome;
        Write(kNR52, 0x80);
        Write(kNR41, 0xFF);  // one tick
        Write(kNR52, 0x00);
        Write(kNR41, 0xEE);  // 18 ticks on the monochrome console
        Write(kNR52, 0x80);
        EXPECT_EQ(Sound.ChLength[3], monochrome ? 18 : 0);
        Write(kNR42, 0x08);
        Write(kNR44, 0x80);
        EXPECT_EQ(Sound.ChLength[3], monochrome ? 18 : 64)
            << "a trigger gives an empty length the longest";
    }
}

// Switched on, the frame sequencer takes its next 512 Hz step as a length tick, so a
// length tick comes within half a tick.
TEST_F(SoundTest, SwitchingSoundOnStartsTheFrameSequencerAtALengthTick) {
    Open();
    Sound.LengthClock = 0;  // just after a length tick: the next would be a whole tick away
    Write(kNR52, 0x00);
    Write(kNR52, 0x80);
    Write(kNR22, 0xF0);
    Write(kNR21, 0x3F);  // one tick
    Write(kNR24, 0xC0);
    Generate(kLengthTickUnits / 2 - 32, 32);
    EXPECT_EQ(Read(kNR52), 0xF2);
    GenerateSound(32);
    EXPECT_EQ(Read(kNR52), 0xF0);
}

struct DacCase {
    const char* name;
    int channel;  // 1-4
    uint16_t dacReg;
    uint8_t on, off;  // values of the DAC's register
    uint16_t controlReg;
};

class DacTest : public SoundTest, public ::testing::WithParamInterface<DacCase> {};

// A DAC switched off stops its channel at once and takes it out of the mix; a trigger
// then leaves it stopped, and switching the DAC on again does not restart it.
TEST_P(DacTest, DacOffStopsTheChannel) {
    const DacCase& c = GetParam();
    const uint8_t bit = static_cast<uint8_t>(1 << (c.channel - 1));
    Open();
    for (uint16_t a = kWaveRam; a < kWaveRam + 16; ++a) Write(a, 0xFF);
    Write(kNR32, 0x20);
    Write(kNR51, static_cast<uint8_t>(bit * 0x11));
    Write(c.dacReg, c.on);
    Write(c.controlReg, 0x87);
    Generate(kUnitsPerSecond / 50, 128);
    ASSERT_EQ(Read(kNR52), 0xF0 | bit);
    ASSERT_NE(MixNow().left, 0);

    Write(c.dacReg, c.off);
    EXPECT_EQ(Read(kNR52), 0xF0);
    EXPECT_EQ(MixNow().left, 0);
    Write(c.controlReg, 0x87);
    EXPECT_EQ(Read(kNR52), 0xF0) << "a trigger does not start a channel without its DAC";
    Write(c.dacReg, c.on);
    EXPECT_EQ(Read(kNR52), 0xF0);
}

INSTANTIATE_TEST_SUITE_P(Channels, DacTest,
                         ::testing::Values(DacCase{"Square1", 1, kNR12, 0xF0, 0x07, kNR14},
                                           DacCase{"Square2", 2, kNR22, 0x18, 0x00, kNR24},
                                           DacCase{"Wave", 3, kNR30, 0x80, 0x7F, kNR34},
                                           DacCase{"Noise", 4, kNR42, 0xF0, 0x07, kNR44}),
                         [](const auto& info) { return std::string(info.param.name); });

// Write-only and unused bits read as 1.
TEST_F(SoundTest, RegistersReadBackWithWriteOnlyAndUnusedBitsSet) {
    const struct {
        const char* what;
        uint16_t address;
        uint8_t written, read;
    } cases[] = {
        {"NR10 has no bit 7", kNR10, 0x00, 0x80},
        {"NR11's length is write-only, its duty reads back", kNR11, 0x85, 0xBF},
        {"NR12 reads back whole", kNR12, 0x5A, 0x5A},
        {"NR13 is write-only", kNR13, 0x12, 0xFF},
        {"NR24 shows the length enable alone", kNR24, 0x07, 0xBF},
        {"NR24 shows the length enable alone, set", kNR24, 0x47, 0xFF},
        {"NR30 shows the DAC bit alone", kNR30, 0x00, 0x7F},
        {"NR31 is write-only", kNR31, 0x20, 0xFF},
        {"NR32 shows the level bits alone", kNR32, 0x40, 0xDF},
        {"NR41 is write-only", kNR41, 0x01, 0xFF},
        {"NR43 reads back whole", kNR43, 0xA5, 0xA5},
        {"NR50 reads back whole", kNR50, 0x5A, 0x5A},
        {"NR51 reads back whole", kNR51, 0xA5, 0xA5},
        {"FF15 is not a register", 0xFF15, 0x00, 0xFF},
        {"FF1F is not a register", 0xFF1F, 0x00, 0xFF},
        {"FF27 is not a register", 0xFF27, 0x00, 0xFF},
        {"FF2F is not a register", 0xFF2F, 0x00, 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.address, c.written);
        EXPECT_EQ(Read(c.address), c.read);
    }
    Write(kNR52, 0x00);
    EXPECT_EQ(Read(kNR52), 0x70);
    Write(kNR52, 0xFF);
    EXPECT_EQ(Read(kNR52), 0xF0);
}

// ---------------------------------------------------------------------------------
// The output stream

TEST_F(SoundTest, TheOutputIsAtTheStreamsRateAndHoldsNothingBack) {
    for (const int rate : {48000, 44100}) {
        SCOPED_TRACE(rate);
        host_.rate = rate;
        host_.played.clear();
        Open();
        StartSquare(1, 2, 1800);
        Generate(kUnitsPerSecond, 128);
        // The samples of a whole second, less the few the last step may still reach.
        EXPECT_NEAR(static_cast<double>(host_.Side(0).size()), rate, 16);
        CloseSound();
    }
}

// The rate follows the stream's queue: a little faster while it is short of its target,
// a little slower while it is long, never more than half a percent either way.
TEST_F(SoundTest, TheRateFollowsTheQueueWithinHalfAPercent) {
    host_.paced = true;
    Open();
    StartSquare(1, 2, 1800);
    struct Case {
        int queued;  // frames; the target is 30 ms, 1440
        double low, high;
    };
    for (const Case c : {Case{0, 1.0045, 1.005}, Case{1440, 0.9995, 1.0005}, Case{20000, 0.995, 0.9955}}) {
        SCOPED_TRACE(c.queued);
        host_.queued = c.queued;
        for (int i = 0; i < 200; ++i) Generate(kUnitsPerSecond / 60, 128);  // 200 frames' flushes
        EXPECT_GE(SoundRateRatio(), c.low);
        EXPECT_LE(SoundRateRatio(), c.high);
        const size_t before = host_.Side(0).size();
        Generate(kUnitsPerSecond, 128);
        EXPECT_NEAR(static_cast<double>(host_.Side(0).size() - before), 48000 * SoundRateRatio(), 48000 * 0.0006);
    }
}

TEST_F(SoundTest, NothingIsGeneratedWithoutSpeedRestriction) {
    Open();
    StartSquare(1, 2, 1800);
    Machine.SpeedRestrict = 0;
    Generate(kUnitsPerSecond, 512);
    EXPECT_TRUE(host_.played.empty());

    Machine.SpeedRestrict = 1;
    Generate(kUnitsPerSecond / 10, 512);
    EXPECT_NEAR(static_cast<double>(host_.Side(0).size()), 4800, 16);
}

TEST_F(SoundTest, NothingIsGeneratedWhileSoundIsClosed) {
    Generate(kUnitsPerSecond / 10, 512);
    EXPECT_TRUE(host_.played.empty());
    EXPECT_EQ(host_.opens, 0);
}

// ---------------------------------------------------------------------------------
// Opening the stream

struct OpenCase {
    const char* name;
    int devices;
    int rate;  // 0: the stream cannot open
    const char* message;  // nullptr: none
};

class OpenTest : public SoundTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenTest, FailuresAreReportedOnceAndLeaveSoundOff) {
    const OpenCase& c = GetParam();
    host_.devices = c.devices;
    host_.rate = c.rate;
    OpenSound();
    EXPECT_EQ(Machine.SoundEnabled, c.message ? 0 : 1);
    if (!c.message) {
        EXPECT_TRUE(host_.messages.empty());
    } else {
        ASSERT_EQ(host_.messages.size(), 1u);
        EXPECT_EQ(host_.messages[0].text, c.message);
        EXPECT_EQ(host_.messages[0].caption, "Error");
        EXPECT_EQ(host_.messages[0].icon, MsgIcon::Error);
        EXPECT_EQ(host_.messages[0].owner, MsgOwner::None);
    }

    // Silent emulation goes on: the generator neither fails nor produces anything.
    Generate(kUnitsPerSecond / 10, 512);
    EXPECT_EQ(host_.played.empty(), c.message != nullptr);
    EXPECT_EQ(host_.messages.size(), c.message ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, OpenTest,
    ::testing::Values(OpenCase{"NoDevice", 0, 48000, "No audio devices present"},
                      OpenCase{"OpenFails", 1, 0, "Could not open audio device"},
                      OpenCase{"Opens", 1, 48000, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundTest, OpeningTwiceDoesNothingTheSecondTimeAndClosingHandsOverTheLastSamples) {
    Open();
    OpenSound();
    EXPECT_EQ(host_.opens, 1);
    StartSquare(1, 2, 1800);
    for (int units = 0; units < kUnitsPerSecond / 100; units += 128) GenerateSound(128);
    CloseSound();
    EXPECT_EQ(host_.closes, 1);
    EXPECT_NEAR(static_cast<double>(host_.Side(0).size()), 480, 16) << "nothing made is lost at the close";
    CloseSound();
    EXPECT_EQ(host_.closes, 1) << "closing while closed does nothing";
}

}  // namespace
}  // namespace kstx
