// The debugger's memory panel on a loaded tiny cartridge: rows, keys, byte edits
// through the new-value dialog, go to address and the search dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <cstring>

#include "../core/tiny_rom.h"
#include "debugger/ui/gotodlg.h"
#include "debugger/ui/memorypanel.h"
#include "debugger/ui/newvaluedlg.h"
#include "debugger/ui/searchdlg.h"
#include "machine.h"
#include "memory.h"
#include "modal_helper.h"

namespace kstx {
namespace {

constexpr uint8_t kMbc1 = 0x01;
constexpr uint8_t kRom64K = 0x01;  // four 16 KiB banks

// Each test gets a fresh 64 KiB cartridge, cleared work RAM and a shown panel. The usual path is
// ShowAt, then SelectCell, then a key on one of the columns; what the panel did is read back from
// its list texts, its cursor and the emulated memory.
class MemoryPanelTest : public test::TinyRomTest {
protected:
    TGoToDlg goToDlg;
    TNewValueDlg newValueDlg;
    std::unique_ptr<MemoryPanel> panel;

    void SetUp() override {
        TinyRomTest::SetUp();
        // Bank 3 starts with a marker, so that a bank switch shows at 4000.
        Load(test::TinyRom(kMbc1, kRom64K).Place(0xC000, {0xB3}));
        // This has to follow Load, and the expected texts rely on it: the row "GB......" is two
        // letters and six zero bytes, each shown as a dot.
        std::memset(Mem.Wram, 0, sizeof Mem.Wram);  // loading fills it with noise
        panel = std::make_unique<MemoryPanel>(&goToDlg, &newValueDlg);
        panel->show();
    }

    void TearDown() override {
        // The panel goes before the base fixture is torn down and before the two dialogs it holds
        // pointers to, which live as long as the fixture object.
        panel.reset();
        TinyRomTest::TearDown();
    }

    QString Cell(int column, int row) const { return panel->MemCol[column]->item(row)->text(); }
    QString Address(int row) const { return panel->MemAddr->item(row)->text(); }
    QString Text(int row) const { return panel->MemText->item(row)->text(); }

    // Bytes go to rising addresses, so a word is given low byte first: {0x34, 0x12} is 1234.
    static void Put(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) WritePlain(address++, b);
    }

    // Setting the cursor alone does not redraw the rows, hence the Refresh. Refresh also drops the
    // selection, so SelectCell comes after this call.
    void ShowAt(int32_t cursor) {
        panel->SetMemoryCursor(cursor);
        panel->Refresh();
    }

    // Leaves the new-value dialog with `text` and OK, noting what it offered.
    QString EditWith(const QString& text, std::function<void()> trigger) {
        QString offered;
        // The poll must be running before trigger(), which does not return until the modal dialog
        // has closed. By then `offered` holds the text the dialog opened with. The dialog's
        // Address field is where the new byte value is typed.
        whenModalAppears<TNewValueDlg>([&](TNewValueDlg* dlg) {
            offered = dlg->Address->text();
            dlg->Address->setText(text);
            dlg->OKBtn->click();
        });
        trigger();
        return offered;
    }

    // `kind` is the index in the dialog's Size box: 0 takes a hexadecimal number, 1 is "Single
    // Word" and 3 takes characters. The search starts from the current cursor, so place that
    // first.
    void Search(int kind, const QString& text) {
        whenModalAppears<TSearchDlg>([&](TSearchDlg* dlg) {
            dlg->Size->setCurrentIndex(kind);
            dlg->Value->setText(text);
            dlg->OKBtn->click();
        });
        QTest::keyClick(panel->MemCol[0], Qt::Key_S);
    }
};

TEST_F(MemoryPanelTest, RowsShowAddressesBytesAndCharacters) {
    // The escape ends at 01 because G is no hexadecimal digit. That makes ten bytes: eight fill
    // row 0, with 01 shown as a dot, and "GB" opens row 1. The copy leaves out the terminating
    // zero.
    const char text[] = "Kestrix\x01GB";
    std::memcpy(&Mem.Wram[0x010], text, sizeof text - 1);
    ShowAt(0xC010);
    EXPECT_EQ(Address(0), "00C010");
    // Six rows of eight bytes are in view, so the last starts at C010 + 5 * 8 = C038.
    EXPECT_EQ(Address(5), "00C038");
    EXPECT_EQ(Cell(0, 0), "4B");
    EXPECT_EQ(Cell(7, 0), "01");
    EXPECT_EQ(Cell(0, 1), "47");
    EXPECT_EQ(Text(0), "Kestrix.");
    EXPECT_EQ(Text(1), "GB......");
    for (QListWidget* list : {panel->MemAddr, panel->MemText}) EXPECT_EQ(list->count(), 6);
    for (QListWidget* column : panel->MemCol) EXPECT_EQ(column->count(), 6);
}

TEST_F(MemoryPanelTest, RowsAreDrawnAsSoonAsTheyAreRefreshed) {
    // 48 bytes are the whole view, 6 rows of 8, so no column is left without a value to draw.
    std::memset(&Mem.Wram[0x020], 0x88, 48);
    ShowAt(0xC020);
    // No events are handled between the refresh and the picture.
    const QImage picture = panel->grab().toImage();
    // One pixel darker than grey level 96 inside the list's rectangle counts as drawn text; an
    // empty list on a light background has none.
    auto inked = [&picture](QWidget* list) {
        const QRect area = list->geometry();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(picture.pixel(x, y)) < 96) return true;
        return false;
    };
    EXPECT_TRUE(inked(panel->MemAddr));
    EXPECT_TRUE(inked(panel->MemText));
    for (int c = 0; c < kMemColumns; ++c) EXPECT_TRUE(inked(panel->MemCol[c])) << "column " << c;
}

