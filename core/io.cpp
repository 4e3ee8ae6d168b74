// Registers FF00-FFFF whose reads or writes do more than store a byte: joypad,
// interrupt request, timer control, LCD control and status, sound master, OAM DMA,
// video RAM DMA, speed switch, banks and palettes.
#include "io.h"

#include <cstring>

#include "memory.h"
#include "sound.h"

namespace kstx {

const uint16_t DmgShades[4] = {0x7FFF, 0x56B5, 0x294A, 0x0000};

namespace {

constexpr int kTimerPeriods[4] = {1024, 16, 64, 256};

SerialObserver gSerialObserver = nullptr;

uint8_t JoypadValue() {
    const uint8_t p1 = Io(kP1);
    const int directions = (p1 & 0x10) ? 0xF : (Machine.JoypadState & 0xF);
    const int buttons = (p1 & 0x20) ? 0xF : ((Machine.JoypadState >> 4) & 0xF);
    return static_cast<uint8_t>((p1 & 0xF0) | (directions & buttons));
}

uint8_t StatValue() {
    const uint8_t coincidence = Io(kLYC) == Machine.LY ? 0x04 : 0;
    return static_cast<uint8_t>((Io(kSTAT) & 0xF8) | coincidence | (Machine.LcdMode & 3));
}

uint8_t PaletteByte(const uint16_t* raw, uint8_t index) {
    const uint16_t colour = raw[(index >> 1) & 0x1F];
    return static_cast<uint8_t>((index & 1) ? colour >> 8 : colour);
}

void AdvancePaletteIndex(uint16_t indexRegister) {
    uint8_t& index = Io(indexRegister);
    if (index & 0x80) index = static_cast<uint8_t>(((index + 1) & 0x3F) | 0x80);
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

void RequestIfCoincidence(int line) {
    if ((Io(kSTAT) & 0x40) && Io(kLYC) == line) Machine.InterruptRequest |= kIntLcdc;
}

void StartOamDma(uint8_t v) {
    if (Cpu.PC < 0xFF80) RaiseWarning(kWarnDmaOutsideHram);
    Machine.DmaCountdown = 640;
    Cpu.SliceBudget = 0;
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
    uint16_t source = static_cast<uint16_t>((Io(kHDMA1) << 8) | (Io(kHDMA2) & 0xF0));
    uint16_t destination =
        static_cast<uint16_t>(0x8000 | ((Io(kHDMA3) & 0x1F) << 8) | (Io(kHDMA4) & 0xF0));
    const int length = ((v & 0x7F) + 1) * 16;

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
    if (!(v & 0x80))
        Machine.StallCountdown = (((v & 0x7F) * 727) / 100 * Machine.SpeedFactor + 210) * 4;
    Io(kHDMA5) = 0xFF;
}

}  // namespace

void SetSerialObserver(SerialObserver observer) { gSerialObserver = observer; }

uint8_t RegisterPeek(uint16_t a) {
    switch (a) {
        case kP1: return JoypadValue();
        case kIF: return static_cast<uint8_t>(Machine.InterruptRequest);
        case kNR52: return static_cast<uint8_t>((Io(kNR52) & 0xF0) | SoundChannelOnFlags());
        case kSTAT: return StatValue();
        case kLYReg: return static_cast<uint8_t>(Machine.LY);
        case kBCPD: return PaletteByte(Video.BgPalRaw, Io(kBCPS));
        case kOCPD: return PaletteByte(Video.ObjPalRaw, Io(kOCPS));
        default: return Mem.IoPage[a & 0xFF];
    }
}

uint8_t RegisterRead(uint16_t a) {
    const uint8_t value = RegisterPeek(a);
    switch (a) {
        case kBCPD: AdvancePaletteIndex(kBCPS); return value;
        case kOCPD: AdvancePaletteIndex(kOCPS); return value;
        case kP1:
        case kIF:
        case kNR52:
        case kSTAT:
        case kLYReg: Mem.IoPage[a & 0xFF] = value; return value;
        default: return value;
    }
}

void RegisterWrite(uint16_t a, uint8_t v) {
    switch (a) {
        case kDIV: Io(kDIV) = 0; return;
        case kTAC:
            Io(kTAC) = v;
            Machine.TimerPeriod = (v & 0x04) ? kTimerPeriods[v & 3] : 0;
            Cpu.SliceBudget = 0;
            return;
        case kIF:
            Io(kIF) = v;
            Machine.InterruptRequest = v;
            return;
        case kNR52:
            Io(kNR52) = v;
            if (!(v & 0x80)) SilenceSoundChannels();
            Machine.SoundRegsChanged = 1;
            return;
        case kLCDC: {
            const uint8_t old = Io(kLCDC);
            if (!(v & 0x80)) Machine.LcdOnThisFrame = 0;
            if (!(old & 0x80) && (v & 0x80)) {
                Machine.LY = 0;
                Machine.LcdMode = 0;
            }
            Io(kLCDC) = v;
            return;
        }
        case kLYReg:
            Machine.LY = 0;
            Machine.LcdMode = 0;
            Io(kLYReg) = 0;
            RequestIfCoincidence(0);
            Cpu.SliceBudget = 0;
            return;
        case kLYC:
            Io(kLYC) = v;
            RequestIfCoincidence(Machine.LY);
            Cpu.SliceBudget = 0;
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
        case kKEY1: Io(kKEY1) = static_cast<uint8_t>((Io(kKEY1) & 0xFE) | (v & 1)); return;
        case kVBK:
            Io(kVBK) = v;
            Mem.VramBank = v & 1;
            MapVramBank();
            return;
        case kHDMA5: StartVramDma(v); return;
        case kSC:
            Io(kSC) = v;
            if ((v & 0x80) && gSerialObserver) gSerialObserver(Io(kSB));
            return;
        case kBCPD: ColourPaletteWrite(kBCPS, Video.BgPalRaw, Video.BgPalDisplay, v); return;
        case kOCPD: ColourPaletteWrite(kOCPS, Video.ObjPalRaw, Video.ObjPalDisplay, v); return;
        case kSVBK: {
            const uint8_t bank = (v & 7) ? (v & 7) : 1;
            Io(kSVBK) = bank;
            Mem.PageTable[13] = Mem.Wram + bank * 0x1000;
            return;
        }
        default:
            Mem.IoPage[a & 0xFF] = v;
            if ((a >= 0xFF10 && a <= 0xFF25) || (a >= 0xFF27 && a <= 0xFF2F))
                Machine.SoundRegsChanged = 1;
            return;
    }
}

}  // namespace kstx
