// The disassembler: one line of SM83 assembly for the bytes at an address.
#pragma once

#include <cstdint>
#include <string>

namespace kstx {

// Writes the text of the instruction at `address` into `text` and returns its
// length in bytes. Reads through the debugger's side-effect-free path: no warning,
// no bank controller touched.
int Disassemble(uint16_t address, std::string& text);

// The bytes of the instruction at `address` as Disassemble lists it, read the same way.
int InstructionLength(uint16_t address);

}  // namespace kstx
