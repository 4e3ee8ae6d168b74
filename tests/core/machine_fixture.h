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

// Architectural F bits, as PUSH AF and the debugger show them.
constexpr uint8_t kZ = 0x80, kN = 0x40, kH = 0x20, kC = 0x10;

inline void SetF(uint8_t f) {
    Cpu.Flags = static_cast<uint8_t>(((f & kZ) ? kFlagZ : 0) | ((f & kH) ? kFlagH : 0) |
                                     ((f & kC) ? kFlagC : 0));
    Cpu.NFlag = (f & kN) ? 1 : 0;
}

inline uint8_t GetF() {
    return static_cast<uint8_t>(((Cpu.Flags & kFlagZ) ? kZ : 0) | (Cpu.NFlag ? kN : 0) |
                                ((Cpu.Flags & kFlagH) ? kH : 0) | ((Cpu.Flags & kFlagC) ? kC : 0));
}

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
