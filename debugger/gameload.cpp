// What the debugger takes up with each game loaded: the symbols from NAME.sym beside
// the ROM image and, in the window program, the game's breakpoints.
#include "breakpointfile.h"
#include "conventions.h"
#include "debugseam.h"
#include "host.h"
#include "runcontrol.h"
#include "symbols.h"

namespace kstx {

namespace {

void Tell(const std::string& caption, const std::string& text) {
    CurrentHost().MessageBox(MsgOwner::None, caption, text, MsgIcon::Warning);
}

}  // namespace

void DebuggerGameLoaded(const std::string& romPath) {
    CancelStepOut();
    ClearDebugMessages();
    const std::string symbolPath = SymbolPathFor(romPath);
    std::string report;
    if (const std::string failure = LoadGameSymbols(symbolPath, true, report); !failure.empty())
        Tell("Symbols", "The symbol file \"" + symbolPath + "\" cannot be used (" + failure + ")");
    else if (!report.empty())
        Tell("Symbols", "Some lines of the symbol file \"" + symbolPath + "\" were left out: " + report);

    if (!KeepingBreakpointsPerGame()) return;
    if (const std::string failure = LoadGameBreakpoints(romPath); !failure.empty())
        Tell("Breakpoints", "The breakpoint file \"" + BreakpointPathFor(romPath) + "\" was not read whole (" +
                                failure + ")");
}

}  // namespace kstx
