/*
 * Tests the processor's accesses against a list of data breakpoints and passes link-port sends to
 * an observer. Changes to the breakpoints or the observer go through UpdateWatching, which
 * installs WatchRead and WatchWrite with a mask of pages to divert, or takes both out. A hooked
 * access is carried out by ModeRead or ModeWrite, and Check then keeps the first match in gHit
 * until TakeDataHit collects it.
 */
#include "databreak.h"

#include <algorithm>
#include <cstdio>

#include "machine.h"
#include "memory.h"
#include "symbols.h"

namespace kstx {

namespace {

std::vector<DataBreakpoint> gBreakpoints;
// While this holds a hit, Check records and counts nothing more, so it must be collected before
// the next match can be seen.
std::optional<DataHit> gHit;
LinkSendObserver gLinkSend = nullptr;

// The kinds are bit sets: Access (3) shares a bit with both Read (1) and Write (2), while Read and
// Write share none.
bool Includes(AccessKind kind, AccessKind access) {
    return (static_cast<uint8_t>(kind) & static_cast<uint8_t>(access)) != 0;
}

// The pages whose accesses the processor makes without a hook: all mapped pages for
// reads, 8000-EFFF for writes (below 8000, every access takes one), and of page F the
// high RAM that LDH reaches directly.
uint16_t PagesToWatch(const DataBreakpoint& b) {
    // Bit n stands for the addresses n000-nFFF: a read watch on C0F0-D010 sets bits 12 and 13,
    // giving 3000.
    uint16_t pages = 0;
    for (int page = b.first >> 12; page <= b.last >> 12; ++page) {
        const bool readable = Includes(b.kind, AccessKind::Read) && page < 15;
        const bool writable = Includes(b.kind, AccessKind::Write) && page >= 8 && page < 15;
        if (readable || writable) pages = static_cast<uint16_t>(pages | 1 << page);
    }
    // The loop leaves page F out, so it is added here when the range overlaps high RAM. A watch on
    // kIE alone does not add it.
    if (b.last >= kHighRam && b.first < kIE) pages = static_cast<uint16_t>(pages | 1 << (kHighRam >> 12));
    return pages;
}

void Check(uint16_t address, uint8_t value, AccessKind access) {
    if (gHit) return;  // the first access of an instruction is the one reported
    for (DataBreakpoint& b : gBreakpoints) {
        if (!b.Matches(address, value, access)) continue;
        // Where breakpoints overlap, only the first match in list order counts the hit.
        ++b.hits;
        gHit = DataHit{address, value, access, Cpu.InstrPC};
        return;
    }
}

uint8_t WatchRead(uint16_t address) {
    const uint8_t value = ModeRead(address);
    Check(address, value, AccessKind::Read);
    return value;
}

void WatchWrite(uint16_t address, uint8_t value) {
    // The observer gets SB as it stands before the write to SC is carried out.
    if (gLinkSend && address == kSC && (value & kScStart)) gLinkSend(Io(kSB));
    ModeWrite(address, value);
    // The test sees the byte the processor wrote, which need not be what the address reads back
    // afterwards.
    Check(address, value, AccessKind::Write);
}

void UpdateWatching() {
    uint16_t pages = 0;
    for (const DataBreakpoint& b : gBreakpoints)
        if (b.enabled) pages = static_cast<uint16_t>(pages | PagesToWatch(b));
    const bool armed = DataBreakpointsArmed();
    // Without this, a hit not yet collected would still be reported after its last enabled
    // breakpoint had gone.
    if (!armed) gHit.reset();
    // For the observer alone the mask stays 0, as writes to SC reach the hook without their page
    // being asked for.
    if (armed || gLinkSend)
        WatchAccesses(WatchRead, WatchWrite, pages);
    else
        WatchAccesses(nullptr, nullptr, 0);
}

}  // namespace

bool DataBreakpoint::Matches(uint16_t address, uint8_t byte, AccessKind access) const {
    if (!enabled || address < first || address > last || !Includes(kind, access)) return false;
    switch (test) {
        case ValueTest::Any: return true;
        case ValueTest::Equal: return byte == value;
        case ValueTest::NotEqual: return byte != value;
        case ValueTest::Less: return byte < value;
        case ValueTest::LessEqual: return byte <= value;
        case ValueTest::Greater: return byte > value;
        case ValueTest::GreaterEqual: return byte >= value;
    }
    return false;
}

const std::vector<DataBreakpoint>& DataBreakpoints() { return gBreakpoints; }

bool AddDataBreakpoint(const DataBreakpoint& breakpoint) {
    if (gBreakpoints.size() >= kMaxDataBreakpoints || breakpoint.first > breakpoint.last) return false;
    gBreakpoints.push_back(breakpoint);
    UpdateWatching();
    return true;
}

void RemoveDataBreakpoint(size_t index) {
    if (index >= gBreakpoints.size()) return;
    // Later breakpoints move down one index, so an index held by a caller may now name another
    // entry.
    gBreakpoints.erase(gBreakpoints.begin() + static_cast<std::ptrdiff_t>(index));
    UpdateWatching();
}

void SetDataBreakpointEnabled(size_t index, bool enabled) {
    if (index >= gBreakpoints.size()) return;
    gBreakpoints[index].enabled = enabled;
    UpdateWatching();
}

void ClearDataBreakpoints() {
    gBreakpoints.clear();
    UpdateWatching();
}

void ResetDataBreakpointHits() {
    for (DataBreakpoint& b : gBreakpoints) b.hits = 0;
}

bool DataBreakpointsArmed() {
    return std::any_of(gBreakpoints.begin(), gBreakpoints.end(),
                       [](const DataBreakpoint& b) { return b.enabled; });
}

std::optional<DataHit> TakeDataHit() {
    std::optional<DataHit> hit = gHit;
    gHit.reset();
    return hit;
}

const char* AccessKindName(AccessKind kind) {
    switch (kind) {
        case AccessKind::Read: return "read";
        case AccessKind::Write: return "write";
        case AccessKind::Access: return "access";
    }
    return "";
}

const char* ValueTestSymbol(ValueTest test) {
    // Indexed by the enum's value, so the order must stay that of ValueTest.
    static const char* const kSymbols[] = {"", "==", "!=", "<", "<=", ">", ">="};
    return kSymbols[static_cast<int>(test)];
}

bool ParseWatch(std::string_view text, DataBreakpoint& watch, std::string& error) {
    AccessKind kind = AccessKind::Access;
    // Splits at the last colon: "C000-C0FF:w" leaves "C000-C0FF" for the range parser and sets
    // Write.
    if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        const std::string_view suffix = text.substr(colon + 1);
        if (suffix == "r") {
            kind = AccessKind::Read;
        } else if (suffix == "w") {
            kind = AccessKind::Write;
        } else if (suffix != "rw") {
            error = "'" + std::string(text) + "': the access after ':' is r, w or rw";
            return false;
        }
        text = text.substr(0, colon);
    }
    uint16_t first, last;
    if (!ParseAddressRange(text, first, last, error)) return false;
    // Assigned only once everything has parsed, so a failure leaves the caller's watch untouched.
    // The reset also clears any old value test and hit count.
    watch = DataBreakpoint{};
    watch.first = first;
    watch.last = last;
    watch.kind = kind;
    return true;
}

std::string DataHitText(const DataHit& hit) {
    char text[64];
    if (hit.access == AccessKind::Write)
        std::snprintf(text, sizeof text, "write of $%02X to %04X", hit.value, hit.address);
    else
        std::snprintf(text, sizeof text, "read of $%02X from %04X", hit.value, hit.address);
    return text;
}

std::string DataBreakpointText(const DataBreakpoint& b) {
    char text[64];
    if (b.first == b.last)
        std::snprintf(text, sizeof text, "%04X %s", b.first, AccessKindName(b.kind));
    else
        std::snprintf(text, sizeof text, "%04X-%04X %s", b.first, b.last, AccessKindName(b.kind));
    // Copied out first because the buffer is used again for the value test.
    std::string out = text;
    if (b.test != ValueTest::Any) {
        std::snprintf(text, sizeof text, " %s $%02X", ValueTestSymbol(b.test), b.value);
        out += text;
    }
    return out;
}

void SetLinkSendObserver(LinkSendObserver observer) {
    gLinkSend = observer;
    UpdateWatching();
}

}  // namespace kstx