TEST_F(MemoryPanelTest, ShowingMemoryNeverRaisesAWarning) {
    // With every warning switched on, a panel that read memory the way the running program does
    // would raise one here.
    for (int32_t& enabled : HostRec.WarningEnabled) enabled = 1;
    HostRec.AnyWarningEnabled = 1;
    // Video RAM and OAM locked by the LCD, cartridge RAM absent, FEA0 unusable.
    Machine.LcdMode = 3;
    Io(kLCDC) = 0x93;
    // The view covers 48 bytes, so FE80 reaches to FEAF and takes in both the end of OAM and the
    // start of the unusable range.
    for (int32_t cursor : {0x8000, 0xA000, 0xFE80}) ShowAt(cursor);
    // -1 means that no warning is waiting, and Running still at 1 means that nothing stopped the
    // emulation.
    EXPECT_EQ(Machine.PendingWarning, -1);
    EXPECT_EQ(kstx::Run.Running, 1);
}

TEST_F(MemoryPanelTest, PageAndEdgeKeysMoveTheCursorAndKeepTheSelection) {
    // These are the first and last bytes of the row at FFD0, where one page up from 0000 lands.
    Io(0xFFD0) = 0x5A;
    Io(0xFFD7) = 0xA5;
    ShowAt(0x0000);
    panel->SelectCell(3, 2);

    QTest::keyClick(panel->MemCol[3], Qt::Key_PageUp);
    // The cursor is signed and may go below zero: 0 - 48 is shown as its low 24 bits, FFFFD0,
    // while the bytes come from the 16-bit address FFD0.
    EXPECT_EQ(panel->MemoryCursor(), -48);
    EXPECT_EQ(Address(0), "FFFFD0");
    EXPECT_EQ(Cell(0, 0), "5A");
    EXPECT_EQ(Cell(7, 0), "A5");
    EXPECT_EQ(panel->SelectedRow(3), 2);

    QTest::keyClick(panel->MemCol[3], Qt::Key_PageDown);
    EXPECT_EQ(panel->MemoryCursor(), 0);
    EXPECT_EQ(Address(0), "000000");

    // Up moves the view only from the top row, Down only from the bottom row.
    panel->SelectCell(3, 1);
    // From row 1 the selection moves to row 0 and the view stays. The next Up finds it on the top
    // row, so the view moves back by one row of 8 bytes instead.
    QTest::keyClick(panel->MemCol[3], Qt::Key_Up);
    EXPECT_EQ(panel->MemoryCursor(), 0);
    EXPECT_EQ(panel->SelectedRow(3), 0);
    QTest::keyClick(panel->MemCol[3], Qt::Key_Up);
    EXPECT_EQ(panel->MemoryCursor(), -8);
    EXPECT_EQ(Address(0), "FFFFF8");
    EXPECT_EQ(panel->SelectedRow(3), 0);

    panel->SelectCell(3, 5);
    // The cursor was left at -8, so one row down brings it back to 0 with the bottom row still
    // selected.
    QTest::keyClick(panel->MemCol[3], Qt::Key_Down);
    EXPECT_EQ(panel->MemoryCursor(), 0);
    EXPECT_EQ(panel->SelectedRow(3), 5);
}

