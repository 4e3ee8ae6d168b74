// Run control on tiny ROMs, driven as the front end and the debugger window drive
// it: KSTX_EnterDebug, the window's commands, then KSTX_Run until the machine stops.
#include "runcontrol.h"
#include "scheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "stopped_rom.h"

namespace kstx {
namespace {

using test::TinyRom;

constexpr uint16_t kMain = test::StoppedRomTest::kMain;
constexpr uint16_t kRoutine = test::StoppedRomTest::kRoutine;

// inc b / jr nz,$0150 / jr $: passes 0151 256 times, then spins at 0153 for ever.
const std::vector<uint8_t> kCountdownLoop = {0x04, 0x20, 0xFD, 0x18, 0xFE};

using RunControlTest = test::StoppedRomTest;

TEST_F(RunControlTest, StepRunsOneInstructionAndStaysStopped) {
    LoadAndStopAtMain({0x04, 0x04, 0x18, 0xFE});
    host.ClearRecords();
    StepCommand();
    StepCommand();
    EXPECT_EQ(Cpu.BC >> 8, 2);
    ExpectStoppedAt(kMain + 2);
    EXPECT_EQ(host.refreshes, 2);
    KSTX_Run();  // held: nothing runs
    EXPECT_EQ(Cpu.PC, kMain + 2);
}

struct StepOverCase {
    const char* name;
    std::vector<uint8_t> main;
    std::vector<uint8_t> routine;
    int stepsBefore;  // single steps from 0150 to the instruction stepped over
    uint16_t stopPC;
    uint16_t stopSP;
    int stopA;  // -1: not checked
};

TEST_F(RunControlTest, StepOverStopsWhereTheInstructionLeads) {
    const std::vector<uint8_t> setA42 = {0x3E, 0x42, 0xC9};         // ld a,$42 / ret
    const std::vector<uint8_t> pushReturn = {0x21, 0x00, 0x02, 0xE5};  // ld hl,$0200 / push hl
    auto with = [](std::vector<uint8_t> bytes, std::vector<uint8_t> more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return bytes;
    };
    const StepOverCase cases[] = {
        // A call runs the whole routine and stops after it with the stack as it was.
        {"call", {0xCD, 0x00, 0x02, 0x18, 0xFE}, setA42, 0, 0x0153, 0xFFFE, 0x42},
        {"taken call nz", {0xB7, 0xC4, 0x00, 0x02, 0x18, 0xFE}, setA42, 1, 0x0154, 0xFFFE, 0x42},
        // Jumps, returns and restarts are followed to their destination.
        {"jp", {0xC3, 0x00, 0x02}, {0x18, 0xFE}, 0, 0x0200, 0xFFFE, -1},
        {"jr", {0x18, 0x10}, {}, 0, 0x0162, 0xFFFE, -1},
        {"taken jr nz", {0xB7, 0x20, 0x10}, {}, 1, 0x0163, 0xFFFE, -1},
        {"untaken jr z", {0xB7, 0x28, 0x10}, {}, 1, 0x0153, 0xFFFE, -1},
        {"taken jp c", {0x37, 0xDA, 0x00, 0x02}, {}, 1, 0x0200, 0xFFFE, -1},
        {"jp hl", {0x21, 0x00, 0x02, 0xE9}, {}, 1, 0x0200, 0xFFFE, -1},
        {"ret", with(pushReturn, {0xC9}), {}, 2, 0x0200, 0xFFFE, -1},
        {"taken ret nz", with(pushReturn, {0xB7, 0xC0}), {}, 3, 0x0200, 0xFFFE, -1},
        {"reti", with(pushReturn, {0xD9}), {}, 2, 0x0200, 0xFFFE, -1},
        {"rst 08h", {0xCF}, {}, 0, 0x0008, 0xFFFC, -1},
        // Stack operations stop at the next instruction although SP has changed.
        {"push", {0xC5}, {}, 0, 0x0151, 0xFFFC, -1},
        {"pop", {0xC5, 0xD1}, {}, 1, 0x0152, 0xFFFE, -1},
        // STOP consumes the byte after it too, although the listing shows it alone.
        {"stop", {0x10, 0x00, 0x18, 0xFE}, {}, 0, 0x0152, 0xFFFE, -1},
        // ld b,3 / xor a / call $0200 / inc a / ret, and the routine dec b /
        // jp nz,$0153 / ret re-enters the same call: the two inner returns reach
        // 0156 with a deeper stack and must not end the step over.
        {"recursive call", {0x06, 0x03, 0xAF, 0xCD, 0x00, 0x02, 0x3C, 0xC9},
         {0x05, 0xC2, 0x53, 0x01, 0xC9}, 2, 0x0156, 0xFFFE, 2},
    };
    for (const StepOverCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadAndStopAtMain(c.main, c.routine);
        for (int i = 0; i < c.stepsBefore; ++i) StepCommand();
        StepOverCommand();
        ASSERT_TRUE(RunUntilStopped());
        ExpectStoppedAt(c.stopPC);
        EXPECT_EQ(Cpu.SP, c.stopSP);
        if (c.stopA >= 0) {
            EXPECT_EQ(Cpu.A, c.stopA);
        }
        KSTX_CloseROM();
    }
}

TEST_F(RunControlTest, BreakpointOnStepOverTargetStopsThere) {
    LoadAndStopAtMain({0xCD, 0x00, 0x02, 0x18, 0xFE}, {0x3E, 0x42, 0xC9});
    ASSERT_TRUE(ToggleBreakpoint(0x0153));
    StepOverCommand();
    ASSERT_TRUE(RunUntilStopped());
    ExpectStoppedAt(0x0153);
    EXPECT_EQ(Cpu.SP, 0xFFFE);
    EXPECT_EQ(Cpu.A, 0x42);
    EXPECT_TRUE(HasBreakpoint(0x0153));
}

TEST_F(RunControlTest, BreakpointInsideCalledRoutineEndsStepOver) {
    LoadAndStopAtMain({0xCD, 0x00, 0x02, 0x18, 0xFE}, {0x3E, 0x42, 0xC9});
    ASSERT_TRUE(ToggleBreakpoint(0x0202));
    StepOverCommand();
    ASSERT_TRUE(RunUntilStopped());
    ExpectStoppedAt(0x0202);
    EXPECT_EQ(Cpu.SP, 0xFFFC);
    // The stop ended that step over, so the next one starts afresh: over the RET.
    StepOverCommand();
    ASSERT_TRUE(RunUntilStopped());
    ExpectStoppedAt(0x0153);
}

TEST_F(RunControlTest, BreakEndsStepOverUnderWay) {
    LoadAndStopAtMain({0xCD, 0x00, 0x02}, {0x18, 0xFE});  // the routine never returns
    StepOverCommand();
    KSTX_Run();
    ASSERT_EQ(kstx::Run.Running, 1);
    const int shows = host.shows;
    const int refreshes = host.refreshes;
    BreakCommand();
    ExpectStoppedAt(kRoutine);
    EXPECT_EQ(host.shows, shows);  // the window is already up
    EXPECT_EQ(host.refreshes, refreshes + 1);
    KSTX_Run();
    EXPECT_EQ(Cpu.PC, kRoutine);
}

TEST_F(RunControlTest, BreakpointStopsFreeRunAndRunResumes) {
    LoadAndStopAtMain(kCountdownLoop);
    ASSERT_TRUE(ToggleBreakpoint(0x0151));
    RunCommand();
    EXPECT_FALSE(host.visible);
    EXPECT_EQ(kstx::Run.Debugging, 0);
    EXPECT_EQ(kstx::Run.CodeListStale, 1);
    ASSERT_TRUE(RunUntilStopped(1));
    ExpectStoppedAt(0x0151);
    EXPECT_EQ(Cpu.BC >> 8, 1);
    // Run leaves the breakpoint in place: the next pass stops there again.
    RunCommand();
    ASSERT_TRUE(RunUntilStopped(1));
    ExpectStoppedAt(0x0151);
    EXPECT_EQ(Cpu.BC >> 8, 2);
}

TEST_F(RunControlTest, LdBBStopsLikeABreakpointWhileArmed) {
    // inc b / ld b,b / jr $0150
    LoadAndStopAtMain({0x04, 0x40, 0x18, 0xFC});
    kstx::Run.LdBBStops = 1;
    RunCommand();
    ASSERT_TRUE(RunUntilStopped(1));
    ExpectStoppedAt(0x0151);
    EXPECT_EQ(Cpu.BC >> 8, 1) << "stopped before the ld b,b, with the registers it finds";
    RunCommand();
    ASSERT_TRUE(RunUntilStopped(1));
    ExpectStoppedAt(0x0151);
    EXPECT_EQ(Cpu.BC >> 8, 2);
    kstx::Run.LdBBStops = 0;
    RunCommand();
    EXPECT_FALSE(RunUntilStopped(2)) << "unarmed, ld b,b is an instruction like any other";
}

// The first instruction of an interrupt routine runs in the slice that takes the
// interrupt: the stops there must come before it all the same.
TEST_F(RunControlTest, StopsOnAnInterruptRoutinesFirstInstruction) {
    // ld a,1 / ldh (IE),a / ei / jr $: VBlanks only; the routine at 0040 is inc b / reti.
    const std::vector<uint8_t> waitForVBlanks = {0x3E, 0x01, 0xE0, 0xFF, 0xFB, 0x18, 0xFE};
    struct VectorStop {
        const char* name;
        std::function<void()> arm;
    };
    const VectorStop stops[] = {
        {"breakpoint", [] { ToggleBreakpoint(0x0040); RunCommand(); }},
        {"run to cursor", [] { RunToCursorCommand(0x0040); }},
        {"ld b,b", [] { kstx::Run.LdBBStops = 1; RunCommand(); }},
    };
    for (const VectorStop& stop : stops) {
        SCOPED_TRACE(stop.name);
        const bool ldbb = std::string(stop.name) == "ld b,b";
        LoadAndStopAtMain(waitForVBlanks, {}, 0x00, 0x00, {{0x0040, ldbb ? std::vector<uint8_t>{0x40, 0x04, 0xD9}
                                                                           : std::vector<uint8_t>{0x04, 0xD9}}});
        stop.arm();
        ASSERT_TRUE(RunUntilStopped(2));
        ExpectStoppedAt(0x0040);
        EXPECT_EQ(Cpu.BC >> 8, 0) << "the routine's first instruction has not run";
        EXPECT_EQ(Cpu.SP, 0xFFFC) << "the interrupt was taken";
        kstx::Run.LdBBStops = 0;
        KSTX_CloseROM();
    }
}

// A HALT is one step: it waits as long as it takes, and the step ends before the
// next instruction runs, or at the first instruction of the routine that the request
// ending the HALT takes.
TEST_F(RunControlTest, StepOnAHaltWaitsUntilItEnds) {
    struct Case {
        const char* name;
        uint8_t ei;  // EI or NOP before the HALT
        uint16_t stopsAt;
    };
    for (const Case c : {Case{"interrupts on", 0xFB, 0x0040}, Case{"interrupts off", 0x00, 0x0159}}) {
        SCOPED_TRACE(c.name);
        // ld a,1 / ldh (IE),a / ldh (IF),0 / ei or nop / halt / inc a / jr $; at 0040 inc b / reti.
        LoadAndStopAtMain({0x3E, 0x01, 0xE0, 0xFF, 0xAF, 0xE0, 0x0F, c.ei, 0x76, 0x3C, 0x18, 0xFE}, {}, 0x00, 0x00,
                          {{0x0040, {0x04, 0xD9}}});
        while (Cpu.PC != 0x0158) StepCommand();
        const uint64_t before = MachineClock();
        StepCommand();
        ExpectStoppedAt(c.stopsAt);
        EXPECT_EQ(Cpu.Halted, 0);
        EXPECT_GT(MachineClock() - before, 4u) << "it waited for the VBlank";
        EXPECT_EQ(Cpu.A, 0) << "the instruction after HALT has not run";
        EXPECT_EQ(Cpu.BC >> 8, 0) << "the routine has not begun";
        KSTX_CloseROM();
    }
}

TEST_F(RunControlTest, StepOnAHaltNothingEndsStopsAfterASecond) {
    // IE = 0: nothing can end the HALT.
    LoadAndStopAtMain({0xAF, 0xE0, 0xFF, 0x76, 0x00});
    StepCommand();
    StepCommand();
    ASSERT_EQ(Cpu.PC, 0x0153);
    const uint64_t before = MachineClock();
    StepCommand();
    ExpectStoppedAt(0x0153);
    EXPECT_EQ(Cpu.Halted, 1);
    EXPECT_NEAR(static_cast<double>(MachineClock() - before), 4194304.0, 70224.0);
}

// EI lets one more instruction run before an interrupt: stepped, the two are steps of
// their own, and the request already due is taken after the second.
TEST_F(RunControlTest, StepsShowEiAndTheInstructionAfterItApart) {
    // ld a,1 / ldh (IE),a / ldh (IF),a / ei / inc b / inc b; at 0040 reti.
    LoadAndStopAtMain({0x3E, 0x01, 0xE0, 0xFF, 0xE0, 0x0F, 0xFB, 0x04, 0x04, 0x18, 0xFE}, {}, 0x00, 0x00,
                      {{0x0040, {0xD9}}});
    for (int i = 0; i < 3; ++i) StepCommand();
    ASSERT_EQ(Cpu.PC, 0x0156);
    StepCommand();
    ExpectStoppedAt(0x0157);
    EXPECT_EQ(Cpu.IME, 1);
    StepCommand();
    ExpectStoppedAt(0x0158);
    EXPECT_EQ(Cpu.BC >> 8, 1) << "the instruction after EI ran before the interrupt";
    StepCommand();
    ExpectStoppedAt(0x0040);
}

// Step over a call with an interrupt due: the routine of the interrupt runs, then the
// call, and the step ends after the call.
TEST_F(RunControlTest, StepOverACallWithAnInterruptDueRunsBoth) {
    // ld a,1 / ldh (IE),a / ldh (IF),a / ei / nop / call 0200 / jr $; 0200: inc c / ret;
    // 0040: inc b / reti.
    LoadAndStopAtMain({0x3E, 0x01, 0xE0, 0xFF, 0xE0, 0x0F, 0xF3, 0xFB, 0x00, 0xCD, 0x00, 0x02, 0x18, 0xFE},
                      {0x0C, 0xC9}, 0x00, 0x00, {{0x0040, {0x04, 0xD9}}});
    while (Cpu.PC != 0x0159) StepCommand();
    Cpu.BC = 0;
    ASSERT_EQ(Cpu.IME, 1);
    ASSERT_TRUE(Machine.InterruptRequest & kIntVBlank);
    StepOverCommand();
    ASSERT_TRUE(RunUntilStopped(2));
    ExpectStoppedAt(0x015C);
    EXPECT_EQ(Cpu.BC >> 8, 1) << "the interrupt's routine ran";
    EXPECT_EQ(Cpu.BC & 0xFF, 1) << "the call ran";
}

TEST_F(RunControlTest, BreakpointToggledTwiceIsGone) {
    LoadAndStopAtMain(kCountdownLoop);
    ASSERT_TRUE(ToggleBreakpoint(0x0151));
    ASSERT_TRUE(ToggleBreakpoint(0x0151));
    EXPECT_FALSE(HasBreakpoint(0x0151));
    RunCommand();
    KSTX_Run();
    EXPECT_EQ(kstx::Run.Running, 1);
    EXPECT_EQ(Cpu.PC, 0x0153);  // went all the way round without stopping
}

TEST_F(RunControlTest, RemovingBreakpointKeepsOthersInOrder) {
    LoadAndStopAtMain(kCountdownLoop);
    for (uint16_t address : {0x0150, 0x0151, 0x0153, 0x0151}) ToggleBreakpoint(address);
    ASSERT_EQ(kstx::Run.BreakpointCount, 2);
    EXPECT_EQ(kstx::Run.Breakpoints[0], 0x0150);
    EXPECT_EQ(kstx::Run.Breakpoints[1], 0x0153);
    ClearAllBreakpoints();
    EXPECT_FALSE(HasBreakpoint(0x0150));
    EXPECT_FALSE(HasBreakpoint(0x0153));
}

TEST_F(RunControlTest, BreakpointBeyondTheLimitIsRefused) {
    LoadAndStopAtMain(kCountdownLoop);
    for (int i = 0; i < kMaxBreakpoints; ++i) ASSERT_TRUE(ToggleBreakpoint(static_cast<uint16_t>(0x4000 + i)));
    EXPECT_FALSE(ToggleBreakpoint(0x0151));
    EXPECT_FALSE(HasBreakpoint(0x0151));
    EXPECT_EQ(kstx::Run.BreakpointCount, kMaxBreakpoints);
    // A full list still lets breakpoints go, which makes room again.
    EXPECT_TRUE(ToggleBreakpoint(0x4000));
    EXPECT_TRUE(ToggleBreakpoint(0x0151));
    EXPECT_TRUE(HasBreakpoint(0x0151));
}

// Run to cursor stays armed through any other stop until its address is reached.
TEST_F(RunControlTest, RunToCursorSurvivesOtherStopsUntilRun) {
    struct OtherStop {
        const char* name;
        std::function<void()> arm;        // before the run to cursor
        std::function<void()> stopEarly;  // after it, before its address is reached
        uint16_t stopPC;
    };
    const OtherStop stops[] = {
        {"breakpoint", [] { ToggleBreakpoint(kMain); },
         [this] {
             ASSERT_TRUE(RunUntilStopped(1));
             ToggleBreakpoint(kMain);
         },
         kMain},
        // The run to cursor's own first step has left the PC at 0151.
        {"enter debugger", [] {}, [] { KSTX_EnterDebug(); }, 0x0151},
    };
    for (const OtherStop& stop : stops) {
        SCOPED_TRACE(stop.name);
        LoadAndStopAtMain(kCountdownLoop);
        stop.arm();
        RunToCursorCommand(0x0153);
        EXPECT_FALSE(host.visible);
        stop.stopEarly();
        ExpectStoppedAt(stop.stopPC);
        EXPECT_EQ(kstx::Run.RunToCursorActive, 1);

        // Run lets the game go, and cancels the pending run to the cursor with it.
        RunCommand();
        EXPECT_EQ(kstx::Run.RunToCursorActive, 0);
        EXPECT_FALSE(RunUntilStopped()) << "no stop at the old cursor";
        KSTX_CloseROM();
    }
}

TEST_F(RunControlTest, RunToCursorTakesPrecedenceOverBreakpoint) {
    LoadAndStopAtMain(kCountdownLoop);
    ToggleBreakpoint(0x0153);
    RunToCursorCommand(0x0153);
    ASSERT_TRUE(RunUntilStopped());
    ExpectStoppedAt(0x0153);
    EXPECT_EQ(kstx::Run.RunToCursorActive, 0);
}

TEST_F(RunControlTest, MachineCommandsNeedALoadedRom) {
    LoadAndStopAtMain(kCountdownLoop);
    ToggleBreakpoint(0x0151);
    KSTX_CloseROM();
    kstx::Run.Running = 1;
    kstx::Run.Debugging = 0;
    host.ClearRecords();

    EXPECT_TRUE(ToggleBreakpoint(0x0153));  // nothing refused, nothing changed
    EXPECT_FALSE(HasBreakpoint(0x0153));
    StepOverCommand();
    EXPECT_EQ(kstx::Run.StepOverActive, 0);
    RunToCursorCommand(0x0153);
    EXPECT_EQ(kstx::Run.RunToCursorActive, 0);
    BreakCommand();
    EXPECT_EQ(kstx::Run.Running, 1);
    EXPECT_EQ(kstx::Run.Debugging, 0);
    EXPECT_EQ(host.hides + host.shows + host.refreshes, 0);

    ClearAllBreakpoints();  // acts without a ROM
    EXPECT_FALSE(HasBreakpoint(0x0151));
}

}  // namespace
}  // namespace kstx
