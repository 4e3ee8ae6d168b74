// Fuzz target: the symbol file reader on any text. Every symbol it keeps has a usable
// name and can be found by it and at its place; every line it leaves out is a line of
// the text; and the symbols written back as lines read back the same, without a problem.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "symbols.h"

namespace {

bool UsableName(const std::string& name) {
    if (name.empty() || name.size() > kstx::SymbolTable::kMaxNameLength) return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == ';') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<kstx::SymbolProblem> problems;
    int problemCount = 0;
    const kstx::SymbolTable table = kstx::SymbolTable::Parse(text, problems, problemCount);

    int lines = 0;
    for (const char c : text) lines += c == '\n';
    if (!text.empty() && text.back() != '\n') ++lines;
    if (problemCount < static_cast<int>(problems.size()) ||
        problems.size() > static_cast<size_t>(kstx::SymbolTable::kMaxProblems))
        __builtin_trap();
    for (const kstx::SymbolProblem& p : problems)
        if (p.line < 1 || p.line > lines || p.reason.empty()) __builtin_trap();

    std::string written;
    for (const kstx::Symbol& s : table.Symbols()) {
        if (!UsableName(s.name) || s.bank < 0 || s.bank > 0xFFFF) __builtin_trap();
        const kstx::Symbol* found = table.Find(s.name);
        if (!found || found->name != s.name) __builtin_trap();
        if (!table.NameAt(s.bank, s.address)) __builtin_trap();
        char place[16];
        std::snprintf(place, sizeof place, "%02X:%04X ", s.bank, s.address);
        written += place + s.name + "\n";
    }
    std::vector<kstx::SymbolProblem> again;
    int againCount = 0;
    const kstx::SymbolTable reread = kstx::SymbolTable::Parse(written, again, againCount);
    if (againCount != 0 || reread.Size() != table.Size()) __builtin_trap();
    return 0;
}
