/*
 * Writes instruction traces and link port bytes to one size-limited log whose state is the shared
 * `gLog`. Both OpenLog() forms close the former log and meet in StartLog(); after that
 * LogAfterInstruction() supplies trace and receive lines, while sent bytes come in through an
 * observer. These lines end up in Write(), which keeps count of the bytes and stops at the cap.
 * The observer depends on both the open file and the send switch, so code that changes either must
 * call UpdateLinkSendObserver().
 */
#include "tracelog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "databreak.h"
#include "disasm.h"
#include "machine.h"
#include "memory.h"
#include "symbols.h"

namespace kstx {

namespace {

constexpr size_t kMaxRanges = 256;

// The switches and ranges outlive a log: CloseLog() leaves them alone, so the next log opened
// records the same things.
struct LogState {
    std::FILE* file = nullptr;
    bool ownsFile = false;
    std::string path;
    uint64_t cap = kDefaultLogCap;
    uint64_t written = 0;
    bool full = false;
    bool trace = false;
    bool linkSend = false;
    bool linkReceive = false;
    bool transferRunning = false;  // SC bit 7 after the last instruction
    std::vector<AddressRange> ranges;
    std::string fullNote;  // the last line of a full log; room for it is always kept
};
LogState gLog;

// A line is accepted only if the closing note would still fit after it. With a cap of 1000 the
// note has 64 bytes: at 900 written, a line of 36 goes in (exactly 1000 with the note), but one of
// 40 makes 1004, so the note is written instead and the count ends at 964.
void Write(const std::string& line) {
    if (!gLog.file || gLog.full) return;
    const std::string& note = gLog.fullNote;
    if (gLog.written + line.size() + note.size() > gLog.cap) {
        // After ClearLog() a cap smaller than the note itself can get here; then nothing is
        // written at all.
        if (gLog.written + note.size() <= gLog.cap) {
            std::fwrite(note.data(), 1, note.size(), gLog.file);
            gLog.written += note.size();
        }
        gLog.full = true;
        // Nothing more is written after this, so the note is pushed out at once rather than left
        // in the buffer.
        std::fflush(gLog.file);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), gLog.file);
    gLog.written += line.size();
}

void WriteLinkLine(const char* direction, uint8_t byte) {
    char line[32];
    std::snprintf(line, sizeof line, "; link %s $%02X\n", direction, byte);
    Write(line);
}

void LogLinkSend(uint8_t byte) { WriteLinkLine("send", byte); }

bool TransferRunning() { return (Io(kSC) & kScStart) != 0; }

// The send log rides on the memory map's watching hooks; they are only installed while
// it is wanted.
void UpdateLinkSendObserver() { SetLinkSendObserver(gLog.file && gLog.linkSend ? LogLinkSend : nullptr); }

bool InRanges(uint16_t pc) {
    // No ranges means no restriction, not an empty trace.
    if (gLog.ranges.empty()) return true;
    for (const AddressRange& r : gLog.ranges)
        if (pc >= r.first && pc <= r.last) return true;
    return false;
}

// Every instruction is traced as it is about to run, after the one before it; the
// first one after the trace starts has no instruction before it.
void TraceInstruction() {
    if (gLog.file && gLog.trace && Machine.RomLoaded && InRanges(Cpu.PC)) Write(TraceLine());
}

// Starts logging into the open `file` of `size` bytes.
void StartLog(std::FILE* file, bool owned, const std::string& path, uint64_t size, uint64_t cap) {
    gLog.file = file;
    gLog.ownsFile = owned;
    gLog.path = path;
    gLog.cap = cap;
    gLog.fullNote = "; the log reached its size limit of " + std::to_string(cap) + " bytes: logging stopped\n";
    gLog.written = size;
    // A file already too close to the cap starts out full: with a cap of 1000 and the note's 64
    // bytes, one of 937 bytes takes no more lines, and no note is added either.
    gLog.full = gLog.written + gLog.fullNote.size() > cap;
    // Taken afresh, because a value left from an earlier log could make the next check report a
    // byte that arrived while no log was open.
    gLog.transferRunning = TransferRunning();
    UpdateLinkSendObserver();
    TraceInstruction();
}

}  // namespace

std::string OpenLog(const std::string& path, bool fresh, uint64_t cap) {
    // The old log is closed before the new one is tried, so when fopen() fails no log is open.
    CloseLog();
    std::FILE* file = std::fopen(path.c_str(), fresh ? "wb" : "ab");
    if (!file) return std::strerror(errno);
    // In append mode the starting position is up to the C library, so the size is only known after
    // seeking to the end. A failed ftell() gives -1, which counts as 0 below.
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    StartLog(file, true, path, size > 0 ? static_cast<uint64_t>(size) : 0, cap);
    return "";
}

void OpenLog(std::FILE* stream, const std::string& name, uint64_t cap) {
    CloseLog();
    StartLog(stream, false, name, 0, cap);
}

void CloseLog() {
    if (gLog.file) {
        if (gLog.ownsFile)
            std::fclose(gLog.file);
        else
            std::fflush(gLog.file);
    }
    // The pointer must be null before the observer is updated, or the send hook would stay
    // installed. The path is kept, so LogPath() still names the last log.
    gLog.file = nullptr;
    gLog.full = false;
    UpdateLinkSendObserver();
}

