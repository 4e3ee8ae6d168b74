// The memory panel's contents and its search, as plain functions over a byte reader,
// so that both are tested without any window. The panel shows six rows of eight
// bytes from a cursor that is deliberately not wrapped: the address printed on a row
// is the cursor masked to 24 bits, the bytes come from the address modulo 64 KB.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "memory.h"

namespace kstx {

using ByteReader = uint8_t (*)(uint16_t address);

constexpr int kMemRows = 6;
constexpr int kMemColumns = 8;
constexpr int kMemPageBytes = kMemRows * kMemColumns;
// Room of the search text buffer, terminator excluded.
constexpr int kMaxSearchText = 255;

// The cursor moved by `delta` bytes. Wraps like the 32-bit register it stands for,
// never overflows.
int32_t MoveMemoryCursor(int32_t cursor, int32_t delta);

// The address of the byte in `row`, `column` of the panel, modulo 64 KB.
uint16_t MemoryCellAddress(int32_t cursor, int row, int column);

struct MemoryRowText {
    std::string address;              // "%6.6X" of the row's address masked to 24 bits
    std::string bytes[kMemColumns];   // "%2.2X"
    std::string text;                 // 20-7F as themselves, every other byte "."
};
MemoryRowText MemoryRowAt(int32_t cursor, int row, ByteReader read = DebugRead);

// A hexadecimal number read the way a C "%x" conversion reads it: leading blanks, an
// optional sign and "0x", then as many hex digits as follow; the low 32 bits kept.
// Empty when the text holds no number.
std::optional<uint32_t> ParseHexNumber(const std::string& text);

enum class SearchKind { Byte, Word, Long, String };

enum class SearchStatus {
    Found,
    NotFound,
    NotANumber,   // a number search whose text holds no hexadecimal number
    TextTooLong,  // a string search longer than kMaxSearchText characters
};

struct SearchResult {
    SearchStatus status;
    int32_t address;  // the match, when status is Found
};

// Searches from two bytes past the cursor (masked to 24 bits) up to FFFF. Words and
// long words are compared at even addresses only, low byte first; a long word at
// FFFE takes its last two bytes from 0000 and 0001. A string is compared byte for
// byte and must lie wholly below 10000; an empty one matches at the start.
SearchResult SearchMemory(SearchKind kind, const std::string& text, int32_t cursor,
                          ByteReader read = DebugRead);

}  // namespace kstx
