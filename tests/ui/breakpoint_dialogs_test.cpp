// The breakpoint dialogs and windows of the debugger: "Set Data Breakpoint" from the
// menu and from the memory panel, "Breakpoint Condition", the "Breakpoints" list with
// its ticks, conditions, hit counts and removal, and the stop line under the panels.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "breakpoints.h"
#include "databreak.h"
#include "debugger/ui/breakpointswnd.h"
#include "debugger/ui/conditiondlg.h"
#include "debugger/ui/databreakdlg.h"
#include "debugger/ui/memorypanel.h"
#include "modal_helper.h"
#include "qthost_fixture.h"
#include "runcontrol.h"

namespace kstx {
namespace {

// 0150: ld a,$42 / ld ($c010),a / inc b / jr $0150
const std::vector<uint8_t> kWriteLoop = {0x3E, 0x42, 0xEA, 0x10, 0xC0, 0x04, 0x18, 0xF8};

class BreakpointDialogsTest : public test::QtHostTest {
protected:
    void LoadAndEnter(const std::string& symbols = {}) {
        test::TinyRom rom;
        rom.Place(0x0100, {0xC3, 0x50, 0x01}).Place(0x0150, kWriteLoop);
        Load(rom, symbols);
        KSTX_EnterDebug();
        StepCommand();
        ASSERT_EQ(Cpu.PC, 0x0150);
    }

    // Opens the data breakpoint dialog with `open`, fills it in and leaves it with OK;
    // returns what the dialog offered and the error it showed, if it refused the first
    // text (then corrected to `corrected`, with no value test).
    struct DialogSeen {
        QString offered;
        QString error;
    };
    DialogSeen FillDataBreakpoint(QAction* open, const QString& address, int kind, int test = 0,
                                  const QString& value = {}, const QString& corrected = {}) {
        DialogSeen seen;
        whenModalAppears<TDataBreakDlg>([&](TDataBreakDlg* dlg) {
            seen.offered = dlg->Address->text();
            dlg->Address->setText(address);
            dlg->Kind->setCurrentIndex(kind);
            dlg->Test->setCurrentIndex(test);
            dlg->Value->setText(value);
            dlg->OKBtn->click();
            if (dlg->isVisible()) {
                seen.error = dlg->Error->text();
                dlg->Address->setText(corrected);
                dlg->Test->setCurrentIndex(0);
                dlg->OKBtn->click();
            }
        });
        open->trigger();
        return seen;
    }

