// The frame loop against a fake clock: the three behaviours of a call, the
// throttle's reference rule, the speed figure, an early stop, and sound chunks.
#include <gtest/gtest.h>

#include "frameloop.h"
#include "io.h"
#include "runcontrol.h"
#include "soundstate.h"
#include "tiny_rom.h"

namespace kstx::test {
namespace {

// Time passes only when the core sleeps or the test says so.
class FakeClockHost : public RecordingHost {
public:
    uint64_t microseconds = 1000000;
    std::vector<int> sleeps;
    bool audio = false;
    int submitted = 0;

    uint32_t CounterValue() override { return static_cast<uint32_t>(microseconds); }
    uint64_t CounterFrequency() override { return 1000000; }
    uint32_t TickCount() override { return static_cast<uint32_t>(microseconds / 1000); }
    void SleepMs(int ms) override {
        sleeps.push_back(ms);
        microseconds += static_cast<uint64_t>(ms) * 1000;
    }
    int AudioDeviceCount() override { return audio ? 1 : 0; }
    bool AudioOpen() override { return audio; }
    void AudioSubmit(const uint8_t*, int) override { ++submitted; }
};

class FrameLoopTest : public TinyRomTest {
protected:
    FakeClockHost clock;

    void SetUp() override {
        TinyRomTest::SetUp();
        SetHost(&clock);
        HostRec.ThrottlePeriod = 1000000 >> 5;
        HostRec.ThrottleRef = 0;
        HostRec.SpeedAccum = 0;
        HostRec.SpeedWindowStarted = 0;
        HostRec.PercentSpeed = 0;
        HostRec.ClockCarry = 0;
    }
    void TearDown() override {
        KSTX_DisableSound();
        KSTX_SetSpeedRestrict(0);
        TinyRomTest::TearDown();
    }
};

TEST_F(FrameLoopTest, WithoutARomACallOnlySleeps) {
    KSTX_CloseROM();
    KSTX_Run();
    EXPECT_EQ(clock.sleeps, std::vector<int>{50});
}

TEST_F(FrameLoopTest, StoppedInTheDebuggerSleepsAndStillReportsAWarning) {
    Load(TinyRom().Place(0x100, {0x18, 0xFE}));
    kstx::Run.Running = 0;
    kstx::Run.Debugging = 1;
    Machine.PendingWarning = kWarnBankOutOfRange;
    const uint16_t pc = Cpu.PC;
    HostRec.PercentSpeed = 77;
    KSTX_Run();
    EXPECT_EQ(clock.sleeps, std::vector<int>{10});
    EXPECT_EQ(Cpu.PC, pc);
    EXPECT_EQ(HostRec.PercentSpeed, 77) << "the figure stays while stopped";
    ASSERT_EQ(clock.messages.size(), 1u);
    EXPECT_EQ(clock.messages[0].caption, "Debug Warning");
    EXPECT_EQ(clock.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(clock.messages[0].owner, MsgOwner::DebuggerWindow);
    EXPECT_EQ(clock.messages[0].text,
              "An attempt was made to switch to a RAM/ROM page that is out of range");
    EXPECT_EQ(Machine.PendingWarning, -1);
}

TEST_F(FrameLoopTest, ThrottleSleepsInTenMillisecondStepsAndAddsThePeriod) {
    Load(TinyRom().Place(0x100, {0x18, 0xFE}));
    KSTX_SetSpeedRestrict(1);
    KSTX_Run();  // the first call takes the reference and waits one period from it
    EXPECT_EQ(clock.sleeps, (std::vector<int>{10, 10, 10, 10}));
    EXPECT_EQ(HostRec.ThrottleRef, 1000000u + 31250u);

    clock.sleeps.clear();
    KSTX_Run();  // 8.75 ms of the next period have already passed
    EXPECT_EQ(clock.sleeps, (std::vector<int>{10, 10, 10}));
    EXPECT_EQ(HostRec.ThrottleRef, 1000000u + 2 * 31250u);
}

TEST_F(FrameLoopTest, ALateCallDoesNotCatchUp) {
    Load(TinyRom().Place(0x100, {0x18, 0xFE}));
    KSTX_SetSpeedRestrict(1);
    KSTX_Run();
    clock.microseconds += 200000;  // the front end was busy for 200 ms
    clock.sleeps.clear();
    KSTX_Run();
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(HostRec.ThrottleRef, clock.CounterValue());
    KSTX_Run();
    EXPECT_FALSE(clock.sleeps.empty()) << "the next call is paced from the new reference";
}

TEST_F(FrameLoopTest, PercentSpeedIs101AtExactlyRealSpeed) {
    Load(TinyRom().Place(0x100, {0x18, 0xFE}));
    // 32 calls a second: the tick count advances 1000 ms per 32 calls.
    for (int call = 0; call < 96; ++call) {
        KSTX_Run();
        clock.microseconds += 31250;
    }
    EXPECT_EQ(HostRec.PercentSpeed, 101);
}

TEST_F(FrameLoopTest, PercentSpeedAfterAStopOfMinutes) {
    Load(TinyRom().Place(0x100, {0x18, 0xFE}));
    KSTX_Run();
    // A stop of 1,024,093 ms (the window minimised, or the debugger held): in 32-bit
    // arithmetic the window's length times 4194 wraps round to a small number.
    clock.microseconds += 1024093ull * 1000;
    KSTX_Run();
    EXPECT_EQ(HostRec.PercentSpeed, 0) << "two calls in seventeen minutes";
    for (int call = 0; call < 96; ++call) {
        KSTX_Run();
        clock.microseconds += 31250;
    }
    EXPECT_EQ(HostRec.PercentSpeed, 101);
}

TEST_F(FrameLoopTest, UnrestrictedRunsReportAboveOneHundred) {
    Load(TinyRom().Place(0x100, {0x18, 0xFE}));
    for (int call = 0; call < 200; ++call) {
        KSTX_Run();
        clock.microseconds += 10000;
    }
    EXPECT_GT(KSTX_GetPercentSpeed(), 300);
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(FrameLoopTest, AStopInBlockFiveLeavesTheRemainingBlocksEmpty) {
    // A counting loop of 29 clocks per round, 600 rounds: the loop ends in block 5.
    Load(TinyRom().Place(0x100, {0x01, 0x58, 0x02,         // LD BC,600
                                 0x0B, 0x78, 0xB1,         // DEC BC; LD A,B; OR C
                                 0x20, 0xFB,               // JR NZ,-5
                                 0x00, 0x18, 0xFE}));      // NOP (breakpoint); JR -2
    Io(kDIV) = 0;
    Cpu.DivCountdown = 256;
    ToggleBreakpoint(0x108);
    KSTX_Run();
    EXPECT_EQ(kstx::Run.Running, 0);
    EXPECT_EQ(Cpu.PC, 0x108);
    EXPECT_NEAR(Io(kDIV), 17400 / 256, 2) << "no clocks ran after the stop";
    ClearAllBreakpoints();
}

TEST_F(FrameLoopTest, SoundChunksAtDoubleSpeedAdvanceTheGeneratorByTheClocksRun) {
    Load(TinyRom().Place(0x100, {0x18, 0xFE}));
    clock.audio = true;
    KSTX_SetSpeedRestrict(1);  // the generator is silent while emulation runs unrestricted
    KSTX_EnableSound();
    ASSERT_EQ(Machine.SoundEnabled, 1);
    KSTX_SetSoundQuality(16);
    Machine.SpeedFactor = 2;
    Sound.LengthClock = 0;  // a whole length tick away, so the count does not wrap
    const int32_t before = Sound.LengthClock;
    RunBlock();
    // 256 chunks of 32 clocks at double speed, one unit per clock; the carry keeps
    // the total within one instruction of the block.
    EXPECT_NEAR(Sound.LengthClock - before, 8192, 13);
    Machine.SpeedFactor = 1;
    KSTX_SetSoundQuality(2);
}

TEST_F(FrameLoopTest, AStopInsideASoundChunkStillGeneratesTheWholeBlock) {
    // The counting loop of 29 clocks per round, 60 rounds: the stop comes inside the
    // block's 14th chunk.
    Load(TinyRom().Place(0x100, {0x01, 0x3C, 0x00,         // LD BC,60
                                 0x0B, 0x78, 0xB1,         // DEC BC; LD A,B; OR C
                                 0x20, 0xFB,               // JR NZ,-5
                                 0x00, 0x18, 0xFE}));      // NOP (breakpoint); JR -2
    clock.audio = true;
    KSTX_SetSpeedRestrict(1);
    KSTX_EnableSound();
    ASSERT_EQ(Machine.SoundEnabled, 1);
    Sound.LengthClock = 0;
    ToggleBreakpoint(0x108);
    RunBlock();
    EXPECT_EQ(kstx::Run.Running, 0);
    EXPECT_EQ(Cpu.PC, 0x108);
    // 4096 clocks, two units each: the stopped chunk's carry is given back to the next.
    EXPECT_EQ(Sound.LengthClock, 8192);
    EXPECT_EQ(HostRec.ClockCarry, 0);
    ClearAllBreakpoints();
}

TEST_F(FrameLoopTest, SoundQualityMustDivideTheChunk) {
    for (int refused : {0, 3, 512, -4}) {
        KSTX_SetSoundQuality(refused);
        EXPECT_EQ(Machine.SoundQuality, 2) << refused;
    }
    KSTX_SetSoundQuality(4);
    EXPECT_EQ(Machine.SoundQuality, 4);
    KSTX_SetSoundQuality(2);
}

TEST_F(FrameLoopTest, StepInstructionTakesAnInterruptThatIsDue) {
    Load(TinyRom().Place(0x100, {0x00, 0x00}).Place(0x50, {0x3C}));
    Cpu.IME = 1;
    Io(kIE) = kIntTimer;
    Cpu.IfLatch2 = kIntTimer;
    Cpu.SP = 0xDFF0;
    kstx::Run.Running = 1;
    StepInstruction();
    EXPECT_EQ(Cpu.PC, 0x51) << "the handler's first instruction ran";
}

}  // namespace
}  // namespace kstx::test
