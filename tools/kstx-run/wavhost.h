// A host whose audio stream is a WAV file: 16-bit stereo at 48 kHz, every frame the
// sound generator makes appended, nothing played, so recording runs as fast as the
// machine. The file is written beside its target and renamed into place when the
// stream closes.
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

    static constexpr int kRate = 48000;

    int AudioDeviceCount() override { return 1; }
    // A file takes everything at once: its queue is never held.
    AudioFormat AudioOpen() override;
    void AudioPush(const int16_t* frames, int count) override;
    void AudioClose() override;

    // True once the file could not be created or a write to it failed; Error() says why.
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    // Sample bytes written so far (four per stereo frame).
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
