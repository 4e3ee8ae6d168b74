// The debug warnings table, and how an enabled warning stops the machine
// (BreakToDebugger, WarningMessageText and ApplyWarningChecks, declared with the
// core's other calls into the debugger).
#pragma once

#include "debugseam.h"

namespace kstx {

// The text of warning `index` in the debug-warnings list ("" outside 0-10).
const char* WarningListText(int index);

}  // namespace kstx
