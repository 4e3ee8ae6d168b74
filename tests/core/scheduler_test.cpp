// Slices, interrupt latency through the two latches, divider and timer, and the
// LCD mode machine's frame length and requests.
#include <gtest/gtest.h>

#include "io.h"
#include "memory.h"
#include "machine_fixture.h"
#include "scheduler.h"

namespace kstx::test {
namespace {

class SchedulerTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        Code(std::vector<uint8_t>(64, 0x00));  // NOPs
        Cpu.SP = 0xDFF0;
        Cpu.DivCountdown = Cpu.LcdCountdown = Cpu.TimerCountdown = 1000;
    }
};

TEST_F(SchedulerTest, RequestIsTakenAtTheThirdSliceAfterIt) {
    Cpu.IME = 1;
    Io(kIE) = kIntTimer;
    Machine.InterruptRequest = kIntTimer;  // raised during the slice just ended
    Step();
    Step();
    EXPECT_EQ(Cpu.PC, kCode + 2) << "two more instructions run first";
    Step();
    EXPECT_EQ(Cpu.PC, 0x0051) << "the handler starts, and its first instruction runs";
    EXPECT_EQ(Cpu.IME, 0);
    EXPECT_EQ(Machine.InterruptRequest & kIntTimer, 0);
    EXPECT_EQ(Peek(0xDFEE), (kCode + 2) & 0xFF);
}

TEST_F(SchedulerTest, RequestWithdrawnThroughIfIsNotTaken) {
    Code({0x00, 0xE0, 0x0F, 0x00, 0x00, 0x00, 0x00});  // NOP; LDH (IF),A; NOPs
    Cpu.A = 0;
    Cpu.IME = 1;
    Io(kIE) = kIntVBlank | kIntTimer;
    Machine.InterruptRequest = kIntVBlank;
    Step();  // copied into the first latch
    Machine.InterruptRequest |= kIntTimer;
    // The VBlank request moves on into the second latch, the timer's into the first,
    // and the program withdraws both.
    Step();
    ASSERT_EQ(Cpu.PC, kCode + 3);
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_EQ(Cpu.PC, kCode + 7) << "neither request was taken";
    EXPECT_EQ(Cpu.IME, 1);
    EXPECT_EQ(Machine.InterruptRequest, 0);
}

TEST_F(SchedulerTest, LowestBitWinsAndOthersStayPending) {
    Cpu.IME = 1;
    Io(kIE) = 0x1F;
    Machine.InterruptRequest = kIntTimer | kIntLcdc;
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(Cpu.PC, 0x0049);
    EXPECT_EQ(Machine.InterruptRequest, kIntTimer);
}

TEST_F(SchedulerTest, TimerOverflowReloadsAndRequestsInTheSameSliceEnd) {
    RegisterWrite(kTAC, 0x05);  // 16 clocks per increment
    EXPECT_EQ(Machine.TimerPeriod, 16);
    Io(kTMA) = 0xAB;
    Io(kTIMA) = 0xFF;
    Cpu.TimerCountdown = 2;
    Step();
    EXPECT_EQ(Io(kTIMA), 0xAB);
    EXPECT_TRUE(Machine.InterruptRequest & kIntTimer);
    EXPECT_EQ(Cpu.TimerCountdown, 2 - 4 + 16);
}

TEST_F(SchedulerTest, ShortTimerPeriodCatchesUpOneIncrementPerSlice) {
    RegisterWrite(kTAC, 0x05);
    Io(kTIMA) = 0;
    Cpu.TimerCountdown = 4;
    Code({0xCD, 0x00, 0xD0});  // CALL: 31 clocks
    Poke(0xD000, 0x00);
    Step();
    EXPECT_EQ(Io(kTIMA), 1);
    EXPECT_EQ(Cpu.TimerCountdown, -11);
    Step();  // budget 0: one instruction, and the next increment
    EXPECT_EQ(Io(kTIMA), 2);
}

