// The disassembler: one line of SM83 assembly for the bytes at an address.
#pragma once

#include <cstdint>
#include <string>

namespace kstx {

// The name of an address, or null: the game's labels for the addresses that jumps,
// calls and loads name.
using LabelLookup = const char* (*)(uint16_t address);

// Writes the text of the instruction at `address` into `text` and returns its
// length in bytes. Reads through the debugger's side-effect-free path: no warning,
// no bank controller touched. With `labels`, an address operand that has a label
// (the target of a jump or call, the address of a load) is written as the label.
int Disassemble(uint16_t address, std::string& text, LabelLookup labels = nullptr);

// The bytes of the instruction at `address` as Disassemble lists it, read the same way.
int InstructionLength(uint16_t address);

}  // namespace kstx
