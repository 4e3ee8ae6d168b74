// Slices: before each one the budget until the next timed event and the interrupt
// test; after each one, or at a register access inside it, the countdowns of the
// timer, the LCD mode machine, the OAM DMA and the link port. Events happen at their
// own clock: a slice only decides when the processor looks at them.
#include "scheduler.h"

#include <algorithm>
#include <climits>

#include "debugseam.h"
#include "io.h"
#include "lcd.h"
#include "machine.h"
#include "memory.h"
#include "timer.h"

namespace kstx {

namespace {

// The OAM DMA and the link port count only while they run, the timer only while on
// or reloading.
bool DmaRuns() { return Machine.DmaCountdown != 0; }
bool TransferRuns() { return Machine.SerialCountdown != 0; }

// Takes `clocks` off every running countdown; none runs out in them.
void AdvanceCountdowns(int clocks) {
    Cpu.Clock += static_cast<uint64_t>(clocks);
    if (DmaRuns()) Machine.DmaCountdown -= clocks;
    if (TransferRuns()) Machine.SerialCountdown -= clocks;
    if (TimerRuns()) Cpu.TimerCountdown = static_cast<int16_t>(Cpu.TimerCountdown - clocks);
    // The LCD's countdown runs even while it is off: the host's frames go on.
    Cpu.LcdCountdown = static_cast<int16_t>(Cpu.LcdCountdown - clocks);
}

// Takes `clocks` off the countdowns up to the nearest, and runs the events whose
// countdowns ran out there.
void AdvanceToEvents(int clocks) {
    // A countdown that reaches 0 no longer tells that it ran: ask before.
    const bool dma = DmaRuns(), transfer = TransferRuns();
    AdvanceCountdowns(clocks);
    if (dma && Machine.DmaCountdown <= 0) Machine.DmaCountdown = 0;
    if (transfer && Machine.SerialCountdown <= 0) FinishSerialTransfer();
    if (TimerRuns() && Cpu.TimerCountdown <= 0) TimerEvent();
    if (Cpu.LcdCountdown <= 0) {
        const int lcdClocks = LcdTransition() * Machine.SpeedFactor;
        Cpu.LcdCountdown = static_cast<int16_t>(Cpu.LcdCountdown + lcdClocks);
    }
}

}  // namespace

void SettleCountdowns() {
    int elapsed = Cpu.PendingClocks;
    Cpu.PendingClocks = 0;
    while (elapsed >= Cpu.NearestCountdown) {
        const int step = std::max(Cpu.NearestCountdown, 0);
        AdvanceToEvents(step);
        elapsed -= step;
        PlanCountdowns();
    }
    AdvanceCountdowns(elapsed);
    Cpu.NearestCountdown -= elapsed;
    Cpu.BudgetLimit -= elapsed;
}

void BringCountdownsToAccess() {
    const int toAccess = SliceClocksToAccess();
    Cpu.PendingClocks += toAccess;
    SettleCountdowns();
    Cpu.PendingClocks = -toAccess;
}

void PlanCountdowns() {
    int nearest = Cpu.LcdCountdown;
    // A slice's budget stops at the LCD's next mode change only while the LCD is on.
    int budgetLimit = LcdOn() ? nearest : INT_MAX;
    // Mostly none of these runs, and one test skips all three.
    if ((Machine.DmaCountdown | Machine.SerialCountdown | Machine.TimerPeriod | Cpu.TimaReloadPending) != 0) {
        int side = INT_MAX;
        if (DmaRuns()) side = Machine.DmaCountdown;
        if (TransferRuns()) side = std::min(side, Machine.SerialCountdown);
        if (TimerRuns()) side = std::min<int>(side, Cpu.TimerCountdown);
        nearest = std::min(nearest, side);
        budgetLimit = std::min(budgetLimit, side);
    }
    Cpu.NearestCountdown = nearest;
    Cpu.BudgetLimit = budgetLimit;
    // A slice under way when a countdown moved nearer (at a register access) ends at the
    // first instruction boundary past it, as if it had been planned that way.
    const int sliceLeft = Cpu.SliceBudget + Cpu.AccessLead;
    if (Cpu.SliceBudget > 0 && sliceLeft > budgetLimit) {
        const int cut = std::min<int>(sliceLeft - budgetLimit, Cpu.SliceBudget);
        Cpu.SliceBudget = static_cast<int16_t>(Cpu.SliceBudget - cut);
        Cpu.SliceClocks = static_cast<int16_t>(Cpu.SliceClocks - cut);
    }
}

void RequestDue(int due) {
    // Leaving a HALT takes a machine cycle, whether or not the request is taken: with
    // IME clear the program simply goes on after the HALT instruction.
    if (Cpu.Halted) {
        Cpu.Halted = 0;
        ++Cpu.PC;
        Cpu.SliceBudget = static_cast<int16_t>(Cpu.SliceBudget - 4);
    }
    if (!Cpu.IME) return;
    // The dispatch: two idle machine cycles, PC pushed high byte first, and the jump.
    // The request is chosen only after the pushes, so a push that clears IE (SP at
    // 0000) leaves none, and the processor jumps to 0000.
    Cpu.IME = 0;
    Cpu.Operand = Cpu.PC;
    WarnIfStackInRom(Cpu.SP);
    Cpu.SliceBudget = static_cast<int16_t>(Cpu.SliceBudget - kInterruptDispatchClocks);
    Cpu.AccessLead = 8;
    Cpu.SP = static_cast<uint16_t>(Cpu.SP - 1);
    ProcessorWrite(Cpu.SP, static_cast<uint8_t>(Cpu.PC >> 8));
    Cpu.AccessLead = 4;
    Cpu.SP = static_cast<uint16_t>(Cpu.SP - 1);
    ProcessorWrite(Cpu.SP, static_cast<uint8_t>(Cpu.PC));
    Cpu.AccessLead = 0;
    due = Io(kIE) & Machine.InterruptRequest & kInterruptBits;
    Cpu.PC = 0;
    if (due) {
        const int bit = due & -due;
        int k = 0;
        while (!((bit >> k) & 1)) ++k;
        Machine.InterruptRequest &= ~bit;
        Cpu.PC = static_cast<uint16_t>(kInterruptVectors + 8 * k);
    }
    if (Run.PerInstructionChecks) CheckStopsAtInterrupt();
}

int ClocksToNextEvent() {
    // A request already due is seen at the very next instruction boundary.
    if (Io(kIE) & Machine.InterruptRequest & kInterruptBits) return 1;
    PlanCountdowns();
    return std::clamp(Cpu.BudgetLimit - Cpu.PendingClocks, 1, kFrameClocks * Machine.SpeedFactor);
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
