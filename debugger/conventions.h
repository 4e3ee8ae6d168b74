// The two source-level conventions of homebrew programs, each switched on from the
// debugger's Debug menu:
//   ld b,b   stops like a breakpoint (Run.LdBBStops);
//   ld d,d   followed by "jr" over the words 6464 and 0000 and a zero-terminated
//            text posts that text to the message list:
//                ld d,d / jr .end / dw $6464, $0000 / db "text", 0 / .end:
// Both are recognised by the debugger's stop test after each instruction, never by the
// interpreter.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace kstx {

constexpr uint8_t kOpLdBB = 0x40;
constexpr uint8_t kOpStop = 0x10;
constexpr uint8_t kOpLdDD = 0x52;

void SetLdBBStops(bool on);
bool LdBBStops();
void SetLdDDMessages(bool on);
bool LdDDMessages();

// The text of the message block that starts with the ld d,d at `address`, or empty
// when the bytes there are not one. The text ends at its zero or where the jump lands,
// whichever comes first (so at 123 characters).
std::optional<std::string> MessageAt(uint16_t address);

// The stop test's part: after the instruction at `executedPc`, a message block whose
// ld d,d just ran posts its text.
void PostMessageAfter(uint16_t executedPc);

// The messages posted, oldest first; the oldest go beyond kMaxMessages.
const std::deque<std::string>& DebugMessages();
// How many messages were ever posted (or cleared): a view rebuilds its list only when
// this has changed.
uint64_t DebugMessagesChanges();
void ClearDebugMessages();
constexpr size_t kMaxMessages = 1000;

}  // namespace kstx
