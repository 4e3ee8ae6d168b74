#include "symbols.h"

#include <filesystem>

#include "machine.h"
#include "textfile.h"

namespace kstx {

namespace {

constexpr std::uintmax_t kMaxSymbolFileBytes = 32u << 20;
constexpr int kProblemsInReport = 3;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Reads 1 to 4 hexadecimal digits from the front of `text`; empty when there are none
// or more.
std::optional<uint16_t> TakeHex16(std::string_view& text) {
    size_t digits = 0;
    while (digits < text.size() && HexDigit(text[digits]) >= 0) ++digits;
    const std::optional<uint32_t> value = HexNumber(text.substr(0, digits), 4);
    if (!value) return std::nullopt;
    text.remove_prefix(digits);
    return static_cast<uint16_t>(*value);
}

// The regions whose contents a bank register chooses.
bool Banked(uint16_t address) {
    return (address >= 0x4000 && address < 0xC000) || (address >= 0xD000 && address < 0xE000);
}

// One symbol line, comment and blanks already gone: the symbol, or why not.
std::optional<Symbol> ParseLine(std::string_view line, std::string& reason) {
    const std::string_view whole = line;
    const std::optional<uint16_t> bank = TakeHex16(line);
    if (!bank || line.empty() || line.front() != ':') {
        reason = whole.find(':') == std::string_view::npos
                     ? "expected BB:AAAA name (bank and address in hexadecimal), as in 01:4000 Main"
                     : "the bank is not a hexadecimal number of at most 4 digits";
        return std::nullopt;
    }
    line.remove_prefix(1);
    const std::optional<uint16_t> address = TakeHex16(line);
    if (!address) {
        reason = "the address is not a hexadecimal number of at most 4 digits";
        return std::nullopt;
    }
    if (line.empty()) {
        reason = "no name after the address";
        return std::nullopt;
    }
    if (!IsBlank(line.front())) {
        reason = "the address is not a hexadecimal number of at most 4 digits";
        return std::nullopt;
    }
    line = Trimmed(line);
    size_t length = 0;
    while (length < line.size() && !IsBlank(line[length])) ++length;
    const std::string_view name = line.substr(0, length);
    if (Trimmed(line.substr(length)).size() != 0) {
        reason = "unexpected text after the name " + std::string(name);
        return std::nullopt;
    }
    if (name.size() > SymbolTable::kMaxNameLength) {
        reason = "the name is longer than " + std::to_string(SymbolTable::kMaxNameLength) + " characters";
        return std::nullopt;
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            reason = "the name holds a control character";
            return std::nullopt;
        }
    }
    return Symbol{*bank, *address, std::string(name)};
}

SymbolTable gGameSymbols;

}  // namespace

SymbolTable SymbolTable::Parse(std::string_view text, std::vector<SymbolProblem>& problems,
                               int& problemCount) {
    SymbolTable table;
    problems.clear();
    problemCount = 0;
    auto report = [&](int line, std::string reason) {
        ++problemCount;
        if (problems.size() < kMaxProblems) problems.push_back({line, std::move(reason)});
    };
    bool full = false;
    ForEachLine(text, [&](int number, std::string_view line) {
        if (const size_t comment = line.find(';'); comment != std::string_view::npos)
            line = line.substr(0, comment);
        line = Trimmed(line);
        if (line.empty() || full) return;
        if (table.Size() == kMaxSymbols) {
            report(number, "more than " + std::to_string(kMaxSymbols) + " symbols: the rest is left out");
            full = true;
            return;
        }
        std::string reason;
        if (std::optional<Symbol> symbol = ParseLine(line, reason))
            table.Add(std::move(*symbol));
        else
            report(number, std::move(reason));
    });
    return table;
}

void SymbolTable::Add(Symbol symbol) {
    if (byName_.count(symbol.name)) return;  // the first definition of a name holds
    const size_t index = symbols_.size();
    byName_.emplace(symbol.name, index);
    byPlace_.emplace(static_cast<uint32_t>(symbol.bank) << 16 | symbol.address, index);
    byAddress_.emplace(symbol.address, index);
    symbols_.push_back(std::move(symbol));
}

const std::string* SymbolTable::NameAt(int bank, uint16_t address) const {
    if (Banked(address)) {
        const auto found = byPlace_.find(static_cast<uint32_t>(bank) << 16 | address);
        return found == byPlace_.end() ? nullptr : &symbols_[found->second].name;
    }
    const auto found = byAddress_.find(address);
    return found == byAddress_.end() ? nullptr : &symbols_[found->second].name;
}

const Symbol* SymbolTable::Find(std::string_view name) const {
    const auto found = byName_.find(std::string(name));
    return found == byName_.end() ? nullptr : &symbols_[found->second];
}

int BankAt(uint16_t address) {
    if (address < 0x4000) return 0;
    if (address < 0x8000) return Mem.RomBank;
    if (address < 0xA000) return Mem.VramBank;
    if (address < 0xC000) return Mem.RamBank;
    if (address >= 0xD000 && address < 0xE000) return Io(kSVBK);
    return 0;
}

const SymbolTable& GameSymbols() { return gGameSymbols; }

void SetGameSymbols(SymbolTable symbols) { gGameSymbols = std::move(symbols); }

const char* GameLabelAt(uint16_t address) {
    const std::string* name = gGameSymbols.NameAt(BankAt(address), address);
    return name ? name->c_str() : nullptr;
}

std::optional<uint16_t> ParseAddress(std::string_view text) {
    text = Trimmed(text);
    if (const Symbol* symbol = gGameSymbols.Find(text)) return symbol->address;
    if (text.size() > 1 && text.front() == '$') {
        text.remove_prefix(1);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    const std::optional<uint16_t> number = TakeHex16(text);
    if (!number || !text.empty()) return std::nullopt;
    return number;
}

bool ParseAddressRange(std::string_view text, uint16_t& first, uint16_t& last, std::string& error) {
    const size_t dash = text.find('-');
    const std::optional<uint16_t> from = ParseAddress(text.substr(0, dash));
    const std::optional<uint16_t> to = dash == std::string_view::npos ? from : ParseAddress(text.substr(dash + 1));
    if (!from || !to) {
        error = "'" + std::string(text) + "' is not an address or a range (hexadecimal numbers or labels)";
        return false;
    }
    if (*to < *from) {
        error = "'" + std::string(text) + "': the range ends before it starts";
        return false;
    }
    first = *from;
    last = *to;
    return true;
}

std::string SymbolPathFor(const std::string& romPath) {
    std::filesystem::path path(romPath);
    path.replace_extension(".sym");
    return path.string() == romPath ? romPath + ".sym" : path.string();
}

std::string LoadGameSymbols(const std::string& path, bool optional, std::string& report) {
    report.clear();
    SetGameSymbols({});
    std::string text;
    bool exists = false;
    if (const std::string failure = ReadTextFile(path, kMaxSymbolFileBytes, text, exists); !failure.empty())
        return failure;
    if (!exists) return optional ? "" : "there is no such file";

    std::vector<SymbolProblem> problems;
    int problemCount = 0;
    SetGameSymbols(SymbolTable::Parse(text, problems, problemCount));
    if (problemCount > 0) {
        report = std::to_string(problemCount) + (problemCount == 1 ? " line" : " lines") + " left out";
        for (size_t i = 0; i < problems.size() && i < kProblemsInReport; ++i)
            report += "; line " + std::to_string(problems[i].line) + ": " + problems[i].reason;
        if (problemCount > kProblemsInReport) report += "; ...";
    }
    return "";
}

}  // namespace kstx
