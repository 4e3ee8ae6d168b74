// Fuzz target: the memory panel's rows and search on a fuzzed memory image with a
// fuzzed cursor, kind and search text. A match must lie inside the address space,
// at or after the search start, and really hold what was searched for.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "memsearch.h"

namespace {

// Checks the memory panel's cursor, rows and search against rules worked out separately here. The
// input is split into a kind, a cursor, a movement, a search text and the memory image, which the
// tested functions read through ReadMemory. The moved cursor feeds both the rows and the search. A
// broken rule traps, which the fuzzer records as a finding.
uint8_t gMemory[0x10000];
uint8_t ReadMemory(uint16_t address) { return gMemory[address]; }

// Compares the bytes at the match again. Numbers are stored low byte first: the word 1234 at C000
// needs 34 at C000 and 12 at C001. Words and longer numbers match at even addresses only. For the
// number kinds the text must already have parsed, since the result is dereferenced unchecked.
bool MatchHolds(kstx::SearchKind kind, const std::string& text, uint32_t address) {
    if (kind == kstx::SearchKind::String) {
        if (address + text.size() > 0x10000) return false;
        return std::memcmp(gMemory + address, text.data(), text.size()) == 0;
    }
    const int bytes = kind == kstx::SearchKind::Byte ? 1 : kind == kstx::SearchKind::Word ? 2 : 4;
    if (bytes > 1 && (address & 1)) return false;
    const uint32_t value = *kstx::ParseHexNumber(text);
    for (int i = 0; i < bytes; ++i)
        if (gMemory[(address + i) & 0xFFFF] != static_cast<uint8_t>(value >> (8 * i))) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const auto kind = static_cast<kstx::SearchKind>(input.ConsumeIntegralInRange<int>(0, 3));
    const int32_t cursor = input.ConsumeIntegral<int32_t>();
    const int32_t delta = input.ConsumeIntegral<int32_t>();
    // The extra 16 characters let the text exceed the limit, so that TextTooLong can be reached.
    const std::string text = input.ConsumeRandomLengthString(kstx::kMaxSearchText + 16);
    // Takes all that is left, so it has to come after the other reads.
    const std::vector<uint8_t> memory = input.ConsumeRemainingBytes<uint8_t>();
    // The array outlives a call; without clearing it, a short input would see bytes of the
    // previous one and not replay alone.
    std::memset(gMemory, 0, sizeof gMemory);
    std::copy_n(memory.begin(), std::min(memory.size(), sizeof gMemory), gMemory);

    const int32_t moved = kstx::MoveMemoryCursor(cursor, delta);
    for (int row = 0; row < kstx::kMemRows; ++row) {
        const kstx::MemoryRowText shown = kstx::MemoryRowAt(moved, row, ReadMemory);
        if (shown.address.size() != 6 || shown.text.size() != kstx::kMemColumns) __builtin_trap();
        for (const std::string& byte : shown.bytes)
            if (byte.size() != 2) __builtin_trap();
    }

    const kstx::SearchResult result = kstx::SearchMemory(kind, text, moved, ReadMemory);
    const bool number = kind != kstx::SearchKind::String;
    const bool parsed = kstx::ParseHexNumber(text).has_value();
    switch (result.status) {
    case kstx::SearchStatus::Found: {
        if (number && !parsed) __builtin_trap();
        // The search begins past the cursor, at the position 2 further on. Words and longer
        // numbers round that down to even, so a start of C001 allows a match at C000.
        const uint32_t start = static_cast<uint32_t>(kstx::MoveMemoryCursor(moved, 2)) & 0xFFFFFF;
        const uint32_t first = number && kind != kstx::SearchKind::Byte ? start & ~1u : start;
        const uint32_t at = static_cast<uint32_t>(result.address);
        if (at < first || at > 0xFFFF || !MatchHolds(kind, text, at)) __builtin_trap();
        break;
    }
    // Each refusal must fit the input: this one needs a number kind with text that does not parse,
    // the next a string over the limit.
    case kstx::SearchStatus::NotANumber:
        if (!number || parsed) __builtin_trap();
        break;
    case kstx::SearchStatus::TextTooLong:
        if (number || text.size() <= kstx::kMaxSearchText) __builtin_trap();
        break;
    case kstx::SearchStatus::NotFound:
        break;
    }
    return 0;
}
