// Slices and interrupts at the instruction boundary, the divider and the link port,
// the LCD mode machine: line and frame lengths, the transfer's stalls, the STAT line,
// line 153 and the LCD switched on.
#include <gtest/gtest.h>

#include "io.h"
#include "lcd.h"
#include "machine_fixture.h"
#include "memory.h"
#include "render.h"
#include "scheduler.h"

namespace kstx::test {
namespace {

class SchedulerTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        Code(std::vector<uint8_t>(64, 0x00));  // NOPs
        Cpu.SP = 0xDFF0;
        Machine.InterruptRequest = 0;
        Cpu.LcdCountdown = 1000;
    }
};

TEST_F(SchedulerTest, ARequestIsTakenAtTheNextInstructionBoundary) {
    // LD A,4; LDH (IF),A: the timer's request, taken right after the write.
    Code({0x3E, 0x04, 0xE0, 0x0F, 0x00, 0x00});
    Cpu.IME = 1;
    Io(kIE) = kIntTimer;
    Step();
    Step();
    ASSERT_EQ(Cpu.PC, kCode + 4);
    EXPECT_EQ(Step(), 20) << "the dispatch";
    EXPECT_EQ(Cpu.PC, 0x0050);
    EXPECT_EQ(Cpu.IME, 0);
    EXPECT_EQ(Machine.InterruptRequest, 0);
    EXPECT_EQ(Peek(0xDFEE), (kCode + 4) & 0xFF);
    EXPECT_EQ(Peek(0xDFEF), (kCode + 4) >> 8);
}

TEST_F(SchedulerTest, ARequestWrittenInASliceIsTakenBeforeTheNextInstruction) {
    // The same in one run of many clocks: the write ends its slice.
    Code({0x3E, 0x04, 0xE0, 0x0F, 0x00, 0x00, 0x00, 0x00});
    Cpu.IME = 1;
    Io(kIE) = kIntTimer;
    RunCore(8 + 12 + 20);
    EXPECT_EQ(Cpu.PC, 0x0050) << "no NOP ran between the write and the dispatch";
    EXPECT_EQ(Peek(0xDFEE), (kCode + 4) & 0xFF);
}

TEST_F(SchedulerTest, EiEnablesAfterTheNextInstructionSoAWriteOfIfRightAfterItIsTaken) {
    // EI; LDH (IF),A with A = 4: the request is taken after the write.
    Code({0xFB, 0xE0, 0x0F, 0x00, 0x00});
    Cpu.A = kIntTimer;
    Io(kIE) = kIntTimer;
    EXPECT_EQ(Step(), 4 + 12) << "EI and the write, in one step";
    EXPECT_EQ(Step(), 20);
    EXPECT_EQ(Cpu.PC, 0x0050);
    EXPECT_EQ(Peek(0xDFEE), (kCode + 3) & 0xFF);
}

TEST_F(SchedulerTest, ARequestWithdrawnBeforeTheBoundaryIsNotTaken) {
    // With IME clear, IF gets a request and loses it; EI then finds none.
    Code({0x3E, 0x04, 0xE0, 0x0F, 0xAF, 0xE0, 0x0F, 0xFB, 0x00, 0x00, 0x00});
    Io(kIE) = kIntTimer;
    for (int i = 0; i < 7; ++i) Step();
    EXPECT_EQ(Cpu.PC, kCode + 11);
    EXPECT_EQ(Cpu.IME, 1);
}

TEST_F(SchedulerTest, LowestBitWinsAndOthersStayPending) {
    Cpu.IME = 1;
    Io(kIE) = 0x1F;
    Machine.InterruptRequest = kIntTimer | kIntLcdc;
    Step();
    EXPECT_EQ(Cpu.PC, 0x0048);
    EXPECT_EQ(Machine.InterruptRequest, kIntTimer);
}

TEST_F(SchedulerTest, APushThatClearsIeCancelsTheDispatch) {
    // SP at 0000: the high byte of PC goes to FFFF, IE, before the request is chosen.
    Cpu.SP = 0x0000;
    Cpu.IME = 1;
    Io(kIE) = kIntTimer;
    Machine.InterruptRequest = kIntTimer;
    Step();
    EXPECT_EQ(Cpu.PC, 0x0000) << "no request left to take";
    EXPECT_EQ(Io(kIE), kCode >> 8);
    EXPECT_EQ(Machine.InterruptRequest, kIntTimer) << "the request stays";
}

