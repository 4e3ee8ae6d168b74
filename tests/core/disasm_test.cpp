// The disassembler against its own examples and edges, its reads against the
// checking rules, and its instruction lengths against what the interpreter consumes.
#include "disasm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frameloop.h"
#include "memory.h"
#include "opcodes.h"
#include "tiny_rom.h"

namespace kstx {
namespace {

using test::TinyRom;

class DisassemblerTest : public test::TinyRomTest {
protected:
    void SetUp() override {
        TinyRomTest::SetUp();
        Load(TinyRom());
    }

    // Writes into whatever backs the address: the mapped page (ROM included: the
    // test edits the loaded image) or the register page.
    static void Poke(uint16_t address, const std::vector<uint8_t>& bytes) {
        for (uint8_t byte : bytes) {
            if (uint8_t* page = Mem.PageTable[address >> 12])
                page[address & 0xFFF] = byte;
            else if (address >= 0xFF00)
                Io(address) = byte;
            else
                ADD_FAILURE() << "nothing to poke at " << address;
            ++address;
        }
    }
};

struct DisasmCase {
    uint16_t address;
    std::vector<uint8_t> bytes;
    const char* text;
    int length;
};

TEST_F(DisassemblerTest, PrintsOperandsAndLengths) {
    const DisasmCase cases[] = {
        {0xC000, {0x00}, "nop", 1},
        {0xC000, {0x3E, 0x12}, "ld   a,$12", 2},
        {0x0150, {0x18, 0xFE}, "jr   $0150", 2},
        {0x0200, {0x20, 0x05}, "jr   nz,$0207", 2},
        {0xC000, {0xE0, 0x44}, "ld   ($ff44),a", 2},
        {0xC000, {0xF8, 0xFB}, "ld   hl,sp-$05", 2},
        {0xC000, {0xE8, 0x10}, "add  sp,+$10", 2},
        {0xC000, {0xE8, 0x7F}, "add  sp,+$7f", 2},
        {0xC000, {0xE8, 0x80}, "add  sp,-$80", 2},
        {0xC000, {0xC3, 0x50, 0x01}, "jp   $0150", 3},
        {0xC000, {0x08, 0x00, 0xC0}, "ld   ($c000),sp", 3},
        {0xC000, {0xF0, 0xFF}, "ld   a,($ffff)", 2},
        {0xC000, {0xF2}, "ld   a,$ff00(c)", 1},
        {0xC000, {0xE2}, "ld   $ff00(c),a", 1},
        {0xC000, {0x22}, "ldi  (hl),a", 1},
        {0xC000, {0xC5}, "push bc", 1},
        {0xC000, {0xCF}, "rst  08h", 1},
        {0xC000, {0xCB, 0x37}, "swap a", 2},
        {0xC000, {0xCB, 0x3E}, "srl  (hl)", 2},
        {0xC000, {0xCB, 0x7C}, "bit  7,h", 2},
        {0xC000, {0xCB, 0x86}, "res  0,(hl)", 2},
        {0xC000, {0xCB, 0xEF}, "set  5,a", 2},
        {0xC000, {0xDD}, "db     $dd", 1},
        // STOP is listed as one byte, although the processor consumes two.
        {0xC000, {0x10, 0x3E}, "stop", 1},
        {0xC000, {0x76}, "halt", 1},
        // Targets and operands wrap at 64 KiB: FFF0 + 2 + 7F; bytes after FFFF come from 0000.
        {0xFFF0, {0x18, 0x7F}, "jr   $0071", 2},
        {0xFFFF, {0x3E, 0x77}, "ld   a,$77", 2},
        {0xFFFF, {0xCB, 0x37}, "swap a", 2},
    };
    for (const DisasmCase& c : cases) {
        Poke(c.address, c.bytes);
        std::string text;
        const int length = Disassemble(c.address, text);
        EXPECT_EQ(text, c.text) << "at " << std::hex << c.address;
        EXPECT_EQ(length, c.length) << c.text;
    }
}

TEST_F(DisassemblerTest, MissingOpcodesAreOneByteData) {
    int missing = 0;
    for (int opcode = 0; opcode < 256; ++opcode) {
        if (opcode == 0xCB || std::string(kOpcodes[opcode].text) != "@") continue;
        ++missing;
        // Operand-like bytes after it must not be consumed, so a listing started
        // inside data stays in step.
        Poke(0xC000, {static_cast<uint8_t>(opcode), 0x3E, 0x12});
        char expected[16];
        std::snprintf(expected, sizeof expected, "db     $%02x", opcode);
        std::string text;
        EXPECT_EQ(Disassemble(0xC000, text), 1) << expected;
        EXPECT_EQ(text, expected);
    }
    EXPECT_EQ(missing, 11);
}

// The debugger's reads give what the checking read would give, and never raise a
// warning or stop the machine, even with every warning enabled.
TEST_F(DisassemblerTest, ReadsFollowAccessRulesWithoutWarnings) {
    for (int32_t& enabled : HostRec.WarningEnabled) enabled = 1;
    HostRec.AnyWarningEnabled = 1;

    Mem.Vram[0] = 0x3E;  // 8000: ld a,$12 in video RAM
    Mem.Vram[1] = 0x12;
    Io(kLCDC) |= kLcdcOn;
    Machine.LcdMode = 3;  // video RAM belongs to the LCD: reads give 0
    std::string text;
    EXPECT_EQ(Disassemble(0x8000, text), 1);
    EXPECT_EQ(text, "nop");

    Machine.LcdMode = 0;
    EXPECT_EQ(Disassemble(0x8000, text), 2);
    EXPECT_EQ(text, "ld   a,$12");

    EXPECT_EQ(Disassemble(0xA000, text), 1);  // cartridge RAM absent and disabled
    EXPECT_EQ(text, "nop");

    EXPECT_EQ(Machine.PendingWarning, -1);
    EXPECT_EQ(kstx::Run.Running, 1);
    EXPECT_EQ(kstx::Run.Debugging, 0);
    EXPECT_EQ(host.shows, 0);
}

// One instruction built in work RAM and stepped: the interpreter must consume
// exactly the bytes the disassembler claims. Registers and operands are chosen so
// that every transfer, taken or not, lands on the fall-through address: relative
// offsets 0, 16-bit targets and stack tops = the next instruction, HL = the byte
// after the opcode. RST alone goes elsewhere; its pushed return address tells.
class InstructionLengthTest : public DisassemblerTest {
protected:
    static constexpr uint16_t kAt = 0xC0FD;       // so that a 16-bit operand 00 C1 is kAt + 3
    static constexpr uint16_t kStackTop = 0xDFF0;

