// State images and rewind from the main window, with the real core behind it: F2 then
// F4 takes the game back, F6 and F7 choose the slot file, the slot submenus list each
// slot's time and thumbnail, a refused image is told in a message box, and Backspace
// rewinds muted.
#include "frontend_fixture.h"

#include <QLabel>
#include <QMenu>
#include <QTest>

#include <filesystem>

#include "../core/tiny_rom.h"
#include "machine.h"
#include "platform/qthost.h"
#include "stateimage.h"

namespace kstx::test {
namespace {

// Counts in the first byte of work RAM without end, a count every 28 clocks: whole runs
// (131,072 clocks) never bring the byte back round to where it was.
std::vector<uint8_t> CounterRom() {
    return BuildRomImage({
        0x21, 0x00, 0xC0,  // ld hl,C000
        0x34,              // inc (hl)
        0x00,              // nop
        0x18, 0xFC,        // jr back to inc (hl)
    });
}

class StateWindowTest : public FrontendTest {
protected:
    QtHost host;
    std::unique_ptr<TempRomFile> rom;
    std::vector<std::string> messages;

    void SetUp() override {
        FrontendTest::SetUp();
        SetCoreLink(nullptr);  // the real core
        host.SetMessageHook(
            [this](MsgOwner, const std::string&, const std::string& text, MsgIcon) { messages.push_back(text); });
        host.SetSettingsFile(settingsDir.path() + "/Palorn.conf");
        SetHost(&host);
        rom = std::make_unique<TempRomFile>(CounterRom(), "Counter.gb");
        romChoice = {QString::fromStdString(rom->Path())};
        Open();
        wnd->Enablesound1->trigger();  // off: the tests that need sound turn it on
        wnd->Runatmaximumpossiblespeed1->trigger();
        wnd->LoadROM1->trigger();
        ASSERT_TRUE(Machine.RomLoaded);
        RunPasses(4);
    }

    void TearDown() override {
        wnd.reset();
        SetHost(nullptr);
        FrontendTest::TearDown();
    }

    void RunPasses(int passes) {
        for (int pass = 0; pass < passes; ++pass) {
            bool done = false;
            wnd->AppIdle(done);
        }
    }

    std::string Slot(int slot) const {
        return (std::filesystem::path(rom->Path()).parent_path() / ("Counter.ss" + std::to_string(slot))).string();
    }
};

TEST_F(StateWindowTest, F2ThenF4TakesTheGameBack) {
    const uint8_t counter = Mem.Wram[0];
    QTest::keyClick(wnd.get(), Qt::Key_F2);
    ASSERT_TRUE(std::filesystem::exists(Slot(0)));
    EXPECT_EQ(wnd->Notice->text(), "State saved in slot 0");
    const std::vector<uint8_t> saved = ReadFileBytes(Slot(0));
    RunPasses(3);
    ASSERT_NE(Mem.Wram[0], counter);
    QTest::keyClick(wnd.get(), Qt::Key_F4);
    EXPECT_EQ(wnd->Notice->text(), "State loaded from slot 0");
    EXPECT_EQ(Mem.Wram[0], counter);
    int64_t savedAt = 0;
    ASSERT_EQ(KSTX_StateInfo(Slot(0).c_str(), &savedAt, nullptr), 1);
    EXPECT_EQ(WriteStateImage(savedAt), saved) << "the machine is exactly the one saved";
    EXPECT_TRUE(messages.empty());
}

// The keyboard repeats a held key: F4 held must not keep taking the game back, nor F2
// keep writing the slot.
TEST_F(StateWindowTest, AHeldF2OrF4ActsOnce) {
    QTest::keyClick(wnd.get(), Qt::Key_F2);
    const std::filesystem::file_time_type written = std::filesystem::last_write_time(Slot(0));
    const std::vector<uint8_t> saved = ReadFileBytes(Slot(0));
    RunPasses(3);
    const uint8_t counter = Mem.Wram[0];
    for (const Qt::Key key : {Qt::Key_F4, Qt::Key_F2}) {
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), /*autorep=*/true);
        QApplication::sendEvent(wnd.get(), &repeat);
    }
    EXPECT_EQ(Mem.Wram[0], counter) << "a repeated F4 loaded the state";
    EXPECT_EQ(ReadFileBytes(Slot(0)), saved) << "a repeated F2 saved again";
    EXPECT_EQ(std::filesystem::last_write_time(Slot(0)), written);
}

