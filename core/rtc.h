// The real-time clock of MBC3 clock cartridges: counters that run from the host's
// wall clock (so the game's time goes on while the emulator is closed), the latched
// copy the game reads, and the trailer that keeps both in the battery save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kstx {

// The trailer that saves of clock cartridges carry after the RAM bytes, in the form
// other programs write and read: the five counters, then the five latched registers,
// each as a 32-bit little-endian word, then the host's UNIX time as a 64-bit one.
// Some programs write the time as a 32-bit word, 44 bytes in all; those load too.
constexpr size_t kClockTrailerSize = 48;
constexpr size_t kShortClockTrailerSize = 44;

// The clock at day 0, 00:00:00, running from now: a new cartridge, or a save
// without a trailer.
void StartClock();
// Takes the clock from a trailer (the bytes after the RAM in a save); the time
// between the trailer's timestamp and now is counted on at the next access. Returns
// false, and leaves the clock alone, when the bytes are no trailer.
bool LoadClockTrailer(const uint8_t* bytes, size_t size);
// The trailer for a save, with the counters brought up to now.
std::vector<uint8_t> ClockTrailer();

// What the game set the clock to, as one figure that stays the same while the clock
// only runs: the battery save is written again when it changes.
int64_t ClockSetting();

// The game's accesses: a write to 6000-7FFF (0, then 1, latches the counters), and
// reads and writes of clock register `reg` (08-0C) at A000-BFFF. A read gives the
// latched register and has no side effect; a write sets the running counter.
void ClockLatchWrite(uint8_t v);
uint8_t ClockRead(int reg);
void ClockWrite(int reg, uint8_t v);
// The debugger's edit: the running counter and the latched register both, so the
// value shows at once where the game reads it.
void ClockEdit(int reg, uint8_t v);

}  // namespace kstx
