#include "wavhost.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>

namespace kstx {

namespace {

constexpr uint16_t kChannels = 2;
constexpr uint16_t kBitsPerSample = 16;
constexpr uint32_t kHeaderBytes = 44;

void PutLe(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

WavRecorderHost::WavRecorderHost(std::string path) : path_(std::move(path)) {}

WavRecorderHost::~WavRecorderHost() { AudioClose(); }

// The canonical 44-byte PCM header; its two sizes are correct for the data so far,
// so the header is simply written again on close.
bool WavRecorderHost::WriteHeader() {
    std::array<uint8_t, kHeaderBytes> h{};
    const uint16_t blockAlign = kChannels * kBitsPerSample / 8;
    std::copy_n("RIFF", 4, h.begin());
    PutLe(&h[4], kHeaderBytes - 8 + dataBytes_, 4);
    std::copy_n("WAVEfmt ", 8, h.begin() + 8);
    PutLe(&h[16], 16, 4);  // size of the format chunk
    PutLe(&h[20], 1, 2);   // integer PCM
    PutLe(&h[22], kChannels, 2);
    PutLe(&h[24], kRate, 4);
    PutLe(&h[28], kRate * blockAlign, 4);
    PutLe(&h[32], blockAlign, 2);
    PutLe(&h[34], kBitsPerSample, 2);
    std::copy_n("data", 4, h.begin() + 36);
    PutLe(&h[40], dataBytes_, 4);
    return std::fseek(file_->Stream(), 0, SEEK_SET) == 0 && file_->Write(h.data(), h.size());
}

void WavRecorderHost::Fail() {
    if (error_.empty()) error_ = file_->Error().empty() ? "write error" : file_->Error();
}

Host::AudioFormat WavRecorderHost::AudioOpen() {
    if (file_) return {kRate, false};
    file_ = std::make_unique<FileReplacement>(path_);
    if (!file_->Stream()) {
        Fail();
        file_.reset();
        return {};
    }
    dataBytes_ = 0;
    if (!WriteHeader()) Fail();
    return {kRate, false};
}

void WavRecorderHost::AudioPush(const int16_t* frames, int count) {
    if (!file_ || count <= 0) return;
    // Little-endian, as WAV wants, whatever the host's order.
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * kChannels * 2);
    for (size_t i = 0; i < bytes.size() / 2; ++i) {
        const auto sample = static_cast<uint16_t>(frames[i]);
        bytes[2 * i] = static_cast<uint8_t>(sample);
        bytes[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
    }
    if (!file_->Write(bytes.data(), bytes.size())) {
        Fail();
        return;
    }
    dataBytes_ += static_cast<uint32_t>(bytes.size());
}

void WavRecorderHost::AudioClose() {
    if (!file_) return;
    if (!WriteHeader() || !file_->Commit()) Fail();
    file_.reset();
}

}  // namespace kstx
