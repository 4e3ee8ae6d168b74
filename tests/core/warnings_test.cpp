// Debug warnings end to end on tiny ROMs: the rule broken by the game (or by a
// debugger edit) stops the machine in the debugger, and the next KSTX_Run shows
// one message box with the warning's text.
#include "warnings.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "memory.h"
#include "tiny_rom.h"

namespace kstx {
namespace {

using test::TinyRom;

constexpr uint8_t kMbc1 = 0x01;
constexpr uint8_t kMbc1WithRam = 0x02;
constexpr uint8_t kRom64KiB = 0x01;
constexpr uint8_t kRam8KiB = 0x02;

class WarningsTest : public test::TinyRomTest {
protected:
    // Ticks exactly `indices` as the dialog's OK would.
    static void EnableOnly(std::initializer_list<int> indices) {
        int32_t ticks[kWarningCount] = {};
        for (int index : indices) ticks[index] = 1;
        ApplyWarningChecks(ticks);
    }

    // Loads `code` at 0150, entered from 0100 by jp $0150.
    void LoadProgram(const std::vector<uint8_t>& code, uint8_t cartType = 0x00,
                     uint8_t romSizeCode = 0x00, uint8_t ramSizeCode = 0x00) {
        TinyRom rom(cartType, romSizeCode, ramSizeCode);
        rom.Place(0x0100, {0xC3, 0x50, 0x01}).Place(0x0150, code);
        Load(rom);
    }

    void ExpectStoppedWithMessage(int index, uint16_t pc) {
        EXPECT_EQ(kstx::Run.Running, 0);
        EXPECT_EQ(kstx::Run.Debugging, 1);
        EXPECT_EQ(Cpu.PC, pc);
        EXPECT_TRUE(host.visible);
        ASSERT_EQ(host.messages.size(), 1u);
        const test::RecordedMessage& box = host.messages[0];
        EXPECT_EQ(box.text, WarningMessageText(index));
        EXPECT_EQ(box.caption, "Debug Warning");
        EXPECT_EQ(box.icon, MsgIcon::Warning);
        EXPECT_EQ(box.owner, MsgOwner::DebuggerWindow);
        EXPECT_EQ(Machine.PendingWarning, -1);
    }

