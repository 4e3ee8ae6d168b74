// The sound generator and its wave output, driven directly with a recording host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host.h"
#include "machine.h"
#include "sound.h"
#include "soundstate.h"

namespace kstx {
namespace {

constexpr int kFramesPerBlock = kSoundBlockBytes / 2;
constexpr int kUnitsPerBlock = kFramesPerBlock * kUnitsPerSample;
constexpr int kLengthTickUnits = 0x8000;
constexpr int kSweepTickUnits = 0x10000;
// A 2048-byte block lasts 1024 / 22050 s.
constexpr int kMsPerBlock = 46;

// A wave device that records what it is given. When `paced`, submitted blocks stay
// queued and play out one per 46 ms of the time the core sleeps, unless `stalled`.
// The host's clock is the time the core slept.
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
    std::vector<int> sleeps;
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
    void SleepMs(int ms) override {
        sleeps.push_back(ms);
        clockMs_ += static_cast<uint32_t>(ms);
        if (stalled) return;
        playingMs_ += ms;
        while (queued > 0 && playingMs_ >= kMsPerBlock) {
            --queued;
            playingMs_ -= kMsPerBlock;
        }
        if (queued == 0) playingMs_ = 0;
    }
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

    int SleptMs() const { return std::accumulate(sleeps.begin(), sleeps.end(), 0); }

private:
    int playingMs_ = 0;
    uint32_t clockMs_ = 5000;
};

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedMachine_ = Machine;
        std::copy(std::begin(Mem.IoPage), std::end(Mem.IoPage), savedIo_);
        previousHost_ = &CurrentHost();
        SetHost(&host_);
        Sound = SoundState{};
        for (int a = 0xFF10; a <= 0xFF3F; ++a) Io(static_cast<uint16_t>(a)) = 0;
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

    // A register write as the game makes it: the generator picks it up on its next call.
    static void Write(uint16_t address, uint8_t value) {
        Io(address) = value;
        Machine.SoundRegsChanged = 1;
    }

    static void Generate(int64_t units, int chunk) {
        for (; units >= chunk; units -= chunk) GenerateSound(chunk);
        if (units > 0) GenerateSound(static_cast<int>(units));
    }

