// The rewind history and its difference coding.
#include "rewind.h"

#include <cstring>

namespace kstx {

namespace {

void PutVarint(std::vector<uint8_t>& out, size_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

size_t GetVarint(const std::vector<uint8_t>& in, size_t& at) {
    size_t value = 0;
    for (int shift = 0; at < in.size(); shift += 7) {
        const uint8_t byte = in[at++];
        value |= size_t{byte & 0x7Fu} << shift;
        if (!(byte & 0x80)) break;
    }
    return value;
}

// Where the run of equal bytes from `i` ends. Most of an image stays as it was from one
// capture to the next, so the run is skipped a kilobyte at a time (the library's compare
// is fastest over long stretches), then 64 bytes, then eight.
size_t EqualRunEnd(const uint8_t* a, const uint8_t* b, size_t i, size_t size) {
    constexpr size_t kStretch = 1024;
    while (i + kStretch <= size && std::memcmp(a + i, b + i, kStretch) == 0) i += kStretch;
    constexpr size_t kBlock = 64;
    while (i + kBlock <= size && std::memcmp(a + i, b + i, kBlock) == 0) i += kBlock;
    for (uint64_t x, y; i + 8 <= size; i += 8) {
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) break;
    }
    while (i < size && a[i] == b[i]) ++i;
    return i;
}

bool HasZeroByte(uint64_t x) { return ((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) != 0; }

}  // namespace

DifferenceCoder::DifferenceCoder(std::vector<uint8_t>& image, std::vector<uint8_t>& out,
                                 std::vector<uint8_t>& literal)
    : image_(image), out_(out), literal_(literal) {
    out_.clear();
    literal_.clear();
}

// Inlined: it runs for every byte of a literal run that is not taken eight at a time.
[[gnu::always_inline]] inline bool DifferenceCoder::TakeLiteral(uint8_t change) {
    if (change != 0) {
        same_ = 0;
    } else if (++same_ == 4) {
        // The three equal bytes already taken belong to the next equal run.
        literal_.resize(literal_.size() - 3);
        EndRun();
        equal_ = 4;
        return false;
    }
    literal_.push_back(change);
    return true;
}

void DifferenceCoder::Add(const uint8_t* now, size_t size) {
    uint8_t* const kept = image_.data() + at_;
    size_t i = 0;
    while (i < size) {
        if (!inLiteral_) {
            const size_t end = EqualRunEnd(kept, now, i, size);
            equal_ += end - i;
            i = end;
            if (i == size) break;
            inLiteral_ = true;
            same_ = 0;
        }
        // A literal run goes on to the first stretch of four equal bytes (long enough to
        // pay for the two counts of a new run). Where the picture moves, long stretches
        // differ in every byte, and eight of those are taken at a time.
        while (i < size) {
            if (i + 8 <= size) {
                uint64_t x, y;
                std::memcpy(&x, kept + i, 8);
                std::memcpy(&y, now + i, 8);
                if (!HasZeroByte(x ^ y)) {
                    const uint64_t change = x ^ y;
                    const size_t at = literal_.size();
                    literal_.resize(at + 8);
                    std::memcpy(literal_.data() + at, &change, 8);
                    std::memcpy(kept + i, now + i, 8);
                    same_ = 0;
                    i += 8;
                    continue;
                }
            }
            const uint8_t change = kept[i] ^ now[i];
            kept[i] = now[i];
            ++i;
            if (!TakeLiteral(change)) break;
        }
    }
    at_ += size;
}

void DifferenceCoder::Skip(size_t size) {
    size_t i = 0;
    while (inLiteral_ && i < size) {
        ++i;
        TakeLiteral(0);
    }
    equal_ += size - i;
    at_ += size;
}

void DifferenceCoder::Finish() {
    // Equal bytes at the end need no run of their own.
    if (inLiteral_) {
        literal_.resize(literal_.size() - same_);
        EndRun();
    }
}

void DifferenceCoder::EndRun() {
    PutVarint(out_, equal_);
    PutVarint(out_, literal_.size());
    out_.insert(out_.end(), literal_.begin(), literal_.end());
    literal_.clear();
    equal_ = 0;
    inLiteral_ = false;
}

void ApplyDifference(const std::vector<uint8_t>& difference, std::vector<uint8_t>& image) {
    size_t at = 0, position = 0;
    while (at < difference.size()) {
        position += GetVarint(difference, at);
        const size_t literals = GetVarint(difference, at);
        for (size_t k = 0; k < literals && at < difference.size() && position < image.size(); ++k)
            image[position++] ^= difference[at++];
    }
}

RewindHistory& Rewind() {
    static RewindHistory history;
    return history;
}

void RewindHistory::Capture(const std::vector<ImagePiece>& pieces, int runs) {
    size_t size = 0;
    for (const ImagePiece& piece : pieces) size += piece.bytes.size();
    if (newest_.empty() || newest_.size() != size) {
        Clear();
        for (const ImagePiece& piece : pieces) newest_.insert(newest_.end(), piece.bytes.begin(), piece.bytes.end());
        return;
    }
    // Coded where the last coding was, then kept at its exact size: the budget counts
    // what is held, and no capture grows a buffer step by step.
    DifferenceCoder coder(newest_, coding_, literal_);
    for (const ImagePiece& piece : pieces) {
        if (piece.unchanged)
            coder.Skip(piece.bytes.size());
        else
            coder.Add(piece.bytes.data(), piece.bytes.size());
    }
    coder.Finish();
    differences_.emplace_back(coding_.begin(), coding_.end());
    runs_.push_back(static_cast<uint8_t>(runs));
    differenceBytes_ += differences_.back().size();
    while (!differences_.empty() && Bytes() > budget_) {
        differenceBytes_ -= differences_.front().size();
        differences_.pop_front();
        runs_.pop_front();
    }
}

int RewindHistory::StepBack(std::vector<uint8_t>& image) {
    if (differences_.empty()) return 0;
    ApplyDifference(differences_.back(), newest_);
    differenceBytes_ -= differences_.back().size();
    differences_.pop_back();
    const int runs = runs_.back();
    runs_.pop_back();
    image = newest_;
    return runs;
}

void RewindHistory::Clear() {
    newest_.clear();
    differences_.clear();
    runs_.clear();
    differenceBytes_ = 0;
}

}  // namespace kstx
