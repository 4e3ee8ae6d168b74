// The sound generator and its wave output, driven directly with a recording host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host.h"
#include "io.h"
#include "machine.h"
#include "sound.h"
#include "soundstate.h"

namespace kstx {
namespace {

constexpr int kFramesPerBlock = kSoundBlockBytes / 2;
constexpr int kUnitsPerBlock = kFramesPerBlock * kUnitsPerSample;
constexpr int kLengthTickUnits = 0x8000;    // 256 Hz
constexpr int kEnvelopeTickUnits = 0x20000;  // 64 Hz
// A 2048-byte block lasts 1024 / 22050 s.
constexpr int kMsPerBlock = 46;

// A wave device that records what it is given. When `paced`, submitted blocks stay
// queued and play out one per 46 ms of the host's clock, unless `stalled`; a wait for
// room ends as soon as enough blocks have played. The clock moves only while the core
// waits or sleeps.
class RecordingHost : public Host {
public:
    struct Message {
        MsgOwner owner;
        std::string caption, text;
        MsgIcon icon;
    };

    int devices = 1;
    bool openSucceeds = true;
    bool paced = false;
    bool stalled = false;

    std::vector<uint8_t> played;
    std::vector<int> queuedBeforeSubmit;
    std::vector<int> waits;  // the longest each wait for room could have lasted
    std::vector<Message> messages;
    int queued = 0;
    int opens = 0;
    int closes = 0;
    int queuedAtClose = -1;

    int AudioDeviceCount() override { return devices; }
    bool AudioOpen() override {
        ++opens;
        return openSucceeds;
    }
    int AudioQueuedBlocks() override { return queued; }
    void AudioSubmit(const uint8_t* data, int bytes) override {
        EXPECT_EQ(bytes, kSoundBlockBytes);
        queuedBeforeSubmit.push_back(queued);
        played.insert(played.end(), data, data + bytes);
        if (paced) ++queued;
    }
    void AudioClose() override {
        ++closes;
        queuedAtClose = queued;
    }
    uint32_t TickCount() override { return clockMs_; }
    void AudioWait(int blocks, int ms) override {
        waits.push_back(ms);
        for (int waited = 0; waited < ms && queued > blocks; ++waited) Pass(1);
    }
    void SleepMs(int ms) override { Pass(ms); }
    void MessageBox(MsgOwner owner, const std::string& caption, const std::string& text,
                    MsgIcon icon) override {
        messages.push_back({owner, caption, text, icon});
    }

    // One side of the recorded frames: 0 left, 1 right.
    std::vector<uint8_t> Side(int side) const {
        std::vector<uint8_t> out;
        for (size_t i = side; i < played.size(); i += 2) out.push_back(played[i]);
        return out;
    }

    int WaitedMs() const { return static_cast<int>(clockMs_ - kStartMs); }

private:
    void Pass(int ms) {
        clockMs_ += static_cast<uint32_t>(ms);
        if (stalled) return;
        playingMs_ += ms;
        while (queued > 0 && playingMs_ >= kMsPerBlock) {
            --queued;
            playingMs_ -= kMsPerBlock;
        }
        if (queued == 0) playingMs_ = 0;
    }

    static constexpr uint32_t kStartMs = 5000;
    int playingMs_ = 0;
    uint32_t clockMs_ = kStartMs;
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

// Mixed output bytes of one channel at full volume routed alone.
constexpr uint8_t kSquareHigh = 128 + (127 >> 2);
constexpr uint8_t kSquareLow = 128 + (-127 >> 2);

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
    Generate(int64_t{4} * kUnitsPerBlock, c.chunk);

    const std::vector<uint8_t> left = host_.Side(0);
    ASSERT_EQ(left.size(), 4u * kFramesPerBlock);
    EXPECT_EQ(left, host_.Side(1));
    EXPECT_EQ(*std::max_element(left.begin(), left.end()), kSquareHigh);
    EXPECT_EQ(*std::min_element(left.begin(), left.end()), kSquareLow);

