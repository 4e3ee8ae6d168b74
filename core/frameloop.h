// The unit of work below KSTX_Run, and single instructions for the debugger.
#pragma once

namespace kstx {

// One block: 4096 clocks of emulated time (8192 at double speed), in sound chunks while sound is on.
void RunBlock();

// Runs exactly one instruction (or one stall step, or an EI and its follower).
void StepInstruction();

// One run: 1/32 s of emulated time, then the throttle, the speed figure, the report of
// a pending warning and the battery save.
void RunFrameSlice();

// True when the next run will end before the sound generator next waits for the device,
// on a host that shows only the last frame of a KSTX_Run: the picture this run ends on
// would then be on the screen only while the next run is emulated.
bool NextRunFollowsAtOnce();

}  // namespace kstx
