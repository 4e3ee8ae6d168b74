// The console's time as programs see it: each opcode group's clocks measured by the
// program itself with the timer, the timer's edges and reload, the HALT bug, and a
// register written in the middle of a line by an LY=LYC handler.
#include <gtest/gtest.h>

#include <functional>

#include "cpu.h"
#include "io.h"
#include "machine.h"
#include "tiny_rom.h"

namespace kstx::test {
namespace {

constexpr uint16_t kMain = 0x0150;

// Builds a program from pieces placed one after the other from kMain, and runs it.
class TimingTest : public TinyRomTest {
protected:
    std::vector<uint8_t> code;

    uint16_t Here() const { return static_cast<uint16_t>(kMain + code.size()); }
    void Emit(const std::vector<uint8_t>& bytes) { code.insert(code.end(), bytes.begin(), bytes.end()); }

    // Loads the program (entered through a jump at 0100) with `rom` holding anything
    // placed elsewhere, and runs it until it reaches `JR $` at `end`.
    void RunTo(uint16_t end, TinyRom rom = TinyRom()) {
        Load(rom.Place(0x0100, {0xC3, kMain & 0xFF, kMain >> 8}).Place(kMain, code));
        for (int i = 0; i < 10000 && Cpu.PC != end; ++i) RunCore(64);
        ASSERT_EQ(Cpu.PC, end) << "the program never reached its end";
    }

    // Starts the timer at 64 clocks a count with TMA = AB and TIMA = `tima`, and ends with
    // a write of DIV that starts its counter from 0: bit 5 of the counter then falls 64,
    // 128, ... clocks after that write. A is 0 after it. Each write lands where the
    // selected bit is clear, so none of them ticks TIMA on its own.
    void StartTimer(uint8_t tima) {
        Emit({0xAF, 0xE0, 0x07});              // TAC = 0: stopped
        Emit({0xE0, 0x04});                    // DIV: counter 0
        Emit({0x3E, 0xAB, 0xE0, 0x06});        // TMA = AB (at counter 20)
        Emit({0x3E, tima, 0xE0, 0x05});        // TIMA (40)
        Emit({0xAF, 0xE0, 0x0F});              // IF = 0 (56)
        Emit({0x3E, 0x06, 0xE0, 0x07});        // TAC: on, 64 clocks (76)
        Emit({0xAF, 0xE0, 0x04});              // DIV (92): the counter from 0
    }

