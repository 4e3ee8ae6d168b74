#include "disasm.h"

#include <cstdio>

#include "memory.h"

namespace kstx {

// clang-format off
const std::array<const char*, 256> MainTemplates = {
    // 0x
    "nop", "ld bc,W", "ld (bc),a", "inc bc", "inc b", "dec b", "ld b,B", "rlca",
    "ld (W),sp", "add hl,bc", "ld a,(bc)", "dec bc", "inc c", "dec c", "ld c,B", "rrca",
    // 1x
    "stop", "ld de,W", "ld (de),a", "inc de", "inc d", "dec d", "ld d,B", "rla",
    "jr R", "add hl,de", "ld a,(de)", "dec de", "inc e", "dec e", "ld e,B", "rra",
    // 2x
    "jr nz,R", "ld hl,W", "ldi (hl),a", "inc hl", "inc h", "dec h", "ld h,B", "daa",
    "jr z,R", "add hl,hl", "ldi a,(hl)", "dec hl", "inc l", "dec l", "ld l,B", "cpl",
    // 3x
    "jr nc,R", "ld sp,W", "ldd (hl),a", "inc sp", "inc (hl)", "dec (hl)", "ld (hl),B", "scf",
    "jr c,R", "add hl,sp", "ldd a,(hl)", "dec sp", "inc a", "dec a", "ld a,B", "ccf",
    // 4x
    "ld b,b", "ld b,c", "ld b,d", "ld b,e", "ld b,h", "ld b,l", "ld b,(hl)", "ld b,a",
    "ld c,b", "ld c,c", "ld c,d", "ld c,e", "ld c,h", "ld c,l", "ld c,(hl)", "ld c,a",
    // 5x
    "ld d,b", "ld d,c", "ld d,d", "ld d,e", "ld d,h", "ld d,l", "ld d,(hl)", "ld d,a",
    "ld e,b", "ld e,c", "ld e,d", "ld e,e", "ld e,h", "ld e,l", "ld e,(hl)", "ld e,a",
    // 6x
    "ld h,b", "ld h,c", "ld h,d", "ld h,e", "ld h,h", "ld h,l", "ld h,(hl)", "ld h,a",
    "ld l,b", "ld l,c", "ld l,d", "ld l,e", "ld l,h", "ld l,l", "ld l,(hl)", "ld l,a",
    // 7x
    "ld (hl),b", "ld (hl),c", "ld (hl),d", "ld (hl),e", "ld (hl),h", "ld (hl),l", "halt", "ld (hl),a",
    "ld a,b", "ld a,c", "ld a,d", "ld a,e", "ld a,h", "ld a,l", "ld a,(hl)", "ld a,a",
    // 8x
    "add a,b", "add a,c", "add a,d", "add a,e", "add a,h", "add a,l", "add a,(hl)", "add a,a",
    "adc a,b", "adc a,c", "adc a,d", "adc a,e", "adc a,h", "adc a,l", "adc a,(hl)", "adc a,a",
    // 9x
    "sub b", "sub c", "sub d", "sub e", "sub h", "sub l", "sub (hl)", "sub a",
    "sbc a,b", "sbc a,c", "sbc a,d", "sbc a,e", "sbc a,h", "sbc a,l", "sbc a,(hl)", "sbc a,a",
    // Ax
    "and b", "and c", "and d", "and e", "and h", "and l", "and (hl)", "and a",
    "xor b", "xor c", "xor d", "xor e", "xor h", "xor l", "xor (hl)", "xor a",
    // Bx
    "or b", "or c", "or d", "or e", "or h", "or l", "or (hl)", "or a",
    "cp b", "cp c", "cp d", "cp e", "cp h", "cp l", "cp (hl)", "cp a",
    // Cx
    "ret nz", "pop bc", "jp nz,W", "jp W", "call nz,W", "push bc", "add a,B", "rst 00h",
    "ret z", "ret", "jp z,W", nullptr, "call z,W", "call W", "adc a,B", "rst 08h",
    // Dx
    "ret nc", "pop de", "jp nc,W", "@", "call nc,W", "push de", "sub B", "rst 10h",
    "ret c", "reti", "jp c,W", "@", "call c,W", "@", "sbc a,B", "rst 18h",
    // Ex
    "ld (H),a", "pop hl", "ld $ff00(c),a", "@", "@", "push hl", "and B", "rst 20h",
    "add sp,S", "jp hl", "ld (W),a", "@", "@", "@", "xor B", "rst 28h",
    // Fx
    "ld a,(H)", "pop af", "ld a,$ff00(c)", "di", "@", "push af", "or B", "rst 30h",
    "ld hl,spS", "ld sp,hl", "ld a,(W)", "ei", "@", "@", "cp B", "rst 38h",
};
// clang-format on

namespace {

// The CB set is regular: the low three bits pick the operand, the rest the operation.
constexpr const char* kCbOperands[8] = {"b", "c", "d", "e", "h", "l", "(hl)", "a"};
constexpr const char* kCbShifts[8] = {"rlc", "rrc", "rl", "rr", "sla", "sra", "swap", "srl"};
constexpr const char* kCbBitOps[3] = {"bit", "res", "set"};

struct CbTexts {
    char text[256][12];  // longest is "swap (hl)" / "res 0,(hl)"
};

constexpr void Append(char* out, int& length, const char* part) {
    while (*part) out[length++] = *part++;
}

constexpr CbTexts BuildCbTexts() {
    CbTexts table{};
    for (int op = 0; op < 256; ++op) {
        char* out = table.text[op];
        int length = 0;
        if (op < 0x40) {
            Append(out, length, kCbShifts[op >> 3]);
            out[length++] = ' ';
        } else {
            Append(out, length, kCbBitOps[(op >> 6) - 1]);
            out[length++] = ' ';
            out[length++] = static_cast<char>('0' + ((op >> 3) & 7));
            out[length++] = ',';
        }
        Append(out, length, kCbOperands[op & 7]);
    }
    return table;
}

constexpr CbTexts kCbTexts = BuildCbTexts();

constexpr std::array<const char*, 256> PointAtCbTexts() {
    std::array<const char*, 256> pointers{};
    for (int op = 0; op < 256; ++op) pointers[op] = kCbTexts.text[op];
    return pointers;
}

void AppendFormatted(std::string& text, const char* format, unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, value);
    text += buffer;
}

}  // namespace

