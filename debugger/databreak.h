// Data breakpoints: stop after the instruction that reads or writes a watched address
// or range, optionally only for certain values. They watch through the memory map's
// hooks (see WatchAccesses): the processor's accesses are tested, the debugger's own
// reads and edits never are, and nothing is tested while none is set.
// The same hooks carry the link-port send log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kstx {

enum class AccessKind : uint8_t { Read = 1, Write = 2, Access = 3 };

// The optional value test of a data breakpoint: the byte read or written against
// `value`.
enum class ValueTest : uint8_t { Any, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

struct DataBreakpoint {
    uint16_t first = 0;
    uint16_t last = 0;  // inclusive; first for a single address
    AccessKind kind = AccessKind::Access;
    ValueTest test = ValueTest::Any;
    uint8_t value = 0;
    bool enabled = true;
    uint32_t hits = 0;

    bool Matches(uint16_t address, uint8_t byte, AccessKind access) const;
};

// The access that stopped the machine.
struct DataHit {
    uint16_t address;
    uint8_t value;
    AccessKind access;  // Read or Write
    uint16_t pc;        // where the accessing instruction starts
};

constexpr size_t kMaxDataBreakpoints = 64;

const std::vector<DataBreakpoint>& DataBreakpoints();
// False, and nothing added, when the list is full or first > last.
bool AddDataBreakpoint(const DataBreakpoint& breakpoint);
void RemoveDataBreakpoint(size_t index);
void SetDataBreakpointEnabled(size_t index, bool enabled);
void ClearDataBreakpoints();
void ResetDataBreakpointHits();

// True while the hooks test the processor's accesses (an enabled data breakpoint).
bool DataBreakpointsArmed();

// The access the stop test acts on: the first match since the last call.
std::optional<DataHit> TakeDataHit();

// A watch as typed: "ADDR" or "FIRST-LAST", each hexadecimal or a label, then an
// optional ":r", ":w" or ":rw" (without it: any access). False with the reason in
// `error` when it is none of these.
bool ParseWatch(std::string_view text, DataBreakpoint& watch, std::string& error);

// "write of $91 to FF40" and the like; the stop line of the debugger and kstx-run.
std::string DataHitText(const DataHit& hit);
// "FF40 write", "C000-C0FF read == $2A": a breakpoint as lists show it.
std::string DataBreakpointText(const DataBreakpoint& breakpoint);
const char* AccessKindName(AccessKind kind);  // "read", "write", "access"
const char* ValueTestSymbol(ValueTest test);  // "", "==", "!=", "<", "<=", ">", ">="

// The link-port send log: every write of SC that starts a transfer is passed on with
// SB. Null: none.
using LinkSendObserver = void (*)(uint8_t byte);
void SetLinkSendObserver(LinkSendObserver observer);

}  // namespace kstx
