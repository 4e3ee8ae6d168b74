// The headless runner as a user scripts it: argument errors, its help, disassembly,
// the test-program verdicts, the screen text, scripted resets, output files that
// cannot be written, the battery save, and a program that sends through the link
// port without end.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "run_runner.h"
#include "tiny_rom.h"

namespace kstx::test {
namespace {

namespace fs = std::filesystem;

using Result = RunnerResult;

TEST(KstxRun, BadArgumentsGiveOneLineAndStatusTwo) {
    TempRomFile rom(TinyRom().Image());
    const std::string path = Quoted(rom.Path());
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"", "no ROM given"},
        {path + " --frames x", "bad --frames value"},
        {path + " --frames", "missing value after --frames"},
        {path + " --press jump@3", "bad --press item 'jump@3'"},
        {path + " --press a@9-3", "bad frame range in --press item 'a@9-3'"},
        {path + " --press reset@3-5", "bad frame range in --press item 'reset@3-5'"},
        {path + " --mode turbo", "--mode takes accuracy or speed"},
        {path + " --disasm 10000", "bad --disasm value '10000'"},
        {path + " --bogus", "unknown option --bogus"},
        {path + " " + path, "more than one ROM given"},
        // Frame numbers stop well below where a count or a frame plus one overflows.
        {path + " --press a@2147483647", "bad frame range in --press item 'a@2147483647'"},
        {path + " --press a@5-100000001", "bad frame range in --press item 'a@5-100000001'"},
        {path + " --press a@-3", "bad frame range in --press item 'a@-3'"},
        {path + " --frames 100000001", "bad --frames value"},
        {path + " --frames 99999999999999999999", "bad --frames value"},
        {path + " --screenshot ''", "--screenshot needs a file name"},
        {path + " --wav ''", "--wav needs a file name"},
        {path + " --break nowhere", "bad --break value 'nowhere' (a hexadecimal address or a label)"},
        {path + " --break 10000", "bad --break value '10000'"},
        {path + " --watch C010-C000", "bad --watch value: 'C010-C000': the range ends before it starts"},
        {path + " --watch FF40:x", "bad --watch value: 'FF40:x': the access after ':' is r, w or rw"},
        {path + " --watch", "missing value after --watch"},
        {path + " --disasm nowhere", "bad --disasm value 'nowhere' (a hexadecimal address or a label)"},
        {path + " --sym /nonexistent/game.sym", "/nonexistent/game.sym: cannot be used (there is no such file)"},
        {path + " --sym ''", "--sym needs a file name"},
        {path + " --trace ''", "--trace needs a file name"},
    };
    for (const auto& c : cases) {
        const Result r = RunRunner(c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments;
        EXPECT_EQ(r.out.rfind("kstx-run: " + c.message, 0), 0u) << c.arguments << "\n" << r.out;
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
    }
}

TEST(KstxRun, RefusedRomReportsTheCoresMessage) {
    TempRomFile rom(TinyRom(0xFD).Image());
    const Result r = RunRunner(Quoted(rom.Path()));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("Bandai TAMA5 cartridges are not supported"), std::string::npos) << r.out;
}

TEST(KstxRun, DisassemblesFromAnAddress) {
    TempRomFile rom(TinyRom().Place(0x150, {0x3E, 0x12, 0xCB, 0x37, 0xC3, 0x50, 0x01}).Image());
    const Result r = RunRunner(Quoted(rom.Path()) + " --disasm 150:3");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0150: ld   a,$12\n0152: swap a\n0154: jp   $0150\n");
}

TEST(KstxRun, HelpDescribesEveryOption) {
    const Result r = RunRunner("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--frames N", "--serial", "--until-serial TEXT", "--screen-text", "--mooneye",
                               "--screenshot FILE", "--wav FILE", "--sound", "--disasm ADDR[:N]", "--press SCRIPT",
                               "--bench", "--mode MODE", "--warnings", "--sym FILE", "--break ADDR",
                               "--watch ADDR[-ADDR][:r|w|rw]", "--trace FILE", "--load-state FILE",
                               "--save-state FILE", "--help"})
        EXPECT_NE(r.out.find("\n  " + std::string(option)), std::string::npos) << option;
    EXPECT_NE(r.out.find("go up to 100000000"), std::string::npos) << "the frame limit";
}

