// Edits of the stopped machine from the debugger, by the core's rules: what the
// debugger window's register labels change, as plain functions over the records. An
// edit a rule refuses changes nothing and returns false; values are stored at the
// width of their field.
#pragma once

#include <cstdint>

namespace kstx {

// A and the architectural F, as the AF label shows them.
uint16_t AfValue();
// F's low four bits do not exist: they are dropped.
void SetAf(int32_t value);

enum class RegisterPair { BC, DE, HL, SP, PC };
uint16_t RegisterPairValue(RegisterPair pair);
void SetRegisterPair(RegisterPair pair, int32_t value);

void SetIme(int32_t value);

// Banks 0 to 1FF, with a ROM image loaded. A bank past the image is reduced as the
// bank controller would reduce it, with the page warning for every step. On MBC1 the
// bank goes into the controller's two registers too.
bool SetRomBank(int32_t bank);
// What the RAM page shows: the clock register (08-0C) that A000-BFFF shows on a
// clock cartridge, or else the RAM bank.
int32_t RamPage();
// Banks 0 to F, on a cartridge with RAM; reduced like the ROM bank. On a clock
// cartridge 08-0C select that clock register.
bool SetRamBank(int32_t bank);
// On a cartridge with RAM or a clock; stored as given (the controller's 0A test does
// not apply).
bool SetRamEnabled(int32_t value);

// A byte typed into the memory view: what the game's write would do (a bank switch
// below 8000, a register's effects), but a clock register at A000-BFFF is set in its
// latched copy too, so the view shows the new value at once.
void EditMemory(uint16_t address, uint8_t value);

// Normal speed to double speed and back, as STOP switches it, but KEY1's prepare
// bit is kept.
void ToggleCpuSpeed();

// Flips `interrupt` (one of kIntVBlank ... kIntButton) in IE.
void ToggleInterruptEnable(int interrupt);

// Lines 0 to 153: LY indexes the bitmap's rows and drives the LCD's mode machine.
bool SetLy(int32_t line);
void SetLyc(int32_t value);

}  // namespace kstx
