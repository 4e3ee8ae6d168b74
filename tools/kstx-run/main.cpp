// kstx-run: the headless runner. Loads a ROM, runs it unthrottled without a window
// or sound card, and reports what test programs print, screenshots, recordings,
// disassembly and benchmark figures.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disasm.h"
#include "frameloop.h"
#include "host.h"
#include "io.h"
#include "kstx/kstxcore.h"
#include "machine.h"
#include "png.h"
#include "tiles.h"
#include "wavhost.h"
#include "warnings.h"

using namespace kstx;

namespace {

constexpr const char* kUsage =
    "usage: kstx-run ROM [--frames N] [--serial] [--until-serial TEXT] [--screen-text]\n"
    "                    [--mooneye] [--screenshot FILE.png] [--wav FILE.wav]\n"
    "                    [--disasm ADDR[:N]] [--press SCRIPT] [--bench]\n"
    "                    [--mode accuracy|speed] [--warnings]\n"
    "  --press SCRIPT   buttons held at frames, e.g. start@60,a@120-130\n"
    "                   (right left up down a b select start), and reset@N,\n"
    "                   a reset at the start of frame N\n"
    "  --warnings       enable every debug warning; a warning ends the run with status 1\n";

struct Press {
    int mask;  // 0 for a reset
    int first, last;  // frames, inclusive
};

struct Options {
    std::string rom;
    int frames = 600;
    bool serial = false;
    std::optional<std::string> untilSerial;
    bool screenText = false;
    bool mooneye = false;
    std::string screenshot;
    std::string wav;
    std::optional<std::pair<int, int>> disasm;
    std::vector<Press> presses;
    bool bench = false;
    int mode = 0;
    bool warnings = false;
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "kstx-run: %s\n", message.c_str());
    std::exit(2);
}

bool ParseInt(const std::string& text, int base, int& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, base);
    if (*end != '\0' || value < 0 || value > 0x7FFFFFFF) return false;
    out = static_cast<int>(value);
    return true;
}

int ButtonMask(const std::string& name) {
    static const struct {
        const char* name;
        int mask;
    } kButtons[] = {{"right", KSTX_BUTTON_RIGHT}, {"left", KSTX_BUTTON_LEFT}, {"up", KSTX_BUTTON_UP},
                    {"down", KSTX_BUTTON_DOWN},   {"a", KSTX_BUTTON_A},       {"b", KSTX_BUTTON_B},
                    {"select", KSTX_BUTTON_SELECT}, {"start", KSTX_BUTTON_START}};
    for (const auto& button : kButtons)
        if (name == button.name) return button.mask;
    return 0;
}

std::vector<Press> ParsePressScript(const std::string& script) {
    std::vector<Press> presses;
    size_t start = 0;
    while (start <= script.size()) {
        const size_t comma = script.find(',', start);
        const std::string item = script.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t at = item.find('@');
        Press press{};
        const bool reset = at != std::string::npos && item.substr(0, at) == "reset";
        if (at == std::string::npos || (!reset && (press.mask = ButtonMask(item.substr(0, at))) == 0))
            Fail("bad --press item '" + item + "'");
        const std::string frames = item.substr(at + 1);
        const size_t dash = reset ? std::string::npos : frames.find('-');
        const bool ok = dash == std::string::npos
                            ? ParseInt(frames, 10, press.first) && (press.last = press.first, true)
                            : ParseInt(frames.substr(0, dash), 10, press.first) &&
                                  ParseInt(frames.substr(dash + 1), 10, press.last) && press.last >= press.first;
        if (!ok) Fail("bad frame range in --press item '" + item + "'");
        presses.push_back(press);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return presses;
}

Options ParseArguments(int argc, char** argv) {
    Options options;
    auto value = [&](int& i) -> std::string {
        if (i + 1 >= argc) Fail(std::string("missing value after ") + argv[i]);
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--frames") {
            if (!ParseInt(value(i), 10, options.frames)) Fail("bad --frames value");
        } else if (arg == "--serial") {
            options.serial = true;
        } else if (arg == "--until-serial") {
            options.untilSerial = value(i);
        } else if (arg == "--screen-text") {
            options.screenText = true;
        } else if (arg == "--mooneye") {
            options.mooneye = true;
        } else if (arg == "--screenshot") {
            options.screenshot = value(i);
        } else if (arg == "--wav") {
            options.wav = value(i);
        } else if (arg == "--disasm") {
            const std::string range = value(i);
            const size_t colon = range.find(':');
            int address = 0, lines = 16;
            if (!ParseInt(range.substr(0, colon), 16, address) || address > 0xFFFF ||
                (colon != std::string::npos && !ParseInt(range.substr(colon + 1), 10, lines)))
                Fail("bad --disasm value '" + range + "'");
            options.disasm = std::make_pair(address, lines);
        } else if (arg == "--press") {
            options.presses = ParsePressScript(value(i));
        } else if (arg == "--bench") {
            options.bench = true;
        } else if (arg == "--mode") {
            const std::string mode = value(i);
            if (mode != "accuracy" && mode != "speed") Fail("--mode takes accuracy or speed");
            options.mode = mode == "accuracy" ? 0 : 1;
        } else if (arg == "--warnings") {
            options.warnings = true;
        } else if (!arg.empty() && arg[0] == '-') {
            Fail("unknown option " + arg + " (kstx-run --help lists them)");
        } else if (options.rom.empty()) {
            options.rom = arg;
        } else {
            Fail("more than one ROM given");
        }
    }
    if (options.rom.empty()) Fail("no ROM given (kstx-run --help tells how to run)");
    return options;
}