// The slices' clocks gather until the nearest countdown runs out; a register write
// that switches a countdown on between must not charge it the clocks from before.
TEST_F(SchedulerTest, CountdownSwitchedOnMidRunCountsFromItsWrite) {
    // 8 NOPs (two slices), LD A,5; LDH (TAC),A (20 clocks, the write ends the slice),
    // then NOPs.
    std::vector<uint8_t> code(8, 0x00);
    for (uint8_t byte : {0x3E, 0x05, 0xE0, 0x07}) code.push_back(byte);
    code.resize(64, 0x00);
    Code(code);
    Cpu.TimerCountdown = 100;
    const int clocks = RunCore(32 + 20 + 32);
    ASSERT_EQ(clocks, 84);
    // The write ends its slice early, past its budget: the slice still counts its 20
    // clocks, so exactly 8 NOPs follow.
    EXPECT_EQ(Cpu.PC, kCode + 20);
    EXPECT_EQ(Machine.TimerPeriod, 16);
    EXPECT_EQ(Cpu.TimerCountdown, 100 - 52) << "only the clocks from the write on";
    EXPECT_EQ(Cpu.DivCountdown, 1000 - 84) << "every clock of the run";
    EXPECT_EQ(Cpu.PendingClocks, 0) << "nothing left pending after a run";
}

// A halted processor's slices run many at a time where nothing can happen between them.
// With the code's page out of the page table (as a watch takes it) every HALT runs as an
// instruction of its own: the machine must end every chunk the same either way.
TEST_F(SchedulerTest, HaltedStretchesEndEachChunkAsHaltsRunOneByOne) {
    struct Trace {
        int b, ly, div, tima, mode;
        uint16_t pc, latches;
        int16_t lcdCountdown;
        bool operator==(const Trace&) const = default;
    };
    const auto run = [&](bool oneByOne) {
        Load(TinyRom());  // the same machine for both runs
        // HALT; INC B; XOR A; LDH (IF),A; LD A,$81; LDH (SC),A (a transfer on the
        // internal clock); JR back to the HALT. IME clear: each request ends the HALT
        // without being taken.
        Code({0x76, 0x04, 0xAF, 0xE0, 0x0F, 0x3E, 0x81, 0xE0, 0x02, 0x18, 0xF5});
        Cpu.IME = 0;
        Cpu.BC = 0;
        Cpu.DivCountdown = 256;
        Cpu.TimerCountdown = 1024;
        Io(kDIV) = Io(kTIMA) = Io(kTMA) = 0;
        Cpu.LcdCountdown = 0;
        Machine.LcdMode = kModeVBlank;
        Machine.LY = 144;
        Machine.InterruptRequest = 0;
        Cpu.IfLatch1 = Cpu.IfLatch2 = 0;
        RegisterWrite(kLCDC, 0x91);
        RegisterWrite(kTAC, 0x04);  // 1024 clocks per increment
        Io(kIE) = kIntVBlank | kIntTimer | kIntSerial;
        WatchAccesses(oneByOne ? ModeRead : nullptr, oneByOne ? ModeWrite : nullptr, 1 << (kCode >> 12));
        std::vector<Trace> trace;
        for (int chunk = 0; chunk < 1700; ++chunk) {  // three frames in sound-sized chunks
            const WatchedPagesAside aside;
            RunCore(128);
            trace.push_back({Cpu.BC >> 8, Machine.LY, Io(kDIV), Io(kTIMA), Machine.LcdMode, Cpu.PC,
                             static_cast<uint16_t>(Cpu.IfLatch1 << 8 | Cpu.IfLatch2), Cpu.LcdCountdown});
        }
        WatchAccesses(nullptr, nullptr, 0);
        return trace;
    };
    const std::vector<Trace> merged = run(false), oneByOne = run(true);
    ASSERT_EQ(merged.size(), oneByOne.size());
    for (size_t i = 0; i < merged.size(); ++i) {
        const Trace& m = merged[i];
        const Trace& o = oneByOne[i];
        ASSERT_TRUE(m == o) << "chunk " << i << ": B " << m.b << "/" << o.b << ", LY " << m.ly << "/" << o.ly
                            << ", DIV " << m.div << "/" << o.div << ", TIMA " << m.tima << "/" << o.tima
                            << ", PC " << m.pc << "/" << o.pc << ", latches " << m.latches << "/" << o.latches
                            << ", LCD " << m.lcdCountdown << "/" << o.lcdCountdown;
    }
    EXPECT_GE(merged.back().b, 30) << "woken by each frame's VBlank and each transfer's end";
}

