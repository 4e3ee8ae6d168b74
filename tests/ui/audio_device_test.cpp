// The wave output through the Qt host and SDL: the real device path, run under
// SDL_AUDIODRIVER=dummy (or disk), which plays at real-time rate without a sound card.
#include <gtest/gtest.h>

#include <SDL.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host.h"
#include "io.h"
#include "machine.h"
#include "platform/qthost.h"
#include "platform/sdlaudio.h"
#include "sound.h"
#include "soundstate.h"

namespace kstx {
namespace {

using Clock = std::chrono::steady_clock;

struct Message {
    std::string caption, text;
    MsgIcon icon;
};

// Installs a Qt host whose message boxes are recorded, on a machine with sound closed;
// puts the records back afterwards.
class AudioDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedMachine_ = Machine;
        std::copy(std::begin(Mem.IoPage), std::end(Mem.IoPage), savedIo_);
        host_.SetMessageHook([this](MsgOwner, const std::string& caption,
                                    const std::string& text, MsgIcon icon) {
            messages_.push_back({caption, text, icon});
        });
        host_.SetSettingsFile(settingsDir_.filePath("Palorn.conf"));
        previousHost_ = &CurrentHost();
        SetHost(&host_);
        Machine.SoundEnabled = 0;
        Machine.SpeedRestrict = 1;
    }

    void TearDown() override {
        CloseSound();
        SetHost(previousHost_);
        std::copy(std::begin(savedIo_), std::end(savedIo_), Mem.IoPage);
        Machine = savedMachine_;
    }

    static void Write(uint16_t address, uint8_t value) { RegisterWrite(address, value); }

    QTemporaryDir settingsDir_;
    QtHost host_;
    std::vector<Message> messages_;

private:
    MachineState savedMachine_{};
    uint8_t savedIo_[256]{};
    Host* previousHost_ = nullptr;
};

TEST_F(AudioDeviceTest, DevicePacesTheGeneratorAtRealTime) {
    OpenSound();
    ASSERT_EQ(Machine.SoundEnabled, 1) << "the dummy or disk driver should always open";
    EXPECT_TRUE(messages_.empty());

    // A 1 kHz square on both sides.
    Write(kNR52, 0x80);
    Write(kNR50, 0x77);
    Write(kNR12, 0xF0);
    Write(kNR11, 0x80);
    Write(kNR51, 0x11);
    Write(kNR13, 0x83);
    Write(kNR14, 0x87);

    // One second of emulated time in the medium-quality chunk size.
    const auto start = Clock::now();
    for (int units = 0; units < kUnitsPerSecond; units += 128) GenerateSound(128);
    const double generated = std::chrono::duration<double>(Clock::now() - start).count();
    CloseSound();
    const double closed = std::chrono::duration<double>(Clock::now() - start).count();

    // Unpaced, a second of sound is made in milliseconds. Paced, the generator can run
    // ahead only by the three queued blocks (0.14 s) and the device's own buffer.
    EXPECT_GT(generated, 0.6);
    EXPECT_LT(closed, 2.5);
    EXPECT_EQ(Machine.SoundEnabled, 0);
    EXPECT_EQ(SdlAudioQueuedBlocks(), 0);
}

TEST_F(AudioDeviceTest, ReopensAfterClosing) {
    for (int round = 0; round < 3; ++round) {
        OpenSound();
        ASSERT_EQ(Machine.SoundEnabled, 1) << "round " << round;
        for (int units = 0; units < 4 * 1024 * kUnitsPerSample; units += 512) GenerateSound(512);
        EXPECT_LE(SdlAudioQueuedBlocks(), kMaxQueuedBlocks);
        CloseSound();
        EXPECT_EQ(Machine.SoundEnabled, 0);
    }
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "every open is paired with a close";
}

