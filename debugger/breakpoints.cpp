#include "breakpoints.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "databreak.h"
#include "machine.h"

namespace kstx {

namespace {

// What a breakpoint carries beyond its address, kept by address: the list itself is
// the run-control record's.
struct Details {
    bool enabled = true;
    std::string condition;
    std::optional<Condition> compiled;
    std::string conditionError;
    uint32_t hits = 0;
};
std::map<uint16_t, Details> gDetails;

int32_t* BreakpointsEnd() { return Run.Breakpoints + Run.BreakpointCount; }

int32_t* FindBreakpoint(int32_t address) {
    return std::find(Run.Breakpoints, BreakpointsEnd(), address);
}

bool Listed(uint16_t address) { return FindBreakpoint(address) != BreakpointsEnd(); }

// The details of a listed breakpoint; a breakpoint the list holds without any (put
// there directly) gets the defaults.
Details& DetailsOf(uint16_t address) { return gDetails[address]; }

bool Add(uint16_t address) {
    if (Run.BreakpointCount >= kMaxBreakpoints) return false;
    Run.Breakpoints[Run.BreakpointCount++] = address;
    gDetails[address] = Details{};
    return true;
}

}  // namespace

bool ToggleBreakpoint(uint16_t address) {
    if (!Machine.RomLoaded) return true;
    if (int32_t* found = FindBreakpoint(address); found != BreakpointsEnd()) {
        std::copy(found + 1, BreakpointsEnd(), found);
        --Run.BreakpointCount;
        gDetails.erase(address);
        return true;
    }
    return Add(address);
}

bool SetBreakpoint(uint16_t address) { return Listed(address) || Add(address); }

bool HasBreakpoint(uint16_t address) { return Listed(address); }

void ClearAllBreakpoints() {
    Run.BreakpointCount = 0;
    gDetails.clear();
    ClearDataBreakpoints();
    // A pending run to the cursor would stop the game without a breakpoint in sight.
    Run.RunToCursorActive = 0;
}

std::vector<CodeBreakpoint> CodeBreakpoints() {
    std::vector<CodeBreakpoint> list;
    for (const int32_t* b = Run.Breakpoints; b != BreakpointsEnd(); ++b) {
        const uint16_t address = static_cast<uint16_t>(*b);
        const Details& d = DetailsOf(address);
        list.push_back({address, d.enabled, d.condition, d.conditionError, d.hits});
    }
    return list;
}

bool BreakpointEnabled(uint16_t address) { return Listed(address) && DetailsOf(address).enabled; }

void SetBreakpointEnabled(uint16_t address, bool enabled) {
    if (Listed(address)) DetailsOf(address).enabled = enabled;
}

bool SetBreakpointCondition(uint16_t address, const std::string& text, std::string& error) {
    std::optional<Condition> compiled;
    const bool none = text.find_first_not_of(" \t") == std::string::npos;
    if (!none && !(compiled = Condition::Parse(text, error))) return false;
    if (!SetBreakpoint(address)) {
        error = "the breakpoint list is full: at most " + std::to_string(kMaxBreakpoints) +
                " breakpoints can be set";
        return false;
    }
    Details& d = DetailsOf(address);
    d.condition = none ? std::string() : text;
    d.compiled = std::move(compiled);
    d.conditionError.clear();
    return true;
}

void RestoreBreakpoint(uint16_t address, bool enabled, const std::string& condition) {
    if (!SetBreakpoint(address)) return;
    Details& d = DetailsOf(address);
    d.enabled = enabled;
    d.condition = condition;
    d.compiled.reset();
    d.conditionError.clear();
    if (!condition.empty() && !(d.compiled = Condition::Parse(condition, d.conditionError)))
        d.compiled.reset();
}

bool BreakpointStops(uint16_t pc, std::string& why) {
    if (!Listed(pc)) return false;
    Details& d = DetailsOf(pc);
    if (!d.enabled) return false;
    if (d.compiled && !d.compiled->Holds()) return false;
    ++d.hits;
    char text[48];
    std::snprintf(text, sizeof text, "breakpoint at %04X", pc);
    why = text;
    if (!d.condition.empty()) why += d.conditionError.empty() ? ", " + d.condition
                                                                 : " (condition not usable: " + d.conditionError + ")";
    why += ", hit " + std::to_string(d.hits);
    return true;
}

}  // namespace kstx
