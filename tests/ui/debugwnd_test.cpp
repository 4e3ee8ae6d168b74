// The debugger window on a tiny cartridge: register labels, label edits through the
// new-value dialog, the code list's listing, scrolling, marking and colours, the stack,
// breakpoints and the window's run-control wiring.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <string>

#include "debugger/ui/gotodlg.h"
#include "debugger/ui/mapview.h"
#include "debugger/ui/memorypanel.h"
#include "debugger/ui/newvaluedlg.h"
#include "debugger/ui/palview.h"
#include "debugger/ui/spriteview.h"
#include "debugger/ui/tileview.h"
#include "disasm.h"
#include "memory.h"
#include "modal_helper.h"
#include "qthost_fixture.h"
#include "conventions.h"
#include "runcontrol.h"

namespace kstx {
namespace {

constexpr uint8_t kMbc1 = 0x01;
constexpr uint8_t kMbc1Ram = 0x02;
constexpr uint8_t kRom64K = 0x01;  // four 16 KiB banks
constexpr uint8_t kRam32K = 0x03;  // four 8 KiB banks

class DebugWndTest : public test::QtHostTest {
protected:
    // A cartridge of NOPs, stopped in the debugger at its entry point 0100.
    void LoadAndEnter(const test::TinyRom& rom = test::TinyRom(), const std::string& symbols = {}) {
        Load(rom, symbols);
        Cpu.LcdCountdown = 456;  // the LCD countdown survives a reset; fix it for the texts
        KSTX_EnterDebug();
        ASSERT_TRUE(wnd->isVisible());
    }

    QString Label(const char* name) const { return wnd->findChild<QLabel*>(name)->text(); }
    QString Line(int row) const { return wnd->Code->item(row)->text(); }
    int SelectedRow() const {
        const auto items = wnd->Code->selectedItems();
        return items.isEmpty() ? -1 : wnd->Code->row(items.first());
    }

    // Clicks a register label and leaves the new-value dialog with `typed` and OK (or
    // Cancel); returns the text the dialog offered and whether all of it was selected.
    struct Offer {
        QString text;
        bool allSelected = false;
    };
    Offer EditLabel(const char* name, const QString& typed, bool ok = true) {
        Offer offer;
        whenModalAppears<TNewValueDlg>([&](TNewValueDlg* dlg) {
            offer = {dlg->Address->text(), dlg->Address->selectedText() == dlg->Address->text()};
            dlg->Address->setText(typed);
            (ok ? dlg->OKBtn : dlg->CancelBtn)->click();
        });
        QTest::mouseClick(wnd->findChild<QLabel*>(name), Qt::LeftButton);
        return offer;
    }

    void GoTo(const QString& typed) {
        whenModalAppears<TGoToDlg>([&](TGoToDlg* dlg) {
            dlg->Address->setText(typed);
            dlg->OKBtn->click();
        });
        QTest::keyClick(wnd->Code, Qt::Key_G);
    }