// A wait for room ends as the device takes a block, long before the wait's limit, and
// the device plays every byte submitted: waiting for an empty queue ends too.
TEST_F(AudioDeviceTest, AWaitForRoomEndsAsTheDeviceTakesABlock) {
    ASSERT_TRUE(SdlAudioOpen());
    const std::vector<uint8_t> block(kSoundBlockBytes, 0x80);
    for (int i = 0; i < kMaxQueuedBlocks; ++i) SdlAudioSubmit(block.data(), kSoundBlockBytes);
    EXPECT_GE(SdlAudioQueuedBlocks(), kMaxQueuedBlocks - 1) << "at most one taken already";

    constexpr int kLimitMs = 10000;
    const auto start = Clock::now();
    SdlAudioWait(1, kLimitMs);
    EXPECT_LE(SdlAudioQueuedBlocks(), 1);
    SdlAudioWait(0, kLimitMs);
    EXPECT_EQ(SdlAudioQueuedBlocks(), 0);
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    SdlAudioClose();
    // Three blocks play in 0.14 s; a wait that ran to its limit would take 10 s.
    EXPECT_LT(waited, kLimitMs / 1000.0 / 2);
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct FailureCase {
    const char* name;
    const char* driver;
    const char* diskFile;  // for the disk driver: where it would write
    const char* message;
};

class AudioFailureTest : public AudioDeviceTest,
                         public ::testing::WithParamInterface<FailureCase> {};

// A machine without a usable sound card: reported once, and emulation goes on silent.
TEST_P(AudioFailureTest, ReportedOnceAndSoundStaysOff) {
    if (SDL_WasInit(SDL_INIT_AUDIO))
        GTEST_SKIP() << "SDL audio is already running, the driver cannot be changed";
    const FailureCase& c = GetParam();
    ScopedEnv driver("SDL_AUDIODRIVER", c.driver);
    ScopedEnv file("SDL_DISKAUDIOFILE", c.diskFile);

    OpenSound();
    EXPECT_EQ(Machine.SoundEnabled, 0);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, c.message);
    EXPECT_EQ(messages_[0].caption, "Error");
    EXPECT_EQ(messages_[0].icon, MsgIcon::Error);

    for (int units = 0; units < 4 * 1024 * kUnitsPerSample; units += 512) GenerateSound(512);
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(SdlAudioQueuedBlocks(), 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "a failed open leaves SDL audio down";
}

// The report of a missing device is remembered in the settings: a later run starts
// silent without a word, until a device has worked again.
TEST_F(AudioDeviceTest, NoDeviceIsReportedOnceAcrossRunsUntilOneWorksAgain) {
    if (SDL_WasInit(SDL_INIT_AUDIO))
        GTEST_SKIP() << "SDL audio is already running, the driver cannot be changed";
    const auto openWith = [&](QtHost& host, const char* driver) {
        ScopedEnv env("SDL_AUDIODRIVER", driver);
        SetHost(&host);
        OpenSound();
        const int32_t enabled = Machine.SoundEnabled;
        CloseSound();
        SetHost(&host_);
        return enabled;
    };
    const auto messagesIn = [&](const char* driver) {
        QtHost run;  // each run of the program has its own host
        run.SetSettingsFile(settingsDir_.filePath("Palorn.conf"));
        int shown = 0;
        run.SetMessageHook([&](MsgOwner, const std::string&, const std::string&, MsgIcon) { ++shown; });
        openWith(run, driver);
        openWith(run, driver);  // asked again in the same run: still quiet
        return shown;
    };
    EXPECT_EQ(messagesIn("no-such-driver"), 1) << "the first run without a device";
    EXPECT_EQ(messagesIn("no-such-driver"), 0) << "a later run";
    EXPECT_EQ(messagesIn("dummy"), 0) << "a device works again";
    EXPECT_EQ(messagesIn("no-such-driver"), 1) << "and is missing again";
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, AudioFailureTest,
    ::testing::Values(FailureCase{"NoDriver", "no-such-driver", "", "No audio devices present"},
                      FailureCase{"OpenFails", "disk", "/nonexistent-folder/kstx-audio.raw",
                                  "Could not open audio device"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kstx
