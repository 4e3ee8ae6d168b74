// The unit of work below KSTX_Run, and single instructions for the debugger.
#pragma once

namespace kstx {

// One block: 4096 clocks of emulated time (8192 at double speed), in sound chunks while sound is on.
void RunBlock();

// Runs exactly one instruction (or one stall step, or an EI and its follower).
void StepInstruction();

// KSTX_Run's body, without the Initialised test.
void RunFrameSlice();

}  // namespace kstx
