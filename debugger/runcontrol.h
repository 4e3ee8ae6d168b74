// Run control: the stop test the core calls after each instruction while a
// debugging feature is armed, code breakpoints, and the debugger's run commands.
// Plain functions over the RunControl record; the debugger window only calls them.
#pragma once

#include <cstdint>

namespace kstx {

// The core's stop test, called after every instruction while PerInstructionChecks is set.
void CheckStops();

// Stop action: Running = 0, Debugging = 1, DebugCursor = PC, show the debugger
// window (unless `showWindow` is false, as for Break) and refresh it.
void StopInDebugger(bool showWindow = true);

// Commands of the debugger window.
void RunCommand();                      // Run (F5) and closing the window
void StepCommand();                     // Step (F7)
void StepOverCommand();                 // Step over (F8)
void RunToCursorCommand(uint16_t address);  // Run to cursor (F4)
void BreakCommand();                    // Break (F11 in the debugger window)

// Breakpoints. Toggle returns false (and changes nothing) when the list is full.
bool ToggleBreakpoint(uint16_t address);
bool HasBreakpoint(uint16_t address);
void ClearAllBreakpoints();

}  // namespace kstx
