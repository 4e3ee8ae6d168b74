// Cartridge bank controllers: writes to 0000-7FFF by controller kind.
#include "memory.h"

namespace kstx {

namespace {

void RamEnableWrite(uint8_t v) {
    Mem.RamEnabled = ((v & 0x0F) == 0x0A && !Mem.CartRam.empty()) ? 1 : 0;
    MapCartRam();
}

void SetRomBankNonZero(int bank) {
    Mem.RomBank = bank == 0 ? 1 : bank;
    SelectRomBank();
}

void Mbc1Write(uint16_t a, uint8_t v) {
    switch (a >> 13) {
        case 0: RamEnableWrite(v); break;
        case 1: SetRomBankNonZero(Mem.BankMode == 0 ? (v & 0x7F) : (v & 0x1F)); break;
        case 2:
            if (Mem.BankMode == 0) {
                SetRomBankNonZero((Mem.RomBank & 0x1F) | ((v & 3) << 5));
            } else if (Mem.CartRamSize != 0) {
                Mem.RamBank = v & 3;
                SelectRamBank();
            }
            break;
        case 3:
            Mem.BankMode = v & 1;
            // The upper bits leave the ROM bank, but 4000-7FFF keeps showing the
            // old bank until the next bank write.
            if (Mem.BankMode == 1) Mem.RomBank &= 0x1F;
            break;
    }
}

void Mbc2Write(uint16_t a, uint8_t v) {
    if (a < 0x2000)
        RamEnableWrite(v);
    else if (a < 0x4000)
        SetRomBankNonZero(v & 0x0F);
}

void Mbc3Write(uint16_t a, uint8_t v) {
    if (a < 0x2000) {
        RamEnableWrite(v);
    } else if (a < 0x4000) {
        SetRomBankNonZero(v & 0x7F);
    } else if (a < 0x6000 && Mem.CartRamSize != 0) {
        Mem.RamBank = v & 3;  // clock registers 08-0C are not emulated
        SelectRamBank();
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

}  // namespace kstx
