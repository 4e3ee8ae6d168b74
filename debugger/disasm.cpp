/*
 * Writes an instruction by walking the text template of its opcode table entry. Capital letters
 * such as B or W take operand bytes in the order they are met, and other characters are copied, so
 * register names in the templates cannot use those capitals. The returned length comes from the
 * table, not from the bytes taken, so the two must agree.
 */
#include "disasm.h"

#include <cstdio>

#include "memory.h"
#include "opcodes.h"

namespace kstx {

namespace {

void AppendFormatted(std::string& text, const char* format, unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, value);
    text += buffer;
}

// An address operand: its label when it has one, else the number.
void AppendAddress(std::string& text, const char* format, unsigned value, unsigned address,
                   LabelLookup labels) {
    // `address` is looked up and `value` is printed; they differ for H, where the format itself
    // supplies the ff.
    if (const char* label = labels ? labels(static_cast<uint16_t>(address)) : nullptr)
        text += label;
    else
        AppendFormatted(text, format, value);
}

}  // namespace

int Disassemble(uint16_t address, std::string& text, LabelLookup labels) {
    text.clear();
    const uint8_t opcode = DebugRead(address);
    const bool prefixed = opcode == 0xCB;
    const Opcode& entry =
        prefixed ? kCbOpcodes[DebugRead(static_cast<uint16_t>(address + 1))] : kOpcodes[opcode];
    uint16_t operand = static_cast<uint16_t>(address + (prefixed ? 2 : 1));

    // Operand bytes follow the opcode at 16-bit addresses: an instruction at FFFF
    // continues at 0000.
    auto nextByte = [&operand]() -> unsigned { return DebugRead(operand++); };

    for (const char* c = entry.text; *c; ++c) {
        switch (*c) {
        case 'B':
            AppendFormatted(text, "$%02x", nextByte());
            break;
        case 'H': {
            const unsigned low = nextByte();
            AppendAddress(text, "$ff%02x", low, 0xFF00 | low, labels);
            break;
        }
        case 'R': {
            const int displacement = static_cast<int8_t>(nextByte());
            // Displacements count from the end of the two-byte jump: at 0150 an offset byte of FE
            // is -2, so the target is 0150 itself.
            const unsigned target = (address + 2 + displacement) & 0xFFFF;
            AppendAddress(text, "$%04x", target, target, labels);
            break;
        }
        case 'S': {
            const unsigned offset = nextByte();
            if (offset < 0x80)
                AppendFormatted(text, "+$%02x", offset);
            else
                AppendFormatted(text, "-$%02x", 256 - offset);
            // The offset is signed, shown as sign and size: FE gives 256 - 254, written -$02.
            break;
        }
        case 'W': {
            const unsigned low = nextByte();
            const unsigned high = nextByte();
            AppendAddress(text, "$%04x", (high << 8) | low, (high << 8) | low, labels);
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
            // Drops what was written so far and lists the opcode as a single data byte, so the
            // next line starts at the byte after it.
            text.clear();
            AppendFormatted(text, "db     $%02x", opcode);
            return 1;
        default:
            text += *c;
            break;
        }
    }
    return entry.length;
}

// Only the first byte is looked up, so the table's CB entry must carry the length of the prefixed
// instructions.
int InstructionLength(uint16_t address) { return kOpcodes[DebugRead(address)].length; }

}  // namespace kstx
