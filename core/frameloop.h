// The unit of work below KSTX_Run, and single instructions for the debugger.
#pragma once

namespace kstx {

// One block: 4096 clocks of emulated time (8192 at double speed), in sound chunks while sound is on.
void RunBlock();

// Runs exactly one instruction (or one stall step, or an EI and its follower).
void StepInstruction();

// The runs of 1/32 s the next KSTX_Run makes. Two on a host that shows only the last
// frame of a call, while sound paces the machine, when the two complete no more than
// one sound block: the generator waits for the device at most once in them, and the
// picture the first ends on need not be shown. Otherwise one, which completes a block
// then too.
int RunsThisCall();

// One run: 1/32 s of emulated time, then the throttle, the speed figure, the report of
// a pending warning and the battery save. `runsLeft` counts this one and those that
// follow it in the same call.
void RunFrameSlice(int runsLeft);

}  // namespace kstx
