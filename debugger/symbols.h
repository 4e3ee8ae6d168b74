// Symbols: the labels of a game's own source, from the "BB:AAAA name" lines that
// homebrew assemblers and linkers write into NAME.sym beside the ROM image. The
// debugger shows them in the code list, in the targets of jumps, calls and loads, in
// the trace and in conditions, and takes them wherever it takes an address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kstx {

struct Symbol {
    int bank;  // the bank the address lies in, as the file names it
    uint16_t address;
    std::string name;
};

// A line the reader could not use: its number (from 1) and why.
struct SymbolProblem {
    int line;
    std::string reason;
};

class SymbolTable {
public:
    // Reads a symbol file's text. Each line is "BB:AAAA name" (bank and address in
    // hexadecimal, the name without blanks); ';' starts a comment, blank lines are
    // skipped. Lines that are not of that form are left out and reported; a name that
    // comes twice keeps its first address. `problems` keeps the first kMaxProblems.
    static SymbolTable Parse(std::string_view text, std::vector<SymbolProblem>& problems,
                             int& problemCount);

    static constexpr int kMaxProblems = 20;
    static constexpr size_t kMaxSymbols = 1 << 20;
    static constexpr size_t kMaxNameLength = 255;

    bool Empty() const { return symbols_.empty(); }
    size_t Size() const { return symbols_.size(); }
    const std::vector<Symbol>& Symbols() const { return symbols_; }

    // The label of `address` in `bank`, or null. In the regions the cartridge and the
    // console never switch (0000-3FFF, C000-CFFF, E000-FFFF) the bank a file gives is
    // not looked at; in the others it must match.
    const std::string* NameAt(int bank, uint16_t address) const;
    // The symbol of that exact name, or null.
    const Symbol* Find(std::string_view name) const;

private:
    std::vector<Symbol> symbols_;
    std::unordered_map<uint32_t, size_t> byPlace_;    // bank << 16 | address: first symbol there
    std::unordered_map<uint16_t, size_t> byAddress_;  // address: first symbol there, any bank
    std::unordered_map<std::string, size_t> byName_;
    void Add(Symbol symbol);
};

// The bank that the machine shows at `address` now: ROM bank at 4000-7FFF, video RAM
// bank at 8000-9FFF, cartridge RAM bank at A000-BFFF, work RAM bank at D000-DFFF, else 0.
int BankAt(uint16_t address);

// The loaded game's symbols.
const SymbolTable& GameSymbols();
void SetGameSymbols(SymbolTable symbols);

// The label of `address` as the machine maps it now, or null (the disassembler's
// label lookup).
const char* GameLabelAt(uint16_t address);

// An address as typed: a label of the game's symbols, or a hexadecimal number (an
// optional "$" or "0x"). Empty when it is neither or the number passes FFFF.
std::optional<uint16_t> ParseAddress(std::string_view text);

// "FIRST-LAST" or a single address, each as ParseAddress takes it. False, with the
// reason in `error`, when it is neither or the range ends before it starts.
bool ParseAddressRange(std::string_view text, uint16_t& first, uint16_t& last, std::string& error);

// NAME.sym beside the ROM image `romPath`.
std::string SymbolPathFor(const std::string& romPath);

// Reads the symbol file `path` into the game's symbols. Returns "" when it was read
// (whole or in part), else why not; `report` tells of the lines left out, or is empty.
// A missing file at `path` leaves the game without symbols and is no error when
// `optional`.
std::string LoadGameSymbols(const std::string& path, bool optional, std::string& report);

}  // namespace kstx
