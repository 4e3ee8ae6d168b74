// Fuzz target: the state image reader. A clock cartridge with RAM runs a program that
// touches its banks, clock, video memory and sound, and a state image of it is taken
// once. An input is either a whole file (when it starts with the image's magic) or a
// list of edits to that image: 4 bytes each, a 3-byte offset and a byte XORed in
// there. Edits get a fresh CRC unless the first input byte is odd, so that most inputs
// reach the records instead of stopping at the checksum. An image that loads must run
// on safely, and must save again to an image that loads.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frameloop.h"
#include "kstx/kstxcore.h"
#include "machine.h"
#include "quiet_host.h"
#include "runcontrol.h"
#include "stateimage.h"

namespace {

constexpr int kBlocksAfterLoad = 16;

// MBC3 + timer + RAM + battery (type 10), 64 KiB ROM, 32 KiB RAM. The program enables
// the RAM, switches ROM and RAM banks, latches and reads the clock, fills video memory
// and starts a sound channel, in a loop.
std::vector<uint8_t> ClockCartridge() {
    std::vector<uint8_t> rom(0x10000, 0x00);
    rom[0x147] = 0x10;
    rom[0x148] = 0x01;
    rom[0x149] = 0x03;
    const uint8_t code[] = {
        0x3E, 0x0A, 0xEA, 0x00, 0x00,  // ld a,0A; ld (0000),a   RAM and clock on
        0x3E, 0x80, 0xE0, 0x26,        // ld a,80; ldh (26),a    sound on
        0x3E, 0xF3, 0xE0, 0x12,        // ld a,F3; ldh (12),a
        0x3E, 0x87, 0xE0, 0x14,        // ld a,87; ldh (14),a    channel 1 triggered
        // loop (0x0111):
        0x3C, 0xEA, 0x00, 0x20,        // inc a; ld (2000),a     ROM bank
        0xE6, 0x03, 0xEA, 0x00, 0x40,  // and 3; ld (4000),a     RAM bank
        0xEA, 0x00, 0xA0,              // ld (A000),a
        0x3E, 0x08, 0xEA, 0x00, 0x40,  // ld a,08; ld (4000),a   seconds register
        0xAF, 0xEA, 0x00, 0x60,        // xor a; ld (6000),a
        0x3C, 0xEA, 0x00, 0x60,        // inc a; ld (6000),a     latched
        0xFA, 0x00, 0xA0,              // ld a,(A000)
        0xEA, 0x00, 0x80,              // ld (8000),a
        0x18, 0xDF,                    // jr loop
    };
    std::memcpy(rom.data() + 0x100, code, sizeof code);
    return rom;
}

std::string WriteRom() {
    const std::string path = "/dev/shm/kstx-fuzz-state-" + std::to_string(getpid()) + ".gb";
    const std::vector<uint8_t> rom = ClockCartridge();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(rom.data(), 1, rom.size(), out) != rom.size() || std::fclose(out) != 0) __builtin_trap();
    return path;
}

void RunBlocks() {
    for (int block = 0; block < kBlocksAfterLoad; ++block) {
        kstx::RunBlock();
        if (!kstx::Run.Running) kstx::RunCommand();
    }
}

// The game loaded, run a little, and its image then; the battery save is never written
// (the ROM and its save live in /dev/shm and go when the process ends).
const std::vector<uint8_t>& ValidImage() {
    static const std::vector<uint8_t> image = [] {
        static kstx::fuzz::QuietHost host;
        kstx::SetHost(&host);
        KSTX_Init(0);
        KSTX_SetSpeedRestrict(1);
        const std::string rom = WriteRom();
        KSTX_LoadROM(rom.c_str());
        if (!kstx::Machine.RomLoaded) __builtin_trap();
        RunBlocks();
        return kstx::WriteStateImage(1700000000);
    }();
    return image;
}

std::vector<uint8_t> InputImage(const uint8_t* data, size_t size) {
    if (size >= 8 && std::memcmp(data, "KSTXSTAT", 8) == 0) return {data, data + size};
    std::vector<uint8_t> image = ValidImage();
    if (size == 0) return image;
    for (size_t i = 1; i + 4 <= size; i += 4) {
        const size_t offset = (data[i] | data[i + 1] << 8 | data[i + 2] << 16) % image.size();
        image[offset] ^= data[i + 3];
    }
    if (!(data[0] & 1)) {
        const uint32_t crc = kstx::Crc32(image.data(), image.size() - 4);
        for (int i = 0; i < 4; ++i) image[image.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> start = ValidImage();
    // Each input starts from the same machine, so that a finding replays alone.
    if (!kstx::LoadStateImage(start.data(), start.size()).empty()) __builtin_trap();
    const std::vector<uint8_t> image = InputImage(data, size);
    if (!kstx::LoadStateImage(image.data(), image.size()).empty()) {
        // Refused: the machine must be the one it was.
        if (kstx::WriteStateImage(1700000000) != start) __builtin_trap();
        return 0;
    }
    RunBlocks();
    const std::vector<uint8_t> again = kstx::WriteStateImage(1700000000);
    if (!kstx::LoadStateImage(again.data(), again.size()).empty()) __builtin_trap();
    return 0;
}
