// Data breakpoints on tiny ROMs: the processor's reads and writes of watched addresses
// stop the machine after the accessing instruction, with the access named; the
// debugger's own reads never do, and with nothing watched the memory map is as it was.
#include "databreak.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disasm.h"
#include "memory.h"
#include "memsearch.h"
#include "stopped_rom.h"
#include "warnings.h"

namespace kstx {
namespace {

using DataBreakTest = test::StoppedRomTest;

DataBreakpoint Watch(uint16_t first, uint16_t last, AccessKind kind, ValueTest test = ValueTest::Any,
                     uint8_t value = 0) {
    DataBreakpoint b;
    b.first = first;
    b.last = last;
    b.kind = kind;
    b.test = test;
    b.value = value;
    return b;
}

// ld a,$42 / ld ($c010),a / ld a,($c010) / ld ($c100),a / jr $
const std::vector<uint8_t> kWriteThenRead = {0x3E, 0x42, 0xEA, 0x10, 0xC0, 0xFA,
                                             0x10, 0xC0, 0xEA, 0x00, 0xC1, 0x18, 0xFE};

struct WatchCase {
    const char* name;
    DataBreakpoint watch;
    uint16_t stopPC;    // 0: no stop
    const char* reason;
};

TEST_F(DataBreakTest, StopsAfterTheAccessingInstruction) {
    const WatchCase cases[] = {
        {"write", Watch(0xC010, 0xC010, AccessKind::Write), 0x0155,
         "write of $42 to C010 (instruction at 0152)"},
        {"read", Watch(0xC010, 0xC010, AccessKind::Read), 0x0158,
         "read of $42 from C010 (instruction at 0155)"},
        {"access stops at the first", Watch(0xC010, 0xC010, AccessKind::Access), 0x0155,
         "write of $42 to C010 (instruction at 0152)"},
        {"range, its first byte", Watch(0xC100, 0xC1FF, AccessKind::Write), 0x015B,
         "write of $42 to C100 (instruction at 0158)"},
        {"range around the address", Watch(0xC00F, 0xC011, AccessKind::Read), 0x0158,
         "read of $42 from C010 (instruction at 0155)"},
        {"value that matches", Watch(0xC000, 0xCFFF, AccessKind::Write, ValueTest::Equal, 0x42), 0x0155,
         "write of $42 to C010 (instruction at 0152)"},
        {"value that never comes", Watch(0xC000, 0xCFFF, AccessKind::Write, ValueTest::Greater, 0x42), 0,
         ""},
        {"next to the range", Watch(0xC011, 0xC0FF, AccessKind::Access), 0, ""},
        {"write watch, only reads", Watch(0xC010, 0xC010, AccessKind::Write, ValueTest::NotEqual, 0x42), 0,
         ""},
    };
    for (const WatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadAndStopAtMain(kWriteThenRead);
        ASSERT_TRUE(AddDataBreakpoint(c.watch));
        RunCommand();
        if (c.stopPC == 0) {
            EXPECT_FALSE(RunUntilStopped(2));
            EXPECT_EQ(DataBreakpoints()[0].hits, 0u);
        } else {
            ASSERT_TRUE(RunUntilStopped(1));
            ExpectStoppedAt(c.stopPC);
            EXPECT_EQ(StopReason(), c.reason);
            EXPECT_EQ(DataBreakpoints()[0].hits, 1u);
        }
        KSTX_CloseROM();
    }
}

TEST_F(DataBreakTest, ValueTestsCompareTheByteWritten) {
    // xor a / loop: ld ($c010),a / inc a / jr loop
    const std::vector<uint8_t> counter = {0xAF, 0xEA, 0x10, 0xC0, 0x3C, 0x18, 0xFA};
    struct ValueCase {
        ValueTest test;
        uint8_t value;
        uint8_t firstStop;
    };
    const ValueCase cases[] = {
        {ValueTest::Equal, 0x05, 0x05},     {ValueTest::NotEqual, 0x00, 0x01},
        {ValueTest::Less, 0x01, 0x00},      {ValueTest::LessEqual, 0x00, 0x00},
        {ValueTest::Greater, 0xFD, 0xFE},   {ValueTest::GreaterEqual, 0x80, 0x80},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(ValueTestSymbol(c.test));
        LoadAndStopAtMain(counter);
        ASSERT_TRUE(AddDataBreakpoint(Watch(0xC010, 0xC010, AccessKind::Write, c.test, c.value)));
        RunCommand();
        ASSERT_TRUE(RunUntilStopped(2));
        ExpectStoppedAt(0x0154);  // after the write, before the inc
        EXPECT_EQ(Cpu.A, c.firstStop);
        KSTX_CloseROM();
    }
}

TEST_F(DataBreakTest, DebuggerReadsNeverStop) {
    LoadAndStopAtMain({0x18, 0xFE});  // jr $: touches no data
    ASSERT_TRUE(AddDataBreakpoint(Watch(0x0000, 0xFFFF, AccessKind::Read)));
    std::string text;
    for (uint16_t a : {0xC010, 0x4000, 0xFF44, 0x8000}) {
        DebugRead(a);
        Disassemble(a, text);
    }
    MemoryRowAt(0xC000, 0);
    SearchMemory(SearchKind::Byte, "42", 0xC000);
    // The debugger's edits of memory are no processor access either.
    WritePlain(0xC010, 0x42);
    RunCommand();
    // The only reads are the jump's own opcode and offset fetches.
    ASSERT_TRUE(RunUntilStopped(1));
    EXPECT_EQ(StopReason(), "read of $18 from 0150 (instruction at 0150)");
    ClearAllBreakpoints();
    ASSERT_TRUE(AddDataBreakpoint(Watch(0xC000, 0xCFFF, AccessKind::Access)));
    DebugRead(0xC010);
    MemoryRowAt(0xC000, 0);
    WritePlain(0xC011, 0x01);
    RunCommand();
    EXPECT_FALSE(RunUntilStopped(2));
}

TEST_F(DataBreakTest, WatchesEveryRegionTheProcessorReaches) {
    struct RegionCase {
        const char* name;
        std::vector<uint8_t> code;  // ends with jr $
        uint16_t address;
        AccessKind kind;
        const char* reason;
    };
    const RegionCase cases[] = {
        {"ROM write (a bank switch)", {0x3E, 0x01, 0xEA, 0x00, 0x20, 0x18, 0xFE}, 0x2000,
         AccessKind::Write, "write of $01 to 2000 (instruction at 0152)"},
        {"video RAM", {0x3E, 0x07, 0xEA, 0x00, 0x80, 0x18, 0xFE}, 0x8000, AccessKind::Write,
         "write of $07 to 8000 (instruction at 0152)"},
        // PUSH writes the high byte first, at SP - 1.
        {"the stack", {0x31, 0x00, 0xD0, 0x01, 0x34, 0x12, 0xC5, 0x18, 0xFE}, 0xCFFE, AccessKind::Write,
         "write of $12 to CFFF (instruction at 0156)"},
        {"a register", {0xF0, 0x44, 0x18, 0xFE}, 0xFF44, AccessKind::Read, nullptr},
        {"high RAM", {0x3E, 0x09, 0xE0, 0x80, 0x18, 0xFE}, 0xFF80, AccessKind::Write,
         "write of $09 to FF80 (instruction at 0152)"},
        {"the code itself", {0x00, 0x00, 0x18, 0xFE}, 0x0151, AccessKind::Read,
         "read of $00 from 0151 (instruction at 0151)"},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadAndStopAtMain(c.code);
        ASSERT_TRUE(AddDataBreakpoint(Watch(c.address, static_cast<uint16_t>(c.address + 1), c.kind)));
        RunCommand();
        ASSERT_TRUE(RunUntilStopped(1));
        if (c.reason) {
            EXPECT_EQ(StopReason(), c.reason);
        } else {
            EXPECT_EQ(StopReason().rfind("read of $", 0), 0u) << StopReason();
        }
        KSTX_CloseROM();
    }
}

TEST_F(DataBreakTest, WatchedBankedPageFollowsBankSwitches) {
    constexpr uint8_t kMbc1 = 0x01, kRom64K = 0x01;
    // ld a,2 / ld ($2000),a / ld a,($4000) / jr $
    LoadAndStopAtMain({0x3E, 0x02, 0xEA, 0x00, 0x20, 0xFA, 0x00, 0x40, 0x18, 0xFE}, {}, kMbc1, kRom64K);
    Mem.RomImage[2 * 0x4000] = 0x77;  // the first byte of bank 2
    ASSERT_TRUE(AddDataBreakpoint(Watch(0x4000, 0x4000, AccessKind::Read)));
    EXPECT_NE(Machine.ReadByteHook, &ReadChecked) << "the watching hooks stand in front";
    RunCommand();
    ASSERT_TRUE(RunUntilStopped(1));
    EXPECT_EQ(StopReason(), "read of $77 from 4000 (instruction at 0155)");
    EXPECT_EQ(Cpu.A, 0x77);
    // Stopped, the page table is whole and shows the bank the game chose.
    EXPECT_EQ(Mem.PageTable[4], Mem.RomImage.data() + 2 * 0x4000);
    EXPECT_EQ(DebugRead(0x4000), 0x77);

    // Removing the last watch gives back the access mode's own hooks.
    RemoveDataBreakpoint(0);
    EXPECT_EQ(Machine.ReadByteHook, &ReadChecked);
    EXPECT_EQ(Machine.WriteByteHook, &WriteChecked);
    KSTX_SetMode(1);
    ASSERT_TRUE(AddDataBreakpoint(Watch(0x4000, 0x4000, AccessKind::Read)));
    KSTX_SetMode(1);  // a mode change keeps the watch in front
    EXPECT_NE(Machine.ReadByteHook, &ReadPlain);
    SetDataBreakpointEnabled(0, false);
    EXPECT_EQ(Machine.ReadByteHook, &ReadPlain);
    EXPECT_FALSE(DataBreakpointsArmed());
    KSTX_SetMode(0);
}

TEST_F(DataBreakTest, StepStopsWithTheAccessToo) {
    LoadAndStopAtMain(kWriteThenRead);
    ASSERT_TRUE(AddDataBreakpoint(Watch(0xC010, 0xC010, AccessKind::Write)));
    StepCommand();
    EXPECT_TRUE(StopReason().empty());
    StepCommand();
    ExpectStoppedAt(0x0155);
    EXPECT_EQ(StopReason(), "write of $42 to C010 (instruction at 0152)");
    StepCommand();
    EXPECT_TRUE(StopReason().empty()) << "the next step is an ordinary one";
}

TEST_F(DataBreakTest, AnAccessCutShortByAWarningStopsNothingLater) {
    constexpr uint8_t kMbc1Ram = 0x02;
    // ld a,($a000) with the cartridge RAM disabled / inc b / jr $-1
    LoadAndStopAtMain({0xFA, 0x00, 0xA0, 0x04, 0x18, 0xFD}, {}, kMbc1Ram);
    int32_t ticks[kWarningCount] = {};
    ticks[kWarnDisabledRam] = 1;
    ApplyWarningChecks(ticks);
    ASSERT_TRUE(AddDataBreakpoint(Watch(0xA000, 0xA000, AccessKind::Read)));
    RunCommand();
    ASSERT_TRUE(RunUntilStopped(1));
    EXPECT_EQ(StopReason(), "debug warning: Attempt to access disabled RAM bank");
    RunCommand();
    EXPECT_FALSE(RunUntilStopped(1)) << "the read was before the warning's stop";
}

TEST_F(DataBreakTest, ListLimitsAndTexts) {
    ClearAllBreakpoints();
    EXPECT_FALSE(AddDataBreakpoint(Watch(0xC010, 0xC00F, AccessKind::Read))) << "a range that ends first";
    for (size_t i = 0; i < kMaxDataBreakpoints; ++i)
        ASSERT_TRUE(AddDataBreakpoint(Watch(static_cast<uint16_t>(i), static_cast<uint16_t>(i), AccessKind::Read)));
    EXPECT_FALSE(AddDataBreakpoint(Watch(0xC000, 0xC000, AccessKind::Read)));
    ClearAllBreakpoints();
    EXPECT_TRUE(DataBreakpoints().empty());
    EXPECT_EQ(DataBreakpointText(Watch(0xFF40, 0xFF40, AccessKind::Write)), "FF40 write");
    EXPECT_EQ(DataBreakpointText(Watch(0xC000, 0xC0FF, AccessKind::Access, ValueTest::GreaterEqual, 0x2A)),
              "C000-C0FF access >= $2A");
}

}  // namespace
}  // namespace kstx