    static void SetFrequency(uint16_t lowReg, uint16_t controlReg, int freq, uint8_t control) {
        Write(lowReg, static_cast<uint8_t>(freq & 0xFF));
        Write(controlReg, static_cast<uint8_t>(control | (freq >> 8)));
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
    Write(kNR12, 0xF0);
    Write(kNR11, static_cast<uint8_t>(c.duty << 6));
    Write(kNR51, 0x11);
    SetFrequency(kNR13, kNR14, c.freq, 0x80);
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

TEST_F(SoundTest, ChannelTwoUsesItsOwnDutyAndFrequency) {
    Open();
    Write(kNR22, 0xF0);
    Write(kNR21, 0x40);  // 25 %
    Write(kNR51, 0x22);
    SetFrequency(kNR23, kNR24, 1953, 0x80);
    Generate(kUnitsPerBlock, 32);
    const std::vector<uint8_t> left = host_.Side(0);
    const auto high = std::count(left.begin(), left.end(), kSquareHigh);
    // 16-sample cycles, 4 high samples each
    EXPECT_NEAR(static_cast<double>(high), kFramesPerBlock / 4.0, kFramesPerBlock / 16.0);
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

TEST_P(LengthTest, ChannelStopsAfterItsLength) {
    const LengthCase& c = GetParam();
    const uint8_t bit = static_cast<uint8_t>(1 << (c.channel - 1));
    Open();
    for (auto [address, value] : c.writes) Write(address, value);
    const int ticks = c.ticks ? c.ticks : 300;

    Generate(int64_t{ticks} * kLengthTickUnits - 32, 32);
    EXPECT_EQ(SoundChannelOnFlags(), bit) << "just before the last tick";
    GenerateSound(32);
    EXPECT_EQ(SoundChannelOnFlags(), c.ticks ? 0 : bit) << "at the last tick";
    if (c.channel == 3 && c.ticks) {
        EXPECT_EQ(Io(kNR30) & 0x80, 0) << "or the next register write would restart it";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Channels, LengthTest,
    ::testing::Values(
        // NR11 = 0x3F: one tick, 1/256 s
        LengthCase{"Square1Shortest", 1, {{kNR12, 0xF0}, {kNR11, 0x3F}, {kNR14, 0xC0}}, 1},
        LengthCase{"Square1Unlimited", 1, {{kNR12, 0xF0}, {kNR11, 0x3F}, {kNR14, 0x80}}, 0},
        LengthCase{"Square2", 2, {{kNR22, 0xF0}, {kNR21, 0xB0}, {kNR24, 0xC0}}, 16},
        // NR31 = 0xFF: 128 ticks, half a second
        LengthCase{"Wave", 3, {{kNR30, 0x80}, {kNR31, 0xFF}, {kNR34, 0xC0}}, 128},
        LengthCase{"Noise", 4, {{kNR42, 0xF0}, {kNR41, 0x00}, {kNR44, 0xC0}}, 64}),
    [](const auto& info) { return std::string(info.param.name); });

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
    Generate(int64_t{c.sweepTicks} * kSweepTickUnits, 512);

    EXPECT_EQ(Io(kNR13), c.expectedFreq & 0xFF);
    EXPECT_EQ(Io(kNR14), 0x40 | (c.expectedFreq >> 8)) << "trigger cleared, other bits kept";
    EXPECT_EQ(SoundChannelOnFlags() & 1, c.stillOn ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sweeps, SweepTest,
    ::testing::Values(SweepCase{"OverflowStopsAt7FF", 0x11, 0x700, 1, 0x7FF, false},
                      SweepCase{"Adds", 0x11, 0x400, 1, 0x600, true},
                      SweepCase{"Subtracts", 0x19, 0x400, 1, 0x200, true},
                      SweepCase{"SubtractShiftZeroGivesZero", 0x18, 0x123, 1, 0, true},
                      SweepCase{"WaitsForSweepTime", 0x21, 0x400, 1, 0x400, true},
                      SweepCase{"SweepTimeTwo", 0x21, 0x400, 2, 0x600, true},
                      SweepCase{"TimeZeroDoesNothing", 0x01, 0x400, 3, 0x400, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------
// Envelope

TEST_F(SoundTest, EnvelopeStepsTheVolumeAndShowsItInTheRegister) {
    Open();
    Write(kNR12, 0xF1);  // volume 15, down, one step per 1/64 s
    Write(kNR42, 0x29);  // volume 2, up
    Write(kNR14, 0x80);
    Write(kNR44, 0x80);
    Generate(3 * 0x20000, 512);
    EXPECT_EQ(Io(kNR12), 0xC1);
    EXPECT_EQ(Io(kNR42), 0x59);

    // A later register write reloads the volume from NRx2 and the envelope carries on.
    Write(kNR51, 0x00);
    Generate(20 * 0x20000, 512);
    EXPECT_EQ(Io(kNR12), 0x01) << "stops at 0";
    EXPECT_EQ(Io(kNR42), 0xF9) << "stops at 15";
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
    uint8_t nr51;
    uint8_t left, right;
};

class MixTest : public SoundTest, public ::testing::WithParamInterface<MixCase> {};

// Channels 1, 2 and 4 never triggered rest at their low level; channel 3 at sample 0.
TEST_P(MixTest, NR51RoutesEveryChannelOnOrOff) {
    const MixCase& c = GetParam();
    Open();
    Write(kNR12, 0xF0);
    Write(kNR22, 0xF0);
    Write(kNR42, 0xF0);
    Write(kNR30, 0x80);
    Write(kNR32, 0x20);
    Write(kNR51, c.nr51);
    SetFrequency(kNR33, kNR34, 0x700, 0x80);
    Generate(kUnitsPerBlock, 128);
    ASSERT_EQ(host_.played.size(), static_cast<size_t>(kSoundBlockBytes));
    EXPECT_EQ(host_.played[0], c.left);
    EXPECT_EQ(host_.played[1], c.right);
    EXPECT_EQ(host_.played[kSoundBlockBytes - 2], c.left);
    EXPECT_EQ(host_.played[kSoundBlockBytes - 1], c.right);
}

INSTANTIATE_TEST_SUITE_P(Routes, MixTest,
                         ::testing::Values(MixCase{0x00, 128, 128},
                                           MixCase{0x01, 128, 96},   // -127 >> 2 = -32
                                           MixCase{0x84, 96, 96},
                                           // -509 >> 2 rounds down to -128: the floor
                                           MixCase{0xF0, 0, 128}, MixCase{0xFF, 0, 0}));

TEST_F(SoundTest, StoppedChannelsKeepTheirLastLevelInTheMix) {
    Open();
    Write(kNR12, 0xF0);
    Write(kNR11, 0x80);
    Write(kNR51, 0x11);
    SetFrequency(kNR13, kNR14, 1953, 0x80);
    GenerateSound(32);  // the cycle starts high
    ASSERT_EQ(SoundChannelOnFlags(), 1);

    // What a write of NR52 with bit 7 clear does.
    SilenceSoundChannels();
    Machine.SoundRegsChanged = 1;
    Generate(kUnitsPerBlock, 32);
    EXPECT_EQ(SoundChannelOnFlags(), 0);
    ASSERT_EQ(host_.played.size(), static_cast<size_t>(kSoundBlockBytes));
    EXPECT_EQ(std::set<uint8_t>(host_.played.begin(), host_.played.end()),
              std::set<uint8_t>{kSquareHigh});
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
    EXPECT_TRUE(host_.sleeps.empty());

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
    for (int ms : host_.sleeps) EXPECT_EQ(ms, 3);
    // Every block past the third waits for one to finish playing.
    const int slept = std::accumulate(host_.sleeps.begin(), host_.sleeps.end(), 0);
    EXPECT_GE(slept, (kBlocks - kMaxQueuedBlocks) * kMsPerBlock);
    EXPECT_LE(slept, (kBlocks - kMaxQueuedBlocks) * (kMsPerBlock + 3));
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
    EXPECT_GE(host_.SleptMs(), 2000);
    EXPECT_LE(host_.SleptMs(), 2003);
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
        EXPECT_EQ(host_.SleptMs(), 2000);
        EXPECT_EQ(host_.messages.size(), atExit ? 0u : 1u);
    }
}

struct CloseCase {
    int queued;
    int sleeps;  // of 50 ms, at 46 ms per block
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
    EXPECT_EQ(host_.sleeps, std::vector<int>(GetParam().sleeps, 50));
    EXPECT_TRUE(host_.played.empty()) << "the partly filled block is dropped";

    CloseSound();
    EXPECT_EQ(host_.closes, 1) << "closing while closed does nothing";
}

INSTANTIATE_TEST_SUITE_P(Queues, CloseTest,
                         ::testing::Values(CloseCase{0, 0}, CloseCase{1, 0}, CloseCase{2, 1},
                                           CloseCase{3, 2}));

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