TEST(KstxRun, MooneyeVerdictFromTheRegisters) {
    // LD B,b; LD C,c; LD D,d; LD E,e; LD H,h; LD L,l; LD B,B; JR -2
    auto program = [](uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t h, uint8_t l) {
        return TinyRom().Place(0x100, {0x06, b, 0x0E, c, 0x16, d, 0x1E, e, 0x26, h, 0x2E, l, 0x40, 0x18, 0xFE});
    };
    TempRomFile pass(program(3, 5, 8, 13, 21, 34).Image());
    Result r = RunRunner(Quoted(pass.Path()) + " --mooneye --frames 10");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "mooneye: pass\n");

    TempRomFile fail(program(0x42, 0x42, 0x42, 0x42, 0x42, 0x42).Image());
    r = RunRunner(Quoted(fail.Path()) + " --mooneye --frames 10");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "mooneye: fail\n");
}

// The verdict is the registers' at the ld b,b itself, whatever they hold when the
// block ends, and a program that never reaches an ld b,b fails.
TEST(KstxRun, MooneyeDecidesAtTheLdBB) {
    // The pass values, ld b,b, then LD B,$42 and a loop.
    TempRomFile passedThenChanged(TinyRom().Place(0x100, {0x06, 3, 0x0E, 5, 0x16, 8, 0x1E, 13, 0x26, 21, 0x2E, 34,
                                                          0x40, 0x06, 0x42, 0x18, 0xFE}).Image());
    Result r = RunRunner(Quoted(passedThenChanged.Path()) + " --mooneye --frames 10");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "mooneye: pass\n");

    // The pass values, and a loop with no ld b,b.
    TempRomFile neverThere(TinyRom().Place(0x100, {0x06, 3, 0x0E, 5, 0x16, 8, 0x1E, 13, 0x26, 21, 0x2E, 34,
                                                   0x18, 0xFE}).Image());
    r = RunRunner(Quoted(neverThere.Path()) + " --mooneye --frames 10");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("mooneye: fail\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("kstx-run: no ld b,b in 10 frames\n"), std::string::npos) << r.out;
}

// A cartridge with battery RAM whose program writes $5C to A000 and loops.
std::vector<uint8_t> RamWritingRom() {
    return TinyRom(0x03, 0x00, 0x02)
        .Place(0x100, {0x3E, 0x0A, 0xEA, 0x00, 0x00, 0x3E, 0x5C, 0xEA, 0x00, 0xA0, 0x18, 0xFE})
        .Image();
}

