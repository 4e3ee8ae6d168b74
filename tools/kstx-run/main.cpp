// kstx-run: the headless runner. Loads a ROM, runs it unthrottled without a window
// or sound card, and reports what test programs print, screenshots, recordings,
// disassembly and benchmark figures.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "breakpoints.h"
#include "conventions.h"
#include "databreak.h"
#include "disasm.h"
#include "filereplace.h"
#include "frameloop.h"
#include "host.h"
#include "io.h"
#include "kstx/kstxcore.h"
#include "machine.h"
#include "memory.h"
#include "png.h"
#include "runcontrol.h"
#include "symbols.h"
#include "tiles.h"
#include "tracelog.h"
#include "wavhost.h"
#include "warnings.h"

using namespace kstx;

namespace {

// Frame numbers stop here, far below where a frame count or a frame number plus one
// could overflow: about nineteen days of emulated time.
constexpr int kMaxFrame = 100000000;

constexpr const char* kUsage =
    "usage: kstx-run ROM [options]\n"
    "Runs a Game Boy or Game Boy Color ROM image without a window or sound card, as fast\n"
    "as the machine allows. A battery-backed cartridge reads and writes its .sav file\n"
    "beside the ROM image, as in the window program.\n"
    "\n"
    "  --frames N           run N frames (default 600); a frame ends at each start of\n"
    "                       VBlank\n"
    "  --serial             print every byte the program sends through the link port\n"
    "  --until-serial TEXT  stop as soon as the link port output contains TEXT (status 0);\n"
    "                       status 1 when the frames run out first\n"
    "  --screen-text        at the end, print the visible background map as text (tile\n"
    "                       number = character code), as test programs show results\n"
    "  --mooneye            stop at the first ld b,b and report \"mooneye: pass\" when B, C,\n"
    "                       D, E, H, L hold 3, 5, 8, 13, 21, 34, else \"mooneye: fail\"\n"
    "                       (status 1, also when no ld b,b comes within the frames)\n"
    "  --screenshot FILE    at the end, write the LCD picture to FILE as PNG\n"
    "  --wav FILE           record the sound output to FILE as WAV (48000 Hz, 16-bit\n"
    "                       stereo PCM), as the window program plays it\n"
    "  --sound              generate the sound output as a player hears it, and drop\n"
    "                       it: with --bench, the work of a run with sound on (--wav\n"
    "                       implies it)\n"
    "  --disasm ADDR[:N]    print N lines (default 16) of disassembly from ADDR (a\n"
    "                       hexadecimal address or a label) after loading, and exit;\n"
    "                       labels show on lines of their own and in the operands\n"
    "  --press SCRIPT       hold buttons at frames: button@frame or button@first-last,\n"
    "                       items separated by commas, e.g. start@60,a@120-130;\n"
    "                       buttons: right left up down a b select start; and\n"
    "                       reset@frame resets the machine at the start of that frame\n"
    "  --bench              end with \"bench: F frames in S s, P frames/s, X x real time\"\n"
    "  --mode MODE          accuracy (the default: every memory access checked, as the\n"
    "                       debug warnings need) or speed\n"
    "  --warnings           enable every debug warning; a warning ends the run with\n"
    "                       status 1\n"
    "  --sym FILE           read the symbols (\"BB:AAAA name\" lines) from FILE instead of\n"
    "                       the NAME.sym beside the ROM image, which is read when present\n"
    "  --break ADDR         stop when the program reaches ADDR (hexadecimal or a label);\n"
    "                       may be given more than once\n"
    "  --watch ADDR[-ADDR][:r|w|rw]\n"
    "                       stop after an instruction that reads (r), writes (w) or\n"
    "                       either (rw, the default) an address of the range; may be\n"
    "                       given more than once. \"--watch 0000-7FFF:w\" asks whether\n"
    "                       the program ever writes to ROM\n"
    "  --trace FILE         write every instruction to FILE before it runs: bank:address,\n"
    "                       bytes, disassembly and registers, up to 64 MiB\n"
    "  --load-state FILE    take the machine from the state image FILE (saved by the\n"
    "                       window program or --save-state, for this game) before the\n"
    "                       first frame; frame numbers count from there\n"
    "  --save-state FILE    after the last frame, write the machine to FILE as a state\n"
    "                       image\n"
    "  --help, -h           print this help and exit\n"
    "\n"
    "Frame numbers (--frames, --press) go up to 100000000. Output files are written to a\n"
    "temporary file beside them and renamed into place, so a failure never damages an\n"
    "existing file.\n"
    "A stop at a --break or --watch prints one line, \"stopped: REASON; AF=... BC=...\n"
    "DE=... HL=... SP=... PC=...\", and ends the run with status 3.\n"
    "Exit status: 0 success; 1 a failing verdict, a debug warning, or a battery save\n"
    "that could not be written; 2 bad arguments, a ROM image that cannot be loaded, a\n"
    "state image that is refused, or an output file that cannot be written; 3 a stop\n"
    "at a --break or --watch. Errors are one line on standard error.\n";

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
    bool sound = false;
    std::optional<std::pair<std::string, int>> disasm;  // start (address or label), lines
    std::vector<Press> presses;
    bool bench = false;
    int mode = 0;
    bool warnings = false;
    std::string sym;
    std::vector<std::string> breaks;
    std::vector<std::string> watches;
    std::string trace;
    std::string loadState;
    std::string saveState;
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "kstx-run: %s\n", message.c_str());
    std::exit(2);
}

