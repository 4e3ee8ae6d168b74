// The frame loop: runs of the machine with the speed measurement, the report of a debug
// warning that stopped the machine and the battery save kept current. A run is 1/32 s
// of emulated time held to real time by the throttle, or one frame, for a front end that
// paces its frames itself.
#include "frameloop.h"

#include "cartridge.h"
#include "cpu.h"
#include "debugseam.h"
#include "host.h"
#include "lcd.h"
#include "machine.h"
#include "memory.h"
#include "scheduler.h"
#include "sound.h"
#include "soundout.h"
#include "soundstate.h"

namespace kstx {

namespace {

constexpr int kBlockClocks = 4096;
constexpr int kBlocksPerRun = 32;
constexpr int kRunClocks = kBlocksPerRun * kBlockClocks;  // at normal speed

void Throttle() {
    Host& host = CurrentHost();
    if (HostRec.ThrottleRef == 0) HostRec.ThrottleRef = host.CounterValue();
    uint32_t elapsed = host.CounterValue() - HostRec.ThrottleRef;
    if (elapsed < HostRec.ThrottlePeriod) {
        while (elapsed < HostRec.ThrottlePeriod) {
            host.SleepMs(10);
            elapsed = host.CounterValue() - HostRec.ThrottleRef;
        }
        HostRec.ThrottleRef += HostRec.ThrottlePeriod;
    } else {
        // Late: restart from now rather than running fast to catch up.
        HostRec.ThrottleRef = host.CounterValue();
    }
}

// Whole 1024ths of the clocks run (at normal speed) into the speed figure; the rest waits
// for the next run.
constexpr int kSpeedUnitClocks = 1024;
constexpr int64_t kSpeedUnitsPerSecond = 4194304 / kSpeedUnitClocks;
int gSpeedClocksLeft = 0;

void MeasureSpeed(int clocks) {
    Host& host = CurrentHost();
    gSpeedClocksLeft += clocks;
    HostRec.SpeedAccum += gSpeedClocksLeft / kSpeedUnitClocks;
    gSpeedClocksLeft %= kSpeedUnitClocks;
    if (!HostRec.SpeedWindowStarted) {
        HostRec.SpeedWindowStart = host.TickCount();
        HostRec.SpeedWindowStarted = 1;
    }
    // In 64 bits: after a long stop in the debugger the window spans minutes.
    const int64_t t = host.TickCount() - HostRec.SpeedWindowStart;
    if (t >= 1000) {
        HostRec.PercentSpeed = static_cast<int32_t>(int64_t{HostRec.SpeedAccum} * 100 * 1000 / (t * kSpeedUnitsPerSecond));
        HostRec.SpeedWindowStart = host.TickCount();
        HostRec.SpeedAccum = 0;
    }
}

void ReportPendingWarning() {
    if (Machine.PendingWarning == -1) return;
    CurrentHost().MessageBox(MsgOwner::DebuggerWindow, "Debug Warning",
                             WarningMessageText(Machine.PendingWarning), MsgIcon::Warning);
    Machine.PendingWarning = -1;
}

// With sound on, a block runs in short chunks, each followed by the sound generated
// over it.
struct SoundChunks {
    int left;               // chunks of the block still to end
    int target;             // the running chunk's request
    int normalSpeedClocks;  // a chunk's length at normal speed: the quality's, for the block
};
SoundChunks gSoundChunks;

// The speed may change within a block (a colour game's speed switch); the quality is
// the block's, divided out once rather than at every chunk.
int SoundChunkTarget() { return gSoundChunks.normalSpeedClocks * Machine.SpeedFactor - HostRec.ClockCarry; }

int EndSoundChunk(int done) {
    GenerateSoundToNow();
    HostRec.ClockCarry = done - gSoundChunks.target;
    if (--gSoundChunks.left == 0) return 0;
    gSoundChunks.target = SoundChunkTarget();
    return gSoundChunks.target;
}

}  // namespace

void RunBlock() {
    if (!Machine.RomLoaded || !Run.Running) return;
    RefreshDebugChecks();
    const WatchedPagesAside watched;
    if (Machine.SoundEnabled) {
        gSoundChunks.left = Machine.SoundQuality * 16;
        gSoundChunks.normalSpeedClocks = 256 / Machine.SoundQuality;
        gSoundChunks.target = SoundChunkTarget();
        RunCore(gSoundChunks.target, EndSoundChunk);
        // A stop in the debugger ends the run inside a chunk: the sound goes as far as
        // the machine went, and the next block starts afresh.
        if (gSoundChunks.left > 0) {
            GenerateSoundToNow();
            HostRec.ClockCarry = 0;
        }
    } else {
        const int target = Machine.SpeedFactor * kBlockClocks - HostRec.ClockCarry;
        const int done = RunCore(target);
        // Silent, but the sound unit's lengths and sweeps still run out.
        GenerateSoundToNow();
        HostRec.ClockCarry = done - target;
    }
}

void StepInstruction() {
    if (!Machine.RomLoaded) return;
    RefreshDebugChecks();
    const WatchedPagesAside watched;
    // A halted processor waits to the next event at once: its HALTs are one step.
    RunCore(Cpu.Halted ? ClocksToNextEvent() : 1);
}

void RunFrameSlice() {
    Host& host = CurrentHost();
    if (!Machine.RomLoaded) {
        host.SleepMs(50);
        return;
    }
    if (Run.Debugging && !Run.Running) {
        host.SleepMs(10);
    } else {
        for (int i = 0; i < kBlocksPerRun; ++i) RunBlock();
        FlushSoundOutput();
        if (Machine.SpeedRestrict) Throttle();
        if (Run.Running) MeasureSpeed(kRunClocks);
    }
    ReportPendingWarning();
    KeepBatterySaveCurrent(host.TickCount());
}

void RunFrame(bool shown) {
    if (!Machine.RomLoaded) return;
    if (!Run.Debugging || Run.Running) {
        // To the start of the next VBlank, block by block; while the LCD is off, a
        // frame's time.
        SetFramesDrawn(shown);
        const uint64_t begun = FramesBegun(), start = MachineClock();
        const uint64_t longest = uint64_t{kFrameClocks} * Machine.SpeedFactor;
        while (Run.Running && FramesBegun() == begun && MachineClock() - start < longest) RunBlock();
        SetFramesDrawn(true);
        FlushSoundOutput();
        if (Run.Running) MeasureSpeed(static_cast<int>((MachineClock() - start) / Machine.SpeedFactor));
    }
    ReportPendingWarning();
    KeepBatterySaveCurrent(CurrentHost().TickCount());
}

}  // namespace kstx