// Headless host: keeps the core's messages for the one-line error, and records
// sound into a WAV file when asked to.
class RunnerHost : public Host {
public:
    explicit RunnerHost(const std::string& wavPath) {
        if (!wavPath.empty()) wav_ = std::make_unique<WavRecorderHost>(wavPath);
    }
    void MessageBox(MsgOwner, const std::string&, const std::string& text, MsgIcon) override {
        lastMessage = text;
    }
    void SleepMs(int) override {}
    // With no frame skipped, the core paints at every start of VBlank: that is where
    // a frame ends, and where scripted buttons change, whatever the block phase.
    void PaintBitmap(const uint16_t*, int, int, int, int, int) override {
        ++frames;
        if (onFrame) onFrame(frames);
    }
    int AudioDeviceCount() override { return wav_ ? wav_->AudioDeviceCount() : 0; }
    bool AudioOpen() override { return wav_ && wav_->AudioOpen(); }
    int AudioQueuedBlocks() override { return 0; }
    void AudioSubmit(const uint8_t* data, int bytes) override { wav_->AudioSubmit(data, bytes); }
    void AudioClose() override {
        if (wav_) wav_->AudioClose();
    }
    bool WavFailed() const { return wav_ && wav_->Failed(); }

    std::string lastMessage;
    int frames = 0;
    std::function<void(int)> onFrame;

private:
    std::unique_ptr<WavRecorderHost> wav_;
};

std::string gSerialText;
bool gEchoSerial = false;

void OnSerialByte(uint8_t byte) {
    gSerialText.push_back(static_cast<char>(byte));
    if (gEchoSerial) {
        std::fputc(byte, stdout);
        std::fflush(stdout);
    }
}

// The background's tile numbers over the visible screen, as characters.
void PrintScreenText() {
    const uint8_t lcdc = Io(kLCDC);
    const int map = BackgroundMap(lcdc);
    const int top = Io(kSCY) / 8, left = Io(kSCX) / 8;
    for (int row = 0; row < 18; ++row) {
        std::string line;
        for (int column = 0; column < 20; ++column) {
            const uint8_t number = ReadMapEntry(MapEntryOffset(map, top + row, left + column),
                                                lcdc & kLcdcUnsignedTiles, false).number;
            line.push_back(number >= 0x20 && number < 0x7F ? static_cast<char>(number) : ' ');
        }
        line.erase(line.find_last_not_of(' ') + 1);
        std::printf("%s\n", line.c_str());
    }
}

enum class Verdict { None, Pass, Fail };

Verdict MooneyeVerdict() {
    const uint8_t regs[6] = {static_cast<uint8_t>(Cpu.BC >> 8), static_cast<uint8_t>(Cpu.BC),
                             static_cast<uint8_t>(Cpu.DE >> 8), static_cast<uint8_t>(Cpu.DE),
                             static_cast<uint8_t>(Cpu.HL >> 8), static_cast<uint8_t>(Cpu.HL)};
    static const uint8_t kPass[6] = {3, 5, 8, 13, 21, 34};
    if (std::memcmp(regs, kPass, 6) == 0) return Verdict::Pass;
    for (uint8_t r : regs)
        if (r != 0x42) return Verdict::None;
    return Verdict::Fail;
}

