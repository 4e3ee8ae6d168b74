#include "condition.h"

#include <cctype>

#include "machine.h"
#include "memory.h"
#include "symbols.h"
#include "textfile.h"

namespace kstx {

enum class Condition::Op : uint8_t {
    Number, Register, ReadByte,
    Negate, Not, Complement,
    Add, Subtract, And, Xor, Or,
    Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual,
    LogicalAnd, LogicalOr,
};

namespace {

using Op = Condition::Op;

enum class Reg : int32_t { A, F, B, C, D, E, H, L, AF, BC, DE, HL, SP, PC, ZF, NF, HF, CF, IME };

struct RegisterName {
    const char* name;
    Reg reg;
};
constexpr RegisterName kRegisterNames[] = {
    {"A", Reg::A},   {"F", Reg::F},   {"B", Reg::B},   {"C", Reg::C},   {"D", Reg::D},
    {"E", Reg::E},   {"H", Reg::H},   {"L", Reg::L},   {"AF", Reg::AF}, {"BC", Reg::BC},
    {"DE", Reg::DE}, {"HL", Reg::HL}, {"SP", Reg::SP}, {"PC", Reg::PC}, {"Z", Reg::ZF},
    {"N", Reg::NF},  {"ZF", Reg::ZF}, {"NF", Reg::NF}, {"HF", Reg::HF}, {"CF", Reg::CF},
    {"IME", Reg::IME},
};

int32_t RegisterValue(Reg reg) {
    switch (reg) {
        case Reg::A: return Cpu.A;
        case Reg::F: return PackFlags(Cpu.Flags, Cpu.NFlag);
        case Reg::B: return Cpu.BC >> 8;
        case Reg::C: return Cpu.BC & 0xFF;
        case Reg::D: return Cpu.DE >> 8;
        case Reg::E: return Cpu.DE & 0xFF;
        case Reg::H: return Cpu.HL >> 8;
        case Reg::L: return Cpu.HL & 0xFF;
        case Reg::AF: return Cpu.A << 8 | PackFlags(Cpu.Flags, Cpu.NFlag);
        case Reg::BC: return Cpu.BC;
        case Reg::DE: return Cpu.DE;
        case Reg::HL: return Cpu.HL;
        case Reg::SP: return Cpu.SP;
        case Reg::PC: return Cpu.PC;
        case Reg::ZF: return (Cpu.Flags & kFlagZ) ? 1 : 0;
        case Reg::NF: return Cpu.NFlag ? 1 : 0;
        case Reg::HF: return (Cpu.Flags & kFlagH) ? 1 : 0;
        case Reg::CF: return (Cpu.Flags & kFlagC) ? 1 : 0;
        case Reg::IME: return Cpu.IME;
    }
    return 0;
}

bool SameLetters(std::string_view a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return i == a.size() && !b[i];
}

bool NameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
bool NameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '@' ||
           c == '#' || c == '$';
}
struct Binary {
    const char* token;
    Op op;
};
// Binary operators by level, loosest first.
const std::vector<std::vector<Binary>> kLevels = {
    {{"||", Op::LogicalOr}},
    {{"&&", Op::LogicalAnd}},
    {{"==", Op::Equal}, {"!=", Op::NotEqual}},
    {{"<=", Op::LessEqual}, {">=", Op::GreaterEqual}, {"<", Op::Less}, {">", Op::Greater}},
    {{"|", Op::Or}},
    {{"^", Op::Xor}},
    {{"&", Op::And}},
    {{"+", Op::Add}, {"-", Op::Subtract}},
};

}  // namespace

// Recursive descent over the text, writing the program in postfix order. Every binary
// level loops; only parentheses and brackets recurse, and only kMaxDepth deep.
class ConditionParser {
public:
    ConditionParser(std::string_view text, const SymbolTable& symbols, Condition& out)
        : text_(text), symbols_(symbols), out_(out) {}