    void ExpectStillRunning() {
        EXPECT_EQ(kstx::Run.Running, 1);
        EXPECT_EQ(kstx::Run.Debugging, 0);
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(host.shows, 0);
    }
};

TEST_F(WarningsTest, DisabledRamReadIsCaughtByTheWarningsEnabled) {
    struct Case {
        const char* name;
        std::initializer_list<int> enabled;
        int expected;  // -1: the machine runs on
    };
    const Case cases[] = {
        {"invalid location alone", {kWarnInvalidAddress}, kWarnInvalidAddress},
        {"disabled RAM alone", {kWarnDisabledRam}, kWarnDisabledRam},
        {"both: the more precise one", {kWarnDisabledRam, kWarnInvalidAddress}, kWarnDisabledRam},
        {"unrelated warning only", {kWarnBankOutOfRange}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ld a,($a000) / inc b / jr $, with the cartridge RAM present but never enabled.
        LoadProgram({0xFA, 0x00, 0xA0, 0x04, 0x18, 0xFE}, kMbc1WithRam, 0x00, kRam8KiB);
        EnableOnly(c.enabled);
        Cpu.A = 0xFF;
        KSTX_Run();
        EXPECT_EQ(Cpu.A, 0);  // the read completes with 0 either way
        if (c.expected < 0) {
            ExpectStillRunning();
        } else {
            ExpectStoppedWithMessage(c.expected, 0x0153);
            EXPECT_EQ(kstx::Run.DebugCursor, 0x0153);
            EXPECT_EQ(Cpu.BC >> 8, 0);  // stopped before the next instruction
        }
        KSTX_CloseROM();
    }
}

TEST_F(WarningsTest, DmaStartedOutsideHighMemoryStops) {
    // ld a,$c0 / ldh ($46),a / jr $
    const std::vector<uint8_t> startDma = {0x3E, 0xC0, 0xE0, 0x46, 0x18, 0xFE};
    for (uint16_t at : {0xC000, 0xFF80}) {
        SCOPED_TRACE(at);
        LoadProgram({0x18, 0xFE});
        EnableOnly({kWarnDmaOutsideHram});
        for (size_t i = 0; i < startDma.size(); ++i) ProcessorWrite(static_cast<uint16_t>(at + i), startDma[i]);
        Cpu.PC = at;
        KSTX_Run();
        if (at < 0xFF80) {
            ExpectStoppedWithMessage(kWarnDmaOutsideHram, at + 4);
            EXPECT_EQ(host.messages[0].text, "DMA was enabled from code outside of the high memory area");
        } else {
            ExpectStillRunning();
            EXPECT_EQ(Cpu.PC, at + 4);
        }
        KSTX_CloseROM();
    }
}

TEST_F(WarningsTest, GameSelectingMissingRomBankWarnsOnceAndGetsItsWrap) {
    // ld a,5 / ld ($2000),a / jr $ on a 64 KiB cartridge: banks 0-3.
    TinyRom rom(kMbc1, kRom64KiB);
    rom.Place(0x0100, {0xC3, 0x50, 0x01}).Place(0x0150, {0x3E, 0x05, 0xEA, 0x00, 0x20, 0x18, 0xFE});
    for (uint8_t bank = 1; bank < 4; ++bank) rom.Place(bank * 0x4000u, {static_cast<uint8_t>(0xB0 + bank)});
    Load(rom);
    EnableOnly({kWarnBankOutOfRange});
    KSTX_Run();
    ExpectStoppedWithMessage(kWarnBankOutOfRange, 0x0155);
    EXPECT_EQ(host.shows, 1);  // one reduction step, one stop
    EXPECT_EQ(Mem.RomBank, 1);
    EXPECT_EQ(DebugRead(0x4000), 0xB1);
}

TEST_F(WarningsTest, BankTypedInDebuggerWarnsPerStepAndReportsOnceAtNextRun) {
    LoadProgram({0x18, 0xFE}, kMbc1, kRom64KiB);
    KSTX_EnterDebug();
    EnableOnly({kWarnBankOutOfRange});
    host.ClearRecords();

    Mem.RomBank = 9;  // the debugger's bank edit
    SelectRomBank();
    EXPECT_EQ(host.shows, 2);  // 9 -> 5 -> 1
    EXPECT_EQ(Mem.RomBank, 1);
    EXPECT_EQ(Machine.PendingWarning, kWarnBankOutOfRange);
    EXPECT_TRUE(host.messages.empty());  // reported by the front end's next run

    const uint16_t pc = Cpu.PC;
    KSTX_Run();
    ExpectStoppedWithMessage(kWarnBankOutOfRange, pc);
}

TEST_F(WarningsTest, WarningDialogOkTakesTicksCancelKeepsThem) {
    LoadProgram({0x18, 0xFE});
    std::vector<int32_t> ticks(kWarningCount, 0);
    ticks[kWarnInvalidAddress] = 1;
    ticks[kWarnBankOutOfRange] = 1;
    host.dialogTicks = ticks;
    EXPECT_EQ(KSTX_DebugWarnDlg(), 1);
    EXPECT_EQ(host.runningSeenByDialog, 0);  // the machine is held while the dialog is up
    EXPECT_EQ(kstx::Run.Running, 1);         // and runs again afterwards
    for (int i = 0; i < kWarningCount; ++i) EXPECT_EQ(HostRec.WarningEnabled[i], ticks[i]) << i;

    host.dialogTicks.reset();  // Cancel, whatever was ticked
    EXPECT_EQ(KSTX_DebugWarnDlg(), 1);
    for (int i = 0; i < kWarningCount; ++i) EXPECT_EQ(HostRec.WarningEnabled[i], ticks[i]) << i;

    host.dialogTicks = std::vector<int32_t>(kWarningCount, 0);
    EXPECT_EQ(KSTX_DebugWarnDlg(), 0);
    EXPECT_EQ(HostRec.AnyWarningEnabled, 0);
}

}  // namespace
}  // namespace kstx
