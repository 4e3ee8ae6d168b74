// The frame loop: 1/32 s of emulated time per run, held to real time by the
// throttle (or by the wave output while sound plays), with the speed measurement,
// the report of a debug warning that stopped the machine and the battery save
// kept current.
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

void MeasureSpeed() {
    Host& host = CurrentHost();
    // One call is 131,072 clocks; 133 (not 131) per call is what reads 101 at real speed.
    HostRec.SpeedAccum += 133;
    if (!HostRec.SpeedWindowStarted) {
        HostRec.SpeedWindowStart = host.TickCount();
        HostRec.SpeedWindowStarted = 1;
    }
    // In 64 bits: after a long stop in the debugger the window spans minutes.
    const int64_t t = host.TickCount() - HostRec.SpeedWindowStart;
    if (t >= 1000) {
        HostRec.PercentSpeed =
            static_cast<int32_t>(int64_t{HostRec.SpeedAccum} * 100 / (t * 4194 / 1000));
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
        ForgetSteadySpan();  // a state image or the debugger may have changed it since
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
    ShowEveryFrame();
    RefreshDebugChecks();
    const WatchedPagesAside watched;
    RunCore(1);
}

void RunFrameSlice(int runsLeft) {
    Host& host = CurrentHost();
    if (!Machine.RomLoaded) {
        host.SleepMs(50);
        return;
    }
    if (Run.Debugging && !Run.Running) {
        host.SleepMs(10);
    } else {
        HideFramesNoOneSees(runsLeft * kRunClocks, kRunClocks);
        for (int i = 0; i < kBlocksPerRun; ++i) RunBlock();
        if (!Machine.SoundEnabled && Machine.SpeedRestrict) Throttle();
        if (Run.Running) MeasureSpeed();
    }
    ReportPendingWarning();
    KeepBatterySaveCurrent(host.TickCount());
}

int RunsThisCall() {
    // Silent, the throttle holds every run to real time; the debugger shows every frame.
    RefreshDebugChecks();
    if (!Machine.RomLoaded || !Run.Running || Run.PerInstructionChecks || !Machine.SoundEnabled ||
        !Machine.SpeedRestrict || !CurrentHost().ShowsOnlyTheLastFrameOfARun())
        return 1;
    // A run is the same emulated time at either speed, two half clocks a clock at normal
    // speed. Its end moves by the chunks' carry, less than an instruction, and a speed
    // switch counts the chunk it falls in at the other speed.
    constexpr int kRunHalfClocks = 2 * kRunClocks;
    constexpr int kBlockHalfClocks = kSoundBlockBytes / 2 * kUnitsPerSample;
    constexpr int kMargin = 4 * 256;
    // A block is longer than a run and shorter than two: the block being filled
    // completes within two runs, and a call of two completes one block when the next
    // completes after it.
    static_assert(kRunHalfClocks < kBlockHalfClocks && kBlockHalfClocks + kMargin < 2 * kRunHalfClocks);
    return HalfClocksToNextSoundBlock() + kBlockHalfClocks > 2 * kRunHalfClocks + kMargin ? 2 : 1;
}

}  // namespace kstx
