// The battery save written while the game runs: about two seconds after the game
// changed its RAM, never while nothing changed, so that a crash loses at most those
// seconds. The host's clock is a counter the test moves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "cartridge.h"
#include "memory.h"
#include "tiny_rom.h"

namespace kstx::test {
namespace {

namespace fs = std::filesystem;

class ClockHost : public RecordingHost {
public:
    uint32_t now = 1000;
    uint32_t TickCount() override { return now; }
};

class BatteryAutosaveTest : public TinyRomTest {
protected:
    void SetUp() override {
        TinyRomTest::SetUp();
        SetHost(&clock_);
        // A battery-backed cartridge whose program does nothing: the test plays the game's part.
        rom_ = std::make_unique<TempRomFile>(TinyRom(0x03, 0x00, 0x02).Place(0x100, {0x18, 0xFE}).Image());
        save_ = SavePathFor(rom_->Path());
        KSTX_LoadROM(rom_->Path().c_str());
        ASSERT_TRUE(Machine.RomLoaded);
    }

    // Runs the machine for `ms` of host time, one frame slice every 1/32 s.
    void RunFor(uint32_t ms) {
        for (uint32_t end = clock_.now + ms; clock_.now < end;) {
            clock_.now += 31;
            KSTX_Run();
        }
    }

    // The save file's identity: each write renames a new file into place.
    ino_t SaveInode() const {
        struct stat st {};
        return stat(save_.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    ClockHost clock_;
    std::unique_ptr<TempRomFile> rom_;
    std::string save_;
};

TEST_F(BatteryAutosaveTest, WrittenAboutTwoSecondsAfterAChangeAndNeverWithoutOne) {
    RunFor(10000);
    EXPECT_FALSE(fs::exists(save_)) << "nothing changed, nothing written";

    Mem.CartRam[5] = static_cast<uint8_t>(~Mem.CartRam[5]);
    const uint8_t written = Mem.CartRam[5];
    RunFor(1700);
    EXPECT_FALSE(fs::exists(save_)) << "written too soon after the change";
    RunFor(800);
    ASSERT_TRUE(fs::exists(save_)) << "not written 2.5 s after the change";
    EXPECT_EQ(ReadFileBytes(save_).at(5), written);

    const ino_t first = SaveInode();
    RunFor(10000);
    EXPECT_EQ(SaveInode(), first) << "written again although nothing changed";
    EXPECT_TRUE(clock_.messages.empty());
}

TEST_F(BatteryAutosaveTest, AGameThatKeepsChangingItsRamLosesAtMostAboutTwoSeconds) {
    int writes = 0;
    ino_t last = SaveInode();
    for (int step = 1; step <= 100; ++step) {  // ten seconds, a change every 100 ms
        ++Mem.CartRam[0];
        RunFor(100);
        const int unsaved =
            fs::exists(save_) ? static_cast<uint8_t>(Mem.CartRam[0] - ReadFileBytes(save_).at(0)) : step;
        EXPECT_LE(unsaved, 23) << "more than 2.3 s of changes unsaved at " << step * 100 << " ms";
        if (SaveInode() != last) ++writes;
        last = SaveInode();
    }
    EXPECT_LE(writes, 5) << "written more often than every two seconds";
}

TEST_F(BatteryAutosaveTest, AChangeUndoneBeforeItsTimeIsNotWritten) {
    RunFor(500);
    const uint8_t before = Mem.CartRam[9];
    Mem.CartRam[9] = static_cast<uint8_t>(before + 1);
    RunFor(500);
    Mem.CartRam[9] = before;
    RunFor(5000);
    EXPECT_FALSE(fs::exists(save_));
}

TEST_F(BatteryAutosaveTest, AFailingWriteIsToldOnceAndTriedAgain) {
    fs::create_directory(save_);  // nothing can be renamed over a folder
    Mem.CartRam[1] = static_cast<uint8_t>(~Mem.CartRam[1]);
    RunFor(10000);
    ASSERT_EQ(clock_.messages.size(), 1u);
    EXPECT_NE(clock_.messages[0].text.find('"' + save_ + '"'), std::string::npos) << clock_.messages[0].text;

    fs::remove(save_);
    RunFor(2500);
    EXPECT_EQ(ReadFileBytes(save_).at(1), Mem.CartRam[1]) << "tried again once the way was clear";
    KSTX_CloseROM();
    EXPECT_EQ(clock_.messages.size(), 1u);
}

// A clock cartridge: the clock running on is no change, the game setting it is one.
TEST_F(BatteryAutosaveTest, AClockTheGameSetsIsWrittenAndARunningOneIsNot) {
    KSTX_CloseROM();
    rom_ = std::make_unique<TempRomFile>(TinyRom(0x10, 0x00, 0x02).Place(0x100, {0x18, 0xFE}).Image());
    save_ = SavePathFor(rom_->Path());
    KSTX_LoadROM(rom_->Path().c_str());
    ASSERT_TRUE(Mem.HasClock);
    for (int second = 0; second < 20; ++second) {
        ++clock_.unixTime;
        RunFor(1000);
    }
    EXPECT_FALSE(fs::exists(save_)) << "written while the clock only ran";

    ProcessorWrite(0x0000, 0x0A);  // RAM and clock enabled
    ProcessorWrite(0x4000, kClockMinutes);
    ProcessorWrite(0xA000, 42);
    RunFor(2500);
    ASSERT_TRUE(fs::exists(save_)) << "the set clock not written 2.5 s later";
    EXPECT_EQ(ReadFileBytes(save_).at(0x2000 + 4), 42) << "the minutes counter in the trailer";

    const ino_t first = SaveInode();
    for (int second = 0; second < 10; ++second) {
        ++clock_.unixTime;
        RunFor(1000);
    }
    EXPECT_EQ(SaveInode(), first) << "written again while the clock only ran";
    EXPECT_TRUE(clock_.messages.empty());
}

}  // namespace
}  // namespace kstx::test
