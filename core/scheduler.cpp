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
constexpr int kDivPeriod = 256;

inline void Lower(int16_t& budget, int limit) {
    if (limit < budget) budget = static_cast<int16_t>(limit);
}

bool CoincidenceInterruptArmed() {
    return LcdOn() && (Io(kSTAT) & kStatCoincidenceInt) && Machine.LY == Io(kLYC);
}

// Performs the transition out of the current LCD mode; returns the clocks of the mode entered.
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
            if (CoincidenceInterruptArmed()) {
                Machine.InterruptRequest |= kIntLcdc;
                Io(kSTAT) |= kStatCoincidence;
            }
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

// Pushes PC and jumps to the vector of the highest-priority request in `due`.
void TakeInterrupt(int due) {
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
    Cpu.PC = static_cast<uint16_t>(kInterruptVectors + 8 * k);
}

}  // namespace

void SliceStart() {
    int16_t budget;
    if (Run.PerInstructionChecks) {
        budget = 1;
    } else {
        budget = 16;
        Lower(budget, Cpu.ClocksLeft);
        if (Machine.DmaCountdown != 0) Lower(budget, Machine.DmaCountdown);
        if (Machine.SerialCountdown != 0) Lower(budget, Machine.SerialCountdown);
        Lower(budget, Cpu.DivCountdown);
        if (Machine.TimerPeriod != 0) Lower(budget, Cpu.TimerCountdown);
        if (LcdOn()) Lower(budget, Cpu.LcdCountdown);
        if (budget < 0) budget = 0;
    }
    Cpu.SliceBudget = budget;

    // Bits 5-7 of IE exist but no request ever sets them in the latches.
    const int due = Io(kIE) & Cpu.IfLatch2;
    if (due) {
        if (Cpu.Halted) {
            // A request ends HALT whether or not it is taken: with IME clear the
            // program simply goes on after the HALT instruction.
            Cpu.Halted = 0;
            ++Cpu.PC;
        }
        if (Cpu.IME) TakeInterrupt(due);
    }
    Cpu.IfLatch2 = Cpu.IfLatch1;
    Cpu.IfLatch1 = static_cast<uint16_t>(Machine.InterruptRequest);
}

bool SliceEnd(int elapsed) {
    if (Machine.DmaCountdown != 0) {
        Machine.DmaCountdown -= elapsed;
        if (Machine.DmaCountdown < 0) Machine.DmaCountdown = 0;
    }

    if (Machine.SerialCountdown != 0) {
        Machine.SerialCountdown -= elapsed;
        if (Machine.SerialCountdown <= 0) FinishSerialTransfer();
    }

    Cpu.DivCountdown = static_cast<int16_t>(Cpu.DivCountdown - elapsed);
    if (Cpu.DivCountdown < 0) {
        ++Io(kDIV);
        // Every 256 processor clocks at both speeds, like the timer: twice the
        // real-time rate at double speed.
        Cpu.DivCountdown = static_cast<int16_t>(Cpu.DivCountdown + kDivPeriod);
    }

    if (Machine.TimerPeriod != 0) {
        Cpu.TimerCountdown = static_cast<int16_t>(Cpu.TimerCountdown - elapsed);
        if (Cpu.TimerCountdown < 0) {
            if (++Io(kTIMA) == 0) {
                Io(kTIMA) = Io(kTMA);
                Machine.InterruptRequest |= kIntTimer;
            }
            Cpu.TimerCountdown = static_cast<int16_t>(Cpu.TimerCountdown + Machine.TimerPeriod);
        }
    }

    Cpu.LcdCountdown = static_cast<int16_t>(Cpu.LcdCountdown - elapsed);
    if (Cpu.LcdCountdown < 0) {
        const int clocks = LcdTransition() * Machine.SpeedFactor;
        Cpu.LcdCountdown = static_cast<int16_t>(Cpu.LcdCountdown + clocks);
    }

    if (Machine.LY == Io(kLYC)) Io(kSTAT) |= kStatCoincidence;

    if (Run.PerInstructionChecks) {
        if (!Run.Running) return false;
        CheckStops();
        if (!Run.Running) return false;
    }
    return Cpu.ClocksLeft > 0;
}

void RefreshDebugChecks() {
    Run.PerInstructionChecks = Run.BreakpointCount != 0 || Run.StepOverActive ||
                               Run.RunToCursorActive || HostRec.AnyWarningEnabled ||
                               DebuggerWindowUp();
}

}  // namespace kstx