    // Background colour of a code line as drawn, sampled right of any text.
    QRgb LineColour(int row) const {
        const QImage shot = wnd->Code->viewport()->grab().toImage();
        const QRect rect = wnd->Code->visualItemRect(wnd->Code->item(row));
        return shot.pixel(rect.right() - 2, rect.center().y()) & 0xFFFFFF;
    }
};

TEST_F(DebugWndTest, RegisterLabelsShowThePowerOnState) {
    LoadAndEnter();
    const std::pair<const char*, const char*> expected[] = {
        {"AF", "AF=1180"},
        {"BC", "BC=0000"},
        {"DE", "DE=0008"},
        {"HL", "HL=007C"},
        {"SP", "SP=FFFE"},
        {"PC", "PC=0100"},
        {"IME", "IME=0"},
        {"ROMPg", "ROM PG=001"},
        {"RAMPg", "RAM PG=0"},
        {"RAMEnable", "RAM ENABLE=0"},
        {"CPU", "CPU SPEED=SLOW"},
        {"VBlank", "VBLANK INT=DISABLED"},
        {"LCDC", "LCDC INT=  DISABLED"},
        {"Timer", "TIMER INT= DISABLED"},
        {"Serial", "SERIAL INT=DISABLED"},
        {"Button", "BUTTON INT=DISABLED"},
        {"LY", "LY=90"},
        {"LYC", "LYC=00"},
        {"LCDMode", "LCD MODE=VBLANK"},
        {"LCDClk", "0456 CLK UNTIL OAM SRCH"},
    };
    for (const auto& [name, text] : expected) EXPECT_EQ(Label(name), text) << name;
}

TEST_F(DebugWndTest, LcdLabelsNameTheModeAndTheOneThatFollows) {
    LoadAndEnter();
    struct Case {
        int mode, ly, countdown;
        const char* modeText;
        const char* clockText;
    };
    const Case cases[] = {
        {0, 10, 204, "LCD MODE=HBLANK", "0204 CLK UNTIL OAM SRCH"},
        {0, 142, 204, "LCD MODE=HBLANK", "0204 CLK UNTIL OAM SRCH"},
        {0, 143, 204, "LCD MODE=HBLANK", "0204 CLK UNTIL VBLANK"},
        {1, 150, 4560, "LCD MODE=VBLANK", "4560 CLK UNTIL OAM SRCH"},
        {2, 0, 80, "LCD MODE=OAM SRCH", "0080 CLK UNTIL TRANSFER"},
        {3, 0, 7, "LCD MODE=TRANSFER", "0007 CLK UNTIL HBLANK"},
        {3, 0, -12, "LCD MODE=TRANSFER", "-0012 CLK UNTIL HBLANK"},
    };
    for (const Case& c : cases) {
        Machine.LcdMode = c.mode;
        Machine.LY = c.ly;
        Cpu.LcdCountdown = static_cast<int16_t>(c.countdown);
        wnd->Update();
        EXPECT_EQ(Label("LCDMode"), c.modeText) << c.mode << "/" << c.ly;
        EXPECT_EQ(Label("LCDClk"), c.clockText) << c.mode << "/" << c.ly;
    }
}

TEST_F(DebugWndTest, AfEditConvertsToTheInternalFlags) {
    LoadAndEnter();
    struct Case {
        const char* typed;
        uint8_t a, flags, nflag;
        const char* label;
    };
    const Case cases[] = {
        {"12F0", 0x12, kFlagZ | kFlagH | kFlagC, 1, "AF=12F0"},
        {"3450", 0x34, kFlagC, 1, "AF=3450"},
        {"0xA0", 0x00, kFlagZ | kFlagH, 0, "AF=00A0"},
        {"  ff8f", 0xFF, kFlagZ, 0, "AF=FF80"},  // the low nibble of F does not exist
        {"no number", 0xFF, kFlagZ, 0, "AF=FF80"},
    };
    QString offeredBefore = "1180";
    for (const Case& c : cases) {
        const Offer offer = EditLabel("AF", c.typed);
        EXPECT_EQ(offer.text, offeredBefore) << c.typed;
        EXPECT_TRUE(offer.allSelected) << c.typed;
        EXPECT_EQ(Cpu.A, c.a) << c.typed;
        EXPECT_EQ(Cpu.Flags & (kFlagZ | kFlagH | kFlagC), c.flags) << c.typed;
        EXPECT_EQ(Cpu.NFlag, c.nflag) << c.typed;
        EXPECT_EQ(Label("AF"), c.label) << c.typed;
        offeredBefore = QString(c.label).mid(3);
    }
}

TEST_F(DebugWndTest, CancelledOrEmptyEditsChangeNothing) {
    LoadAndEnter();
    EditLabel("BC", "BEEF", /*ok=*/false);
    EXPECT_EQ(Cpu.BC, 0x0000);
    EditLabel("SP", "", true);
    EXPECT_EQ(Cpu.SP, 0xFFFE);
    EXPECT_EQ(Label("SP"), "SP=FFFE");
}

TEST_F(DebugWndTest, RegisterEditsStoreAtTheirFieldsWidth) {
    LoadAndEnter();
    EXPECT_EQ(EditLabel("HL", "1C000").text, "007C");
    EXPECT_EQ(Cpu.HL, 0xC000);
    EXPECT_EQ(EditLabel("LYC", "145").text, "00");
    EXPECT_EQ(Io(kLYC), 0x45);
    EXPECT_EQ(EditLabel("IME", "1").text, "0");
    EXPECT_EQ(Cpu.IME, 1);
    EditLabel("PC", "0150");
    EXPECT_EQ(Cpu.PC, 0x0150);
    EXPECT_EQ(Label("PC"), "PC=0150");
    // Out of view: the list stays where it was, with no line marked.
    EXPECT_EQ(Line(0), "0100: nop");
    EXPECT_EQ(SelectedRow(), -1);
}

TEST_F(DebugWndTest, LyEditTakesOnlyRealLines) {
    LoadAndEnter();
    EditLabel("LY", "99");
    EXPECT_EQ(Machine.LY, 0x99);
    EditLabel("LY", "9A");  // 154 is past the last line; LY indexes the bitmap's rows
    EXPECT_EQ(Machine.LY, 0x99);
    EditLabel("LY", "-1");
    EXPECT_EQ(Machine.LY, 0x99);
    EXPECT_EQ(Label("LY"), "LY=99");
}

TEST_F(DebugWndTest, CpuToggleSwitchesSpeedAndKey1) {
    LoadAndEnter();
    Io(kKEY1) = kKey1Prepare;  // the prepared switch survives the toggle
    QTest::mouseClick(wnd->CPU, Qt::LeftButton);
    EXPECT_EQ(Label("CPU"), "CPU SPEED=FAST");
    EXPECT_EQ(Machine.SpeedFactor, 2);
    EXPECT_EQ(Io(kKEY1), kKey1DoubleSpeed | kKey1Prepare);
    QTest::mouseClick(wnd->CPU, Qt::LeftButton);
    EXPECT_EQ(Label("CPU"), "CPU SPEED=SLOW");
    EXPECT_EQ(Machine.SpeedFactor, 1);
    EXPECT_EQ(Io(kKEY1), kKey1Prepare);
}

TEST_F(DebugWndTest, InterruptLabelsFlipTheirEnableBit) {
    LoadAndEnter();
    const std::pair<const char*, const char*> labels[] = {
        {"VBlank", "VBLANK INT=ENABLED"}, {"LCDC", "LCDC INT=  ENABLED"},
        {"Timer", "TIMER INT= ENABLED"},  {"Serial", "SERIAL INT=ENABLED"},
        {"Button", "BUTTON INT=ENABLED"},
    };
    for (int bit = 0; bit < 5; ++bit) {
        QTest::mouseClick(wnd->findChild<QLabel*>(labels[bit].first), Qt::LeftButton);
        EXPECT_EQ(Io(kIE), (2 << bit) - 1) << labels[bit].first;
        EXPECT_EQ(Label(labels[bit].first), labels[bit].second);
    }
    QTest::mouseClick(wnd->Timer, Qt::LeftButton);
    EXPECT_EQ(Io(kIE), 0x1B);
    EXPECT_EQ(Label("Timer"), "TIMER INT= DISABLED");
}

TEST_F(DebugWndTest, RomPageEditReducesAnOutOfRangeBankWithOneReport) {
    LoadAndEnter(test::TinyRom(kMbc1, kRom64K).Place(0xC000, {0xB3}));
    HostRec.WarningEnabled[kWarnBankOutOfRange] = 1;
    HostRec.AnyWarningEnabled = 1;
    EXPECT_EQ(EditLabel("ROMPg", "9").text, "001");  // 9 -> 5 -> 1
    EXPECT_EQ(Mem.RomBank, 1);
    EXPECT_EQ(Label("ROMPg"), "ROM PG=001");
    EXPECT_EQ(Machine.PendingWarning, kWarnBankOutOfRange);
    KSTX_Run();  // the front end's next run reports it
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Debug Warning");
    EXPECT_EQ(messages[0].text, "An attempt was made to switch to a RAM/ROM page that is out of range");
    EXPECT_EQ(messages[0].owner, MsgOwner::DebuggerWindow);
    EXPECT_EQ(messages[0].icon, MsgIcon::Warning);

    EditLabel("ROMPg", "3");
    EXPECT_EQ(DebugRead(0x4000), 0xB3);
    for (const char* refused : {"-1", "200", "7FFFFFFF"}) {
        EditLabel("ROMPg", refused);
        EXPECT_EQ(Mem.RomBank, 3) << refused;
    }
}

TEST_F(DebugWndTest, RamEditsApplyOnlyToCartridgesWithRam) {
    LoadAndEnter();
    EditLabel("RAMPg", "2");
    EditLabel("RAMEnable", "1");
    EXPECT_EQ(Mem.RamBank, 0);
    EXPECT_EQ(Mem.RamEnabled, 0);
    EXPECT_EQ(Mem.PageTable[10], nullptr);

    LoadAndEnter(test::TinyRom(kMbc1Ram, kRom64K, kRam32K));
    EditLabel("RAMPg", "2");
    EXPECT_EQ(Mem.RamBank, 2);
    EditLabel("RAMEnable", "1");
    EXPECT_EQ(Mem.RamEnabled, 1);
    EXPECT_EQ(Mem.PageTable[10], Mem.CartRam.data() + 2 * 0x2000);
    EXPECT_EQ(Mem.PageTable[11], Mem.CartRam.data() + 2 * 0x2000 + 0x1000);
    EXPECT_EQ(Label("RAMPg"), "RAM PG=2");
    EXPECT_EQ(Label("RAMEnable"), "RAM ENABLE=1");
    EditLabel("RAMEnable", "0");
    EXPECT_EQ(Mem.PageTable[10], nullptr);
    EXPECT_EQ(Mem.PageTable[11], nullptr);
}

TEST_F(DebugWndTest, RamPageOfAClockCartridgeShowsAndSelectsTheClockRegister) {
    LoadAndEnter(test::TinyRom(0x10, kRom64K, kRam32K));  // MBC3 with clock, RAM and battery
    ProcessorWrite(0x0000, 0x0A);
    ProcessorWrite(0x4000, 0x0A);  // the hours
    wnd->Update();
    EXPECT_EQ(Label("RAMPg"), "RAM PG=A");
    EXPECT_EQ(Label("RAMEnable"), "RAM ENABLE=1");
    EXPECT_EQ(EditLabel("RAMPg", "C").text, "A");
    EXPECT_EQ(Mem.ClockRegister, 0x0C);
    EditLabel("RAMPg", "3");
    EXPECT_EQ(Mem.ClockRegister, 0);
    EXPECT_EQ(Label("RAMPg"), "RAM PG=3");
    EXPECT_EQ(Mem.PageTable[10], Mem.CartRam.data() + 3 * 0x2000);
}

TEST_F(DebugWndTest, EnteringListsFromThePcWithThePcLineSelected) {
    LoadAndEnter(test::TinyRom().Place(0x0100, {0x3E, 0x12, 0xC3, 0x50, 0x01}));
    ASSERT_EQ(wnd->Code->count(), 15);
    EXPECT_EQ(Line(0), "0100->ld   a,$12");
    EXPECT_EQ(Line(1), "0102: jp   $0150");
    EXPECT_EQ(Line(2), "0105: nop");
    EXPECT_EQ(Line(14), "0111: nop");
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_EQ(kstx::Run.FirstLineLength, 2);
    EXPECT_EQ(kstx::Run.CodeListStale, 0);
}

TEST_F(DebugWndTest, PcBelowLineTenIsBroughtToLineTen) {
    LoadAndEnter();
    Cpu.PC = 0x010C;  // line 12 of the list from 0100
    wnd->Update();
    EXPECT_EQ(kstx::Run.DebugCursor, 0x0102);
    EXPECT_EQ(Line(0), "0102: nop");
    EXPECT_EQ(Line(10), "010C->nop");
    EXPECT_EQ(SelectedRow(), 10);
}

TEST_F(DebugWndTest, AStepWithinTheListOnlyMovesTheMark) {
    LoadAndEnter();
    Mem.RomImage[0x0103] = 0x76;  // code changed after it was listed
    Cpu.PC = 0x0101;
    wnd->Update();
    EXPECT_EQ(Line(0), "0100: nop");
    EXPECT_EQ(Line(1), "0101->nop");
    EXPECT_EQ(Line(3), "0103: nop") << "the lines are not disassembled again";
    EXPECT_EQ(SelectedRow(), 1);

    kstx::Run.CodeListStale = 1;  // as after Run
    wnd->Update();
    EXPECT_EQ(Line(3), "0103: halt");
}

TEST_F(DebugWndTest, StepCommandMovesTheMark) {
    LoadAndEnter();
    wnd->Step1->trigger();
    EXPECT_EQ(Cpu.PC, 0x0101);
    EXPECT_EQ(Line(0), "0100: nop");
    EXPECT_EQ(Line(1), "0101->nop");
    EXPECT_EQ(Label("PC"), "PC=0101");
}

TEST_F(DebugWndTest, PageUpAtZeroListsFromFFFFFF) {
    LoadAndEnter(test::TinyRom().Place(0x0000, {0x3E, 0x77}));
    Io(kIE) = 0xC9;  // the byte at FFFF
    GoTo("0");
    EXPECT_EQ(Line(0), "0000: ld   a,$77");
    QTest::keyClick(wnd->Code, Qt::Key_PageUp);
    EXPECT_EQ(kstx::Run.DebugCursor, -1);
    EXPECT_EQ(Line(0), "FFFFFF: ret");
    EXPECT_EQ(Line(1), "0000: ld   a,$77");
    EXPECT_EQ(kstx::Run.FirstLineLength, 1);

    QTest::keyClick(wnd->Code, Qt::Key_PageDown);  // by the first line's length
    EXPECT_EQ(kstx::Run.DebugCursor, 0);
    QTest::keyClick(wnd->Code, Qt::Key_PageDown);
    EXPECT_EQ(kstx::Run.DebugCursor, 2);
    EXPECT_EQ(Line(0), "0002: nop");
}

TEST_F(DebugWndTest, PageUpMovesByOneByteIntoAnInstruction) {
    LoadAndEnter(test::TinyRom().Place(0x0150, {0xC3, 0x34, 0x12}));
    GoTo("153");
    QTest::keyClick(wnd->Code, Qt::Key_PageUp);
    EXPECT_EQ(Line(0), "0152: ld   (de),a");  // the jump's high byte read as an opcode
    QTest::keyClick(wnd->Code, Qt::Key_PageUp);
    QTest::keyClick(wnd->Code, Qt::Key_PageUp);
    EXPECT_EQ(Line(0), "0150: jp   $1234");
    EXPECT_EQ(Line(1), "0153: nop");
}

TEST_F(DebugWndTest, ArrowKeysScrollOnlyAtTheEdges) {
    LoadAndEnter();
    wnd->Code->setFocus();
    QTest::keyClick(wnd->Code, Qt::Key_Down);  // from the PC line 0: an ordinary move
    EXPECT_EQ(kstx::Run.DebugCursor, 0x0100);
    EXPECT_EQ(SelectedRow(), 1);

    QTest::keyClick(wnd->Code, Qt::Key_Up);
    QTest::keyClick(wnd->Code, Qt::Key_Up);  // on line 0: scrolls one byte up
    EXPECT_EQ(Line(0), "00FF: nop");
    EXPECT_EQ(SelectedRow(), 0);

    wnd->Code->setCurrentRow(14);
    QTest::keyClick(wnd->Code, Qt::Key_Down);  // on line 14: scrolls one line down
    EXPECT_EQ(Line(0), "0100->nop");
    EXPECT_EQ(SelectedRow(), 14);
}

TEST_F(DebugWndTest, GoToWithoutANumberKeepsTheCursor) {
    LoadAndEnter();
    GoTo("200");
    EXPECT_EQ(Line(0), "0200: nop");
    GoTo("xyz");
    EXPECT_EQ(kstx::Run.DebugCursor, 0x0200);
    EXPECT_EQ(Line(0), "0200: nop");
    wnd->GotoPC1->trigger();
    EXPECT_EQ(Line(0), "0100->nop");
}

TEST_F(DebugWndTest, SetPcToSelection) {
    LoadAndEnter();
    wnd->Code->setCurrentRow(4);
    wnd->SetPC1->trigger();
    EXPECT_EQ(Cpu.PC, 0x0104);
    EXPECT_EQ(Line(4), "0104->nop");
    EXPECT_EQ(Line(0), "0100: nop");
}

TEST_F(DebugWndTest, StackListsSixteenWordsWithUnwrappedAddresses) {
    LoadAndEnter(test::TinyRom().Place(0x0000, {0x34, 0x12}));
    Mem.IoPage[0xFE] = 0xCD;  // high RAM FFFE
    Io(kIE) = 0xAB;
    wnd->Update();
    ASSERT_EQ(wnd->Stack->count(), 16);
    EXPECT_EQ(wnd->Stack->item(0)->text(), "FFFE: ABCD");
    EXPECT_EQ(wnd->Stack->item(1)->text(), "10000: 1234");
    EXPECT_EQ(wnd->Stack->item(15)->text(), "1001C: 0000");
}

TEST_F(DebugWndTest, CodeLineColoursFollowSelectionPcAndBreakpoints) {
    LoadAndEnter();
    constexpr QRgb kWhite = 0xFFFFFF, kNavy = 0x000080, kTeal = 0x008080, kPurple = 0x800080,
                   kGrey = 0x808080, kGreen = 0x008000, kMaroon = 0x800000, kOlive = 0x808000;
    EXPECT_EQ(LineColour(0), kTeal);  // the PC line, selected
    EXPECT_EQ(LineColour(1), kWhite);

    wnd->Code->setCurrentRow(2);
    EXPECT_EQ(LineColour(0), kGreen);
    EXPECT_EQ(LineColour(2), kNavy);

    wnd->Setbreakpoint1->trigger();
    EXPECT_EQ(LineColour(2), kPurple);
    wnd->Code->setCurrentRow(0);
    EXPECT_EQ(LineColour(2), kMaroon);

    wnd->Setbreakpoint1->trigger();  // on the PC line
    EXPECT_EQ(LineColour(0), kGrey);
    wnd->Code->setCurrentRow(5);
    EXPECT_EQ(LineColour(0), kOlive);

    wnd->Code->setCurrentRow(2);
    wnd->Setbreakpoint1->trigger();  // set twice: gone
    wnd->Code->setCurrentRow(5);
    EXPECT_EQ(LineColour(2), kWhite);
    EXPECT_EQ(LineColour(0), kOlive);

    wnd->Clearallbreakpoints1->trigger();
    EXPECT_EQ(LineColour(0), kGreen);
    EXPECT_EQ(kstx::Run.BreakpointCount, 0);
}

TEST_F(DebugWndTest, CodeLinesKeepTheirAddressBesideTheirText) {
    LoadAndEnter(test::TinyRom().Place(0x0100, {0x3E, 0x12}));
    EXPECT_EQ(wnd->Code->item(0)->data(Qt::UserRole).toInt(), 0x0100);
    EXPECT_EQ(wnd->Code->item(1)->data(Qt::UserRole).toInt(), 0x0102);
    // The shown text is only shown: breakpoints, run to cursor and Set PC take the
    // address the line was listed with.
    wnd->Code->item(1)->setText("0200: nop");
    wnd->Code->setCurrentRow(1);
    wnd->Setbreakpoint1->trigger();
    EXPECT_TRUE(HasBreakpoint(0x0102));
    EXPECT_FALSE(HasBreakpoint(0x0200));
    wnd->SetPC1->trigger();
    EXPECT_EQ(Cpu.PC, 0x0102);
}

TEST_F(DebugWndTest, AFullBreakpointListIsReportedToTheUser) {
    LoadAndEnter();
    for (int i = 0; i < kMaxBreakpoints; ++i) kstx::Run.Breakpoints[i] = 0x4000 + i;
    kstx::Run.BreakpointCount = kMaxBreakpoints;
    wnd->Code->setCurrentRow(3);
    wnd->Setbreakpoint1->trigger();
    EXPECT_EQ(kstx::Run.BreakpointCount, kMaxBreakpoints);
    EXPECT_FALSE(HasBreakpoint(0x0103));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].owner, MsgOwner::DebuggerWindow);
    EXPECT_NE(messages[0].text.find("256"), std::string::npos) << messages[0].text;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(DebugWndTest, RunAndClosingHideTheWindowAndMarkTheListStale) {
    LoadAndEnter();
    wnd->Run1->trigger();
    EXPECT_FALSE(wnd->isVisible());
    EXPECT_EQ(kstx::Run.Running, 1);
    EXPECT_EQ(kstx::Run.Debugging, 0);
    EXPECT_EQ(kstx::Run.CodeListStale, 1);

    KSTX_EnterDebug();
    ASSERT_TRUE(wnd->isVisible());
    EXPECT_TRUE(host.DebuggerVisible());
    wnd->close();
    EXPECT_FALSE(wnd->isVisible());
    EXPECT_FALSE(host.DebuggerVisible());
    EXPECT_EQ(kstx::Run.Running, 1);
    EXPECT_EQ(kstx::Run.Debugging, 0);
}

TEST_F(DebugWndTest, FunctionKeysDriveRunControl) {
    LoadAndEnter();
    wnd->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wnd));
    QTest::keyClick(wnd->Code, Qt::Key_F7);  // Step
    EXPECT_EQ(Cpu.PC, 0x0101);
    wnd->Code->setCurrentRow(3);
    QTest::keyClick(wnd->Code, Qt::Key_F2);  // breakpoint at the selection
    EXPECT_TRUE(HasBreakpoint(0x0103));
    QTest::keyClick(wnd->Code, Qt::Key_F8);  // step over a nop: one instruction
    for (int i = 0; i < 4 && kstx::Run.Running; ++i) KSTX_Run();
    EXPECT_EQ(Cpu.PC, 0x0102);
    QTest::keyClick(wnd->Code, Qt::Key_F5);  // Run: stops at the breakpoint
    EXPECT_FALSE(wnd->isVisible());
    for (int i = 0; i < 4 && kstx::Run.Running; ++i) KSTX_Run();
    EXPECT_EQ(Cpu.PC, 0x0103);
    EXPECT_TRUE(wnd->isVisible());
    EXPECT_EQ(Line(3), "0103->nop");
}

