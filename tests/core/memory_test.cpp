// The memory map: bank controllers by kind, the plain and checking slow paths,
// and the access rules that the checking pair enforces.
#include <gtest/gtest.h>

#include "memory.h"
#include "tiny_rom.h"

namespace kstx::test {
namespace {

class MemoryTest : public TinyRomTest {
protected:
    // An image whose bank n starts with the byte n, so the mapping can be read back.
    void LoadBanked(uint8_t cartType, uint8_t romCode, uint8_t ramCode) {
        TinyRom rom(cartType, romCode, ramCode);
        const uint32_t banks = DeclaredRomSize(romCode) / 0x4000;
        for (uint32_t bank = 1; bank < banks; ++bank)
            rom.Place(bank * 0x4000, {static_cast<uint8_t>(bank), static_cast<uint8_t>(bank >> 8)});
        Load(rom);
    }
    static int MappedBank() { return ProcessorRead(0x4000) | ProcessorRead(0x4001) << 8; }
    void EnableWarning(int index) {
        HostRec.WarningEnabled[index] = 1;
        HostRec.AnyWarningEnabled = 1;
    }
    int Warnings() const { return Machine.PendingWarning == -1 ? 0 : 1; }
};

struct BankCase {
    const char* name;
    uint8_t cartType, romCode;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    int bank;
};

class BankSwitching : public MemoryTest, public ::testing::WithParamInterface<BankCase> {};

TEST_P(BankSwitching, SelectsTheBank) {
    const BankCase& t = GetParam();
    LoadBanked(t.cartType, t.romCode, 0);
    for (auto [address, value] : t.writes) ProcessorWrite(address, value);
    EXPECT_EQ(Mem.RomBank, t.bank);
    EXPECT_EQ(MappedBank(), t.bank);
}

// clang-format off
const BankCase kBankCases[] = {
    {"Mbc1ZeroSelectsOne", 0x01, 0x05, {{0x2000, 0x00}}, 1},
    {"Mbc1LowRegisterHasFiveBits", 0x01, 0x06, {{0x2000, 0x20}}, 1},
    {"Mbc1LowWriteKeepsTheHighRegister", 0x01, 0x06, {{0x4000, 0x01}, {0x2000, 0x03}, {0x2000, 0x01}}, 0x21},
    {"Mbc1HighRegisterInModeZero", 0x01, 0x06, {{0x2000, 0x05}, {0x4000, 0x02}}, 0x45},
    {"Mbc1HighRegisterInModeOne", 0x01, 0x06, {{0x6000, 0x01}, {0x2000, 0x65}, {0x4000, 0x03}}, 0x65},
    {"Mbc1HighRegisterMissesImagesUpTo512K", 0x01, 0x04, {{0x2000, 0x05}, {0x4000, 0x02}}, 0x05},
    {"Mbc1SmallCartWraps", 0x01, 0x00, {{0x2000, 0x03}}, 1},
    {"Mbc2FourBits", 0x05, 0x03, {{0x2100, 0x1F}}, 0x0F},
    {"Mbc2AddressBit8ChoosesTheBankRegister", 0x05, 0x03,
     {{0x0100, 0x05}, {0x2000, 0x03}, {0x3E00, 0x07}}, 0x05},
    {"Mbc3SevenBits", 0x11, 0x06, {{0x2000, 0x7F}}, 0x7F},
    {"Mbc3ZeroSelectsOne", 0x11, 0x06, {{0x2000, 0x00}}, 1},
    {"Mbc5ZeroSelectsZero", 0x19, 0x05, {{0x2000, 0x00}}, 0},
    {"Mbc5NinthBit", 0x19, 0x08, {{0x2000, 0x02}, {0x3000, 0x01}}, 0x102},
    {"NoControllerIgnoresWrites", 0x00, 0x00, {{0x2000, 0x00}}, 1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Memory, BankSwitching, ::testing::ValuesIn(kBankCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where MBC1 maps banks on images whose size needs the 2-bit register for the ROM.
TEST_F(MemoryTest, Mbc1LargeImagesInBothModes) {
    struct Case {
        uint8_t romCode;
        uint8_t mode, high, low;
        int bankAt0000, bankAt4000;
    };
    const Case cases[] = {
        {0x05, 0, 1, 0x02, 0, 0x22},     // 1 MiB
        {0x05, 1, 1, 0x02, 0x20, 0x22},
        {0x05, 1, 3, 0x00, 0x20, 0x21},  // wrapped to 64 banks
        {0x05, 0, 2, 0x1F, 0, 0x1F},
        {0x06, 0, 3, 0x1F, 0, 0x7F},     // 2 MiB
        {0x06, 1, 2, 0x00, 0x40, 0x41},
        {0x06, 1, 3, 0x10, 0x60, 0x70},
        {0x06, 1, 0, 0x04, 0, 0x04},
    };
    for (const Case& t : cases) {
        LoadBanked(0x01, t.romCode, 0);
        ProcessorWrite(0x6000, t.mode);
        ProcessorWrite(0x4000, t.high);
        ProcessorWrite(0x2000, t.low);
        const std::string trace = "ROM code " + std::to_string(t.romCode) + " mode " +
                                  std::to_string(t.mode) + " registers " + std::to_string(t.high) +
                                  "/" + std::to_string(t.low);
        EXPECT_EQ(ProcessorRead(0x0000) | ProcessorRead(0x0001) << 8, t.bankAt0000) << trace;
        EXPECT_EQ(MappedBank(), t.bankAt4000) << trace;
        EXPECT_EQ(Mem.RomBank, t.bankAt4000) << trace;
    }
}

// A 1 MiB multi-game cartridge, told by the logo of its second game in bank 10h.
TEST_F(MemoryTest, Mbc1MulticartUsesFourLowBitsAndTheHighRegisterAsBits4And5) {
    struct Case {
        bool multicart;
        uint8_t mode, high, low;
        int bankAt0000, bankAt4000;
    };
    const Case cases[] = {
        {true, 0, 1, 0x02, 0, 0x12},
        {true, 1, 1, 0x02, 0x10, 0x12},
        {true, 1, 3, 0x0F, 0x30, 0x3F},
        {true, 0, 2, 0x10, 0, 0x20},   // bit 4 is not wired, but it is not 0 either
        {true, 0, 2, 0x00, 0, 0x21},
        {false, 0, 1, 0x02, 0, 0x22},  // the same size without a second logo
    };
    for (const Case& t : cases) {
        TinyRom rom(0x01, 0x05, 0);
        for (uint32_t bank = 1; bank < 64; ++bank)
            rom.Place(bank * 0x4000, {static_cast<uint8_t>(bank), 0});
        std::vector<uint8_t> logo(48);
        for (size_t i = 0; i < logo.size(); ++i) logo[i] = static_cast<uint8_t>(0xCE + 7 * i);
        rom.Place(0x104, logo);
        if (t.multicart) rom.Place(0x40104, logo);
        Load(rom);
        ProcessorWrite(0x6000, t.mode);
        ProcessorWrite(0x4000, t.high);
        ProcessorWrite(0x2000, t.low);
        SCOPED_TRACE(testing::Message() << (t.multicart ? "multicart" : "plain") << " mode " << int(t.mode)
                                        << " registers " << int(t.high) << "/" << int(t.low));
        EXPECT_EQ(ProcessorRead(0x0000), t.bankAt0000);
        EXPECT_EQ(MappedBank(), t.bankAt4000);
    }
}

TEST_F(MemoryTest, Mbc1ModeSwitchRemapsBankZeroAtOnce) {
    LoadBanked(0x01, 0x06, 0);
    ProcessorWrite(0x2000, 0x05);
    ProcessorWrite(0x4000, 0x01);  // bank 0x25
    ProcessorWrite(0x6000, 0x01);
    EXPECT_EQ(MappedBank(), 0x25);
    EXPECT_EQ(ProcessorRead(0x0000), 0x20);
    ProcessorWrite(0x6000, 0x00);
    EXPECT_EQ(MappedBank(), 0x25);
    EXPECT_EQ(ProcessorRead(0x0000), 0x00);
}

TEST_F(MemoryTest, OutOfRangeBankWarnsOncePerReductionInBothModes) {
    for (int mode : {0, 1}) {
        LoadBanked(0x01, 0x00, 0);
        KSTX_SetMode(mode);
        EnableWarning(kWarnBankOutOfRange);
        ProcessorWrite(0x2000, 0x03);
        EXPECT_EQ(Mem.RomBank, 1);
        EXPECT_EQ(Machine.PendingWarning, kWarnBankOutOfRange) << "mode " << mode;
    }
    KSTX_SetMode(0);
}

TEST_F(MemoryTest, RamEnableAndBanks) {
    LoadBanked(0x03, 0x00, 0x03);  // MBC1, 32 KiB RAM
    ProcessorWrite(0x6000, 0x01);
    ProcessorWrite(0x4000, 0x02);
    EXPECT_EQ(Mem.RamBank, 2);
    EXPECT_EQ(Mem.PageTable[10], nullptr) << "RAM is still disabled";
    ProcessorWrite(0x0000, 0x1A);  // low nibble A enables
    EXPECT_EQ(Mem.RamEnabled, 1);
    ProcessorWrite(0xA123, 0x5C);
    EXPECT_EQ(Mem.CartRam[2 * 0x2000 + 0x123], 0x5C);
    ProcessorWrite(0x6000, 0x00);  // mode 0: RAM bank 0 whatever the 2-bit register holds
    EXPECT_EQ(Mem.RamBank, 0);
    ProcessorWrite(0xA123, 0x6D);
    EXPECT_EQ(Mem.CartRam[0x123], 0x6D);
    ProcessorWrite(0x0000, 0x00);
    EXPECT_EQ(Mem.RamEnabled, 0);
    EXPECT_EQ(ProcessorRead(0xA123), 0);
}

TEST_F(MemoryTest, RamEnableWithoutRamStaysDisabled) {
    LoadBanked(0x01, 0x00, 0x00);
    ProcessorWrite(0x0000, 0x0A);
    EXPECT_EQ(Mem.RamEnabled, 0);
}

TEST_F(MemoryTest, SmallRamKeepsBankZeroAndStaysInsideItsBuffer) {
    LoadBanked(0x13, 0x00, 0x01);  // MBC3, 2 KiB RAM
    ProcessorWrite(0x0000, 0x0A);
    ProcessorWrite(0x4000, 0x02);
    EXPECT_EQ(Mem.RamBank, 0);
    ProcessorWrite(0xBFFF, 0x77);  // past the 2 KiB: harmless, and not saved
    ProcessorWrite(0xA7FF, 0x66);
    EXPECT_EQ(Mem.CartRam[0x7FF], 0x66);
}

TEST_F(MemoryTest, Mbc3ClockRegisterSelectNeverSelectsARamBank) {
    LoadBanked(0x13, 0x00, 0x03);  // MBC3 without a clock chip
    ProcessorWrite(0x0000, 0x0A);
    ProcessorWrite(0xA000, 0x11);
    ProcessorWrite(0x4000, 0x09);
    EXPECT_EQ(Mem.RamBank, 0);
    EXPECT_EQ(Mem.PageTable[10], nullptr);
    EXPECT_EQ(ProcessorRead(0xA000), 0) << "nothing answers";
    ProcessorWrite(0xA000, 0x3B);
    ProcessorWrite(0x4000, 0x00);
    EXPECT_EQ(ProcessorRead(0xA000), 0x11);
}

TEST_F(MemoryTest, Mbc2RamHasFourBitCellsRepeatedOverTheWindow) {
    LoadBanked(0x05, 0x03, 0x00);  // MBC2, no RAM declared
    ProcessorWrite(0x0100, 0x0A);  // address bit 8 set: a bank write, not the enable
    EXPECT_EQ(Mem.RamEnabled, 0);
    ProcessorWrite(0x0000, 0x0A);
    ASSERT_EQ(Mem.RamEnabled, 1);
    for (int mode : {0, 1}) {
        KSTX_SetMode(mode);
        ProcessorWrite(0xA005, 0x3C);
        EXPECT_EQ(ProcessorRead(0xA005), 0xFC) << "the upper nibble reads as 1s";
        EXPECT_EQ(ProcessorRead(0xA205), 0xFC) << "512 cells, repeated";
        EXPECT_EQ(ProcessorRead(0xBE05), 0xFC);
        EXPECT_EQ(DebugRead(0xB005), 0xFC);
        ProcessorWrite(0xBFFF, 0x07);
        EXPECT_EQ(ProcessorRead(0xA1FF), 0xF7);
    }
    KSTX_SetMode(0);
    ProcessorWrite(0x3E00, 0x00);  // bit 8 clear: the enable
    EXPECT_EQ(Mem.RamEnabled, 0);
    EXPECT_EQ(ProcessorRead(0xA005), 0);
}

TEST_F(MemoryTest, RomRamCartridgeRamNeedsNoEnable) {
    LoadBanked(0x08, 0x00, 0x02);
    EXPECT_EQ(Mem.RamEnabled, 1);
    ASSERT_NE(Mem.PageTable[10], nullptr) << "mapped for the fast path";
    ProcessorWrite(0xA010, 0x66);
    ProcessorWrite(0x0000, 0x00);  // there is no register to disable it
    EXPECT_EQ(ProcessorRead(0xA010), 0x66);
    EXPECT_EQ(Mem.CartRam[0x10], 0x66);
}

TEST_F(MemoryTest, DisabledRamAccessWarnings) {
    struct Case {
        bool disabledWarning, invalidWarning;
        int expected;
    };
    const Case cases[] = {{true, true, kWarnDisabledRam},
                          {false, true, kWarnInvalidAddress},
                          {false, false, -1}};
    for (const Case& t : cases) {
        LoadBanked(0x03, 0x00, 0x02);
        if (t.disabledWarning) EnableWarning(kWarnDisabledRam);
        if (t.invalidWarning) EnableWarning(kWarnInvalidAddress);
        EXPECT_EQ(ProcessorRead(0xA000), 0);
        EXPECT_EQ(Machine.PendingWarning, t.expected);
        Machine.PendingWarning = -1;
        ProcessorWrite(0xA000, 0x12);
        EXPECT_EQ(Machine.PendingWarning, t.expected);
    }
}

TEST_F(MemoryTest, VideoRamDuringTransferByMode) {
    LoadBanked(0x00, 0x00, 0x00);
    Machine.LcdMode = 3;
    KSTX_SetMode(1);
    ProcessorWrite(0x8000, 0x11);
    EXPECT_EQ(Mem.Vram[0], 0x11) << "speed mode lets the write land";
    KSTX_SetMode(0);
    EnableWarning(kWarnVideoDuringRefresh);
    ProcessorWrite(0x8000, 0x22);
    EXPECT_EQ(Mem.Vram[0], 0x11) << "accuracy mode drops it";
    EXPECT_EQ(Machine.PendingWarning, kWarnVideoDuringRefresh);
    EXPECT_EQ(ProcessorRead(0x8000), 0x11) << "the processor reads through the page table";
    EXPECT_EQ(ReadChecked(0x8000), 0) << "a direct checking read is refused";
}

TEST_F(MemoryTest, OamDuringSearchAndTransferInBothModes) {
    LoadBanked(0x00, 0x00, 0x00);
    Mem.Oam[0] = 0x42;
    Io(kLCDC) = kLcdcOn | kLcdcObjOn | kLcdcBgOn;
    for (int mode : {0, 1}) {
        KSTX_SetMode(mode);
        Machine.LcdMode = 2;
        EXPECT_EQ(ProcessorRead(0xFE00), 0);
        Machine.LcdMode = 0;
        EXPECT_EQ(ProcessorRead(0xFE00), 0x42);
    }
    KSTX_SetMode(0);
}

TEST_F(MemoryTest, UnusableAreaReadsZeroAndIgnoresWrites) {
    LoadBanked(0x00, 0x00, 0x00);
    for (int mode : {0, 1}) {
        KSTX_SetMode(mode);
        ProcessorWrite(0xFEA0, 0x55);
        EXPECT_EQ(ProcessorRead(0xFEA0), 0);
        EXPECT_EQ(ProcessorRead(0xFEFF), 0);
    }
    KSTX_SetMode(0);
}

TEST_F(MemoryTest, EchoAreaFollowsTheWorkRamBank) {
    LoadBanked(0x00, 0x00, 0x00);
    ProcessorWrite(kSVBK, 0x03);
    ProcessorWrite(0xF010, 0x9A);
    EXPECT_EQ(ProcessorRead(0xD010), 0x9A);
    EXPECT_EQ(Mem.Wram[3 * 0x1000 + 0x10], 0x9A);
    ProcessorWrite(0xE020, 0x3B);
    EXPECT_EQ(ProcessorRead(0xC020), 0x3B);
}

TEST_F(MemoryTest, DmaOwnsItsSourceRegionWhileItRuns) {
    LoadBanked(0x00, 0x00, 0x00);
    EnableWarning(kWarnDmaConflict);
    Cpu.PC = 0xFF80;
    ProcessorWrite(kDMA, 0xC1);
    EXPECT_EQ(Machine.DmaCountdown, 640);
    EXPECT_EQ(ProcessorRead(0x8000), 0) << "video RAM is outside the copied region";
    EXPECT_EQ(Machine.PendingWarning, -1);
    EXPECT_EQ(ReadChecked(0xA000), 0);
    EXPECT_EQ(Machine.PendingWarning, kWarnDmaConflict);
    Machine.PendingWarning = -1;
    ProcessorWrite(0xFF80, 0x12);  // high memory stays usable
    EXPECT_EQ(Io(0xFF80), 0x12);
    EXPECT_EQ(Machine.PendingWarning, -1);
}

TEST_F(MemoryTest, DebugReadsNeverWarnOrTouchRegisters) {
    LoadBanked(0x03, 0x00, 0x02);
    for (int i = 0; i < kWarningCount; ++i) EnableWarning(i);
    Io(kBCPS) = kPaletteAutoIncrement;
    EXPECT_EQ(DebugRead(0xA000), 0);
    DebugRead(kBCPD);
    Machine.LcdMode = kModeTransfer;
    DebugRead(0x8000);
    EXPECT_EQ(Machine.PendingWarning, -1);
    EXPECT_EQ(Io(kBCPS), kPaletteAutoIncrement);
    EXPECT_EQ(Mem.RomBank, 1);
}

}  // namespace
}  // namespace kstx::test
