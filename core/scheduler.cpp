// Slices: before each one the budget until the next timed event and the interrupt
// test; after each one the OAM DMA and link-port countdowns, the divider, the timer
// and the LCD mode machine.
// Timing is exact to the slice (at most 16 clocks), not to the instruction.
#include "scheduler.h"

#include "debugseam.h"
#include "io.h"
#include "machine.h"
#include "memory.h"
#include "render.h"

namespace kstx {

namespace {

constexpr int kOamSearchClocks = 83;
constexpr int kOamSearchLine0Clocks = 203;
constexpr int kTransferClocks = 175;
constexpr int kHBlankClocks = 203;
constexpr int kVBlankLineClocks = 456;

bool CoincidenceInterruptArmed() {
    return LcdOn() && (Io(kSTAT) & kStatCoincidenceInt) && Machine.LY == Io(kLYC);
}

}  // namespace

int LcdTransition() {
    switch (Machine.LcdMode) {
        case kModeHBlank:
            ++Machine.LY;
            Machine.LcdMode = kModeOamSearch;
            if (Machine.LY < 144) {
                if (LcdOn() && (Io(kSTAT) & kStatOamInt)) Machine.InterruptRequest |= kIntLcdc;
                return kOamSearchClocks;
            }
            Machine.LcdMode = kModeVBlank;
            if (LcdOn()) {
                Machine.InterruptRequest |= kIntVBlank;
                if (Io(kSTAT) & kStatVBlankInt) Machine.InterruptRequest |= kIntLcdc;
            }
            if (CoincidenceInterruptArmed()) Machine.InterruptRequest |= kIntLcdc;
            if (++Cpu.FrameSkipCount > Machine.LCDUpdateFreq) {
                Cpu.FrameSkipCount = 0;
                PaintLcd();
            }
            return kVBlankLineClocks;
        case kModeVBlank:  // end of a line
            ++Machine.LY;
            if (CoincidenceInterruptArmed()) Machine.InterruptRequest |= kIntLcdc;
            if (Machine.LY > 153) {
                Machine.LY = 0;
                Machine.LcdMode = kModeOamSearch;
                if (LcdOn()) Machine.LcdOnThisFrame = 1;
                return kOamSearchLine0Clocks;
            }
            return kVBlankLineClocks;
        case kModeOamSearch:
            Machine.LcdMode = kModeTransfer;
            if (Cpu.FrameSkipCount == Machine.LCDUpdateFreq) RenderScanline();
            return kTransferClocks;
        default:  // the end of transfer
            if (CoincidenceInterruptArmed()) Machine.InterruptRequest |= kIntLcdc;
            Machine.LcdMode = kModeHBlank;
            if (LcdOn() && (Io(kSTAT) & kStatHBlankInt)) Machine.InterruptRequest |= kIntLcdc;
            return kHBlankClocks;
    }
}

void RequestDue(int due) {
    if (Cpu.Halted) {
        // A request ends HALT whether or not it is taken: with IME clear the program
        // simply goes on after the HALT instruction.
        Cpu.Halted = 0;
        ++Cpu.PC;
    }
    if (!Cpu.IME) return;
    Cpu.IME = 0;
    Cpu.SP = static_cast<uint16_t>(Cpu.SP - 2);
    Cpu.Operand = Cpu.PC;
    ProcessorWrite(Cpu.SP, static_cast<uint8_t>(Cpu.PC));
    ProcessorWrite(static_cast<uint16_t>(Cpu.SP + 1), static_cast<uint8_t>(Cpu.PC >> 8));
    const int bit = due & -due;
    int k = 0;
    while (!((bit >> k) & 1)) ++k;
    Machine.InterruptRequest &= ~bit;
    Cpu.IfLatch1 = static_cast<uint16_t>(Cpu.IfLatch1 & ~bit);
    Cpu.IfLatch2 = static_cast<uint16_t>(Cpu.IfLatch2 & ~bit);
    Cpu.PC = static_cast<uint16_t>(kInterruptVectors + 8 * k);
    if (Run.PerInstructionChecks) CheckStopsAtInterrupt();
}

bool StopTest() {
    if (!Run.Running) return false;
    CheckStops();
    return Run.Running;
}

void RefreshDebugChecks() {
    Run.PerInstructionChecks = Run.BreakpointCount != 0 || Run.LdBBStops || Run.StepOverActive ||
                               Run.RunToCursorActive || HostRec.AnyWarningEnabled ||
                               DebuggerNeedsChecks();
}

}  // namespace kstx
