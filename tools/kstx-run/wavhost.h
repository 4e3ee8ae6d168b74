// A host whose wave output is a WAV file: every block the sound generator produces
// is appended, and nothing is played, so recording runs as fast as the machine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "host.h"

namespace kstx {

class WavRecorderHost : public Host {
public:
    explicit WavRecorderHost(std::string path);
    ~WavRecorderHost() override;
    WavRecorderHost(const WavRecorderHost&) = delete;
    WavRecorderHost& operator=(const WavRecorderHost&) = delete;

    int AudioDeviceCount() override { return 1; }
    bool AudioOpen() override;
    int AudioQueuedBlocks() override { return 0; }  // a file never makes the generator wait
    void AudioSubmit(const uint8_t* data, int bytes) override;
    void AudioClose() override;

    // True once the file could not be created or a write to it failed.
    bool Failed() const { return failed_; }
    // Sample bytes written so far (two per stereo frame).
    uint32_t DataBytes() const { return dataBytes_; }

private:
    bool WriteHeader();

    std::string path_;
    std::FILE* file_ = nullptr;
    uint32_t dataBytes_ = 0;
    bool failed_ = false;
};

}  // namespace kstx