    void RunUntilStopped() {
        RunCommand();
        for (int i = 0; i < 4 && kstx::Run.Running; ++i) KSTX_Run();
        ASSERT_EQ(kstx::Run.Running, 0);
    }
};

TEST_F(BreakpointDialogsTest, DataBreakpointFromTheMenuStopsAndSaysWhy) {
    LoadAndEnter();
    const DialogSeen seen = FillDataBreakpoint(wnd->Setdatabreakpoint1, "C00F-C010", 1, 1, "42");
    ASSERT_EQ(DataBreakpoints().size(), 1u);
    const DataBreakpoint& b = DataBreakpoints()[0];
    EXPECT_EQ(b.first, 0xC00F);
    EXPECT_EQ(b.last, 0xC010);
    EXPECT_EQ(b.kind, AccessKind::Write);
    EXPECT_EQ(b.test, ValueTest::Equal);
    EXPECT_EQ(b.value, 0x42);
    EXPECT_TRUE(seen.error.isEmpty());

    RunUntilStopped();
    EXPECT_TRUE(wnd->isVisible());
    EXPECT_EQ(Cpu.PC, 0x0155) << "stopped after the write";
    EXPECT_EQ(wnd->StopReason->text(), "Stopped: write of $42 to C010 (instruction at 0152)");
    EXPECT_EQ(wnd->Code->currentItem()->text(), "0155->inc  b") << "the code list is at the next instruction";
    StepCommand();
    EXPECT_EQ(wnd->StopReason->text(), "") << "an ordinary step has no reason to tell";
}

TEST_F(BreakpointDialogsTest, DataBreakpointDialogRefusesWhatIsNoAddress) {
    LoadAndEnter("00:c010 counter\n");
    struct Refusal {
        QString typed;
        int test;
        QString value;
        QString error;
    };
    const Refusal refusals[] = {
        {"nowhere", 0, "", "'nowhere' is not an address or a range (hexadecimal numbers or labels)"},
        {"C010-C000", 0, "", "'C010-C000': the range ends before it starts"},
        {"C010", 1, "100", "The value is a hexadecimal byte, 00 to FF."},
        {"C010", 1, "", "The value is a hexadecimal byte, 00 to FF."},
    };
    for (const Refusal& r : refusals) {
        const DialogSeen seen = FillDataBreakpoint(wnd->Setdatabreakpoint1, r.typed, 2, r.test, r.value, "counter");
        EXPECT_EQ(seen.error, r.error) << r.typed.toStdString();
    }
    // Each dialog was then left with a label, which names its address.
    ASSERT_EQ(DataBreakpoints().size(), 4u);
    EXPECT_EQ(DataBreakpoints()[0].first, 0xC010);
    EXPECT_EQ(DataBreakpoints()[0].kind, AccessKind::Access);

    // Cancel adds nothing.
    whenModalAppears<TDataBreakDlg>([](TDataBreakDlg* dlg) { dlg->CancelBtn->click(); });
    wnd->Setdatabreakpoint1->trigger();
    EXPECT_EQ(DataBreakpoints().size(), 4u);
}

TEST_F(BreakpointDialogsTest, MemoryPanelOffersTheSelectedByte) {
    LoadAndEnter();
    wnd->MemPanel->SetMemoryCursor(0xC000);
    wnd->MemPanel->Refresh();
    wnd->MemPanel->SelectCell(2, 1);  // C00A
    const DialogSeen seen = FillDataBreakpoint(wnd->MemPanel->Setdatabreakpoint1, "C00A", 0);
    EXPECT_EQ(seen.offered, "C00A");
    ASSERT_EQ(DataBreakpoints().size(), 1u);
    EXPECT_EQ(DataBreakpoints()[0].kind, AccessKind::Read);
    EXPECT_TRUE(wnd->MemPanel->Setdatabreakpoint1->isEnabled());
}

TEST_F(BreakpointDialogsTest, ConditionDialogShowsTheParsersMessageUntilTheTextReads) {
    LoadAndEnter();
    wnd->Code->setCurrentRow(2);  // 0155: inc b
    QString firstError, label;
    whenModalAppears<TConditionDlg>([&](TConditionDlg* dlg) {
        label = dlg->Label1->text();
        dlg->Condition->setText("B = 3");
        dlg->OKBtn->click();
        firstError = dlg->Error->text();
        EXPECT_TRUE(dlg->isVisible()) << "a refused text keeps the dialog open";
        dlg->Condition->setText("B == 3");
        dlg->OKBtn->click();
    });
    wnd->Setcondition1->trigger();
    EXPECT_EQ(label, "Stop at 0155 only when:");
    EXPECT_EQ(firstError, "use == to compare, not =, at column 3");
    ASSERT_TRUE(HasBreakpoint(0x0155));
    EXPECT_EQ(CodeBreakpoints()[0].condition, "B == 3");

    RunUntilStopped();
    EXPECT_EQ(Cpu.BC >> 8, 3);
    EXPECT_EQ(wnd->StopReason->text(), "Stopped: breakpoint at 0155, B == 3, hit 1");
}

TEST_F(BreakpointDialogsTest, BreakpointListTicksRemovesAndCounts) {
    LoadAndEnter("00:0155 bump\n");
    ASSERT_TRUE(ToggleBreakpoint(0x0155));
    DataBreakpoint watch;
    watch.first = watch.last = 0xC010;
    watch.kind = AccessKind::Write;
    ASSERT_TRUE(AddDataBreakpoint(watch));
    wnd->Listbreakpoints1->trigger();
    TBreakpointsWnd* list = wnd->BreakpointsWnd();
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->List->topLevelItemCount(), 2);
    QTreeWidgetItem* code = list->List->topLevelItem(0);
    QTreeWidgetItem* data = list->List->topLevelItem(1);
    EXPECT_EQ(code->text(0), "0155 bump");
    EXPECT_EQ(data->text(0), "C010 write");
    EXPECT_EQ(code->text(2), "0");

