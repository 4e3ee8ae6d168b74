// Fuzz target: the disassembler at every address of a memory image made of the
// input. The bytes fill the address space from 0000 through whatever memory backs
// each address (ROM, video RAM, cartridge RAM, work RAM, OAM, high RAM); the I/O
// registers keep their power-on values. Every instruction must be 1 to 3 bytes long
// and have a text.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "disasm.h"
#include "kstx/kstxcore.h"
#include "machine.h"
#include "memory.h"
#include "quiet_host.h"

namespace {

// An MBC5 cartridge with 8 KiB of RAM, enabled, so that every region is mapped.
void LoadCartridge() {
    static kstx::fuzz::QuietHost host;
    kstx::SetHost(&host);
    KSTX_Init(0);
    std::vector<uint8_t> image(0x8000, 0x00);
    image[0x147] = 0x1A;
    image[0x148] = 0x00;
    image[0x149] = 0x02;
    const std::string path = "/dev/shm/kstx-fuzz-disasm-" + std::to_string(getpid()) + ".gb";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(image.data(), 1, image.size(), out) != image.size()) __builtin_trap();
    std::fclose(out);
    KSTX_LoadROM(path.c_str());
    std::remove(path.c_str());
    if (!kstx::Machine.RomLoaded) __builtin_trap();
    kstx::ProcessorWrite(0x0000, 0x0A);
}

// The memory that backs `address`, or null for the I/O registers and IE.
uint8_t* Backing(uint16_t address) {
    if (address >= 0xFF00) return address >= 0xFF80 && address != 0xFFFF ? &kstx::Io(address) : nullptr;
    if (address >= 0xFEA0) return nullptr;
    if (address >= 0xFE00) return &kstx::Mem.Oam[address - 0xFE00];
    uint8_t* page = kstx::Mem.PageTable[address >> 12];
    return page ? page + (address & 0xFFF) : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool loaded = (LoadCartridge(), true);
    (void)loaded;
    for (uint32_t a = 0; a < 0x10000; ++a)
        if (uint8_t* byte = Backing(static_cast<uint16_t>(a))) *byte = a < size ? data[a] : 0x00;

    std::string text;
    for (uint32_t a = 0; a < 0x10000; ++a) {
        text.clear();
        const int length = kstx::Disassemble(static_cast<uint16_t>(a), text);
        if (length < 1 || length > 3 || text.empty()) __builtin_trap();
    }
    return 0;
}
