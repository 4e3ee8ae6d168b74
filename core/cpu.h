// The SM83 interpreter.
#pragma once

#include <cstdint>

namespace kstx {

// Runs at least `clocks` clocks (below 32768) of instructions in slices and returns
// the clocks executed; returns the request at once while Running is clear.
int RunCore(int clocks);

}  // namespace kstx