// A screenshot that cannot be written fails the run with one line; whatever was at
// the target stays as it was, and the battery save is written all the same.
TEST(KstxRun, ScreenshotThatCannotBeWrittenLeavesTheTargetAndStillSaves) {
    const struct {
        const char* name;
        std::function<void(const fs::path& target)> prepare;
        std::function<void(const fs::path& target)> check;
    } cases[] = {
        {"a folder",
         [](const fs::path& target) {
             fs::create_directories(target);
             WriteFileBytes((target / "keep.txt").string(), {'k'});
         },
         [](const fs::path& target) { EXPECT_EQ(ReadFileBytes((target / "keep.txt").string()), std::vector<uint8_t>{'k'}); }},
        {"in a missing folder", [](const fs::path&) {},
         [](const fs::path& target) { EXPECT_FALSE(fs::exists(target.parent_path())); }},
        {"a named pipe", [](const fs::path& target) { ASSERT_EQ(mkfifo(target.c_str(), 0600), 0); },
         [](const fs::path& target) { EXPECT_TRUE(fs::is_fifo(target)); }},
        // An existing picture, and a folder where the temporary file would go.
        {"an old picture",
         [](const fs::path& target) {
             WriteFileBytes(target.string(), {'o', 'l', 'd'});
             fs::create_directories(target.string() + ".tmp/x");
         },
         [](const fs::path& target) { EXPECT_EQ(ReadFileBytes(target.string()), (std::vector<uint8_t>{'o', 'l', 'd'})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempRomFile rom(RamWritingRom(), "game.gb");
        const fs::path folder = fs::path(rom.Path()).parent_path();
        const fs::path target = std::string(c.name) == "in a missing folder" ? folder / "none" / "shot.png"
                                                                              : folder / "shot.png";
        c.prepare(target);
        const Result r = RunRunner(Quoted(rom.Path()) + " --frames 5 --screenshot " + Quoted(target.string()));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out.rfind("kstx-run: " + target.string() + ": ", 0), 0u) << r.out;
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
        c.check(target);
        const std::vector<uint8_t> save = ReadFileBytes((folder / "game.sav").string());
        ASSERT_EQ(save.size(), 0x2000u) << "no battery save";
        EXPECT_EQ(save[0], 0x5C);
    }
}

TEST(KstxRun, ASaveThatCannotBeWrittenFailsTheRunWithTheCoresMessage) {
    TempRomFile rom(RamWritingRom(), "game.gb");
    const fs::path save = fs::path(rom.Path()).replace_extension(".sav");
    fs::create_symlink("gone/game.sav", save);  // into a folder that is not there
    const Result r = RunRunner(Quoted(rom.Path()) + " --frames 5");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "kstx-run: Could not write the battery save file \"" + save.string() +
                         "\" (No such file or directory)\n");
}

// A program that sends through the link port without end: the runner keeps a bounded
// tail of it. (Figures with the runner's time per frame are in the change's notes;
// speed is measured by benchmarks, never by a test.)
TEST(KstxRun, EndlessSerialOutputTakesBoundedMemory) {
    // ld a,'x' / ldh ($01),a / ld a,$81 / ldh ($02),a / jr -10: a byte every 52 clocks.
    TempRomFile rom(TinyRom().Place(0x100, {0x3E, 'x', 0xE0, 0x01, 0x3E, 0x81, 0xE0, 0x02, 0x18, 0xF6}).Image());
    auto peakKilobytes = [&](int frames) {
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            const std::string count = std::to_string(frames);
            execl(KSTX_RUN_PATH, "kstx-run", rom.Path().c_str(), "--frames", count.c_str(), "--until-serial",
                  "never sent", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
        return usage.ru_maxrss;
    };
    const long small = peakKilobytes(100);
    const long large = peakKilobytes(100000);  // about 140 MB sent
    EXPECT_LT(large - small, 10 * 1024) << small << " KiB after 100 frames, " << large << " KiB after 100,000";
}

TEST(KstxRun, SerialTextAndScreenTextOfATestProgram) {
    const std::string rom = std::string(KSTX_SHARED_DIR) + "/roms/blargg/cpu_instrs/individual/01-special.gb";
    if (!std::filesystem::exists(rom)) GTEST_SKIP() << "the shared test programs are not here: " << rom;
    Result r = RunRunner(Quoted(rom) + " --serial --until-serial Passed --frames 3000");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("01-special"), std::string::npos) << r.out;

    r = RunRunner(Quoted(rom) + " --frames 400 --screen-text");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nPassed\n"), std::string::npos) << r.out;

    r = RunRunner(Quoted(rom) + " --until-serial Nonsense --frames 30");
    EXPECT_EQ(r.status, 1);
}

TEST(KstxRun, ScriptedResetsStartTheGameAgain) {
    // Sends "R" through the link port, then loops: once for each start.
    TempRomFile rom(TinyRom().Place(0x100, {0x3E, 'R', 0xE0, 0x01, 0x3E, 0x81, 0xE0, 0x02, 0x18, 0xFE}).Image());
    Result r = RunRunner(Quoted(rom.Path()) + " --serial --frames 12 --press reset@5,a@6-7,reset@9");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "RRR\n");
    r = RunRunner(Quoted(rom.Path()) + " --serial --frames 12 --press reset@20");
    EXPECT_EQ(r.out, "R\n") << "a reset past the last frame never comes";
}

TEST(KstxRun, WarningsEndTheRunWithTheirMessage) {
    // Reads A000 with the cartridge RAM disabled, then loops.
    TempRomFile rom(TinyRom(0x03, 0, 2).Place(0x100, {0xFA, 0x00, 0xA0, 0x18, 0xFE}).Image());
    const Result r = RunRunner(Quoted(rom.Path()) + " --warnings --frames 10");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("An attempt was made to access a disabled RAM bank"), std::string::npos) << r.out;
}

