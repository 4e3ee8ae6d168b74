// The debug warnings table, and how an enabled warning stops the machine
// (BreakToDebugger, declared with the machine records).
#pragma once

#include <cstdint>

#include "machine.h"

namespace kstx {

// The text of warning `index` in the debug-warnings list ("" outside 0-10).
const char* WarningListText(int index);
// The message shown when warning `index` stops the machine ("" outside 0-10).
const char* WarningMessageText(int index);

// Takes the ticks of the debug-warnings dialog (nonzero = ticked, in list order)
// into WarningEnabled and AnyWarningEnabled; returns AnyWarningEnabled.
bool ApplyWarningChecks(const int32_t checks[kWarningCount]);

}  // namespace kstx
