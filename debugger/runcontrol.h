// Run control: the stop test the core calls after each instruction while a
// debugging feature is armed (CheckStops, declared with the core's other calls into
// the debugger) and the debugger's run commands; the breakpoints it tests are in
// breakpoints.h and databreak.h.
// Plain functions over the RunControl record; the debugger window only calls them.
// Window actions (show, hide, refresh) go through CurrentHost().
#pragma once

#include <cstdint>
#include <string>

#include "breakpoints.h"
#include "debugseam.h"

namespace kstx {

// Stop action: Running = 0, Debugging = 1, DebugCursor = PC, show the debugger
// window (unless `showWindow` is false, as for Break) and refresh it. Any stop ends a
// step over or step out under way.
void StopInDebugger(bool showWindow = true);

// Why the machine last stopped, as the debugger's stop line and kstx-run say it: the
// breakpoint, the access of a data breakpoint, the ld b,b, the end of a step out...
// Empty after a stop the user asked for (Break, a step, entering the debugger).
const std::string& StopReason();
// The stop action with its reason.
void StopWithReason(const std::string& reason);

// Commands of the debugger window. Break, Step over and Run to cursor do nothing
// while no ROM image is loaded.
// Run, Break and clearing every breakpoint also cancel a pending run to the cursor.
void RunCommand();                      // Run (F5) and closing the window
void StepCommand();                     // Step (F7)
void StepOverCommand();                 // Step over (F8)
void RunToCursorCommand(uint16_t address);  // Run to cursor (F4)
void BreakCommand();                    // Break (F11 in the debugger window)
// Step out (Shift+F8): runs until the routine the PC is in returns, that is until a RET
// or RETI takes the stack above where it was; calls and interrupts inside return to
// the depth they began at and so do not end it. Nothing without a ROM image or while a
// step out is under way.
void StepOutCommand();
bool StepOutActive();
// Ends a step out under way without stopping: the game it belonged to is gone.
void CancelStepOut();

}  // namespace kstx
