// The debugger's log on tiny ROMs: the trace line of each instruction, the size cap,
// the logged ranges, and the link port's bytes sent and received.
#include "tracelog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "memory.h"
#include "stopped_rom.h"
#include "symbols.h"

namespace kstx {
namespace {

class TraceLogTest : public test::StoppedRomTest {
protected:
    void TearDown() override {
        CloseLog();
        StoppedRomTest::TearDown();
    }

    std::string LogText() {
        FlushLog();
        const std::vector<uint8_t> bytes = test::ReadFileBytes(path_);
        return std::string(bytes.begin(), bytes.end());
    }

    static void ZeroRegisters() {
        Cpu.A = 0;
        Cpu.Flags = 0;
        Cpu.NFlag = 0;
        Cpu.BC = Cpu.DE = Cpu.HL = 0;
        Cpu.SP = 0xFFFE;
    }

    test::TempFolder folder_;
    std::string path_ = (folder_.Path() / "trace.log").string();
};

TEST_F(TraceLogTest, OneLinePerInstructionWithBankBytesTextAndRegisters) {
    // ld a,$12 / ld ($c000),a / inc b / jr $
    LoadAndStopAtMain({0x3E, 0x12, 0xEA, 0x00, 0xC0, 0x04, 0x18, 0xFE});
    std::vector<SymbolProblem> problems;
    int count = 0;
    SetGameSymbols(SymbolTable::Parse("00:c000 buffer\n", problems, count));
    ZeroRegisters();
    ASSERT_EQ(OpenLog(path_, true), "");
    SetTraceEnabled(true);  // the instruction at the PC is the first line
    for (int i = 0; i < 3; ++i) StepCommand();
    EXPECT_EQ(LogText(),
              "00:0150  3E 12     ld   a,$12                AF=0000 BC=0000 DE=0000 HL=0000 SP=FFFE\n"
              "00:0152  EA 00 C0  ld   (buffer),a           AF=1200 BC=0000 DE=0000 HL=0000 SP=FFFE\n"
              "00:0155  04        inc  b                    AF=1200 BC=0000 DE=0000 HL=0000 SP=FFFE\n"
              "00:0156  18 FE     jr   $0156                AF=1200 BC=0100 DE=0000 HL=0000 SP=FFFE\n");
}

TEST_F(TraceLogTest, TheCapEndsTheLogWithANoteUntilCleared) {
    LoadAndStopAtMain({0x04, 0x18, 0xFD});  // inc b / jr: for ever
    constexpr uint64_t kCap = 1000;
    ASSERT_EQ(OpenLog(path_, true, kCap), "");
    SetTraceEnabled(true);
    RunCommand();
    KSTX_Run();
    const std::string full = LogText();
    EXPECT_TRUE(LogFull());
    EXPECT_LE(full.size(), kCap);
    EXPECT_GT(full.size(), kCap - 100) << "filled up to the cap";
    const std::string note = "; the log reached its size limit of 1000 bytes: logging stopped\n";
    ASSERT_GE(full.size(), note.size());
    EXPECT_EQ(full.substr(full.size() - note.size()), note);
    EXPECT_EQ(full.find("00:0150  04        inc  b"), 0u);

    // Reopened, the cap counts what the file holds: still full.
    ASSERT_EQ(OpenLog(path_, false, kCap), "");
    EXPECT_TRUE(LogFull());
    KSTX_Run();
    EXPECT_EQ(LogText(), full);

    ASSERT_EQ(ClearLog(), "");
    EXPECT_FALSE(LogFull());
    EXPECT_EQ(LogText(), "");
    KSTX_Run();
    EXPECT_FALSE(LogText().empty()) << "logging goes on after a clear";
}

TEST_F(TraceLogTest, OnlyTheLoggedRangesAreTraced) {
    // 0150: inc b / 0151: inc c / 0152: jr $0150
    LoadAndStopAtMain({0x04, 0x0C, 0x18, 0xFC});
    SetLoggedRanges({{0x0151, 0x0151}});
    ASSERT_EQ(OpenLog(path_, true), "");
    SetTraceEnabled(true);
    for (int i = 0; i < 6; ++i) StepCommand();
    const std::string text = LogText();
    size_t lines = 0;
    for (size_t at = 0; (at = text.find("00:0151  0C        inc  c", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 2u);
    EXPECT_EQ(text.find("00:0150"), std::string::npos);
    EXPECT_EQ(text.find("00:0152"), std::string::npos);
}

TEST_F(TraceLogTest, LinkPortBytesSentAndReceived) {
    // ld a,$41 / ldh ($01),a / ld a,$81 / ldh ($02),a / jr $: one transfer on the
    // internal clock, with nothing connected.
    LoadAndStopAtMain({0x3E, 0x41, 0xE0, 0x01, 0x3E, 0x81, 0xE0, 0x02, 0x18, 0xFE});
    ASSERT_EQ(OpenLog(path_, true), "");
    SetLinkSendLogged(true);
    SetLinkReceiveLogged(true);
    for (int i = 0; i < 4; ++i) StepCommand();
    EXPECT_EQ(LogText(), "; link send $41\n");
    RunCommand();
    KSTX_Run();  // the eight bits take about a millisecond
    EXPECT_EQ(LogText(), "; link send $41\n; link receive $FF\n");
    SetLinkSendLogged(false);
    SetLinkReceiveLogged(false);
    EXPECT_EQ(Machine.WriteByteHook, &WriteChecked) << "no hooks without a reason";
}

TEST(LoggedRangesTest, ReadsRangesAddressesAndLabels) {
    std::vector<SymbolProblem> problems;
    int count = 0;
    SetGameSymbols(SymbolTable::Parse("00:0200 init\n00:0210 init_end\n", problems, count));
    std::vector<AddressRange> ranges;
    std::string error;
    ASSERT_TRUE(ParseAddressRanges("0150-01ff, C000\ninit-init_end  $FF80", ranges, error)) << error;
    ASSERT_EQ(ranges.size(), 4u);
    EXPECT_EQ(ranges[0].first, 0x0150);
    EXPECT_EQ(ranges[0].last, 0x01FF);
    EXPECT_EQ(ranges[1].first, 0xC000);
    EXPECT_EQ(ranges[1].last, 0xC000);
    EXPECT_EQ(ranges[2].first, 0x0200);
    EXPECT_EQ(ranges[2].last, 0x0210);
    EXPECT_EQ(AddressRangesText(ranges), "0150-01FF\nC000\n0200-0210\nFF80\n");
    EXPECT_TRUE(ParseAddressRanges(" \n ", ranges, error));
    EXPECT_TRUE(ranges.empty());

    const std::pair<const char*, const char*> bad[] = {
        {"0150-", "'0150-' is not an address or a range (hexadecimal numbers or labels)"},
        {"nowhere", "'nowhere' is not an address or a range (hexadecimal numbers or labels)"},
        {"10000", "'10000' is not an address or a range (hexadecimal numbers or labels)"},
        {"0200-0100", "'0200-0100': the range ends before it starts"},
    };
    for (const auto& [text, message] : bad) {
        ranges = {{1, 2}};
        EXPECT_FALSE(ParseAddressRanges(text, ranges, error)) << text;
        EXPECT_EQ(error, message);
        EXPECT_EQ(ranges.size(), 1u) << "left as it was";
    }
    SetGameSymbols({});
}

}  // namespace
}  // namespace kstx
