// Rewind: the machine's recent past as images of its records (a state image without
// header, thumbnail or CRC) taken at the end of every KSTX_Run (1/32 s or 1/16 s
// apart), kept small by storing each older image only as its difference from the next
// newer one, run-length coded. Stepping back costs one decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace kstx {

// At least 20 seconds of play in this much memory for every game that changes its
// memory moderately; the oldest images go first when the differences grow larger.
constexpr size_t kRewindBudgetBytes = size_t{64} << 20;

// A piece of a machine image: bytes where they lie, and whether they are known to be
// as they were in the last image listed (so that a capture need not compare them).
struct ImagePiece {
    std::span<const uint8_t> bytes;
    bool unchanged = false;
};

class RewindHistory {
public:
    explicit RewindHistory(size_t budgetBytes = kRewindBudgetBytes) : budget_(budgetBytes) {}

    // Adds the image made of `pieces`, in order, as the newest, `runs` runs of 1/32 s
    // after the one before it; an image of another size (another game) starts afresh. A
    // piece marked unchanged must equal the same bytes of the newest image.
    void Capture(const std::vector<ImagePiece>& pieces, int runs = 1);
    // Drops the newest image and gives the one before it, with the runs between the two;
    // 0 when there is none.
    int StepBack(std::vector<uint8_t>& image);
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
    std::deque<uint8_t> runs_;  // runs_[i]: the runs from image i to image i + 1
    size_t differenceBytes_ = 0;
    std::vector<uint8_t> coding_;   // the last difference coded, its memory kept
    std::vector<uint8_t> literal_;  // the coder's literal run, its memory kept
};

// The history of the one machine, kept while rewinding is enabled.
RewindHistory& Rewind();

// Codes the XOR of `image` and a new image of the same size, given piece by piece, as
// runs: a varint count of zero bytes, a varint count of literal bytes, the literal
// bytes, again to the last change. The coding goes into `out`, in place of what it held;
// `image` becomes the new image as the pieces come (only the bytes that differ are
// written), so the new image is never copied whole. `literal` is working memory.
class DifferenceCoder {
public:
    DifferenceCoder(std::vector<uint8_t>& image, std::vector<uint8_t>& out, std::vector<uint8_t>& literal);
    // The next piece; all of them together are as long as `image`.
    void Add(const uint8_t* now, size_t size);
    // The next piece, known to equal the image there: coded as Add would code it, unread.
    void Skip(size_t size);
    void Finish();

private:
    void EndRun();
    // Takes one byte of change into the literal run: false when it ends the run.
    bool TakeLiteral(uint8_t change);

    std::vector<uint8_t>& image_;
    std::vector<uint8_t>& out_;
    std::vector<uint8_t>& literal_;  // the literal run so far, XORed
    size_t at_ = 0;                  // bytes of the new image taken
    size_t equal_ = 0;               // equal bytes before the literal run
    bool inLiteral_ = false;
    int same_ = 0;                   // equal bytes at the literal run's end, fewer than four
};
// Turns `image` into the other image of the difference, in place.
void ApplyDifference(const std::vector<uint8_t>& difference, std::vector<uint8_t>& image);

}  // namespace kstx