TEST_F(MemoryPanelTest, OneByteAtMostIsSelectedAndLeftRightMoveBetweenColumns) {
    ShowAt(0xC000);
    panel->SelectCell(2, 3);
    panel->SelectCell(5, 1);
    // SelectedRow gives -1 for a column without a selection; choosing a byte in column 5 cleared
    // the one in column 2.
    EXPECT_EQ(panel->SelectedRow(2), -1);
    EXPECT_EQ(panel->SelectedRow(5), 1);

    QTest::keyClick(panel->MemCol[5], Qt::Key_Right);
    EXPECT_EQ(panel->SelectedRow(5), -1);
    EXPECT_EQ(panel->SelectedRow(6), 1);
    QTest::keyClick(panel->MemCol[6], Qt::Key_Left);
    EXPECT_EQ(panel->SelectedRow(5), 1);
    EXPECT_EQ(panel->SelectedRow(6), -1);

    // Nothing lies beyond the outer columns.
    panel->SelectCell(0, 4);
    QTest::keyClick(panel->MemCol[0], Qt::Key_Left);
    EXPECT_EQ(panel->SelectedRow(0), 4);
    panel->SelectCell(7, 4);
    QTest::keyClick(panel->MemCol[7], Qt::Key_Right);
    EXPECT_EQ(panel->SelectedRow(7), 4);
}

TEST_F(MemoryPanelTest, EditingLcdcWritesTheRegisterWithItsEffects) {
    ShowAt(0xFF40);
    panel->SelectCell(0, 0);
    ASSERT_EQ(Io(kLCDC), 0x91);
    // Set by hand so that the write has something to clear. A plain store to the register would
    // leave it at 1. Going from 91 to 11 clears bit 7, the LCD enable bit.
    Machine.LcdOnThisFrame = 1;

    const QString offered = EditWith("11", [&] { QTest::keyClick(panel->MemCol[0], Qt::Key_Return); });
    EXPECT_EQ(offered, "91");
    EXPECT_EQ(Io(kLCDC), 0x11);
    EXPECT_EQ(Machine.LcdOnThisFrame, 0);  // switching the LCD off is felt by the renderer
    EXPECT_EQ(Cell(0, 0), "11");
    EXPECT_EQ(panel->SelectedRow(0), 0);
}

// On an MBC1 cartridge a write to 2000 sets the ROM bank. 103 is cut to 03, and bank 3 begins at 3
// * 0x4000 = 0xC000 in the image, where SetUp put the marker B3. The image byte at 0x2000 must
// stay 00.
TEST_F(MemoryPanelTest, EditingRomSelectsABankInsteadOfChangingTheImage) {
    ShowAt(0x2000);
    panel->SelectCell(0, 0);
    ASSERT_EQ(Mem.RomBank, 1);

    EditWith("103", [&] { panel->MemColDblClick(0); });  // only the low 8 bits are written
    EXPECT_EQ(Mem.RomBank, 3);
    EXPECT_EQ(Mem.RomImage[0x2000], 0x00);
    EXPECT_EQ(DebugRead(0x4000), 0xB3);
}

TEST_F(MemoryPanelTest, EditLeftWithCancelOrWithoutANumberWritesNothing) {
    Mem.Wram[0x100] = 0x77;
    ShowAt(0xC100);
    panel->SelectCell(0, 0);

    // A valid number is typed before Cancel, so an unchanged byte shows that the button decided
    // and not the text.
    whenModalAppears<TNewValueDlg>([](TNewValueDlg* dlg) {
        dlg->Address->setText("12");
        dlg->CancelBtn->click();
    });
    QTest::keyClick(panel->MemCol[0], Qt::Key_Enter);
    EditWith("zz", [&] { QTest::keyClick(panel->MemCol[0], Qt::Key_Enter); });
    EXPECT_EQ(Mem.Wram[0x100], 0x77);

    // Without a selected byte there is nothing to edit: no dialog opens.
    panel->Refresh();
    bool opened = false;
    whenModalAppears<TNewValueDlg>([&](TNewValueDlg*) { opened = true; }, 200);
    QTest::keyClick(panel->MemCol[0], Qt::Key_Enter);
    // Waiting past the 200 ms limit lets the poll give up and delete its timer while `opened` is
    // still in scope.
    QTest::qWait(300);
    EXPECT_FALSE(opened);
}

