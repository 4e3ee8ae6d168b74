#include "runcontrol.h"

#include <cstdio>

#include "conventions.h"
#include "databreak.h"
#include "disasm.h"
#include "frameloop.h"
#include "host.h"
#include "machine.h"
#include "memory.h"
#include "scheduler.h"
#include "tracelog.h"

namespace kstx {

namespace {

constexpr uint64_t kHaltStepClocks = 4194304;

std::string gStopReason;

// A step out under way: the stack pointer it began with.
struct StepOut {
    bool active = false;
    uint16_t sp = 0;
};
StepOut gStepOut;

bool IsReturn(uint8_t opcode) {
    switch (opcode) {
        case 0xC9: case 0xD9:                          // RET, RETI
        case 0xC0: case 0xC8: case 0xD0: case 0xD8:    // RET cc
            return true;
        default:
            return false;
    }
}

std::string AddressText(const char* format, unsigned address) {
    char text[64];
    std::snprintf(text, sizeof text, format, address);
    return text;
}

// After each instruction of a step out: a return that was taken (it marks the transfer)
// and left the stack above the depth the step out began at ends it.
bool StepOutEnds() {
    const bool returned = Run.ControlTransferMark && IsReturn(DebugRead(Cpu.InstrPC));
    Run.ControlTransferMark = 0;
    return returned && static_cast<int16_t>(Cpu.SP - gStepOut.sp) > 0;
}

// Every command that lets the machine go starts afresh: the reason of the last stop is
// told, and an access that a warning's stop cut short stops nothing later.
void ForgetLastStop() {
    gStopReason.clear();
    TakeDataHit();
}

// The stops that come before the instruction at `pc` runs: the cursor, a breakpoint
// and ld b,b. Returns whether one stopped the machine.
bool StopsBefore(int32_t pc) {
    if (Run.RunToCursorActive && pc == Run.RunToAddress) {
        Run.RunToCursorActive = 0;
        StopWithReason(AddressText("run to the cursor reached %04X", pc));
        return true;
    }
    if (std::string why; BreakpointStops(static_cast<uint16_t>(pc), why)) {
        StopWithReason(why);
        return true;
    }
    if (Run.LdBBStops && DebugRead(static_cast<uint16_t>(pc)) == kOpLdBB) {
        StopWithReason(AddressText("ld b,b at %04X", pc));
        return true;
    }
    return false;
}

}  // namespace

void StopInDebugger(bool showWindow) {
    Run.Running = 0;
    Run.Debugging = 1;
    // Any stop ends a pending step over or step out. The window's refresh does the
    // same for a step over, but a core without a window must behave alike.
    Run.StepOverActive = 0;
    gStepOut.active = false;
    Run.DebugCursor = Cpu.PC;
    FlushLog();  // what led here can be read at once
    if (showWindow) CurrentHost().ShowDebugger();
    CurrentHost().RefreshDebugger();
}

const std::string& StopReason() { return gStopReason; }

void StopWithReason(const std::string& reason) {
    gStopReason = reason;
    StopInDebugger();
}

void EnterDebugger() {
    gStopReason.clear();
    StopInDebugger();
}

bool DebuggerNeedsChecks() {
    return CurrentHost().DebuggerVisible() || DataBreakpointsArmed() || gStepOut.active ||
           LdDDMessages() || LogNeedsChecks();
}

void CheckStops() {
    LogAfterInstruction();
    PostMessageAfter(Cpu.InstrPC);
    const int32_t pc = Cpu.PC;
    if (const std::optional<DataHit> hit = TakeDataHit()) {
        if (Run.RunToCursorActive && pc == Run.RunToAddress) Run.RunToCursorActive = 0;
        StopWithReason(DataHitText(*hit) + AddressText(" (instruction at %04X)", hit->pc));
        return;
    }
    if (StopsBefore(pc)) return;
    if (gStepOut.active && StepOutEnds()) {
        StopWithReason(AddressText("step out: returned to %04X", pc));
        return;
    }
    if (!Run.StepOverActive) return;
    if (Run.StepOverFirst) {
        Run.StepOverFirst = 0;
        // A jump, return or restart is stepped into, like a single step.
        if (Run.ControlTransferMark) {
            StopWithReason("");
            return;
        }
    }
    // After a call the step over ends only when the code is back at the next
    // instruction with the stack as it was, so a recursive call of the same routine
    // returning there does not end it early.
    if (pc == Run.StepOverTarget && (Run.StepOverNoCall || Cpu.SP == Run.StepOverSP))
        StopWithReason("");
}

void CheckStopsAtInterrupt() {
    if (Run.Running) StopsBefore(Cpu.PC);
}

void RunCommand() {
    Run.StepOverActive = 0;
    Run.RunToCursorActive = 0;
    gStepOut.active = false;
    ForgetLastStop();
    Run.Debugging = 0;
    Run.Running = 1;
    CurrentHost().HideDebugger();
    Run.CodeListStale = 1;
}

void StepCommand() {
    ForgetLastStop();
    Run.Running = 1;
    // A HALT is one step: to the instruction after it, or to the first of the routine
    // whose request ends it. A HALT nothing ends stops after a second of waiting.
    const uint64_t limit = MachineClock() + kHaltStepClocks * Machine.SpeedFactor;
    do StepInstruction();
    while (Cpu.Halted && Run.Running && MachineClock() < limit);
    Run.Running = 0;
    Run.StepOverActive = 0;
    gStepOut.active = false;
    Run.DebugCursor = Cpu.PC;
    CurrentHost().RefreshDebugger();
}

void StepOverCommand() {
    if (!Machine.RomLoaded || Run.StepOverActive) return;
    ForgetLastStop();
    gStepOut.active = false;
    // STOP consumes the byte after it, which the listing shows as an instruction of its own.
    const int length = DebugRead(Cpu.PC) == kOpStop ? 2 : InstructionLength(Cpu.PC);
    Run.StepOverTarget = (Cpu.PC + length) & 0xFFFF;  // PC wraps at 64 KiB
    Run.StepOverSP = Cpu.SP;
    Run.StepOverFirst = 1;
    Run.ControlTransferMark = 0;
    Run.StepOverNoCall = 1;
    Run.StepOverActive = 1;
    Run.Running = 1;
    // The window stays open; KSTX_Run carries on until CheckStops ends the step over.
    StepInstruction();
}

void StepOutCommand() {
    if (!Machine.RomLoaded || gStepOut.active) return;
    ForgetLastStop();
    Run.StepOverActive = 0;
    gStepOut = {true, Cpu.SP};
    Run.ControlTransferMark = 0;
    Run.Running = 1;
    // As for a step over, KSTX_Run carries on until CheckStops ends it.
    StepInstruction();
}

bool StepOutActive() { return gStepOut.active; }

void CancelStepOut() { gStepOut.active = false; }

void RunToCursorCommand(uint16_t address) {
    if (!Machine.RomLoaded) return;
    ForgetLastStop();
    Run.RunToAddress = address;
    Run.RunToCursorActive = 1;
    Run.StepOverActive = 0;
    gStepOut.active = false;
    Run.Running = 1;
    CurrentHost().HideDebugger();
    StepInstruction();
}

void BreakCommand() {
    if (!Machine.RomLoaded) return;
    Run.RunToCursorActive = 0;
    gStopReason.clear();
    StopInDebugger(false);  // its window is already showing
}

}  // namespace kstx
