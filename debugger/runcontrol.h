// Run control: the stop test the core calls after each instruction while a
// debugging feature is armed (CheckStops, declared with the core's other calls into
// the debugger), code breakpoints, and the debugger's run commands.
// Plain functions over the RunControl record; the debugger window only calls them.
// Window actions (show, hide, refresh) go through CurrentHost().
#pragma once

#include <cstdint>

#include "debugseam.h"

namespace kstx {

// Stop action: Running = 0, Debugging = 1, DebugCursor = PC, show the debugger
// window (unless `showWindow` is false, as for Break) and refresh it.
void StopInDebugger(bool showWindow = true);

// Commands of the debugger window. Break, Step over and Run to cursor do nothing
// while no ROM image is loaded.
// Run, Break and clearing every breakpoint also cancel a pending run to the cursor.
void RunCommand();                      // Run (F5) and closing the window
void StepCommand();                     // Step (F7)
void StepOverCommand();                 // Step over (F8)
void RunToCursorCommand(uint16_t address);  // Run to cursor (F4)
void BreakCommand();                    // Break (F11 in the debugger window)

// Breakpoints. Toggle returns false only when it refuses to add a breakpoint
// because the list already holds kMaxBreakpoints; nothing changes then. Without a
// ROM image it does nothing (and returns true: nothing was refused).
bool ToggleBreakpoint(uint16_t address);
bool HasBreakpoint(uint16_t address);
void ClearAllBreakpoints();

}  // namespace kstx
