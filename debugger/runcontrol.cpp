#include "runcontrol.h"

#include <algorithm>

#include "disasm.h"
#include "frameloop.h"
#include "host.h"
#include "machine.h"
#include "memory.h"

namespace kstx {

namespace {

int32_t* BreakpointsEnd() { return Run.Breakpoints + Run.BreakpointCount; }

constexpr uint8_t kOpLdBB = 0x40;

int32_t* FindBreakpoint(int32_t address) {
    return std::find(Run.Breakpoints, BreakpointsEnd(), address);
}

}  // namespace

void StopInDebugger(bool showWindow) {
    Run.Running = 0;
    Run.Debugging = 1;
    // Any stop ends a pending step over. The window's refresh does the same, but a
    // core without a window must behave alike.
    Run.StepOverActive = 0;
    Run.DebugCursor = Cpu.PC;
    if (showWindow) CurrentHost().ShowDebugger();
    CurrentHost().RefreshDebugger();
}

void EnterDebugger() { StopInDebugger(); }

bool DebuggerWindowUp() { return CurrentHost().DebuggerVisible(); }

void CheckStops() {
    const int32_t pc = Cpu.PC;
    if (Run.RunToCursorActive && pc == Run.RunToAddress) {
        Run.RunToCursorActive = 0;
        StopInDebugger();
        return;
    }
    if (FindBreakpoint(pc) != BreakpointsEnd() || (Run.LdBBStops && DebugRead(Cpu.PC) == kOpLdBB)) {
        StopInDebugger();
        return;
    }
    if (!Run.StepOverActive) return;
    if (Run.StepOverFirst) {
        Run.StepOverFirst = 0;
        // A jump, return or restart is stepped into, like a single step.
        if (Run.ControlTransferMark) {
            StopInDebugger();
            return;
        }
    }
    // After a call the step over ends only when the code is back at the next
    // instruction with the stack as it was, so a recursive call of the same routine
    // returning there does not end it early.
    if (pc == Run.StepOverTarget && (Run.StepOverNoCall || Cpu.SP == Run.StepOverSP))
        StopInDebugger();
}

void RunCommand() {
    Run.StepOverActive = 0;
    Run.RunToCursorActive = 0;
    Run.Debugging = 0;
    Run.Running = 1;
    CurrentHost().HideDebugger();
    Run.CodeListStale = 1;
}

void StepCommand() {
    Run.Running = 1;
    StepInstruction();
    Run.Running = 0;
    Run.StepOverActive = 0;
    Run.DebugCursor = Cpu.PC;
    CurrentHost().RefreshDebugger();
}

void StepOverCommand() {
    if (!Machine.RomLoaded || Run.StepOverActive) return;
    Run.StepOverTarget = (Cpu.PC + InstructionLength(Cpu.PC)) & 0xFFFF;  // PC wraps at 64 KiB
    Run.StepOverSP = Cpu.SP;
    Run.StepOverFirst = 1;
    Run.ControlTransferMark = 0;
    Run.StepOverNoCall = 1;
    Run.StepOverActive = 1;
    Run.Running = 1;
    // The window stays open; KSTX_Run carries on until CheckStops ends the step over.
    StepInstruction();
}

void RunToCursorCommand(uint16_t address) {
    if (!Machine.RomLoaded) return;
    Run.RunToAddress = address;
    Run.RunToCursorActive = 1;
    Run.StepOverActive = 0;
    Run.Running = 1;
    CurrentHost().HideDebugger();
    StepInstruction();
}

void BreakCommand() {
    if (!Machine.RomLoaded) return;
    Run.RunToCursorActive = 0;
    StopInDebugger(false);  // its window is already showing
}

bool ToggleBreakpoint(uint16_t address) {
    if (!Machine.RomLoaded) return true;
    if (int32_t* found = FindBreakpoint(address); found != BreakpointsEnd()) {
        std::copy(found + 1, BreakpointsEnd(), found);
        --Run.BreakpointCount;
        return true;
    }
    if (Run.BreakpointCount >= kMaxBreakpoints) return false;
    Run.Breakpoints[Run.BreakpointCount++] = address;
    return true;
}

bool HasBreakpoint(uint16_t address) { return FindBreakpoint(address) != BreakpointsEnd(); }

void ClearAllBreakpoints() {
    Run.BreakpointCount = 0;
    // A pending run to the cursor would stop the game without a breakpoint in sight.
    Run.RunToCursorActive = 0;
}

}  // namespace kstx
