// Band-limited synthesis. A change of the mix by d at a time between two samples is a
// step: sampled naively it aliases, so instead the step's band-limited shape (the
// running sum of a windowed sinc) is spread over the samples around it, from a table of
// 32 phases of 16 taps each. The buffer holds the steps' differences: summed sample by
// sample they give the signal, and a one-pole high-pass, which takes the differences
// themselves, centres it on 0.
#include "soundout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "host.h"
#include "soundstate.h"

namespace kstx {

namespace {

constexpr int kTaps = 16;
constexpr int kPhases = 32;
constexpr int kPhaseBits = 5;
static_assert(1 << kPhaseBits == kPhases);
// Samples in the ring of differences: far more than one span ever covers.
constexpr int kRingSize = 1 << 13;
constexpr uint32_t kRingMask = kRingSize - 1;
constexpr uint64_t kRebase = uint64_t{kRingSize} << 16;
// Frames made before they go to the host at once.
constexpr int kStagedFrames = 256;
// The rate control: at most this far from the nominal rate, and how fast it follows
// the queue (the share of each new measurement in its running mean).
constexpr double kMaxRateChange = 0.005;
constexpr double kQueueSmoothing = 0.05;
// The high-pass's corner, in Hz: below anything a game plays.
constexpr double kHighPassHz = 16.0;

// kernel[p][k]: the difference the step makes between samples k - 1 and k of its 16,
// for a step p/32 of a sample past the 8th.
struct Kernel {
    std::array<std::array<float, kTaps>, kPhases> taps;
};

// The band-limited step at every 32nd of a sample over its 16 samples: the running
// integral of a sinc whose band ends a little below the output's Nyquist frequency,
// under a Blackman window of 16 samples, normalised to end at 1.
std::array<double, kTaps * kPhases + 1> BandLimitedStep() {
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kCutoff = 0.45;  // of the sample rate
    constexpr int kSubsteps = 16;     // of the midpoint integration, in each 32nd
    constexpr int kPoints = kTaps * kPhases;
    std::array<double, kPoints + 1> step{};
    for (int j = 0; j < kPoints; ++j) {
        double cell = 0;
        for (int i = 0; i < kSubsteps; ++i) {
            const double w = (j + (i + 0.5) / kSubsteps) / kPoints;  // 0 to 1 across the window
            const double x = 2 * kCutoff * (w - 0.5) * kTaps;
            const double sinc = std::abs(x) < 1e-12 ? 1 : std::sin(kPi * x) / (kPi * x);
            cell += sinc * (0.42 - 0.5 * std::cos(2 * kPi * w) + 0.08 * std::cos(4 * kPi * w));
        }
        step[j + 1] = step[j] + cell;
    }
    for (double& value : step) value /= step[kPoints];
    return step;
}

Kernel MakeKernel() {
    const auto step = BandLimitedStep();
    Kernel kernel{};
    for (int p = 0; p < kPhases; ++p) {
        double previous = 0;
        for (int k = 0; k < kTaps; ++k) {
            // Tap k falls k - 7 - p/32 samples from the step, which is the point
            // 32 (k + 1) - p of the 32nds counted from the window's start.
            const double now = step[kPhases * (k + 1) - p];
            kernel.taps[p][k] = static_cast<float>(now - previous);
            previous = now;
        }
        // The sliver of the window past the last tap goes into it: the step then lands
        // at its full height exactly.
        kernel.taps[p][kTaps - 1] += static_cast<float>(1 - previous);
    }
    return kernel;
}

struct Output {
    bool open = false;
    int rate = 0;
    int target = 0;  // frames the host's queue is held at; 0 for none
    // 2^-32 samples per half clock of normal speed, and the position of the span's start.
    uint64_t step = 0;
    uint64_t spanStart = 0;
    // The steps' differences, by sample index modulo the ring.
    std::array<float, kRingSize> left{}, right{};
    uint64_t made = 0;  // samples made so far: every one before it is complete
    // The mix as the last change left it, and the high-pass's output.
    int mixLeft = 0, mixRight = 0;
    float passLeft = 0, passRight = 0;
    float highPass = 0;
    std::array<int16_t, 2 * kStagedFrames> staged{};
    int stagedFrames = 0;
    double queueMean = 0;
    int queued = 0;
    double ratio = 1;
};
Output gOut;

const Kernel& TheKernel() {
    static const Kernel kernel = MakeKernel();
    return kernel;
}

void SetRatio(double ratio) {
    gOut.ratio = ratio;
    // (rate x ratio) samples a second over 2^23 units a second, in 2^-32 samples.
    gOut.step = static_cast<uint64_t>(std::llround(gOut.rate * ratio * (double{1 << 9})));
}

void AddStep(uint64_t at, int dl, int dr) {
    const auto& taps = TheKernel().taps[(at >> (32 - kPhaseBits)) & (kPhases - 1)];
    const uint64_t first = (at >> 32) - (kTaps / 2 - 1);
    for (int k = 0; k < kTaps; ++k) {
        const uint32_t i = static_cast<uint32_t>(first + k) & kRingMask;
        gOut.left[i] += static_cast<float>(dl) * taps[k];
        gOut.right[i] += static_cast<float>(dr) * taps[k];
    }
}

// Rounded to the nearest within the 16-bit range.
int16_t ToSample(float value) {
    return static_cast<int16_t>(std::lrint(std::min(std::max(value, -32768.0f), 32767.0f)));
}

// Makes the samples no future step can reach any more, a staging buffer at a time.
void MakeSamples(uint64_t upTo) {
    float passLeft = gOut.passLeft, passRight = gOut.passRight;
    const float highPass = gOut.highPass;
    while (gOut.made < upTo) {
        const int frames = static_cast<int>(std::min<uint64_t>(upTo - gOut.made, kStagedFrames - gOut.stagedFrames));
        int16_t* out = &gOut.staged[2 * gOut.stagedFrames];
        uint32_t i = static_cast<uint32_t>(gOut.made);
        for (int n = 0; n < frames; ++n, ++i) {
            const uint32_t at = i & kRingMask;
            // The high-pass: y[n] = x[n] - x[n-1] + R y[n-1], where x[n] - x[n-1] is
            // the difference the ring holds: the running sum is never needed itself.
            passLeft = gOut.left[at] + highPass * passLeft;
            passRight = gOut.right[at] + highPass * passRight;
            gOut.left[at] = gOut.right[at] = 0;
            out[2 * n] = ToSample(passLeft);
            out[2 * n + 1] = ToSample(passRight);
        }
        gOut.made += static_cast<uint64_t>(frames);
        gOut.stagedFrames += frames;
        if (gOut.stagedFrames == kStagedFrames) FlushSoundOutput();
    }
    gOut.passLeft = passLeft;
    gOut.passRight = passRight;
}

}  // namespace

void OpenSoundOutput(int rate, int targetQueuedFrames) {
    gOut = Output{};
    gOut.open = rate > 0;
    gOut.rate = rate;
    gOut.target = targetQueuedFrames;
    gOut.queueMean = targetQueuedFrames;
    gOut.highPass = static_cast<float>(std::exp(-2 * 3.14159265358979323846 * kHighPassHz / std::max(rate, 1)));
    gOut.spanStart = uint64_t{kTaps / 2 - 1} << 32;
    SetRatio(1);
    TheKernel();
}

void CloseSoundOutput() { gOut.open = false; }

bool SoundOutputOpen() { return gOut.open; }

void MixChangesAt(uint32_t units, int left, int right) {
    if (!gOut.open || (left == gOut.mixLeft && right == gOut.mixRight)) return;
    AddStep(gOut.spanStart + units * gOut.step, left - gOut.mixLeft, right - gOut.mixRight);
    gOut.mixLeft = left;
    gOut.mixRight = right;
}

void EndSoundSpan(uint32_t units) {
    if (!gOut.open) return;
    gOut.spanStart += units * gOut.step;
    // Positions count from a point that moves on a whole ring at a time, so that the
    // sample indices never grow large (the ring's indices stay as they were).
    if (gOut.made >= kRebase) {
        gOut.made -= kRebase;
        gOut.spanStart -= kRebase << 32;
    }
    // A step at the span's start reaches back to this sample at the earliest (the
    // output starts that far into its samples, so this never goes below 0).
    const uint64_t reached = (gOut.spanStart >> 32) - (kTaps / 2 - 1);
    if (reached > gOut.made) MakeSamples(reached);
}

void FlushSoundOutput() {
    if (!gOut.open) return;
    Host& host = CurrentHost();
    if (gOut.stagedFrames != 0) {
        host.AudioPush(gOut.staged.data(), gOut.stagedFrames);
        gOut.stagedFrames = 0;
    }
    gOut.queued = host.AudioQueuedFrames();
    if (gOut.target == 0) return;
    // Faster when the queue runs short, slower when it grows: never more than half a
    // percent either way, too little to hear as pitch.
    gOut.queueMean += kQueueSmoothing * (gOut.queued - gOut.queueMean);
    const double error = (gOut.target - gOut.queueMean) / gOut.target;
    SetRatio(1 + kMaxRateChange * std::clamp(error, -1.0, 1.0));
}

int QueuedSoundFrames() { return gOut.queued; }

double SoundRateRatio() { return gOut.ratio; }

}  // namespace kstx
