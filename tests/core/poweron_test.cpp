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
