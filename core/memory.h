// The memory map: the page table the processor reads through, the plain and
// checking slow paths behind it, and bank switching.
#pragma once

#include "machine.h"

namespace kstx {

uint8_t ReadPlain(uint16_t a);
uint8_t ReadChecked(uint16_t a);
void WritePlain(uint16_t a, uint8_t v);
void WriteChecked(uint16_t a, uint8_t v);

// Bring RomBank / RamBank into range (raising the out-of-range warning for every
// step taken) and remap the page table.
void SelectRomBank();
void SelectRamBank();

// Bank controller register write (0000-7FFF) for the cartridge's MbcKind.
void MbcWrite(uint16_t a, uint8_t v);
// The debugger's edit of the bank at 4000-7FFF, kept in the controller's registers.
void EditRomBank(int bank);

// A000-BFFF where the controller answers instead of a RAM page (MBC2's 4-bit cells,
// MBC3's clock registers): false when nothing answers at `a`. Reads have no side
// effect, so the debugger's reads use them too.
bool RamWindowThroughController();
bool ControllerRamRead(uint16_t a, uint8_t& value);
bool ControllerRamWrite(uint16_t a, uint8_t v);

// Power-on mapping of the page table and bank registers.
void ResetMemoryMap();
// Remap A000-BFFF for RamEnabled / RamBank, and 8000-9FFF for VramBank.
void MapCartRam();
void MapVramBank();
// Maps ROM bank `bank` at 0000-3FFF (MBC1 in mode 1 moves it from bank 0).
void MapRomBank0(int bank);

// Reads for the debugger's own displays: the checking rules' values, never a warning,
// never a watch; right also while watched pages are out of the page table.
uint8_t DebugRead(uint16_t a);

// --- access modes and watching ------------------------------------------------------
// KSTX_SetMode's choice: 0 the checking pair (accuracy), else the plain pair (speed).
void SetAccessMode(int mode);

// Watching the processor's accesses, for data breakpoints: `read` and `write` stand in
// front of the access mode's pair (both null: no watching), and the 4 KiB pages in
// `pages` (bit p: page p) leave the page table while the machine runs, so that the
// processor's accesses to them reach the hooks too (page F: high RAM's direct path
// closes). Costs nothing while nothing is watched; watched pages cost a hook call per
// access.
void WatchAccesses(ReadFn read, WriteFn write, uint16_t pages);

// The access mode's own pair, as the watching hooks pass an access on: with the whole
// page table, so that bank switches and DMA inside them see every page.
uint8_t ModeRead(uint16_t a);
void ModeWrite(uint16_t a, uint8_t v);

// Takes the watched pages out of the page table for the length of one run (RunBlock,
// StepInstruction) and puts them back after it; everything but the processor, between
// runs, sees the whole page table. Core code that reads the page table during a run
// does so inside the hooks (DMA starts with a register write), where it is whole.
class WatchedPagesAside {
public:
    WatchedPagesAside();
    ~WatchedPagesAside();
    WatchedPagesAside(const WatchedPagesAside&) = delete;
    WatchedPagesAside& operator=(const WatchedPagesAside&) = delete;

private:
    bool putAside_;
};

// The processor's accesses: straight through the page table where it allows, through
// the access mode's hooks otherwise. Writes below 8000 (bank controllers), from FE00
// on (OAM, registers), while the LCD owns video memory and during an OAM DMA always
// take the hook. `Handover` runs around a hook call: the interpreter hands over the
// registers it keeps in locals there; other callers need nothing.
struct NoHandover {
    void Before() const {}
    void After() const {}
};

// High RAM, where programs keep their busiest variables, by its offset from FF00 as
// LDH gives it: the byte, reached without a hook as both access modes' hooks would
// reach it; null for the registers, and while data breakpoints watch page F.
inline uint8_t* DirectHighRam(uint8_t offset) {
    if (offset < (kHighRam & 0xFF) || offset == (kIE & 0xFF) || !Mem.HighRam) return nullptr;
    return Mem.HighRam + (offset - (kHighRam & 0xFF));
}

template <class Handover = NoHandover>
inline uint8_t ProcessorRead(uint16_t a, const Handover& handover = {}) {
    if (const uint8_t* page = Mem.PageTable[a >> 12]) return page[a & 0xFFF];
    handover.Before();
    const uint8_t value = Machine.ReadByteHook(a);
    handover.After();
    return value;
}

template <class Handover = NoHandover>
inline void ProcessorWrite(uint16_t a, uint8_t v, const Handover& handover = {}) {
    if (a >= 0x8000 && a < 0xFE00 && Machine.LcdMode != kModeTransfer && Machine.DmaCountdown == 0) {
        if (uint8_t* page = Mem.PageTable[a >> 12]) {
            page[a & 0xFFF] = v;
            return;
        }
    }
    handover.Before();
    Machine.WriteByteHook(a, v);
    handover.After();
}

}  // namespace kstx
