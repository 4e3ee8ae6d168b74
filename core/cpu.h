// The SM83 interpreter.
#pragma once

#include <cstdint>

namespace kstx {

// Clocks charged for each opcode before its handler runs (0xCB: 0).
extern const uint8_t BaseClocks[256];
// Clocks charged for each opcode after the 0xCB prefix.
extern const uint8_t CbClocks[256];

// Runs at least `clocks` clocks (below 32768) of instructions in slices and returns
// the clocks executed; returns the request at once while Running is clear.
int RunCore(int clocks);

}  // namespace kstx
