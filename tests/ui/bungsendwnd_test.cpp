// The transfer's progress window and error box, driven by transfers into the simulated
// writer, and the menu command's entry on a machine without a parallel port.
#include "bungsendwnd.h"
#include "modal_helper.h"
#include "xchanger_sim.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <filesystem>
#include <fstream>

namespace kstx {
namespace {

using sim::ChipModel;
using sim::XChangerSim;

struct Message {
    QString caption, text;
    bool windowVisible;
};

// Notes how the window looked when the transfer first touched the port.
class FirstCycleSpy final : public PortIo {
public:
    FirstCycleSpy(PortIo& inner, TBungSendWnd& window) : inner_(inner), window_(window) {}
    bool Open(uint16_t base) override {
        if (!seen) {
            seen = true;
            visibleAtStart = window_.isVisible();
            exposedAtStart = window_.windowHandle() && window_.windowHandle()->isExposed();
            positionAtStart = window_.ProgressBar1->value();
        }
        return inner_.Open(base);
    }
    void Close() override { inner_.Close(); }
    void PortWrite(uint16_t port, uint8_t value) override { inner_.PortWrite(port, value); }
    uint8_t PortRead(uint16_t port) override { return inner_.PortRead(port); }

    bool seen = false;
    bool visibleAtStart = false;
    bool exposedAtStart = false;
    int positionAtStart = -1;

private:
    PortIo& inner_;
    TBungSendWnd& window_;
};

class BungSendWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetBungMessageHook([this](const QString& caption, const QString& text) {
            messages.push_back({caption, text, window.isVisible()});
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
    int Send(XChangerSim& sim, const std::string& path) {
        sim::FakeClock clock;
        XChangerLink link(sim, clock);
        return window.Transfer(link, path);
    }

    QTemporaryDir dir;
    TBungSendWnd window;
    std::vector<Message> messages;
};

TEST_F(BungSendWndTest, LaysOutTheSmallProgressWindow) {
    EXPECT_EQ(window.windowTitle(), "Send to XChanger");
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "fixed size";
    EXPECT_GE(window.width(), 241);
    EXPECT_GE(window.height(), 48);
    EXPECT_EQ(window.Label1->text(), "Sending to Bung XChanger...");
    EXPECT_EQ(window.Label1->pos(), QPoint(8, 8));
    const QRect bar = window.ProgressBar1->geometry();
    EXPECT_EQ(bar.left(), 8);
    EXPECT_EQ(bar.height(), 16);
    EXPECT_GE(bar.top(), 24);
    EXPECT_EQ(window.width() - bar.right() - 1, 8);
    EXPECT_EQ(window.height() - bar.bottom() - 1, 8);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(BungSendWndTest, ShowsProgressWhileSendingAndHidesAfterwards) {
    XChangerSim sim(ChipModel::Flash4M);
    FirstCycleSpy spy(sim, window);
    sim::FakeClock clock;
    XChangerLink link(spy, clock);
    window.ProgressBar1->setMaximum(9);
    window.ProgressBar1->setValue(5);  // left over from an earlier transfer

    EXPECT_EQ(window.Transfer(link, WriteImage(0x10000)), 1);
    EXPECT_TRUE(spy.visibleAtStart) << "shown before the writer is searched";
    EXPECT_TRUE(spy.exposedAtStart) << "on the screen, although the transfer holds the event loop";
    EXPECT_EQ(spy.positionAtStart, 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(window.ProgressBar1->maximum(), 4);
    EXPECT_EQ(window.ProgressBar1->value(), 4);
    EXPECT_EQ(window.Label1->text(), "Sending to Bung XChanger (48k/64k)...");
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QPoint offset =
            window.frameGeometry().center() - screen->availableGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 2) << "centred on the screen";
    }
}

TEST_F(BungSendWndTest, TheLabelOfA2MiBImageFitsAboveTheBar) {
    window.SetProgressText("Sending to Bung XChanger (2032k/2048k)...");
    const QRect label = window.Label1->geometry();
    EXPECT_LE(label.right(), window.width() - 8);
    EXPECT_LT(label.bottom(), window.ProgressBar1->geometry().top());
}

TEST_F(BungSendWndTest, ReportsAFailedTransferInAnErrorBoxAfterHiding) {
    XChangerSim sim(ChipModel::Flash16M);
    EXPECT_EQ(Send(sim, WriteImage(49152)), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Error");
    EXPECT_EQ(messages[0].text, "Error sending ROM");
    EXPECT_FALSE(messages[0].windowVisible);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(BungSendWndTest, TheLabelKeepsItsTextUntilTheNextBlockGoesOut) {
    XChangerSim sim(ChipModel::Flash4M);
    ASSERT_EQ(Send(sim, WriteImage(0x8000)), 1);
    ASSERT_EQ(window.Label1->text(), "Sending to Bung XChanger (16k/32k)...");

    XChangerSim noWriter(ChipModel::Flash4M);
    noWriter.writerBase.reset();
    EXPECT_EQ(Send(noWriter, WriteImage(0x10000)), 0);
    EXPECT_EQ(window.Label1->text(), "Sending to Bung XChanger (16k/32k)...");
    EXPECT_EQ(window.ProgressBar1->value(), 0);
    EXPECT_TRUE(messages.empty()) << "no writer, no message";
}

TEST_F(BungSendWndTest, WithoutAHookTheErrorIsARealMessageBox) {
    SetBungMessageHook({});
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenModalAppears<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
    });
    XChangerSim sim(ChipModel::Flash4M);
    EXPECT_EQ(Send(sim, ""), 1);
    EXPECT_EQ(title, "Error");
    EXPECT_EQ(text, "Error sending ROM");
    EXPECT_EQ(icon, QMessageBox::Critical);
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
    EXPECT_TRUE(messages.empty());
    const auto windows = owner.findChildren<TBungSendWnd*>();
    ASSERT_EQ(windows.size(), 1) << "one progress window, kept between transfers";
    EXPECT_FALSE(windows[0]->isVisible());
}

}  // namespace
}  // namespace kstx