TEST_F(DebugWndTest, ViewMenuOpensTheViewersAndTheRefreshReachesTheMemoryPanel) {
    LoadAndEnter(test::TinyRom().Place(0x0000, {0x31}));
    ASSERT_GT(wnd->MemPanel->MemAddr->count(), 0);
    EXPECT_EQ(wnd->MemPanel->MemCol[0]->item(0)->text(), "31");
    const std::pair<QAction*, QWidget*> views[] = {
        {wnd->Palettes1, wnd->PalView()},
        {wnd->Tiles1, wnd->TileWnd()},
        {wnd->Map1, wnd->MapWnd()},
        {wnd->Sprite1, wnd->SpriteWnd()},
    };
    for (const auto& [action, viewer] : views) {
        EXPECT_FALSE(viewer->isVisible());
        action->trigger();
        EXPECT_TRUE(viewer->isVisible()) << action->objectName().toStdString();
        viewer->hide();
    }
}

TEST_F(DebugWndTest, LabelsStandAboveTheirInstructionsAndNameTargets) {
    // 0100: jp $0150 ... 0150: call $0200 / ld a,($c000) / jr $0150
    LoadAndEnter(test::TinyRom()
                     .Place(0x0100, {0xC3, 0x50, 0x01})
                     .Place(0x0150, {0xCD, 0x00, 0x02, 0xFA, 0x00, 0xC0, 0x18, 0xF8}),
                 "00:0100 entry\n00:0150 main\n00:0200 init\n00:c000 score\n");
    ASSERT_EQ(wnd->Code->count(), 15) << "label lines count among the fifteen";
    EXPECT_EQ(Line(0), "entry:");
    EXPECT_EQ(Line(1), "0100->jp   main");
    EXPECT_EQ(SelectedRow(), 1);

    // A step to a labelled address relists the code, the PC under its label.
    wnd->Step1->trigger();
    GoTo("main");
    EXPECT_EQ(kstx::Run.DebugCursor, 0x0150);
    EXPECT_EQ(Line(0), "main:");
    EXPECT_EQ(Line(1), "0150->call init");
    EXPECT_EQ(Line(2), "0153: ld   a,(score)");
    EXPECT_EQ(Line(3), "0156: jr   main");
    EXPECT_EQ(SelectedRow(), 1);
    EXPECT_EQ(kstx::Run.FirstLineLength, 3);

    // A breakpoint on the label's line is the instruction's; the label line keeps its look.
    wnd->Code->setCurrentRow(0);
    wnd->Setbreakpoint1->trigger();
    EXPECT_TRUE(HasBreakpoint(0x0150));
    wnd->Code->setCurrentRow(4);
    EXPECT_EQ(LineColour(0), 0xFFFFFFu);
    EXPECT_EQ(LineColour(1), 0x808000u) << "the PC line with a breakpoint";

    // The call leads out of the list: relisted at the routine, under its label. A step
    // within the list then only moves the mark; label lines never carry one.
    wnd->Step1->trigger();
    EXPECT_EQ(kstx::Run.DebugCursor, 0x0200);
    EXPECT_EQ(Line(0), "init:");
    EXPECT_EQ(Line(1), "0200->nop");
    wnd->Step1->trigger();
    EXPECT_EQ(Line(0), "init:");
    EXPECT_EQ(Line(1), "0200: nop");
    EXPECT_EQ(Line(2), "0201->nop");

    // The memory panel's go-to takes labels too.
    whenModalAppears<TGoToDlg>([](TGoToDlg* dlg) {
        dlg->Address->setText("score");
        dlg->OKBtn->click();
    });
    wnd->MemPanel->MemGoTo->trigger();
    EXPECT_EQ(wnd->MemPanel->MemoryCursor(), 0xC000);
}

