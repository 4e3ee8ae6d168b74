// The debugger's log file: an instruction trace, one line per instruction as it is
// about to run, and the bytes the program sends and receives through the link port.
//
//   01:4A2F  FA 40 C0  ld   a,(score)            AF=1180 BC=0013 DE=00D8 HL=014D SP=DFF1
//   ; link send $41
//   ; link receive $FF
//
// A trace line gives the bank and address of the instruction, its bytes, its text (with
// the game's labels) and the registers before it runs. The file never grows past its
// cap: the line that would pass it is replaced by a note, and logging stops there
// until the log is cleared.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kstx {

constexpr uint64_t kDefaultLogCap = 64ull << 20;

// Opens `path` for the log: appended to, or emptied first when `fresh`. Returns "" or
// why not. The cap counts what the file already holds.
std::string OpenLog(const std::string& path, bool fresh, uint64_t cap = kDefaultLogCap);
// Logs into `stream`, which the caller opened empty and closes (the runner writes its
// trace through a file replaced whole); `name` is what LogPath() says.
void OpenLog(std::FILE* stream, const std::string& name, uint64_t cap = kDefaultLogCap);
// Writes out what is buffered and lets the file go (closed, unless the caller owns it).
void CloseLog();
bool LogOpen();
const std::string& LogPath();
// Empties the log file opened by its path; logging goes on from its start. Returns ""
// or why not.
std::string ClearLog();
// Writes out what is buffered, so that the file can be read.
void FlushLog();
bool LogFull();

// What goes into the log while it is open.
void SetTraceEnabled(bool on);
bool TraceEnabled();
void SetLinkSendLogged(bool on);
bool LinkSendLogged();
void SetLinkReceiveLogged(bool on);
bool LinkReceiveLogged();

// The instruction trace only covers these ranges when there are any.
struct AddressRange {
    uint16_t first, last;  // inclusive
};
void SetLoggedRanges(std::vector<AddressRange> ranges);
const std::vector<AddressRange>& LoggedRanges();
// Ranges as typed: "0150-01FF", "C000" or a label, separated by commas, blanks or
// lines. False with the reason in `error` when a part is none of these.
bool ParseAddressRanges(std::string_view text, std::vector<AddressRange>& ranges, std::string& error);
std::string AddressRangesText(const std::vector<AddressRange>& ranges);

// The trace line of the instruction at PC, with the registers as they are now.
std::string TraceLine();

// Whether the stop test has log work after each instruction.
bool LogNeedsChecks();
// The stop test's part: traces the instruction about to run and notes a byte that the
// link port has just received.
void LogAfterInstruction();

}  // namespace kstx