TEST_F(StateWindowTest, F6AndF7ChooseTheSlotFileAroundTheTen) {
    QTest::keyClick(wnd.get(), Qt::Key_F7);
    QTest::keyClick(wnd.get(), Qt::Key_F7);
    EXPECT_EQ(wnd->StateSlot(), 2);
    EXPECT_EQ(wnd->Notice->text(), "State slot 2 (empty)");
    QTest::keyClick(wnd.get(), Qt::Key_F2);
    EXPECT_TRUE(std::filesystem::exists(Slot(2)));
    for (int i = 0; i < 3; ++i) QTest::keyClick(wnd.get(), Qt::Key_F6);
    EXPECT_EQ(wnd->StateSlot(), 9);
    QTest::keyClick(wnd.get(), Qt::Key_F2);
    EXPECT_TRUE(std::filesystem::exists(Slot(9)));
    QTest::keyClick(wnd.get(), Qt::Key_F7);
    EXPECT_EQ(wnd->StateSlot(), 0);
    EXPECT_FALSE(std::filesystem::exists(Slot(0)));
    // Back at a saved slot, the notice tells when it was saved.
    for (int i = 0; i < 8; ++i) QTest::keyClick(wnd.get(), Qt::Key_F6);
    EXPECT_TRUE(wnd->Notice->text().startsWith("State slot 2 (saved ")) << wnd->Notice->text().toStdString();
}

TEST_F(StateWindowTest, SlotMenusShowTimesAndThumbnailsAndLoadTheSlotChosen) {
    QTest::keyClick(wnd.get(), Qt::Key_F7);
    QTest::keyClick(wnd.get(), Qt::Key_F7);
    QTest::keyClick(wnd.get(), Qt::Key_F7);
    QTest::keyClick(wnd.get(), Qt::Key_F2);  // slot 3
    const uint8_t counter = Mem.Wram[0];
    WriteFileBytes(Slot(5), {'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e'});
    RunPasses(3);

    ASSERT_TRUE(wnd->Loadstateimage1->isEnabled());
    QMenu* load = wnd->LoadStateSlots;
    emit load->aboutToShow();
    const QList<QAction*> items = load->actions();
    ASSERT_EQ(items.size(), 10);
    EXPECT_TRUE(items[3]->text().startsWith("Slot &3   20")) << items[3]->text().toStdString();
    EXPECT_FALSE(items[3]->icon().isNull()) << "the thumbnail";
    EXPECT_TRUE(items[3]->isChecked()) << "the current slot";
    EXPECT_EQ(items[0]->text(), "Slot &0   (empty)");
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_EQ(items[5]->text(), "Slot &5   (cannot be loaded)");
    EXPECT_TRUE(items[0]->icon().isNull());

    QTest::keyClick(wnd.get(), Qt::Key_F6);  // slot 2: the menu still loads slot 3
    items[3]->trigger();
    EXPECT_EQ(Mem.Wram[0], counter);
    EXPECT_EQ(wnd->StateSlot(), 3);

    // Saving through the other submenu, into any slot.
    emit wnd->SaveStateSlots->aboutToShow();
    const QList<QAction*> saves = wnd->SaveStateSlots->actions();
    ASSERT_EQ(saves.size(), 10);
    EXPECT_TRUE(saves[7]->isEnabled());
    saves[7]->trigger();
    EXPECT_TRUE(std::filesystem::exists(Slot(7)));
    EXPECT_EQ(wnd->StateSlot(), 7);
    EXPECT_TRUE(messages.empty());
}

TEST_F(StateWindowTest, ARefusedImageIsToldAndTheGameGoesOn) {
    // An image of another game: the same program under another title.
    std::vector<uint8_t> other = CounterRom();
    other[0x134] = 'Z';
    TempRomFile otherRom(other, "Other.gb");
    KSTX_LoadROM(otherRom.Path().c_str());
    ASSERT_EQ(KSTX_SaveState(Slot(0).c_str()), 1);
    KSTX_LoadROM(rom->Path().c_str());
    RunPasses(2);

    const std::vector<uint8_t> before = WriteStateImage(0);
    QTest::keyClick(wnd.get(), Qt::Key_F4);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("cannot be loaded: it belongs to another game (\"Z\""), std::string::npos)
        << messages[0];
    EXPECT_NE(wnd->Notice->text(), "State loaded from slot 0");
    EXPECT_EQ(WriteStateImage(0), before);
    const uint8_t counter = Mem.Wram[0];
    RunPasses(1);
    EXPECT_NE(Mem.Wram[0], counter) << "the game goes on";
}

TEST_F(StateWindowTest, BackspaceRewindsMutedAndPlayGoesOnFromThere) {
    wnd->Enablesound1->trigger();
    ASSERT_TRUE(wnd->Enablesound1->isChecked());
    std::vector<std::vector<uint8_t>> states;
    for (int i = 0; i < 6; ++i) {
        RunPasses(1);
        states.push_back(WriteStateImage(0));
    }
    QTest::keyPress(wnd.get(), Qt::Key_Backspace);
    EXPECT_TRUE(wnd->IsRewinding());
    EXPECT_EQ(Machine.SoundEnabled, 0) << "muted while rewinding";
    RunPasses(3);
    EXPECT_EQ(WriteStateImage(0), states[2]) << "three runs back";
    QTest::keyRelease(wnd.get(), Qt::Key_Backspace);
    EXPECT_FALSE(wnd->IsRewinding());
    EXPECT_EQ(Machine.SoundEnabled, 1) << "sound back on";
    RunPasses(1);
    EXPECT_NE(WriteStateImage(0), states[2]) << "play goes on";
}

}  // namespace
}  // namespace kstx::test