TEST_F(DebugWndTest, StepOutKeyAndConventionSwitches) {
    // 0150: call $0200 / ld d,d message block "hi" / ld b,b / jr $0150; 0200: inc b / ret
    LoadAndEnter(test::TinyRom()
                     .Place(0x0100, {0xC3, 0x50, 0x01})
                     .Place(0x0150, {0xCD, 0x00, 0x02, 0x52, 0x18, 0x07, 0x64, 0x64, 0x00, 0x00, 'h', 'i', 0x00,
                                     0x40, 0x18, 0xF1})
                     .Place(0x0200, {0x04, 0xC9}));
    wnd->Step1->trigger();  // to 0150
    wnd->Step1->trigger();  // into the routine
    ASSERT_EQ(Cpu.PC, 0x0200);
    wnd->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wnd));
    EXPECT_EQ(wnd->Stepout1->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F8));
    QTest::keyClick(wnd->Code, Qt::Key_F8, Qt::ShiftModifier);
    for (int i = 0; i < 4 && kstx::Run.Running; ++i) KSTX_Run();
    EXPECT_EQ(Cpu.PC, 0x0153);
    EXPECT_EQ(wnd->StopReason->text(), "Stopped: step out: returned to 0153");

    ASSERT_TRUE(wnd->LdBB1->isCheckable());
    wnd->LdBB1->trigger();
    wnd->LdDD1->trigger();
    EXPECT_TRUE(LdBBStops());
    EXPECT_TRUE(LdDDMessages());
    wnd->Run1->trigger();
    for (int i = 0; i < 4 && kstx::Run.Running; ++i) KSTX_Run();
    EXPECT_EQ(Cpu.PC, 0x015D);
    EXPECT_EQ(wnd->StopReason->text(), "Stopped: ld b,b at 015D");
    ASSERT_EQ(wnd->Messages->count(), 1);
    EXPECT_EQ(wnd->Messages->item(0)->text(), "hi");

    wnd->LdBB1->trigger();
    wnd->LdDD1->trigger();
    EXPECT_FALSE(LdBBStops());
    EXPECT_FALSE(LdDDMessages());
}

