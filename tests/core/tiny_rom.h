// Test fixture: tiny cartridge images built from bytes, written to a temporary
// folder and loaded into the one emulated machine, with a host that records the
// debugger window's show/hide/refresh and the message boxes instead of showing them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "breakpoints.h"
#include "conventions.h"
#include "host.h"
#include "kstx/kstxcore.h"
#include "machine.h"
#include "tracelog.h"

namespace kstx::test {

// Header offsets that decide the mapping.
constexpr uint32_t kCartTypeOffset = 0x147;
constexpr uint32_t kRomSizeOffset = 0x148;
constexpr uint32_t kRamSizeOffset = 0x149;

// Bytes a ROM size code declares; 32 KiB for codes the loader refuses, so that
// such images can still be built for refusal tests.
inline uint32_t DeclaredRomSize(uint8_t romSizeCode) {
    if (romSizeCode <= 0x08) return 0x8000u << romSizeCode;
    switch (romSizeCode) {
    case 0x52: return 0x120000;
    case 0x53: return 0x140000;
    case 0x54: return 0x180000;
    default: return 0x8000;
    }
}

// A cartridge image of the size its header declares, filled with zeros (NOP).
class TinyRom {
public:
    explicit TinyRom(uint8_t cartType = 0x00, uint8_t romSizeCode = 0x00, uint8_t ramSizeCode = 0x00)
        : image_(DeclaredRomSize(romSizeCode), 0x00) {
        image_[kCartTypeOffset] = cartType;
        image_[kRomSizeOffset] = romSizeCode;
        image_[kRamSizeOffset] = ramSizeCode;
    }

    // Puts `bytes` at image offset `offset`. Refuses to overwrite the three header
    // bytes or to run past the image: a fixture must not silently change the mapping.
    TinyRom& Place(uint32_t offset, const std::vector<uint8_t>& bytes) {
        const uint32_t end = offset + static_cast<uint32_t>(bytes.size());
        if (end > image_.size()) throw std::out_of_range("code runs past the ROM image");
        if (offset <= kRamSizeOffset && end > kCartTypeOffset)
            throw std::invalid_argument("code overlaps the cartridge header bytes 0x147-0x149");
        std::copy(bytes.begin(), bytes.end(), image_.begin() + offset);
        return *this;
    }

    const std::vector<uint8_t>& Image() const { return image_; }

private:
    std::vector<uint8_t> image_;
};

// An image with `code` at `at` (0x0100, the entry point, unless told otherwise).
inline std::vector<uint8_t> BuildRomImage(const std::vector<uint8_t>& code, uint32_t at = 0x0100,
                                          uint8_t cartType = 0x00, uint8_t romSizeCode = 0x00,
                                          uint8_t ramSizeCode = 0x00) {
    return TinyRom(cartType, romSizeCode, ramSizeCode).Place(at, code).Image();
}

// A fresh temporary folder, removed with everything in it with the object.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kstx-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A ROM image written into a fresh temporary folder; the folder (with any save
// file the core writes beside the image) is removed with the object.
class TempRomFile {
public:
    explicit TempRomFile(const std::vector<uint8_t>& image, const std::string& name = "tiny.gb")
        : path_((folder_.Path() / name).string()) {
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        if (!out) throw std::runtime_error("cannot write " + path_);
    }

    const std::string& Path() const { return path_; }

private:
    TempFolder folder_;
    std::string path_;
};

struct RecordedMessage {
    MsgOwner owner;
    std::string caption;
    std::string text;
    MsgIcon icon;
};

// A host for tests: no sleeping, no audio device, the debugger window as a visible
// flag with counters, message boxes recorded, a scripted debug-warnings dialog, and a
// wall clock that stands still until the test moves it.
class RecordingHost : public Host {
public:
    int64_t unixTime = 1700000000;  // November 2023
    int shows = 0;
    int hides = 0;
    int refreshes = 0;
    bool visible = false;
    std::vector<RecordedMessage> messages;
    // The ticks the warnings dialog is left with by OK; nullopt: left with Cancel.
    std::optional<std::vector<int32_t>> dialogTicks;
    int dialogRuns = 0;
    int32_t runningSeenByDialog = -1;

    void ClearRecords() {
        shows = hides = refreshes = dialogRuns = 0;
        messages.clear();
    }

    void SleepMs(int) override {}
    int64_t UnixTime() override { return unixTime; }
    void MessageBox(MsgOwner owner, const std::string& caption, const std::string& text,
                    MsgIcon icon) override {
        messages.push_back({owner, caption, text, icon});
    }
    void ShowDebugger() override {
        ++shows;
        visible = true;
    }
    void HideDebugger() override {
        ++hides;
        visible = false;
    }
    void RefreshDebugger() override { ++refreshes; }
    bool DebuggerVisible() override { return visible; }
    bool RunWarningDialog(int32_t* checks) override {
        ++dialogRuns;
        runningSeenByDialog = kstx::Run.Running;
        if (!dialogTicks) return false;
        std::copy(dialogTicks->begin(), dialogTicks->end(), checks);
        return true;
    }
};

// The records outlive every test: each starts from a free-running machine with no
// breakpoint (code or data), no armed step, no warning enabled or pending, no
// convention or log switched on and no DMA under way.
inline void ResetDebugState() {
    kstx::Run.Running = 1;
    kstx::Run.Debugging = 0;
    kstx::Run.StepOverActive = 0;
    kstx::Run.RunToCursorActive = 0;
    kstx::ClearAllBreakpoints();
    kstx::Run.LdBBStops = 0;
    kstx::SetLdDDMessages(false);
    kstx::SetTraceEnabled(false);
    kstx::SetLinkSendLogged(false);
    kstx::SetLinkReceiveLogged(false);
    kstx::SetLoggedRanges({});
    kstx::CloseLog();
    for (int32_t& enabled : HostRec.WarningEnabled) enabled = 0;
    HostRec.AnyWarningEnabled = 0;
    Machine.PendingWarning = -1;
    // A reset leaves running DMA counts alone; earlier tests must not leak them.
    Machine.DmaCountdown = 0;
    Machine.StallCountdown = 0;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Loads tiny ROM images into the machine as the front end would (KSTX_Init once,
// KSTX_LoadROM), with the debugging state of earlier tests cleared.
class TinyRomTest : public ::testing::Test {
protected:
    RecordingHost host;

    void SetUp() override {
        SetHost(&host);
        if (!HostRec.Initialised) KSTX_Init(0);
        KSTX_SetSpeedRestrict(0);
        KSTX_SetMode(0);
    }

    void TearDown() override {
        KSTX_CloseROM();
        SetHost(nullptr);
    }

    void Load(const TinyRom& rom) { Load(rom.Image()); }

    void Load(const std::vector<uint8_t>& image) {
        file_ = std::make_unique<TempRomFile>(image);
        ResetDebugState();
        KSTX_LoadROM(file_->Path().c_str());
        ASSERT_TRUE(Machine.RomLoaded) << "the tiny ROM image was refused";
        host.ClearRecords();
    }

    // Calls KSTX_Run until the machine stops in the debugger, at most `calls` times.
    bool RunUntilStopped(int calls = 8) {
        for (int i = 0; i < calls; ++i) {
            KSTX_Run();
            if (!kstx::Run.Running) return true;
        }
        return false;
    }

private:
    std::unique_ptr<TempRomFile> file_;
};

}  // namespace kstx::test