bool LogOpen() { return gLog.file != nullptr; }
const std::string& LogPath() { return gLog.path; }
bool LogFull() { return gLog.full; }

std::string ClearLog() {
    // A stream owned by the caller is left as it is, and that counts as success.
    if (!gLog.file || !gLog.ownsFile) return "";
    std::FILE* file = std::freopen(gLog.path.c_str(), "wb", gLog.file);
    if (!file) {
        const std::string reason = std::strerror(errno);
        // freopen() closes the old stream even when it fails, so the pointer must not be used or
        // closed again.
        gLog.file = nullptr;
        UpdateLinkSendObserver();
        return reason;
    }
    gLog.file = file;
    gLog.written = 0;
    gLog.full = false;
    return "";
}

void FlushLog() {
    if (gLog.file) std::fflush(gLog.file);
}

void SetTraceEnabled(bool on) {
    // Only the change from off to on traces the current instruction; switching on twice would
    // otherwise write it twice.
    const bool starts = on && !gLog.trace;
    gLog.trace = on;
    if (starts) TraceInstruction();
}
bool TraceEnabled() { return gLog.trace; }

void SetLinkSendLogged(bool on) {
    gLog.linkSend = on;
    UpdateLinkSendObserver();
}
bool LinkSendLogged() { return gLog.linkSend; }

void SetLinkReceiveLogged(bool on) {
    gLog.linkReceive = on;
    // LogAfterInstruction() follows the transfer bit only while receiving is logged, so the kept
    // value may be out of date here.
    gLog.transferRunning = TransferRunning();
}
bool LinkReceiveLogged() { return gLog.linkReceive; }

void SetLoggedRanges(std::vector<AddressRange> ranges) { gLog.ranges = std::move(ranges); }
const std::vector<AddressRange>& LoggedRanges() { return gLog.ranges; }

// The parts are collected in `parsed` and handed over at the end, so a failure leaves `ranges` as
// it was. Blank text succeeds with no ranges, which InRanges() takes as the whole address space.
bool ParseAddressRanges(std::string_view text, std::vector<AddressRange>& ranges, std::string& error) {
    std::vector<AddressRange> parsed;
    size_t i = 0;
    auto separator = [](char c) { return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (i < text.size()) {
        while (i < text.size() && separator(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !separator(text[i])) ++i;
        // Reached when only separators were left, as after "C000, ".
        if (i == start) break;
        AddressRange range;
        if (!ParseAddressRange(text.substr(start, i - start), range.first, range.last, error)) return false;
        if (parsed.size() == kMaxRanges) {
            error = "at most " + std::to_string(kMaxRanges) + " ranges can be logged";
            return false;
        }
        parsed.push_back(range);
    }
    ranges = std::move(parsed);
    return true;
}

std::string AddressRangesText(const std::vector<AddressRange>& ranges) {
    std::string text;
    char part[16];
    for (const AddressRange& r : ranges) {
        if (r.first == r.last)
            std::snprintf(part, sizeof part, "%04X\n", r.first);
        else
            std::snprintf(part, sizeof part, "%04X-%04X\n", r.first, r.last);
        text += part;
    }
    return text;
}

std::string TraceLine() {
    const uint16_t pc = Cpu.PC;
    std::string text;
    const int length = Disassemble(pc, text, GameLabelAt);
    std::string bytes;
    for (int i = 0; i < length; ++i) {
        char byte[4];
        // The cast keeps the address in 16 bits: the byte after FFFF is taken from 0000.
        std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", DebugRead(static_cast<uint16_t>(pc + i)));
        bytes += byte;
    }
    // The three-byte form "%02X %02X %02X" takes 8 characters; one and two bytes are padded.
    char head[32];
    std::snprintf(head, sizeof head, "%02X:%04X  %-8s  ", BankAt(pc), pc, bytes.c_str());
    char registers[64];
    // A goes into the high byte and the packed flags into the low one: A=11 with flags 80 prints
    // AF=1180.
    std::snprintf(registers, sizeof registers, "AF=%04X BC=%04X DE=%04X HL=%04X SP=%04X\n",
                  Cpu.A << 8 | PackFlags(Cpu.Flags, Cpu.NFlag), Cpu.BC, Cpu.DE, Cpu.HL, Cpu.SP);
    // Shorter text is padded to keep the registers in one column; longer text stays whole and
    // pushes them to the right.
    if (text.size() < 24) text.resize(24, ' ');
    return head + text + "  " + registers;
}

// Sent bytes need no check here, since their observer is called without it.
bool LogNeedsChecks() { return gLog.file && (gLog.trace || gLog.linkReceive); }

void LogAfterInstruction() {
    if (!gLog.file) return;
    TraceInstruction();
    if (gLog.linkReceive) {
        const bool running = TransferRunning();
        // Bit 7 of SC going from set to clear marks the end of a transfer, when SB holds the byte
        // that came in. The address ranges do not apply to link lines.
        if (gLog.transferRunning && !running) WriteLinkLine("receive", Io(kSB));
        gLog.transferRunning = running;
    }
}

}  // namespace kstx
