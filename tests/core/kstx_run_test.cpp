// The headless runner as a user scripts it: argument errors, disassembly, the
// test-program verdicts, the screen text and scripted resets.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tiny_rom.h"

namespace kstx::test {
namespace {

struct Result {
    int status;
    std::string out;
};

// Runs kstx-run with `arguments`, standard error folded into the output.
Result RunRunner(const std::string& arguments) {
    const std::string command = std::string("'") + KSTX_RUN_PATH + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    Result result{-1, ""};
    if (!pipe) return result;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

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

}  // namespace
}  // namespace kstx::test