    bool Run(std::string& error) {
        SkipBlanks();
        if (position_ == text_.size()) return Fail("the condition is empty", error);
        if (!Expression(0) ) return Fail(error_, error);
        SkipBlanks();
        if (position_ != text_.size()) {
            if (text_[position_] == ')') return Fail(At("unexpected ')'"), error);
            if (text_[position_] == ']') return Fail(At("unexpected ']'"), error);
            return Fail(At("expected an operator"), error);
        }
        return true;
    }

private:
    std::string_view text_;
    const SymbolTable& symbols_;
    Condition& out_;
    size_t position_ = 0;
    int depth_ = 0;
    std::string error_;

    static bool Fail(const std::string& message, std::string& error) {
        error = message;
        return false;
    }
    std::string At(const std::string& what) const {
        return what + " at column " + std::to_string(position_ + 1);
    }
    bool Error(const std::string& what) {
        error_ = At(what);
        return false;
    }
    void Emit(Op op, int32_t value = 0) { out_.program_.push_back({op, value}); }

    void SkipBlanks() {
        while (position_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[position_])))
            ++position_;
    }

    // Takes `token` when the text continues with it (and, for "<" and the like, not
    // with a longer operator that starts the same way).
    bool Take(const char* token) {
        SkipBlanks();
        const std::string_view t(token);
        if (text_.substr(position_, t.size()) != t) return false;
        const char next = position_ + t.size() < text_.size() ? text_[position_ + t.size()] : '\0';
        if ((t == "|" && next == '|') || (t == "&" && next == '&') || (t == "<" && next == '=') ||
            (t == ">" && next == '='))
            return false;
        position_ += t.size();
        return true;
    }

    bool Expression(size_t level) {
        if (level == kLevels.size()) return Unary();
        if (!Expression(level + 1)) return false;
        for (;;) {
            const Binary* found = nullptr;
            for (const Binary& candidate : kLevels[level])
                if (Take(candidate.token)) {
                    found = &candidate;
                    break;
                }
            if (!found) {
                SkipBlanks();
                // A lone "=" is the one slip worth naming.
                if (level == 2 && position_ < text_.size() && text_[position_] == '=')
                    return Error("use == to compare, not =,");
                return true;
            }
            if (!Expression(level + 1)) return false;
            Emit(found->op);
        }
    }

    bool Unary() {
        std::vector<Op> prefixes;
        for (;;) {
            if (Take("!")) {
                prefixes.push_back(Op::Not);
            } else if (Take("~")) {
                prefixes.push_back(Op::Complement);
            } else if (Take("-")) {
                prefixes.push_back(Op::Negate);
            } else {
                break;
            }
        }
        if (!Primary()) return false;
        for (auto op = prefixes.rbegin(); op != prefixes.rend(); ++op) Emit(*op);
        return true;
    }

    bool Nested(const char* close, Op after) {
        if (++depth_ > Condition::kMaxDepth)
            return Error("parentheses and brackets nested deeper than " +
                         std::to_string(Condition::kMaxDepth) + " levels");
        if (!Expression(0)) return false;
        if (!Take(close)) return Error(std::string("missing '") + close + "'");
        --depth_;
        if (after == Op::ReadByte) Emit(after);
        return true;
    }

    bool Primary() {
        SkipBlanks();
        if (position_ == text_.size()) return Error("expected a value");
        const char c = text_[position_];
        if (c == '(') {
            ++position_;
            return Nested(")", Op::Number);
        }
        if (c == '[') {
            ++position_;
            return Nested("]", Op::ReadByte);
        }
        if (c == '$' || std::isdigit(static_cast<unsigned char>(c))) return Number();
        if (NameStart(c)) return Name();
        return Error(std::string("expected a value, not '") + c + "',");
    }

    bool Number() {
        const size_t start = position_;
        if (text_[position_] == '$') {
            ++position_;
        } else if (text_[position_] == '0' && position_ + 1 < text_.size() &&
                   (text_[position_ + 1] == 'x' || text_[position_ + 1] == 'X')) {
            position_ += 2;
        }
        const size_t digits = position_;
        while (position_ < text_.size() && NameChar(text_[position_])) ++position_;
        const std::string_view word = text_.substr(digits, position_ - digits);
        const std::optional<uint32_t> value = HexNumber(word, 8);
        if (!value) {
            position_ = start;
            if (word.size() > 8 && HexNumber(word.substr(0, 8), 8))
                return Error("the number is longer than 8 hexadecimal digits,");
            return Error("'" + std::string(text_.substr(start, digits - start)) + std::string(word) +
                         "' is not a hexadecimal number,");
        }
        Emit(Op::Number, static_cast<int32_t>(*value));
        return true;
    }

    bool Name() {
        const size_t start = position_;
        while (position_ < text_.size() && NameChar(text_[position_])) ++position_;
        const std::string_view word = text_.substr(start, position_ - start);
        for (const RegisterName& r : kRegisterNames) {
            if (SameLetters(word, r.name)) {
                Emit(Op::Register, static_cast<int32_t>(r.reg));
                return true;
            }
        }
        if (const Symbol* symbol = symbols_.Find(word)) {
            Emit(Op::Number, symbol->address);
            return true;
        }
        if (const std::optional<uint32_t> value = HexNumber(word, 8)) {
            Emit(Op::Number, static_cast<int32_t>(*value));
            return true;
        }
        position_ = start;
        return Error("unknown name '" + std::string(word) +
                     "' (not a register, flag, label or hexadecimal number)");
    }
};