TEST_F(SchedulerTest, DividerCountsEvery256ProcessorClocksAtBothSpeeds) {
    for (int speed : {1, 2}) {
        Machine.SpeedFactor = speed;
        Io(kDIV) = 0;
        Cpu.DivCountdown = 0;
        int clocks = 0;
        while (clocks < 256 * 40) {
            clocks += Step();
            Cpu.PC = kCode;
        }
        // Twice as fast in real time at double speed, as the timer.
        EXPECT_NEAR(Io(kDIV), 40, 1) << "speed " << speed;
    }
}

TEST_F(SchedulerTest, PolledSerialTransferCompletesWithNothingConnected) {
    struct Case {
        uint8_t sc;
        int speed;
        int clocks;  // eight bit times, in processor clocks
    };
    const Case cases[] = {{0x81, 1, 4096}, {0x83, 1, 128}, {0x81, 2, 4096}, {0x83, 2, 128}};
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "SC " << std::hex << int(t.sc) << ", speed " << t.speed);
        // LD A,42; LDH (SB),A; LD A,sc; LDH (SC),A;
        // wait: LDH A,(SC); ADD A,A; JR C,wait; LDH A,(SB)
        Code({0x3E, 0x42, 0xE0, 0x01, 0x3E, t.sc, 0xE0, 0x02, 0xF0, 0x02, 0x87, 0x38, 0xFB, 0xF0, 0x01, 0x00});
        Machine.SpeedFactor = t.speed;
        Machine.InterruptRequest = 0;
        for (int i = 0; i < 3; ++i) Step();
        int clocks = 0;
        while (Cpu.PC != kCode + 15 && clocks < 10000) clocks += Step();
        // Counted from the write of SC to the read of SB: besides the transfer, the
        // write, one polling round (29) that just missed the end, the last round and
        // the read.
        EXPECT_GE(clocks, t.clocks);
        EXPECT_LE(clocks, t.clocks + 12 + 29 + 24 + 12);
        EXPECT_EQ(Cpu.A, 0xFF) << "nothing connected: all ones shifted in";
        EXPECT_EQ(Io(kSC) & kScStart, 0);
        EXPECT_EQ(Machine.InterruptRequest, kIntSerial);
    }
    Machine.SpeedFactor = 1;
}

TEST_F(SchedulerTest, SerialTransferOnTheExternalClockWaitsForAPartner) {
    Code({0x3E, 0x42, 0xE0, 0x01, 0x3E, 0x80, 0xE0, 0x02, 0x18, 0xFE});  // ...; JR $
    Machine.InterruptRequest = 0;
    int clocks = 0;
    while (clocks < 20000) clocks += Step();
    EXPECT_EQ(Io(kSC) & kScStart, kScStart) << "still waiting";
    EXPECT_EQ(Io(kSB), 0x42);
    EXPECT_EQ(Machine.InterruptRequest & kIntSerial, 0);
}

TEST_F(SchedulerTest, WritingDivClearsIt) {
    Io(kDIV) = 0x77;
    RegisterWrite(kDIV, 0x55);
    EXPECT_EQ(Io(kDIV), 0);
}

// The clock time at which the LCD's next transition falls due, measured at each
// start of VBlank; consecutive differences are exact frame lengths.
std::vector<long> VBlankStarts(int frames) {
    std::vector<long> starts;
    long clocks = 0;
    int previousMode = Machine.LcdMode;
    while (static_cast<int>(starts.size()) < frames) {
        clocks += RunCore(1);
        Cpu.PC = 0xC000;
        if (Machine.LcdMode == 1 && previousMode != 1) starts.push_back(clocks + Cpu.LcdCountdown);
        previousMode = Machine.LcdMode;
    }
    return starts;
}

