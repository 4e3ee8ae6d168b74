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
// bank controller would reduce it, with the page warning for every step.
bool SetRomBank(int32_t bank);
// Banks 0 to F, on a cartridge with RAM; reduced like the ROM bank.
bool SetRamBank(int32_t bank);
// On a cartridge with RAM; stored as given (the controller's 0A test does not apply).
bool SetRamEnabled(int32_t value);

// Normal speed to double speed and back, as STOP switches it, but KEY1's prepare
// bit is kept.
void ToggleCpuSpeed();

// Flips `interrupt` (one of kIntVBlank ... kIntButton) in IE.
void ToggleInterruptEnable(int interrupt);

// Lines 0 to 153: LY indexes the bitmap's rows and drives the LCD's mode machine.
bool SetLy(int32_t line);
void SetLyc(int32_t value);

}  // namespace kstx