bool ParseInt(const std::string& text, int base, int& out, long limit = 0x7FFFFFFF) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, base);
    if (*end != '\0' || errno != 0 || value > limit) return false;
    out = static_cast<int>(value);
    return true;
}

bool ParseFrame(const std::string& text, int& out) { return ParseInt(text, 10, out, kMaxFrame); }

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
                            ? ParseFrame(frames, press.first) && (press.last = press.first, true)
                            : ParseFrame(frames.substr(0, dash), press.first) &&
                                  ParseFrame(frames.substr(dash + 1), press.last) && press.last >= press.first;
        if (!ok) Fail("bad frame range in --press item '" + item + "' (frames go up to " + std::to_string(kMaxFrame) + ")");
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
            if (!ParseFrame(value(i), options.frames))
                Fail("bad --frames value (a number up to " + std::to_string(kMaxFrame) + ")");
        } else if (arg == "--serial") {
            options.serial = true;
        } else if (arg == "--until-serial") {
            options.untilSerial = value(i);
        } else if (arg == "--screen-text") {
            options.screenText = true;
        } else if (arg == "--mooneye") {
            options.mooneye = true;
        } else if (arg == "--screenshot") {
            if ((options.screenshot = value(i)).empty()) Fail("--screenshot needs a file name");
        } else if (arg == "--wav") {
            if ((options.wav = value(i)).empty()) Fail("--wav needs a file name");
        } else if (arg == "--sound") {
            options.sound = true;
        } else if (arg == "--disasm") {
            const std::string range = value(i);
            const size_t colon = range.find(':');
            int address = 0, lines = 16;
            // A start that is no number may be a label: it is looked up once the ROM is loaded.
            const std::string start = range.substr(0, colon);
            if (start.empty() || (ParseInt(start, 16, address) && address > 0xFFFF) ||
                (colon != std::string::npos && !ParseInt(range.substr(colon + 1), 10, lines)))
                Fail("bad --disasm value '" + range + "'");
            options.disasm = std::make_pair(start, lines);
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
        } else if (arg == "--sym") {
            if ((options.sym = value(i)).empty()) Fail("--sym needs a file name");
        } else if (arg == "--break") {
            options.breaks.push_back(value(i));
        } else if (arg == "--watch") {
            options.watches.push_back(value(i));
        } else if (arg == "--trace") {
            if ((options.trace = value(i)).empty()) Fail("--trace needs a file name");
        } else if (arg == "--load-state") {
            if ((options.loadState = value(i)).empty()) Fail("--load-state needs a file name");
        } else if (arg == "--save-state") {
            if ((options.saveState = value(i)).empty()) Fail("--save-state needs a file name");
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

// Headless host: the core's messages go to standard error as one line each, except
// while loading, where a refusal is kept for the runner's own one-line error. Sound
// is recorded into a WAV file when asked to, or generated and dropped.
class RunnerHost : public Host {
public:
    RunnerHost(const std::string& wavPath, bool sound) : sound_(sound || !wavPath.empty()) {
        if (!wavPath.empty()) wav_ = std::make_unique<WavRecorderHost>(wavPath);
    }
    void MessageBox(MsgOwner, const std::string&, const std::string& text, MsgIcon) override {
        ++messages;
        if (holdMessages)
            heldMessages.push_back(text);
        else
            std::fprintf(stderr, "kstx-run: %s\n", text.c_str());
    }
    void SleepMs(int) override {}
    // With no frame skipped, the core paints at every start of VBlank: that is where
    // a frame ends, and where scripted buttons change, whatever the block phase.
    void PaintBitmap(const uint16_t*, int, int, int, int, int, int, int) override {
        ++frames;
        if (onFrame) onFrame(frames);
    }
    int AudioDeviceCount() override { return sound_ ? 1 : 0; }
    // The sound as a player hears it, at the window program's rate, never held back.
    AudioFormat AudioOpen() override {
        if (!sound_ || (wav_ && wav_->AudioOpen().rate == 0)) return {};
        return {WavRecorderHost::kRate, false};
    }
    void AudioPush(const int16_t* frames, int count) override {
        if (wav_) wav_->AudioPush(frames, count);
    }
    void AudioClose() override {
        if (wav_) wav_->AudioClose();
    }
    // Why the WAV file could not be written, or "" while it could.
    std::string WavError() const { return wav_ ? wav_->Error() : std::string(); }

    // Prints the messages held back, and every later one as it comes.
    void ReleaseMessages() {
        holdMessages = false;
        for (const std::string& text : heldMessages) std::fprintf(stderr, "kstx-run: %s\n", text.c_str());
        heldMessages.clear();
    }

    bool holdMessages = true;
    std::vector<std::string> heldMessages;
    int messages = 0;
    int frames = 0;
    std::function<void(int)> onFrame;

private:
    bool sound_;
    std::unique_ptr<WavRecorderHost> wav_;
};

// What the program sends through the link port, as the runner keeps it: the last
// 64 KiB at most, searched for the --until-serial text only where bytes arrived
// since the last search (with the text's length of overlap), so that a program
// that sends for ever costs neither growing memory nor growing time.
class SerialCapture {
public:
    void Await(const std::string& text) {
        awaited_ = text;
        keep_ = std::max(kKeepBytes, text.size());
    }
    void Add(uint8_t byte) { tail_.push_back(static_cast<char>(byte)); }
    // True once the awaited text has arrived; call it often (once a block).
    bool Seen() {
        if (!seen_ && !awaited_.empty()) {
            const size_t overlap = awaited_.size() - 1;
            seen_ = tail_.find(awaited_, searched_ > overlap ? searched_ - overlap : 0) != std::string::npos;
            searched_ = tail_.size();
        }
        if (tail_.size() > 2 * keep_) {
            const size_t drop = tail_.size() - keep_;
            tail_.erase(0, drop);
            searched_ -= std::min(searched_, drop);
        }
        return seen_;
    }
    bool EndsLine() const { return tail_.empty() || tail_.back() == '\n'; }

private:
    static constexpr size_t kKeepBytes = 64 * 1024;
    std::string tail_;
    std::string awaited_;
    size_t keep_ = kKeepBytes;
    size_t searched_ = 0;
    bool seen_ = false;
};

SerialCapture gSerial;
bool gEchoSerial = false;

void OnSerialByte(uint8_t byte) {
    gSerial.Add(byte);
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

// The test program's verdict, read at its ld b,b.
bool MooneyePassed() {
    const uint8_t regs[6] = {static_cast<uint8_t>(Cpu.BC >> 8), static_cast<uint8_t>(Cpu.BC),
                             static_cast<uint8_t>(Cpu.DE >> 8), static_cast<uint8_t>(Cpu.DE),
                             static_cast<uint8_t>(Cpu.HL >> 8), static_cast<uint8_t>(Cpu.HL)};
    static const uint8_t kPass[6] = {3, 5, 8, 13, 21, 34};
    return std::memcmp(regs, kPass, 6) == 0;
}

// Reads --sym's file in place of the one beside the ROM, then sets the --break and
// --watch stops, whose addresses may be labels of those symbols.
void SetUpDebugging(const Options& options) {
    if (!options.sym.empty()) {
        std::string report;
        const std::string failure = LoadGameSymbols(options.sym, false, report);
        if (!failure.empty()) Fail(options.sym + ": cannot be used (" + failure + ")");
        if (!report.empty()) std::fprintf(stderr, "kstx-run: %s: %s\n", options.sym.c_str(), report.c_str());
    }
    for (const std::string& text : options.breaks) {
        const std::optional<uint16_t> address = ParseAddress(text);
        if (!address) Fail("bad --break value '" + text + "' (a hexadecimal address or a label)");
        if (!SetBreakpoint(*address)) Fail("too many --break addresses (at most " + std::to_string(kMaxBreakpoints) + ")");
    }
    for (const std::string& text : options.watches) {
        DataBreakpoint watch;
        std::string error;
        if (!ParseWatch(text, watch, error)) Fail("bad --watch value: " + error);
        if (!AddDataBreakpoint(watch))
            Fail("too many --watch ranges (at most " + std::to_string(kMaxDataBreakpoints) + ")");
    }
}

// The disassembly of --disasm, with the game's labels on lines of their own.
void PrintDisassembly(const std::pair<std::string, int>& request) {
    const std::optional<uint16_t> start = ParseAddress(request.first);
    if (!start) Fail("bad --disasm value '" + request.first + "' (a hexadecimal address or a label)");
    int address = *start;
    for (int line = 0; line < request.second; ++line) {
        if (const char* label = GameLabelAt(static_cast<uint16_t>(address))) std::printf("%s:\n", label);
        std::string text;
        const int length = Disassemble(static_cast<uint16_t>(address), text, GameLabelAt);
        std::printf("%4.4X: %s\n", address, text.c_str());
        address = (address + length) & 0xFFFF;
    }
}

// The one line of a stop at a --break or --watch.
void PrintStop() {
    std::printf("stopped: %s; AF=%4.4X BC=%4.4X DE=%4.4X HL=%4.4X SP=%4.4X PC=%4.4X\n", StopReason().c_str(),
                Cpu.A << 8 | PackFlags(Cpu.Flags, Cpu.NFlag), Cpu.BC, Cpu.DE, Cpu.HL, Cpu.SP, Cpu.PC);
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

    RunnerHost host(options.wav, options.sound);
    SetHost(&host);
    KSTX_Init(0);
    host.heldMessages.clear();  // "No audio devices present": the runner needs none
    KSTX_LCDScaleFact(1);
    KSTX_SetMode(options.mode);
    KSTX_SetSpeedRestrict(0);
    KSTX_LoadROM(options.rom.c_str());
    if (!Machine.RomLoaded)
        Fail(options.rom + ": " + (host.heldMessages.empty() ? "cannot be loaded" : host.heldMessages.back()));
    host.ReleaseMessages();  // a save that cannot be used, for example
    if (!options.loadState.empty()) {
        host.holdMessages = true;
        if (!KSTX_LoadState(options.loadState.c_str()))
            Fail(host.heldMessages.empty() ? options.loadState + ": cannot be loaded" : host.heldMessages.back());
        host.ReleaseMessages();
        host.frames = 0;  // the loaded picture is shown at once: that paint ends no frame
    }
    SetUpDebugging(options);

    if (options.disasm) {
        PrintDisassembly(*options.disasm);
        return 0;
    }

    // From here on every way out closes the ROM image, which writes the battery save.
    int exitStatus = 0;
    auto failWith = [&exitStatus](int status, const std::string& message) {
        std::fprintf(stderr, "kstx-run: %s\n", message.c_str());
        exitStatus = std::max(exitStatus, status);
    };

    if (options.warnings) {
        for (int32_t& enabled : HostRec.WarningEnabled) enabled = 1;
        HostRec.AnyWarningEnabled = 1;
    }
    gEchoSerial = options.serial;
    if (options.untilSerial) gSerial.Await(*options.untilSerial);
    SetSerialObserver(OnSerialByte);
    Run.LdBBStops = options.mooneye;
    // The trace goes to a file replaced whole at the end, as every output file.
    std::unique_ptr<FileReplacement> trace;
    if (!options.trace.empty()) {
        trace = std::make_unique<FileReplacement>(options.trace);
        if (trace->Stream()) {
            OpenLog(trace->Stream(), options.trace);
            SetTraceEnabled(true);
        } else {
            failWith(2, "cannot write " + options.trace + ": " + trace->Error());
        }
    }
    const bool sound = options.sound || !options.wav.empty();
    if (sound) {
        // The generator only runs while speed is restricted; the recorder never makes it
        // wait, so the run stays unpaced.
        KSTX_SetSpeedRestrict(1);
        KSTX_EnableSound();
        if (!Machine.SoundEnabled || !host.WavError().empty()) {
            failWith(2, "cannot write " + options.wav + ": " + host.WavError());
            KSTX_DisableSound();
        }
    }

    long long blocks = 0;
    bool serialSeen = false;
    const auto started = std::chrono::steady_clock::now();
    ApplyPresses(options.presses, 0);
    host.onFrame = [&](int frame) { ApplyPresses(options.presses, frame); };
    while (exitStatus == 0 && host.frames < options.frames) {
        ResetIfDue();
        RunBlock();
        ++blocks;
        if (Machine.PendingWarning != -1) {
            std::fprintf(stderr, "kstx-run: debug warning at PC %4.4X: %s\n", Cpu.PC,
                         WarningMessageText(Machine.PendingWarning));
            exitStatus = 1;
            break;
        }
        if ((serialSeen = gSerial.Seen())) break;
        if (!Run.Running) break;  // at the ld b,b of --mooneye, a --break or a --watch
    }
    // Any stop but the verdict's ld b,b is one the user asked for.
    const bool atVerdict = options.mooneye && !Run.Running && DebugRead(Cpu.PC) == kOpLdBB;
    if (exitStatus == 0 && !Run.Running && !atVerdict) {
        PrintStop();
        exitStatus = 3;
    }
    if (trace) {
        CloseLog();
        if (trace->Stream() && !trace->Commit()) failWith(2, "cannot write " + options.trace + ": " + trace->Error());
    }
    const int frames = host.frames;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    if (options.serial && !gSerial.EndsLine()) std::printf("\n");
    if (options.untilSerial && !serialSeen && exitStatus == 0)
        failWith(1, "\"" + *options.untilSerial + "\" not seen in " + std::to_string(frames) + " frames");
    if (options.mooneye && exitStatus == 0) {
        const bool reached = !Run.Running;
        std::printf("mooneye: %s\n", reached && MooneyePassed() ? "pass" : "fail");
        if (!reached) failWith(1, "no ld b,b in " + std::to_string(frames) + " frames");
        else if (!MooneyePassed()) exitStatus = 1;
    }
    if (options.screenText) PrintScreenText();
    if (!options.screenshot.empty()) {
        std::string error;
        if (!WriteLcdPng(options.screenshot, error)) failWith(2, error);
    }
    if (options.bench) {
        const double emulated = blocks * 4096.0 / 4194304.0;
        std::printf("bench: %d frames in %.2f s, %.1f frames/s, %.1f x real time\n", frames, seconds,
                    frames / seconds, emulated / seconds);
    }
    if (sound) {
        const bool wasRecording = Machine.SoundEnabled;
        KSTX_DisableSound();
        if (wasRecording && !host.WavError().empty())
            failWith(2, "cannot write " + options.wav + ": " + host.WavError());
    }
    if (!options.saveState.empty()) {
        host.holdMessages = true;
        if (!KSTX_SaveState(options.saveState.c_str()))
            failWith(2, host.heldMessages.empty() ? "cannot write " + options.saveState : host.heldMessages.back());
        host.heldMessages.clear();
        host.ReleaseMessages();
    }
    // The core tells of a battery save it could not write; that is a failed run.
    const int messagesBefore = host.messages;
    KSTX_Close();
    if (host.messages != messagesBefore) exitStatus = std::max(exitStatus, 1);
    return exitStatus;
}