    // Bytes the interpreter consumed for the instruction at kAt.
    int StepAndMeasure(const std::vector<uint8_t>& instruction, bool isRst) {
        std::vector<uint8_t> bytes(8, 0x00);
        bytes[1] = 0x00;  // 8-bit operand: relative 0, high page FF00
        bytes[2] = 0xC1;  // 16-bit operand: C100
        std::copy(instruction.begin(), instruction.end(), bytes.begin());
        Poke(kAt, bytes);
        const uint16_t fallThroughByOne = kAt + 1;
        Poke(kStackTop, {static_cast<uint8_t>(fallThroughByOne & 0xFF),
                         static_cast<uint8_t>(fallThroughByOne >> 8)});
        Cpu.PC = kAt;
        Cpu.SP = kStackTop;
        Cpu.BC = 0xD080;  // (bc) in work RAM, (c) in high RAM
        Cpu.DE = 0xD100;
        Cpu.HL = fallThroughByOne;
        Cpu.IME = instruction[0] == 0xFB ? 1 : 0;  // EI then does nothing and runs alone
        Cpu.Halted = 0;
        Io(kIE) = 0;
        Io(kKEY1) = 0;
        kstx::Run.Running = 1;
        StepInstruction();
        if (isRst) return (DebugRead(Cpu.SP) | DebugRead(Cpu.SP + 1) << 8) - kAt;
        // A halted processor stands on its HALT, and goes on past it when a request wakes it.
        return Cpu.PC + Cpu.Halted - kAt;
    }
};

TEST_F(InstructionLengthTest, MainOpcodesMatchInterpreter) {
    for (int opcode = 0; opcode < 256; ++opcode) {
        if (opcode == 0xCB) continue;
        const bool isRst = (opcode & 0xC7) == 0xC7;
        Poke(kAt, {static_cast<uint8_t>(opcode), 0x00, 0xC1});
        std::string text;
        const int listed = Disassemble(kAt, text);
        // The processor takes STOP's second byte as part of it; the listing does not.
        const int expected = opcode == 0x10 ? 2 : listed;
        EXPECT_EQ(StepAndMeasure({static_cast<uint8_t>(opcode)}, isRst), expected)
            << std::hex << "opcode " << opcode << " " << text;
    }
}

TEST_F(InstructionLengthTest, CbOpcodesMatchInterpreter) {
    for (int second = 0; second < 256; ++second) {
        const std::vector<uint8_t> instruction = {0xCB, static_cast<uint8_t>(second)};
        Poke(kAt, instruction);
        std::string text;
        const int listed = Disassemble(kAt, text);
        EXPECT_EQ(listed, 2) << text;
        EXPECT_EQ(StepAndMeasure(instruction, false), listed) << std::hex << "CB " << second << " " << text;
    }
}

}  // namespace
}  // namespace kstx
