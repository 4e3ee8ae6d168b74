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

}  // namespace

int Disassemble(uint16_t address, std::string& text) {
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
    return entry.length;
}

int InstructionLength(uint16_t address) { return kOpcodes[DebugRead(address)].length; }

}  // namespace kstx