std::optional<Condition> Condition::Parse(std::string_view text, std::string& error,
                                          const SymbolTable& symbols) {
    Condition condition;
    condition.text_ = std::string(text);
    ConditionParser parser(text, symbols, condition);
    if (!parser.Run(error)) return std::nullopt;
    return condition;
}

std::optional<Condition> Condition::Parse(std::string_view text, std::string& error) {
    return Parse(text, error, GameSymbols());
}

int32_t Condition::Evaluate() const {
    std::vector<uint32_t> stack;
    stack.reserve(program_.size());
    auto pop = [&stack]() {
        const uint32_t top = stack.back();
        stack.pop_back();
        return top;
    };
    for (const Step& step : program_) {
        switch (step.op) {
            case Op::Number: stack.push_back(static_cast<uint32_t>(step.value)); continue;
            case Op::Register:
                stack.push_back(static_cast<uint32_t>(RegisterValue(static_cast<Reg>(step.value))));
                continue;
            case Op::ReadByte: stack.back() = DebugRead(static_cast<uint16_t>(stack.back())); continue;
            case Op::Negate: stack.back() = 0u - stack.back(); continue;
            case Op::Not: stack.back() = stack.back() == 0; continue;
            case Op::Complement: stack.back() = ~stack.back(); continue;
            default: break;
        }
        const uint32_t right = pop();
        uint32_t& left = stack.back();
        const auto sl = static_cast<int32_t>(left), sr = static_cast<int32_t>(right);
        switch (step.op) {
            case Op::Add: left += right; break;
            case Op::Subtract: left -= right; break;
            case Op::And: left &= right; break;
            case Op::Xor: left ^= right; break;
            case Op::Or: left |= right; break;
            case Op::Less: left = sl < sr; break;
            case Op::LessEqual: left = sl <= sr; break;
            case Op::Greater: left = sl > sr; break;
            case Op::GreaterEqual: left = sl >= sr; break;
            case Op::Equal: left = left == right; break;
            case Op::NotEqual: left = left != right; break;
            case Op::LogicalAnd: left = left != 0 && right != 0; break;
            case Op::LogicalOr: left = left != 0 || right != 0; break;
            default: break;
        }
    }
    return stack.empty() ? 0 : static_cast<int32_t>(stack.back());
}

}  // namespace kstx
