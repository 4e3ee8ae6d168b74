// Test fixture: an MBC3 clock cartridge with battery RAM (type 10, 32 KiB RAM) whose
// program counts in its RAM without end, latches and reads the clock's seconds, and
// shows both in the first row of tile 0, which fills the screen. A `halted` clock is
// stopped by the program first, so that what the game shows does not follow the wall
// clock: runs at different times then give the same pictures.
#pragma once

#include <vector>

#include "tiny_rom.h"

namespace kstx::test {

inline std::vector<uint8_t> ClockCartridgeImage(bool halted = false) {
    return BuildRomImage(
        {
            0x3E, 0x0A, 0xEA, 0x00, 0x00,  // ld a,0A; ld (0000),a   RAM and clock on
            0x3E, 0x0C, 0xEA, 0x00, 0x40,  // ld a,0C; ld (4000),a   the day-high register
            0x3E, halted ? uint8_t{0x40} : uint8_t{0x00},
            0xEA, 0x00, 0xA0,              // ld a,40 or 00; ld (A000),a   halt, or run
            0xAF, 0xEA, 0x00, 0x40,        // xor a; ld (4000),a     RAM bank 0
            0x21, 0x00, 0xA0,              // ld hl,A000
            0x34,                          // loop: inc (hl)
            0x7E, 0xEA, 0x00, 0x80,        // ld a,(hl); ld (8000),a
            0x3E, 0x08, 0xEA, 0x00, 0x40,  // ld a,08; ld (4000),a   the seconds register
            0xAF, 0xEA, 0x00, 0x60,        // xor a; ld (6000),a
            0x3C, 0xEA, 0x00, 0x60,        // inc a; ld (6000),a     latched
            0xFA, 0x00, 0xA0,              // ld a,(A000)
            0xEA, 0x01, 0x80,              // ld (8001),a
            0xAF, 0xEA, 0x00, 0x40,        // xor a; ld (4000),a     RAM bank 0
            0x18, 0xE2,                    // jr loop
        },
        0x0100, 0x10, 0x00, 0x03);
}

}  // namespace kstx::test
