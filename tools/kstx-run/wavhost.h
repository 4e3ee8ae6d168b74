// A host whose wave output is a WAV file: every block the sound generator produces
// is appended, and nothing is played, so recording runs as fast as the machine. The
// file is written beside its target and renamed into place when the output closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "filereplace.h"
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

    // True once the file could not be created or a write to it failed; Error() says why.
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    // Sample bytes written so far (two per stereo frame).
    uint32_t DataBytes() const { return dataBytes_; }

private:
    bool WriteHeader();
    void Fail();

    std::string path_;
    std::unique_ptr<FileReplacement> file_;
    uint32_t dataBytes_ = 0;
    std::string error_;
};

}  // namespace kstx
