// The register page FF00-FFFF: registers whose reads or writes do more than store a byte.
#pragma once

#include "machine.h"

namespace kstx {

// White, light grey, dark grey, black as display colours.
extern const uint16_t DmgShades[4];

// The speed switch: SpeedFactor and KEY1's speed bit together (KEY1's other bits
// clear but the prepare bit, which is kept).
void SetDoubleSpeed(bool on);
// The STOP instruction, at its clock: the divider restarts, and the speed switches when
// KEY1 asks for it.
void StopInstruction();

uint8_t RegisterRead(uint16_t a);
void RegisterWrite(uint16_t a, uint8_t v);
// The value a read would give, without its side effects (palette index
// auto-increment, storing back into the register page): for the debugger.
uint8_t RegisterPeek(uint16_t a);

// The end of a link-port transfer on the internal clock, with nothing connected.
void FinishSerialTransfer();

// Called with FF01 whenever the program starts a link-port transfer (FF02 written
// with bit 7 set). Observation only: nothing is connected to the link port, and
// nothing the machine does depends on the observer.
using SerialObserver = void (*)(uint8_t byte);
void SetSerialObserver(SerialObserver observer);

}  // namespace kstx
