// The disassembler: one line of SM83 assembly for the bytes at an address.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kstx {

// Writes the text of the instruction at `address` into `text` and returns its
// length in bytes. Reads through the debugger's side-effect-free path: no warning,
// no bank controller touched.
int Disassemble(uint16_t address, std::string& text);

// The opcode maps behind Disassemble, shared with tests and tools. Capital letters
// are operand fields: B byte, H high-page address, R relative target, S signed
// offset, W word; a blank is the column fill; "@" marks an opcode the SM83 lacks.
// MainTemplates[0xCB] is the prefix and has no template of its own (nullptr).
extern const std::array<const char*, 256> MainTemplates;
// Indexed by the byte that follows 0xCB.
extern const std::array<const char*, 256> CbTemplates;

}  // namespace kstx
