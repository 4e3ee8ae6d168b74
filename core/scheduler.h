// Slices, interrupts, the divider, the timer, the OAM DMA and link-port countdowns
// and the LCD mode machine. Called only from inside RunCore.
#pragma once

namespace kstx {

// Plans the next slice's budget, takes a due interrupt and shifts the latches.
void SliceStart();

// Brings counters and the LCD up to date with the clocks the slice took
// (`elapsed`, which includes the extras of taken jumps and calls), runs the
// debugger's stop test when armed, and tells whether RunCore goes on.
bool SliceEnd(int elapsed);

// Sets PerInstructionChecks when any debugging feature needs a test after every instruction.
void RefreshDebugChecks();

}  // namespace kstx