// A halted processor waits through whole stretches where nothing can happen. With the
// code's page out of the page table (as a watch takes it) every HALT runs as an
// instruction of its own: the machine must end every chunk the same either way.
TEST_F(SchedulerTest, HaltedStretchesEndEachChunkAsHaltsRunOneByOne) {
    struct Trace {
        int b, ly, div, tima, mode;
        uint16_t pc;
        uint8_t requests;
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
        Machine.InterruptRequest = 0;
        RegisterWrite(kTAC, 0x04);  // 1024 clocks per increment
        Io(kIE) = kIntVBlank | kIntTimer | kIntSerial;
        WatchAccesses(oneByOne ? ModeRead : nullptr, oneByOne ? ModeWrite : nullptr, 1 << (kCode >> 12));
        std::vector<Trace> trace;
        for (int chunk = 0; chunk < 1700; ++chunk) {  // three frames in sound-sized chunks
            const WatchedPagesAside aside;
            RunCore(128);
            trace.push_back({Cpu.BC >> 8, Machine.LY, RegisterPeek(kDIV), Io(kTIMA), Machine.LcdMode, Cpu.PC,
                             static_cast<uint8_t>(Machine.InterruptRequest), Cpu.LcdCountdown});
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
                            << ", PC " << m.pc << "/" << o.pc << ", IF " << int(m.requests) << "/"
                            << int(o.requests) << ", LCD " << m.lcdCountdown << "/" << o.lcdCountdown;
    }
    EXPECT_GE(merged.back().b, 30) << "woken by each frame's VBlank and each transfer's end";
}

TEST_F(SchedulerTest, DividerCountsEvery256ProcessorClocksAtBothSpeeds) {
    for (int speed : {1, 2}) {
        Machine.SpeedFactor = speed;
        RegisterWrite(kDIV, 0);
        int clocks = 0;
        while (clocks < 256 * 40 + 128) {
            clocks += Step();
            Cpu.PC = kCode;
        }
        // Twice as fast in real time at double speed, as the timer.
        EXPECT_EQ(RegisterRead(kDIV), 40) << "speed " << speed;
    }
    Machine.SpeedFactor = 1;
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
        // write, one polling round (28) that just missed the end, the last round and
        // the read.
        EXPECT_GE(clocks, t.clocks);
        EXPECT_LE(clocks, t.clocks + 12 + 28 + 24 + 12);
        EXPECT_EQ(Cpu.A, 0xFF) << "nothing connected: all ones shifted in";
        EXPECT_EQ(Io(kSC) & kScStart, 0);
        EXPECT_EQ(Machine.InterruptRequest, kIntSerial);
    }
    Machine.SpeedFactor = 1;
}

TEST_F(SchedulerTest, SerialTransferOnTheExternalClockWaitsForAPartner) {
    Code({0x3E, 0x42, 0xE0, 0x01, 0x3E, 0x80, 0xE0, 0x02, 0x18, 0xFE});  // ...; JR $
    int clocks = 0;
    while (clocks < 20000) clocks += Step();
    EXPECT_EQ(Io(kSC) & kScStart, kScStart) << "still waiting";
    EXPECT_EQ(Io(kSB), 0x42);
    EXPECT_EQ(Machine.InterruptRequest & kIntSerial, 0);
}

// The clocks from one start of VBlank to the next, measured at each.
std::vector<long> VBlankStarts(int frames) {
    std::vector<long> starts;
    long clocks = 0;
    int previousMode = Machine.LcdMode;
    while (static_cast<int>(starts.size()) < frames) {
        clocks += RunCore(1);
        Cpu.PC = 0xC000;
        if (Machine.LcdMode == kModeVBlank && previousMode != kModeVBlank)
            starts.push_back(clocks + Cpu.LcdCountdown);
        previousMode = Machine.LcdMode;
    }
    return starts;
}

TEST_F(SchedulerTest, FrameLengthAtNormalAndDoubleSpeed) {
    for (int speed : {1, 2}) {
        Machine.SpeedFactor = speed;
        const std::vector<long> starts = VBlankStarts(3);
        EXPECT_EQ(starts[2] - starts[1], 70224L * speed) << "speed " << speed;
    }
    Machine.SpeedFactor = 1;
}

