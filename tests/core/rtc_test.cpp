// The real-time clock of MBC3 clock cartridges, as the game reaches it through the
// bank controller, with the host's wall clock moved by the test: registers, latch,
// halt, the day counter's carry, and the trailer that keeps the clock in the save.
#include <gtest/gtest.h>

#include <array>

#include "cartridge.h"
#include "memory.h"
#include "rtc.h"
#include "tiny_rom.h"

namespace kstx::test {
namespace {

// Seconds, minutes, hours, day low, day high, as the registers 08-0C hold them.
using Clock = std::array<uint8_t, 5>;

constexpr uint8_t kMbc3ClockRamBattery = 0x10, kMbc3ClockBattery = 0x0F;
constexpr uint8_t kRam8K = 0x02;
constexpr uint32_t kRamSize = 0x2000;
constexpr int64_t kMinute = 60, kHour = 3600, kDay = 86400;

void AppendWord(std::vector<uint8_t>& bytes, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

class ClockTest : public TinyRomTest {
protected:
    std::unique_ptr<TempRomFile> file_;

    void Open(uint8_t cartType = kMbc3ClockRamBattery, uint8_t ramCode = kRam8K) {
        if (!file_) file_ = std::make_unique<TempRomFile>(TinyRom(cartType, 0, ramCode).Image());
        ResetDebugState();
        KSTX_LoadROM(file_->Path().c_str());
        ASSERT_TRUE(Machine.RomLoaded);
        ProcessorWrite(0x0000, 0x0A);  // RAM and clock enabled
    }
    void Reopen() {
        KSTX_CloseROM();
        Open();
    }
    std::string SavePath() const { return SavePathFor(file_->Path()); }

    // Opens a fresh cartridge whose save holds RAM bytes of `ram`, then the ten
    // registers (counters, then latched) and the time of `width` bytes.
    void OpenWithSave(uint8_t ram, const std::array<uint8_t, 10>& registers, uint64_t time, int width) {
        std::vector<uint8_t> save(kRamSize, ram);
        for (uint8_t v : registers) AppendWord(save, v, 4);
        AppendWord(save, time, width);
        KSTX_CloseROM();
        file_ = std::make_unique<TempRomFile>(TinyRom(kMbc3ClockRamBattery, 0, kRam8K).Image());
        WriteFileBytes(SavePath(), save);
        Open();
    }

    static void Select(int reg) { ProcessorWrite(0x4000, static_cast<uint8_t>(reg)); }
    static void Latch() {
        ProcessorWrite(0x6000, 0x00);
        ProcessorWrite(0x6000, 0x01);
    }
    static void Set(const Clock& clock) {
        for (int i = 0; i < 5; ++i) {
            Select(kClockSeconds + i);
            ProcessorWrite(0xA000, clock[i]);
        }
    }
    // The latched registers, as the game reads them.
    static Clock Read() {
        Clock clock;
        for (int i = 0; i < 5; ++i) {
            Select(kClockSeconds + i);
            clock[i] = ProcessorRead(0xA000);
        }
        return clock;
    }
    static Clock LatchAndRead() {
        Latch();
        return Read();
    }
    void Wait(int64_t seconds) { host.unixTime += seconds; }
};

TEST_F(ClockTest, SettingTheClockLeavesRamUntouched) {
    Open();
    Select(0x00);
    ProcessorWrite(0xA000, 0x11);
    ProcessorWrite(0xA001, 0x22);
    Set({0x3B, 0x3B, 0x17, 0xFF, 0x01});
    EXPECT_EQ(Mem.RamBank, 0);
    Select(0x00);
    EXPECT_EQ(ProcessorRead(0xA000), 0x11);
    EXPECT_EQ(ProcessorRead(0xA001), 0x22);
    EXPECT_EQ(Mem.CartRam[0], 0x11);
}

TEST_F(ClockTest, LatchHoldsWhileTheClockRuns) {
    Open();
    Set({10, 20, 3, 0, 0});
    EXPECT_EQ(LatchAndRead(), (Clock{10, 20, 3, 0, 0}));
    Wait(75);
    EXPECT_EQ(Read(), (Clock{10, 20, 3, 0, 0})) << "still the latched time";
    ProcessorWrite(0x6000, 0x01);  // 1 again, without a 0 first: no latch
    EXPECT_EQ(Read(), (Clock{10, 20, 3, 0, 0}));
    EXPECT_EQ(LatchAndRead(), (Clock{25, 21, 3, 0, 0}));
}

TEST_F(ClockTest, DayCounterOverflowSetsTheCarryUntilTheGameClearsIt) {
    Open();
    Set({59, 59, 23, 0xFF, kClockDayBit8});  // day 511, the last
    Wait(1);
    EXPECT_EQ(LatchAndRead(), (Clock{0, 0, 0, 0x00, kClockDayCarry}));
    Wait(3 * kDay);
    EXPECT_EQ(LatchAndRead(), (Clock{0, 0, 0, 0x03, kClockDayCarry}));
    Select(kClockDayHigh);
    ProcessorWrite(0xA000, 0x00);
    EXPECT_EQ(LatchAndRead(), (Clock{0, 0, 0, 0x03, 0}));
}

TEST_F(ClockTest, HaltStopsTheClockAndValuesBeyondTheirRangeRollOverWithoutCarry) {
    Open();
    Set({5, 0, 0, 0, kClockHalt});
    Wait(kHour);
    EXPECT_EQ(LatchAndRead(), (Clock{5, 0, 0, 0, kClockHalt}));
    Set({62, 0, 0, 0, 0});  // only six bits: 62 counts on to 63, then 0, without a minute
    Wait(3);
    EXPECT_EQ(LatchAndRead(), (Clock{1, 0, 0, 0, 0}));
    Set({0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(LatchAndRead(), (Clock{0x3F, 0x3F, 0x1F, 0xFF, 0xC1})) << "only the registers' bits";
}

TEST_F(ClockTest, TrailerRoundTripsThroughTheSave) {
    Open();
    Select(0x00);
    ProcessorWrite(0xA123, 0x5A);
    Set({56, 34, 12, 0x23, kClockDayBit8});
    Latch();
    Set({57, 34, 12, 0x23, kClockDayBit8});  // the running counters one second on
    KSTX_CloseROM();

    const std::vector<uint8_t> save = ReadFileBytes(SavePath());
    ASSERT_EQ(save.size(), kRamSize + kClockTrailerSize);
    EXPECT_EQ(save[0x123], 0x5A);
    std::vector<uint8_t> trailer;
    for (uint8_t v : {57, 34, 12, 0x23, 0x01, 56, 34, 12, 0x23, 0x01}) AppendWord(trailer, v, 4);
    AppendWord(trailer, static_cast<uint64_t>(host.unixTime), 8);
    EXPECT_EQ(std::vector<uint8_t>(save.begin() + kRamSize, save.end()), trailer);

    Open();
    EXPECT_EQ(Read(), (Clock{56, 34, 12, 0x23, kClockDayBit8})) << "the latched registers";
    EXPECT_EQ(LatchAndRead(), (Clock{57, 34, 12, 0x23, kClockDayBit8}));
    Select(0x00);
    EXPECT_EQ(ProcessorRead(0xA123), 0x5A);
}

TEST_F(ClockTest, TimePassesWhileTheGameIsClosed) {
    Open();
    Set({0, 0, 0, 0, 0});
    KSTX_CloseROM();
    Wait(2 * kDay + kHour + 2 * kMinute + 5);
    Open();
    EXPECT_EQ(LatchAndRead(), (Clock{5, 2, 1, 2, 0}));

    Set({0, 0, 0, 0, kClockHalt});  // a halted clock stays as it was
    KSTX_CloseROM();
    Wait(kDay);
    Open();
    EXPECT_EQ(LatchAndRead(), (Clock{0, 0, 0, 0, kClockHalt}));
}

TEST_F(ClockTest, TrailersWrittenByOtherProgramsLoad) {
    // The common form with a 64-bit time, and the older one with a 32-bit time.
    for (int timeWidth : {8, 4}) {
        SCOPED_TRACE(testing::Message() << timeWidth << "-byte time");
        OpenWithSave(0x33, {30, 59, 23, 0x10, 0x00, 20, 58, 23, 0x10, 0x00},
                     static_cast<uint64_t>(host.unixTime - 40), timeWidth);
        EXPECT_EQ(Read(), (Clock{20, 58, 23, 0x10, 0x00})) << "the latched registers";
        EXPECT_EQ(LatchAndRead(), (Clock{10, 0, 0, 0x11, 0x00})) << "40 seconds since it was saved";
        Select(0x00);
        EXPECT_EQ(ProcessorRead(0xA000), 0x33);
    }
}

TEST_F(ClockTest, ATrailerFromTheFutureCountsNoTimeAndTheClockRunsOn) {
    for (uint64_t saved : {uint64_t(host.unixTime + kDay), uint64_t{0x8000000000000000}}) {
        SCOPED_TRACE(saved);
        OpenWithSave(0x00, {1, 2, 3, 4, 0, 1, 2, 3, 4, 0}, saved, 8);
        EXPECT_EQ(LatchAndRead(), (Clock{1, 2, 3, 4, 0}));
        Wait(5);
        EXPECT_EQ(LatchAndRead(), (Clock{6, 2, 3, 4, 0}));
    }
}

TEST_F(ClockTest, OldSaveWithoutTrailerLoadsWithTheClockAtZero) {
    Open();
    KSTX_CloseROM();
    WriteFileBytes(SavePath(), std::vector<uint8_t>(kRamSize, 0x44));
    Open();
    EXPECT_EQ(LatchAndRead(), (Clock{0, 0, 0, 0, 0}));
    Wait(7);
    EXPECT_EQ(LatchAndRead(), (Clock{7, 0, 0, 0, 0})) << "and runs from the load";
    Select(0x00);
    EXPECT_EQ(ProcessorRead(0xA000), 0x44);
    KSTX_CloseROM();
    EXPECT_EQ(ReadFileBytes(SavePath()).size(), kRamSize + kClockTrailerSize) << "saved with the clock";
}

TEST_F(ClockTest, ClockCartridgeWithoutRamSavesTheClockAlone) {
    file_ = std::make_unique<TempRomFile>(TinyRom(kMbc3ClockBattery, 0, 0).Image());
    Open(kMbc3ClockBattery, 0);
    Set({1, 2, 3, 4, 0});
    Select(0x00);
    EXPECT_EQ(ProcessorRead(0xA000), 0) << "no RAM answers";
    KSTX_CloseROM();
    EXPECT_EQ(ReadFileBytes(SavePath()).size(), kClockTrailerSize);
    Open(kMbc3ClockBattery, 0);
    EXPECT_EQ(LatchAndRead(), (Clock{1, 2, 3, 4, 0}));
}

TEST_F(ClockTest, DisabledClockAnswersNothingAndReadsHaveNoSideEffects) {
    Open();
    Set({9, 0, 0, 0, 0});
    Latch();
    Select(kClockSeconds);
    ProcessorWrite(0x0000, 0x00);
    EXPECT_EQ(ProcessorRead(0xA000), 0);
    ProcessorWrite(0xA000, 30);
    ProcessorWrite(0x0000, 0x0A);
    Wait(2);
    EXPECT_EQ(DebugRead(0xA000), 9);
    EXPECT_EQ(ProcessorRead(0xA000), 9);
    EXPECT_EQ(LatchAndRead()[0], 11) << "the write while disabled was dropped";
}

}  // namespace
}  // namespace kstx::test
