// Registers with behaviour: joypad, timer control, LCD control and status, OAM DMA,
// video RAM DMA with its stall, speed switch, banks and palettes.
#include <gtest/gtest.h>

#include "io.h"
#include "memory.h"
#include "tiny_rom.h"

namespace kstx::test {
namespace {

class IoTest : public TinyRomTest {
protected:
    void SetUp() override {
        TinyRomTest::SetUp();
        Load(TinyRom());
    }
};

TEST_F(IoTest, JoypadSelectsNibbles) {
    struct Case {
        uint8_t select;
        int heldMask;
        uint8_t expected;
    };
    // Bits 6 and 7 do not exist and read 1.
    const Case cases[] = {
        {0x20, KSTX_BUTTON_DOWN, 0xE7},
        {0x10, KSTX_BUTTON_START | KSTX_BUTTON_A, 0xD6},
        {0x30, 0xFF, 0xFF},
        {0x00, KSTX_BUTTON_RIGHT | KSTX_BUTTON_B, 0xCC},
    };
    for (const Case& t : cases) {
        KSTX_KeyUp(0xFF);
        KSTX_KeyDown(t.heldMask);
        RegisterWrite(kP1, t.select);
        EXPECT_EQ(RegisterRead(kP1), t.expected) << std::hex << int(t.select);
    }
    KSTX_KeyUp(0xFF);
}

TEST_F(IoTest, KeyUpAndKeyDownBothRequestTheButtonInterrupt) {
    Machine.InterruptRequest = 0;
    KSTX_KeyDown(KSTX_BUTTON_A);
    EXPECT_EQ(Machine.InterruptRequest, kIntButton);
    EXPECT_EQ(Machine.JoypadState, 0xEF);
    Machine.InterruptRequest = 0;
    KSTX_KeyUp(KSTX_BUTTON_A);
    EXPECT_EQ(Machine.InterruptRequest, kIntButton);
    EXPECT_EQ(Machine.JoypadState, 0xFF);
}

TEST_F(IoTest, TimerControlPeriods) {
    const std::pair<uint8_t, int> cases[] = {{0x04, 1024}, {0x05, 16}, {0x06, 64}, {0x07, 256}, {0x01, 0}};
    for (auto [tac, period] : cases) {
        // A slice under way, with nothing run of it yet.
        Cpu.SliceBudget = Cpu.SliceClocks = 2000;
        RegisterWrite(kTAC, tac);
        EXPECT_EQ(Machine.TimerPeriod, period);
        if (period) {
            EXPECT_LE(Cpu.SliceBudget, period) << "the slice ends by the timer's next increment";
        }
        EXPECT_EQ(Cpu.SliceClocks - Cpu.SliceBudget, 0) << "the slice's clocks so far stay as they were";
    }
    Cpu.SliceBudget = Cpu.SliceClocks = 0;
}

TEST_F(IoTest, StatReadIsComposed) {
    RegisterWrite(kSTAT, 0xFF);
    Machine.LcdMode = 2;
    Machine.LY = 5;
    Io(kLYC) = 5;
    EXPECT_EQ(RegisterRead(kSTAT), 0xFE);
    Io(kLYC) = 6;
    EXPECT_EQ(RegisterRead(kSTAT), 0xFA);
}

TEST_F(IoTest, LycEqualToTheLineRequestsAtOnce) {
    Io(kSTAT) = kStatCoincidenceInt;
    Machine.LY = 42;
    Machine.InterruptRequest = 0;
    RegisterWrite(kLYC, 42);
    EXPECT_EQ(Machine.InterruptRequest, kIntLcdc);
}

TEST_F(IoTest, TurningTheLcdOnAndOff) {
    Machine.LY = 100;
    Machine.LcdMode = 3;
    RegisterWrite(kLCDC, 0x11);
    EXPECT_EQ(Machine.LcdOnThisFrame, 0);
    EXPECT_EQ(RegisterRead(kLYReg), 0) << "off, the LCD stands at line 0";
    EXPECT_EQ(RegisterRead(kSTAT) & kStatMode, kModeHBlank);
    RegisterWrite(kLCDC, 0x91);
    EXPECT_EQ(Machine.LY, 0);
    EXPECT_EQ(Machine.LcdMode, kModeLcdStart) << "line 0 begins without an OAM search";
    EXPECT_EQ(RegisterRead(kSTAT) & kStatMode, kModeHBlank);
    EXPECT_EQ(Machine.LcdOnThisFrame, 0) << "the first frame after switching on stays blank";
}

TEST_F(IoTest, WritingLyRestartsTheLine) {
    Machine.LY = 77;
    Io(kSTAT) = kStatCoincidenceInt;
    Io(kLYC) = 0;
    Machine.InterruptRequest = 0;
    RegisterWrite(kLYReg, 0x99);
    EXPECT_EQ(Machine.LY, 0);
    EXPECT_EQ(Machine.LcdMode, 0);
    EXPECT_EQ(Machine.InterruptRequest, kIntLcdc);
}

TEST_F(IoTest, OamDmaCopiesAtOnceAndStaysBusy) {
    Cpu.PC = 0xFF80;
    for (int i = 0; i < 160; ++i) Mem.Wram[0x100 + i] = static_cast<uint8_t>(i + 1);
    RegisterWrite(kDMA, 0xC1);
    EXPECT_EQ(Mem.Oam[0], 1);
    EXPECT_EQ(Mem.Oam[159], 160);
    EXPECT_EQ(Machine.DmaCountdown, 640);
    EXPECT_EQ(Mem.DmaSourceRegion, 2);

    Mem.Oam[0] = 0xEE;
    Machine.DmaCountdown = 0;
    RegisterWrite(kDMA, 0xF5);
    EXPECT_EQ(Mem.Oam[0], 0xEE) << "no copy above F1";
    EXPECT_EQ(Machine.DmaCountdown, 640);
}

TEST_F(IoTest, OamDmaFromCodeOutsideHighMemoryWarns) {
    HostRec.WarningEnabled[kWarnDmaOutsideHram] = 1;
    HostRec.AnyWarningEnabled = 1;
    Cpu.PC = 0xFF80;
    RegisterWrite(kDMA, 0xC0);
    EXPECT_EQ(Machine.PendingWarning, -1);
    Cpu.PC = 0xC000;
    RegisterWrite(kDMA, 0xC0);
    EXPECT_EQ(Machine.PendingWarning, kWarnDmaOutsideHram);
}

TEST_F(IoTest, GeneralPurposeVideoDmaCopiesAndStalls) {
    for (int i = 0; i < 2048; ++i) Mem.Wram[i] = static_cast<uint8_t>(i * 7);
    RegisterWrite(kVBK, 1);
    Io(kHDMA1) = 0xC0;
    Io(kHDMA2) = 0x0F;  // low nibble ignored
    Io(kHDMA3) = 0xE8;  // only bits 0-4 count: 0x0800
    Io(kHDMA4) = 0x00;
    RegisterWrite(kHDMA5, 0x7F);
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(Mem.Vram[0x2000 + 0x0800 + i], static_cast<uint8_t>(i * 7));
    EXPECT_EQ(Machine.StallCountdown, 4532);
    EXPECT_EQ(RegisterRead(kHDMA5), 0xFF);

    Machine.StallCountdown = 0;
    RegisterWrite(kHDMA5, 0x80);  // H-blank request: copied at once, no stall
    EXPECT_EQ(Machine.StallCountdown, 0);
}

TEST_F(IoTest, VideoDmaRunningPastMappedMemoryStaysInside) {
    Io(kHDMA1) = 0xEF;  // last page of echo RAM, then the unmapped F000 page
    Io(kHDMA2) = 0xF0;
    Io(kHDMA3) = 0x00;
    Io(kHDMA4) = 0x00;
    RegisterWrite(kHDMA5, 0x01);  // 32 bytes: 16 mapped, 16 from F000
    EXPECT_EQ(Mem.Vram[0x10], 0xFF);
}

TEST_F(IoTest, ColourPaletteWritesAndReadsWithAutoIncrement) {
    RegisterWrite(kBCPS, 0x81);
    RegisterWrite(kBCPD, 0x7F);
    EXPECT_EQ(Io(kBCPS), 0x82);
    EXPECT_EQ(Video.BgPalRaw[0] >> 8, 0x7F);
    EXPECT_EQ(Machine.ColorPalettesUsed, 1);

    RegisterWrite(kOCPS, 0x80 | 0x3F);
    RegisterWrite(kOCPD, 0xFF);
    EXPECT_EQ(Io(kOCPS), 0x80) << "the index wraps at 64";
    EXPECT_EQ(Video.ObjPalRaw[31] >> 8, 0xFF);
    RegisterWrite(kOCPS, 0x3F);
    EXPECT_EQ(RegisterRead(kOCPD), 0xFF) << "bit 15 reads back";
    EXPECT_EQ(Io(kOCPS), 0x3F) << "no auto-increment without bit 7";
}

TEST_F(IoTest, MonochromePalettesStopAfterAColourWrite) {
    RegisterWrite(kBGP, 0xE4);
    EXPECT_EQ(Video.BgPalDisplay[0], DmgShades[0]);
    EXPECT_EQ(Video.BgPalDisplay[3], DmgShades[3]);
    RegisterWrite(kOBP1, 0x1B);
    EXPECT_EQ(Video.ObjPalDisplay[4], DmgShades[3]);
    RegisterWrite(kBCPS, 0x00);
    RegisterWrite(kBCPD, 0x00);
    const uint16_t before = Video.BgPalDisplay[1];
    RegisterWrite(kBGP, 0x00);
    EXPECT_EQ(Video.BgPalDisplay[1], before);
    EXPECT_EQ(Io(kBGP), 0x00);
}

TEST_F(IoTest, BankRegisters) {
    RegisterWrite(kSVBK, 0x00);
    EXPECT_EQ(RegisterRead(kSVBK), 0xF9) << "bank 1, and bits 3-7 read 1";
    RegisterWrite(kSVBK, 0x0D);
    EXPECT_EQ(Io(kSVBK), 0x05);
    EXPECT_EQ(Mem.PageTable[13], Mem.Wram + 5 * 0x1000);
    RegisterWrite(kVBK, 0xFF);
    EXPECT_EQ(Mem.VramBank, 1);
    EXPECT_EQ(Mem.PageTable[8], Mem.Vram + 0x2000);
}

TEST_F(IoTest, SpeedPrepareBitOnly) {
    Io(kKEY1) = kKey1DoubleSpeed;
    RegisterWrite(kKEY1, 0xFF);
    EXPECT_EQ(Io(kKEY1), kKey1DoubleSpeed | kKey1Prepare);
    RegisterWrite(kKEY1, 0x00);
    EXPECT_EQ(Io(kKEY1), kKey1DoubleSpeed);
}

TEST_F(IoTest, SoundMasterOffClearsChannelFlags) {
    Machine.SoundRegsChanged = 0;
    RegisterWrite(kNR12, 0xF0);
    EXPECT_EQ(Machine.SoundRegsChanged, 1);
    Machine.SoundRegsChanged = 0;
    RegisterWrite(kWaveRam, 0x12);
    EXPECT_EQ(Machine.SoundRegsChanged, 0) << "wave RAM is not a sound register";
    RegisterWrite(kNR52, 0x00);
    EXPECT_EQ(RegisterRead(kNR52) & 0x0F, 0);
}

TEST_F(IoTest, InterruptRequestRegister) {
    RegisterWrite(kIF, 0xFF);
    EXPECT_EQ(Machine.InterruptRequest, 0x1F) << "only five requests exist";
    Machine.InterruptRequest = 0x04;
    EXPECT_EQ(RegisterRead(kIF), 0xE4) << "bits 5-7 read 1";
}

TEST_F(IoTest, BitsThatDoNotExistReadAsOne) {
    struct Case {
        uint16_t address;
        uint8_t read;  // after a write of 0
    };
    const Case cases[] = {
        {kSB, 0x00},   {kSC, 0x7C},    {0xFF03, 0xFF}, {kTIMA, 0x00},  {kTMA, 0x00},
        {kTAC, 0xF8},  {0xFF08, 0xFF}, {0xFF0E, 0xFF}, {kIF, 0xE0},    {kLCDC, 0x00},
        {kSTAT, 0x80}, {kSCY, 0x00},   {kWX, 0x00},    {0xFF4C, 0xFF}, {kKEY1, 0x7E},
        {0xFF4E, 0xFF}, {kVBK, 0xFE},  {0xFF50, 0xFF}, {kHDMA1, 0xFF}, {kHDMA4, 0xFF},
        {kRP, 0x3E},   {0xFF57, 0xFF}, {0xFF67, 0xFF}, {kBCPS, 0x40},  {kOCPS, 0x40},
        {kOPRI, 0xFE}, {0xFF6D, 0xFF}, {kSVBK, 0xF9},  {0xFF71, 0xFF}, {0xFF72, 0x00},
        {0xFF75, 0x8F}, {0xFF78, 0xFF}, {0xFF7F, 0xFF}, {0xFF80, 0x00}, {kIE, 0x00},
    };
    // LCDC is written 0 first: with the LCD off STAT reads mode 0.
    Machine.LcdMode = kModeVBlank;
    Machine.LY = 144;
    for (const Case& t : cases) {
        ProcessorWrite(t.address, 0x00);
        EXPECT_EQ(ProcessorRead(t.address), t.read) << std::hex << t.address;
        EXPECT_EQ(DebugRead(t.address), t.read) << "the debugger sees the same: " << std::hex << t.address;
    }
}

}  // namespace
}  // namespace kstx::test
