// The interpreter, one instruction at a time: results, flags and clocks. The clocks of
// each opcode group as a program measures them with the timer: timing_test.cpp.
#include <gtest/gtest.h>

#include "io.h"
#include "machine_fixture.h"
#include "opcodes.h"

namespace kstx::test {
namespace {

struct Regs {
    uint8_t a, f;
    uint16_t bc, de, hl, sp;
};

struct InstructionCase {
    const char* name;
    std::vector<uint8_t> code;
    Regs before;
    Regs after;
    int clocks;
    int length;  // bytes PC advances (control transfers give their own PC below)
};

class InstructionTable : public MachineTest, public ::testing::WithParamInterface<InstructionCase> {};

TEST_P(InstructionTable, ResultFlagsAndClocks) {
    const InstructionCase& t = GetParam();
    Code(t.code);
    Cpu.A = t.before.a;
    SetF(t.before.f);
    Cpu.BC = t.before.bc;
    Cpu.DE = t.before.de;
    Cpu.HL = t.before.hl;
    Cpu.SP = t.before.sp;

    EXPECT_EQ(Step(), t.clocks);
    EXPECT_EQ(Cpu.A, t.after.a);
    EXPECT_EQ(GetF(), t.after.f);
    EXPECT_EQ(Cpu.BC, t.after.bc);
    EXPECT_EQ(Cpu.DE, t.after.de);
    EXPECT_EQ(Cpu.HL, t.after.hl);
    EXPECT_EQ(Cpu.SP, t.after.sp);
    EXPECT_EQ(Cpu.PC, kCode + t.length);
}

// clang-format off
const InstructionCase kInstructions[] = {
    // ADD HL,rr: H is the carry out of bit 11, C out of bit 15; Z is kept.
    {"AddHlNoHalfCarryFromBit3", {0x09}, {0, kZ, 0x0001, 0, 0x000F, 0xFFFE}, {0, kZ, 0x0001, 0, 0x0010, 0xFFFE}, 8, 1},
    {"AddHlHalfCarryFromBit11", {0x09}, {0, 0, 0x0100, 0, 0x0F00, 0xFFFE}, {0, kH, 0x0100, 0, 0x1000, 0xFFFE}, 8, 1},
    {"AddHlCarryKeepsZ", {0x09}, {0, kN, 0x0001, 0, 0xFFFF, 0xFFFE}, {0, kC | kH, 0x0001, 0, 0x0000, 0xFFFE}, 8, 1},
    {"AddHlSpCarryFromBit15", {0x39}, {0, kZ | kH, 0, 0, 0x8000, 0x8000}, {0, kZ | kC, 0, 0, 0x0000, 0x8000}, 8, 1},
    // ADD SP,e and LD HL,SP+e: H and C are the carries out of bits 3 and 7 of SP's low
    // byte plus e, unsigned, whatever the sign of e; Z and N clear.
    {"AddSpPlusOne", {0xE8, 0x01}, {0, kZ, 0, 0, 0, 0x00FF}, {0, kH | kC, 0, 0, 0, 0x0100}, 16, 2},
    {"AddSpMinusOne", {0xE8, 0xFF}, {0, 0, 0, 0, 0, 0x0001}, {0, kH | kC, 0, 0, 0, 0x0000}, 16, 2},
    {"AddSpMinusOneFromZero", {0xE8, 0xFF}, {0, kZ | kN | kH | kC, 0, 0, 0, 0x0000}, {0, 0, 0, 0, 0, 0xFFFF}, 16, 2},
    {"LdHlSpPlusE", {0xF8, 0x02}, {0, 0, 0, 0, 0, 0xFFF0}, {0, 0, 0, 0, 0xFFF2, 0xFFF0}, 12, 2},
    {"LdHlSpCarryFromBit7", {0xF8, 0x08}, {0, kN, 0, 0, 0, 0x00F8}, {0, kH | kC, 0, 0, 0x0100, 0x00F8}, 12, 2},
    // DAA gives the processor's real results.
    {"DaaAfterSubtractionLeavesValidBcd", {0x27}, {0x0A, kN, 0, 0, 0, 0}, {0x0A, kN, 0, 0, 0, 0}, 4, 1},
    {"DaaAfterSubtractionWithHalfBorrow", {0x27}, {0x03, kN | kH, 0, 0, 0, 0}, {0xFD, kN, 0, 0, 0, 0}, 4, 1},
    {"DaaAfterAddition", {0x27}, {0x3C, 0, 0, 0, 0, 0}, {0x42, 0, 0, 0, 0, 0}, 4, 1},
    {"DaaAfterAdditionCarriesOut", {0x27}, {0x9A, 0, 0, 0, 0, 0}, {0x00, kZ | kC, 0, 0, 0, 0}, 4, 1},
    {"DaaKeepsCarryAfterSubtraction", {0x27}, {0x70, kN | kC, 0, 0, 0, 0}, {0x10, kN | kC, 0, 0, 0, 0}, 4, 1},
    // 8-bit ALU flags.
    {"AddHalfAndFullCarry", {0xC6, 0x01}, {0xFF, 0, 0, 0, 0, 0}, {0x00, kZ | kH | kC, 0, 0, 0, 0}, 8, 2},
    {"AdcUsesCarryIn", {0xCE, 0x0E}, {0x01, kC, 0, 0, 0, 0}, {0x10, kH, 0, 0, 0, 0}, 8, 2},
    {"SubBorrow", {0xD6, 0x01}, {0x00, 0, 0, 0, 0, 0}, {0xFF, kN | kH | kC, 0, 0, 0, 0}, 8, 2},
    {"SbcUsesCarryIn", {0xDE, 0x00}, {0x10, kC, 0, 0, 0, 0}, {0x0F, kN | kH, 0, 0, 0, 0}, 8, 2},
    {"CpLeavesA", {0xFE, 0x42}, {0x42, 0, 0, 0, 0, 0}, {0x42, kZ | kN, 0, 0, 0, 0}, 8, 2},
    {"AndSetsH", {0xA0}, {0xF0, kC, 0x0F00, 0, 0, 0}, {0x00, kZ | kH, 0x0F00, 0, 0, 0}, 4, 1},
    {"XorClearsAll", {0xAF}, {0x5A, kN | kH | kC, 0, 0, 0, 0}, {0x00, kZ, 0, 0, 0, 0}, 4, 1},
    {"IncKeepsCarry", {0x3C}, {0x0F, kC, 0, 0, 0, 0}, {0x10, kH | kC, 0, 0, 0, 0}, 4, 1},
    {"DecHalfBorrow", {0x05}, {0, 0, 0x1000, 0, 0, 0}, {0, kN | kH, 0x0F00, 0, 0, 0}, 4, 1},
    {"IncRrKeepsFlags", {0x13}, {0, kZ | kC, 0, 0xFFFF, 0, 0}, {0, kZ | kC, 0, 0x0000, 0, 0}, 8, 1},
    {"RlcaClearsZ", {0x07}, {0x80, kZ, 0, 0, 0, 0}, {0x01, kC, 0, 0, 0, 0}, 4, 1},
    {"RraThroughCarry", {0x1F}, {0x01, kC, 0, 0, 0, 0}, {0x80, kC, 0, 0, 0, 0}, 4, 1},
    {"CplSetsNAndH", {0x2F}, {0x0F, kC, 0, 0, 0, 0}, {0xF0, kN | kH | kC, 0, 0, 0, 0}, 4, 1},
    {"ScfClearsNAndH", {0x37}, {0, kZ | kN | kH, 0, 0, 0, 0}, {0, kZ | kC, 0, 0, 0, 0}, 4, 1},
    {"CcfInverts", {0x3F}, {0, kC | kH, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 4, 1},
    // CB set.
    {"SwapClearsCarry", {0xCB, 0x37}, {0xF1, kC, 0, 0, 0, 0}, {0x1F, 0, 0, 0, 0, 0}, 8, 2},
    {"SraKeepsSign", {0xCB, 0x28}, {0, 0, 0x8100, 0, 0, 0}, {0, kC, 0xC000, 0, 0, 0}, 8, 2},
    {"SrlToZero", {0xCB, 0x3F}, {0x01, 0, 0, 0, 0, 0}, {0x00, kZ | kC, 0, 0, 0, 0}, 8, 2},
    {"RlThroughCarry", {0xCB, 0x11}, {0, kC, 0x0080, 0, 0, 0}, {0, kC, 0x0001, 0, 0, 0}, 8, 2},
    {"BitKeepsCarry", {0xCB, 0x7F}, {0x7F, kC | kN, 0, 0, 0, 0}, {0x7F, kZ | kH | kC, 0, 0, 0, 0}, 8, 2},
    {"ResRegister", {0xCB, 0x87}, {0xFF, 0, 0, 0, 0, 0}, {0xFE, 0, 0, 0, 0, 0}, 8, 2},
    // Conditional transfers whose condition fails, and the odd ones out.
    {"LdNnSpTakesTwenty", {0x08, 0x00, 0xD0}, {0, 0, 0, 0, 0, 0x1234}, {0, 0, 0, 0, 0, 0x1234}, 20, 3},
    {"StopWithoutSwitchTakesFour", {0x10, 0x00}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 4, 2},
    {"JpCcNotTakenTakesTwelve", {0xC2, 0x00, 0x02}, {0, kZ, 0, 0, 0, 0}, {0, kZ, 0, 0, 0, 0}, 12, 3},
    {"CallCcNotTakenTakesTwelve", {0xC4, 0x00, 0x02}, {0, kZ, 0, 0, 0, 0xD000}, {0, kZ, 0, 0, 0, 0xD000}, 12, 3},
    {"RetCcNotTakenTakesEight", {0xC0}, {0, kZ, 0, 0, 0, 0xD000}, {0, kZ, 0, 0, 0, 0xD000}, 8, 1},
    {"JrCcNotTakenTakesEight", {0x20, 0x05}, {0, kZ, 0, 0, 0, 0}, {0, kZ, 0, 0, 0, 0}, 8, 2},
    {"UndefinedOpcodeDoesNothing", {0xDD}, {1, kC, 2, 3, 4, 5}, {1, kC, 2, 3, 4, 5}, 4, 1},
    {"UndefinedOpcodeFC", {0xFC}, {1, 0, 2, 3, 4, 5}, {1, 0, 2, 3, 4, 5}, 4, 1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cpu, InstructionTable, ::testing::ValuesIn(kInstructions),
                         [](const auto& info) { return std::string(info.param.name); });

using CpuTest = MachineTest;

TEST_F(CpuTest, CallPushesItsReturnAddressHighByteFirst) {
    Code({0xCD, 0x00, 0xD1});
    Cpu.SP = 0xDFF0;
    Cpu.LcdCountdown = 1000;  // no event limits the one-clock slice
    EXPECT_EQ(Step(), 24);
    EXPECT_EQ(Cpu.PC, 0xD100);
    EXPECT_EQ(Cpu.SP, 0xDFEE);
    EXPECT_EQ(Peek(0xDFEE), 0x03);  // return address C003, low byte at the lower address
    EXPECT_EQ(Peek(0xDFEF), 0xC0);
}

TEST_F(CpuTest, TakenJumpsAndReturnsChargeTheirClocks) {
    struct Case {
        std::vector<uint8_t> code;
        uint8_t f;
        int clocks;
        uint16_t pc;
    };
    const Case cases[] = {
        {{0x18, 0x02}, 0, 12, kCode + 4},           // JR
        {{0x28, 0xFE}, kZ, 12, kCode},              // JR Z taken backwards
        {{0xC3, 0x34, 0xD2}, 0, 16, 0xD234},        // JP
        {{0xCA, 0x34, 0xD2}, kZ, 16, 0xD234},       // JP Z taken
        {{0xCC, 0x00, 0xD1}, kZ, 24, 0xD100},       // CALL Z taken
        {{0xE9}, 0, 4, 0xD555},                     // JP (HL)
        {{0xC9}, 0, 16, 0xC123},                    // RET
        {{0xD8}, kC, 20, 0xC123},                   // RET C taken
        {{0xD9}, 0, 16, 0xC123},                    // RETI
        {{0xFF}, 0, 16, 0x0038},                    // RST 38
    };
    for (const Case& t : cases) {
        Code(t.code);
        SetF(t.f);
        Cpu.HL = 0xD555;
        Cpu.SP = 0xDFF0;
        Poke(0xDFF0, 0x23);
        Poke(0xDFF1, 0xC1);
        EXPECT_EQ(Step(), t.clocks) << "opcode " << std::hex << int(t.code[0]);
        EXPECT_EQ(Cpu.PC, t.pc) << "opcode " << std::hex << int(t.code[0]);
    }
}

TEST_F(CpuTest, ControlTransferMarksForStepOver) {
    struct Case {
        std::vector<uint8_t> code;
        bool marks;
        bool callClearsNoCall;
    };
    const Case cases[] = {
        {{0xC3, 0x00, 0xD0}, true, false},   // JP
        {{0xC2, 0x00, 0xD0}, false, false},  // JP NZ not taken (Z set below)
        {{0x18, 0x00}, true, false},         // JR
        {{0xCD, 0x00, 0xD0}, false, true},   // CALL never marks
        {{0xC9}, true, false},               // RET
        {{0xD9}, true, false},               // RETI
        {{0xEF}, true, true},                // RST
        {{0xC5}, false, false},              // PUSH
    };
    for (const Case& t : cases) {
        Code(t.code);
        SetF(kZ);
        Cpu.SP = 0xDFF0;
        kstx::Run.ControlTransferMark = 0;
        kstx::Run.StepOverNoCall = 1;
        Step();
        EXPECT_EQ(kstx::Run.ControlTransferMark, t.marks ? 1 : 0) << std::hex << int(t.code[0]);
        EXPECT_EQ(kstx::Run.StepOverNoCall, t.callClearsNoCall ? 0 : 1) << std::hex << int(t.code[0]);
    }
}

TEST_F(CpuTest, PushAndPopAfUseTheArchitecturalFlagByte) {
    Code({0xF5, 0xF1});
    Cpu.A = 0x12;
    SetF(kZ | kN | kH | kC);
    Cpu.SP = 0xDFF0;
    Step();
    EXPECT_EQ(Peek(0xDFEE), 0xF0);
    EXPECT_EQ(Peek(0xDFEF), 0x12);

    Poke(0xDFEE, 0xFF);  // low bits of F are ignored by POP AF
    Poke(0xDFEF, 0x34);
    SetF(0);
    Step();
    EXPECT_EQ(Cpu.A, 0x34);
    EXPECT_EQ(GetF(), kZ | kN | kH | kC);
    EXPECT_EQ(Cpu.SP, 0xDFF0);
}

TEST_F(CpuTest, PopTakesTwelveClocksLowByteAtTheLowerAddress) {
    Code({0xD1});
    Cpu.SP = 0xDFF0;
    Poke(0xDFF0, 0xCD);
    Poke(0xDFF1, 0xAB);
    EXPECT_EQ(Step(), 12);
    EXPECT_EQ(Cpu.DE, 0xABCD);
    EXPECT_EQ(Cpu.SP, 0xDFF2);
}

TEST_F(CpuTest, LdNnSpStoresLowByteFirst) {
    Code({0x08, 0x10, 0xD0});
    Cpu.SP = 0xBEEF;
    Step();
    EXPECT_EQ(Peek(0xD010), 0xEF);
    EXPECT_EQ(Peek(0xD011), 0xBE);
}

TEST_F(CpuTest, ReadModifyWriteOnHlAndItsClocks) {
    Code({0x34, 0xCB, 0xBE, 0xCB, 0xC6, 0xCB, 0x06});  // INC (HL); RES 7,(HL); SET 0,(HL); RLC (HL)
    Cpu.HL = 0xD000;
    Poke(0xD000, 0xFF);
    EXPECT_EQ(Step(), 12);
    EXPECT_EQ(Peek(0xD000), 0x00);
    Poke(0xD000, 0x80);
    EXPECT_EQ(Step(), 16);
    EXPECT_EQ(Peek(0xD000), 0x00);
    EXPECT_EQ(Step(), 16);
    EXPECT_EQ(Peek(0xD000), 0x01);
    EXPECT_EQ(Step(), 16);
    EXPECT_EQ(Peek(0xD000), 0x02);
}

TEST_F(CpuTest, BitOnARegisterReadsItOnceAndWritesNothing) {
    // Reading BCPD with auto-increment advances the palette index: one read, one step.
    Code({0xCB, 0x7E});
    Io(kBCPS) = kPaletteAutoIncrement;
    Cpu.HL = kBCPD;
    EXPECT_EQ(Step(), 12);
    EXPECT_EQ(Io(kBCPS), kPaletteAutoIncrement | 1);
}

TEST_F(CpuTest, IncrementingAndDecrementingHlLoads) {
    Code({0x22, 0x3A});
    Cpu.A = 0x5A;
    Cpu.HL = 0xD000;
    Step();
    EXPECT_EQ(Peek(0xD000), 0x5A);
    EXPECT_EQ(Cpu.HL, 0xD001);
    Poke(0xD001, 0x77);
    Step();
    EXPECT_EQ(Cpu.A, 0x77);
    EXPECT_EQ(Cpu.HL, 0xD000);
}

TEST_F(CpuTest, HighPageLoadsGoThroughTheRegisterPage) {
    Code({0xE0, 0x80, 0x0E, 0x81, 0xF2});  // LDH (80),A; LD C,81; LD A,(C)
    Cpu.A = 0x99;
    Io(0xFF81) = 0x44;
    Step();
    EXPECT_EQ(Io(0xFF80), 0x99);
    Step();
    Step();
    EXPECT_EQ(Cpu.A, 0x44);
}

TEST_F(CpuTest, StopSwitchesSpeedOnlyWhenPrepared) {
    Code({0x10, 0x00, 0x10, 0x00, 0x10, 0x00});
    Io(kKEY1) = 0x00;
    Step();
    EXPECT_EQ(Io(kKEY1), 0x00);
    EXPECT_EQ(Machine.SpeedFactor, 1);

    Io(kKEY1) = kKey1Prepare;
    Step();
    EXPECT_EQ(Io(kKEY1), kKey1DoubleSpeed);
    EXPECT_EQ(Machine.SpeedFactor, 2);

    Io(kKEY1) = kKey1DoubleSpeed | kKey1Prepare;
    Step();
    EXPECT_EQ(Io(kKEY1), 0x00);
    EXPECT_EQ(Machine.SpeedFactor, 1);
}

TEST_F(CpuTest, HaltWithInterruptsOffWaitsThenGoesOnWithoutTakingTheRequest) {
    Code({0x76, 0x3C});  // HALT; INC A
    Cpu.IME = 0;
    Cpu.SP = 0xDFF0;
    Cpu.A = 0;
    Io(kIE) = kIntTimer;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Step(), 4);
    EXPECT_EQ(Cpu.Halted, 1);
    EXPECT_EQ(Cpu.PC, kCode) << "waits on its HALT";

    Machine.InterruptRequest = kIntVBlank;  // not enabled in IE: no wake-up
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(Cpu.Halted, 1);

    Machine.InterruptRequest = kIntTimer;
    EXPECT_EQ(Step(), 4) << "leaving the HALT takes a step of its own";
    EXPECT_EQ(Cpu.Halted, 0);
    EXPECT_EQ(Cpu.A, 0);
    EXPECT_EQ(Step(), 4);
    EXPECT_EQ(Cpu.A, 1) << "the instruction after HALT runs";
    EXPECT_EQ(Cpu.PC, kCode + 2);
    EXPECT_EQ(Cpu.SP, 0xDFF0) << "nothing pushed";
    EXPECT_EQ(Machine.InterruptRequest, kIntTimer) << "the request is still pending";
}

TEST_F(CpuTest, HaltRepeatsUntilAnInterruptAndReturnsPastIt) {
    Code({0x76, 0x00});
    Cpu.IME = 1;
    Cpu.SP = 0xDFF0;
    Step();
    Step();
    EXPECT_EQ(Cpu.Halted, 1);
    EXPECT_EQ(Cpu.PC, kCode);

    Io(kIE) = kIntTimer;
    Machine.InterruptRequest = kIntTimer;
    EXPECT_EQ(Step(), 4 + 20) << "leaving the HALT, then the dispatch";
    EXPECT_EQ(Cpu.Halted, 0);
    EXPECT_EQ(Cpu.PC, 0x0050);
    EXPECT_EQ(Peek(0xDFEE), (kCode + 1) & 0xFF);  // pushed: the address after HALT
    EXPECT_EQ(Peek(0xDFEF), (kCode + 1) >> 8);
}

TEST_F(CpuTest, EiKeepsPendingRequestsAndRunsTheNextInstructionFirst) {
    Code({0xFB, 0x00, 0x00, 0x00});
    Cpu.IME = 0;
    Cpu.SP = 0xDFF0;
    Io(kIE) = 0x1F;
    Machine.InterruptRequest = kIntVBlank | kIntTimer;
    EXPECT_EQ(Step(), 8) << "EI and the NOP after it, in one step";
    EXPECT_EQ(Cpu.IME, 1);
    EXPECT_EQ(Machine.InterruptRequest, kIntVBlank | kIntTimer);
    EXPECT_EQ(Cpu.PC, kCode + 2);
    EXPECT_EQ(Step(), 20) << "the dispatch, at the next instruction boundary";
    EXPECT_EQ(Cpu.PC, 0x0040) << "the pending VBlank request is taken";
    EXPECT_EQ(Peek(0xDFEE), (kCode + 2) & 0xFF);
    EXPECT_EQ(Machine.InterruptRequest, kIntTimer);
}

TEST_F(CpuTest, StallOfVideoDmaRunsFourClocksWithoutExecuting) {
    Code({0x3C});
    Machine.StallCountdown = 6;
    EXPECT_EQ(Step(), 4);
    EXPECT_EQ(Machine.StallCountdown, 2);
    EXPECT_EQ(Step(), 4);
    EXPECT_EQ(Machine.StallCountdown, 0);
    EXPECT_EQ(Cpu.PC, kCode);
    Step();
    EXPECT_EQ(Cpu.PC, kCode + 1);
}

// A hold started by the HDMA5 write takes the rest of that slice at once: no instruction
// runs in it, and the instructions after the hold run in the slice where it ends.
TEST_F(CpuTest, StallStartedMidSliceHoldsFromTheWriteOn) {
    Cpu.LcdCountdown = 10000;  // no event cuts a slice
    Io(kHDMA1) = 0xC1;                            // one block from C100 to 8000
    Io(kHDMA3) = 0x00;
    Cpu.A = 0x00;
    Code({0xE0, 0x55, 0x00, 0x00, 0x00, 0x00});  // LDH (HDMA5),A; NOPs
    const int hold = 210 * 4;
    // A slice of 16 clocks: the write's 12, then one step of the hold.
    EXPECT_EQ(RunCore(16), 16);
    EXPECT_EQ(Cpu.PC, kCode + 2) << "nothing runs after the write";
    EXPECT_EQ(Machine.StallCountdown, hold - 4);
    // The rest of the hold, then two NOPs.
    EXPECT_EQ(RunCore(hold - 4 + 8), hold - 4 + 8);
    EXPECT_EQ(Machine.StallCountdown, 0);
    EXPECT_EQ(Cpu.PC, kCode + 4);
}

TEST_F(CpuTest, ClockTablesOfTheCbSet) {
    for (int op = 0; op < 256; ++op) {
        const int expected = (op & 7) != 6 ? 8 : (op >> 6 == 1 ? 12 : 16);
        EXPECT_EQ(kCbOpcodes[op].clocks, expected) << std::hex << op;
    }
    EXPECT_EQ(kOpcodes[0xCB].clocks, 0);
}

}  // namespace
}  // namespace kstx::test
