// Slices, interrupts, the divider, the timer, the OAM DMA and link-port countdowns
// and the LCD mode machine. The slice functions are called only from inside RunCore,
// which has them inlined: they run a few million times a second, and their rare parts
// (settling the countdowns, a due request, the debugger's stop test) are out of line.
// Register writes use the countdown functions, EndSlice and HoldProcessor.
#pragma once

#include <algorithm>

#include "io.h"
#include "machine.h"
#include "opcodes.h"

namespace kstx {

// Performs the transition out of the current LCD mode; returns the clocks of the mode
// entered, at normal speed.
int LcdTransition();
// A request in `due` (IE AND the second latch) ends a HALT, and is taken when IME is set.
void RequestDue(int due);
// The debugger's stop test after a slice of one instruction: whether to go on.
bool StopTest();

// The countdowns (the divider, the timer, the LCD mode machine, the OAM DMA and the
// link port) are not brought down at every slice end: the slices' clocks gather in
// Cpu.PendingClocks until they reach the nearest countdown, or a register write
// changes one. Outside the interpreter none are pending.
//
// Takes the pending clocks off the countdowns at a slice end, with what runs out then:
// a divider step, a timer increment, the DMA's or the transfer's end, an LCD mode change.
void SettleCountdowns();
// Takes the pending clocks off the countdowns in the middle of a slice, before a
// register write changes one: nothing can run out there.
void CatchUpCountdowns();
// Processor clocks run since power-on: exact between runs and at the debugger's stop
// test after each instruction.
inline uint64_t MachineClock() { return Cpu.Clock + static_cast<uint64_t>(Cpu.PendingClocks); }
// Works out the nearest countdown and the budget limit after a countdown changed, the
// timer was switched or the LCD switched on or off.
void PlanCountdowns();

namespace slice {

// The longest slice: the latest a timed event is seen, in clocks.
constexpr int kFullBudget = 16;

}  // namespace slice

// The slice functions take `checks`, the run's PerInstructionChecks, as a parameter:
// the interpreter is built twice, with and without them, and in each the tests fold away.

// Plans the next slice's budget, shifts the latches and takes a due interrupt. The
// interpreter keeps PC and the clocks left in locals; they go through the record only
// when an interrupt is taken.
[[gnu::always_inline]] inline void SliceStart(bool checks, int clocksLeft, uint16_t& pc) {
    int budget;
    if (checks) {
        budget = 1;
    } else {
        budget = std::min({slice::kFullBudget, clocksLeft, Cpu.BudgetLimit - Cpu.PendingClocks});
        if (budget < 0) budget = 0;
    }
    Cpu.SliceBudget = static_cast<int16_t>(budget);

    // The test looks at the second latch: a request is taken two slices after the
    // one in which it was raised. Bits 5-7 of IE exist, but no latch ever holds them.
    const int due = Io(kIE) & Cpu.IfLatch2;
    Cpu.IfLatch2 = Cpu.IfLatch1;
    Cpu.IfLatch1 = static_cast<uint16_t>(Machine.InterruptRequest);
    if (due) {
        Cpu.PC = pc;
        Cpu.ClocksLeft = static_cast<int16_t>(clocksLeft);
        RequestDue(due);
        pc = Cpu.PC;
    }
}

// True when the slice about to run is the processor halted at `pc`, the HALT there
// run again and again until the budget is spent, with nothing between its runs to
// notice: no debugger test, no stall, the opcode read straight from the page table.
[[gnu::always_inline]] inline bool HaltedSliceAt(bool checks, uint16_t pc) {
    if (!Cpu.Halted || checks || Machine.StallCountdown != 0) return false;
    const uint8_t* page = Mem.PageTable[pc >> 12];
    return page && page[pc & 0xFFF] == kOpHalt;
}

// The clocks of such a halted slice (HALTs of 4 clocks until the budget is spent, at
// least one), together with the slices after it while they would all be alike: a
// full budget of 16 clocks, no counter running out before the last of them ends, and
// no request that the processor could see at their starts. Those slice starts only
// move the latches, which end as they would leave them. `budget` becomes what the last
// of the slices leaves.
[[gnu::always_inline]] inline int HaltedSliceClocks(int& budget, int clocksLeft) {
    constexpr int kFullSlice = slice::kFullBudget;
    constexpr int kHaltClocks = kOpcodes[kOpHalt].clocks;
    static_assert(kFullSlice % kHaltClocks == 0 && (kHaltClocks & (kHaltClocks - 1)) == 0);
    const auto halts = [](int sliceBudget) {
        return sliceBudget <= 0 ? kHaltClocks : (sliceBudget + kHaltClocks - 1) & -kHaltClocks;
    };
    if (budget < kFullSlice) {
        const int clocks = halts(budget);
        budget -= clocks;
        return clocks;
    }
    budget -= kFullSlice;
    if (Io(kIE) & (Cpu.IfLatch1 | Cpu.IfLatch2)) return kFullSlice;
    // Every countdown must last out the slices whole.
    const int toNearest = Cpu.NearestCountdown - Cpu.PendingClocks;
    const int slices = std::min(clocksLeft, toNearest) / kFullSlice;
    if (slices <= 1) return kFullSlice;
    Cpu.IfLatch2 = Cpu.IfLatch1;
    const int merged = slices * kFullSlice;
    // So is the slice after them when no countdown settles and no chunk ends before it:
    // the budget limit or the chunk's end cuts it short (the limit is never nearer than
    // the nearest countdown, so it holds at least one clock), and its start finds the
    // latches as they stand.
    if (merged < toNearest && merged < clocksLeft) {
        const int rest = std::min({kFullSlice, clocksLeft - merged,
                                   Cpu.BudgetLimit - Cpu.PendingClocks - merged});
        if (rest < kFullSlice) {
            const int clocks = halts(rest);
            budget = rest - clocks;
            return merged + clocks;
        }
    }
    return merged;
}

// Counts the clocks the slice took (`elapsed`, which includes the extras of taken jumps
// and calls) against the countdowns, settling them when the nearest runs out, and runs
// the debugger's stop test when armed: false when it stops the run.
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

// Ends the running slice after the instruction that writes a register: the next slice
// start must see what the write did. The clocks the slice took still count in full.
inline void EndSlice() {
    Cpu.SliceClocks = static_cast<int16_t>(Cpu.SliceClocks - Cpu.SliceBudget);
    Cpu.SliceBudget = 0;
}

// Sets PerInstructionChecks when any debugging feature needs a test after every instruction.
void RefreshDebugChecks();

// For a KSTX_Run call with `clocks` (normal speed) still to run, on a host that shows
// only the last frame of a call: the frames that end before the last VBlank the call
// certainly reaches are neither drawn nor painted, nor is the frame the call leaves
// unfinished when the next call, of at least `nextClocks`, will end another after it.
// The frames shown are those a host painted with every frame would show last, but for
// line 0 of a frame the LCD restarted (no frame draws it, so the last frame drawn shows
// there). The bitmap between calls holds the last frame shown, or the lines drawn so
// far of the next one over it. Not while debugging, or with a frame-skip setting. A
// program that switches the LCD on mid-frame can push a VBlank out of its call: that
// call then paints nothing, and lines left undrawn hold an older frame until they are
// drawn again.
void HideFramesNoOneSees(int clocks, int nextClocks);
// Draws and paints every frame again, from the line the LCD is on: when the debugger
// steps, when the machine is reset or loaded, and when a program switches the LCD off
// or on or writes LY, after which frames no longer end as planned.
void ShowEveryFrame();

}  // namespace kstx
