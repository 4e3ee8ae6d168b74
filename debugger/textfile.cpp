/*
 * Loads a small text file whole into memory and turns hexadecimal text into numbers. HexNumber()
 * runs each character through HexDigit() and gives up at the first one that is no digit.
 */
#include "textfile.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kstx {

std::string ReadTextFile(const std::string& path, std::uintmax_t maxBytes, std::string& text, bool& exists) {
    text.clear();
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    exists = std::filesystem::exists(status);
    if (!exists) return "";
    if (!std::filesystem::is_regular_file(status)) return "it is not a regular file";
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return error.message();
    if (size > maxBytes) return "it is larger than " + std::to_string(maxBytes >> 20) + " MiB";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "it cannot be opened";
    std::ostringstream contents;
    contents << in.rdbuf();
    // An empty file sets the fail bit of `contents`, not of `in`, so it passes here and gives an
    // empty text.
    if (in.bad()) return "it cannot be read";
    text = contents.str();
    return "";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<uint32_t> HexNumber(std::string_view digits, size_t maxDigits) {
    if (digits.empty() || digits.size() > maxDigits) return std::nullopt;
    uint32_t value = 0;
    for (const char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        // Each digit shifts the value by four bits: "1FF" goes 1, 1F, 1FF. Eight digits fill the
        // 32 bits, so a larger `maxDigits` could lose the leading ones.
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

}  // namespace kstx
