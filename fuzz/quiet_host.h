// The host the fuzz targets run the core with: no sleeping, no windows, message
// boxes dropped, and an audio device that takes every block at once, so that the
// sound generator runs too without ever waiting.
#pragma once

#include "host.h"

namespace kstx::fuzz {

class QuietHost : public Host {
public:
    void SleepMs(int) override {}
    void MessageBox(MsgOwner, const std::string&, const std::string&, MsgIcon) override {}
    int AudioDeviceCount() override { return 1; }
    bool AudioOpen() override { return true; }
};

}  // namespace kstx::fuzz
