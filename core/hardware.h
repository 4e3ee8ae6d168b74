// Facts of the Game Boy hardware, named once for the core, the debugger, the tools and
// the tests: register addresses and their bits, the cartridge's bank controller kinds,
// and the processor's flag byte.
#pragma once

#include <cstdint>

namespace kstx {

// --- register addresses --------------------------------------------------------------

constexpr uint16_t kP1 = 0xFF00;
constexpr uint16_t kSB = 0xFF01;
constexpr uint16_t kSC = 0xFF02;
constexpr uint16_t kDIV = 0xFF04;
constexpr uint16_t kTIMA = 0xFF05;
constexpr uint16_t kTMA = 0xFF06;
constexpr uint16_t kTAC = 0xFF07;
constexpr uint16_t kIF = 0xFF0F;
constexpr uint16_t kNR10 = 0xFF10;
constexpr uint16_t kNR11 = 0xFF11;
constexpr uint16_t kNR12 = 0xFF12;
constexpr uint16_t kNR13 = 0xFF13;
constexpr uint16_t kNR14 = 0xFF14;
constexpr uint16_t kNR21 = 0xFF16;
constexpr uint16_t kNR22 = 0xFF17;
constexpr uint16_t kNR23 = 0xFF18;
constexpr uint16_t kNR24 = 0xFF19;
constexpr uint16_t kNR30 = 0xFF1A;
constexpr uint16_t kNR31 = 0xFF1B;
constexpr uint16_t kNR32 = 0xFF1C;
constexpr uint16_t kNR33 = 0xFF1D;
constexpr uint16_t kNR34 = 0xFF1E;
constexpr uint16_t kNR41 = 0xFF20;
constexpr uint16_t kNR42 = 0xFF21;
constexpr uint16_t kNR43 = 0xFF22;
constexpr uint16_t kNR44 = 0xFF23;
constexpr uint16_t kNR50 = 0xFF24;
constexpr uint16_t kNR51 = 0xFF25;
constexpr uint16_t kNR52 = 0xFF26;
constexpr uint16_t kWaveRam = 0xFF30;  // 16 bytes, two 4-bit samples each, high nibble first
constexpr uint16_t kLCDC = 0xFF40;
constexpr uint16_t kSTAT = 0xFF41;
constexpr uint16_t kSCY = 0xFF42;
constexpr uint16_t kSCX = 0xFF43;
constexpr uint16_t kLYReg = 0xFF44;
constexpr uint16_t kLYC = 0xFF45;
constexpr uint16_t kDMA = 0xFF46;
constexpr uint16_t kBGP = 0xFF47;
constexpr uint16_t kOBP0 = 0xFF48;
constexpr uint16_t kOBP1 = 0xFF49;
constexpr uint16_t kWY = 0xFF4A;
constexpr uint16_t kWX = 0xFF4B;
constexpr uint16_t kKEY1 = 0xFF4D;
constexpr uint16_t kVBK = 0xFF4F;
constexpr uint16_t kHDMA1 = 0xFF51;
constexpr uint16_t kHDMA2 = 0xFF52;
constexpr uint16_t kHDMA3 = 0xFF53;
constexpr uint16_t kHDMA4 = 0xFF54;
constexpr uint16_t kHDMA5 = 0xFF55;
constexpr uint16_t kRP = 0xFF56;
constexpr uint16_t kBCPS = 0xFF68;
constexpr uint16_t kBCPD = 0xFF69;
constexpr uint16_t kOCPS = 0xFF6A;
constexpr uint16_t kOCPD = 0xFF6B;
constexpr uint16_t kOPRI = 0xFF6C;
constexpr uint16_t kSVBK = 0xFF70;
constexpr uint16_t kHighRam = 0xFF80;
constexpr uint16_t kIE = 0xFFFF;

// --- register bits -----------------------------------------------------------------

// P1, the joypad: a 0 written to a select bit connects that group to bits 0-3, which
// read 0 for a pressed key.
constexpr uint8_t kP1SelectDirections = 0x10;  // Right, Left, Up, Down
constexpr uint8_t kP1SelectButtons = 0x20;     // A, B, Select, Start
constexpr uint8_t kP1Keys = 0x0F;

// SC: a 1 written to bit 7 starts a transfer of SB, which bit 7 tells is still under
// way; bit 0 chooses the internal clock (this console drives the transfer), bit 1 the
// colour console's fast rate.
constexpr uint8_t kScStart = 0x80;
constexpr uint8_t kScInternalClock = 0x01;
constexpr uint8_t kScFastClock = 0x02;

// TAC: the timer runs while bit 2 is set, at the rate bits 0-1 choose.
constexpr uint8_t kTacEnable = 0x04;
constexpr uint8_t kTacClock = 0x03;

// Interrupt bits of IF and IE, in priority order; interrupt k jumps to 0040 + 8 k.
constexpr int kIntVBlank = 0x01;
constexpr int kIntLcdc = 0x02;
constexpr int kIntTimer = 0x04;
constexpr int kIntSerial = 0x08;
constexpr int kIntButton = 0x10;
constexpr int kInterruptCount = 5;
constexpr int kInterruptBits = 0x1F;
constexpr uint16_t kInterruptVectors = 0x0040;

// LCDC.
constexpr uint8_t kLcdcBgOn = 0x01;  // colour games: the background may cover sprites
constexpr uint8_t kLcdcObjOn = 0x02;
constexpr uint8_t kLcdcObjTall = 0x04;        // 8 x 16 sprites
constexpr uint8_t kLcdcBgMap1 = 0x08;         // background map at 9C00, else 9800
constexpr uint8_t kLcdcUnsignedTiles = 0x10;  // tile numbers 0-255 from 8000, else -128-127 from 9000
constexpr uint8_t kLcdcWindowOn = 0x20;
constexpr uint8_t kLcdcWindowMap1 = 0x40;     // window map at 9C00, else 9800
constexpr uint8_t kLcdcOn = 0x80;

// STAT: the mode in bits 0-1, the LY = LYC flag, and which events request the LCDC
// interrupt.
constexpr uint8_t kStatMode = 0x03;
constexpr uint8_t kStatCoincidence = 0x04;
constexpr uint8_t kStatHBlankInt = 0x08;
constexpr uint8_t kStatVBlankInt = 0x10;
constexpr uint8_t kStatOamInt = 0x20;
constexpr uint8_t kStatCoincidenceInt = 0x40;
constexpr uint8_t kStatWritable = 0xF8;

// The LCD controller's modes, as STAT bits 0-1 report them.
constexpr int kModeHBlank = 0;
constexpr int kModeVBlank = 1;
constexpr int kModeOamSearch = 2;
constexpr int kModeTransfer = 3;
// The first line after the LCD is switched on begins without an OAM search: it reads as
// mode 0 until its transfer starts.
constexpr int kModeLcdStart = 4;

// Sound registers.
constexpr uint8_t kNr10SweepTime = 0x70;  // in 128 Hz ticks
constexpr uint8_t kNr10SweepDown = 0x08;
constexpr uint8_t kNr10SweepShift = 0x07;
constexpr uint8_t kNrx2DacOn = 0xF8;  // any of these bits set: the channel's DAC is on
constexpr uint8_t kNrx2EnvelopeUp = 0x08;
constexpr uint8_t kNrx2EnvelopePeriod = 0x07;  // in 64 Hz ticks, 0 for none
constexpr uint8_t kNr30DacOn = 0x80;
constexpr uint8_t kNrx4Trigger = 0x80;
constexpr uint8_t kNrx4LengthEnable = 0x40;
constexpr uint8_t kNrx4FreqHigh = 0x07;
constexpr uint8_t kNr52SoundOn = 0x80;

// KEY1: STOP switches the speed while bit 0 asks for it; bit 7 tells the speed.
constexpr uint8_t kKey1Prepare = 0x01;
constexpr uint8_t kKey1DoubleSpeed = 0x80;

// VBK: the video RAM bank at 8000-9FFF.
constexpr uint8_t kVbkBank = 0x01;

// HDMA5: the length in 16-byte blocks, less one, and bit 7 set for a transfer in
// HBlank steps rather than all at once.
constexpr uint8_t kHdma5Blocks = 0x7F;
constexpr uint8_t kHdma5HBlank = 0x80;

// SVBK: the work RAM bank at D000-DFFF (0 selects 1).
constexpr uint8_t kSvbkBank = 0x07;

// BCPS and OCPS: the byte of palette memory that BCPD and OCPD reach, and whether an
// access moves it on.
constexpr uint8_t kPaletteIndex = 0x3F;
constexpr uint8_t kPaletteAutoIncrement = 0x80;

// Attribute bits of a background map entry (in video RAM bank 1) and of a sprite.
constexpr uint8_t kAttrPalette = 0x07;
constexpr uint8_t kAttrBank1 = 0x08;
constexpr uint8_t kAttrMonoPalette1 = 0x10;  // sprites of a monochrome game: OBP1
constexpr uint8_t kAttrFlipX = 0x20;
constexpr uint8_t kAttrFlipY = 0x40;
constexpr uint8_t kAttrBehindBg = 0x80;
constexpr uint8_t kAttrBgOverObj = 0x80;  // map entry of a colour game: colours 1-3 over sprites

// --- the cartridge's bank controller -------------------------------------------------

enum class BankController : int32_t {
    None,
    Mbc1,
    Mbc2,
    Mbc3,
    Mbc5,
    Mbc5Rumble,  // bit 3 of the RAM bank register drives the motor
};

// MBC2's own RAM: 512 cells of 4 bits at A000-A1FF, repeated up to BFFF; the upper
// nibble reads as 1s.
constexpr uint32_t kMbc2RamSize = 0x200;
constexpr uint8_t kMbc2UnusedBits = 0xF0;

// MBC3's real-time clock registers, as a write to 4000-5FFF selects them for A000-BFFF.
constexpr int kClockSeconds = 0x08;
constexpr int kClockMinutes = 0x09;
constexpr int kClockHours = 0x0A;
constexpr int kClockDayLow = 0x0B;
constexpr int kClockDayHigh = 0x0C;
constexpr int kClockRegisterCount = 5;
// Bits of the day-high register.
constexpr uint8_t kClockDayBit8 = 0x01;
constexpr uint8_t kClockHalt = 0x40;
constexpr uint8_t kClockDayCarry = 0x80;

// --- the processor's flags ---------------------------------------------------------

// The interpreter keeps Z, H and C in CpuState::Flags in the host's arithmetic layout,
// and N apart in CpuState::NFlag.
constexpr uint8_t kFlagZ = 0x40;
constexpr uint8_t kFlagH = 0x10;
constexpr uint8_t kFlagC = 0x01;

// The architectural F byte, as PUSH AF stores it and the debugger shows it; its low
// four bits do not exist and read 0.
constexpr uint8_t kFZ = 0x80;
constexpr uint8_t kFN = 0x40;
constexpr uint8_t kFH = 0x20;
constexpr uint8_t kFC = 0x10;

constexpr uint8_t PackFlags(uint8_t flags, uint8_t nflag) {
    return static_cast<uint8_t>(((flags & kFlagZ) ? kFZ : 0) | (nflag ? kFN : 0) |
                                ((flags & kFlagH) ? kFH : 0) | ((flags & kFlagC) ? kFC : 0));
}

struct FlagFields {
    uint8_t flags;
    uint8_t nflag;
};

constexpr FlagFields UnpackFlags(uint8_t f) {
    return {static_cast<uint8_t>(((f & kFZ) ? kFlagZ : 0) | ((f & kFH) ? kFlagH : 0) |
                                 ((f & kFC) ? kFlagC : 0)),
            static_cast<uint8_t>((f & kFN) / kFN)};
}

}  // namespace kstx
