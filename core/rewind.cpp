// The rewind history and its difference coding.
#include "rewind.h"

#include <cstring>
#include <utility>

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
// capture to the next, so the run is skipped 64 bytes at a time, then eight.
size_t EqualRunEnd(const uint8_t* a, const uint8_t* b, size_t i, size_t size) {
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

// Where a literal run from `i` ends: at the first stretch of four equal bytes (long
// enough to pay for the two counts of a new run), or at the end. Where the picture
// moves, long runs differ in every byte, and eight of those are skipped at a time.
size_t LiteralRunEnd(const uint8_t* a, const uint8_t* b, size_t i, size_t size) {
    while (i < size) {
        if (i + 8 <= size) {
            uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (!HasZeroByte(x ^ y)) {
                i += 8;
                continue;
            }
        }
        size_t same = 0;
        while (i + same < size && same < 4 && a[i + same] == b[i + same]) ++same;
        if (same == 4 || i + same == size) break;
        i += same + 1;
    }
    return i;
}

}  // namespace

void EncodeDifference(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to, std::vector<uint8_t>& out) {
    out.clear();
    const size_t size = from.size();
    size_t i = 0;
    while (i < size) {
        const size_t zeroStart = i;
        i = EqualRunEnd(from.data(), to.data(), i, size);
        const size_t literalStart = i;
        i = LiteralRunEnd(from.data(), to.data(), i, size);
        PutVarint(out, literalStart - zeroStart);
        PutVarint(out, i - literalStart);
        const size_t at = out.size();
        out.resize(at + (i - literalStart));
        for (size_t k = literalStart; k < i; ++k) out[at + k - literalStart] = from[k] ^ to[k];
    }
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

void RewindHistory::Capture(std::vector<uint8_t>& image) {
    if (!newest_.empty() && newest_.size() == image.size()) {
        // Coded where the last coding was, then kept at its exact size: the budget counts
        // what is held, and no capture grows a buffer step by step.
        EncodeDifference(image, newest_, coding_);
        differences_.emplace_back(coding_.begin(), coding_.end());
        differenceBytes_ += differences_.back().size();
    } else {
        Clear();
    }
    std::swap(newest_, image);
    while (!differences_.empty() && Bytes() > budget_) {
        differenceBytes_ -= differences_.front().size();
        differences_.pop_front();
    }
}

bool RewindHistory::StepBack(std::vector<uint8_t>& image) {
    if (differences_.empty()) return false;
    ApplyDifference(differences_.back(), newest_);
    differenceBytes_ -= differences_.back().size();
    differences_.pop_back();
    image = newest_;
    return true;
}

void RewindHistory::Clear() {
    newest_.clear();
    differences_.clear();
    differenceBytes_ = 0;
}

}  // namespace kstx
