// The transfer's progress window and messages, driven by transfers into the simulated
// writer on a thread of their own, and the menu command's entry on this machine.
#include "bungsendwnd.h"
#include "modal_helper.h"
#include "xchanger_gate.h"
#include "xchanger_parport_tree.h"
#include "xchanger_sim.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kstx {
namespace {

using sim::ChipModel;
using sim::GatedPort;
using sim::XChangerSim;

struct Shown {
    BungMessage message;
    bool windowVisible;
};

const QString kNoWriterAdvice =
    "\n\nCheck that the writer is connected to the parallel port and powered.";

class BungSendWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetBungMessageHook([this](const BungMessage& message) {
            shown.push_back({message, window.isVisible()});
        });
    }
    void TearDown() override { SetBungMessageHook({}); }

    std::string WriteImage(size_t size) {
        const std::string path = dir.filePath("game.gb").toStdString();
        std::vector<char> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 + (i >> 10));
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(size));
        return path;
    }
    TransferReport Send(PortIo& port, const std::string& path) {
        sim::FakeClock clock;
        XChangerLink link(port, clock);
        return window.Transfer(link, path);
    }
    // The one message of a transfer, shown after the window was hidden.
    BungMessage OnlyMessage() {
        EXPECT_EQ(shown.size(), 1u);
        if (shown.empty()) return {};
        EXPECT_FALSE(shown.back().windowVisible) << "the window is hidden before the message";
        return shown.back().message;
    }

    QTemporaryDir dir;
    TBungSendWnd window;
    std::vector<Shown> shown;
};

TEST_F(BungSendWndTest, LaysOutTheSmallProgressWindowWithACancelButton) {
    EXPECT_EQ(window.windowTitle(), "Send to XChanger");
    EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "fixed size";
    EXPECT_GE(window.width(), 241);
    EXPECT_EQ(window.Label1->text(), "Sending to Bung XChanger...");
    EXPECT_EQ(window.Label1->pos(), QPoint(8, 8));
    const QRect bar = window.ProgressBar1->geometry();
    EXPECT_EQ(bar.left(), 8);
    EXPECT_EQ(bar.height(), 16);
    EXPECT_GE(bar.top(), 24);
    EXPECT_EQ(window.width() - bar.right() - 1, 8);

    const QRect button = window.CancelButton->geometry();
    EXPECT_EQ(window.CancelButton->text(), "Cancel");
    EXPECT_GT(button.top(), bar.bottom());
    EXPECT_LE(std::abs(button.center().x() - window.rect().center().x()), 1) << "centred";
    EXPECT_EQ(window.height() - button.bottom() - 1, 8);
    window.CancelButton->setText("Cancelling...");
    EXPECT_LE(window.CancelButton->sizeHint().width(), button.width()) << "room for both texts";
    EXPECT_FALSE(window.isVisible());
}

TEST_F(BungSendWndTest, ShowsProgressWhileSendingAndHidesAfterwards) {
    XChangerSim sim(ChipModel::Flash4M);
    GatedPort gate(sim, [] { return true; });  // at the first touch of the port
    bool visible = false, exposed = false, modal = false, cancelOffered = false;
    int position = -1;
    gate.ReleaseWhen([&] {
        visible = window.isVisible();
        modal = QApplication::activeModalWidget() == &window;
        cancelOffered = window.CancelButton->isEnabled();
        position = window.ProgressBar1->value();
        // Mapped and exposed by the event loop while the transfer waits.
        exposed = window.windowHandle() && window.windowHandle()->isExposed();
        return exposed;
    });
    window.ProgressBar1->setMaximum(9);
    window.ProgressBar1->setValue(5);  // left over from an earlier transfer

    EXPECT_EQ(Send(gate, WriteImage(0x10000)).outcome, TransferOutcome::Written);
    EXPECT_FALSE(gate.TimedOut());
    EXPECT_TRUE(visible) << "shown before the writer is searched";
    EXPECT_TRUE(exposed);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(cancelOffered);
    EXPECT_EQ(position, 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.ProgressBar1->maximum(), 4);
    EXPECT_EQ(window.ProgressBar1->value(), 4);
    EXPECT_EQ(window.Label1->text(), "Sending to Bung XChanger (48k/64k)...");
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QPoint offset =
            window.frameGeometry().center() - screen->availableGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 2) << "centred on the screen";
    }
    EXPECT_EQ(OnlyMessage().icon, QMessageBox::Information);
}

