// The divider and the timer: DIV, TIMA, TMA and TAC, counted from one 16-bit counter
// that runs with the processor's clock.
#pragma once

#include <cstdint>

#include "machine.h"

namespace kstx {

// The timer has an event to come while TAC enables it, and in the machine cycle after
// TIMA overflowed, when TMA is reloaded whatever TAC says.
inline bool TimerRuns() { return (Machine.TimerPeriod | Cpu.TimaReloadPending) != 0; }

// The timer's event at the clock its countdown ran out: TIMA counts a falling edge of
// its bit, or takes TMA and requests the interrupt a machine cycle after overflowing.
void TimerEvent();

// DIV as the register access in progress reads it.
uint8_t DividerValue();
// Writes at the register access in progress, after the countdowns were brought to it.
void WriteDivider();
void WriteTima(uint8_t v);
void WriteTma(uint8_t v);
void WriteTac(uint8_t v);

// Power-on: the counter at `counter`, the timer stopped, no reload under way.
void ResetTimer(uint16_t counter);

}  // namespace kstx
