// Test fixture for the interpreter and the scheduler: a loaded 32 KiB image with
// code placed in work RAM, every interrupt and debugging feature off, and single
// instructions run through RunCore exactly as the debugger's step does.
#pragma once

#include <cstring>
#include <vector>

#include "cpu.h"
#include "machine.h"
#include "tiny_rom.h"

namespace kstx::test {

// Short names of the architectural F bits for the tables of cases.
constexpr uint8_t kZ = kFZ, kN = kFN, kH = kFH, kC = kFC;

inline void SetF(uint8_t f) {
    const FlagFields fields = UnpackFlags(f);
    Cpu.Flags = fields.flags;
    Cpu.NFlag = fields.nflag;
}

inline uint8_t GetF() { return PackFlags(Cpu.Flags, Cpu.NFlag); }

class MachineTest : public TinyRomTest {
protected:
    static constexpr uint16_t kCode = 0xC000;

    void SetUp() override {
        TinyRomTest::SetUp();
        Load(TinyRom());
        Cpu.IME = 0;
        Io(kIE) = 0;
        Cpu.Halted = 0;
        kstx::Run.PerInstructionChecks = 0;
    }

    // Places code in work RAM and points PC at it.
    void Code(const std::vector<uint8_t>& bytes, uint16_t at = kCode) {
        for (size_t i = 0; i < bytes.size(); ++i) Poke(static_cast<uint16_t>(at + i), bytes[i]);
        Cpu.PC = at;
    }

    static void Poke(uint16_t a, uint8_t v) { Mem.PageTable[a >> 12][a & 0xFFF] = v; }
    static uint8_t Peek(uint16_t a) { return Mem.PageTable[a >> 12][a & 0xFFF]; }

    // One slice of one instruction; returns the clocks it took.
    static int Step() { return RunCore(1); }
};

}  // namespace kstx::test
