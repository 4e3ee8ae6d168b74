#include "conventions.h"

#include "machine.h"
#include "memory.h"

namespace kstx {

namespace {

constexpr uint8_t kOpJr = 0x18;
// The marker after the jump: the words 6464 and 0000, low byte first.
constexpr uint8_t kMarker[4] = {0x64, 0x64, 0x00, 0x00};
constexpr int kTextOffset = 3 + sizeof kMarker;  // ld d,d, jr and its offset, the marker

bool gLdDDMessages = false;
std::deque<std::string> gMessages;
uint64_t gMessageChanges = 0;

uint8_t At(uint16_t base, int offset) { return DebugRead(static_cast<uint16_t>(base + offset)); }

}  // namespace

void SetLdBBStops(bool on) { Run.LdBBStops = on ? 1 : 0; }
bool LdBBStops() { return Run.LdBBStops != 0; }
void SetLdDDMessages(bool on) { gLdDDMessages = on; }
bool LdDDMessages() { return gLdDDMessages; }

std::optional<std::string> MessageAt(uint16_t address) {
    if (At(address, 0) != kOpLdDD || At(address, 1) != kOpJr) return std::nullopt;
    for (int i = 0; i < 4; ++i)
        if (At(address, 3 + i) != kMarker[i]) return std::nullopt;
    // The jump lands after the text; a jump that does not clear the marker is no block.
    const int end = 3 + static_cast<int8_t>(At(address, 2));
    if (end < kTextOffset) return std::nullopt;
    std::string text;
    for (int i = kTextOffset; i < end; ++i) {
        const char c = static_cast<char>(At(address, i));
        if (c == '\0') break;
        text.push_back(c);
    }
    return text;
}

void PostMessageAfter(uint16_t executedPc) {
    if (!gLdDDMessages || DebugRead(executedPc) != kOpLdDD) return;
    std::optional<std::string> text = MessageAt(executedPc);
    if (!text) return;
    gMessages.push_back(std::move(*text));
    if (gMessages.size() > kMaxMessages) gMessages.pop_front();
    ++gMessageChanges;
}

const std::deque<std::string>& DebugMessages() { return gMessages; }
uint64_t DebugMessagesChanges() { return gMessageChanges; }

void ClearDebugMessages() {
    gMessages.clear();
    ++gMessageChanges;
}

}  // namespace kstx