TEST_F(MemoryPanelTest, GoToAddressStartsEmptyAndMovesTheCursor) {
    goToDlg.Address->setText("old text");
    ShowAt(0);
    // Starting from "unset" shows that the dialog really opened: an empty result can come from its
    // field alone.
    QString offered = "unset";
    whenModalAppears<TGoToDlg>([&](TGoToDlg* dlg) {
        offered = dlg->Address->text();
        dlg->Address->setText("c123");
        dlg->OKBtn->click();
    });
    QTest::keyClick(panel->MemCol[4], Qt::Key_G);
    EXPECT_EQ(offered, "");
    // The address is taken as typed, in lower case too, and is not rounded down to a multiple of
    // 8.
    EXPECT_EQ(panel->MemoryCursor(), 0xC123);
    EXPECT_EQ(Address(0), "00C123");

    whenModalAppears<TGoToDlg>([](TGoToDlg* dlg) {
        // Text that is no hexadecimal number leaves the cursor where it was, even after OK.
        dlg->Address->setText("none");
        dlg->OKBtn->click();
    });
    panel->MemGotoClick();
    EXPECT_EQ(panel->MemoryCursor(), 0xC123);
}

TEST_F(MemoryPanelTest, SearchFindsWordsAtEvenAddressesAndRepeatsPastTheMatch) {
    // In high RAM, which no other range mirrors.
    std::memset(&Io(0xFF80), 0, 0x7F);
    // The copy at FF81 is the trap: it lies nearest to the cursor but at an odd address, so a word
    // search must pass over it and stop at FF90.
    for (uint16_t address : {0xFF81, 0xFF90, 0xFFA0}) Put(address, {0x34, 0x12});
    ShowAt(0xFF80);

    Search(1, "1234");
    EXPECT_EQ(panel->MemoryCursor(), 0xFF90);
    EXPECT_EQ(Address(0), "00FF90");

    // The dialog keeps its type and text: OK alone repeats the search.
    whenModalAppears<TSearchDlg>([](TSearchDlg* dlg) {
        EXPECT_EQ(dlg->Size->currentText(), "Single Word");
        EXPECT_EQ(dlg->Value->text(), "1234");
        dlg->OKBtn->click();
    });
    panel->Searchforvalue1Click();
    EXPECT_EQ(panel->MemoryCursor(), 0xFFA0);

    // The cursor stands on the last match and the search begins beyond it. It does not come round
    // to FF90 again, so it reports a failure and leaves the cursor alone.
    Search(1, "1234");
    EXPECT_EQ(panel->MemoryCursor(), 0xFFA0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, "Search error");
    EXPECT_EQ(host.messages[0].text, "No matches found");
    EXPECT_EQ(host.messages[0].icon, MsgIcon::None);
    EXPECT_EQ(host.messages[0].owner, MsgOwner::DebuggerWindow);
}

TEST_F(MemoryPanelTest, SearchForCharactersAndItsRefusals) {
    // The text starts at the odd address D201, after an x at D200 that matches one character and
    // then fails. Character searches are not held to even addresses.
    Put(0xD200, {'x', 'x', 'y'});
    ShowAt(0xD000);
    Search(3, "xy");
    EXPECT_EQ(panel->MemoryCursor(), 0xD201);

    // 256 characters are one more than allowed. This refusal and the next each give one message
    // and leave the cursor on the earlier match.
    Search(3, QString(256, 'x'));
    Search(0, "no number");
    EXPECT_EQ(panel->MemoryCursor(), 0xD201);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].caption, "Search error");
    EXPECT_EQ(host.messages[0].text, "The search text is longer than 255 characters.");
    EXPECT_EQ(host.messages[1].text, "The search value is not a hexadecimal number.");

    // Cancel leaves everything alone.
    whenModalAppears<TSearchDlg>([](TSearchDlg* dlg) {
        dlg->Value->setText("78");
        dlg->CancelBtn->click();
    });
    panel->Searchforvalue1Click();
    EXPECT_EQ(panel->MemoryCursor(), 0xD201);
    EXPECT_EQ(host.messages.size(), 2u);
}

TEST_F(MemoryPanelTest, WithoutARomNothingMoves) {
    ShowAt(0xC000);
    KSTX_CloseROM();
    QTest::keyClick(panel->MemCol[0], Qt::Key_PageDown);
    EXPECT_EQ(panel->MemoryCursor(), 0xC000);
    // Without a cartridge Refresh leaves the rows as they were, so the old address stays on show
    // even though another cursor was set.
    panel->SetMemoryCursor(0xD000);
    panel->Refresh();
    EXPECT_EQ(Address(0), "00C000");
}

}  // namespace
}  // namespace kstx
