#include "memsearch.h"

#include <cctype>
#include <cstdio>

namespace kstx {

namespace {

constexpr uint32_t kAddressSpace = 0x10000;
constexpr uint32_t kShownAddressMask = 0xFFFFFF;

// Where every search starts: the panel's first byte and the one after it are
// skipped, so that repeating a search from a match moves on past it.
uint32_t SearchStart(int32_t cursor) {
    return static_cast<uint32_t>(MoveMemoryCursor(cursor, 2)) & kShownAddressMask;
}

uint32_t ReadLittleEndian(ByteReader read, uint32_t address, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint32_t>(read(static_cast<uint16_t>(address + i))) << (8 * i);
    return value;
}

SearchResult SearchNumber(int bytes, uint32_t value, uint32_t start, ByteReader read) {
    const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    value &= mask;
    // Words and long words only ever sit at even addresses.
    const uint32_t step = bytes == 1 ? 1 : 2;
    if (step == 2) start &= ~1u;
    for (uint32_t a = start; a < kAddressSpace; a += step)
        if (ReadLittleEndian(read, a, bytes) == value)
            return {SearchStatus::Found, static_cast<int32_t>(a)};
    return {SearchStatus::NotFound, 0};
}

SearchResult SearchString(const std::string& text, uint32_t start, ByteReader read) {
    if (text.size() > kMaxSearchText) return {SearchStatus::TextTooLong, 0};
    const uint32_t length = static_cast<uint32_t>(text.size());
    if (start >= kAddressSpace) return {SearchStatus::NotFound, 0};
    for (uint32_t a = start; a + length <= kAddressSpace; ++a) {
        uint32_t i = 0;
        while (i < length && read(static_cast<uint16_t>(a + i)) == static_cast<uint8_t>(text[i]))
            ++i;
        if (i == length) return {SearchStatus::Found, static_cast<int32_t>(a)};
    }
    return {SearchStatus::NotFound, 0};
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int32_t MoveMemoryCursor(int32_t cursor, int32_t delta) {
    return static_cast<int32_t>(static_cast<uint32_t>(cursor) + static_cast<uint32_t>(delta));
}

uint16_t MemoryCellAddress(int32_t cursor, int row, int column) {
    return static_cast<uint16_t>(MoveMemoryCursor(cursor, row * kMemColumns + column));
}

MemoryRowText MemoryRowAt(int32_t cursor, int row, ByteReader read) {
    MemoryRowText out;
    char buffer[16];
    const uint32_t rowAddress = static_cast<uint32_t>(MoveMemoryCursor(cursor, row * kMemColumns));
    std::snprintf(buffer, sizeof buffer, "%6.6X", rowAddress & kShownAddressMask);
    out.address = buffer;
    for (int column = 0; column < kMemColumns; ++column) {
        const uint8_t byte = read(MemoryCellAddress(cursor, row, column));
        std::snprintf(buffer, sizeof buffer, "%2.2X", byte);
        out.bytes[column] = buffer;
        out.text += (byte >= 0x20 && byte <= 0x7F) ? static_cast<char>(byte) : '.';
    }
    return out;
}

std::optional<uint32_t> ParseHexNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // "0x" is a prefix only when a digit follows it; "0xg" reads as the number 0.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        HexDigit(text[i + 2]) >= 0)
        i += 2;
    if (i >= text.size() || HexDigit(text[i]) < 0) return std::nullopt;
    uint32_t value = 0;
    for (; i < text.size() && HexDigit(text[i]) >= 0; ++i)
        value = (value << 4) | static_cast<uint32_t>(HexDigit(text[i]));
    return negative ? 0u - value : value;
}

SearchResult SearchMemory(SearchKind kind, const std::string& text, int32_t cursor,
                          ByteReader read) {
    const uint32_t start = SearchStart(cursor);
    if (kind == SearchKind::String) return SearchString(text, start, read);
    const std::optional<uint32_t> value = ParseHexNumber(text);
    if (!value) return {SearchStatus::NotANumber, 0};
    const int bytes = kind == SearchKind::Byte ? 1 : kind == SearchKind::Word ? 2 : 4;
    return SearchNumber(bytes, *value, start, read);
}

}  // namespace kstx
