// Breakpoint conditions: a table of expressions with their values on a known machine,
// a table of texts the parser refuses with its messages, and conditional breakpoints
// end to end (the stop, the hit count, enabling and disabling one).
#include "condition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "breakpoints.h"
#include "machine_fixture.h"
#include "stopped_rom.h"
#include "symbols.h"

namespace kstx {
namespace {

SymbolTable Labels(const char* text) {
    std::vector<SymbolProblem> problems;
    int count = 0;
    return SymbolTable::Parse(text, problems, count);
}

class ConditionTest : public test::TinyRomTest {
protected:
    void SetUp() override {
        TinyRomTest::SetUp();
        Load(test::TinyRom());
        Cpu.A = 3;
        test::SetF(test::kZ | test::kC);
        Cpu.BC = 0x1234;
        Cpu.DE = 0x00FF;
        Cpu.HL = 0xC010;
        Cpu.SP = 0xDFF0;
        Cpu.PC = 0x0150;
        Cpu.IME = 1;
        Mem.Wram[0x10] = 0x42;  // C010
        Machine.LY = 0x91;
        Machine.LcdMode = kModeTransfer;  // STAT's mode bits: 3
    }
};

struct ValueCase {
    const char* text;
    int32_t value;
};

TEST_F(ConditionTest, ExpressionsTakeTheirValuesFromTheMachine) {
    const SymbolTable labels = Labels("00:C010 score\n01:4000 Bank1Start\n");
    const ValueCase cases[] = {
        {"A == 3", 1},
        {"a == 3", 1},
        {"A != 3", 0},
        {"[FF44] >= 90", 1},
        {"[FF44] < 90", 0},
        {"HL != 0 && Z", 1},
        {"HL != 0 && N", 0},
        {"N || CF", 1},
        {"HF", 0},
        {"ZF && CF && !NF", 1},
        {"F", 0x90},
        {"AF", 0x0390},
        {"B", 0x12},
        {"C", 0x34},
        {"C == 34 && B == 12", 1},
        {"D + E", 0xFF},
        {"BC - 1234", 0},
        {"SP", 0xDFF0},
        {"PC == 150", 1},
        {"IME", 1},
        {"[HL]", 0x42},
        {"[HL] == 42", 1},
        {"[score]", 0x42},
        {"score", 0xC010},
        {"Bank1Start", 0x4000},
        {"$FF", 0xFF},
        {"0x10 + 0X10", 0x20},
        {"FF44", 0xFF44},
        {"[[HL] + C000 - 32]", 0x42},  // [C010] again
        {"[FF41] & 3 == 3", 1},       // bit operators bind tighter than comparisons
        {"[FF41] & 3", 3},
        {"1 | 2 ^ 3 & 6", 1 | (2 ^ (3 & 6))},
        {"-1", -1},
        {"~0", -1},
        {"!0", 1},
        {"!!5", 1},
        {"-(A)", -3},
        {"0 - 1 < 0", 1},             // comparisons are signed
        {"FFFFFFFF + 1", 0},          // values wrap at 32 bits
        {"(A == 3) + (B == 12)", 2},
        {"A == 3 || [FF44] == 0 && 0", 1},  // && binds tighter than ||
        {"  ( A==3 )\t", 1},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const std::optional<Condition> condition = Condition::Parse(c.text, error, labels);
        ASSERT_TRUE(condition) << error;
        EXPECT_EQ(condition->Evaluate(), c.value);
        EXPECT_EQ(condition->Holds(), c.value != 0);
        EXPECT_EQ(condition->Text(), c.text);
    }
}

struct ErrorCase {
    const char* text;
    const char* error;
};

TEST_F(ConditionTest, RefusedTextsSayWhyAndWhere) {
    const ErrorCase cases[] = {
        {"", "the condition is empty"},
        {"   ", "the condition is empty"},
        {"A ==", "expected a value at column 5"},
        {"A = 3", "use == to compare, not =, at column 3"},
        {"QQ == 1", "unknown name 'QQ' (not a register, flag, label or hexadecimal number) at column 1"},
        {"A == 3 &&", "expected a value at column 10"},
        {"(A == 3", "missing ')' at column 8"},
        {"[FF44 >= 90", "missing ']' at column 12"},
        {"A == 3)", "unexpected ')' at column 7"},
        {"A]", "unexpected ']' at column 2"},
        {"A 3", "expected an operator at column 3"},
        {"12g", "'12g' is not a hexadecimal number, at column 1"},
        {"$", "'$' is not a hexadecimal number, at column 1"},
        {"123456789", "the number is longer than 8 hexadecimal digits, at column 1"},
        {"A == #", "expected a value, not '#', at column 6"},
        {"A << 2", "expected a value, not '<', at column 4"},
        {"((((((((((((((((((((((((((((((((((1))))))))))))))))))))))))))))))))))",
         "parentheses and brackets nested deeper than 32 levels at column 34"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(Condition::Parse(c.text, error, SymbolTable()));
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(ConditionTest, LongChainsOfUnaryOperatorsParseWithoutDeepRecursion) {
    std::string error;
    const std::optional<Condition> condition =
        Condition::Parse(std::string(100000, '!') + "A", error, SymbolTable());
    ASSERT_TRUE(condition) << error;
    EXPECT_EQ(condition->Evaluate(), 1);  // an even number of nots on A = 3
}

using ConditionalBreakpointTest = test::StoppedRomTest;

// inc b / jr nz,$0150 / jr $: passes 0151 256 times, then spins at 0153.
const std::vector<uint8_t> kCountdownLoop = {0x04, 0x20, 0xFD, 0x18, 0xFE};

TEST_F(ConditionalBreakpointTest, StopsOnlyWhereTheConditionHoldsAndCountsHits) {
    LoadAndStopAtMain(kCountdownLoop);
    std::string error;
    ASSERT_TRUE(SetBreakpointCondition(0x0151, "B == 5 || B == 7", error)) << error;
    ASSERT_TRUE(HasBreakpoint(0x0151)) << "a condition set on a line adds its breakpoint";
    RunCommand();
    ASSERT_TRUE(RunUntilStopped(1));
    ExpectStoppedAt(0x0151);
    EXPECT_EQ(Cpu.BC >> 8, 5);
    EXPECT_EQ(StopReason(), "breakpoint at 0151, B == 5 || B == 7, hit 1");
    RunCommand();
    ASSERT_TRUE(RunUntilStopped(1));
    EXPECT_EQ(Cpu.BC >> 8, 7);
    EXPECT_EQ(CodeBreakpoints().at(0).hits, 2u);

    // A refused text changes nothing.
    EXPECT_FALSE(SetBreakpointCondition(0x0151, "B ==", error));
    EXPECT_EQ(error, "expected a value at column 5");
    EXPECT_EQ(CodeBreakpoints().at(0).condition, "B == 5 || B == 7");

    // Disabled, it lets the game pass; enabled again, it stops again.
    SetBreakpointEnabled(0x0151, false);
    EXPECT_FALSE(BreakpointEnabled(0x0151));
    ASSERT_TRUE(SetBreakpointCondition(0x0151, "", error)) << "empty text removes the condition";
    RunCommand();
    EXPECT_FALSE(RunUntilStopped(1));
    EXPECT_EQ(Cpu.PC, 0x0153);
    EXPECT_EQ(CodeBreakpoints().at(0).hits, 2u);
    EXPECT_TRUE(CodeBreakpoints().at(0).condition.empty());
}

TEST_F(ConditionalBreakpointTest, ConditionThatCannotBeReadBackStopsAlways) {
    LoadAndStopAtMain(kCountdownLoop);
    RestoreBreakpoint(0x0151, true, "[vanished_label] == 1");
    const CodeBreakpoint b = CodeBreakpoints().at(0);
    EXPECT_EQ(b.condition, "[vanished_label] == 1");
    EXPECT_FALSE(b.conditionError.empty());
    RunCommand();
    ASSERT_TRUE(RunUntilStopped(1));
    ExpectStoppedAt(0x0151);
    EXPECT_EQ(Cpu.BC >> 8, 1) << "at the first pass";
    EXPECT_NE(StopReason().find("condition not usable"), std::string::npos) << StopReason();
}

}  // namespace
}  // namespace kstx
