// Slices, interrupts, and the countdowns of the timed events: the timer, the LCD mode
// machine, the OAM DMA and the link port. The slice functions are called only from
// inside RunCore, which has them inlined: they run a few million times a second, and
// their rare parts (settling the countdowns, a due request, the debugger's stop test)
// are out of line. Register accesses bring the countdowns up to their own clock.
#pragma once

#include <algorithm>

#include "debugseam.h"
#include "io.h"
#include "machine.h"
#include "opcodes.h"

namespace kstx {

// A push with SP in ROM, where nothing can be stored: the debug warning, when enabled.
inline void WarnIfStackInRom(uint16_t sp) {
    if (static_cast<uint16_t>(sp - 1) < 0x8000) RaiseWarning(kWarnStackInRom);
}

// The clocks the processor spends taking an interrupt, from the instruction boundary to
// the first instruction of its routine.
constexpr int kInterruptDispatchClocks = 20;

// A request in `due` (IE AND IF) ends a HALT, and is taken when IME is set. The
// clocks of the dispatch (and of leaving the HALT) are spent from the slice's budget.
void RequestDue(int due);
// The debugger's stop test after a slice of one instruction: whether to go on.
bool StopTest();

// The countdowns are not brought down at every slice end: the slices' clocks gather in
// Cpu.PendingClocks until they reach the nearest countdown, or a register access needs
// the machine as it is at its own clock. Outside the interpreter none are pending.
//
// Takes the pending clocks off the countdowns, running every event that falls due
// within them in the order they fall due.
void SettleCountdowns();
// Works out the nearest countdown and the budget limit after a countdown changed, the
// timer was switched or the LCD switched on or off.
void PlanCountdowns();

// Processor clocks run since power-on: exact between runs and at the debugger's stop
// test after each instruction.
inline uint64_t MachineClock() { return Cpu.Clock + static_cast<uint64_t>(Cpu.PendingClocks); }

// The clocks of the running slice up to the machine cycle of the register access in
// progress (0 outside the interpreter, where SliceClocks equals SliceBudget).
inline int SliceClocksToAccess() { return Cpu.SliceClocks - Cpu.SliceBudget - Cpu.AccessLead; }
// The machine's clock at the register access in progress.
inline uint64_t AccessClock() { return MachineClock() + static_cast<uint64_t>(SliceClocksToAccess()); }

// Runs the events that fall due by the register access in progress, so that the access
// sees the machine as it is at its machine cycle.
inline void CatchUpToAccess() {
    const int toAccess = Cpu.PendingClocks + SliceClocksToAccess();
    if (toAccess >= Cpu.NearestCountdown) {
        Cpu.PendingClocks = toAccess;
        SettleCountdowns();
        Cpu.PendingClocks = -SliceClocksToAccess();
    }
}
// The same, and the countdowns then count from the access: for a write that sets one.
void BringCountdownsToAccess();

namespace slice {

// The longest slice: the latest the debugger's per-slice work and the run's end are
// seen, in clocks.
constexpr int kFullBudget = 16;

}  // namespace slice

// The slice functions take `checks`, the run's PerInstructionChecks, as a parameter:
// the interpreter is built twice, with and without them, and in each the tests fold away.

// Plans the next slice's budget into the record (SliceBudget and SliceClocks) and takes
// a due interrupt. Returns whether a request was taken or ended a HALT: the debugger's
// steps then stop before the next instruction runs. The interpreter keeps PC in a
// local; it goes through the record only when a request is taken.
[[gnu::always_inline]] inline bool SliceStart(bool checks, int clocksLeft, uint16_t& pc) {
    int budget;
    if (checks) {
        budget = 1;
    } else {
        budget = std::min({slice::kFullBudget, clocksLeft, Cpu.BudgetLimit - Cpu.PendingClocks});
        if (budget < 0) budget = 0;
    }
    Cpu.SliceBudget = Cpu.SliceClocks = static_cast<int16_t>(budget);
    // The instruction after an EI that ran alone comes before any interrupt.
    if (checks && Cpu.EiDelay) {
        Cpu.EiDelay = 0;
        return false;
    }
    // Bits 5-7 of IE exist, but nothing ever requests them.
    const int due = Io(kIE) & Machine.InterruptRequest & kInterruptBits;
    if (!due || !(Cpu.IME | Cpu.Halted)) return false;
    Cpu.PC = pc;
    RequestDue(due);
    pc = Cpu.PC;
    return true;
}

// The clocks of a slice in which the processor stays halted at `pc`, or 0 when the slice
// must run instructions: a halted processor waits, four clocks at a time, until the
// nearest event that could raise a request, or the run's chunk ends. Nothing runs in
// the wait, so the debugger's checks see it as one instruction.
[[gnu::always_inline]] inline int HaltedSliceClocks(uint16_t pc, int clocksLeft) {
    if (!Cpu.Halted || Machine.StallCountdown != 0) return 0;
    const uint8_t* page = Mem.PageTable[pc >> 12];
    if (!page || page[pc & 0xFFF] != kOpHalt) return 0;
    constexpr int kHaltClocks = kOpcodes[kOpHalt].clocks;
    const int clocks = std::min(clocksLeft, Cpu.BudgetLimit - Cpu.PendingClocks);
    return clocks <= kHaltClocks ? kHaltClocks : (clocks + kHaltClocks - 1) & -kHaltClocks;
}

// Counts the clocks the slice took (`elapsed`) against the countdowns, settling them
// when the nearest runs out, and runs the debugger's stop test when armed: false when
// it stops the run.
[[gnu::always_inline]] inline bool SliceEnd(bool checks, int elapsed) {
    Cpu.PendingClocks += elapsed;
    // The debugger's displays and stops see every countdown as it is.
    if (checks || Cpu.PendingClocks >= Cpu.NearestCountdown) SettleCountdowns();
    return !checks || StopTest();
}

// A general-purpose VRAM DMA holds the processor in steps of 4 clocks while time goes
// on: the steps are spent from `budget` until it or the hold runs out, at least
// `leastSteps` of them. The interpreter only looks for a hold at slice starts, where
// the slice takes at least one step as it would run at least one instruction; the
// register write that starts a hold spends the rest of its slice at once.
inline void HoldProcessor(int& budget, int leastSteps) {
    const int steps = std::min(std::max(budget > 0 ? (budget + 3) / 4 : 0, leastSteps),
                               (Machine.StallCountdown + 3) / 4);
    budget -= 4 * steps;
    Machine.StallCountdown = std::max(Machine.StallCountdown - 4 * steps, 0);
}

// A slice that starts during a hold: true when the hold takes the whole slice.
inline bool HeldThroughSlice(int& budget) {
    HoldProcessor(budget, 1);
    return budget <= 0;
}

// Ends the running slice after the instruction that made a change the next
// instruction boundary must see (a request the processor may take, a countdown that
// now falls due sooner). The clocks the slice took still count in full.
inline void EndSlice() {
    Cpu.SliceClocks = static_cast<int16_t>(Cpu.SliceClocks - Cpu.SliceBudget);
    Cpu.SliceBudget = 0;
}

// Ends the running slice when a request is due that the processor may take or that
// ends its HALT.
inline void EndSliceIfRequestDue() {
    if (Io(kIE) & Machine.InterruptRequest & kInterruptBits) EndSlice();
}

// Sets PerInstructionChecks when any debugging feature needs a test after every instruction.
void RefreshDebugChecks();

// The clocks to the nearest event that could raise a request (1 when one is due
// already): how long a halted processor waits at most before it looks again.
int ClocksToNextEvent();

}  // namespace kstx