TEST_F(SchedulerTest, FrameLengthAtNormalAndDoubleSpeed) {
    for (int speed : {1, 2}) {
        Machine.SpeedFactor = speed;
        const std::vector<long> starts = VBlankStarts(3);
        EXPECT_EQ(starts[2] - starts[1], 71064L * speed) << "speed " << speed;
    }
}

TEST_F(SchedulerTest, VisibleLineTimingAndRequests) {
    Io(kSTAT) = 0x28;  // HBlank and OAM interrupts
    Machine.LcdMode = 0;
    Machine.LY = 10;
    Cpu.LcdCountdown = 0;
    Machine.InterruptRequest = 0;
    Step();
    EXPECT_EQ(Machine.LY, 11);
    EXPECT_EQ(Machine.LcdMode, 2);
    EXPECT_EQ(Machine.InterruptRequest, kIntLcdc);
    EXPECT_EQ(Cpu.LcdCountdown, -4 + 83);
}

TEST_F(SchedulerTest, SkippingTwoFramesPaintsEveryThirdFrame) {
    struct CountingHost : RecordingHost {
        int paints = 0;
        void PaintBitmap(const uint16_t*, int, int, int, int, int, int, int) override { ++paints; }
    } counting;
    SetHost(&counting);
    KSTX_SetLCDUpdateFreq(2);
    Cpu.FrameSkipCount = 0;
    Machine.InterruptRequest = 0;
    VBlankStarts(7);
    EXPECT_EQ(counting.paints, 2);
    EXPECT_TRUE(Machine.InterruptRequest & kIntVBlank);
    KSTX_SetLCDUpdateFreq(0);
    SetHost(&host);
}

TEST_F(SchedulerTest, LcdOffKeepsCyclingWithoutRequests) {
    RegisterWrite(kLCDC, 0x11);
    Io(kSTAT) = 0x78;
    Machine.InterruptRequest = 0;
    VBlankStarts(2);
    EXPECT_EQ(Machine.InterruptRequest & (kIntVBlank | kIntLcdc), 0);
    EXPECT_EQ(Machine.LcdOnThisFrame, 0);
    EXPECT_GE(Machine.LY, 144);
}

TEST_F(SchedulerTest, CoincidenceForLineZeroComesAtTheEndOfItsTransfer) {
    Io(kLYC) = 0;
    Io(kSTAT) = 0x40;
    Machine.LcdMode = 1;
    Machine.LY = 153;
    Cpu.LcdCountdown = 0;
    Machine.InterruptRequest = 0;
    Step();  // 153 -> 0: compared with 154, no request
    EXPECT_EQ(Machine.LY, 0);
    EXPECT_EQ(Machine.InterruptRequest, 0);
    Cpu.LcdCountdown = 0;
    Step();  // end of OAM search
    EXPECT_EQ(Machine.InterruptRequest, 0);
    Cpu.LcdCountdown = 0;
    Step();  // end of transfer
    EXPECT_EQ(Machine.InterruptRequest, kIntLcdc);
}

TEST_F(SchedulerTest, BudgetStopsAtTheNextEventAndRefreshFollowsDebugging) {
    Cpu.DivCountdown = 7;
    Machine.DmaCountdown = 0;
    PlanCountdowns();  // as each run starts
    uint16_t pc = 0x150;
    SliceStart(kstx::Run.PerInstructionChecks != 0, 100, pc);
    EXPECT_EQ(Cpu.SliceBudget, 7);

    kstx::Run.BreakpointCount = 1;
    RefreshDebugChecks();
    EXPECT_EQ(kstx::Run.PerInstructionChecks, 1);
    SliceStart(kstx::Run.PerInstructionChecks != 0, 100, pc);
    EXPECT_EQ(Cpu.SliceBudget, 1);
    kstx::Run.BreakpointCount = 0;
    RefreshDebugChecks();
    EXPECT_EQ(kstx::Run.PerInstructionChecks, 0);
}

}  // namespace
}  // namespace kstx::test
