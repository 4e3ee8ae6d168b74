// Slices: before each one the budget until the next timed event and the interrupt
// test; after each one the OAM DMA and link-port countdowns, the divider, the timer
// and the LCD mode machine.
// Timing is exact to the slice (at most 16 clocks), not to the instruction.
#include "scheduler.h"

#include <algorithm>
#include <climits>

#include "debugseam.h"
#include "host.h"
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

bool CoincidenceInterruptArmed(int ly) {
    return LcdOn() && (Io(kSTAT) & kStatCoincidenceInt) && ly == Io(kLYC);
}

// The LCD's timing alone: the line and mode it enters when a mode ends, and that mode's
// clocks at normal speed. LcdTransition adds what happens there, with this inlined so
// that the two switches fold into one; the frame planner walks it ahead.
struct LcdStep {
    int ly, mode, clocks;
};

[[gnu::always_inline]] constexpr LcdStep NextLcdStep(int ly, int mode) {
    switch (mode) {
        case kModeHBlank:
            if (ly + 1 < 144) return {ly + 1, kModeOamSearch, kOamSearchClocks};
            return {ly + 1, kModeVBlank, kVBlankLineClocks};
        case kModeVBlank:  // the end of a line
            if (ly + 1 > 153) return {0, kModeOamSearch, kOamSearchLine0Clocks};
            return {ly + 1, kModeVBlank, kVBlankLineClocks};
        case kModeOamSearch: return {ly, kModeTransfer, kTransferClocks};
        default: return {ly, kModeHBlank, kHBlankClocks};  // the end of transfer
    }
}

// From one VBlank's start to the next, at normal speed.
constexpr int kFrameClocks = [] {
    LcdStep place{144, kModeVBlank, 0};
    int clocks = 0;
    do {
        place = NextLcdStep(place.ly, place.mode);
        clocks += place.clocks;
    } while (place.ly != 144);
    return clocks;
}();

// The frames ahead that the host will never show, a bit each, the one that the next
// VBlank ends first: the host shows only the last frame of a KSTX_Run call, so these are
// neither drawn nor painted. Each run plans the rest of its call's frames and the one
// the call leaves unfinished.
uint32_t gHiddenFrames = 0;

// The frames, from the one the next VBlank ends, that another follows within the same
// call, for this call of `clocks` (normal speed) from now and the next of at least
// `nextClocks`, by the LCD's mode machine alone: the timing LcdTransition follows while
// no program restarts it. A VBlank within `margin` of a call's end might fall on either
// side: it is never counted in a call.
uint32_t FramesFollowedInTheirCall(int clocks, int nextClocks, int margin) {
    constexpr int kUncertain = -1;
    const auto callOf = [&](int at) {
        if (at <= clocks - margin) return 0;
        if (at >= clocks + margin && at <= clocks + nextClocks - margin) return 1;
        return kUncertain;
    };
    const int end = clocks + nextClocks;
    // Mode by mode to the HBlank the next VBlank follows; the VBlanks after that one
    // come a frame apart.
    LcdStep place{Machine.LY, Machine.LcdMode, 0};
    int at = Cpu.LcdCountdown / Machine.SpeedFactor;  // the running mode's end
    while (!(place.mode == kModeHBlank && place.ly + 1 >= 144)) {
        place = NextLcdStep(place.ly, place.mode);
        at += place.clocks;
    }
    int previousCall = kUncertain;
    uint32_t followed = 0;
    for (int frame = 0; at <= end && frame < 32; ++frame, at += kFrameClocks) {
        if (const int call = callOf(at); call != kUncertain && call == previousCall) {
            followed |= 1u << (frame - 1);
        } else {
            previousCall = call;
        }
    }
    return followed;
}

}  // namespace

void HideFramesNoOneSees(int clocks, int nextClocks) {
    // A frame whose first lines were left undrawn is never shown, whatever the plan.
    const uint32_t undrawn = Machine.LY < 144 ? gHiddenFrames & 1 : 0;
    gHiddenFrames = 0;
    RefreshDebugChecks();
    // The debugger shows every frame as it stops; a frame-skip setting chooses its own.
    if (Run.PerInstructionChecks || Machine.LCDUpdateFreq != 0 || !CurrentHost().ShowsOnlyTheLastFrameOfARun())
        return;
    // A speed switch moves the LCD's next change by up to a line, and a run's end moves
    // by the chunks' extra clocks.
    constexpr int kMargin = 2 * kVBlankLineClocks;
    gHiddenFrames = FramesFollowedInTheirCall(clocks, nextClocks, kMargin) | undrawn;
}

void ShowEveryFrame() { gHiddenFrames = 0; }

