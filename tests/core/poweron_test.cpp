// Loading or resetting while the machine is stopped in the debugger, and what cancels
// a pending run to the cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "render.h"
#include "runcontrol.h"
#include "tiny_rom.h"

namespace kstx {
namespace {

using test::TempRomFile;
using test::TinyRom;

// 0100: inc b / jr $0100, for ever: passes 0101 on every round.
const TinyRom kLoop = TinyRom().Place(0x0100, {0x04, 0x18, 0xFD});
constexpr uint16_t kEveryRound = 0x0101;

class PowerOnTest : public test::TinyRomTest {
protected:
    TempRomFile file{kLoop.Image()};

    void SetUp() override {
        TinyRomTest::SetUp();
        Load(kLoop);
    }

    static std::vector<uint16_t> Lcd() {
        return {HostRec.LcdBitmap, HostRec.LcdBitmap + kLcdMaxWidth * kLcdMaxHeight};
    }
    static std::vector<uint16_t> BlankLcd() {
        FillLcdBlank();
        return Lcd();
    }
};

struct PowerOnAction {
    const char* name;
    std::function<void(const TempRomFile&)> act;
};

const PowerOnAction kPowerOns[] = {
    {"reset", [](const TempRomFile&) { KSTX_Reset(); }},
    {"load", [](const TempRomFile& file) { KSTX_LoadROM(file.Path().c_str()); }},
};

TEST_F(PowerOnTest, LoadAndResetWhileStoppedStayStoppedAtThePowerOnState) {
    const std::vector<uint16_t> blank = BlankLcd();
    for (const PowerOnAction& action : kPowerOns) {
        SCOPED_TRACE(action.name);
        KSTX_EnterDebug();
        for (int i = 0; i < 3; ++i) StepCommand();
        ASSERT_NE(Cpu.PC, 0x0100);
        std::fill_n(HostRec.LcdBitmap, kLcdMaxWidth * kLcdMaxHeight, uint16_t{0x1234});
        host.ClearRecords();

        action.act(file);
        EXPECT_EQ(kstx::Run.Running, 0);
        EXPECT_EQ(kstx::Run.Debugging, 1);
        EXPECT_EQ(Cpu.PC, 0x0100);
        EXPECT_EQ(kstx::Run.DebugCursor, 0x0100) << "the debugger shows the new state";
        EXPECT_GE(host.refreshes, 1);
        EXPECT_TRUE(Lcd() == blank) << "the screen is blank as at power-on";
        KSTX_Run();
        EXPECT_EQ(Cpu.PC, 0x0100) << "held until the debugger lets it go";
    }
}

// A game that, on its first start, waits for VBlank in HALT with interrupts on; on
// any later start (high RAM outlives reset and load) it enables VBlank and spins on
// one three-byte JP. Its VBlank handler keeps the first return address it sees.
constexpr uint16_t kStarted = 0xFF80, kRecorded = 0xFF81, kReturnLow = 0xFF82, kReturnHigh = 0xFF83;
constexpr uint16_t kSpin = 0x0115;
const TinyRom kHaltingGame =
    TinyRom()
        .Place(0x0040, {0xF0, 0x81, 0xB7, 0x20, 0x0C,              // ldh a,(81); or a; jr nz,done
                        0xE1, 0xE5, 0x7D, 0xE0, 0x82, 0x7C, 0xE0, 0x83,  // pop hl; push hl; keep it
                        0x3E, 0x01, 0xE0, 0x81,                    // ld a,1; ldh (81),a
                        0xD9})                                     // done: reti
        .Place(0x0100, {0xF0, 0x80, 0xB7, 0x20, 0x0B,              // ldh a,(80); or a; jr nz,later
                        0x3C, 0xE0, 0x80,                          // inc a; ldh (80),a
                        0x3E, 0x01, 0xE0, 0xFF, 0xFB,              // IE = VBlank; ei
                        0x76, 0x18, 0xFD,                          // halt; jr halt
                        0x3E, 0x01, 0xE0, 0xFF, 0xFB,              // later: IE = VBlank; ei
                        0xC3, 0x15, 0x01});                        // jp $0115

TEST_F(PowerOnTest, AGameHaltedWithInterruptsOnStartsAfreshAfterResetAndLoad) {
    const TempRomFile halting(kHaltingGame.Image());
    const PowerOnAction actions[] = {
        {"reset", [](const TempRomFile&) { KSTX_Reset(); }},
        {"load", [](const TempRomFile& file) { KSTX_LoadROM(file.Path().c_str()); }},
    };
    for (const PowerOnAction& action : actions) {
        SCOPED_TRACE(action.name);
        Load(kHaltingGame);
        Io(kStarted) = 0;
        Io(kRecorded) = 0;
        for (int i = 0; i < 4; ++i) KSTX_Run();
        ASSERT_EQ(Io(kRecorded), 1) << "the first start took a VBlank interrupt";
        ASSERT_EQ(Cpu.Halted, 1);
        ASSERT_EQ(Cpu.IME, 1);

        Io(kRecorded) = 0;
        action.act(halting);
        EXPECT_EQ(Cpu.IME, 0);
        EXPECT_EQ(Cpu.Halted, 0);
        for (int i = 0; i < 4; ++i) KSTX_Run();
        ASSERT_EQ(Io(kRecorded), 1) << "the later start took a VBlank interrupt";
        EXPECT_EQ(Io(kReturnLow) | Io(kReturnHigh) << 8, kSpin) << "returned to an instruction's start";
    }
}

TEST_F(PowerOnTest, AFailedLoadLeavesABlankScreen) {
    const std::vector<uint16_t> blank = BlankLcd();
    std::fill_n(HostRec.LcdBitmap, kLcdMaxWidth * kLcdMaxHeight, uint16_t{0x1234});
    const TempRomFile refused(TinyRom(/*cartType=*/0xFC).Image());
    EXPECT_EQ(KSTX_LoadROM(refused.Path().c_str()), 0);
    EXPECT_TRUE(Lcd() == blank);
    EXPECT_EQ(KSTX_LoadROM(file.Path().c_str()), 1);
}

TEST_F(PowerOnTest, RunToCursorIsCancelledByBreakRunClearAllLoadAndReset) {
    const PowerOnAction cancels[] = {
        {"break", [](const TempRomFile&) { BreakCommand(); }},
        {"run", [](const TempRomFile&) { RunCommand(); }},
        {"clear all breakpoints", [](const TempRomFile&) { ClearAllBreakpoints(); }},
        kPowerOns[0],
        kPowerOns[1],
    };
    for (const PowerOnAction& action : cancels) {
        SCOPED_TRACE(action.name);
        KSTX_EnterDebug();
        RunToCursorCommand(kEveryRound);
        action.act(file);
        EXPECT_EQ(kstx::Run.RunToCursorActive, 0);
        if (!kstx::Run.Running) RunCommand();
        EXPECT_FALSE(RunUntilStopped(4)) << "the game runs on past the old cursor";
    }
    // Left alone, the same run to the cursor does stop there.
    KSTX_EnterDebug();
    RunToCursorCommand(kEveryRound);
    ASSERT_TRUE(RunUntilStopped(4));
    EXPECT_EQ(Cpu.PC, kEveryRound);
}

TEST_F(PowerOnTest, SwitchingTheScaleKeepsThePictureInTheBitmap) {
    KSTX_LCDScaleFact(1);
    for (int y = 0; y < 144; ++y)
        for (int x = 0; x < 160; ++x) HostRec.RowPointers[y][x] = static_cast<uint16_t>(y * 160 + x);
    KSTX_LCDScaleFact(2);
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(HostRec.RowPointers[y][x], (y / 2) * 160 + x / 2) << x << "," << y;
    KSTX_LCDScaleFact(1);
    for (int y = 0; y < 144; ++y)
        for (int x = 0; x < 160; ++x)
            ASSERT_EQ(HostRec.RowPointers[y][x], y * 160 + x) << x << "," << y;
}

}  // namespace
}  // namespace kstx
