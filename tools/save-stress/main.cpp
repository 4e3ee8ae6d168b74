// Writes a cartridge's battery save over and over until it is killed, for the test
// that kills it at random moments. Each round loads the cartridge (which reads the
// save of the round before), fills the whole cartridge RAM with the next generation
// number, one 32-bit little-endian word after another, and closes the cartridge
// (which writes the save). A complete save therefore holds one number throughout.
//
//   kstx-save-stress ROM      (a battery-backed ROM image; runs until killed)
//
// It writes 'R' to standard output once started and 'S' after every save, so the
// test can time its kills from the moment the child is really at work.
//
// Exits with status 1 when the ROM does not load, 3 when the core reports an error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "kstx/kstxcore.h"
#include "machine.h"

namespace {

// No sleeping, an audio device that takes everything, and any message box (a save
// that could not be written) fatal, so that the test sees it.
class StressHost : public kstx::Host {
public:
    void SleepMs(int) override {}
    int AudioDeviceCount() override { return 1; }
    AudioFormat AudioOpen() override { return {48000, false}; }
    void MessageBox(kstx::MsgOwner, const std::string& caption, const std::string& text,
                    kstx::MsgIcon) override {
        std::fprintf(stderr, "kstx-save-stress: %s: %s\n", caption.c_str(), text.c_str());
        std::exit(3);
    }
};

// The generation a complete save holds, or 0 when the RAM holds no single number.
uint32_t Generation(const std::vector<uint8_t>& ram, uint32_t size) {
    uint32_t first = 0;
    std::memcpy(&first, ram.data(), 4);
    for (uint32_t at = 4; at + 4 <= size; at += 4)
        if (std::memcmp(ram.data() + at, &first, 4) != 0) return 0;
    return first;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kstx-save-stress ROM\n");
        return 2;
    }
    static StressHost host;
    kstx::SetHost(&host);
    KSTX_Init(0);
    std::fputc('R', stdout);
    std::fflush(stdout);
    for (;;) {
        KSTX_LoadROM(argv[1]);
        if (!kstx::Machine.RomLoaded || kstx::Mem.CartRamSize < 4) return 1;
        const uint32_t next = Generation(kstx::Mem.CartRam, kstx::Mem.CartRamSize) + 1;
        for (uint32_t at = 0; at + 4 <= kstx::Mem.CartRamSize; at += 4)
            std::memcpy(kstx::Mem.CartRam.data() + at, &next, 4);
        KSTX_CloseROM();
        std::fputc('S', stdout);
        std::fflush(stdout);
    }
}
