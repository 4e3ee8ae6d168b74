// The SM83 interpreter: the innermost loop of the emulator. Registers but SP live in
// locals for a whole call; each opcode is one case of a switch (one indirect jump)
// that charges its clocks from the opcode table, and taken transfers their extras.
// Interrupts are taken at slice starts, which fall on the first instruction boundary
// after any event that can raise a request; the timed events (timer, LCD, DMA, link
// port) run at the end of the slice in which the nearest falls due, or earlier at a
// register access, which sees them at the machine cycle it happens in.
#include "cpu.h"

#include <algorithm>
#include <array>

#include "io.h"
#include "memory.h"
#include "opcodes.h"
#include "scheduler.h"

namespace kstx {

namespace {

// The clock columns of the opcode table, one byte per opcode, as the loop indexes them.
constexpr std::array<uint8_t, 256> ClockColumn(const std::array<Opcode, 256>& table) {
    std::array<uint8_t, 256> clocks{};
    for (int op = 0; op < 256; ++op) clocks[op] = table[op].clocks;
    return clocks;
}
constexpr std::array<uint8_t, 256> kBaseClocks = ClockColumn(kOpcodes);
constexpr std::array<uint8_t, 256> kCbClocks = ClockColumn(kCbOpcodes);

// What a taken transfer costs beyond its base clocks.
template <uint8_t Op>
constexpr int kTakenExtra = kOpcodes[Op].takenClocks - kOpcodes[Op].clocks;

// Slow paths see PC where the instruction's own fetches have brought it (the DMA
// warning and the debugger's stop read it). The slice budget lives in a register
// during a slice; a register access may shorten the slice (EndSlice) through the
// record's copy, so it is handed over around every hook call. With it goes the
// access's `lead`: the clocks of the instruction, charged before it ran, that come
// after the machine cycle of the access, so that the access happens at its own clock.
struct RegisterHandover {
    uint16_t pc;
    int& budget;
    int lead;
    void Before() const {
        Cpu.PC = pc;
        Cpu.SliceBudget = static_cast<int16_t>(budget);
        Cpu.AccessLead = static_cast<int16_t>(lead);
    }
    void After() const { budget = Cpu.SliceBudget; }
};

// The interpreter keeps N beside Z, H and C in its flags local, in a bit the record's
// layout leaves free: one register fewer in the loop.
constexpr uint8_t kFlagN = 0x02;
static_assert((kFlagN & (kFlagZ | kFlagH | kFlagC)) == 0);

inline uint8_t ZeroFlag(unsigned value) { return (value & 0xFF) == 0 ? kFlagZ : 0; }

// Warnings of things the console punishes, tested only while the debugger's checks run
// (an enabled warning turns them on).
//
// The monochrome console garbles OAM when a register pair pointing into it is
// incremented or decremented during the OAM search.
[[gnu::noinline]] void WarnOfOamBug(uint16_t pair) {
    if (pair >= 0xFE00 && pair < 0xFF00 && LcdOn() && Machine.LcdMode == kModeOamSearch)
        RaiseWarning(kWarnOamBug);
}
// With interrupts off, a HALT that a request ends at once reads the byte after it
// twice: only a NOP there is safe.
[[gnu::noinline]] void WarnOfHaltWithoutNop(uint16_t next) {
    if (!Cpu.IME && DebugRead(next) != 0x00) RaiseWarning(kWarnHaltNoNop);
}

// The 8-bit ALU group: ADD, ADC, SUB, SBC, AND, XOR, OR, CP on A.
__attribute__((always_inline)) inline void Alu(int op, uint8_t& a, uint8_t& f, uint8_t v) {
    const unsigned carryIn = (op == 1 || op == 3) ? (f & kFlagC) : 0;
    switch (op) {
        case 0:
        case 1: {
            const unsigned r = a + v + carryIn;
            f = ZeroFlag(r) | (((a & 0xF) + (v & 0xF) + carryIn) > 0xF ? kFlagH : 0) |
                (r > 0xFF ? kFlagC : 0);
            a = static_cast<uint8_t>(r);
            break;
        }
        case 2:
        case 3:
        case 7: {
            const int r = a - v - static_cast<int>(carryIn);
            f = ZeroFlag(static_cast<unsigned>(r)) |
                ((static_cast<int>(a & 0xF) - (v & 0xF) - static_cast<int>(carryIn)) < 0 ? kFlagH : 0) |
                (r < 0 ? kFlagC : 0) | kFlagN;
            if (op != 7) a = static_cast<uint8_t>(r);
            break;
        }
        case 4:
            a &= v;
            f = ZeroFlag(a) | kFlagH;
            break;
        case 5:
            a ^= v;
            f = ZeroFlag(a);
            break;
        case 6:
            a |= v;
            f = ZeroFlag(a);
            break;
    }
}

// Rotates, shifts and SWAP of the CB set; returns the result and sets the flags.
inline uint8_t ShiftOp(int op, uint8_t v, uint8_t& f) {
    unsigned r = 0, carry = 0;
    switch (op) {
        case 0: carry = v >> 7; r = (v << 1) | carry; break;                      // RLC
        case 1: carry = v & 1; r = (v >> 1) | (carry << 7); break;                // RRC
        case 2: carry = v >> 7; r = (v << 1) | (f & kFlagC); break;               // RL
        case 3: carry = v & 1; r = (v >> 1) | ((f & kFlagC) << 7); break;         // RR
        case 4: carry = v >> 7; r = v << 1; break;                                // SLA
        case 5: carry = v & 1; r = (v >> 1) | (v & 0x80); break;                  // SRA
        case 6: r = (v << 4) | (v >> 4); break;                                   // SWAP
        default: carry = v & 1; r = v >> 1; break;                                // SRL
    }
    f = ZeroFlag(r) | (carry ? kFlagC : 0);
    return static_cast<uint8_t>(r);
}

// Decimal adjust with the processor's real results.
inline void DecimalAdjust(uint8_t& a, uint8_t& f) {
    unsigned r = a;
    uint8_t carry = f & kFlagC;
    const uint8_t n = f & kFlagN;
    if (!n) {
        if ((f & kFlagH) || (a & 0x0F) > 9) r += 0x06;
        if (carry || a > 0x99) {
            r += 0x60;
            carry = kFlagC;
        }
    } else {
        if (carry) r -= 0x60;
        if (f & kFlagH) r -= 0x06;
    }
    a = static_cast<uint8_t>(r);
    f = ZeroFlag(a) | carry | n;
}

}  // namespace

#define KSTX_X8(M, o) M(o) M(o + 1) M(o + 2) M(o + 3) M(o + 4) M(o + 5) M(o + 6) M(o + 7)
#define KSTX_X64(M, o) KSTX_X8(M, o) KSTX_X8(M, o + 8) KSTX_X8(M, o + 16) KSTX_X8(M, o + 24) \
    KSTX_X8(M, o + 32) KSTX_X8(M, o + 40) KSTX_X8(M, o + 48) KSTX_X8(M, o + 56)

namespace {

// The interpreter, with the debugger's test after every instruction (Checks) or without.
template <bool Checks>
int RunSlices(int request, ChunkEnd chunkEnd) {
    uint8_t a, f, b, c, d, e, h, l;
    uint16_t pc;
    // SP stays in the record: few instructions use it, and a register more for the
    // others saves more than its loads and stores cost.
    uint16_t& sp = Cpu.SP;
    // Both counters stay within 16 bits: requests are below 32768 and a slice overruns by
    // at most one instruction.
    int clocksLeft = request, budget = 0;

#define LOAD_REGS()                                                                     \
    a = Cpu.A; f = Cpu.Flags | (Cpu.NFlag ? kFlagN : 0);                               \
    b = Cpu.BC >> 8; c = Cpu.BC & 0xFF; d = Cpu.DE >> 8; e = Cpu.DE & 0xFF;             \
    h = Cpu.HL >> 8; l = Cpu.HL & 0xFF; pc = Cpu.PC
#define STORE_REGS()                                                                    \
    do {                                                                                \
        Cpu.A = a; Cpu.Flags = f & ~kFlagN; Cpu.NFlag = (f & kFlagN) != 0;              \
        Cpu.BC = static_cast<uint16_t>(b << 8 | c);                                     \
        Cpu.DE = static_cast<uint16_t>(d << 8 | e);                                     \
        Cpu.HL = static_cast<uint16_t>(h << 8 | l);                                     \
        Cpu.PC = pc; Cpu.ClocksLeft = static_cast<int16_t>(clocksLeft);                 \
    } while (0)

    // An access `lead` clocks before the end of what the instruction has been charged;
    // the plain forms are the instruction's last machine cycle.
#define RD_AT(addr, lead) ProcessorRead(static_cast<uint16_t>(addr), RegisterHandover{pc, budget, lead})
#define WR_AT(addr, v, lead) \
    ProcessorWrite(static_cast<uint16_t>(addr), static_cast<uint8_t>(v), RegisterHandover{pc, budget, lead})
#define RD(addr) RD_AT(addr, 0)
#define WR(addr, v) WR_AT(addr, v, 0)
#define HL() static_cast<uint16_t>(h << 8 | l)
#define SET_PAIR(hi, lo, v)                 \
    do {                                    \
        const uint16_t pair_ = (v);         \
        hi = static_cast<uint8_t>(pair_ >> 8); \
        lo = static_cast<uint8_t>(pair_);   \
    } while (0)
#define CHARGE_EXTRA(clocks) budget -= (clocks)
    // Ends the slice after this instruction (and after the one EI lets run first): the
    // next instruction boundary must look at the requests.
#define END_SLICE()                                                     \
    do {                                                                \
        Cpu.SliceClocks = static_cast<int16_t>(Cpu.SliceClocks - budget); \
        budget = 0;                                                     \
    } while (0)
#define REQUEST_DUE() (Io(kIE) & Machine.InterruptRequest & kInterruptBits)
#define OAM_BUG_CHECK(pair)                                       \
    do {                                                          \
        if (Checks) WarnOfOamBug(static_cast<uint16_t>(pair));    \
    } while (0)
#define FETCH8() (++pc, RD(pc - 1))
#define FETCH16(dst)                                     \
    do {                                                 \
        const uint8_t lo_ = RD(pc);                      \
        const uint8_t hi_ = RD(pc + 1);                  \
        pc = static_cast<uint16_t>(pc + 2);              \
        dst = static_cast<uint16_t>(hi_ << 8 | lo_);     \
        Cpu.Operand = dst;                               \
    } while (0)
    // The high byte goes first, `lead` clocks before the end; the low byte a machine
    // cycle later.
#define PUSH16(v, lead)                                  \
    do {                                                 \
        const uint16_t value_ = (v);                     \
        Cpu.Operand = value_;                            \
        if (Checks) WarnIfStackInRom(sp);                \
        sp = static_cast<uint16_t>(sp - 1);              \
        WR_AT(sp, value_ >> 8, lead);                    \
        sp = static_cast<uint16_t>(sp - 1);              \
        WR_AT(sp, value_ & 0xFF, (lead) - 4);            \
    } while (0)
    // The low byte first, `lead` clocks before the end; the high byte a machine cycle
    // later.
#define POP16(dst, lead)                                 \
    do {                                                 \
        const uint8_t lo_ = RD_AT(sp, lead);             \
        const uint8_t hi_ = RD_AT(sp + 1, (lead) - 4);   \
        sp = static_cast<uint16_t>(sp + 2);              \
        dst = static_cast<uint16_t>(hi_ << 8 | lo_);     \
        Cpu.Operand = dst;                               \
    } while (0)
#define GET_R(i) ((i) == 0 ? b : (i) == 1 ? c : (i) == 2 ? d : (i) == 3 ? e \
                : (i) == 4 ? h : (i) == 5 ? l : (i) == 6 ? RD(HL()) : a)
#define SET_R(i, v)                          \
    do {                                     \
        const uint8_t v_ = (v);              \
        switch (i) {                         \
            case 0: b = v_; break;           \
            case 1: c = v_; break;           \
            case 2: d = v_; break;           \
            case 3: e = v_; break;           \
            case 4: h = v_; break;           \
            case 5: l = v_; break;           \
            case 6: WR(HL(), v_); break;     \
            default: a = v_; break;          \
        }                                    \
    } while (0)
#define INC8(r)                                                                   \
    do {                                                                          \
        const uint8_t old_ = (r);                                                 \
        r = static_cast<uint8_t>(old_ + 1);                                       \
        f = (f & kFlagC) | ZeroFlag(r) | ((old_ & 0xF) == 0xF ? kFlagH : 0);      \
    } while (0)
#define DEC8(r)                                                                   \
    do {                                                                          \
        const uint8_t old_ = (r);                                                 \
        r = static_cast<uint8_t>(old_ - 1);                                       \
        f = (f & kFlagC) | ZeroFlag(r) | ((old_ & 0xF) == 0 ? kFlagH : 0) | kFlagN; \
    } while (0)
    // H is the carry out of bit 11, C out of bit 15; Z is kept.
#define ADD_HL(rr)                                                                      \
    do {                                                                                \
        const unsigned hl_ = HL(), rr_ = (rr);                                          \
        const unsigned r_ = hl_ + rr_;                                                  \
        f = (f & kFlagZ) | (((hl_ & 0xFFF) + (rr_ & 0xFFF)) > 0xFFF ? kFlagH : 0) |     \
            (r_ > 0xFFFF ? kFlagC : 0);                                                 \
        SET_PAIR(h, l, static_cast<uint16_t>(r_));                                      \
    } while (0)
    // SP + e with e sign-extended; the flags come from adding e to SP's low byte,
    // unsigned: H out of bit 3, C out of bit 7.
#define SP_PLUS_E(dst)                                                                  \
    do {                                                                                \
        const unsigned e_ = FETCH8();                                                   \
        f = (((sp & 0xF) + (e_ & 0xF)) > 0xF ? kFlagH : 0) |                            \
            (((sp & 0xFF) + e_) > 0xFF ? kFlagC : 0);                                   \
        dst = static_cast<uint16_t>(sp + static_cast<int8_t>(e_));                      \
    } while (0)
#define JR_IF(opcode, cond)                                                    \
    do {                                                                       \
        const int8_t offset_ = static_cast<int8_t>(FETCH8());                  \
        if (cond) {                                                            \
            pc = static_cast<uint16_t>(pc + offset_);                          \
            CHARGE_EXTRA(kTakenExtra<opcode>);                                 \
            Run.ControlTransferMark = 1;                                       \
        }                                                                      \
    } while (0)
#define JP_IF(opcode, cond)                                                    \
    do {                                                                       \
        uint16_t target_;                                                      \
        FETCH16(target_);                                                      \
        if (cond) {                                                            \
            pc = target_;                                                      \
            CHARGE_EXTRA(kTakenExtra<opcode>);                                 \
            Run.ControlTransferMark = 1;                                       \
        }                                                                      \
    } while (0)
    // A call pushes in its last two machine cycles, after an idle one.
#define CALL_IF(opcode, cond)                                                  \
    do {                                                                       \
        uint16_t target_;                                                      \
        FETCH16(target_);                                                      \
        if (cond) {                                                            \
            CHARGE_EXTRA(kTakenExtra<opcode>);                                 \
            PUSH16(pc, 4);                                                     \
            pc = target_;                                                      \
            Run.StepOverNoCall = 0;                                            \
        }                                                                      \
    } while (0)
    // A return pops in its second and third machine cycles from the end (a conditional
    // one tests first, in a machine cycle of its own).
#define RET_IF(opcode, cond)                                                   \
    do {                                                                       \
        if (cond) {                                                            \
            CHARGE_EXTRA(kTakenExtra<opcode>);                                 \
            POP16(pc, 8);                                                      \
            Run.ControlTransferMark = 1;                                       \
        }                                                                      \
    } while (0)
#define RST(vector)                                                            \
    do {                                                                       \
        PUSH16(pc, 4);                                                         \
        pc = (vector);                                                         \
        Run.ControlTransferMark = 1;                                           \
        Run.StepOverNoCall = 0;                                                \
    } while (0)
    // Each case charges its opcode's base clocks first, as an immediate.
#define OP(code) \
    case code:   \
        budget -= kBaseClocks[code];
#define LD_CASE(op)                                        \
    OP(op)                                                 \
        if ((op) == kOpHalt) {                             \
            goto halt;                                     \
        } else if (((op) >> 3 & 7) != ((op) & 7)) {        \
            SET_R((op) >> 3 & 7, GET_R((op) & 7));         \
        }                                                  \
        break;
#define ALU_CASE(op) \
    OP(op) Alu((op) >> 3 & 7, a, f, GET_R((op) & 7)); break;