    // Unticking the data breakpoint leaves the code breakpoint to stop the machine.
    data->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(DataBreakpoints()[0].enabled);
    RunUntilStopped();
    EXPECT_EQ(Cpu.PC, 0x0155);
    code = list->List->topLevelItem(0);
    EXPECT_EQ(code->text(2), "1") << "the list follows the hits while shown";

    // Unticked, the code breakpoint lets the machine pass; ticked again it stops.
    code->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(BreakpointEnabled(0x0155));
    RunCommand();
    KSTX_Run();
    EXPECT_EQ(kstx::Run.Running, 1);
    KSTX_EnterDebug();
    list->List->topLevelItem(0)->setCheckState(0, Qt::Checked);
    RunUntilStopped();
    EXPECT_EQ(Cpu.PC, 0x0155);

    // A condition from the list, then removal.
    list->List->setCurrentItem(list->List->topLevelItem(0));
    EXPECT_TRUE(list->ConditionBtn->isEnabled());
    whenModalAppears<TConditionDlg>([](TConditionDlg* dlg) {
        dlg->Condition->setText("A == 42");
        dlg->OKBtn->click();
    });
    list->ConditionBtn->click();
    EXPECT_EQ(list->List->topLevelItem(0)->text(1), "A == 42");
    list->List->setCurrentItem(list->List->topLevelItem(1));
    EXPECT_FALSE(list->ConditionBtn->isEnabled()) << "data breakpoints test values, not conditions";
    list->RemoveBtn->click();
    EXPECT_TRUE(DataBreakpoints().empty());
    list->List->setCurrentItem(list->List->topLevelItem(0));
    list->RemoveBtn->click();
    EXPECT_FALSE(HasBreakpoint(0x0155));
    EXPECT_EQ(list->List->topLevelItemCount(), 0);
    list->hide();
}

TEST_F(BreakpointDialogsTest, ClearAllRemovesDataBreakpointsToo) {
    LoadAndEnter();
    ToggleBreakpoint(0x0155);
    DataBreakpoint watch;
    ASSERT_TRUE(AddDataBreakpoint(watch));
    wnd->Clearallbreakpoints1->trigger();
    EXPECT_FALSE(HasBreakpoint(0x0155));
    EXPECT_TRUE(DataBreakpoints().empty());
}

TEST_F(BreakpointDialogsTest, BreakpointsAreKeptBesideTheGame) {
    KeepBreakpointsPerGame(true);
    LoadAndEnter();
    const std::string file = BreakpointPathFor(Mem.RomPath);
    wnd->Code->setCurrentRow(1);
    wnd->Setbreakpoint1->trigger();
    ASSERT_TRUE(HasBreakpoint(0x0152));
    const std::vector<uint8_t> written = test::ReadFileBytes(file);
    EXPECT_NE(std::string(written.begin(), written.end()).find("break 0152 on\n"), std::string::npos);
    KSTX_LoadROM(Mem.RomPath.c_str());  // the same game again
    EXPECT_TRUE(HasBreakpoint(0x0152));
    wnd->Clearallbreakpoints1->trigger();
    EXPECT_TRUE(test::ReadFileBytes(file).empty()) << "no breakpoint, no file";
    KeepBreakpointsPerGame(false);
}

}  // namespace
}  // namespace kstx
