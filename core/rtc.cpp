// The MBC3 real-time clock. The counters are not ticked by emulated clocks: they are
// brought up to the host's wall clock whenever the game touches them, so the game's
// time follows the real one at any emulation speed and across sessions.
#include "rtc.h"

#include <cstring>

#include "host.h"
#include "machine.h"

namespace kstx {

namespace {

// The bits each register has, in register order.
constexpr uint8_t kRegisterBits[kClockRegisterCount] = {0x3F, 0x3F, 0x1F, 0xFF,
                                                        kClockDayCarry | kClockHalt | kClockDayBit8};
constexpr int kSecondsIndex = 0, kMinutesIndex = 1, kHoursIndex = 2, kDayLowIndex = 3, kDayHighIndex = 4;
constexpr uint32_t kDayCount = 0x200;  // the day counter has 9 bits

int IndexOf(int reg) { return reg - kClockSeconds; }

// Counts `n` on in a counter that rolls over at `limit` into the next one, and returns
// what it carries. A value a game wrote beyond the limit counts on to the top of the
// counter's bits and wraps to 0 without a carry, as the chip's counters do.
uint64_t CountOn(uint8_t& value, uint64_t n, unsigned limit, unsigned top) {
    if (value >= limit) {
        const unsigned toWrap = top - value;
        if (n < toWrap) {
            value = static_cast<uint8_t>(value + n);
            return 0;
        }
        n -= toWrap;
        value = 0;
    }
    const uint64_t total = value + n;
    value = static_cast<uint8_t>(total % limit);
    return total / limit;
}

void Advance(uint64_t seconds) {
    uint8_t* c = Mem.Clock.Counters;
    uint64_t carry = CountOn(c[kSecondsIndex], seconds, 60, 64);
    carry = CountOn(c[kMinutesIndex], carry, 60, 64);
    carry = CountOn(c[kHoursIndex], carry, 24, 32);
    const uint64_t days = ((c[kDayHighIndex] & kClockDayBit8) << 8 | c[kDayLowIndex]) + carry;
    // The carry stays set until the game clears it.
    if (days >= kDayCount) c[kDayHighIndex] |= kClockDayCarry;
    const auto dayBit8 = static_cast<uint8_t>((days >> 8) & kClockDayBit8);
    c[kDayLowIndex] = static_cast<uint8_t>(days);
    c[kDayHighIndex] = static_cast<uint8_t>((c[kDayHighIndex] & ~kClockDayBit8) | dayBit8);
}

// Brings the counters up to the host's time. A host clock set back is waited for
// rather than counted twice.
void Sync() {
    const int64_t now = CurrentHost().UnixTime();
    if (now <= Mem.Clock.SyncTime) return;
    if (!(Mem.Clock.Counters[kDayHighIndex] & kClockHalt))
        Advance(static_cast<uint64_t>(now - Mem.Clock.SyncTime));
    Mem.Clock.SyncTime = now;
}

uint64_t ReadLittleEndian(const uint8_t* bytes, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= uint64_t{bytes[i]} << (8 * i);
    return value;
}

void AppendLittleEndian(std::vector<uint8_t>& out, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

void StartClock() {
    std::memset(&Mem.Clock, 0, sizeof Mem.Clock);
    Mem.Clock.SyncTime = CurrentHost().UnixTime();
}

bool LoadClockTrailer(const uint8_t* bytes, size_t size) {
    if (size != kClockTrailerSize && size != kShortClockTrailerSize) return false;
    const auto word = [bytes](int index) { return ReadLittleEndian(bytes + 4 * index, 4); };
    for (int i = 0; i < kClockRegisterCount; ++i) {
        Mem.Clock.Counters[i] = static_cast<uint8_t>(word(i) & kRegisterBits[i]);
        Mem.Clock.Latched[i] = static_cast<uint8_t>(word(kClockRegisterCount + i) & kRegisterBits[i]);
    }
    const size_t timeWidth = size - 8 * kClockRegisterCount;
    const uint64_t saved = ReadLittleEndian(bytes + 8 * kClockRegisterCount, timeWidth);
    // A time ahead of the host's (a save from a machine whose clock ran ahead) counts
    // nothing, rather than holding the clock until the host catches up.
    const int64_t now = CurrentHost().UnixTime();
    Mem.Clock.SyncTime = now >= 0 && saved <= static_cast<uint64_t>(now) ? static_cast<int64_t>(saved) : now;
    Mem.Clock.LatchArmed = 0;
    return true;
}

std::vector<uint8_t> ClockTrailer() {
    Sync();
    std::vector<uint8_t> trailer;
    trailer.reserve(kClockTrailerSize);
    for (uint8_t counter : Mem.Clock.Counters) AppendLittleEndian(trailer, counter, 4);
    for (uint8_t latched : Mem.Clock.Latched) AppendLittleEndian(trailer, latched, 4);
    AppendLittleEndian(trailer, static_cast<uint64_t>(Mem.Clock.SyncTime), 8);
    return trailer;
}

int64_t ClockSetting() {
    Sync();
    const uint8_t* c = Mem.Clock.Counters;
    const int64_t days = (c[kDayHighIndex] & kClockDayBit8) << 8 | c[kDayLowIndex];
    const int64_t shown = ((days * 24 + c[kHoursIndex]) * 60 + c[kMinutesIndex]) * 60 + c[kSecondsIndex];
    // Running, the counters and the host's time move together; halted, neither counts.
    const bool halted = c[kDayHighIndex] & kClockHalt;
    const int64_t start = halted ? shown : Mem.Clock.SyncTime - shown;
    return start * 4 + (halted ? 2 : 0) + (c[kDayHighIndex] & kClockDayCarry ? 1 : 0);
}

void ClockLatchWrite(uint8_t v) {
    if (Mem.Clock.LatchArmed && v == 1) {
        Sync();
        std::memcpy(Mem.Clock.Latched, Mem.Clock.Counters, sizeof Mem.Clock.Latched);
    }
    Mem.Clock.LatchArmed = v == 0;
}

uint8_t ClockRead(int reg) { return Mem.Clock.Latched[IndexOf(reg)]; }

void ClockWrite(int reg, uint8_t v) {
    // The time before the write (or before a halt) has run at the old setting.
    Sync();
    Mem.Clock.Counters[IndexOf(reg)] = v & kRegisterBits[IndexOf(reg)];
}

void ClockEdit(int reg, uint8_t v) {
    ClockWrite(reg, v);
    Mem.Clock.Latched[IndexOf(reg)] = Mem.Clock.Counters[IndexOf(reg)];
}

}  // namespace kstx
