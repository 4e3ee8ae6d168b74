// The small text files the debugger reads (symbols, kept breakpoints) and the
// hexadecimal numbers in them and in what the user types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kstx {

// Calls `visit(number, line)` for each line of `text`, numbered from 1, without its
// line end ("\n" or "\r\n"); a last line without an end counts too.
template <class Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
    int number = 0;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(position, end - position);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        position = end + 1;
        visit(++number, line);
    }
}

// Reads the regular file `path` whole into `text`. Returns "" when it was read, or
// when there is none (`exists` then false); else why it cannot be used: no regular
// file (a pipe would hold the reader up), larger than `maxBytes`, unreadable.
std::string ReadTextFile(const std::string& path, std::uintmax_t maxBytes, std::string& text, bool& exists);

// The value of a hexadecimal digit, or -1.
int HexDigit(char c);
// `digits` read whole as 1 to `maxDigits` hexadecimal digits; empty when it is not.
std::optional<uint32_t> HexNumber(std::string_view digits, size_t maxDigits);

}  // namespace kstx
