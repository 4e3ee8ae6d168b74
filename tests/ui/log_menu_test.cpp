// The debugger's Log menu: its switches open the log file, "View log..." shows it,
// "Edit logged addresses..." limits the trace, "Clear all" empties the file.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>

#include "debugger/ui/logwnd.h"
#include "modal_helper.h"
#include "qthost_fixture.h"
#include "runcontrol.h"
#include "tracelog.h"

namespace kstx {
namespace {

// Menu actions of the debugger window are triggered, a tiny looping program is stepped one
// instruction at a time, and the log file is read back to see what was written. The fixture points
// the log into a temporary folder and stops the program at 0150, so each test knows which
// instruction comes next. The log, its switches and the address ranges are reached through free
// functions and not through the window, so they have to be put back after use.
class LogMenuTest : public test::QtHostTest {
protected:
    void SetUp() override {
        QtHostTest::SetUp();
        // A folder the menu must make first.
        logFile_ = QString::fromStdString((folder_.Path() / "logs" / "trace.log").string());
        wnd->SetLogFile(logFile_);
        // 0150: inc b / ld a,$41 / ldh ($01),a / ld a,$81 / ldh ($02),a / jr $0150
        test::TinyRom rom;
        // Execution enters at 0100, where the jump leads past the cartridge header to 0150. The
        // last instruction ends at 015B, and its offset F5 is -11, which leads back to 0150.
        rom.Place(0x0100, {0xC3, 0x50, 0x01})
            .Place(0x0150, {0x04, 0x3E, 0x41, 0xE0, 0x01, 0x3E, 0x81, 0xE0, 0x02, 0x18, 0xF5});
        Load(rom);
        KSTX_EnterDebug();
        // This step takes the jump, so the first instruction a test can trace is the one at 0150.
        StepCommand();
    }
    void TearDown() override {
        // Triggering a checked item switches it off as a click would, which closes the log. It has
        // to happen before the base class tears down, while the window can still be used.
        for (QAction* a : {wnd->Enablelogging1, wnd->Loglinkportsend1, wnd->Loglinkportreceive1})
            if (a->isChecked()) a->trigger();
        QtHostTest::TearDown();
    }

    std::string FileText() const {
        // Text still buffered would be missing from the file, so it is flushed before reading.
        FlushLog();
        const std::vector<uint8_t> bytes = test::ReadFileBytes(logFile_.toStdString());
        return std::string(bytes.begin(), bytes.end());
    }

    test::TempFolder folder_;
    QString logFile_;
};

TEST_F(LogMenuTest, EnableLoggingTracesIntoTheFileAndViewLogShowsIt) {
    ASSERT_TRUE(wnd->Enablelogging1->isCheckable());
    wnd->Enablelogging1->trigger();
    ASSERT_TRUE(LogOpen());
    EXPECT_TRUE(TraceEnabled());
    StepCommand();
    StepCommand();
    const std::string text = FileText();
    // Position 0 means that nothing precedes the first traced instruction, neither a heading nor
    // the jump stepped in SetUp.
    EXPECT_EQ(text.find("00:0150  04        inc  b"), 0u) << text;
    EXPECT_NE(text.find("00:0151  3E 41     ld   a,$41"), std::string::npos);

    wnd->Viewlog1->trigger();
    TLogWnd* view = wnd->LogWnd();
    ASSERT_TRUE(view->isVisible());
    EXPECT_TRUE(view->Path->text().startsWith(logFile_)) << view->Path->text().toStdString();
    EXPECT_EQ(view->Text->toPlainText().toStdString(), text);

    // Switched off, the file is closed and what it holds stays.
    wnd->Enablelogging1->trigger();
    EXPECT_FALSE(LogOpen());
    StepCommand();
    EXPECT_EQ(FileText(), text);

    wnd->Clearall1->trigger();
    EXPECT_EQ(FileText(), "");
    EXPECT_TRUE(view->Text->toPlainText().isEmpty()) << "the open view follows";
    view->hide();
}

TEST_F(LogMenuTest, LoggedAddressesLimitTheTrace) {
    QString refused;
    whenModalAppears<TLogRangesDlg>([&](TLogRangesDlg* dlg) {
        dlg->Ranges->setPlainText("0152-0150");
        // A refused entry leaves the dialog open with its error shown, so the same dialog can be
        // corrected and accepted below.
        dlg->OKBtn->click();
        refused = dlg->Error->text();
        dlg->Ranges->setPlainText("0151\n0155-0156");
        dlg->OKBtn->click();
    });
    wnd->Editloggedaddresses1->trigger();
    EXPECT_EQ(refused, "'0152-0150': the range ends before it starts");
    ASSERT_EQ(LoggedRanges().size(), 2u);

    wnd->Enablelogging1->trigger();
    // Six steps make one full round: 0150, 0151, 0153, 0155, 0157 and 0159. Only 0151 and 0155
    // fall within the ranges, and 0153 lies in the gap between them.
    for (int i = 0; i < 6; ++i) StepCommand();
    const std::string text = FileText();
    EXPECT_EQ(text.find("00:0150"), std::string::npos);
    EXPECT_NE(text.find("00:0151"), std::string::npos);
    EXPECT_NE(text.find("00:0155"), std::string::npos);
    EXPECT_EQ(text.find("00:0153"), std::string::npos);

    // The dialog shows the ranges as they are.
    QString shown;
    whenModalAppears<TLogRangesDlg>([&](TLogRangesDlg* dlg) {
        shown = dlg->Ranges->toPlainText();
        dlg->CancelBtn->click();
    });
    wnd->Editloggedaddresses1->trigger();
    EXPECT_EQ(shown, "0151\n0155-0156\n");
    // TearDown resets only the switches, so the ranges are emptied here to keep them from limiting
    // later traces.
    SetLoggedRanges({});
}

TEST_F(LogMenuTest, LinkPortItemsLogTheBytesSent) {
    wnd->Loglinkportsend1->trigger();
    ASSERT_TRUE(LogOpen()) << "a link port item alone opens the log";
    // The fifth step runs the write of $81 to port 02, which starts the transfer of the $41
    // already put in port 01. Tracing is off, so the send line is all the file holds.
    for (int i = 0; i < 5; ++i) StepCommand();
    EXPECT_EQ(FileText(), "; link send $41\n");
    wnd->Loglinkportreceive1->trigger();
    EXPECT_TRUE(LinkReceiveLogged());
    wnd->Loglinkportsend1->trigger();
    EXPECT_TRUE(LogOpen()) << "still wanted by the receive item";
    wnd->Loglinkportreceive1->trigger();
    EXPECT_FALSE(LogOpen());
}

TEST_F(LogMenuTest, ALogThatCannotBeOpenedIsReportedAndTheSwitchStaysOff) {
    // A regular file where the log's folder should be.
    test::WriteFileBytes((folder_.Path() / "logs").string(), {1});
    wnd->Enablelogging1->trigger();
    // A checkable item checks itself when triggered, so the failure has to uncheck it again.
    EXPECT_FALSE(wnd->Enablelogging1->isChecked());
    EXPECT_FALSE(LogOpen());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Log");
    EXPECT_NE(messages[0].text.find("cannot be opened"), std::string::npos);
}

}  // namespace
}  // namespace kstx
