/*
 * Applies the debugger's edits to the live state of the processor, the cartridge mapping and the
 * I/O registers. Setters that return bool refuse an unusable entry and change nothing, while the
 * others cut the value to the width of its field. Edits to the cartridge RAM selection also remap
 * it, so that the memory map follows the fields.
 */
#include "machineedit.h"

#include "io.h"
#include "memory.h"
#include "rtc.h"

namespace kstx {

namespace {

// The widest bank registers of the supported controllers. Larger entries are refused
// rather than reduced one bank count at a time.
constexpr int32_t kMaxRomBank = 0x1FF;
constexpr int32_t kMaxRamBank = 0x0F;
constexpr int32_t kLastLcdLine = 153;

// In the order of RegisterPair.
constexpr uint16_t CpuState::*kPairFields[] = {&CpuState::BC, &CpuState::DE, &CpuState::HL,
                                               &CpuState::SP, &CpuState::PC};

uint16_t& PairField(RegisterPair pair) { return Cpu.*kPairFields[static_cast<int>(pair)]; }

}  // namespace

uint16_t AfValue() { return static_cast<uint16_t>(Cpu.A << 8 | PackFlags(Cpu.Flags, Cpu.NFlag)); }

void SetAf(int32_t value) {
    // Bits above 15 are dropped: 12345 puts 23 in A and unpacks the flags from 45.
    Cpu.A = static_cast<uint8_t>(value >> 8);
    const FlagFields fields = UnpackFlags(static_cast<uint8_t>(value));
    Cpu.Flags = fields.flags;
    Cpu.NFlag = fields.nflag;
}

uint16_t RegisterPairValue(RegisterPair pair) { return PairField(pair); }

void SetRegisterPair(RegisterPair pair, int32_t value) {
    PairField(pair) = static_cast<uint16_t>(value);
}

void SetIme(int32_t value) { Cpu.IME = static_cast<uint8_t>(value); }

bool SetRomBank(int32_t bank) {
    // Without an image there is no bank to reduce an entry into.
    if (!Machine.RomLoaded || bank < 0 || bank > kMaxRomBank) return false;
    EditRomBank(bank);
    return true;
}

// A nonzero ClockRegister means that a clock register is selected in place of a RAM bank.
int32_t RamPage() { return Mem.ClockRegister ? Mem.ClockRegister : Mem.RamBank; }

bool SetRamBank(int32_t bank) {
    // Tested before the RAM banks, so with a clock these numbers select its registers, even on a
    // cartridge without RAM.
    if (Mem.HasClock && bank >= kClockSeconds && bank <= kClockDayHigh) {
        Mem.ClockRegister = bank;
        MapCartRam();
        return true;
    }
    if (Mem.CartRam.empty() || bank < 0 || bank > kMaxRamBank) return false;
    // Must be cleared, or RamPage would go on reporting the clock register instead of the new
    // bank.
    Mem.ClockRegister = 0;
    Mem.RamBank = bank;
    SelectRamBank();
    return true;
}

bool SetRamEnabled(int32_t value) {
    if (Mem.CartRam.empty() && !Mem.HasClock) return false;
    Mem.RamEnabled = value;
    MapCartRam();
    return true;
}

void EditMemory(uint16_t address, uint8_t value) {
    // With a clock register selected, an edit anywhere in A000-BFFF goes to that register,
    // whatever the address.
    if (address >= 0xA000 && address < 0xC000 && Mem.RamEnabled && Mem.HasClock && Mem.ClockRegister) {
        ClockEdit(Mem.ClockRegister, value);
        return;
    }
    WritePlain(address, value);
}

void ToggleCpuSpeed() { SetDoubleSpeed(Machine.SpeedFactor == 1); }

// `interrupt` is a bit mask, not an interrupt number: 04 turns an IE of 05 into 01.
void ToggleInterruptEnable(int interrupt) { Io(kIE) ^= static_cast<uint8_t>(interrupt); }

bool SetLy(int32_t line) {
    if (line < 0 || line > kLastLcdLine) return false;
    Machine.LY = line;
    return true;
}

void SetLyc(int32_t value) { Io(kLYC) = static_cast<uint8_t>(value); }

}  // namespace kstx