TEST_F(BungSendWndTest, TheLabelOfA2MiBImageFitsAboveTheBar) {
    window.SetProgressText("Sending to Bung XChanger (2032k/2048k)...");
    const QRect label = window.Label1->geometry();
    EXPECT_LE(label.right(), window.width() - 8);
    EXPECT_LT(label.bottom(), window.ProgressBar1->geometry().top());
}

TEST_F(BungSendWndTest, TellsHowEveryTransferEnded) {
    const QString noPermission =
        "You have no permission to use the parallel port:\n"
        "sim-parport@888, which the group \"lp\" may use\n"
        "sim-parport@632, which the group \"lp\" may use\n\n"
        "Add your user to the group \"lp\" (for example: sudo usermod -aG lp $USER), then log "
        "out and back in.";
    struct Case {
        const char* name;
        std::function<void(XChangerSim&)> arrange;
        size_t imageSize;
        TransferOutcome outcome;
        QMessageBox::Icon icon;
        QString caption, text;
    };
    const Case cases[] = {
        {"written", [](XChangerSim&) {}, 0x10000, TransferOutcome::Written,
         QMessageBox::Information, "Send to XChanger",
         "The ROM game.gb (64 KiB) was written to the cartridge and verified."},
        {"no writer", [](XChangerSim& s) { s.writerBase.reset(); }, 0x8000,
         TransferOutcome::NoWriter, QMessageBox::Critical, "Error",
         "No Bung XChanger was found.\n\nPorts tried:\n"
         "0x378 (sim-parport@888): no writer answered\n"
         "0x278 (sim-parport@632): no writer answered" +
             kNoWriterAdvice},
        {"no parallel port", [](XChangerSim& s) { s.portBases.clear(); }, 0x8000,
         TransferOutcome::NoWriter, QMessageBox::Critical, "Error",
         "No Bung XChanger was found.\n\nPorts tried:\n"
         "0x378: no parallel port at this address\n"
         "0x278: no parallel port at this address" +
             kNoWriterAdvice},
        {"no permission", [](XChangerSim& s) { s.deniedBases = {0x378, 0x278}; }, 0x8000,
         TransferOutcome::NoPermission, QMessageBox::Critical, "Error", noPermission},
        {"an image of the wrong size", [](XChangerSim&) {}, 49152, TransferOutcome::Failed,
         QMessageBox::Critical, "Error", "Error sending ROM"},
        {"a port fault", [](XChangerSim& s) { s.faultAfterPortCycles = 400; }, 0x8000,
         TransferOutcome::PortFault, QMessageBox::Critical, "Error", "Error sending ROM"},
    };
    for (const Case& c : cases) {
        shown.clear();
        XChangerSim sim(ChipModel::Flash4M);
        c.arrange(sim);
        EXPECT_EQ(Send(sim, WriteImage(c.imageSize)).outcome, c.outcome) << c.name;
        const BungMessage message = OnlyMessage();
        EXPECT_EQ(message.icon, c.icon) << c.name;
        EXPECT_EQ(message.caption, c.caption) << c.name;
        EXPECT_EQ(message.text, c.text) << c.name;
        EXPECT_FALSE(window.isVisible()) << c.name;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.name;
        EXPECT_FALSE(sim.Held()) << c.name;
    }
}

// The real port's refusals, on a fake /proc and /dev. The refused open is put in by hand
// because root opens any node: this runs the same as root in CI.
TEST_F(BungSendWndTest, ThePortsRefusalsReachTheMessage) {
    sim::FakeParportTree tree;
    const std::filesystem::path node = tree.dev / "parport0";
    std::ofstream(node) << "";
    const QString device = QString::fromStdString(node.string());
    const QString group = QFileInfo(device).group();
    const QString missing = QString::fromStdString((tree.dev / "parport1").string());
    ASSERT_FALSE(group.isEmpty());

    struct Case {
        const char* name;
        bool refuse;
        QString text;
    };
    const Case cases[] = {
        {"no permission on parport0", true,
         QString("You have no permission to use the parallel port:\n%1, which the group "
                 "\"%2\" may use\n\nAdd your user to the group \"%2\" (for example: sudo "
                 "usermod -aG %2 $USER), then log out and back in.")
             .arg(device, group)},
        {"parport0 opens but is no parallel port; parport1 has no node", false,
         QString("No Bung XChanger was found.\n\nPorts tried:\n"
                 "0x378 (%1): cannot claim the port: %2\n"
                 "0x278 (%3): No such file or directory")
                 .arg(device, QString::fromStdString(std::generic_category().message(ENOTTY)),
                      missing) +
             kNoWriterAdvice},
    };
    for (const Case& c : cases) {
        shown.clear();
        PpdevPort port(tree.proc.string(), tree.dev.string(), [&](const char* path, int flags) {
            if (!c.refuse || path != node.string()) return OpenDevice(path, flags);
            errno = EACCES;
            return -1;
        });
        Send(port, WriteImage(0x8000));
        const BungMessage message = OnlyMessage();
        EXPECT_EQ(message.caption, "Error") << c.name;
        EXPECT_EQ(message.text, c.text) << c.name;
    }
}

