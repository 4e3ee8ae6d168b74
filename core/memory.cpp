// The memory map's slow paths: the plain pair used in speed mode, the checking
// pair used in accuracy mode, and the debugger's side-effect-free read.
#include "memory.h"

#include "debugseam.h"
#include "io.h"

namespace kstx {

namespace {

uint8_t* WramBank(int bank) { return Mem.Wram + bank * 0x1000; }

// An OAM DMA owns the bus region it copies from while it runs.
bool DmaConflict(uint16_t a) {
    if (Machine.DmaCountdown == 0 || a >= 0xFF00) return false;
    switch (Mem.DmaSourceRegion) {
        case 0: return a < 0x8000;
        case 1: return a >= 0x8000 && a < 0xA000;
        default: return a >= 0xA000;
    }
}

// High RAM is plain memory whatever the machine is doing, and a program's busiest page
// of those that come this way (the page table cannot hold it beside the registers):
// it is tested first.
bool InHighRam(uint16_t a) { return a >= kHighRam && a < kIE; }

bool VramLocked() { return Machine.LcdMode == kModeTransfer && LcdOn(); }
bool OamLocked() {
    return (Machine.LcdMode == kModeOamSearch || Machine.LcdMode == kModeTransfer) && LcdOn() &&
           (Io(kLCDC) & kLcdcObjOn);
}

// The warning for an access to A000-EFFF with nothing mapped there.
void RaiseUnmappedWarning(uint16_t a) {
    if (a < 0xC000 && !Mem.RamEnabled && HostRec.WarningEnabled[kWarnDisabledRam])
        RaiseWarning(kWarnDisabledRam);
    else
        RaiseWarning(kWarnInvalidAddress);
}

// The checking read; `Warn` false gives the same values without any warning or
// register side effect, for the debugger's displays.
template <bool Warn>
uint8_t CheckedRead(uint16_t a) {
    if (DmaConflict(a)) {
        if (Warn) RaiseWarning(kWarnDmaConflict);
        return 0;
    }
    if (a < 0x8000) {
        if (uint8_t* page = Mem.PageTable[a >> 12]) return page[a & 0xFFF];
        if (Warn) RaiseWarning(kWarnInvalidAddress);
        return 0;
    }
    if (a < 0xA000) {
        if (VramLocked()) {
            if (Warn) RaiseWarning(kWarnVideoDuringRefresh);
            return 0;
        }
        return Mem.Vram[Mem.VramBank * 0x2000 + (a & 0x1FFF)];
    }
    if (a < 0xF000) {
        if (uint8_t* page = Mem.PageTable[a >> 12]) return page[a & 0xFFF];
        if (uint8_t value; ControllerRamRead(a, value)) return value;
        if (Warn) RaiseUnmappedWarning(a);
        return 0;
    }
    if (a < 0xFE00) return WramBank(Io(kSVBK))[a & 0xFFF];
    if (a < 0xFEA0) {
        if (OamLocked()) {
            if (Warn) RaiseWarning(kWarnVideoDuringRefresh);
            return 0;
        }
        return Mem.Oam[a & 0xFF];
    }
    if (a < 0xFF00) return 0;
    return Warn ? RegisterRead(a) : RegisterPeek(a);
}

// Watching: the pages the debugger asked for, and those of them now out of the page
// table with the pointers they had.
struct Watching {
    ReadFn read = nullptr;
    WriteFn write = nullptr;
    uint16_t pages = 0;
    uint16_t aside = 0;
    uint8_t* asidePointers[16] = {};
};
Watching gWatching;

void PutPagesAside() {
    gWatching.aside = gWatching.pages;
    for (int p = 0; p < 16; ++p) {
        if (!(gWatching.aside >> p & 1)) continue;
        gWatching.asidePointers[p] = Mem.PageTable[p];
        Mem.PageTable[p] = nullptr;
    }
    if (gWatching.aside >> (kHighRam >> 12) & 1) Mem.HighRam = nullptr;
}

void PutPagesBack() {
    for (int p = 0; p < 16; ++p)
        if (gWatching.aside >> p & 1) Mem.PageTable[p] = gWatching.asidePointers[p];
    gWatching.aside = 0;
    Mem.HighRam = Mem.IoPage + (kHighRam & 0xFF);
}

// The whole page table for the length of a call: an access may switch banks (which
// rewrites entries), run a DMA or stop in the debugger, and all of them must see, and
// change, the mapping as it is. The pages go aside again afterwards, as now mapped.
class WholePageTable {
public:
    WholePageTable() : wasAside_(gWatching.aside != 0) {
        if (wasAside_) PutPagesBack();
    }
    ~WholePageTable() {
        if (wasAside_) PutPagesAside();
    }
    WholePageTable(const WholePageTable&) = delete;
    WholePageTable& operator=(const WholePageTable&) = delete;

private:
    bool wasAside_;
};

ReadFn ModeReadFunction() { return HostRec.AccessMode == 0 ? ReadChecked : ReadPlain; }
WriteFn ModeWriteFunction() { return HostRec.AccessMode == 0 ? WriteChecked : WritePlain; }

void InstallHooks() {
    const bool watching = gWatching.read && gWatching.write;
    Machine.ReadByteHook = watching ? gWatching.read : ModeReadFunction();
    Machine.WriteByteHook = watching ? gWatching.write : ModeWriteFunction();
}

}  // namespace

uint8_t ReadChecked(uint16_t a) {
    if (InHighRam(a)) return Io(a);
    return CheckedRead<true>(a);
}

uint8_t DebugRead(uint16_t a) {
    const WholePageTable whole;
    return CheckedRead<false>(a);
}

void SetAccessMode(int mode) {
    HostRec.AccessMode = mode;
    InstallHooks();
}

void WatchAccesses(ReadFn read, WriteFn write, uint16_t pages) {
    const bool watching = read && write;
    const bool aside = gWatching.aside != 0;
    if (aside) PutPagesBack();
    gWatching.read = watching ? read : nullptr;
    gWatching.write = watching ? write : nullptr;
    gWatching.pages = watching ? pages : 0;
    if (aside) PutPagesAside();  // a change made during a run takes effect at once
    InstallHooks();
}

uint8_t ModeRead(uint16_t a) {
    const WholePageTable whole;
    return ModeReadFunction()(a);
}

void ModeWrite(uint16_t a, uint8_t v) {
    const WholePageTable whole;
    ModeWriteFunction()(a, v);
}

WatchedPagesAside::WatchedPagesAside() : putAside_(gWatching.pages && !gWatching.aside) {
    if (putAside_) PutPagesAside();
}

WatchedPagesAside::~WatchedPagesAside() {
    if (putAside_ && gWatching.aside) PutPagesBack();
}

uint8_t ReadPlain(uint16_t a) {
    if (a < 0xF000) {
        if (uint8_t* page = Mem.PageTable[a >> 12]) return page[a & 0xFFF];
        uint8_t value;
        return ControllerRamRead(a, value) ? value : 0;
    }
    return ReadChecked(a);
}

namespace {

void CheckedWrite(uint16_t a, uint8_t v) {
    if (DmaConflict(a)) {
        RaiseWarning(kWarnDmaConflict);
        return;
    }
    if (a < 0x8000) {
        MbcWrite(a, v);
    } else if (a < 0xA000) {
        if (VramLocked()) {
            RaiseWarning(kWarnVideoDuringRefresh);
            return;
        }
        Mem.Vram[Mem.VramBank * 0x2000 + (a & 0x1FFF)] = v;
    } else if (a < 0xF000) {
        if (uint8_t* page = Mem.PageTable[a >> 12])
            page[a & 0xFFF] = v;
        else if (!ControllerRamWrite(a, v))
            RaiseUnmappedWarning(a);
    } else if (a < 0xFE00) {
        WramBank(Io(kSVBK))[a & 0xFFF] = v;
    } else if (a < 0xFEA0) {
        if (OamLocked()) {
            RaiseWarning(kWarnVideoDuringRefresh);
            return;
        }
        Mem.Oam[a & 0xFF] = v;
    } else if (a >= 0xFF00) {
        RegisterWrite(a, v);
    }
}

}  // namespace

void WriteChecked(uint16_t a, uint8_t v) {
    if (InHighRam(a)) {
        Io(a) = v;
        return;
    }
    CheckedWrite(a, v);
}

void WritePlain(uint16_t a, uint8_t v) {
    if (a < 0x8000) {
        WriteChecked(a, v);
    } else if (a < 0xF000) {
        if (uint8_t* page = Mem.PageTable[a >> 12])
            page[a & 0xFFF] = v;
        else
            ControllerRamWrite(a, v);
    } else if (a < 0xFE00) {
        WramBank(Io(kSVBK))[a & 0xFFF] = v;
    } else if (a < 0xFEA0) {
        Mem.Oam[a & 0xFF] = v;
    } else if (a < 0xFF00) {
        // unusable area: dropped
    } else if (a < 0xFF80) {
        WriteChecked(a, v);
    } else {
        Mem.IoPage[a & 0xFF] = v;
    }
}

void SelectRomBank() {
    if (!Machine.RomLoaded) return;  // no banks to choose from
    const int bankCount = static_cast<int>(Mem.RomSize / 0x4000);
    while (static_cast<int64_t>(Mem.RomBank) * 0x4000 >= Mem.RomSize) {
        RaiseWarning(kWarnBankOutOfRange);
        Mem.RomBank -= bankCount;
    }
    if (Mem.RomBank < 0) Mem.RomBank = 0;  // a negative edit from the debugger
    uint8_t* bank = Mem.RomImage.data() + Mem.RomBank * 0x4000;
    for (int i = 0; i < 4; ++i) Mem.PageTable[4 + i] = bank + i * 0x1000;
}

void SelectRamBank() {
    if (!Machine.RomLoaded) return;
    const int count = Mem.CartRamSize / 0x2000 ? Mem.CartRamSize / 0x2000 : 1;
    while (static_cast<int64_t>(Mem.RamBank) * 0x2000 >= Mem.CartRamSize && Mem.RamBank > 0) {
        RaiseWarning(kWarnBankOutOfRange);
        Mem.RamBank -= count;
    }
    if (Mem.RamBank < 0) Mem.RamBank = 0;
    MapCartRam();
}

void MapCartRam() {
    if (!Mem.RamEnabled || Mem.CartRam.empty() || RamWindowThroughController()) {
        Mem.PageTable[10] = Mem.PageTable[11] = nullptr;
        return;
    }
    // A RAM smaller than the 8 KiB window is backed by a padded buffer, so the window
    // never leaves it.
    uint8_t* bank = Mem.CartRam.data() + Mem.RamBank * 0x2000;
    Mem.PageTable[10] = bank;
    Mem.PageTable[11] = bank + 0x1000;
}

void MapVramBank() {
    uint8_t* bank = Mem.Vram + Mem.VramBank * 0x2000;
    Mem.PageTable[8] = bank;
    Mem.PageTable[9] = bank + 0x1000;
}

void MapRomBank0(int bank) {
    uint8_t* first = Mem.RomImage.data() + bank * 0x4000;
    for (int i = 0; i < 4; ++i) Mem.PageTable[i] = first + i * 0x1000;
}

void ResetMemoryMap() {
    for (int i = 0; i < 8; ++i) Mem.PageTable[i] = Mem.RomImage.data() + i * 0x1000;
    Mem.HighRam = Mem.IoPage + (kHighRam & 0xFF);
    Mem.RomBank = 1;
    Mem.RamBank = 0;
    Mem.BankMode = 0;
    Mem.BankLow = 1;
    Mem.BankHigh = 0;
    Mem.ClockRegister = 0;
    Mem.Clock.LatchArmed = 0;
    Mem.VramBank = 0;
    MapVramBank();
    // A cartridge with RAM and no controller has no enable register: its RAM is on.
    Mem.RamEnabled = Mem.MbcKind == BankController::None && !Mem.CartRam.empty();
    MapCartRam();
    Io(kSVBK) = 1;
    Mem.PageTable[12] = WramBank(0);
    Mem.PageTable[13] = WramBank(1);
    Mem.PageTable[14] = WramBank(0);
    Mem.PageTable[15] = nullptr;
}

}  // namespace kstx
