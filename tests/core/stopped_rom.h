// Test fixture for run control: a tiny cartridge whose `main` at 0150 is entered from
// 0100 by jp $0150, stopped in the debugger at 0150, driven as the front end and the
// debugger window drive it (the window's commands, then KSTX_Run until it stops).
#pragma once

#include <vector>

#include "runcontrol.h"
#include "tiny_rom.h"

namespace kstx::test {

class StoppedRomTest : public TinyRomTest {
public:
    static constexpr uint16_t kMain = 0x0150;
    static constexpr uint16_t kRoutine = 0x0200;

protected:
    struct Placement {
        uint16_t address;
        std::vector<uint8_t> bytes;
    };

    // `main` at 0150, `routine` at 0200, and more code `elsewhere`; the machine ends
    // stopped at 0150.
    void LoadAndStopAtMain(const std::vector<uint8_t>& main, const std::vector<uint8_t>& routine = {},
                           uint8_t cartType = 0x00, uint8_t romSizeCode = 0x00,
                           const std::vector<Placement>& elsewhere = {}) {
        TinyRom rom(cartType, romSizeCode);
        rom.Place(0x0100, {0xC3, 0x50, 0x01}).Place(kMain, main);
        if (!routine.empty()) rom.Place(kRoutine, routine);
        for (const Placement& code : elsewhere) rom.Place(code.address, code.bytes);
        Load(rom);
        KSTX_EnterDebug();
        StepCommand();
        ASSERT_EQ(Cpu.PC, kMain);
    }

    void ExpectStoppedAt(uint16_t pc) {
        EXPECT_EQ(kstx::Run.Running, 0);
        EXPECT_EQ(kstx::Run.Debugging, 1);
        EXPECT_EQ(Cpu.PC, pc);
        EXPECT_EQ(kstx::Run.DebugCursor, pc);
        EXPECT_EQ(kstx::Run.StepOverActive, 0);
        EXPECT_TRUE(host.visible);
    }
};

}  // namespace kstx::test