// Each warning of the warnings dialog fires on its cause, and only on it.
TEST(KstxRun, EveryWarningFiresOnItsCause) {
    struct Case {
        const char* name;
        std::vector<uint8_t> cause;  // at 0100, ending in a loop
        std::vector<uint8_t> harmless;
        const char* message;
    };
    const Case cases[] = {
        {"stack in ROM", {0x31, 0x00, 0x30, 0xF5, 0x18, 0xFE},  // ld sp,$3000; push af
         {0x31, 0x00, 0xD0, 0xF5, 0x18, 0xFE}, "A value was pushed onto a stack in ROM"},
        {"HALT with interrupts off", {0xF3, 0x76, 0x3C, 0x18, 0xFE},  // di; halt; inc a
         {0xF3, 0x76, 0x00, 0x18, 0xFE}, "The HALT instruction was executed with interrupts disabled"},
        {"STOP without a speed switch", {0x10, 0x00, 0x18, 0xFE},
         {0x3E, 0x01, 0xE0, 0x4D, 0x10, 0x00, 0x18, 0xFE}, "The STOP instruction was executed without"},
        // ld hl,$FE00; then inc hl / dec hl until one falls in an OAM search
        {"OAM bug", {0x21, 0x00, 0xFE, 0x23, 0x2B, 0x18, 0xFC},
         {0x21, 0x00, 0xC0, 0x23, 0x2B, 0x18, 0xFC}, "may trigger the OAM memory bug"},
        // wait for line 1, then a general-purpose video RAM DMA; harmless: line 145
        {"GDMA outside VBlank", {0xF0, 0x44, 0xFE, 0x01, 0x20, 0xFA, 0xAF, 0xE0, 0x55, 0x18, 0xFE},
         {0xF0, 0x44, 0xFE, 0x91, 0x20, 0xFA, 0xAF, 0xE0, 0x55, 0x18, 0xFE}, "GDMA was enabled outside of VBlank"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempRomFile cause(TinyRom().Place(0x100, c.cause).Image());
        Result r = RunRunner(Quoted(cause.Path()) + " --warnings --frames 10");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        TempRomFile harmless(TinyRom().Place(0x100, c.harmless).Image());
        r = RunRunner(Quoted(harmless.Path()) + " --warnings --frames 10");
        EXPECT_EQ(r.status, 0) << r.out;
    }
}

// Scripted debugging: a stop prints one line with its reason and the registers and
// ends the run with status 3; addresses may be labels of the symbols.
class KstxRunDebugging : public ::testing::Test {
protected:
    // 0150: ld a,$01 / ld ($2000),a / ld ($c010),a / inc b / jr $0150, entered from 0100.
    TempRomFile rom_{TinyRom()
                         .Place(0x100, {0xC3, 0x50, 0x01})
                         .Place(0x150, {0x3E, 0x01, 0xEA, 0x00, 0x20, 0xEA, 0x10, 0xC0, 0x04, 0x18, 0xF5})
                         .Image(),
                     "game.gb"};
    std::string Rom() const { return Quoted(rom_.Path()); }
    std::string Beside(const std::string& name) const {
        return (fs::path(rom_.Path()).parent_path() / name).string();
    }
    void WriteText(const std::string& path, const std::string& text) const {
        WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    }
};

TEST_F(KstxRunDebugging, AStopPrintsItsReasonAndTheRegisters) {
    struct StopCase {
        std::string arguments;
        std::string reason;
        std::string pc;
    };
    const StopCase cases[] = {
        {" --break 0158", "breakpoint at 0158, hit 1", "0158"},
        {" --watch 0000-7FFF:w", "write of $01 to 2000 (instruction at 0152)", "0155"},
        {" --watch C010:r --watch C010:w", "write of $01 to C010 (instruction at 0155)", "0158"},
    };
    // Each '#' of the line stands for one hexadecimal digit of a register.
    const auto matches = [](const std::string& text, const std::string& pattern) {
        return text.size() == pattern.size() &&
               std::equal(text.begin(), text.end(), pattern.begin(), [](char t, char p) {
                   return p == '#' ? (t >= '0' && t <= '9') || (t >= 'A' && t <= 'F') : t == p;
               });
    };
    for (const StopCase& c : cases) {
        const Result r = RunRunner(Rom() + c.arguments + " --frames 10");
        EXPECT_EQ(r.status, 3) << c.arguments;
        const std::string line =
            "stopped: " + c.reason + "; AF=01## BC=#### DE=#### HL=#### SP=FFFE PC=" + c.pc + "\n";
        EXPECT_TRUE(matches(r.out, line)) << c.arguments << ": " << r.out;
    }
    const Result none = RunRunner(Rom() + " --watch C011:w --frames 10");
    EXPECT_EQ(none.status, 0) << none.out;
    EXPECT_EQ(none.out, "");
}

TEST_F(KstxRunDebugging, LabelsFromTheSymbolFileBesideTheRomOrNamed) {
    WriteText(Beside("game.sym"), "00:0150 main\n00:0158 bump\n00:c010 counter\n");
    Result r = RunRunner(Rom() + " --disasm main:3");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "main:\n0150: ld   a,$01\n0152: ld   ($2000),a\n0155: ld   (counter),a\n");
    r = RunRunner(Rom() + " --break bump --frames 10");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out.rfind("stopped: breakpoint at 0158, hit 1; ", 0), 0u) << r.out;
    r = RunRunner(Rom() + " --watch counter:w --frames 10");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out.rfind("stopped: write of $01 to C010", 0), 0u) << r.out;

    // --sym names another file, which replaces the one beside the ROM; its bad lines are
    // told on standard error and the rest is used.
    const std::string other = Beside("other.sym");
    WriteText(other, "00:0156 elsewhere\nnot a symbol\n");
    r = RunRunner(Rom() + " --sym " + Quoted(other) + " --disasm 0155:2");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "kstx-run: " + other + ": 1 line left out; line 2: expected BB:AAAA name (bank and address in "
              "hexadecimal), as in 01:4000 Main\n0155: ld   ($c010),a\n0158: inc  b\n");
    r = RunRunner(Rom() + " --sym " + Quoted(other) + " --break main");
    EXPECT_EQ(r.status, 2) << "main is gone with game.sym";
}