    // TIMA one short of overflowing, then `nops` NOPs before `access` runs. An access
    // happens at the end of its instruction: LDH A,(TIMA) after 13 NOPs reads 4 x 13 + 12
    // = 64 clocks after the DIV write, as the overflow happens.
    void TimerScene(int nops, const std::vector<uint8_t>& access) {
        StartTimer(0xFF);
        Emit(std::vector<uint8_t>(nops, 0x00));
        Emit(access);
    }
};

// --- instruction clocks, as a program measures them -----------------------------------

// One group: `setup` runs first (registers, flags, the stack), then sixteen copies of the
// instruction run between two reads of TIMA counting every 16 clocks; each copy is made
// from the address of the one after it, for the transfers that go there.
struct ClockCase {
    const char* name;
    std::vector<uint8_t> setup;
    std::function<std::vector<uint8_t>(uint16_t next)> copy;
    int clocks;
    // Return addresses on the stack at DF00 for the returns to take, one per copy.
    bool stackOfReturns = false;
};

std::function<std::vector<uint8_t>(uint16_t)> Plain(std::vector<uint8_t> bytes) {
    return [bytes](uint16_t) { return bytes; };
}
std::function<std::vector<uint8_t>(uint16_t)> To(uint8_t opcode) {
    return [opcode](uint16_t next) {
        return std::vector<uint8_t>{opcode, static_cast<uint8_t>(next), static_cast<uint8_t>(next >> 8)};
    };
}

class InstructionClocks : public TimingTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(InstructionClocks, MeasuredByTheTimer) {
    const ClockCase& c = GetParam();
    constexpr int kCopies = 16;
    Emit({0x31, 0x00, 0xDF});  // LD SP,DF00
    Emit(c.setup);
    // The timer at 16 clocks a count; DIV written to start its counter from 0, then TIMA
    // read 12 clocks later into E.
    Emit({0x3E, 0x05, 0xE0, 0x07, 0xE0, 0x04, 0xF0, 0x05, 0x5F});
    const size_t copySize = c.copy(0).size();
    std::vector<uint16_t> returns;
    for (int i = 0; i < kCopies; ++i) {
        const uint16_t next = static_cast<uint16_t>(Here() + copySize);
        Emit(c.copy(next));
        returns.push_back(next);
    }
    // TIMA again, less the first read: the copies' clocks / 16, and one count for the
    // reads themselves (from counter 12 to counter 16 x copies' clocks + 28).
    Emit({0xF0, 0x05, 0x93});  // LDH A,(TIMA); SUB E
    const uint16_t end = Here();
    Emit({0x18, 0xFE});
    TinyRom rom;
    rom.Place(0x0038, {0xC9});  // RET, for RST 38
    Load(rom.Place(0x0100, {0xC3, kMain & 0xFF, kMain >> 8}).Place(kMain, code));
    if (c.stackOfReturns) {
        for (int i = 0; i < kCopies; ++i) {
            Mem.Wram[0x1F00 + 2 * i] = static_cast<uint8_t>(returns[i]);
            Mem.Wram[0x1F00 + 2 * i + 1] = static_cast<uint8_t>(returns[i] >> 8);
        }
    }
    for (int i = 0; i < 100 && Cpu.PC != end; ++i) RunCore(64);
    ASSERT_EQ(Cpu.PC, end);
    EXPECT_EQ(Cpu.A, c.clocks + 1) << c.name << " takes " << (Cpu.A - 1) << " clocks";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Groups, InstructionClocks, ::testing::Values(
    ClockCase{"Nop", {}, Plain({0x00}), 4},
    ClockCase{"LdRegisterRegister", {}, Plain({0x41}), 4},
    ClockCase{"LdRegisterImmediate", {}, Plain({0x06, 0x12}), 8},
    ClockCase{"LdPairImmediate", {}, Plain({0x01, 0x34, 0x12}), 12},
    ClockCase{"LdHlRegister", {0x21, 0x00, 0xC0}, Plain({0x70}), 8},
    ClockCase{"LdRegisterHl", {0x21, 0x00, 0xC0}, Plain({0x46}), 8},
    ClockCase{"LdHlImmediate", {0x21, 0x00, 0xC0}, Plain({0x36, 0x12}), 12},
    ClockCase{"IncHl", {0x21, 0x00, 0xC0}, Plain({0x34}), 12},
    ClockCase{"AluRegister", {}, Plain({0x80}), 4},
    ClockCase{"AluImmediate", {}, Plain({0xC6, 0x01}), 8},
    ClockCase{"AluHl", {0x21, 0x00, 0xC0}, Plain({0x86}), 8},
    ClockCase{"IncPair", {}, Plain({0x03}), 8},
    ClockCase{"AddHlPair", {}, Plain({0x09}), 8},
    ClockCase{"LdAFromAddress", {}, Plain({0xFA, 0x00, 0xC0}), 16},
    ClockCase{"LdAddressFromA", {}, Plain({0xEA, 0x00, 0xC0}), 16},
    ClockCase{"LdhAFromHighPage", {}, Plain({0xF0, 0x80}), 12},
    ClockCase{"LdhHighPageFromA", {}, Plain({0xE0, 0x80}), 12},
    ClockCase{"LdAFromC", {0x0E, 0x80}, Plain({0xF2}), 8},
    ClockCase{"LdCFromA", {0x0E, 0x80}, Plain({0xE2}), 8},
    ClockCase{"Push", {}, Plain({0xC5}), 16},
    ClockCase{"Pop", {}, Plain({0xC1}), 12},
    ClockCase{"LdAddressFromSp", {}, Plain({0x08, 0x00, 0xC0}), 20},
    ClockCase{"AddSpOffset", {}, Plain({0xE8, 0x00}), 16},
    ClockCase{"LdHlSpOffset", {}, Plain({0xF8, 0x00}), 12},
    ClockCase{"LdSpHl", {0x21, 0x00, 0xDF}, Plain({0xF9}), 8},
    ClockCase{"Jr", {}, Plain({0x18, 0x00}), 12},
    ClockCase{"JrConditionTaken", {0xAF}, Plain({0x28, 0x00}), 12},
    ClockCase{"JrConditionNotTaken", {0xAF}, Plain({0x20, 0x00}), 8},
    ClockCase{"Jp", {}, To(0xC3), 16},
    ClockCase{"JpConditionTaken", {0xAF}, To(0xCA), 16},
    ClockCase{"JpConditionNotTaken", {0xAF}, To(0xC2), 12},
    ClockCase{"LdHlThenJpHl", {}, [](uint16_t next) {
        return std::vector<uint8_t>{0x21, static_cast<uint8_t>(next), static_cast<uint8_t>(next >> 8), 0xE9}; }, 16},
    ClockCase{"Call", {}, To(0xCD), 24},
    ClockCase{"CallConditionTaken", {0xAF}, To(0xCC), 24},
    ClockCase{"CallConditionNotTaken", {0xAF}, To(0xC4), 12},
    ClockCase{"Ret", {}, Plain({0xC9}), 16, true},
    ClockCase{"RetConditionTaken", {0xAF}, Plain({0xC8}), 20, true},
    ClockCase{"RetConditionNotTaken", {0xAF}, Plain({0xC0}), 8},
    ClockCase{"Reti", {}, Plain({0xD9}), 16, true},
    ClockCase{"RstAndItsRet", {}, Plain({0xFF}), 16 + 16},
    ClockCase{"CbRegister", {}, Plain({0xCB, 0x00}), 8},
    ClockCase{"BitHl", {0x21, 0x00, 0xC0}, Plain({0xCB, 0x46}), 12},
    ClockCase{"ResHl", {0x21, 0x00, 0xC0}, Plain({0xCB, 0x86}), 16},
    ClockCase{"ShiftHl", {0x21, 0x00, 0xC0}, Plain({0xCB, 0x06}), 16},
    ClockCase{"DiEi", {}, Plain({0xF3, 0xFB}), 4 + 4},
    ClockCase{"Daa", {}, Plain({0x27}), 4}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// --- the timer --------------------------------------------------------------------

// B = TIMA, then C = IF: after the reload, whatever the write did.
constexpr uint8_t kReadTimaAndIf[] = {0xF0, 0x05, 0x47, 0xF0, 0x0F, 0x4F};

TEST_F(TimingTest, TimaReadsZeroForAMachineCycleThenTma) {
    const std::pair<int, uint8_t> cases[] = {{12, 0xFF}, {13, 0x00}, {14, 0xAB}, {15, 0xAB}};
    for (const auto& [nops, tima] : cases) {
        SCOPED_TRACE(testing::Message() << nops << " NOPs");
        code.clear();
        TimerScene(nops, {0xF0, 0x05, 0x47});  // B = TIMA
        const uint16_t end = Here();
        Emit({0x18, 0xFE});
        RunTo(end);
        EXPECT_EQ(Cpu.BC >> 8, tima);
    }
}

TEST_F(TimingTest, WritesAroundTheReload) {
    struct Case {
        const char* what;
        int nops;
        uint8_t write;  // the register written with 0
        uint8_t tima;
        bool requested;
    };
    const Case cases[] = {
        // In the machine cycle after the overflow a TIMA write stops the reload and its request.
        {"TIMA written while it reads 0", 13, 0x05, 0x00, false},
        // In the reload's own machine cycle a TIMA write is lost, and a TMA write goes through.
        {"TIMA written as TMA is taken", 14, 0x05, 0xAB, true},
        {"TMA written as it is taken", 14, 0x06, 0x00, true},
        // A machine cycle later both are ordinary writes again.
        {"TIMA written after the reload", 15, 0x05, 0x00, true},
        {"TMA written after the reload", 15, 0x06, 0xAB, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        code.clear();
        TimerScene(c.nops, {0xE0, c.write});
        Emit({std::begin(kReadTimaAndIf), std::end(kReadTimaAndIf)});
        const uint16_t end = Here();
        Emit({0x18, 0xFE});
        RunTo(end);
        EXPECT_EQ(Cpu.BC >> 8, c.tima);
        EXPECT_EQ((Cpu.BC & kIntTimer) != 0, c.requested);
    }
}

TEST_F(TimingTest, WritingDivTicksTimaWhenTheSelectedBitIsSet) {
    struct Case {
        int nops;  // after the first DIV write: the second comes at counter 12 + 4 x nops
        uint8_t tima;
    };
    // Bit 5 of the counter is set from 32 to 63: a write of DIV then makes it fall.
    const Case cases[] = {{4, 0x10}, {5, 0x11}, {12, 0x11}, {0, 0x10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nops << " NOPs");
        code.clear();
        StartTimer(0x10);
        Emit(std::vector<uint8_t>(c.nops, 0x00));
        Emit({0xE0, 0x04, 0xF0, 0x05, 0x47});  // DIV again; B = TIMA 12 clocks later
        const uint16_t end = Here();
        Emit({0x18, 0xFE});
        RunTo(end);
        EXPECT_EQ(Cpu.BC >> 8, c.tima);
    }
}

TEST_F(TimingTest, SwitchingTheTimerOffWithItsBitSetTicksTima) {
    for (const bool bitSet : {false, true}) {
        SCOPED_TRACE(bitSet ? "at counter 36" : "at counter 16");
        code.clear();
        StartTimer(0x10);
        Emit(std::vector<uint8_t>(bitSet ? 6 : 1, 0x00));
        Emit({0xE0, 0x07});              // TAC = 0
        Emit({0xF0, 0x05, 0x47});        // B = TIMA
        const uint16_t end = Here();
        Emit({0x18, 0xFE});
        RunTo(end);
        EXPECT_EQ(Cpu.BC >> 8, bitSet ? 0x11 : 0x10);
    }
}

// --- HALT ---------------------------------------------------------------------------

TEST_F(TimingTest, HaltWithARequestDueAndInterruptsOffReadsTheNextByteTwice) {
    // DI; B = 0; IE = IF = timer; HALT; INC B: the INC runs twice, and nothing is
    // dispatched.
    Emit({0xF3, 0x06, 0x00, 0x3E, 0x04, 0xE0, 0xFF, 0xE0, 0x0F, 0x76, 0x04});
    const uint16_t end = Here();
    Emit({0x18, 0xFE});
    RunTo(end);
    EXPECT_EQ(Cpu.BC >> 8, 2);
    EXPECT_EQ(Cpu.SP, 0xFFFE) << "nothing pushed";
}

TEST_F(TimingTest, HaltRightAfterEiTakesTheDueRequestAndReturnsToTheHalt) {
    // IE = IF = timer; EI; HALT; the handler counts in B and clears IF; RETI.
    Emit({0x3E, 0x04, 0xE0, 0xFF, 0xE0, 0x0F, 0xFB, 0x76});
    const uint16_t end = Here();
    Emit({0x18, 0xFE});
    TinyRom rom;
    rom.Place(0x0050, {0x04, 0xAF, 0xE0, 0x0F, 0xD9});
    // The HALT is entered again after the handler and waits: nothing else requests.
    Load(rom.Place(0x0100, {0xC3, kMain & 0xFF, kMain >> 8}).Place(kMain, code));
    for (int i = 0; i < 100; ++i) RunCore(64);
    EXPECT_EQ(Cpu.BC >> 8, 1) << "the handler ran once";
    EXPECT_EQ(Cpu.Halted, 1);
    EXPECT_EQ(Cpu.PC, end - 1) << "halted on the HALT the handler returned to";
}

// --- the LCD ------------------------------------------------------------------------

// Draws a frame of solid tile 0 in the colour BGP gives colour 3, with an LY=LYC handler
// at line `lyc` that lets `delay` NOPs pass and then writes BGP = 00 (white); the next
// VBlank handler writes FF (black) back.
TinyRom LineEffectRom(uint8_t lyc, int delay) {
    std::vector<uint8_t> handler(delay, 0x00);
    for (uint8_t byte : {0xAF, 0xE0, 0x47, 0xD9}) handler.push_back(byte);  // BGP = 00; RETI
    return TinyRom()
        .Place(0x0040, {0x3E, 0xFF, 0xE0, 0x47, 0xD9})  // VBlank: BGP = FF; RETI
        .Place(0x0048, {0xC3, 0x00, 0x02})
        .Place(0x0200, handler)
        .Place(0x0100, {0xC3, 0x50, 0x01})
        .Place(0x0150, {
            0xAF, 0xE0, 0x40,                    // LCD off
            0x21, 0x00, 0x80, 0x06, 0x10,        // tile 0: 16 bytes of FF
            0x3E, 0xFF, 0x22, 0x05, 0x20, 0xFC,
            0x3E, lyc, 0xE0, 0x45,               // LYC
            0x3E, 0x40, 0xE0, 0x41,              // STAT: LY=LYC interrupt
            0x3E, 0x03, 0xE0, 0xFF,              // IE: VBlank, LCD
            0x3E, 0xFF, 0xE0, 0x47,              // BGP
            0x3E, 0x91, 0xE0, 0x40,              // LCD on
            0xAF, 0xE0, 0x0F, 0xFB,              // IF = 0; EI
            0x76, 0x18, 0xFD,                    // HALT; JR back
        });
}

uint16_t PixelAt(int x, int y) {
    return HostRec.RowPointers[y * Machine.LCDScaleFact][x * Machine.LCDScaleFact];
}

TEST_F(TimingTest, RegisterWrittenDuringTheTransferShowsOnTheLineOfTheHandler) {
    struct Case {
        int delay;  // NOPs before the write: with 18 it falls during line 60's transfer
        const char* when;
    };
    for (const Case& c : {Case{0, "in the OAM search"}, Case{18, "in the transfer"}}) {
        SCOPED_TRACE(c.when);
        Load(LineEffectRom(60, c.delay));
        // The LCD's first frame is blank; the second and third draw the scene.
        for (int i = 0; i < 3 * 70224 / 4096 + 1; ++i) RunCore(4096);
        const uint16_t black = DmgShades[3], white = DmgShades[0];
        EXPECT_EQ(PixelAt(159, 59), black);
        EXPECT_EQ(PixelAt(159, 60), white) << "the line the console shows the write on";
        EXPECT_EQ(PixelAt(0, 61), white);
        EXPECT_EQ(PixelAt(0, 143), white);
        EXPECT_EQ(PixelAt(0, 0), black);
    }
}

}  // namespace
}  // namespace kstx::test
