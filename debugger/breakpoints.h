// Code breakpoints: the list of addresses (BreakpointList of the run-control record),
// and for each an optional condition, whether it is enabled and how often it stopped
// the machine. The window program keeps them per game in NAME.breakpoints beside the
// ROM image, with the data breakpoints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "condition.h"

namespace kstx {

// Toggle returns false only when it refuses to add a breakpoint because the list
// already holds kMaxBreakpoints; nothing changes then. Without a ROM image it does
// nothing (and returns true: nothing was refused). A breakpoint added starts enabled,
// without condition, with no hits.
bool ToggleBreakpoint(uint16_t address);
// Adds a breakpoint at `address` unless there is one; false only when the list is full.
bool SetBreakpoint(uint16_t address);
bool HasBreakpoint(uint16_t address);
// Clears the code and the data breakpoints.
void ClearAllBreakpoints();

struct CodeBreakpoint {
    uint16_t address;
    bool enabled;
    std::string condition;       // as typed; empty: none
    std::string conditionError;  // why the condition cannot be used; it then always stops
    uint32_t hits;
};

// The breakpoints in the order set.
std::vector<CodeBreakpoint> CodeBreakpoints();
bool BreakpointEnabled(uint16_t address);
void SetBreakpointEnabled(uint16_t address, bool enabled);
// Sets the condition of the breakpoint at `address` (adding the breakpoint when there
// is none); empty text removes the condition. False, with the parser's message in
// `error` and nothing changed, when the text is not a condition.
bool SetBreakpointCondition(uint16_t address, const std::string& text, std::string& error);
// The same, but a text that does not parse is kept as it is, with its error: for a
// condition read back from a file whose labels may have changed since.
void RestoreBreakpoint(uint16_t address, bool enabled, const std::string& condition);

// The stop test's question at `pc`: an enabled breakpoint there whose condition holds
// (or cannot be evaluated). Counts the hit; `why` then names the breakpoint.
bool BreakpointStops(uint16_t pc, std::string& why);

}  // namespace kstx
