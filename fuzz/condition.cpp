// Fuzz target: the breakpoint condition parser on any text, and the evaluation of what
// it accepts on a machine whose registers come from the input. A refused text says why
// and where; an accepted one keeps its text and parses and evaluates the same again.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "condition.h"
#include "machine.h"
#include "symbols.h"

namespace {

const kstx::SymbolTable& Labels() {
    static const kstx::SymbolTable table = [] {
        std::vector<kstx::SymbolProblem> problems;
        int count = 0;
        return kstx::SymbolTable::Parse("00:0150 main\n00:c010 score\n01:4000 Bank1\n00:ff80 .hram$x\n",
                                        problems, count);
    }();
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    kstx::Cpu.A = input.ConsumeIntegral<uint8_t>();
    kstx::Cpu.Flags = input.ConsumeIntegral<uint8_t>() & (kstx::kFlagZ | kstx::kFlagH | kstx::kFlagC);
    kstx::Cpu.NFlag = input.ConsumeBool();
    kstx::Cpu.BC = input.ConsumeIntegral<uint16_t>();
    kstx::Cpu.DE = input.ConsumeIntegral<uint16_t>();
    kstx::Cpu.HL = input.ConsumeIntegral<uint16_t>();
    kstx::Cpu.SP = input.ConsumeIntegral<uint16_t>();
    kstx::Cpu.PC = input.ConsumeIntegral<uint16_t>();
    const std::string text = input.ConsumeRemainingBytesAsString();

    std::string error;
    const std::optional<kstx::Condition> condition = kstx::Condition::Parse(text, error, Labels());
    if (!condition) {
        if (error.empty()) __builtin_trap();
        const bool placed = error.find(" at column ") != std::string::npos || error == "the condition is empty";
        if (!placed) __builtin_trap();
        return 0;
    }
    if (condition->Text() != text) __builtin_trap();
    const int32_t value = condition->Evaluate();
    std::string again;
    const std::optional<kstx::Condition> reparsed = kstx::Condition::Parse(text, again, Labels());
    if (!reparsed || reparsed->Evaluate() != value || condition->Holds() != (value != 0)) __builtin_trap();
    return 0;
}
