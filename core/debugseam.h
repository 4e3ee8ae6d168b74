// The core's seam to the debugger: the debugger operations the core calls at fixed
// moments. Declared here, implemented under debugger/; the core includes no debugger
// header, so everything it asks of the debugger is on this page.
#pragma once

#include <cstdint>
#include <string>

#include "machine.h"

namespace kstx {

// The stop test, called after every instruction while PerInstructionChecks is set:
// breakpoints, "ld b,b" while LdBBStops is set, the end of a step over or of a run
// to the cursor.
void CheckStops();

// The stop test after the slice start took an interrupt, while PerInstructionChecks is
// set: the routine's first instruction runs in that same slice, so a breakpoint, ld b,b
// or the cursor at the vector is tested before it.
void CheckStopsAtInterrupt();

// Stops the machine for an enabled warning `index`; its message comes at the end of
// the current KSTX_Run.
void BreakToDebugger(int index);

// The message shown when warning `index` stopped the machine ("" outside 0-10).
const char* WarningMessageText(int index);

// Whether the debugger needs the stop test after every instruction: its window is up,
// or a feature that watches each instruction is on (data breakpoints, step out, the
// trace log, the ld d,d messages).
bool DebuggerNeedsChecks();

// A ROM image was loaded from `romPath`: the debugger takes up that game's symbols
// (and, in the window program, its breakpoints).
void DebuggerGameLoaded(const std::string& romPath);

// KSTX_EnterDebug's body: stop in the debugger and show it.
void EnterDebugger();

// Takes the ticks of the debug-warnings dialog (nonzero = ticked, in list order)
// into WarningEnabled and AnyWarningEnabled; returns AnyWarningEnabled.
bool ApplyWarningChecks(const int32_t checks[kWarningCount]);

// Raises warning `index` when it is enabled: the machine stops in the debugger.
inline void RaiseWarning(int index) {
    if (HostRec.WarningEnabled[index]) BreakToDebugger(index);
}

}  // namespace kstx
