#include "warnings.h"

#include <algorithm>

#include "host.h"
#include "runcontrol.h"

namespace kstx {

namespace {

struct WarningTexts {
    const char* list;
    const char* message;
};

// In list order: the index is the warning's number everywhere.
constexpr WarningTexts kWarnings[kWarningCount] = {
    {"Attempt to access disabled RAM bank", "An attempt was made to access a disabled RAM bank"},
    {"Attempt to access invalid memory location",
     "An attempt was made to access an invalid memory location"},
    {"Memory access during DMA", "Non-high memory was accessed during a DMA operation"},
    {"DMA enabled from code outside high memory",
     "DMA was enabled from code outside of the high memory area"},
    {"Video memory access during LCD refresh",
     "Video/OAM memory was accessed during an LCD refresh"},
    {"Instruction may cause OAM memory bug",
     "An instruction was executed that may trigger the OAM memory bug"},
    {"HALT instruction with interrupts disabled not followed by NOP",
     "The HALT instruction was executed with interrupts disabled and is not followed by a NOP"},
    {"STOP instruction without CPU speed switch set",
     "The STOP instruction was executed without the CPU speed switch set"},
    {"RAM/ROM page out of range",
     "An attempt was made to switch to a RAM/ROM page that is out of range"},
    {"Stack in ROM", "A value was pushed onto a stack in ROM, where it cannot be stored"},
    {"GDMA enabled outside of VBlank", "GDMA was enabled outside of VBlank"},
};

bool ValidIndex(int index) { return index >= 0 && index < kWarningCount; }

}  // namespace

const char* WarningListText(int index) { return ValidIndex(index) ? kWarnings[index].list : ""; }

const char* WarningMessageText(int index) {
    return ValidIndex(index) ? kWarnings[index].message : "";
}

// Runs inside the memory access that broke the rule: the access and its instruction
// complete, and the core stops before the next instruction. The message box comes
// at the end of the current KSTX_Run.
void BreakToDebugger(int index) {
    StopWithReason(std::string("debug warning: ") + WarningListText(index));
    Machine.PendingWarning = index;
}

bool ApplyWarningChecks(const int32_t checks[kWarningCount]) {
    for (int i = 0; i < kWarningCount; ++i) HostRec.WarningEnabled[i] = checks[i] != 0 ? 1 : 0;
    const bool any = std::any_of(checks, checks + kWarningCount, [](int32_t c) { return c != 0; });
    HostRec.AnyWarningEnabled = any ? 1 : 0;
    return any;
}

}  // namespace kstx
