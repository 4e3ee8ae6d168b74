// Registers FF00-FFFF whose reads or writes do more than store a byte: joypad,
// interrupt request, timer control, LCD control and status, the sound registers
// (handed to the sound unit), OAM DMA,
// video RAM DMA, speed switch, banks and palettes.
#include "io.h"

#include <array>
#include <cstring>

#include "debugseam.h"
#include "lcd.h"
#include "memory.h"
#include "scheduler.h"
#include "sound.h"
#include "timer.h"

namespace kstx {

const uint16_t DmgShades[4] = {0x7FFF, 0x56B5, 0x294A, 0x0000};

namespace {

// Eight bits at 8192 bits per second, or 32 times that at the colour console's fast
// rate. The shift clock comes from the processor clock, so in processor clocks a
// transfer takes as long at double speed (half as long in real time).
constexpr int kSerialByteClocks = 8 * 512;
constexpr int kSerialFastByteClocks = 8 * 16;

// Bits of FF00-FF7F that read as 1 whatever was written: the unused bits of each
// register, and all eight where the console has no register at all. The sound
// registers FF10-FF3F are read by the sound block, by its own rules.
constexpr std::array<uint8_t, 0x80> kUnusedBits = [] {
    std::array<uint8_t, 0x80> bits{};
    bits.fill(0xFF);
    const auto used = [&bits](uint16_t first, uint16_t last, uint8_t unused) {
        for (int a = first; a <= last; ++a) bits[a & 0x7F] = unused;
    };
    used(kP1, kP1, 0xC0);
    used(kSB, kSB, 0x00);
    used(kSC, kSC, 0x7C);
    used(kDIV, kTMA, 0x00);
    used(kTAC, kTAC, 0xF8);
    used(kIF, kIF, 0xE0);
    used(kLCDC, kLCDC, 0x00);
    used(kSTAT, kSTAT, 0x80);
    used(kSCY, kWX, 0x00);
    used(kKEY1, kKEY1, 0x7E);
    used(kVBK, kVBK, 0xFE);
    // HDMA1-HDMA4 are write-only and read 0xFF; HDMA5 reads its transfer state.
    used(kHDMA5, kHDMA5, 0x00);
    used(kRP, kRP, 0x3E);  // bit 1 high: no infrared light received
    used(kBCPS, kBCPS, 0x40);
    used(kBCPD, kBCPD, 0x00);
    used(kOCPS, kOCPS, 0x40);
    used(kOCPD, kOCPD, 0x00);
    used(kOPRI, kOPRI, 0xFE);
    used(kSVBK, kSVBK, 0xF8);
    used(0xFF72, 0xFF74, 0x00);  // the colour console's undocumented plain registers
    used(0xFF75, 0xFF75, 0x8F);
    used(0xFF76, 0xFF77, 0x00);  // the sound channels' amplitudes
    return bits;
}();

SerialObserver gSerialObserver = nullptr;

uint8_t JoypadValue() {
    const uint8_t p1 = Io(kP1);
    const int directions = (p1 & kP1SelectDirections) ? kP1Keys : (Machine.JoypadState & kP1Keys);
    const int buttons = (p1 & kP1SelectButtons) ? kP1Keys : ((Machine.JoypadState >> 4) & kP1Keys);
    return static_cast<uint8_t>((p1 & ~kP1Keys) | (directions & buttons));
}

uint8_t PaletteByte(const uint16_t* raw, uint8_t index) {
    const uint16_t colour = raw[(index >> 1) & 0x1F];
    return static_cast<uint8_t>((index & 1) ? colour >> 8 : colour);
}

void AdvancePaletteIndex(uint16_t indexRegister) {
    uint8_t& index = Io(indexRegister);
    if (index & kPaletteAutoIncrement)
        index = static_cast<uint8_t>(((index + 1) & kPaletteIndex) | kPaletteAutoIncrement);
}

void ColourPaletteWrite(uint16_t indexRegister, uint16_t* raw, uint16_t* display, uint8_t v) {
    Machine.ColorPalettesUsed = 1;
    const uint8_t index = Io(indexRegister);
    const int entry = (index >> 1) & 0x1F;
    raw[entry] = (index & 1) ? static_cast<uint16_t>((raw[entry] & 0x00FF) | (v << 8))
                             : static_cast<uint16_t>((raw[entry] & 0xFF00) | v);
    display[entry] = Video.ColourTable[raw[entry] & 0x7FFF];
    AdvancePaletteIndex(indexRegister);
}

void MonochromePaletteWrite(uint16_t* raw, uint16_t* display, uint8_t v) {
    if (Machine.ColorPalettesUsed) return;
    for (int c = 0; c < 4; ++c) raw[c] = display[c] = DmgShades[(v >> (2 * c)) & 3];
}

void StartOamDma(uint8_t v) {
    if (Cpu.PC < 0xFF80) RaiseWarning(kWarnDmaOutsideHram);
    BringCountdownsToAccess();
    Machine.DmaCountdown = 640;
    PlanCountdowns();
    if (v > 0xF1) return;

    const uint8_t* source = nullptr;
    if (v < 0x80) {
        Mem.DmaSourceRegion = 0;
        if (uint8_t* page = Mem.PageTable[v >> 4]) source = page + (v & 0x0F) * 0x100;
    } else if (v < 0xA0) {
        Mem.DmaSourceRegion = 1;
        source = Mem.Vram + Mem.VramBank * 0x2000 + (v & 0x1F) * 0x100;
    } else if (v < 0xF0) {
        Mem.DmaSourceRegion = 2;
        if (uint8_t* page = Mem.PageTable[v >> 4]) source = page + (v & 0x0F) * 0x100;
    } else {
        Mem.DmaSourceRegion = 2;
        source = Mem.Wram + Io(kSVBK) * 0x1000 + (v & 0x0F) * 0x100;
    }
    if (source) std::memcpy(Mem.Oam, source, sizeof Mem.Oam);
}

void StartVramDma(uint8_t v) {
    // A general-purpose transfer holds the processor and the LCD's bus: on the console
    // only VBlank leaves time for it.
    if (!(v & kHdma5HBlank) && LcdOn() && Machine.LcdMode != kModeVBlank) RaiseWarning(kWarnGdmaOutsideVBlank);
    uint16_t source = static_cast<uint16_t>((Io(kHDMA1) << 8) | (Io(kHDMA2) & 0xF0));
    uint16_t destination =
        static_cast<uint16_t>(0x8000 | ((Io(kHDMA3) & 0x1F) << 8) | (Io(kHDMA4) & 0xF0));
    const int length = ((v & kHdma5Blocks) + 1) * 16;

    if (Mem.PageTable[source >> 12]) {
        for (int i = 0; i < length; ++i) {
            // Only the first page is tested; a run into an unmapped page reads 0xFF
            // rather than memory outside the emulated buffers.
            const uint8_t* page = Mem.PageTable[source >> 12];
            const uint8_t byte = page ? page[source & 0xFFF] : 0xFF;
            Mem.Vram[Mem.VramBank * 0x2000 + (destination & 0x1FFF)] = byte;
            ++source;
            ++destination;
        }
    }
    if (!(v & kHdma5HBlank)) {
        Machine.StallCountdown = (((v & kHdma5Blocks) * 727) / 100 * Machine.SpeedFactor + 210) * 4;
        int budget = Cpu.SliceBudget;
        HoldProcessor(budget, 0);
        Cpu.SliceBudget = static_cast<int16_t>(budget);
    }
    Io(kHDMA5) = 0xFF;
}

}  // namespace

void SetSerialObserver(SerialObserver observer) { gSerialObserver = observer; }

void SetDoubleSpeed(bool on) {
    Machine.SpeedFactor = on ? 2 : 1;
    Io(kKEY1) = static_cast<uint8_t>((on ? kKey1DoubleSpeed : 0) | (Io(kKEY1) & kKey1Prepare));
}

void StopInstruction() {
    BringCountdownsToAccess();
    CatchUpSound();
    WriteDivider();
    if (!(Io(kKEY1) & kKey1Prepare)) {
        RaiseWarning(kWarnStopNoSwitch);
        return;
    }
    const int before = Machine.SpeedFactor;
    SetDoubleSpeed(!(Io(kKEY1) & kKey1DoubleSpeed));
    Io(kKEY1) &= ~kKey1Prepare;
    // The LCD keeps its pace in real time: what is left of its mode takes as long.
    Cpu.LcdCountdown = static_cast<int16_t>(Cpu.LcdCountdown * Machine.SpeedFactor / before);
    PlanCountdowns();
}

namespace {

uint8_t RegisterValue(uint16_t a) {
    switch (a) {
        case kP1: return JoypadValue();
        case kDIV: return DividerValue();
        case kIF: return static_cast<uint8_t>(Machine.InterruptRequest);
        case kSTAT: return StatValue();
        case kLYReg: return LyValue();
        case kBCPD: return PaletteByte(Video.BgPalRaw, Io(kBCPS));
        case kOCPD: return PaletteByte(Video.ObjPalRaw, Io(kOCPS));
        default: return Mem.IoPage[a & 0xFF];
    }
}

}  // namespace

uint8_t RegisterPeek(uint16_t a) {
    if (IsSoundRegister(a)) return SoundRegisterRead(a);
    const uint8_t value = RegisterValue(a);
    return a < kHighRam ? static_cast<uint8_t>(value | kUnusedBits[a & 0x7F]) : value;
}

void FinishSerialTransfer() {
    // Nothing is connected: the bits shifted in are all 1.
    Io(kSB) = 0xFF;
    Io(kSC) &= static_cast<uint8_t>(~kScStart);
    Machine.InterruptRequest |= kIntSerial;
    Machine.SerialCountdown = 0;
}

uint8_t RegisterRead(uint16_t a) {
    CatchUpToAccess();
    if (IsSoundRegister(a)) CatchUpSound();
    const uint8_t value = RegisterPeek(a);
    switch (a) {
        case kBCPD: AdvancePaletteIndex(kBCPS); return value;
        case kOCPD: AdvancePaletteIndex(kOCPS); return value;
        case kP1:
        case kIF:
        case kSTAT:
        case kLYReg: Mem.IoPage[a & 0xFF] = value; return value;
        default: return value;
    }
}

void RegisterWrite(uint16_t a, uint8_t v) {
    CatchUpToAccess();
    if (IsSoundRegister(a)) {
        CatchUpSound();
        SoundRegisterWrite(a, v);
        return;
    }
    switch (a) {
        case kDIV:
            BringCountdownsToAccess();
            WriteDivider();
            return;
        case kTIMA:
            BringCountdownsToAccess();
            WriteTima(v);
            return;
        case kTMA:
            BringCountdownsToAccess();
            WriteTma(v);
            return;
        case kTAC:
            BringCountdownsToAccess();
            WriteTac(v);
            return;
        case kIF:
            Io(kIF) = v;
            Machine.InterruptRequest = v & kInterruptBits;
            EndSliceIfRequestDue();
            return;
        case kIE:
            Io(kIE) = v;
            EndSliceIfRequestDue();
            return;
        case kSTAT:
            Io(kSTAT) = v;
            UpdateStatLine();
            EndSliceIfRequestDue();
            return;
        case kLCDC: {
            const bool on = v & kLcdcOn;
            const bool switched = on != LcdOn();
            if (switched) BringCountdownsToAccess();
            Io(kLCDC) = v;
            if (switched) {
                SwitchLcd(on);
                PlanCountdowns();
                EndSliceIfRequestDue();
            }
            return;
        }
        case kLYReg:
            RestartLcdLines();
            Io(kLYReg) = 0;
            EndSliceIfRequestDue();
            return;
        case kLYC:
            Io(kLYC) = v;
            UpdateStatLine();
            EndSliceIfRequestDue();
            return;
        case kDMA:
            Io(kDMA) = v;
            StartOamDma(v);
            return;
        case kBGP:
            Io(kBGP) = v;
            MonochromePaletteWrite(Video.BgPalRaw, Video.BgPalDisplay, v);
            return;
        case kOBP0:
            Io(kOBP0) = v;
            MonochromePaletteWrite(Video.ObjPalRaw, Video.ObjPalDisplay, v);
            return;
        case kOBP1:
            Io(kOBP1) = v;
            MonochromePaletteWrite(Video.ObjPalRaw + 4, Video.ObjPalDisplay + 4, v);
            return;
        case kKEY1:
            Io(kKEY1) = static_cast<uint8_t>((Io(kKEY1) & ~kKey1Prepare) | (v & kKey1Prepare));
            return;
        case kVBK:
            Io(kVBK) = v;
            Mem.VramBank = v & kVbkBank;
            MapVramBank();
            return;
        case kHDMA5: StartVramDma(v); return;
        case kSC:
            Io(kSC) = v;
            if ((v & kScStart) && gSerialObserver) gSerialObserver(Io(kSB));
            // With the external clock and no partner nothing ever shifts.
            BringCountdownsToAccess();
            if ((v & kScStart) && (v & kScInternalClock))
                Machine.SerialCountdown = (v & kScFastClock) ? kSerialFastByteClocks : kSerialByteClocks;
            else
                Machine.SerialCountdown = 0;
            PlanCountdowns();
            return;
        case kBCPD: ColourPaletteWrite(kBCPS, Video.BgPalRaw, Video.BgPalDisplay, v); return;
        case kOCPD: ColourPaletteWrite(kOCPS, Video.ObjPalRaw, Video.ObjPalDisplay, v); return;
        case kSVBK: {
            const uint8_t bank = (v & kSvbkBank) ? (v & kSvbkBank) : 1;
            Io(kSVBK) = bank;
            Mem.PageTable[13] = Mem.Wram + bank * 0x1000;
            return;
        }
        default:
            Mem.IoPage[a & 0xFF] = v;
            return;
    }
}

}  // namespace kstx
