// The audio stream through the Qt host and SDL: the real device path, run under
// SDL_AUDIODRIVER=dummy (or disk), which plays at real-time rate without a sound card.
#include <gtest/gtest.h>

#include <SDL.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host.h"
#include "io.h"
#include "machine.h"
#include "platform/qthost.h"
#include "platform/sdlaudio.h"
#include "sound.h"
#include "soundout.h"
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

// A second of sound made at once, as the machine makes it: nothing waits for the device.
void GenerateASecond() {
    for (int units = 0; units < kUnitsPerSecond; units += 128) GenerateSound(128);
}

TEST_F(AudioDeviceTest, TheStreamPlaysAtTheDevicesRateWithoutHoldingTheMachine) {
    OpenSound();
    ASSERT_EQ(Machine.SoundEnabled, 1) << "the dummy or disk driver should always open";
    EXPECT_TRUE(messages_.empty());
    const int rate = SdlAudioRate();
    EXPECT_GE(rate, 22050);

    // A 1 kHz square on both sides.
    Write(kNR52, 0x80);
    Write(kNR50, 0x77);
    Write(kNR12, 0xF0);
    Write(kNR11, 0x80);
    Write(kNR51, 0x11);
    Write(kNR13, 0x83);
    Write(kNR14, 0x87);

    const auto start = Clock::now();
    GenerateASecond();
    FlushSoundOutput();
    const double generated = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LT(generated, 0.5) << "made far faster than it plays";
    // The queue keeps a quarter of a second; the rest is dropped.
    const int queued = SdlAudioQueuedFrames();
    EXPECT_GT(queued, rate / 5);
    EXPECT_LE(queued, rate / 4);
    // The device takes it at its own rate.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int later = SdlAudioQueuedFrames();
    EXPECT_LT(later, queued - rate / 40);
    EXPECT_GT(later, queued - rate / 4);
    EXPECT_EQ(SdlAudioUnderruns(), 0u);
    // Run dry, the device plays silence and counts it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(SdlAudioQueuedFrames(), 0);
    EXPECT_GT(SdlAudioUnderruns(), 0u);
    CloseSound();
    EXPECT_EQ(Machine.SoundEnabled, 0);
}

TEST_F(AudioDeviceTest, ReopensAfterClosing) {
    for (int round = 0; round < 3; ++round) {
        OpenSound();
        ASSERT_EQ(Machine.SoundEnabled, 1) << "round " << round;
        GenerateASecond();
        CloseSound();
        EXPECT_EQ(Machine.SoundEnabled, 0);
        EXPECT_EQ(SdlAudioQueuedFrames(), 0);
    }
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "every open is paired with a close";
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

    GenerateASecond();
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(SdlAudioQueuedFrames(), 0);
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
