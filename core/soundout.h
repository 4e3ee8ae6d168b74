// What turns the sound unit's mix into samples for the speaker: each change of the mix
// becomes a band-limited step at the output rate, a gentle high-pass takes the DC away
// as the console's output capacitor does, and the 16-bit stereo frames go to the host's
// audio stream, with the rate nudged so that its queue stays near its target.
#pragma once

#include <cstdint>

namespace kstx {

// The output rate the host gave, and the queue the rate control holds the host's
// stream at (0: none, for a recording that keeps everything).
void OpenSoundOutput(int rate, int targetQueuedFrames);
void CloseSoundOutput();
bool SoundOutputOpen();

// The mix (left, right, each a signed sum of the channels' outputs) changes to these
// values `units` half clocks after the start of the span being generated.
void MixChangesAt(uint32_t units, int left, int right);
// The span being generated ends `units` after its start: the samples it completes are
// made, and the next span starts there.
void EndSoundSpan(uint32_t units);
// Hands the samples made so far to the host and adjusts the rate to its queue: at the end
// of each run, and whenever enough are made.
void FlushSoundOutput();

// Frames the host's stream held at the last flush, and the rate ratio the control chose
// there (1 at the target).
int QueuedSoundFrames();
double SoundRateRatio();

}  // namespace kstx
