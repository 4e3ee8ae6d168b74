// The debug-warnings dialog through KSTX_DebugWarnDlg: ticks are copied only on OK and
// kept between openings whichever way the dialog was left.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include <vector>

#include "debugger/ui/debugwarndlg.h"
#include "modal_helper.h"
#include "qthost_fixture.h"

namespace kstx {
namespace {

class DebugWarnDlgTest : public test::QtHostTest {
protected:
    // Opens the dialog through the export, lets `act` work on it, and returns the
    // export's result; `ticksSeen` receives the ticks the dialog opened with.
    int32_t Open(const std::function<void(TDebugWarnDlg*)>& act,
                 std::vector<bool>* ticksSeen = nullptr) {
        whenModalAppears<TDebugWarnDlg>([&](TDebugWarnDlg* dlg) {
            if (ticksSeen) {
                ticksSeen->clear();
                for (int i = 0; i < dlg->List->count(); ++i)
                    ticksSeen->push_back(dlg->List->item(i)->checkState() == Qt::Checked);
            }
            act(dlg);
        });
        return KSTX_DebugWarnDlg();
    }

    static std::vector<int32_t> Enabled() {
        return {HostRec.WarningEnabled, HostRec.WarningEnabled + kWarningCount};
    }
};

TEST_F(DebugWarnDlgTest, ListsTheElevenWarningsAllClearAtFirst) {
    std::vector<bool> ticks;
    Open([](TDebugWarnDlg* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Debug Warnings");
        ASSERT_EQ(dlg->List->count(), kWarningCount);
        EXPECT_EQ(dlg->List->item(0)->text(), "Attempt to access disabled RAM bank");
        EXPECT_EQ(dlg->List->item(8)->text(), "RAM/ROM page out of range");
        EXPECT_EQ(dlg->List->item(10)->text(), "GDMA enabled outside of VBlank");
        // Every warning reads in full, whatever the desktop's font.
        EXPECT_EQ(dlg->List->horizontalScrollBar()->maximum(), 0);
        for (int i = 0; i < dlg->List->count(); ++i)
            EXPECT_LE(dlg->List->visualItemRect(dlg->List->item(i)).width(), dlg->List->viewport()->width());
        EXPECT_LE(dlg->CancelBtn->geometry().right(), dlg->width());
        dlg->CancelBtn->click();
    }, &ticks);
    EXPECT_EQ(ticks, std::vector<bool>(kWarningCount, false));
}

TEST_F(DebugWarnDlgTest, EnableAllThenCancelChangesNothingButIsShownNextTime) {
    const int32_t result = Open([](TDebugWarnDlg* dlg) {
        dlg->Button1->click();
        dlg->CancelBtn->click();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Enabled(), std::vector<int32_t>(kWarningCount, 0));
    EXPECT_EQ(HostRec.AnyWarningEnabled, 0);

    std::vector<bool> ticks;
    const int32_t accepted = Open([](TDebugWarnDlg* dlg) {
        dlg->List->item(kWarnDmaOutsideHram)->setCheckState(Qt::Unchecked);
        dlg->OKBtn->click();
    }, &ticks);
    EXPECT_EQ(ticks, std::vector<bool>(kWarningCount, true));
    EXPECT_EQ(accepted, 1);
    std::vector<int32_t> expected(kWarningCount, 1);
    expected[kWarnDmaOutsideHram] = 0;
    EXPECT_EQ(Enabled(), expected);
    EXPECT_EQ(HostRec.AnyWarningEnabled, 1);
}

TEST_F(DebugWarnDlgTest, DisableAllWithOkTurnsEveryWarningOff) {
    Open([](TDebugWarnDlg* dlg) {
        dlg->Button1->click();
        dlg->OKBtn->click();
    });
    ASSERT_EQ(HostRec.AnyWarningEnabled, 1);
    const int32_t result = Open([](TDebugWarnDlg* dlg) {
        dlg->Button2->click();
        dlg->OKBtn->click();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Enabled(), std::vector<int32_t>(kWarningCount, 0));
    EXPECT_EQ(HostRec.AnyWarningEnabled, 0);
}

TEST_F(DebugWarnDlgTest, ClosingFromTheTitleBarDiscards) {
    const int32_t result = Open([](TDebugWarnDlg* dlg) {
        dlg->List->item(kWarnInvalidAddress)->setCheckState(Qt::Checked);
        dlg->close();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(HostRec.WarningEnabled[kWarnInvalidAddress], 0);
}

}  // namespace
}  // namespace kstx