// Holds the transfer in block 1 of a four-block image on the 4-Mbit chip (64 programs a
// block), cancels there in one of the ways the window offers, and lets it go on.
TEST_F(BungSendWndTest, ACancelMidTransferEndsItAfterTheBlockUnderWay) {
    struct Case {
        const char* name;
        std::function<void(TBungSendWnd&)> cancel;
    };
    const Case cases[] = {
        {"the Cancel button",
         [](TBungSendWnd& w) { QTest::mouseClick(w.CancelButton, Qt::LeftButton); }},
        {"Escape", [](TBungSendWnd& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"closing the window", [](TBungSendWnd& w) { w.close(); }},
    };
    for (const Case& c : cases) {
        shown.clear();
        XChangerSim sim(ChipModel::Flash4M);
        const std::vector<uint8_t> before = sim.flash;
        GatedPort gate(sim, [&] { return sim.chipOps.size() >= 64 + 8; });
        bool stillShown = false, buttonOff = false;
        QString buttonText;
        gate.ReleaseWhen([&] {
            c.cancel(window);
            stillShown = window.isVisible();
            buttonOff = !window.CancelButton->isEnabled();
            buttonText = window.CancelButton->text();
            return true;
        });
        const TransferReport report = Send(gate, WriteImage(0x10000));
        EXPECT_FALSE(gate.TimedOut()) << c.name;
        EXPECT_TRUE(stillShown) << c.name << ": shown until the block under way is done";
        EXPECT_TRUE(buttonOff) << c.name;
        EXPECT_EQ(buttonText, "Cancelling...") << c.name;

        EXPECT_EQ(report.outcome, TransferOutcome::CancelledIncomplete) << c.name;
        EXPECT_EQ(report.blocksWritten, 2) << c.name;
        EXPECT_EQ(sim.chipOps.size(), 2u * 64) << c.name << ": nothing programmed after it";
        EXPECT_TRUE(std::equal(sim.flash.begin() + 0x8000, sim.flash.end(),
                               before.begin() + 0x8000))
            << c.name;
        EXPECT_FALSE(sim.Held()) << c.name;
        EXPECT_EQ(sim.Mode(), kModeIdle) << c.name << ": the writer is left idle";

        const BungMessage message = OnlyMessage();
        EXPECT_EQ(message.icon, QMessageBox::Warning) << c.name;
        EXPECT_EQ(message.caption, "Send to XChanger") << c.name;
        EXPECT_EQ(message.text,
                  "The transfer was cancelled after 32 KiB of 64 KiB. The cartridge is "
                  "incomplete: send the ROM again before playing it.")
            << c.name;
    }

    // The next transfer starts afresh: offered a Cancel, not cancelled, and written whole.
    shown.clear();
    XChangerSim sim(ChipModel::Flash4M);
    EXPECT_EQ(Send(sim, WriteImage(0x10000)).outcome, TransferOutcome::Written);
    EXPECT_EQ(window.CancelButton->text(), "Cancel");
    EXPECT_TRUE(window.CancelButton->isEnabled());
}

TEST_F(BungSendWndTest, TheOtherCancelsSayWhatTheCartridgeHolds) {
    struct Case {
        const char* name;
        ChipModel chip;
        std::function<bool(XChangerSim&)> holdWhen;
        QMessageBox::Icon icon;
        QString text;
    };
    const Case cases[] = {
        {"while the writer is searched", ChipModel::Flash16M, [](XChangerSim&) { return true; },
         QMessageBox::Information,
         "The transfer was cancelled before anything was written. The cartridge is "
         "unchanged."},
        {"in the last block", ChipModel::Flash4M,
         [](XChangerSim& s) { return s.chipOps.size() >= 3 * 64 + 1; }, QMessageBox::Warning,
         "The transfer was cancelled while the cartridge was being checked. The whole ROM was "
         "written, but not verified, so the cartridge may be incomplete: send the ROM again to "
         "be sure."},
    };
    for (const Case& c : cases) {
        shown.clear();
        XChangerSim sim(c.chip);
        GatedPort gate(sim, [&] { return c.holdWhen(sim); });
        gate.ReleaseWhen([&] {
            window.CancelButton->click();
            return true;
        });
        Send(gate, WriteImage(0x10000));
        EXPECT_FALSE(gate.TimedOut()) << c.name;
        const BungMessage message = OnlyMessage();
        EXPECT_EQ(message.icon, c.icon) << c.name;
        EXPECT_EQ(message.text, c.text) << c.name;
    }
}

TEST_F(BungSendWndTest, TheEventLoopKeepsRunningDuringATransfer) {
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);

    XChangerSim sim(ChipModel::Flash4M);
    GatedPort gate(sim, [&] { return sim.chipOps.size() >= 2 * 64 + 1; });  // in block 2
    int ticksAtHold = -1, positionWhileHeld = -1;
    gate.ReleaseWhen([&] {
        if (ticksAtHold < 0) ticksAtHold = ticks;
        positionWhileHeld = window.ProgressBar1->value();
        return ticks >= ticksAtHold + 5;  // timer events keep arriving while it is held
    });
    EXPECT_EQ(Send(gate, WriteImage(0x10000)).outcome, TransferOutcome::Written);
    EXPECT_TRUE(gate.WasHeld());
    EXPECT_FALSE(gate.TimedOut()) << "the event loop stood still during the transfer";
    EXPECT_NE(gate.HeldThread(), std::this_thread::get_id()) << "the transfer has its own thread";
    EXPECT_EQ(positionWhileHeld, 2) << "progress arrives while the transfer runs";
}

