// The main window's "Send to Bung XChanger..." command with the simulated writer in the
// port's place: emulation waits while the transfer runs on its own thread, then resumes.
#include "bungsendwnd.h"
#include "frontend_fixture.h"
#include "xchanger_gate.h"
#include "xchanger_sim.h"

#include <QTemporaryDir>

#include <fstream>

namespace kstx::test {
namespace {

// Runs the menu command end to end while a gate holds the simulated port partway through the
// transfer, so a test can look at the window in the middle of it. The hooks capture this fixture,
// so they are set before the command is triggered and cleared before the members go.
class XChangerMenuTest : public FrontendTest {
protected:
    void SetUp() override {
        FrontendTest::SetUp();
        SetBungMessageHook([this](const BungMessage& message) { messages << message.text; });
        SetWriterConnectionHook([this] {
            return WriterConnection{std::make_unique<sim::PortRef>(gate),
                                    std::make_unique<sim::FakeClock>()};
        });
    }
    void TearDown() override {
        SetWriterConnectionHook({});
        SetBungMessageHook({});
        FrontendTest::TearDown();
    }

    sim::XChangerSim sim{sim::ChipModel::Flash4M};
    // 64 chip operations are the 64 pages of 256 bytes in block 0, so the condition turns true
    // once that block is programmed. The lambda reads sim, which is therefore declared first.
    sim::GatedPort gate{sim, [this] { return sim.chipOps.size() >= 64; }};  // in block 1
    QTemporaryDir dir;
    QStringList messages;
};

TEST_F(XChangerMenuTest, EmulationWaitsWhileTheTransferRuns) {
    const QString path = dir.filePath("game.gb");
    std::vector<char> image(0x10000);
    // i * 7 alone repeats every 256 bytes; i >> 9 shifts the pattern every 512, so block 1 starts
    // with 32 where block 0 starts with 0 and a misplaced block shows.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + (i >> 9));
    std::ofstream(path.toStdString(), std::ios::binary)
        .write(image.data(), static_cast<std::streamsize>(image.size()));

    Open();
    romChoice = {path};
    wnd->LoadROM1->trigger();
    int runsAtHold = -1, runsAtRelease = -1, polls = 0;
    QWidget* progress = nullptr;
    gate.ReleaseWhen([&] {
        if (runsAtHold < 0) {
            runsAtHold = core.Count("Run()");
            progress = QApplication::activeModalWidget();
        }
        if (++polls < 20) return false;  // twenty turns of the event loop while it is held
        runsAtRelease = core.Count("Run()");
        return true;
    });
    wnd->SendtoBungXChanger1->trigger();

    EXPECT_FALSE(gate.TimedOut());
    // Both counts start at -1 and would also match if the callback never ran; the check on
    // progress below rules that out, since only the callback sets it.
    EXPECT_EQ(runsAtRelease, runsAtHold) << "no emulation while the transfer runs";
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->objectName(), "BungSendWnd");
    EXPECT_EQ(progress->parentWidget(), wnd.get());
    EXPECT_EQ(messages,
              QStringList{"The ROM game.gb (64 KiB) was written to the cartridge and verified."});
    EXPECT_TRUE(std::equal(image.begin(), image.end(), sim.flash.begin(),
                           [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));

    const int runsAfter = core.Count("Run()");
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_GT(core.Count("Run()"), runsAfter) << "emulation resumes after the transfer";
}

}  // namespace
}  // namespace kstx::test
