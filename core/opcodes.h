// The SM83 instruction set as one table: for each of the 256 opcodes and the 256
// opcodes after the 0xCB prefix, its disassembly template, its length and the clocks
// this machine charges for it. The interpreter charges its clocks from here, the
// disassembler lists from here and step over measures instructions here. Constant, so
// that the interpreter's look-ups cost what a plain array's do.
#pragma once

#include <array>
#include <cstdint>

namespace kstx {

struct Opcode {
    // The disassembly template. Capital letters are operand fields: B byte, H high-page
    // address, R relative target, S signed offset, W word; a blank is the column fill;
    // "@" marks an opcode the SM83 lacks, listed as one byte of data.
    const char* text;
    // Bytes as listed: the opcode (with its prefix) and the operand fields. STOP is
    // listed as one byte, although the processor also consumes the byte after it.
    uint8_t length;
    // The processor's clocks for it, four to a machine cycle; of a conditional JR, JP,
    // CALL or RET those when the condition fails. Charged before the instruction runs.
    uint8_t clocks;
    // The clocks of a conditional transfer that is taken, charged in all; equal to
    // `clocks` for every other instruction.
    uint8_t takenClocks;
};

// HALT: the interpreter runs it again and again until a request ends it.
constexpr uint8_t kOpHalt = 0x76;

namespace opcode_table {

constexpr uint8_t ListedLength(const char* text) {
    uint8_t length = 1;
    for (const char* c = text; *c; ++c) {
        if (*c == '@') return 1;
        if (*c == 'W') length += 2;
        if (*c == 'B' || *c == 'H' || *c == 'R' || *c == 'S') ++length;
    }
    return length;
}

constexpr Opcode Op(const char* text, int clocks, int takenClocks = -1) {
    return {text, ListedLength(text), static_cast<uint8_t>(clocks),
            static_cast<uint8_t>(takenClocks < 0 ? clocks : takenClocks)};
}

// The CB set is regular: the low three bits pick the operand, the rest the operation.
// Its texts are built here, so the table can point at them.
struct CbTexts {
    char text[256][12];  // longest: "swap (hl)", "res 0,(hl)"
};

constexpr void Append(char* out, int& length, const char* part) {
    while (*part) out[length++] = *part++;
}

constexpr CbTexts BuildCbTexts() {
    constexpr const char* kOperands[8] = {"b", "c", "d", "e", "h", "l", "(hl)", "a"};
    constexpr const char* kShifts[8] = {"rlc", "rrc", "rl", "rr", "sla", "sra", "swap", "srl"};
    constexpr const char* kBitOps[3] = {"bit", "res", "set"};
    CbTexts table{};
    for (int op = 0; op < 256; ++op) {
        char* out = table.text[op];
        int length = 0;
        if (op < 0x40) {
            Append(out, length, kShifts[op >> 3]);
            out[length++] = ' ';
        } else {
            Append(out, length, kBitOps[(op >> 6) - 1]);
            out[length++] = ' ';
            out[length++] = static_cast<char>('0' + ((op >> 3) & 7));
            out[length++] = ',';
        }
        Append(out, length, kOperands[op & 7]);
    }
    return table;
}

inline constexpr CbTexts kCbTexts = BuildCbTexts();

// Clocks: 8 on a register; on (HL) 12 for BIT, which only reads, and 16 for the others,
// which read and write back.
constexpr std::array<Opcode, 256> BuildCbOpcodes() {
    std::array<Opcode, 256> table{};
    for (int op = 0; op < 256; ++op) {
        const int clocks = (op & 7) != 6 ? 8 : (op >> 6 == 1 ? 12 : 16);
        table[op] = {kCbTexts.text[op], 2, static_cast<uint8_t>(clocks), static_cast<uint8_t>(clocks)};
    }
    return table;
}

}  // namespace opcode_table

// Indexed by the opcode. 0xCB is the prefix: its clocks are the CB opcode's.
inline constexpr std::array<Opcode, 256> kOpcodes = [] {
    using opcode_table::Op;
    return std::array<Opcode, 256>{{
        // 0x
        Op("nop", 4), Op("ld bc,W", 12), Op("ld (bc),a", 8), Op("inc bc", 8),
        Op("inc b", 4), Op("dec b", 4), Op("ld b,B", 8), Op("rlca", 4),
        Op("ld (W),sp", 20), Op("add hl,bc", 8), Op("ld a,(bc)", 8), Op("dec bc", 8),
        Op("inc c", 4), Op("dec c", 4), Op("ld c,B", 8), Op("rrca", 4),
        // 1x
        Op("stop", 4), Op("ld de,W", 12), Op("ld (de),a", 8), Op("inc de", 8),
        Op("inc d", 4), Op("dec d", 4), Op("ld d,B", 8), Op("rla", 4),
        Op("jr R", 12), Op("add hl,de", 8), Op("ld a,(de)", 8), Op("dec de", 8),
        Op("inc e", 4), Op("dec e", 4), Op("ld e,B", 8), Op("rra", 4),
        // 2x
        Op("jr nz,R", 8, 12), Op("ld hl,W", 12), Op("ldi (hl),a", 8), Op("inc hl", 8),
        Op("inc h", 4), Op("dec h", 4), Op("ld h,B", 8), Op("daa", 4),
        Op("jr z,R", 8, 12), Op("add hl,hl", 8), Op("ldi a,(hl)", 8), Op("dec hl", 8),
        Op("inc l", 4), Op("dec l", 4), Op("ld l,B", 8), Op("cpl", 4),
        // 3x
        Op("jr nc,R", 8, 12), Op("ld sp,W", 12), Op("ldd (hl),a", 8), Op("inc sp", 8),
        Op("inc (hl)", 12), Op("dec (hl)", 12), Op("ld (hl),B", 12), Op("scf", 4),
        Op("jr c,R", 8, 12), Op("add hl,sp", 8), Op("ldd a,(hl)", 8), Op("dec sp", 8),
        Op("inc a", 4), Op("dec a", 4), Op("ld a,B", 8), Op("ccf", 4),
        // 4x
        Op("ld b,b", 4), Op("ld b,c", 4), Op("ld b,d", 4), Op("ld b,e", 4),
        Op("ld b,h", 4), Op("ld b,l", 4), Op("ld b,(hl)", 8), Op("ld b,a", 4),
        Op("ld c,b", 4), Op("ld c,c", 4), Op("ld c,d", 4), Op("ld c,e", 4),
        Op("ld c,h", 4), Op("ld c,l", 4), Op("ld c,(hl)", 8), Op("ld c,a", 4),
        // 5x
        Op("ld d,b", 4), Op("ld d,c", 4), Op("ld d,d", 4), Op("ld d,e", 4),
        Op("ld d,h", 4), Op("ld d,l", 4), Op("ld d,(hl)", 8), Op("ld d,a", 4),
        Op("ld e,b", 4), Op("ld e,c", 4), Op("ld e,d", 4), Op("ld e,e", 4),
        Op("ld e,h", 4), Op("ld e,l", 4), Op("ld e,(hl)", 8), Op("ld e,a", 4),
        // 6x
        Op("ld h,b", 4), Op("ld h,c", 4), Op("ld h,d", 4), Op("ld h,e", 4),
        Op("ld h,h", 4), Op("ld h,l", 4), Op("ld h,(hl)", 8), Op("ld h,a", 4),
        Op("ld l,b", 4), Op("ld l,c", 4), Op("ld l,d", 4), Op("ld l,e", 4),
        Op("ld l,h", 4), Op("ld l,l", 4), Op("ld l,(hl)", 8), Op("ld l,a", 4),
        // 7x
        Op("ld (hl),b", 8), Op("ld (hl),c", 8), Op("ld (hl),d", 8), Op("ld (hl),e", 8),
        Op("ld (hl),h", 8), Op("ld (hl),l", 8), Op("halt", 4), Op("ld (hl),a", 8),
        Op("ld a,b", 4), Op("ld a,c", 4), Op("ld a,d", 4), Op("ld a,e", 4),
        Op("ld a,h", 4), Op("ld a,l", 4), Op("ld a,(hl)", 8), Op("ld a,a", 4),
        // 8x
        Op("add a,b", 4), Op("add a,c", 4), Op("add a,d", 4), Op("add a,e", 4),
        Op("add a,h", 4), Op("add a,l", 4), Op("add a,(hl)", 8), Op("add a,a", 4),
        Op("adc a,b", 4), Op("adc a,c", 4), Op("adc a,d", 4), Op("adc a,e", 4),
        Op("adc a,h", 4), Op("adc a,l", 4), Op("adc a,(hl)", 8), Op("adc a,a", 4),
        // 9x
        Op("sub b", 4), Op("sub c", 4), Op("sub d", 4), Op("sub e", 4),
        Op("sub h", 4), Op("sub l", 4), Op("sub (hl)", 8), Op("sub a", 4),
        Op("sbc a,b", 4), Op("sbc a,c", 4), Op("sbc a,d", 4), Op("sbc a,e", 4),
        Op("sbc a,h", 4), Op("sbc a,l", 4), Op("sbc a,(hl)", 8), Op("sbc a,a", 4),
        // Ax
        Op("and b", 4), Op("and c", 4), Op("and d", 4), Op("and e", 4),
        Op("and h", 4), Op("and l", 4), Op("and (hl)", 8), Op("and a", 4),
        Op("xor b", 4), Op("xor c", 4), Op("xor d", 4), Op("xor e", 4),
        Op("xor h", 4), Op("xor l", 4), Op("xor (hl)", 8), Op("xor a", 4),
        // Bx
        Op("or b", 4), Op("or c", 4), Op("or d", 4), Op("or e", 4),
        Op("or h", 4), Op("or l", 4), Op("or (hl)", 8), Op("or a", 4),
        Op("cp b", 4), Op("cp c", 4), Op("cp d", 4), Op("cp e", 4),
        Op("cp h", 4), Op("cp l", 4), Op("cp (hl)", 8), Op("cp a", 4),
        // Cx
        Op("ret nz", 8, 20), Op("pop bc", 12), Op("jp nz,W", 12, 16), Op("jp W", 16),
        Op("call nz,W", 12, 24), Op("push bc", 16), Op("add a,B", 8), Op("rst 00h", 16),
        Op("ret z", 8, 20), Op("ret", 16), Op("jp z,W", 12, 16), {nullptr, 2, 0, 0},
        Op("call z,W", 12, 24), Op("call W", 24), Op("adc a,B", 8), Op("rst 08h", 16),
        // Dx
        Op("ret nc", 8, 20), Op("pop de", 12), Op("jp nc,W", 12, 16), Op("@", 4),
        Op("call nc,W", 12, 24), Op("push de", 16), Op("sub B", 8), Op("rst 10h", 16),
        Op("ret c", 8, 20), Op("reti", 16), Op("jp c,W", 12, 16), Op("@", 4),
        Op("call c,W", 12, 24), Op("@", 4), Op("sbc a,B", 8), Op("rst 18h", 16),
        // Ex
        Op("ld (H),a", 12), Op("pop hl", 12), Op("ld $ff00(c),a", 8), Op("@", 4),
        Op("@", 4), Op("push hl", 16), Op("and B", 8), Op("rst 20h", 16),
        Op("add sp,S", 16), Op("jp hl", 4), Op("ld (W),a", 16), Op("@", 4),
        Op("@", 4), Op("@", 4), Op("xor B", 8), Op("rst 28h", 16),
        // Fx
        Op("ld a,(H)", 12), Op("pop af", 12), Op("ld a,$ff00(c)", 8), Op("di", 4),
        Op("@", 4), Op("push af", 16), Op("or B", 8), Op("rst 30h", 16),
        Op("ld hl,spS", 12), Op("ld sp,hl", 8), Op("ld a,(W)", 16), Op("ei", 4),
        Op("@", 4), Op("@", 4), Op("cp B", 8), Op("rst 38h", 16),
    }};
}();

// Indexed by the byte that follows 0xCB; lengths and clocks include the prefix.
inline constexpr std::array<Opcode, 256> kCbOpcodes = opcode_table::BuildCbOpcodes();

}  // namespace kstx