// Quitting ends every event loop, the transfer's too: the transfer must still stop at the
// end of its block and let the port go before the program closes. In a process of its
// own, since the quit also ends every later event loop of the process.
TEST_F(BungSendWndTest, QuittingTheProgramMidTransferCancelsIt) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, not a fork of this one
    EXPECT_EXIT(
        {
            XChangerSim sim(ChipModel::Flash4M);
            // The program quits while the second block is being written. The transfer
            // stays held until the window has asked it to stop (the bound lets it go
            // then), so that it cannot write more blocks first, however the threads run.
            GatedPort gate(sim, [&] { return sim.chipOps.size() >= 64 + 8; }, std::chrono::seconds(1));
            gate.ReleaseWhen([] {
                QCoreApplication::exit(0);
                return false;
            });
            const TransferReport report = Send(gate, WriteImage(0x10000));
            const bool stopped = report.outcome == TransferOutcome::CancelledIncomplete &&
                                 report.blocksWritten == 2 && !sim.Held() &&
                                 sim.Mode() == kModeIdle && !window.isVisible() && gate.TimedOut();
            std::exit(stopped ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(BungSendWndTest, WithoutAHookTheMessageIsARealBoxOwnedByTheOwner) {
    SetBungMessageHook({});
    QWidget owner;
    TBungSendWnd owned(&owner);
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    whenModalAppears<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        parent = box->parentWidget();
    });
    XChangerSim sim(ChipModel::Flash4M);
    sim::FakeClock clock;
    XChangerLink link(sim, clock);
    owned.Transfer(link, "");
    EXPECT_EQ(title, "Error");
    EXPECT_EQ(text, "Error sending ROM");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(parent, &owner);
}

bool MachineHasAParallelPort() {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(kParportProcRoot, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().filename().string().rfind("parport", 0) == 0) return true;
    return false;
}

TEST_F(BungSendWndTest, TheMenuEntryFindsNoWriterWithoutAParallelPort) {
    if (MachineHasAParallelPort()) GTEST_SKIP() << "this machine has a parallel port";
    QWidget owner;
    SendToBungXChanger(&owner, WriteImage(0x8000));
    SendToBungXChanger(&owner, "");
    ASSERT_EQ(shown.size(), 2u);
    for (const Shown& s : shown) {
        EXPECT_EQ(s.message.text,
                  "No Bung XChanger was found.\n\nPorts tried:\n"
                  "0x378: no parallel port at this address\n"
                  "0x278: no parallel port at this address" +
                      kNoWriterAdvice);
    }
    const auto windows = owner.findChildren<TBungSendWnd*>();
    ASSERT_EQ(windows.size(), 1) << "one progress window, kept between transfers";
    EXPECT_FALSE(windows[0]->isVisible());
}

}  // namespace
}  // namespace kstx