constinit const std::array<const char*, 256> CbTemplates = PointAtCbTexts();

int Disassemble(uint16_t address, std::string& text) {
    text.clear();
    const uint8_t opcode = DebugRead(address);
    const char* templ;
    uint16_t operand;
    if (opcode == 0xCB) {
        templ = CbTemplates[DebugRead(static_cast<uint16_t>(address + 1))];
        operand = static_cast<uint16_t>(address + 2);
    } else {
        templ = MainTemplates[opcode];
        operand = static_cast<uint16_t>(address + 1);
    }

    // Operand bytes follow the opcode at 16-bit addresses: an instruction at FFFF
    // continues at 0000.
    auto nextByte = [&operand]() -> unsigned { return DebugRead(operand++); };

    for (const char* c = templ; *c; ++c) {
        switch (*c) {
        case 'B':
            AppendFormatted(text, "$%02x", nextByte());
            break;
        case 'H':
            AppendFormatted(text, "$ff%02x", nextByte());
            break;
        case 'R': {
            const int displacement = static_cast<int8_t>(nextByte());
            AppendFormatted(text, "$%04x", (address + 2 + displacement) & 0xFFFF);
            break;
        }
        case 'S': {
            const unsigned offset = nextByte();
            if (offset < 0x80)
                AppendFormatted(text, "+$%02x", offset);
            else
                AppendFormatted(text, "-$%02x", 256 - offset);
            break;
        }
        case 'W': {
            const unsigned low = nextByte();
            const unsigned high = nextByte();
            AppendFormatted(text, "$%04x", (high << 8) | low);
            break;
        }
        case ' ':
            // Mnemonics are at most four letters, so operands always start at column 5.
            if (text.size() < 4)
                text.resize(5, ' ');
            else
                text += ' ';
            break;
        case '@':
            text.clear();
            AppendFormatted(text, "db     $%02x", opcode);
            return 1;
        default:
            text += *c;
            break;
        }
    }
    return static_cast<uint16_t>(operand - address);
}

}  // namespace kstx
