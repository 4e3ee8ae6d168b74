// The divider and the timer. The 16-bit counter is not stored: it is the clock count
// plus an offset, DIV is its high byte, and TIMA counts the falling edges of the bit TAC
// selects. So a write of DIV, which restarts the counter, or of TAC, which moves the
// selection, can tick TIMA, as on the console.
#include "timer.h"

#include <limits>

#include "hardware.h"
#include "scheduler.h"

namespace kstx {

namespace {

constexpr int kTimerPeriods[4] = {1024, 16, 64, 256};
constexpr int kReloadDelay = 4;  // TMA is taken a machine cycle after the overflow
constexpr uint64_t kNoReload = std::numeric_limits<uint64_t>::max();

uint16_t CounterAt(uint64_t clock) { return static_cast<uint16_t>(clock + Cpu.DivOffset); }

// The selected bit of the counter at `clock`; a period of 0 (timer off) selects none.
bool TimerBit(int period, uint64_t clock) { return period != 0 && (CounterAt(clock) & (period / 2)) != 0; }

void CountTima() {
    if (++Io(kTIMA) != 0) return;
    // TIMA reads 0 for a machine cycle before the reload.
    Cpu.TimaReloadPending = 1;
    Cpu.TimaReloadClock = Cpu.Clock + kReloadDelay;
}

// The countdown to the timer's next event, from the countdowns' present clock.
void ScheduleTimer() {
    if (Cpu.TimaReloadPending) {
        Cpu.TimerCountdown = static_cast<int16_t>(Cpu.TimaReloadClock - Cpu.Clock);
    } else if (const int period = Machine.TimerPeriod) {
        Cpu.TimerCountdown = static_cast<int16_t>(period - (CounterAt(Cpu.Clock) & (period - 1)));
    }
}

// The machine cycle in which TIMA took TMA: a write of TIMA there is lost, and a write
// of TMA reaches TIMA too.
bool InReloadCycle() {
    return Cpu.TimaReloadClock != kNoReload && !Cpu.TimaReloadPending &&
           Cpu.Clock - Cpu.TimaReloadClock < kReloadDelay;
}

}  // namespace

void TimerEvent() {
    if (Cpu.TimaReloadPending) {
        Cpu.TimaReloadPending = 0;
        Io(kTIMA) = Io(kTMA);
        Machine.InterruptRequest |= kIntTimer;
    } else {
        CountTima();
    }
    ScheduleTimer();
}

uint8_t DividerValue() { return static_cast<uint8_t>(CounterAt(AccessClock()) >> 8); }

void WriteDivider() {
    // The counter falls to 0: a selected bit that was 1 falls with it.
    if (TimerBit(Machine.TimerPeriod, Cpu.Clock)) CountTima();
    Cpu.DivOffset = static_cast<uint16_t>(-Cpu.Clock);
    ScheduleTimer();
    PlanCountdowns();
}

void WriteTima(uint8_t v) {
    if (InReloadCycle()) return;
    // A write in the machine cycle after the overflow stops the reload and its request.
    Cpu.TimaReloadPending = 0;
    Io(kTIMA) = v;
    ScheduleTimer();
    PlanCountdowns();
}

void WriteTma(uint8_t v) {
    Io(kTMA) = v;
    if (InReloadCycle()) Io(kTIMA) = v;
}

void WriteTac(uint8_t v) {
    Io(kTAC) = v;
    const int period = (v & kTacEnable) ? kTimerPeriods[v & kTacClock] : 0;
    // The timer's input is the selected bit ANDed with the enable: when that falls,
    // whether the counter moved or the selection did, TIMA counts.
    if (TimerBit(Machine.TimerPeriod, Cpu.Clock) && !TimerBit(period, Cpu.Clock)) CountTima();
    Machine.TimerPeriod = period;
    ScheduleTimer();
    PlanCountdowns();
}

void ResetTimer(uint16_t counter) {
    Cpu.DivOffset = static_cast<uint16_t>(counter - Cpu.Clock);
    Machine.TimerPeriod = 0;
    Cpu.TimaReloadPending = 0;
    Cpu.TimaReloadClock = kNoReload;
    Cpu.TimerCountdown = 0;
}

}  // namespace kstx
