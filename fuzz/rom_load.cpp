// Fuzz target: any bytes as a ROM image file. An accepted image runs from power-on
// in each access mode with every debug warning enabled, generating sound in the
// first; a warning stops the machine and the target resumes it as the debugger's Run
// command does, so a program that breaks the rules keeps running into whatever
// comes next.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "cartridge.h"
#include "frameloop.h"
#include "kstx/kstxcore.h"
#include "machine.h"
#include "quiet_host.h"
#include "runcontrol.h"
#include "warnings.h"

namespace {

// 48 blocks of 4096 clocks: about 200,000 clocks, a dozen frames, per access mode.
constexpr int kBlocksPerMode = 48;

const std::string& ImagePath() {
    // /dev/shm keeps the many thousand writes off the disk.
    static const std::string path = "/dev/shm/kstx-fuzz-" + std::to_string(getpid()) + ".gb";
    return path;
}

bool WriteImage(const uint8_t* data, size_t size) {
    std::FILE* out = std::fopen(ImagePath().c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && written;
}

void RunInMode(int mode) {
    KSTX_SetMode(mode);
    KSTX_Reset();
    for (int block = 0; block < kBlocksPerMode; ++block) {
        // Buttons pressed and released on the way, for the joypad interrupt.
        if (block == kBlocksPerMode / 3) KSTX_KeyDown(0xFF);
        if (block == 2 * kBlocksPerMode / 3) KSTX_KeyUp(0xFF);
        kstx::RunBlock();
        if (!kstx::Run.Running) kstx::RunCommand();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kstx::fuzz::QuietHost host;
    // Every input starts from the state at library load, so a finding replays alone.
    kstx::InitStaticValues();
    kstx::SetHost(&host);
    // Speed restriction keeps its load-time value, on: the sound generator runs only
    // then, and RunBlock never waits for real time.
    KSTX_Init(0);
    if (!WriteImage(data, size)) __builtin_trap();

    KSTX_LoadROM(ImagePath().c_str());
    if (kstx::Machine.RomLoaded) {
        int32_t every[kstx::kWarningCount];
        for (int32_t& enabled : every) enabled = 1;
        kstx::ApplyWarningChecks(every);
        RunInMode(0);  // in sound chunks
        KSTX_DisableSound();
        RunInMode(1);  // in whole blocks
    }
    KSTX_Close();  // writes the battery save, when there is one
    std::remove(ImagePath().c_str());
    std::remove(kstx::SavePathFor(ImagePath()).c_str());
    return 0;
}
