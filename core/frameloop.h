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

// One frame: the machine runs to the start of its next VBlank (a frame's time while the
// LCD is off), drawing and painting the frame when `shown`; then the speed figure, the
// report of a pending warning and the battery save. Nothing waits: the caller paces.
void RunFrame(bool shown);

}  // namespace kstx
