// The opcode table against the interpreter: every one of the 512 opcodes runs once
// with the condition flags clear and once with them set, and must advance PC by the
// table's length and take the table's clocks, or its taken clocks when it transferred
// control.
#include "opcodes.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine_fixture.h"

namespace kstx::test {
namespace {

class OpcodeTableTest : public MachineTest {
protected:
    // Operands and registers are chosen so that every transfer, taken or not, lands on
    // the fall-through address: relative offsets 0, the 16-bit operand C100 = kAt + 3,
    // the stack top and HL = kAt + 1. RST alone goes elsewhere; its pushed return
    // address tells.
    static constexpr uint16_t kAt = 0xC0FD;
    static constexpr uint16_t kStackTop = 0xDFF0;

    struct Outcome {
        int advance;  // bytes from the instruction to where it left PC
        int clocks;
        bool transferred;  // a taken jump, call, return or restart
    };

    Outcome RunOnce(const std::vector<uint8_t>& instruction, uint8_t f) {
        std::vector<uint8_t> bytes = {0x00, 0x00, 0xC1, 0x00};
        std::copy(instruction.begin(), instruction.end(), bytes.begin());
        Code(bytes, kAt);
        constexpr uint16_t kFallThroughByOne = kAt + 1;
        Poke(kStackTop, kFallThroughByOne & 0xFF);
        Poke(kStackTop + 1, kFallThroughByOne >> 8);
        Cpu.SP = kStackTop;
        Cpu.BC = 0xD080;  // (bc) in work RAM, (c) in high RAM
        Cpu.DE = 0xD100;
        Cpu.HL = kFallThroughByOne;
        Cpu.IME = instruction[0] == 0xFB ? 1 : 0;  // EI then does nothing and runs alone
        Cpu.Halted = 0;
        Io(kKEY1) = 0;
        SetF(f);
        kstx::Run.ControlTransferMark = 0;
        kstx::Run.StepOverNoCall = 1;

        Outcome outcome;
        outcome.clocks = Step();
        const bool isRst = instruction[0] != 0xCB && (instruction[0] & 0xC7) == 0xC7;
        const int returnAddress = Peek(Cpu.SP) | Peek(Cpu.SP + 1) << 8;
        // A halted processor stands on its HALT, and goes on past it when a request wakes it.
        outcome.advance = (isRst ? returnAddress : Cpu.PC + Cpu.Halted) - kAt;
        outcome.transferred = kstx::Run.ControlTransferMark || !kstx::Run.StepOverNoCall;
        return outcome;
    }

    // Runs the instruction with F clear and with Z, N, H, C set; checks both outcomes
    // against `entry` and returns whether either run transferred control.
    bool CheckBothFlagStates(const std::vector<uint8_t>& instruction, const Opcode& entry,
                             int prefixClocks, int extraAdvance) {
        bool sawTransfer = false;
        for (uint8_t f : {uint8_t{0}, uint8_t{kZ | kN | kH | kC}}) {
            const Outcome outcome = RunOnce(instruction, f);
            const int expectedClocks =
                prefixClocks + (outcome.transferred ? entry.takenClocks : entry.clocks);
            EXPECT_EQ(outcome.advance, entry.length + extraAdvance) << entry.text << " F=" << int(f);
            EXPECT_EQ(outcome.clocks, expectedClocks) << entry.text << " F=" << int(f);
            sawTransfer = sawTransfer || outcome.transferred;
        }
        return sawTransfer;
    }
};

TEST_F(OpcodeTableTest, BaseOpcodesAdvanceAndTakeWhatTheTableSays) {
    for (int op = 0; op < 256; ++op) {
        if (op == 0xCB) continue;
        const Opcode& entry = kOpcodes[op];
        // The processor takes the byte after STOP as part of it; the listing does not.
        const int extraAdvance = op == 0x10 ? 1 : 0;
        SCOPED_TRACE(testing::Message() << "opcode " << std::hex << op);
        const bool sawTransfer =
            CheckBothFlagStates({static_cast<uint8_t>(op)}, entry, 0, extraAdvance);
        // A transfer that costs more when taken was taken in one of the runs, so both
        // clock columns were compared.
        if (entry.takenClocks != entry.clocks) {
            EXPECT_TRUE(sawTransfer);
        }
    }
}

TEST_F(OpcodeTableTest, CbOpcodesAdvanceAndTakeWhatTheTableSays) {
    // Step over measures an instruction by its first byte alone.
    EXPECT_EQ(kOpcodes[0xCB].length, 2);
    for (int op = 0; op < 256; ++op) {
        SCOPED_TRACE(testing::Message() << "CB " << std::hex << op);
        const Opcode& entry = kCbOpcodes[op];
        EXPECT_EQ(entry.length, kOpcodes[0xCB].length);
        const std::vector<uint8_t> instruction = {0xCB, static_cast<uint8_t>(op)};
        EXPECT_FALSE(CheckBothFlagStates(instruction, entry, kOpcodes[0xCB].clocks, 0));
    }
}

}  // namespace
}  // namespace kstx::test