// The modes of a visible line as the processor reads them in STAT, clock by clock.
TEST_F(SchedulerTest, AVisibleLineIsOamSearchTransferAndHBlankIn456Clocks) {
    Machine.LcdMode = kModeHBlank;
    Machine.LY = 9;
    Cpu.LcdCountdown = 1;
    Step();  // into line 10
    ASSERT_EQ(Machine.LY, 10);
    int clock = 4 - 1;  // the step ran 3 clocks of line 10
    std::vector<std::pair<int, int>> changes;  // (clock, mode)
    int mode = RegisterRead(kSTAT) & kStatMode;
    changes.push_back({0, mode});
    while (Machine.LY == 10) {
        clock += Step();
        Cpu.PC = kCode;
        const int now = RegisterRead(kSTAT) & kStatMode;
        if (now != mode && Machine.LY == 10) changes.push_back({clock, now});
        mode = now;
    }
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].second, kModeOamSearch);
    EXPECT_EQ(changes[1].second, kModeTransfer);
    EXPECT_NEAR(changes[1].first, 80, 4);
    EXPECT_EQ(changes[2].second, kModeHBlank);
    EXPECT_NEAR(changes[2].first, 80 + 172, 4);
    EXPECT_NEAR(clock, 456, 4);
}

TEST_F(SchedulerTest, TheTransferStallsForFineScrollTheWindowAndSprites) {
    struct Sprite {
        uint8_t y, x;
    };
    struct Case {
        const char* what;
        uint8_t lcdc, scx, wx, wy;
        std::vector<Sprite> sprites;
        int clocks;
    };
    // Line 20; sprite Y is the line plus 16, X the screen column plus 8.
    const Case cases[] = {
        {"a plain line", 0x91, 0, 200, 0, {}, 172},
        {"fine scroll 5", 0x91, 5, 200, 0, {}, 177},
        {"fine scroll only: SCX 8 stalls nothing", 0x91, 8, 200, 0, {}, 172},
        {"the window on the line", 0xB1, 0, 7, 10, {}, 178},
        {"the window below the line", 0xB1, 0, 7, 30, {}, 172},
        {"a sprite on a tile's first pixel", 0x93, 0, 200, 0, {{36, 8}}, 172 + 5 + 6},
        {"a sprite on a tile's last pixel", 0x93, 0, 200, 0, {{36, 15}}, 172 + 6},
        {"two sprites on one tile", 0x93, 0, 200, 0, {{36, 8}, {36, 10}}, 172 + 5 + 6 + 6},
        {"a sprite at X 0", 0x93, 0, 200, 0, {{36, 0}}, 172 + 11},
        {"a sprite off the right edge costs nothing", 0x93, 0, 200, 0, {{36, 170}}, 172},
        {"a sprite not on the line", 0x93, 0, 200, 0, {{60, 8}}, 172},
        {"sprites off: none counts", 0x91, 0, 200, 0, {{36, 8}}, 172},
        {"a sprite shifted by the fine scroll", 0x93, 3, 200, 0, {{36, 8}}, 172 + 3 + 2 + 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Io(kLCDC) = c.lcdc;
        Io(kSCX) = c.scx;
        Io(kWX) = c.wx;
        Io(kWY) = c.wy;
        std::fill(std::begin(Mem.Oam), std::end(Mem.Oam), 0);
        for (size_t i = 0; i < c.sprites.size(); ++i) {
            Mem.Oam[4 * i] = c.sprites[i].y;
            Mem.Oam[4 * i + 1] = c.sprites[i].x;
        }
        EXPECT_EQ(TransferClocks(20), c.clocks);
    }
}

TEST_F(SchedulerTest, TheStatLineRisesOnceWhileAnyOfItsSourcesIsHigh) {
    struct Case {
        const char* what;
        uint8_t stat;
        bool requested;
    };
    // From HBlank of line 10 into the OAM search of line 11.
    const Case cases[] = {
        {"OAM source alone: a new edge", kStatOamInt, true},
        {"HBlank source already high blocks the OAM edge", kStatHBlankInt | kStatOamInt, false},
        {"LY=LYC already high blocks it too", kStatCoincidenceInt | kStatOamInt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine.LcdMode = kModeHBlank;
        Machine.LY = 10;
        Io(kLYC) = 10;
        RegisterWrite(kSTAT, c.stat);
        Machine.InterruptRequest = 0;
        Cpu.LcdCountdown = 1;
        Step();
        ASSERT_EQ(Machine.LcdMode, kModeOamSearch);
        EXPECT_EQ((Machine.InterruptRequest & kIntLcdc) != 0, c.requested);
    }
}

TEST_F(SchedulerTest, EnablingASourceThatIsHighRaisesTheLine) {
    Machine.LcdMode = kModeHBlank;
    Machine.LY = 10;
    Io(kLYC) = 99;
    RegisterWrite(kSTAT, 0);
    Machine.InterruptRequest = 0;
    RegisterWrite(kSTAT, kStatHBlankInt);
    EXPECT_EQ(Machine.InterruptRequest, kIntLcdc);
    Machine.InterruptRequest = 0;
    RegisterWrite(kSTAT, kStatHBlankInt | kStatVBlankInt);
    EXPECT_EQ(Machine.InterruptRequest, 0) << "the line is high already";
}

TEST_F(SchedulerTest, LineZeroComparesDuringLine153) {
    Io(kLYC) = 0;
    RegisterWrite(kSTAT, kStatCoincidenceInt);
    Machine.LcdMode = kModeVBlank;
    Machine.LY = 152;
    Cpu.LcdCountdown = 1;
    Machine.InterruptRequest = 0;
    Step();  // into line 153
    ASSERT_EQ(RegisterRead(kLYReg), 153);
    EXPECT_EQ(Machine.InterruptRequest, 0);
    // LY reads 153 for the line's first machine cycle only, then 0.
    int clocks = 0;
    while (RegisterRead(kLYReg) == 153) {
        clocks += Step();
        Cpu.PC = kCode;
    }
    EXPECT_LE(clocks, 4 + 3);
    EXPECT_EQ(RegisterRead(kLYReg), 0);
    EXPECT_EQ(Machine.InterruptRequest, kIntLcdc) << "LYC = 0 matches in line 153";
    EXPECT_EQ(RegisterRead(kSTAT) & kStatMode, kModeVBlank);
    // Line 0 proper begins 456 clocks after line 153 did, without a new edge.
    Machine.InterruptRequest = 0;
    while (Machine.LcdMode == kModeVBlank) {
        clocks += Step();
        Cpu.PC = kCode;
    }
    EXPECT_NEAR(clocks, 456 - 3, 4);
    EXPECT_EQ(Machine.InterruptRequest, 0);
}

TEST_F(SchedulerTest, TheFirstLineAfterSwitchingOnHasNoOamSearch) {
    RegisterWrite(kLCDC, 0x11);
    RegisterWrite(kSTAT, kStatOamInt);
    Machine.InterruptRequest = 0;
    RegisterWrite(kLCDC, 0x91);
    int clocks = 0;
    int transferAt = -1;
    for (;;) {
        clocks += Step();
        Cpu.PC = kCode;
        if (Machine.LY != 0) break;
        const int mode = RegisterRead(kSTAT) & kStatMode;
        if (transferAt < 0 && mode == kModeTransfer) transferAt = clocks;
        ASSERT_NE(mode, kModeOamSearch) << "after " << clocks << " clocks";
    }
    EXPECT_NEAR(transferAt, 76, 4);
    EXPECT_NEAR(clocks, 452, 4) << "a machine cycle shorter than a line";
    EXPECT_EQ(Machine.InterruptRequest & kIntLcdc, kIntLcdc) << "line 1's OAM search";
}

TEST_F(SchedulerTest, SkippingTwoFramesPaintsEveryThirdFrame) {
    struct CountingHost : RecordingHost {
        int paints = 0;
        void PaintBitmap(const uint16_t*, int, int, int, int, int, int, int) override { ++paints; }
    } counting;
    SetHost(&counting);
    KSTX_SetLCDUpdateFreq(2);
    Cpu.FrameSkipCount = 0;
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
    EXPECT_EQ(RegisterRead(kLYReg), 0);
}

TEST_F(SchedulerTest, BudgetStopsAtTheNextEventAndRefreshFollowsDebugging) {
    Cpu.LcdCountdown = 7;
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
    Cpu.SliceBudget = Cpu.SliceClocks = 0;
}

}  // namespace
}  // namespace kstx::test
