// The debugger's machine edits without any window: the AF conversion, the widths the
// registers are stored at, the speed switch shared with STOP, interrupt enables, and
// the bank and LY edits with their refusals and the bank controller's reduction, and
// memory edits where the controller answers (MBC2 cells, clock registers).
#include "machineedit.h"

#include <gtest/gtest.h>

#include "io.h"
#include "machine_fixture.h"
#include "memory.h"

namespace kstx::test {
namespace {

constexpr uint8_t kMbc1Ram = 0x02;
constexpr uint8_t kRom64K = 0x01;  // four 16 KiB banks
constexpr uint8_t kRam32K = 0x03;  // four 8 KiB banks

using MachineEditTest = MachineTest;

TEST_F(MachineEditTest, AfGoesThroughTheArchitecturalFlagByte) {
    const struct {
        int32_t typed;
        uint8_t a, flags, nflag;
        uint16_t shown;
    } cases[] = {
        {0x12F0, 0x12, kFlagZ | kFlagH | kFlagC, 1, 0x12F0},
        {0x3450, 0x34, kFlagC, 1, 0x3450},
        {0x00A0, 0x00, kFlagZ | kFlagH, 0, 0x00A0},
        {0xFF8F, 0xFF, kFlagZ, 0, 0xFF80},  // the low nibble of F does not exist
        {0x1FF8F, 0xFF, kFlagZ, 0, 0xFF80},
    };
    for (const auto& c : cases) {
        SetAf(c.typed);
        EXPECT_EQ(Cpu.A, c.a) << std::hex << c.typed;
        EXPECT_EQ(Cpu.Flags, c.flags) << std::hex << c.typed;
        EXPECT_EQ(Cpu.NFlag, c.nflag) << std::hex << c.typed;
        EXPECT_EQ(AfValue(), c.shown) << std::hex << c.typed;
    }
}

TEST_F(MachineEditTest, ValuesAreStoredAtTheirFieldsWidth) {
    const std::pair<RegisterPair, uint16_t CpuState::*> pairs[] = {
        {RegisterPair::BC, &CpuState::BC}, {RegisterPair::DE, &CpuState::DE},
        {RegisterPair::HL, &CpuState::HL}, {RegisterPair::SP, &CpuState::SP},
        {RegisterPair::PC, &CpuState::PC},
    };
    uint16_t value = 0x1111;
    for (const auto& [pair, field] : pairs) {
        SetRegisterPair(pair, 0x10000 | value);
        EXPECT_EQ(Cpu.*field, value);
        EXPECT_EQ(RegisterPairValue(pair), value);
        value = static_cast<uint16_t>(value + 0x1111);
    }
    EXPECT_EQ(Cpu.BC, 0x1111);  // each pair reached its own field only
    SetIme(0x101);
    EXPECT_EQ(Cpu.IME, 0x01);
    SetLyc(0x145);
    EXPECT_EQ(Io(kLYC), 0x45);
}

TEST_F(MachineEditTest, SpeedToggleKeepsThePrepareBitAndAgreesWithStop) {
    Io(kKEY1) = kKey1Prepare;
    ToggleCpuSpeed();
    EXPECT_EQ(Machine.SpeedFactor, 2);
    EXPECT_EQ(Io(kKEY1), kKey1DoubleSpeed | kKey1Prepare);

    // STOP with the switch prepared goes back from the speed the toggle chose.
    Code({0x10, 0x00});
    Step();
    EXPECT_EQ(Machine.SpeedFactor, 1);
    EXPECT_EQ(Io(kKEY1), 0x00);

    ToggleCpuSpeed();
    ToggleCpuSpeed();
    EXPECT_EQ(Machine.SpeedFactor, 1);
    EXPECT_EQ(Io(kKEY1), 0x00);
}

TEST_F(MachineEditTest, InterruptEnableToggleFlipsOneBit) {
    Io(kIE) = kIntVBlank | kIntButton;
    ToggleInterruptEnable(kIntTimer);
    EXPECT_EQ(Io(kIE), kIntVBlank | kIntTimer | kIntButton);
    ToggleInterruptEnable(kIntVBlank);
    EXPECT_EQ(Io(kIE), kIntTimer | kIntButton);
}

TEST_F(MachineEditTest, LyTakesOnlyRealLines) {
    EXPECT_TRUE(SetLy(153));
    EXPECT_EQ(Machine.LY, 153);
    for (int32_t refused : {154, -1, 0x10000}) {
        EXPECT_FALSE(SetLy(refused)) << refused;
        EXPECT_EQ(Machine.LY, 153) << refused;
    }
}

TEST_F(MachineEditTest, RomBankIsReducedByTheControllersRuleWithOneWarningPerStep) {
    Load(TinyRom(kMbc1Ram, kRom64K, kRam32K).Place(0xC000, {0xB3}));
    HostRec.WarningEnabled[kWarnBankOutOfRange] = 1;
    EXPECT_TRUE(SetRomBank(9));  // 9 -> 5 -> 1
    EXPECT_EQ(Mem.RomBank, 1);
    EXPECT_EQ(Machine.PendingWarning, kWarnBankOutOfRange);
    EXPECT_EQ(host.shows, 2) << "a stop for each step down";

    EXPECT_TRUE(SetRomBank(3));
    EXPECT_EQ(DebugRead(0x4000), 0xB3);
    for (int32_t refused : {-1, 0x200, 0x7FFFFFFF}) {
        EXPECT_FALSE(SetRomBank(refused)) << refused;
        EXPECT_EQ(Mem.RomBank, 3) << refused;
    }

    KSTX_CloseROM();
    EXPECT_FALSE(SetRomBank(2)) << "without an image there is nothing to select";
}

TEST_F(MachineEditTest, RamEditsApplyOnlyToCartridgesWithRam) {
    EXPECT_FALSE(SetRamBank(2));
    EXPECT_FALSE(SetRamEnabled(1));
    EXPECT_EQ(Mem.RamBank, 0);
    EXPECT_EQ(Mem.RamEnabled, 0);
    EXPECT_EQ(Mem.PageTable[10], nullptr);

    Load(TinyRom(kMbc1Ram, kRom64K, kRam32K));
    EXPECT_TRUE(SetRamBank(2));
    EXPECT_TRUE(SetRamEnabled(1));
    EXPECT_EQ(Mem.PageTable[10], Mem.CartRam.data() + 2 * 0x2000);
    EXPECT_EQ(Mem.PageTable[11], Mem.CartRam.data() + 2 * 0x2000 + 0x1000);
    for (int32_t refused : {-1, 0x10}) {
        EXPECT_FALSE(SetRamBank(refused)) << refused;
        EXPECT_EQ(Mem.RamBank, 2) << refused;
    }
    EXPECT_TRUE(SetRamEnabled(0));
    EXPECT_EQ(Mem.PageTable[10], nullptr);
    EXPECT_EQ(Mem.PageTable[11], nullptr);
}

TEST_F(MachineEditTest, Mbc1RomBankEditGoesIntoBothRegisters) {
    Load(TinyRom(kMbc1Ram, 0x06, 0));  // 2 MiB
    EXPECT_TRUE(SetRomBank(0x45));
    EXPECT_EQ(Mem.RomBank, 0x45);
    ProcessorWrite(0x2000, 0x07);  // the game's next write keeps the edited upper bits
    EXPECT_EQ(Mem.RomBank, 0x47);
}

TEST_F(MachineEditTest, ClockRegistersAreRamPagesOfAClockCartridge) {
    Load(TinyRom(0x10, 0, kRam32K));  // MBC3 with clock, RAM and battery
    EXPECT_TRUE(SetRamEnabled(1));
    EXPECT_TRUE(SetRamBank(0x0A));
    EXPECT_EQ(RamPage(), 0x0A);
    EXPECT_EQ(Mem.PageTable[10], nullptr) << "the hours register, not RAM";
    EditMemory(0xA000, 0x15);
    EXPECT_EQ(DebugRead(0xA000), 0x15) << "the view shows the edit at once";
    ProcessorWrite(0x6000, 0x00);
    ProcessorWrite(0x6000, 0x01);
    EXPECT_EQ(ProcessorRead(0xA000), 0x15) << "and the clock runs from it";

    EXPECT_TRUE(SetRamBank(1));
    EXPECT_EQ(RamPage(), 1);
    EditMemory(0xA000, 0x77);
    EXPECT_EQ(Mem.CartRam[0x2000], 0x77);

    Load(TinyRom(0x13, 0, kRam32K));  // MBC3 without clock
    EXPECT_TRUE(SetRamBank(0x0A));
    EXPECT_EQ(RamPage(), 2) << "no clock: a RAM bank, reduced";
    Load(TinyRom(0x0F, 0, 0));  // clock without RAM
    EXPECT_TRUE(SetRamEnabled(1));
    EXPECT_TRUE(SetRamBank(0x08));
    EXPECT_FALSE(SetRamBank(0));
}

TEST_F(MachineEditTest, Mbc2RamCanBeEnabledAndEdited) {
    Load(TinyRom(0x06, 0, 0));
    EXPECT_TRUE(SetRamEnabled(1));
    EditMemory(0xA010, 0x09);
    EXPECT_EQ(DebugRead(0xA010), 0xF9);
    EXPECT_EQ(DebugRead(0xA210), 0xF9);
}

}  // namespace
}  // namespace kstx::test