    const double periodSamples = (2048.0 - c.freq) * 64 / kUnitsPerSample;
    const double highSamples = periodSamples * (c.duty == 0 ? 1 : c.duty * 2) / 8;
    auto isHigh = [](uint8_t v) { return v > (kSquareHigh + kSquareLow) / 2; };
    std::vector<size_t> rises;
    for (size_t i = 1; i < left.size(); ++i)
        if (isHigh(left[i]) && !isHigh(left[i - 1])) rises.push_back(i);
    ASSERT_GE(rises.size(), 3u);
    for (size_t r = 1; r < rises.size(); ++r) {
        const double period = static_cast<double>(rises[r] - rises[r - 1]);
        EXPECT_NEAR(period, periodSamples, 1.0) << "cycle " << r;
        const auto high = std::count_if(left.begin() + rises[r - 1], left.begin() + rises[r], isHigh);
        EXPECT_NEAR(static_cast<double>(high), highSamples, 1.0) << "cycle " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SquareWaveTest,
                         ::testing::Values(
                             // 2048 - 1953 = 95: exactly 16 samples per cycle
                             SquareCase{1953, 0, 32}, SquareCase{1953, 1, 32},
                             SquareCase{1953, 2, 32}, SquareCase{1953, 3, 32},
                             SquareCase{1953, 2, 128},
                             // cycles of a fractional number of samples
                             SquareCase{1024, 2, 32}, SquareCase{1800, 1, 128},
                             SquareCase{1700, 3, 32}));

// An output frame holds the levels the waveforms reach in it: a square wave's edge
// shows in the very frame it falls in, not a frame later.
TEST_F(SoundTest, AWaveformsEdgeShowsInTheFrameItFallsIn) {
    Open();
    StartSquare(1, 2, 1953);  // 50 %
    Generate(kUnitsPerBlock, kUnitsPerSample);  // one call per output frame
    // A cycle is 16 x 95 divider steps, a frame 95 steps: the level falls at step 760,
    // in the eighth frame, and rises again as the cycle ends, in the sixteenth.
    const std::vector<uint8_t> left = host_.Side(0);
    ASSERT_EQ(left.size(), static_cast<size_t>(kFramesPerBlock));
    std::vector<uint8_t> expected(7, kSquareHigh);
    expected.resize(15, kSquareLow);
    expected.push_back(kSquareHigh);
    EXPECT_EQ(std::vector<uint8_t>(left.begin(), left.begin() + 16), expected);
}

TEST_F(SoundTest, ChannelTwoUsesItsOwnDutyAndFrequency) {
    Open();
    StartSquare(2, 1, 1953);  // 25 %
    Generate(kUnitsPerBlock, 32);
    const std::vector<uint8_t> left = host_.Side(0);
    const auto high = std::count(left.begin(), left.end(), kSquareHigh);
    // 16-sample cycles, 4 high samples each
    EXPECT_NEAR(static_cast<double>(high), kFramesPerBlock / 4.0, kFramesPerBlock / 16.0);
}

// The divider's periods are worked out by a multiplication; it must floor exactly as the
// division does. Where a period begins and just before are where it could err.
TEST(DividerPeriods, FloorsAsTheDivisionForEveryPhaseAndFrequency) {
    for (int frequency = 0; frequency < 2048; ++frequency) {
        const int divider = 2048 - frequency;
        for (int start = 0; start < 65536; start += divider) {
            for (int phase : {start, start + divider - 1}) {
                if (phase > 65535) continue;
                ASSERT_EQ(DividerPeriods(phase, frequency), phase / divider)
                    << "phase " << phase << ", frequency " << frequency;
            }
        }
    }
    for (int frequency : {0, 1, 1024, 1800, 2046, 2047})
        for (int phase = 0; phase < 65536; ++phase)
            ASSERT_EQ(DividerPeriods(phase, frequency), phase / (2048 - frequency)) << phase;
}

// With every channel stopped the waveforms stand still, but the units short of a whole
// waveform step still count towards the next one.
TEST_F(SoundTest, SilentCallsKeepTheUnitsShortOfAWaveformStep) {
    Open();
    GenerateSound(3);  // nothing plays
    Write(kNR12, 0xF0);
    SetFrequency(kNR13, kNR14, 1024, 0x80);
    ASSERT_EQ(Sound.ChPhase[0], 0);
    GenerateSound(1);
    EXPECT_EQ(Sound.ChPhase[0], 1) << "3 + 1 units: one step of 4";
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

// The first build counted NR31 in 1/32768 s steps, so a note with NR31 = 0xF0 droned for
// 8 s; the console plays it for 16/256 s.
TEST_F(SoundTest, WaveNoteWithNR31F0LastsASixteenthOfASecond) {
    Open();
    for (uint16_t a = kWaveRam; a < kWaveRam + 16; ++a) Io(a) = 0xF0;  // a loud square
    Write(kNR30, 0x80);
    Write(kNR32, 0x20);
    Write(kNR51, 0x44);
    Write(kNR31, 0xF0);
    SetFrequency(kNR33, kNR34, 0x700, 0xC0);
    Generate(int64_t{kUnitsPerSecond} / 4, 128);

    const std::vector<uint8_t> left = host_.Side(0);
    ASSERT_FALSE(left.empty());
    size_t lastChange = 0;
    for (size_t i = 1; i < left.size(); ++i)
        if (left[i] != left[i - 1]) lastChange = i;
    const double seconds = static_cast<double>(lastChange) / 22050;
    // The note ends at a length tick: the 16th after the trigger, half a tick in.
    EXPECT_NEAR(seconds, 0.0625, 1.0 / 256) << "playing stopped after " << seconds << " s";
    EXPECT_EQ(Read(kNR52) & 0x04, 0);
}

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
    const int64_t fadedAt = 16 * kEnvelopeTickUnits;  // 15 steps down to silence
    Generate(fadedAt, 128);
    ASSERT_EQ(Sound.ChVolume[0], 0);
    const int64_t retriggerAt = fadedAt + kUnitsPerBlock;
    Generate(retriggerAt - fadedAt, 128);
    Write(kNR14, 0x80);
    EXPECT_EQ(Sound.ChVolume[0], 15);
    Generate(2 * kUnitsPerBlock, 128);

    const std::vector<uint8_t> left = host_.Side(0);
    const size_t silentFrom = fadedAt / kUnitsPerSample + 1;
    const size_t loudFrom = retriggerAt / kUnitsPerSample + 1;
    ASSERT_GT(left.size(), loudFrom + 32);
    EXPECT_EQ(std::set<uint8_t>(left.begin() + silentFrom, left.begin() + loudFrom - 1),
              std::set<uint8_t>{128});
    // Two 16-frame cycles, within the first envelope step.
    EXPECT_EQ(*std::max_element(left.begin() + loudFrom, left.begin() + loudFrom + 32), kSquareHigh)
        << "full volume again";
}

// ---------------------------------------------------------------------------------
// Wave channel output levels

struct WaveLevelCase {
    uint8_t nr32;
    int sample;
    uint8_t expected;  // output byte with channel 3 alone
};

class WaveLevelTest : public SoundTest, public ::testing::WithParamInterface<WaveLevelCase> {};

TEST_P(WaveLevelTest, OutputLevelSelectsTheMix) {
    const WaveLevelCase& c = GetParam();
    Open();
    for (uint16_t a = kWaveRam; a < kWaveRam + 16; ++a) Io(a) = static_cast<uint8_t>(c.sample * 0x11);
    Write(kNR30, 0x80);
    Write(kNR32, c.nr32);
    Write(kNR51, 0x44);
    SetFrequency(kNR33, kNR34, 0x700, 0x80);
    Generate(kUnitsPerBlock, 128);
    ASSERT_EQ(host_.played.size(), static_cast<size_t>(kSoundBlockBytes));
    EXPECT_EQ(std::set<uint8_t>(host_.played.begin(), host_.played.end()),
              std::set<uint8_t>{c.expected});
}

INSTANTIATE_TEST_SUITE_P(Levels, WaveLevelTest,
                         ::testing::Values(WaveLevelCase{0x00, 15, 128},   // muted: middle
                                           WaveLevelCase{0x20, 0, 96},     // full: -128
                                           WaveLevelCase{0x20, 15, 156},
                                           WaveLevelCase{0x40, 0, 128},    // half: level 8
                                           WaveLevelCase{0x40, 15, 156},
                                           WaveLevelCase{0x60, 0, 144},    // quarter: level 12
                                           WaveLevelCase{0x60, 8, 152}));

TEST_F(SoundTest, WaveChannelPlaysThePatternInOrder) {
    Open();
    // Pattern 0,1,2,...,15,15,14,...,0 in nibbles, high nibble first.
    const uint8_t pattern[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    std::copy(std::begin(pattern), std::end(pattern), &Io(kWaveRam));
    Write(kNR30, 0x80);
    Write(kNR32, 0x20);
    Write(kNR51, 0x40);
    // 2048 - 1829 = 219: 32 x 219 steps x 4 units = 73 samples per pass, 2.28 per nibble
    SetFrequency(kNR33, kNR34, 1829, 0x80);
    Generate(kUnitsPerBlock, 32);
    const std::vector<uint8_t> left = host_.Side(0);
    // Over the first pass the level rises, then falls, one nibble at a time.
    int peak = static_cast<int>(std::max_element(left.begin(), left.begin() + 73) - left.begin());
    EXPECT_NEAR(peak, 73 / 2, 3);
    for (int i = 1; i <= peak; ++i) EXPECT_GE(left[i], left[i - 1]) << i;
    for (int i = peak + 1; i < 70; ++i) EXPECT_LE(left[i], left[i - 1]) << i;
    EXPECT_EQ(left[0], 96);
    EXPECT_EQ(left[peak], 156);
}

// ---------------------------------------------------------------------------------
// Mixing

struct MixCase {
    uint8_t nr51, nr50;
    uint8_t left, right;
};

class MixTest : public SoundTest, public ::testing::WithParamInterface<MixCase> {};

// The mixer alone: channels 1, 2 and 4 hold their low level at full volume, as stopped
// channels hold their last level, and channel 3 holds level 0.
TEST_P(MixTest, NR51RoutesEveryChannelAndNR50ScalesEachSide) {
    const MixCase& c = GetParam();
    Open();
    for (int ch : {0, 1, 3}) Sound.ChVolume[ch] = 15;
    Sound.ChLevel[2] = 0;
    Write(kNR51, c.nr51);
    Write(kNR50, c.nr50);
    Generate(kUnitsPerBlock, 128);
    ASSERT_EQ(host_.played.size(), static_cast<size_t>(kSoundBlockBytes));
    EXPECT_EQ(host_.played[0], c.left);
    EXPECT_EQ(host_.played[1], c.right);
    EXPECT_EQ(host_.played[kSoundBlockBytes - 2], c.left);
    EXPECT_EQ(host_.played[kSoundBlockBytes - 1], c.right);
}

INSTANTIATE_TEST_SUITE_P(Routes, MixTest,
                         ::testing::Values(MixCase{0x00, 0x77, 128, 128},
                                           MixCase{0x01, 0x77, 128, 96},  // -127 x 8 / 32
                                           MixCase{0x84, 0x77, 96, 96},
                                           // -509 x 8 / 32 rounds down to -128: the floor
                                           MixCase{0xF0, 0x77, 0, 128}, MixCase{0xFF, 0x77, 0, 0},
                                           // NR50: (volume + 1) / 8 per side, left in
                                           // bits 4-6; bits 3 and 7 do not scale
                                           MixCase{0x11, 0x70, 96, 124},
                                           MixCase{0x11, 0x07, 124, 96},
                                           MixCase{0x11, 0x33, 112, 112},
                                           MixCase{0x11, 0xFF, 96, 96},
                                           MixCase{0xFF, 0x00, 112, 112}));

// The mix is made again whenever one of its inputs changes, by a register write or
// by a state image taking the channels' levels and volumes back.
TEST_F(SoundTest, EachMixInputChangesTheOutputAtOnce) {
    struct Case {
        const char* name;
        void (*change)();
        uint8_t level;  // both sides
    };
    // Channels 1 (-127) and 3 (-128) routed to both sides: (-255 x 8) >> 5 = -64.
    const Case cases[] = {
        {"NR51", [] { Write(kNR51, 0x11); }, 96},  // channel 1 alone
        {"NR50", [] { Write(kNR50, 0x00); }, 120},
        // A state image is taken between runs, and the frame loop's next block makes
        // the generator look at the unit afresh.
        {"channel 1's level", [] { Sound.ChLevel[0] = 1; ForgetSteadySpan(); }, 127},
        {"channel 1's volume", [] { Sound.ChVolume[0] = 0; ForgetSteadySpan(); }, 96},
        {"channel 3's level", [] { Sound.ChLevel[2] = 8; ForgetSteadySpan(); }, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        Sound.ChVolume[0] = 15;
        Sound.ChLevel[0] = 0;
        Sound.ChLevel[2] = 0;
        Write(kNR50, 0x77);
        Write(kNR51, 0x55);
        Generate(kUnitsPerBlock, 128);
        ASSERT_EQ(host_.played.size(), static_cast<size_t>(kSoundBlockBytes));
        EXPECT_EQ(host_.played.back(), 64);
        c.change();
        Generate(kUnitsPerBlock, 128);
        ASSERT_EQ(host_.played.size(), static_cast<size_t>(2 * kSoundBlockBytes));
        EXPECT_EQ(host_.played[kSoundBlockBytes], c.level) << "the first frame after the change";
        EXPECT_EQ(host_.played.back(), c.level);
        CloseSound();
        host_.played.clear();
    }
}

// A channel stopped by its length keeps its last level in the mix.
TEST_F(SoundTest, ChannelStoppedByItsLengthKeepsItsLastLevel) {
    Open();
    Write(kNR12, 0xF0);
    Write(kNR11, 0xBF);  // 50 %, one tick
    Write(kNR51, 0x11);
    SetFrequency(kNR13, kNR14, 1953, 0xC0);
    Generate(UnitsToLengthTick(1), 32);
    ASSERT_EQ(Read(kNR52), 0xF0);
    const size_t before = host_.played.size();
    Generate(2 * kUnitsPerBlock, 32);
    const std::set<uint8_t> levels(host_.played.begin() + static_cast<long>(before + kSoundBlockBytes),
                                   host_.played.end());
    ASSERT_EQ(levels.size(), 1u);
    const uint8_t level = *levels.begin();
    EXPECT_TRUE(level == kSquareHigh || level == kSquareLow) << int(level);
}

// ---------------------------------------------------------------------------------
// Switching sound off and the DACs

// The first build left the wave channel playing after NR52 = 0 (NR52 read 0x04 one
// generator call later) and kept every register.
TEST_F(SoundTest, SwitchingSoundOffSilencesWithinOneCallAndClearsTheRegisters) {
    Open();
    for (uint16_t a = kWaveRam; a < kWaveRam + 16; ++a) Write(a, 0x37);
    Write(kNR12, 0xF0);
    Write(kNR30, 0x80);
    Write(kNR32, 0x20);
    Write(kNR51, 0xFF);
    SetFrequency(kNR13, kNR14, 1953, 0x80);
    SetFrequency(kNR33, kNR34, 0x700, 0x80);
    const int64_t offAt = 40 * kUnitsPerSample + 100;
    Generate(offAt, 128);
    ASSERT_EQ(Read(kNR52), 0xF5);

    Write(kNR52, 0x00);
    EXPECT_EQ(Read(kNR52), 0x70);
    GenerateSound(128);
    EXPECT_EQ(Read(kNR52), 0x70);
    Generate(kUnitsPerBlock, 128);
    const std::vector<uint8_t> left = host_.Side(0), right = host_.Side(1);
    // Every frame that starts after the first call is silent.
    const size_t silentFrom = (offAt + 128) / kUnitsPerSample + 1;
    ASSERT_GT(left.size(), silentFrom);
    EXPECT_EQ(std::set<uint8_t>(left.begin() + silentFrom, left.end()), std::set<uint8_t>{128});
    EXPECT_EQ(std::set<uint8_t>(right.begin() + silentFrom, right.end()), std::set<uint8_t>{128});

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
    Generate(kUnitsPerBlock, 128);
    ASSERT_EQ(Read(kNR52), 0xF0 | bit);
    ASSERT_NE(host_.played.back(), 128);

    Write(c.dacReg, c.off);
    EXPECT_EQ(Read(kNR52), 0xF0);
    Write(c.controlReg, 0x87);
    EXPECT_EQ(Read(kNR52), 0xF0) << "a trigger does not start a channel without its DAC";
    Write(c.dacReg, c.on);
    EXPECT_EQ(Read(kNR52), 0xF0);
    Generate(2 * kUnitsPerBlock, 128);
    const std::vector<uint8_t> last(host_.played.end() - kSoundBlockBytes, host_.played.end());
    EXPECT_EQ(std::set<uint8_t>(last.begin(), last.end()), std::set<uint8_t>{128});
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
// Noise

struct NoiseCase {
    uint8_t nr43;
    int period;  // units
};

class NoisePeriodTest : public SoundTest, public ::testing::WithParamInterface<NoiseCase> {};

TEST_P(NoisePeriodTest, PeriodFollowsNR43) {
    Open();
    Write(kNR43, GetParam().nr43);
    GenerateSound(4);
    EXPECT_EQ(Sound.NoisePeriod, GetParam().period);
}

INSTANTIATE_TEST_SUITE_P(Periods, NoisePeriodTest,
                         ::testing::Values(NoiseCase{0x00, 16}, NoiseCase{0x01, 32},
                                           NoiseCase{0x10, 32}, NoiseCase{0x03, 96},
                                           NoiseCase{0x07, 224}, NoiseCase{0x0F, 224},
                                           NoiseCase{0xF7, 8388608}));

TEST_F(SoundTest, NoiseHoldsOneRandomLevelPerCall) {
    Open();
    Write(kNR42, 0xF0);
    Write(kNR43, 0x00);  // a new bit every 16 units
    Write(kNR51, 0x88);
    Write(kNR44, 0x80);
    // Calls of 380 units, one per output sample: each sample is fully high or fully
    // low however short the noise period, and both levels occur.
    Generate(kUnitsPerBlock, kUnitsPerSample);
    const std::set<uint8_t> levels(host_.played.begin(), host_.played.end());
    EXPECT_EQ(levels, (std::set<uint8_t>{kSquareLow, kSquareHigh}));
}

// ---------------------------------------------------------------------------------
// Steady spans

// After a full step the generator knows how long nothing but clocks and phases will
// change, and within that span it only moves them on. Made to take every call in full,
// it must make the same frames and leave the unit in the same state, byte for byte:
// the span ends before any waveform index, noise bit or frame-sequencer tick, and a
// register write ends it.
TEST_F(SoundTest, SteadySpansSoundAsFullStepsDo) {
    // Both squares and the wave channel, at three unrelated pitches.
    static void (*const chord)() = [] {
        StartSquare(1, 2, 1750);
        Write(kNR22, 0xA0);
        Write(kNR21, 0x40);
        SetFrequency(kNR23, kNR24, 1901, 0x80);
        const uint8_t pattern[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                     0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
        std::copy(std::begin(pattern), std::end(pattern), &Io(kWaveRam));
        Write(kNR30, 0x80);
        Write(kNR32, 0x20);
        SetFrequency(kNR33, kNR34, 1650, 0x80);
        Write(kNR51, 0xFF);
    };
    struct Case {
        const char* name;
        int chunk;  // units per call
        void (*start)();
        void (*midway)();  // halfway through, or nothing
    };
    const Case cases[] = {
        {"a chord, medium quality", 128, chord, nullptr},
        {"a chord, high quality", 32, chord, nullptr},
        {"a chord, low quality", 512, chord, nullptr},
        {"a chord, calls of odd lengths", 97, chord, nullptr},
        {"a chord changed halfway", 128, chord,
         [] {
             Write(kNR13, 0x10);  // a new frequency without a trigger
             Write(kNR21, 0xC0);  // a new duty
             Write(kWaveRam + 3, 0xF0);
             Write(kNR32, 0x60);
             // Channel 2's phase (1696 steps in) lies beyond its new period of 1680,
             // and stays there through a call too short for a step.
             Write(kNR23, 0x97);
             GenerateSound(2);
         }},
        {"slow noise beside a square", 128,
         [] {
             StartSquare(2, 1, 1800);
             Write(kNR42, 0xF0);
             Write(kNR43, 0x54);
             Write(kNR51, 0xAA);
             Write(kNR44, 0x80);
         },
         nullptr},
        {"sweep, envelope and a length running out", 128,
         [] {
             Write(kNR10, 0x15);
             Write(kNR12, 0xF1);
             Write(kNR11, 0x80 | 0x20);
             Write(kNR51, 0x11);
             SetFrequency(kNR13, kNR14, 1200, 0xC0);
         },
         [] { Write(kNR14, 0x80 | (1200 >> 8)); }},
        {"silence, then a note", 128, [] { Write(kNR51, 0xFF); }, [] { StartSquare(1, 3, 1500); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> played[2];
        SoundState after[2];
        for (int full = 0; full < 2; ++full) {
            StartUnit();
            Open();
            c.start();
            for (int half = 0; half < 2; ++half) {
                if (half == 1 && c.midway) c.midway();
                for (int64_t units = 0; units < 2 * int64_t{kUnitsPerBlock}; units += c.chunk) {
                    if (full) ForgetSteadySpan();
                    GenerateSound(c.chunk);
                }
            }
            played[full] = host_.played;
            after[full] = Sound;
            CloseSound();
            host_.played.clear();
        }
        ASSERT_GE(played[0].size(), 3u * kSoundBlockBytes);
        EXPECT_EQ(played[0], played[1]);
        EXPECT_EQ(std::memcmp(&after[0], &after[1], sizeof(SoundState)), 0) << "the sound unit's state";
    }
}

// ---------------------------------------------------------------------------------
// Output frames and blocks

TEST_F(SoundTest, AddSamplesAveragesExactly380Units) {
    Open();
    AddSamples(200, 100, 95);
    AddSamples(100, 200, 285);  // completes the first frame
    AddSamples(40, 80, (kFramesPerBlock - 1) * kUnitsPerSample + 100);  // 100 units spill over
    ASSERT_EQ(host_.played.size(), static_cast<size_t>(kSoundBlockBytes));
    EXPECT_EQ(host_.played[0], (200 * 95 + 100 * 285) / 380);
    EXPECT_EQ(host_.played[1], (100 * 95 + 200 * 285) / 380);
    EXPECT_EQ(std::set<uint8_t>(host_.played.begin() + 2, host_.played.end()),
              (std::set<uint8_t>{40, 80}));

    AddSamples(240, 0, 280);
    AddSamples(0, 0, (kFramesPerBlock - 1) * kUnitsPerSample);
    ASSERT_EQ(host_.played.size(), 2u * kSoundBlockBytes);
    EXPECT_EQ(host_.played[kSoundBlockBytes], (40 * 100 + 240 * 280) / 380);
    EXPECT_EQ(host_.played[kSoundBlockBytes + 1], 80 * 100 / 380);
}

TEST_F(SoundTest, NothingIsGeneratedWithoutSpeedRestriction) {
    Open();
    host_.paced = true;
    Write(kNR51, 0xFF);
    Machine.SpeedRestrict = 0;
    Generate(kUnitsPerSecond, 512);
    EXPECT_TRUE(host_.played.empty());
    EXPECT_TRUE(host_.waits.empty());

    Machine.SpeedRestrict = 1;
    Generate(kUnitsPerBlock, 512);
    EXPECT_EQ(host_.played.size(), static_cast<size_t>(kSoundBlockBytes));
}

TEST_F(SoundTest, NothingIsGeneratedWhileSoundIsClosed) {
    Generate(kUnitsPerBlock, 512);
    EXPECT_TRUE(host_.played.empty());
    EXPECT_EQ(host_.opens, 0);
}

TEST_F(SoundTest, AtMostThreeBlocksAreQueuedAndTheDevicePacesTheGenerator) {
    Open();
    host_.paced = true;
    Write(kNR12, 0xF0);
    Write(kNR51, 0x11);
    SetFrequency(kNR13, kNR14, 1800, 0x80);
    constexpr int kBlocks = 10;
    Generate(int64_t{kBlocks} * kUnitsPerBlock, 128);

    ASSERT_EQ(host_.queuedBeforeSubmit.size(), static_cast<size_t>(kBlocks));
    for (int queued : host_.queuedBeforeSubmit) EXPECT_LT(queued, kMaxQueuedBlocks);
    EXPECT_EQ(host_.queuedBeforeSubmit[2], 2) << "the first three go straight in";
    for (int ms : host_.waits) EXPECT_EQ(ms, kQueueWaitStepMs);
    // Every block past the third waits once, until one has finished playing and no longer.
    EXPECT_EQ(host_.waits.size(), static_cast<size_t>(kBlocks - kMaxQueuedBlocks));
    EXPECT_EQ(host_.WaitedMs(), (kBlocks - kMaxQueuedBlocks) * kMsPerBlock);
}

// An unplugged headset: the device stops taking blocks. Sound goes off after two
// seconds with one message, instead of holding emulation for ever.
TEST_F(SoundTest, ADeviceThatStopsPlayingSwitchesSoundOffOnce) {
    Open();
    host_.paced = true;
    host_.stalled = true;
    Write(kNR12, 0xF0);
    Write(kNR51, 0x11);
    SetFrequency(kNR13, kNR14, 1800, 0x80);
    Generate(int64_t{8} * kUnitsPerBlock, 128);
    EXPECT_EQ(Machine.SoundEnabled, 0);
    EXPECT_EQ(host_.closes, 1);
    EXPECT_EQ(host_.played.size(), 3u * kSoundBlockBytes) << "three blocks queued, then none taken";
    EXPECT_GE(host_.WaitedMs(), 2000);
    EXPECT_LT(host_.WaitedMs(), 2000 + kQueueWaitStepMs) << "seen within a look of two seconds";
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].caption, "Error");
    EXPECT_EQ(host_.messages[0].text, "The audio device stopped playing: sound is switched off");
}

TEST_F(SoundTest, CloseGivesUpOnAStalledDeviceAndSaysSoUnlessLeaving) {
    for (const bool atExit : {false, true}) {
        SCOPED_TRACE(atExit ? "at exit" : "sound switched off");
        host_ = RecordingHost{};
        host_.stalled = true;
        Open();
        host_.queued = 3;
        CloseSound(atExit);
        EXPECT_EQ(Machine.SoundEnabled, 0);
        EXPECT_EQ(host_.closes, 1);
        EXPECT_EQ(host_.WaitedMs(), 2000);
        EXPECT_EQ(host_.messages.size(), atExit ? 0u : 1u);
    }
}

struct CloseCase {
    int queued;
    int waitedMs;  // until one block is left, at 46 ms per block
};

class CloseTest : public SoundTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, CloseWaitsUntilAtMostOneBlockIsQueued) {
    Open();
    AddSamples(128, 128, 100 * kUnitsPerSample);  // a partly filled block
    host_.queued = GetParam().queued;
    CloseSound();
    EXPECT_EQ(Machine.SoundEnabled, 0);
    EXPECT_EQ(host_.closes, 1);
    EXPECT_EQ(host_.queuedAtClose, std::min(GetParam().queued, 1));
    EXPECT_EQ(host_.WaitedMs(), GetParam().waitedMs);
    EXPECT_TRUE(host_.played.empty()) << "the partly filled block is dropped";

    CloseSound();
    EXPECT_EQ(host_.closes, 1) << "closing while closed does nothing";
}

INSTANTIATE_TEST_SUITE_P(Queues, CloseTest,
                         ::testing::Values(CloseCase{0, 0}, CloseCase{1, 0}, CloseCase{2, 46},
                                           CloseCase{3, 92}));

// ---------------------------------------------------------------------------------
// Opening the device

struct OpenCase {
    const char* name;
    int devices;
    bool openSucceeds;
    const char* message;  // nullptr: none
};

class OpenTest : public SoundTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenTest, FailuresAreReportedOnceAndLeaveSoundOff) {
    const OpenCase& c = GetParam();
    host_.devices = c.devices;
    host_.openSucceeds = c.openSucceeds;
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
    Generate(2 * kUnitsPerBlock, 512);
    EXPECT_EQ(host_.played.size(), c.message ? 0u : 2u * kSoundBlockBytes);
    EXPECT_EQ(host_.messages.size(), c.message ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, OpenTest,
    ::testing::Values(OpenCase{"NoDevice", 0, true, "No audio devices present"},
                      OpenCase{"OpenFails", 1, false, "Could not open audio device"},
                      OpenCase{"Opens", 1, true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundTest, OpeningTwiceDoesNothingTheSecondTime) {
    Open();
    AddSamples(10, 20, 50 * kUnitsPerSample);
    OpenSound();
    EXPECT_EQ(host_.opens, 1);
    // The block being filled is kept: 974 more frames complete it.
    AddSamples(10, 20, (kFramesPerBlock - 50) * kUnitsPerSample);
    EXPECT_EQ(host_.played.size(), static_cast<size_t>(kSoundBlockBytes));
}

TEST_F(SoundTest, ReopeningStartsAnEmptyBlock) {
    Open();
    AddSamples(10, 20, 50 * kUnitsPerSample + 7);
    CloseSound();
    Open();
    AddSamples(30, 40, kFramesPerBlock * kUnitsPerSample);
    ASSERT_EQ(host_.played.size(), static_cast<size_t>(kSoundBlockBytes));
    EXPECT_EQ(std::set<uint8_t>(host_.played.begin(), host_.played.end()),
              (std::set<uint8_t>{30, 40}));
}

}  // namespace
}  // namespace kstx