int LcdTransition() {
    const LcdStep next = NextLcdStep(Machine.LY, Machine.LcdMode);
    switch (Machine.LcdMode) {
        case kModeHBlank:
            Machine.LY = next.ly;
            Machine.LcdMode = next.mode;
            if (next.mode == kModeOamSearch) {
                if (LcdOn() && (Io(kSTAT) & kStatOamInt)) Machine.InterruptRequest |= kIntLcdc;
                break;
            }
            if (LcdOn()) {
                Machine.InterruptRequest |= kIntVBlank;
                if (Io(kSTAT) & kStatVBlankInt) Machine.InterruptRequest |= kIntLcdc;
            }
            if (CoincidenceInterruptArmed(Machine.LY)) Machine.InterruptRequest |= kIntLcdc;
            if (++Cpu.FrameSkipCount > Machine.LCDUpdateFreq) {
                Cpu.FrameSkipCount = 0;
                if (!(gHiddenFrames & 1)) PaintLcd();
            }
            gHiddenFrames >>= 1;
            break;
        case kModeVBlank:  // the end of a line
            // The coincidence test also sees the line after 153, on the way back to 0.
            if (CoincidenceInterruptArmed(Machine.LY + 1)) Machine.InterruptRequest |= kIntLcdc;
            Machine.LY = next.ly;
            Machine.LcdMode = next.mode;
            if (next.ly == 0 && LcdOn()) Machine.LcdOnThisFrame = 1;
            break;
        case kModeOamSearch:
            Machine.LcdMode = next.mode;
            if (Cpu.FrameSkipCount == Machine.LCDUpdateFreq && !(gHiddenFrames & 1)) RenderScanline();
            break;
        default:  // the end of transfer
            if (CoincidenceInterruptArmed(Machine.LY)) Machine.InterruptRequest |= kIntLcdc;
            Machine.LcdMode = next.mode;
            if (LcdOn() && (Io(kSTAT) & kStatHBlankInt)) Machine.InterruptRequest |= kIntLcdc;
            break;
    }
    return next.clocks;
}

namespace {

constexpr int kDivPeriod = 256;

// The OAM DMA and the link port count only while they run, the timer only while on.
bool DmaRuns() { return Machine.DmaCountdown != 0; }
bool TransferRuns() { return Machine.SerialCountdown != 0; }
bool TimerRuns() { return Machine.TimerPeriod != 0; }

}  // namespace

void SettleCountdowns() {
    const int elapsed = Cpu.PendingClocks;
    Cpu.PendingClocks = 0;
    Cpu.Clock += static_cast<uint64_t>(elapsed);
    Cpu.DivCountdown = static_cast<int16_t>(Cpu.DivCountdown - elapsed);
    if (Cpu.DivCountdown < 0) {
        ++Io(kDIV);
        // Every 256 processor clocks at both speeds, like the timer: twice the
        // real-time rate at double speed.
        Cpu.DivCountdown = static_cast<int16_t>(Cpu.DivCountdown + kDivPeriod);
    }
    if (DmaRuns()) {
        Machine.DmaCountdown -= elapsed;
        if (Machine.DmaCountdown < 0) Machine.DmaCountdown = 0;
    }
    if (TransferRuns()) {
        Machine.SerialCountdown -= elapsed;
        if (Machine.SerialCountdown <= 0) FinishSerialTransfer();
    }
    if (TimerRuns()) {
        Cpu.TimerCountdown = static_cast<int16_t>(Cpu.TimerCountdown - elapsed);
        if (Cpu.TimerCountdown < 0) {
            if (++Io(kTIMA) == 0) {
                Io(kTIMA) = Io(kTMA);
                Machine.InterruptRequest |= kIntTimer;
            }
            Cpu.TimerCountdown = static_cast<int16_t>(Cpu.TimerCountdown + Machine.TimerPeriod);
        }
    }
    // The LCD's countdown runs even while it is off.
    Cpu.LcdCountdown = static_cast<int16_t>(Cpu.LcdCountdown - elapsed);
    if (Cpu.LcdCountdown < 0) {
        const int clocks = LcdTransition() * Machine.SpeedFactor;
        Cpu.LcdCountdown = static_cast<int16_t>(Cpu.LcdCountdown + clocks);
    }
    PlanCountdowns();
}

void CatchUpCountdowns() {
    const int elapsed = Cpu.PendingClocks;
    Cpu.PendingClocks = 0;
    Cpu.Clock += static_cast<uint64_t>(elapsed);
    Cpu.DivCountdown = static_cast<int16_t>(Cpu.DivCountdown - elapsed);
    if (DmaRuns()) Machine.DmaCountdown -= elapsed;
    if (TransferRuns()) Machine.SerialCountdown -= elapsed;
    if (TimerRuns()) Cpu.TimerCountdown = static_cast<int16_t>(Cpu.TimerCountdown - elapsed);
    Cpu.LcdCountdown = static_cast<int16_t>(Cpu.LcdCountdown - elapsed);
}

void PlanCountdowns() {
    int nearest = std::min(Cpu.DivCountdown, Cpu.LcdCountdown);
    // A slice's budget stops at the LCD's next mode change only while the LCD is on.
    int budgetLimit = LcdOn() ? nearest : Cpu.DivCountdown;
    // Mostly none of these runs, and one test skips all three.
    if ((Machine.DmaCountdown | Machine.SerialCountdown | Machine.TimerPeriod) != 0) {
        int side = INT_MAX;
        if (DmaRuns()) side = Machine.DmaCountdown;
        if (TransferRuns()) side = std::min(side, Machine.SerialCountdown);
        if (TimerRuns()) side = std::min<int>(side, Cpu.TimerCountdown);
        nearest = std::min(nearest, side);
        budgetLimit = std::min(budgetLimit, side);
    }
    Cpu.NearestCountdown = nearest;
    Cpu.BudgetLimit = budgetLimit;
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