#ifdef KSTX_DEMO_ROM
// The demo stopped at its main routine: its build wrote demo.sym, so the code list
// shows the demo's labels (the screenshot in docs/ when KSTX_SHOT_DIR names a folder).
TEST_F(DebugWndTest, DemoStopsAtItsLabelledMain) {
    if (!std::filesystem::exists(KSTX_DEMO_ROM)) GTEST_SKIP() << "the demo cartridge was not built";
    KSTX_LoadROM(KSTX_DEMO_ROM);
    ASSERT_TRUE(Machine.RomLoaded);
    const std::optional<uint16_t> main = ParseAddress("main");
    ASSERT_TRUE(main) << "demo.sym names main";
    KSTX_EnterDebug();
    ASSERT_TRUE(ToggleBreakpoint(*main));
    RunCommand();
    for (int i = 0; i < 8 && kstx::Run.Running; ++i) KSTX_Run();
    ASSERT_EQ(Cpu.PC, *main);
    EXPECT_EQ(Line(0), "main:");
    EXPECT_EQ(wnd->StopReason->text(), QString::asprintf("Stopped: breakpoint at %04X, hit 1", *main));
    bool namedCall = false;
    for (int i = 0; i < wnd->Code->count(); ++i)
        namedCall |= Line(i).contains(QRegularExpression("call [a-z_]"));
    EXPECT_TRUE(namedCall) << "calls name the routines they call";

    const QString folder = qEnvironmentVariable("KSTX_SHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(wnd->grab().save(folder + "/debugger-labels.png"));
    }
    ToggleBreakpoint(*main);
    KSTX_CloseROM();
}
#endif

TEST_F(DebugWndTest, NothingIsListedWithoutARom) {
    kstx::Run.DebugCursor = 0x0100;
    wnd->Update();
    EXPECT_EQ(wnd->Code->count(), 0);
    EXPECT_EQ(Label("PC"), "");
}

}  // namespace
}  // namespace kstx
