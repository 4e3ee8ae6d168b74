// Breakpoint conditions: small expressions on the registers, the flags and memory,
// such as "A == 3", "[FF44] >= 90" or "HL != 0 && Z".
//
//   names    A F B C D E H L, AF BC DE HL SP PC (registers); Z N (flags), and ZF NF
//            HF CF (H and C alone are registers); IME; any label of the game's
//            symbols (its address). Register and flag names take any case.
//   numbers  hexadecimal, as everywhere in the debugger: 90, $90, 0x90; a number that
//            begins with A-F is read as a name first (write $A or 0A for the number).
//   [x]      the byte at address x, read as the debugger reads: no side effect.
//   operators, loosest first: ||  &&  == !=  < <= > >=  | ^ &  + -  and the unary
//            ! ~ -. Bit operators bind tighter than comparisons, so [FF41] & 3 == 1
//            tests the mode bits. A comparison or a logical operator gives 1 or 0.
// Values are 32 bits and wrap; a condition holds when it is not 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kstx {

class SymbolTable;

class Condition {
public:
    // Parses `text`; on failure returns empty and says why in `error`, with the column
    // (from 1) where the parser stopped. Labels come from `symbols`.
    static std::optional<Condition> Parse(std::string_view text, std::string& error,
                                          const SymbolTable& symbols);
    // The same with the game's symbols.
    static std::optional<Condition> Parse(std::string_view text, std::string& error);

    // The value on the machine as it is now.
    int32_t Evaluate() const;
    bool Holds() const { return Evaluate() != 0; }

    const std::string& Text() const { return text_; }

    // How deep parentheses and brackets may nest.
    static constexpr int kMaxDepth = 32;

    enum class Op : uint8_t;
    struct Step {
        Op op;
        int32_t value;  // a number, or which register
    };

private:
    std::string text_;
    std::vector<Step> program_;  // in postfix order
    friend class ConditionParser;
};

}  // namespace kstx
