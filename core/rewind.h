// Rewind: the machine's recent past as images of its records (a state image without
// header, thumbnail or CRC) taken at every run of the frame loop (1/32 s apart), kept
// small by storing each older image only as its difference from the next newer one,
// run-length coded. Stepping back costs one decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace kstx {

// At least 20 seconds of play in this much memory for every game that changes its
// memory moderately; the oldest images go first when the differences grow larger.
constexpr size_t kRewindBudgetBytes = size_t{64} << 20;

class RewindHistory {
public:
    explicit RewindHistory(size_t budgetBytes = kRewindBudgetBytes) : budget_(budgetBytes) {}

    // Adds `image` as the newest; an image of another size (another game) starts afresh.
    // `image` gets back the memory of the one before, to write the next image into.
    void Capture(std::vector<uint8_t>& image);
    // Drops the newest image and gives the one before it; false when there is none.
    bool StepBack(std::vector<uint8_t>& image);
    void Clear();

    // Images that StepBack can still go back to.
    size_t Depth() const { return differences_.size(); }
    // The memory the history holds: the newest image and every difference.
    size_t Bytes() const { return newest_.size() + differenceBytes_; }

private:
    size_t budget_;
    std::vector<uint8_t> newest_;
    // differences_[i] turns image i + 1 into image i; the oldest first.
    std::deque<std::vector<uint8_t>> differences_;
    size_t differenceBytes_ = 0;
    std::vector<uint8_t> coding_;  // the last difference coded, its memory kept
};

// The history of the one machine, kept while rewinding is enabled.
RewindHistory& Rewind();

// The XOR of two images of the same size, as runs: a varint count of zero bytes, a
// varint count of literal bytes, the literal bytes, again to the end; in `out`, in place
// of what it held.
void EncodeDifference(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to, std::vector<uint8_t>& out);
// Turns `image` into the other image of the difference, in place.
void ApplyDifference(const std::vector<uint8_t>& difference, std::vector<uint8_t>& image);

}  // namespace kstx