    LOAD_REGS();
    uint8_t op;
    for (;;) {
        // The slice start may take an interrupt: it pushes PC and moves PC and SP.
        const bool requestTaken = SliceStart(Checks, clocksLeft, pc);
        // Only the budget counts down in the loop: the slice takes SliceClocks less what
        // is left of it.
        budget = Cpu.SliceBudget;
        if (const int halted = HaltedSliceClocks(pc, clocksLeft)) {
            Cpu.InstrPC = pc;
            budget -= halted;
        } else if (Machine.StallCountdown != 0 && HeldThroughSlice(budget)) {
            // No instruction runs in the slice.
        } else if (requestTaken && (Checks || budget <= 0)) {
            // The dispatch, or the end of a HALT, took the slice: the next instruction
            // runs in the next one, where the debugger sees it first.
        } else do {
        next_step:
            Cpu.InstrPC = pc;
            op = FETCH8();
        dispatch:
            switch (op) {
                OP(0x00) break;  // NOP
                OP(0x01) { uint16_t v; FETCH16(v); SET_PAIR(b, c, v); break; }
                OP(0x11) { uint16_t v; FETCH16(v); SET_PAIR(d, e, v); break; }
                OP(0x21) { uint16_t v; FETCH16(v); SET_PAIR(h, l, v); break; }
                OP(0x31) FETCH16(sp); break;
                OP(0x02) WR(b << 8 | c, a); break;
                OP(0x12) WR(d << 8 | e, a); break;
                OP(0x22) { const uint16_t hl = HL(); WR(hl, a); OAM_BUG_CHECK(hl); SET_PAIR(h, l, hl + 1); break; }
                OP(0x32) { const uint16_t hl = HL(); WR(hl, a); OAM_BUG_CHECK(hl); SET_PAIR(h, l, hl - 1); break; }
                OP(0x0A) a = RD(b << 8 | c); break;
                OP(0x1A) a = RD(d << 8 | e); break;
                OP(0x2A) { const uint16_t hl = HL(); a = RD(hl); OAM_BUG_CHECK(hl); SET_PAIR(h, l, hl + 1); break; }
                OP(0x3A) { const uint16_t hl = HL(); a = RD(hl); OAM_BUG_CHECK(hl); SET_PAIR(h, l, hl - 1); break; }
                OP(0x03) OAM_BUG_CHECK(b << 8 | c); SET_PAIR(b, c, (b << 8 | c) + 1); break;
                OP(0x13) OAM_BUG_CHECK(d << 8 | e); SET_PAIR(d, e, (d << 8 | e) + 1); break;
                OP(0x23) OAM_BUG_CHECK(HL()); SET_PAIR(h, l, HL() + 1); break;
                OP(0x33) OAM_BUG_CHECK(sp); ++sp; break;
                OP(0x0B) OAM_BUG_CHECK(b << 8 | c); SET_PAIR(b, c, (b << 8 | c) - 1); break;
                OP(0x1B) OAM_BUG_CHECK(d << 8 | e); SET_PAIR(d, e, (d << 8 | e) - 1); break;
                OP(0x2B) OAM_BUG_CHECK(HL()); SET_PAIR(h, l, HL() - 1); break;
                OP(0x3B) OAM_BUG_CHECK(sp); --sp; break;
                OP(0x04) INC8(b); break;
                OP(0x0C) INC8(c); break;
                OP(0x14) INC8(d); break;
                OP(0x1C) INC8(e); break;
                OP(0x24) INC8(h); break;
                OP(0x2C) INC8(l); break;
                OP(0x3C) INC8(a); break;
                OP(0x34) { const uint16_t hl = HL(); uint8_t v = RD_AT(hl, 4); INC8(v); WR(hl, v); break; }
                OP(0x05) DEC8(b); break;
                OP(0x0D) DEC8(c); break;
                OP(0x15) DEC8(d); break;
                OP(0x1D) DEC8(e); break;
                OP(0x25) DEC8(h); break;
                OP(0x2D) DEC8(l); break;
                OP(0x3D) DEC8(a); break;
                OP(0x35) { const uint16_t hl = HL(); uint8_t v = RD_AT(hl, 4); DEC8(v); WR(hl, v); break; }
                OP(0x06) b = FETCH8(); break;
                OP(0x0E) c = FETCH8(); break;
                OP(0x16) d = FETCH8(); break;
                OP(0x1E) e = FETCH8(); break;
                OP(0x26) h = FETCH8(); break;
                OP(0x2E) l = FETCH8(); break;
                OP(0x3E) a = FETCH8(); break;
                OP(0x36) { const uint8_t v = FETCH8(); WR(HL(), v); break; }
                OP(0x07) { const uint8_t carry = a >> 7; a = static_cast<uint8_t>(a << 1 | carry); f = carry; break; }
                OP(0x0F) { const uint8_t carry = a & 1; a = static_cast<uint8_t>(a >> 1 | carry << 7); f = carry; break; }
                OP(0x17) { const uint8_t carry = a >> 7; a = static_cast<uint8_t>(a << 1 | (f & kFlagC)); f = carry; break; }
                OP(0x1F) { const uint8_t carry = a & 1; a = static_cast<uint8_t>(a >> 1 | (f & kFlagC) << 7); f = carry; break; }
                OP(0x08) {  // LD (nn),SP
                    uint16_t address;
                    FETCH16(address);
                    WR_AT(address, sp & 0xFF, 4);
                    WR(address + 1, sp >> 8);
                    break;
                }
                OP(0x09) ADD_HL(b << 8 | c); break;
                OP(0x19) ADD_HL(d << 8 | e); break;
                OP(0x29) ADD_HL(HL()); break;
                OP(0x39) ADD_HL(sp); break;
                OP(0x10) {  // STOP: two bytes; switches speed when KEY1 asks for it
                    FETCH8();
                    const RegisterHandover handover{pc, budget, 0};
                    handover.Before();
                    StopInstruction();
                    handover.After();
                    break;
                }
                OP(0x18) JR_IF(0x18, true); break;
                OP(0x20) JR_IF(0x20, !(f & kFlagZ)); break;
                OP(0x28) JR_IF(0x28, f & kFlagZ); break;
                OP(0x30) JR_IF(0x30, !(f & kFlagC)); break;
                OP(0x38) JR_IF(0x38, f & kFlagC); break;
                OP(0x27) DecimalAdjust(a, f); break;
                OP(0x2F) a = static_cast<uint8_t>(~a); f |= kFlagH | kFlagN; break;
                OP(0x37) f = (f & kFlagZ) | kFlagC; break;
                OP(0x3F) f = (f & kFlagZ) | ((f & kFlagC) ^ kFlagC); break;
                KSTX_X64(LD_CASE, 0x40)
                KSTX_X64(ALU_CASE, 0x80)
                OP(0xC6) Alu(0, a, f, FETCH8()); break;
                OP(0xCE) Alu(1, a, f, FETCH8()); break;
                OP(0xD6) Alu(2, a, f, FETCH8()); break;
                OP(0xDE) Alu(3, a, f, FETCH8()); break;
                OP(0xE6) Alu(4, a, f, FETCH8()); break;
                OP(0xEE) Alu(5, a, f, FETCH8()); break;
                OP(0xF6) Alu(6, a, f, FETCH8()); break;
                OP(0xFE) Alu(7, a, f, FETCH8()); break;
                OP(0xC0) RET_IF(0xC0, !(f & kFlagZ)); break;
                OP(0xC8) RET_IF(0xC8, f & kFlagZ); break;
                OP(0xD0) RET_IF(0xD0, !(f & kFlagC)); break;
                OP(0xD8) RET_IF(0xD8, f & kFlagC); break;
                OP(0xC9) POP16(pc, 8); Run.ControlTransferMark = 1; break;
                OP(0xD9)  // RETI enables interrupts at once
                    POP16(pc, 8);
                    Run.ControlTransferMark = 1;
                    Cpu.IME = 1;
                    if (REQUEST_DUE()) END_SLICE();
                    break;
                OP(0xC2) JP_IF(0xC2, !(f & kFlagZ)); break;
                OP(0xCA) JP_IF(0xCA, f & kFlagZ); break;
                OP(0xD2) JP_IF(0xD2, !(f & kFlagC)); break;
                OP(0xDA) JP_IF(0xDA, f & kFlagC); break;
                OP(0xC3) JP_IF(0xC3, true); break;
                OP(0xE9) pc = HL(); Run.ControlTransferMark = 1; break;
                OP(0xC4) CALL_IF(0xC4, !(f & kFlagZ)); break;
                OP(0xCC) CALL_IF(0xCC, f & kFlagZ); break;
                OP(0xD4) CALL_IF(0xD4, !(f & kFlagC)); break;
                OP(0xDC) CALL_IF(0xDC, f & kFlagC); break;
                OP(0xCD) {
                    uint16_t target;
                    FETCH16(target);
                    PUSH16(pc, 4);
                    pc = target;
                    Run.StepOverNoCall = 0;
                    break;
                }
                OP(0xC7) RST(0x00); break;
                OP(0xCF) RST(0x08); break;
                OP(0xD7) RST(0x10); break;
                OP(0xDF) RST(0x18); break;
                OP(0xE7) RST(0x20); break;
                OP(0xEF) RST(0x28); break;
                OP(0xF7) RST(0x30); break;
                OP(0xFF) RST(0x38); break;
                OP(0xC1) { uint16_t v; POP16(v, 4); SET_PAIR(b, c, v); break; }
                OP(0xD1) { uint16_t v; POP16(v, 4); SET_PAIR(d, e, v); break; }
                OP(0xE1) { uint16_t v; POP16(v, 4); SET_PAIR(h, l, v); break; }
                OP(0xF1) {  // POP AF takes the architectural F apart
                    uint16_t v;
                    POP16(v, 4);
                    a = static_cast<uint8_t>(v >> 8);
                    const FlagFields fields = UnpackFlags(static_cast<uint8_t>(v));
                    f = fields.flags | (fields.nflag ? kFlagN : 0);
                    break;
                }
                OP(0xC5) PUSH16(static_cast<uint16_t>(b << 8 | c), 4); break;
                OP(0xD5) PUSH16(static_cast<uint16_t>(d << 8 | e), 4); break;
                OP(0xE5) PUSH16(HL(), 4); break;
                OP(0xF5) PUSH16(static_cast<uint16_t>(a << 8 | PackFlags(f, f & kFlagN)), 4); break;
                OP(0xE0) {
                    const uint8_t offset = FETCH8();
                    if (uint8_t* byte = DirectHighRam(offset)) *byte = a;
                    else WR(0xFF00 + offset, a);
                    break;
                }
                OP(0xF0) {
                    const uint8_t offset = FETCH8();
                    const uint8_t* byte = DirectHighRam(offset);
                    a = byte ? *byte : RD(0xFF00 + offset);
                    break;
                }
                OP(0xE2) WR(0xFF00 + c, a); break;
                OP(0xF2) a = RD(0xFF00 + c); break;
                OP(0xEA) { uint16_t address; FETCH16(address); WR(address, a); break; }
                OP(0xFA) { uint16_t address; FETCH16(address); a = RD(address); break; }
                OP(0xE8) SP_PLUS_E(sp); break;
                OP(0xF8) { uint16_t v; SP_PLUS_E(v); SET_PAIR(h, l, v); break; }
                OP(0xF9) sp = HL(); break;
                OP(0xF3) Cpu.IME = 0; break;
                OP(0xFB)
                    if (!Cpu.IME) {
                        // No interrupt is taken before the instruction after EI has
                        // run; a request already due is taken right after it. The
                        // debugger's single steps show EI and that instruction apart.
                        Cpu.IME = 1;
                        if (Checks) {
                            Cpu.EiDelay = 1;
                            break;
                        }
                        if (REQUEST_DUE()) END_SLICE();
                        goto next_step;
                    }
                    break;
                OP(0xCB) {
                    const uint8_t cb = FETCH8();
                    budget -= kCbClocks[cb];
                    const int operand = cb & 7, bit = cb >> 3 & 7;
                    uint8_t v;
                    switch (operand) {
                        case 0: v = b; break;
                        case 1: v = c; break;
                        case 2: v = d; break;
                        case 3: v = e; break;
                        case 4: v = h; break;
                        case 5: v = l; break;
                        // BIT reads in its last machine cycle, the others write there.
                        case 6: v = cb >> 6 == 1 ? RD(HL()) : RD_AT(HL(), 4); break;
                        default: v = a; break;
                    }
                    switch (cb >> 6) {
                        case 0: v = ShiftOp(bit, v, f); break;
                        case 1:  // BIT reads and writes nothing back
                            f = (f & kFlagC) | kFlagH | ((v >> bit) & 1 ? 0 : kFlagZ);
                            continue;
                        case 2: v = static_cast<uint8_t>(v & ~(1 << bit)); break;
                        default: v = static_cast<uint8_t>(v | (1 << bit)); break;
                    }
                    switch (operand) {
                        case 0: b = v; break;
                        case 1: c = v; break;
                        case 2: d = v; break;
                        case 3: e = v; break;
                        case 4: h = v; break;
                        case 5: l = v; break;
                        case 6: WR(HL(), v); break;
                        default: a = v; break;
                    }
                    break;
                }
                default: budget -= kBaseClocks[op]; break;  // undefined opcodes do nothing
            }
            continue;
        halt:
            // A HALT run again while halted was warned of the first time.
            if (Checks && !Cpu.Halted) WarnOfHaltWithoutNop(pc);
            if (!REQUEST_DUE()) {
                // HALT runs again until a slice start sees a request (Halted tells it
                // to step past).
                Cpu.Halted = 1;
                --pc;
            } else if (Cpu.IME) {
                // A request due as the HALT runs (EI just before it) is taken at once,
                // and returns to the HALT.
                --pc;
                END_SLICE();
            } else {
                // With interrupts off a request already due ends the HALT at once, and
                // PC fails to move past the next opcode: that byte is read twice.
                Cpu.InstrPC = pc;
                op = RD(pc);
                goto dispatch;
            }
        } while (budget > 0);

        const int elapsed = Cpu.SliceClocks - budget;
        clocksLeft -= elapsed;
        // The debugger's stop test reads every register; otherwise the slice end only
        // needs the counters, and the registers are written back once on return.
        if (Checks) STORE_REGS();
        Cpu.SliceBudget = Cpu.SliceClocks = static_cast<int16_t>(budget);
        if (!SliceEnd(Checks, elapsed)) break;
        if (clocksLeft <= 0) {
            if (!chunkEnd) break;
            request = chunkEnd(static_cast<int16_t>(request - clocksLeft));
            if (request == 0) break;
            clocksLeft = request;
        }
    }
    // Between runs nothing is pending.
    SettleCountdowns();
    Cpu.SliceBudget = Cpu.SliceClocks = 0;
    Cpu.AccessLead = 0;
    STORE_REGS();
    return static_cast<int16_t>(request - clocksLeft);
}

}  // namespace

int RunCore(int request, ChunkEnd chunkEnd) {
    if (!Run.Running) return request;
    Cpu.ClocksLeft = static_cast<int16_t>(request);
    // Between runs anything may have set a countdown, the timer or the LCD.
    PlanCountdowns();
    // A delay left by an EI that ran alone is the checking interpreter's to keep.
    return Run.PerInstructionChecks || Cpu.EiDelay ? RunSlices<true>(request, chunkEnd)
                                                   : RunSlices<false>(request, chunkEnd);
}

}  // namespace kstx