// Holds each scripted button for its frames. A reset cannot happen here, inside the
// interpreter that holds the registers; it is left to the run loop.
bool gResetDue = false;

void ApplyPresses(const std::vector<Press>& presses, int frame) {
    for (const Press& press : presses) {
        if (press.mask == 0) {
            if (frame == press.first) gResetDue = true;
            continue;
        }
        if (frame == press.first) KSTX_KeyDown(press.mask);
        if (frame == press.last + 1) KSTX_KeyUp(press.mask);
    }
}

// A scripted reset, as soon as the block in which its frame began has run: at most one
// block of clocks into that frame.
void ResetIfDue() {
    if (!gResetDue) return;
    gResetDue = false;
    KSTX_Reset();
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseArguments(argc, argv);

    RunnerHost host(options.wav);
    SetHost(&host);
    KSTX_Init(0);
    KSTX_LCDScaleFact(1);
    KSTX_SetMode(options.mode);
    KSTX_SetSpeedRestrict(0);
    KSTX_LoadROM(options.rom.c_str());
    if (!Machine.RomLoaded)
        Fail(options.rom + ": " + (host.lastMessage.empty() ? "cannot be loaded" : host.lastMessage));

    if (options.disasm) {
        int address = options.disasm->first;
        for (int line = 0; line < options.disasm->second; ++line) {
            std::string text;
            const int length = Disassemble(static_cast<uint16_t>(address), text);
            std::printf("%4.4X: %s\n", address, text.c_str());
            address = (address + length) & 0xFFFF;
        }
        return 0;
    }

    if (options.warnings) {
        for (int32_t& enabled : HostRec.WarningEnabled) enabled = 1;
        HostRec.AnyWarningEnabled = 1;
    }
    gEchoSerial = options.serial;
    SetSerialObserver(OnSerialByte);
    if (!options.wav.empty()) {
        // The generator only runs while speed is restricted; the recorder never makes it
        // wait, so the run stays unpaced.
        KSTX_SetSpeedRestrict(1);
        KSTX_EnableSound();
        if (!Machine.SoundEnabled || host.WavFailed()) Fail("cannot write " + options.wav);
    }

    int exitStatus = 0;
    long long blocks = 0;
    const auto started = std::chrono::steady_clock::now();
    ApplyPresses(options.presses, 0);
    host.onFrame = [&](int frame) { ApplyPresses(options.presses, frame); };
    while (host.frames < options.frames) {
        ResetIfDue();
        RunBlock();
        ++blocks;
        if (Machine.PendingWarning != -1) {
            std::fprintf(stderr, "kstx-run: debug warning at PC %4.4X: %s\n", Cpu.PC,
                         WarningMessageText(Machine.PendingWarning));
            exitStatus = 1;
            break;
        }
        if (options.untilSerial && gSerialText.find(*options.untilSerial) != std::string::npos) break;
        if (options.mooneye && MooneyeVerdict() != Verdict::None) break;
    }
    const int frames = host.frames;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    if (options.serial && !gSerialText.empty() && gSerialText.back() != '\n') std::printf("\n");
    if (options.untilSerial && gSerialText.find(*options.untilSerial) == std::string::npos) {
        std::fprintf(stderr, "kstx-run: \"%s\" not seen in %d frames\n", options.untilSerial->c_str(), frames);
        exitStatus = 1;
    }
    if (options.mooneye) {
        const Verdict verdict = MooneyeVerdict();
        std::printf("mooneye: %s\n", verdict == Verdict::Pass ? "pass" : "fail");
        if (verdict != Verdict::Pass) exitStatus = 1;
    }
    if (options.screenText) PrintScreenText();
    if (!options.screenshot.empty()) {
        std::string error;
        if (!WriteLcdPng(options.screenshot, error)) Fail(error);
    }
    if (options.bench) {
        const double emulated = blocks * 4096.0 / 4194304.0;
        std::printf("bench: %d frames in %.2f s, %.1f frames/s, %.1f x real time\n", frames, seconds,
                    frames / seconds, emulated / seconds);
    }
    if (!options.wav.empty()) KSTX_DisableSound();
    KSTX_Close();
    if (host.WavFailed()) Fail("cannot write " + options.wav);
    return exitStatus;
}
