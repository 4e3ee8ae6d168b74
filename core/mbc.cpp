// Cartridge bank controllers: writes to 0000-7FFF by controller kind, and the RAM
// window A000-BFFF where the page table cannot show it (MBC2's 4-bit cells, MBC3's
// clock registers).
#include <algorithm>
#include <cstring>

#include "memory.h"
#include "rtc.h"

namespace kstx {

namespace {

constexpr uint32_t kRomBankSize = 0x4000;
// MBC1's 2-bit register reaches ROM address lines only on images larger than this,
// and RAM bank lines only on RAMs larger than one bank.
constexpr uint32_t kMbc1LowBankedRom = 0x80000;
constexpr uint32_t kRamBankSize = 0x2000;

void RamEnableWrite(uint8_t v) {
    const bool present = !Mem.CartRam.empty() || Mem.HasClock;
    Mem.RamEnabled = ((v & 0x0F) == 0x0A && present) ? 1 : 0;
    MapCartRam();
}

void SetRomBankNonZero(int bank) {
    Mem.RomBank = bank == 0 ? 1 : bank;
    SelectRomBank();
}

// The 1 MiB multi-game cartridges wire MBC1 otherwise: each game is 256 KiB, with its own
// header (and so a second copy of the logo) in bank 10h.
constexpr uint32_t kMbc1MulticartSize = 0x100000;
constexpr uint32_t kLogoOffset = 0x104;
constexpr uint32_t kLogoBytes = 48;
constexpr uint32_t kSecondGame = 0x10 * kRomBankSize;

bool Mbc1Multicart() {
    if (Mem.RomSize != kMbc1MulticartSize) return false;
    const uint8_t* logo = Mem.RomImage.data() + kLogoOffset;
    // A blank area is no logo, however often it repeats.
    const bool blank = std::all_of(logo, logo + kLogoBytes, [logo](uint8_t b) { return b == logo[0]; });
    return !blank && std::memcmp(logo, logo + kSecondGame, kLogoBytes) == 0;
}

// Maps what MBC1's registers select: 4000-7FFF always the bank both registers make;
// in mode 1 also 0000-3FFF the bank of the 2-bit register alone, and the RAM bank. On a
// multi-game cartridge the 2-bit register gives bank bits 4-5 and the low register only
// its four low bits, although all five still tell 0 from the rest.
void Mbc1Map() {
    const bool multicart = Mbc1Multicart();
    const int low = (Mem.BankLow ? Mem.BankLow : 1) & (multicart ? 0x0F : 0x1F);  // 0 counts as 1
    int high = 0;
    if (multicart)
        high = Mem.BankHigh << 4;
    else if (Mem.RomSize > kMbc1LowBankedRom)
        high = Mem.BankHigh << 5;
    Mem.RomBank = high | low;
    SelectRomBank();
    const int bankCount = static_cast<int>(Mem.RomSize / kRomBankSize);
    MapRomBank0(Mem.BankMode ? high % bankCount : 0);
    Mem.RamBank = (Mem.BankMode && Mem.CartRamSize > kRamBankSize) ? Mem.BankHigh : 0;
    SelectRamBank();
}

void Mbc1Write(uint16_t a, uint8_t v) {
    switch (a >> 13) {
        case 0: RamEnableWrite(v); return;
        case 1: Mem.BankLow = v & 0x1F; break;
        case 2: Mem.BankHigh = v & 3; break;
        case 3: Mem.BankMode = v & 1; break;
    }
    Mbc1Map();
}

// Address bit 8 tells MBC2's two registers apart, anywhere in 0000-3FFF.
void Mbc2Write(uint16_t a, uint8_t v) {
    if (a >= 0x4000) return;
    if (a & 0x0100)
        SetRomBankNonZero(v & 0x0F);
    else
        RamEnableWrite(v);
}

void Mbc3Write(uint16_t a, uint8_t v) {
    if (a < 0x2000) {
        RamEnableWrite(v);
    } else if (a < 0x4000) {
        SetRomBankNonZero(v & 0x7F);
    } else if (a < 0x6000) {
        // 08-0C select a clock register, never a RAM bank; without a clock chip
        // nothing answers there.
        if (v >= kClockSeconds && v <= kClockDayHigh) {
            Mem.ClockRegister = v;
            MapCartRam();
            return;
        }
        Mem.ClockRegister = 0;
        if (Mem.CartRamSize != 0) Mem.RamBank = v & 3;
        SelectRamBank();
    } else if (Mem.HasClock) {
        ClockLatchWrite(v);
    }
}

void Mbc5Write(uint16_t a, uint8_t v) {
    if (a < 0x2000) {
        RamEnableWrite(v);
    } else if (a < 0x3000) {
        Mem.RomBank = (Mem.RomBank & 0x100) | v;  // bank 0 is a valid choice here
        SelectRomBank();
    } else if (a < 0x4000) {
        Mem.RomBank = (Mem.RomBank & 0xFF) | ((v & 1) << 8);
        SelectRomBank();
    } else if (a < 0x6000 && Mem.CartRamSize != 0) {
        // Bit 3 drives the rumble motor on rumble cartridges, not the RAM bank.
        Mem.RamBank = v & (Mem.MbcKind == BankController::Mbc5Rumble ? 0x07 : 0x0F);
        SelectRamBank();
    }
}

bool InRamWindow(uint16_t a) { return a >= 0xA000 && a < 0xC000; }

}  // namespace

void MbcWrite(uint16_t a, uint8_t v) {
    switch (Mem.MbcKind) {
        case BankController::None: break;  // ROM writes are ignored
        case BankController::Mbc1: Mbc1Write(a, v); break;
        case BankController::Mbc2: Mbc2Write(a, v); break;
        case BankController::Mbc3: Mbc3Write(a, v); break;
        case BankController::Mbc5:
        case BankController::Mbc5Rumble: Mbc5Write(a, v); break;
    }
}

bool RamWindowThroughController() {
    return Mem.MbcKind == BankController::Mbc2 || Mem.ClockRegister != 0;
}

bool ControllerRamRead(uint16_t a, uint8_t& value) {
    if (!Mem.RamEnabled || !InRamWindow(a)) return false;
    if (Mem.ClockRegister != 0) {
        if (!Mem.HasClock) return false;
        value = ClockRead(Mem.ClockRegister);
        return true;
    }
    if (Mem.MbcKind != BankController::Mbc2) return false;
    value = Mem.CartRam[a % kMbc2RamSize] | kMbc2UnusedBits;
    return true;
}

bool ControllerRamWrite(uint16_t a, uint8_t v) {
    if (!Mem.RamEnabled || !InRamWindow(a)) return false;
    if (Mem.ClockRegister != 0) {
        if (!Mem.HasClock) return false;
        ClockWrite(Mem.ClockRegister, v);
        return true;
    }
    if (Mem.MbcKind != BankController::Mbc2) return false;
    Mem.CartRam[a % kMbc2RamSize] = v | kMbc2UnusedBits;
    return true;
}

void EditRomBank(int bank) {
    Mem.RomBank = bank;
    if (Mem.MbcKind == BankController::Mbc1) {
        // Kept in the registers, so that the game's next bank write starts from it.
        Mem.BankLow = bank & 0x1F;
        if (Mem.RomSize > kMbc1LowBankedRom) Mem.BankHigh = (bank >> 5) & 3;
    }
    SelectRomBank();
}

}  // namespace kstx
