// Step out on tiny ROMs: the machine runs until the routine the PC is in returns to
// its caller; calls and interrupts inside it return to deeper stacks and do not end it.
#include <gtest/gtest.h>

#include <vector>

#include "memory.h"
#include "stopped_rom.h"

namespace kstx {
namespace {

using StepOutTest = test::StoppedRomTest;

// call $0200 / ld a,$55 / jr $
const std::vector<uint8_t> kCallRoutine = {0xCD, 0x00, 0x02, 0x3E, 0x55, 0x18, 0xFE};
constexpr uint16_t kAfterCall = 0x0153;

struct StepOutCase {
    const char* name;
    std::vector<uint8_t> routine;  // at 0200
    int steps;                     // single steps from 0150 before the step out
    uint16_t stopPC;
    uint16_t stopSP;
    const char* reason;
};

TEST_F(StepOutTest, EndsAtTheReturnToTheCaller) {
    const StepOutCase cases[] = {
        {"at the routine's own return", {0xC9}, 1, kAfterCall, 0xFFFE, "step out: returned to 0153"},
        // call $0208 / ret ... 0208: inc b / ret: the inner return is one level deeper.
        {"over a nested call", {0xCD, 0x08, 0x02, 0xC9, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC9}, 1,
         kAfterCall, 0xFFFE, "step out: returned to 0153"},
        {"from inside the nested call", {0xCD, 0x08, 0x02, 0xC9, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC9}, 2,
         0x0203, 0xFFFC, "step out: returned to 0203"},
        // push bc / ld a,1 / or a / pop bc / ret z / ret, stepped out after the push: the
        // stack is above the start once popped, but the ret z is not taken.
        {"after a push, past an untaken ret z", {0xC5, 0x3E, 0x01, 0xB7, 0xC1, 0xC8, 0xC9}, 2,
         kAfterCall, 0xFFFE, "step out: returned to 0153"},
    };
    for (const StepOutCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadAndStopAtMain(kCallRoutine, c.routine);
        for (int i = 0; i < c.steps; ++i) StepCommand();
        StepOutCommand();
        ASSERT_TRUE(RunUntilStopped(1));
        ExpectStoppedAt(c.stopPC);
        EXPECT_EQ(Cpu.SP, c.stopSP);
        EXPECT_EQ(StopReason(), c.reason);
        EXPECT_FALSE(StepOutActive());
        KSTX_CloseROM();
    }
}

// ld a,1 / ldh ($ff),a (IE: VBlank) / call $0200 / jr $, the routine waiting for an
// interrupt: ei / wait: ld a,b / or a / jr z,wait / ret, and the VBlank handler at
// 0040: inc b / reti.
class StepOutInterruptTest : public test::StoppedRomTest {
protected:
    static constexpr uint16_t kAfterWaitCall = 0x0157;

    void LoadWaitingProgram() {
        test::TinyRom rom;
        rom.Place(0x0040, {0x04, 0xD9})
            .Place(0x0100, {0xC3, 0x50, 0x01})
            .Place(kMain, {0x3E, 0x01, 0xE0, 0xFF, 0xCD, 0x00, 0x02, 0x18, 0xFE})
            .Place(kRoutine, {0xFB, 0x78, 0xB7, 0x28, 0xFC, 0xC9});
        Load(rom);
        Cpu.IME = 0;
        Cpu.BC = 0;
        KSTX_EnterDebug();
        StepCommand();
        ASSERT_EQ(Cpu.PC, kMain);
    }
};

TEST_F(StepOutInterruptTest, AnInterruptInsideDoesNotEndIt) {
    LoadWaitingProgram();
    for (int i = 0; i < 3; ++i) StepCommand();  // into the routine
    ASSERT_EQ(Cpu.PC, kRoutine);
    StepOutCommand();
    ASSERT_TRUE(RunUntilStopped(4));
    ExpectStoppedAt(kAfterWaitCall);
    EXPECT_EQ(Cpu.SP, 0xFFFE);
    EXPECT_EQ(Cpu.BC >> 8, 1) << "the handler ran once, inside the step out";
}

TEST_F(StepOutInterruptTest, FromTheHandlerItEndsAtItsReti) {
    LoadWaitingProgram();
    // At the handler's reti: the slice that takes an interrupt runs the vector's first
    // instruction before any stop test.
    ASSERT_TRUE(ToggleBreakpoint(0x0041));
    RunCommand();
    ASSERT_TRUE(RunUntilStopped(4));
    ExpectStoppedAt(0x0041);
    const uint16_t interruptedSp = static_cast<uint16_t>(Cpu.SP + 2);
    const uint16_t interrupted = static_cast<uint16_t>(DebugRead(Cpu.SP) | DebugRead(Cpu.SP + 1) << 8);
    ToggleBreakpoint(0x0041);
    StepOutCommand();
    ASSERT_TRUE(RunUntilStopped(1));
    ExpectStoppedAt(interrupted);
    EXPECT_EQ(Cpu.SP, interruptedSp);
    EXPECT_EQ(Cpu.IME, 1) << "RETI enabled the interrupts again";
}

TEST_F(StepOutTest, WithoutAReturnItRunsUntilBreak) {
    LoadAndStopAtMain({0x04, 0x18, 0xFD});  // inc b / jr: never returns
    StepOutCommand();
    EXPECT_TRUE(StepOutActive());
    EXPECT_FALSE(RunUntilStopped(2));
    BreakCommand();
    EXPECT_FALSE(StepOutActive()) << "any stop ends it";
    EXPECT_EQ(kstx::Run.Running, 0);
    RunCommand();
    EXPECT_FALSE(RunUntilStopped(1));
}

}  // namespace
}  // namespace kstx