TEST_F(KstxRunDebugging, TraceHoldsEveryInstructionUpToTheStop) {
    const std::string trace = Beside("trace.log");
    const Result r = RunRunner(Rom() + " --trace " + Quoted(trace) + " --break 0158 --frames 10");
    EXPECT_EQ(r.status, 3) << r.out;
    const std::vector<uint8_t> bytes = ReadFileBytes(trace);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.rfind("00:0100  C3 50 01  jp   $0150", 0), 0u) << text;
    EXPECT_NE(text.find("\n00:0155  EA 10 C0  ld   ($c010),a"), std::string::npos);
    const std::string last = "00:0158  04        inc  b";
    ASSERT_GE(text.size(), 100u);
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1, last.size()), last)
        << "the last line is the instruction the run stopped at";

    // A trace that cannot be written fails the run and leaves what was there.
    fs::create_directory(Beside("folder.log"));
    const Result refused = RunRunner(Rom() + " --trace " + Quoted(Beside("folder.log")) + " --frames 2");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.out.find("cannot write"), std::string::npos) << refused.out;
    EXPECT_TRUE(fs::is_directory(Beside("folder.log")));
}

#ifdef KSTX_DEMO_ROM
TEST(KstxRunDemo, WatchingLcdcStopsAtTheWriteAndMainIsLabelled) {
    if (!fs::exists(KSTX_DEMO_ROM)) GTEST_SKIP() << "the demo cartridge was not built";
    // A copy, with its symbol file: the demo keeps a battery save beside it.
    TempRomFile rom(ReadFileBytes(KSTX_DEMO_ROM), "demo.gbc");
    const std::string sym = (fs::path(KSTX_DEMO_ROM).parent_path() / "demo.sym").string();
    ASSERT_TRUE(fs::exists(sym)) << "the demo's build writes demo.sym";
    fs::copy_file(sym, fs::path(rom.Path()).parent_path() / "demo.sym");

    Result r = RunRunner(Quoted(rom.Path()) + " --watch FF40:w");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out.rfind("stopped: write of $", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(" to FF40 (instruction at "), std::string::npos) << r.out;

    r = RunRunner(Quoted(rom.Path()) + " --disasm main:2");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("main:\n", 0), 0u) << r.out;
}
#endif

}  // namespace
}  // namespace kstx::test
