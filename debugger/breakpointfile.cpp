#include "breakpointfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "breakpoints.h"
#include "databreak.h"
#include "machine.h"
#include "textfile.h"

namespace kstx {

namespace {

constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

bool gKeepPerGame = false;

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

bool ReadHex(std::string_view text, uint16_t& value) {
    const std::optional<uint32_t> number = HexNumber(text, 4);
    if (number) value = static_cast<uint16_t>(*number);
    return number.has_value();
}

bool ReadSwitch(std::string_view word, bool& on) {
    if (word != "on" && word != "off") return false;
    on = word == "on";
    return true;
}

// "break ADDR on|off [if CONDITION]"
bool ReadBreak(std::string_view line) {
    std::string condition;
    if (const size_t at = line.find(" if "); at != std::string_view::npos) {
        condition = std::string(line.substr(at + 4));
        line = line.substr(0, at);
    }
    const std::vector<std::string_view> words = Words(line);
    uint16_t address;
    bool enabled;
    if (words.size() != 3 || !ReadHex(words[1], address) || !ReadSwitch(words[2], enabled)) return false;
    RestoreBreakpoint(address, enabled, condition);
    return true;
}

// "watch FIRST[-LAST] read|write|access on|off [TEST VALUE]"
bool ReadWatch(std::string_view line) {
    const std::vector<std::string_view> words = Words(line);
    if (words.size() != 4 && words.size() != 6) return false;
    DataBreakpoint b;
    const std::string_view range = words[1];
    const size_t dash = range.find('-');
    if (!ReadHex(range.substr(0, dash), b.first)) return false;
    b.last = b.first;
    if (dash != std::string_view::npos && !ReadHex(range.substr(dash + 1), b.last)) return false;
    bool kindKnown = false;
    for (AccessKind kind : {AccessKind::Read, AccessKind::Write, AccessKind::Access})
        if (words[2] == AccessKindName(kind)) {
            b.kind = kind;
            kindKnown = true;
        }
    if (!kindKnown || !ReadSwitch(words[3], b.enabled)) return false;
    if (words.size() == 6) {
        bool testKnown = false;
        for (int t = 1; t <= static_cast<int>(ValueTest::GreaterEqual); ++t)
            if (words[4] == ValueTestSymbol(static_cast<ValueTest>(t))) {
                b.test = static_cast<ValueTest>(t);
                testKnown = true;
            }
        uint16_t value;
        if (!testKnown || !ReadHex(words[5], value) || value > 0xFF) return false;
        b.value = static_cast<uint8_t>(value);
    }
    return AddDataBreakpoint(b);
}

}  // namespace

std::string BreakpointPathFor(const std::string& romPath) {
    std::filesystem::path path(romPath);
    path.replace_extension(".breakpoints");
    return path.string() == romPath ? romPath + ".breakpoints" : path.string();
}

std::string BreakpointFileText() {
    std::string text = "; Kestrix breakpoints: break ADDRESS on|off [if CONDITION],\n"
                       "; watch FIRST[-LAST] read|write|access on|off [TEST VALUE]\n";
    char line[32];
    for (const CodeBreakpoint& b : CodeBreakpoints()) {
        std::snprintf(line, sizeof line, "break %04X %s", b.address, b.enabled ? "on" : "off");
        text += line;
        if (!b.condition.empty()) text += " if " + b.condition;
        text += '\n';
    }
    for (const DataBreakpoint& b : DataBreakpoints()) {
        if (b.first == b.last)
            std::snprintf(line, sizeof line, "watch %04X", b.first);
        else
            std::snprintf(line, sizeof line, "watch %04X-%04X", b.first, b.last);
        text += std::string(line) + ' ' + AccessKindName(b.kind) + (b.enabled ? " on" : " off");
        if (b.test != ValueTest::Any) {
            std::snprintf(line, sizeof line, " %s %02X", ValueTestSymbol(b.test), b.value);
            text += line;
        }
        text += '\n';
    }
    return text;
}

void ApplyBreakpointFileText(std::string_view text, int& badLines) {
    badLines = 0;
    ClearAllBreakpoints();
    ForEachLine(text, [&badLines](int, std::string_view line) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() == ';') return;
        const bool read = line.substr(0, 6) == "break " ? ReadBreak(line)
                          : line.substr(0, 6) == "watch " ? ReadWatch(line)
                                                          : false;
        if (!read) ++badLines;
    });
}

void KeepBreakpointsPerGame(bool keep) { gKeepPerGame = keep; }
bool KeepingBreakpointsPerGame() { return gKeepPerGame; }

std::string LoadGameBreakpoints(const std::string& romPath) {
    ClearAllBreakpoints();
    std::string text;
    bool exists = false;
    if (const std::string failure = ReadTextFile(BreakpointPathFor(romPath), kMaxFileBytes, text, exists);
        !failure.empty())
        return failure;
    if (!exists) return "";
    int badLines = 0;
    ApplyBreakpointFileText(text, badLines);
    if (badLines > 0)
        return std::to_string(badLines) + (badLines == 1 ? " line was" : " lines were") +
               " not understood and left out";
    return "";
}

std::string SaveGameBreakpoints() {
    if (!gKeepPerGame || !Machine.RomLoaded) return "";
    const std::string path = BreakpointPathFor(Mem.RomPath);
    std::error_code error;
    if (Run.BreakpointCount == 0 && DataBreakpoints().empty()) {
        if (!std::filesystem::remove(path, error) && error) return error.message();
        return "";
    }
    const std::string temporary = path + ".tmp";
    std::filesystem::remove(temporary, error);
    std::FILE* out = std::fopen(temporary.c_str(), "wbx");
    if (!out) return std::strerror(errno);
    const std::string text = BreakpointFileText();
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    const int writeErrno = errno;
    written = std::fclose(out) == 0 && written;
    if (!written) {
        std::filesystem::remove(temporary, error);
        return std::strerror(writeErrno ? writeErrno : EIO);
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        const std::string reason = error.message();
        std::filesystem::remove(temporary, error);
        return reason;
    }
    return "";
}

}  // namespace kstx
