// The popup menu: its items, the commands that call the core, loading and the About box.
#include "frontend_fixture.h"

#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <set>

#include "frontend/about.h"
#include "frontend/skin.h"
#include "modal_helper.h"

namespace kstx::test {
namespace {

using MenuTest = FrontendTest;

// What a menu shows: captions with their access letters, shortcuts, state.
std::vector<std::string> Describe(const QMenu& menu) {
    std::vector<std::string> rows;
    for (const QAction* item : menu.actions()) {
        std::string row = item->isSeparator() ? "-" : item->text().toStdString();
        if (!item->shortcut().isEmpty()) row += " [" + item->shortcut().toString().toStdString() + "]";
        if (item->isChecked()) row += " checked";
        // Qt also reports hidden items as disabled; only visible ones can be greyed out.
        if (!item->isVisible()) row += " hidden";
        else if (!item->isEnabled()) row += " disabled";
        rows.push_back(row);
    }
    return rows;
}

TEST_F(MenuTest, ItemsStartWithTheirCaptionsShortcutsAndStates) {
    Open();
    const std::vector<std::string> main = {
        "E&xit emulator",
        "-",
        "Load &ROM... [F10]",
        "Rec&ent ROMs disabled",
        "&Close ROM",
        "Reset &game",
        "Send to &Bung XChanger...",
        // Slot submenus, usable once a game is loaded.
        "&Load state image disabled",
        "&Save state image disabled",
        "-",
        "Enter &debugger... [F11]",
        "Enable debug &warnings... [F12]",
        "S&tart in debug mode",
        "-",
        "&Options",
        "&View",
        "So&und",
        "Take screens&hot",
        "&About...",
    };
    EXPECT_EQ(Describe(*wnd->PopupMenu1), main);
    const std::vector<std::string> options = {
        "Emulate for &accuracy checked hidden",
        "Emulate for &speed hidden",
        "Run at &maximum possible speed",
        "Show &percentage of actual speed",
        "&Controls...",
    };
    EXPECT_EQ(Describe(*wnd->File1), options);
    const std::vector<std::string> view = {
        "Stay on &top",    "-",
        "Normal (&1x) view checked",
        "Large (&2x) view",
        "&Full screen view",
        "Show s&kin checked",
        "-",
        "&No frame skip checked",
        "&Skip 1 frame",   "Skip 2 fr&ames",
        "Skip &4 frames",  "Skip &8 frames",
    };
    EXPECT_EQ(Describe(*wnd->View1), view);
    const std::vector<std::string> sound = {
        "Enable so&und checked",
        "-",
        "&Low quality sound",
        "&Medium quality sound checked",
        "&High quality sound",
    };
    EXPECT_EQ(Describe(*wnd->Sound1), sound);
    const std::vector<std::string> screenshots = {
        "LCD only, &grayscale (PNG)...",      "LCD only, &true colors (PNG)...",
        "Calculator &image (PNG)...",         "-",
        "LCD only, g&rayscale (Clipboard)",   "LCD only, true &colors (Clipboard)",
        "Calculator i&mage (Clipboard)",
    };
    EXPECT_EQ(Describe(*wnd->Takescreenshot1), screenshots);
}

TEST_F(MenuTest, EveryMenuHasUniqueAccessLetters) {
    Open();
    for (const QMenu* menu : {wnd->PopupMenu1, wnd->File1, wnd->View1, wnd->Sound1,
                              static_cast<QMenu*>(wnd->Takescreenshot1)}) {
        SCOPED_TRACE(menu->objectName().toStdString());
        std::set<QChar> letters;
        for (const QAction* item : menu->actions()) {
            if (item->isSeparator()) continue;
            const QString caption = item->text();
            const qsizetype amp = caption.indexOf('&');
            ASSERT_GE(amp, 0) << caption.toStdString() << " has no access letter";
            ASSERT_LT(amp + 1, caption.size());
            EXPECT_TRUE(letters.insert(caption[amp + 1].toLower()).second)
                << caption.toStdString() << " repeats its access letter";
        }
    }
}

TEST_F(MenuTest, RadioGroupsPassTheirValuesAndCheckOnlyTheChosenItem) {
    Open();
    const struct {
        QAction* TEmuWnd::*item;
        const char* call;
        int value;
    } cases[] = {
        {&TEmuWnd::Skip1frame1, "SetLCDUpdateFreq", 1},
        {&TEmuWnd::Skip2frames1, "SetLCDUpdateFreq", 2},
        {&TEmuWnd::Skip3frames1, "SetLCDUpdateFreq", 4},
        {&TEmuWnd::Skip8frames1, "SetLCDUpdateFreq", 8},
        {&TEmuWnd::Noframeskip1, "SetLCDUpdateFreq", 0},
        {&TEmuWnd::Highqualitysound1, "SetSoundQuality", 16},
        {&TEmuWnd::Lowqualitysound1, "SetSoundQuality", 1},
        {&TEmuWnd::Mediumqualitysound1, "SetSoundQuality", 4},
    };
    const std::vector<QAction*> frameSkips = {wnd->Noframeskip1, wnd->Skip1frame1,
                                              wnd->Skip2frames1, wnd->Skip3frames1,
                                              wnd->Skip8frames1};
    const std::vector<QAction*> qualities = {wnd->Lowqualitysound1, wnd->Mediumqualitysound1,
                                             wnd->Highqualitysound1};
    for (const auto& c : cases) {
        QAction* chosen = wnd.get()->*c.item;
        SCOPED_TRACE(chosen->objectName().toStdString());
        // Choosing it twice: a checked item stays checked.
        for (int time = 0; time < 2; ++time) {
            core.calls.clear();
            chosen->trigger();
            EXPECT_EQ(core.Commands(), std::vector<std::string>{CoreCall(c.call, c.value)});
            const auto& group =
                std::string(c.call) == "SetLCDUpdateFreq" ? frameSkips : qualities;
            for (QAction* item : group)
                EXPECT_EQ(item->isChecked(), item == chosen) << item->objectName().toStdString();
        }
    }
}

TEST_F(MenuTest, TogglesFollowTheirCheckMarks) {
    Open();
    const struct {
        QAction* TEmuWnd::*item;
        std::vector<std::string> calls;  // first choice, second choice
    } cases[] = {
        {&TEmuWnd::Enablesound1, {"DisableSound()", "EnableSound()"}},
        {&TEmuWnd::Runatmaximumpossiblespeed1,
         {CoreCall("SetSpeedRestrict", 0), CoreCall("SetSpeedRestrict", 1)}},
    };
    for (const auto& c : cases) {
        QAction* item = wnd.get()->*c.item;
        SCOPED_TRACE(item->objectName().toStdString());
        const bool checkedAtFirst = item->isChecked();
        for (const std::string& call : c.calls) {
            core.calls.clear();
            item->trigger();
            EXPECT_EQ(core.Commands(), std::vector<std::string>{call});
        }
        EXPECT_EQ(item->isChecked(), checkedAtFirst);
    }
}

TEST_F(MenuTest, AccessModeCommandsSwapTheirMarks) {
    Open();
    core.calls.clear();
    wnd->Emulateforspeed1->trigger();
    EXPECT_TRUE(wnd->Emulateforspeed1->isChecked());
    EXPECT_FALSE(wnd->Emulateforaccuracy1->isChecked());
    wnd->Emulateforaccuracy1->trigger();
    EXPECT_TRUE(wnd->Emulateforaccuracy1->isChecked());
    EXPECT_FALSE(wnd->Emulateforspeed1->isChecked());
    const std::vector<std::string> expected = {CoreCall("SetMode", 1), CoreCall("SetMode", 0)};
    EXPECT_EQ(core.Commands(), expected);
}

TEST_F(MenuTest, LoadingTakesTheFirstChosenFileAndLightsThePowerLight) {
    Open();
    wnd->CloseROM1->trigger();
    ASSERT_FALSE(wnd->SendtoBungXChanger1->isEnabled());
    romChoice = {"/roms/first game.gbc", "/roms/second.gb"};
    core.calls.clear();
    wnd->LoadROM1->trigger();
    EXPECT_EQ(core.Commands(), std::vector<std::string>{CoreCall("LoadROM", "/roms/first game.gbc")});
    EXPECT_EQ(wnd->RomPath(), "/roms/first game.gbc");
    EXPECT_TRUE(wnd->batt->isVisibleTo(wnd.get()));
    EXPECT_TRUE(wnd->SendtoBungXChanger1->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    core.calls.clear();
    wnd->CloseROM1->trigger();
    EXPECT_EQ(core.Commands(), std::vector<std::string>{"CloseROM()"});
    EXPECT_FALSE(wnd->batt->isVisibleTo(wnd.get()));
    EXPECT_FALSE(wnd->SendtoBungXChanger1->isEnabled());
    EXPECT_EQ(wnd->RomPath(), "/roms/first game.gbc") << "the path is kept for the transfer";
}

TEST_F(MenuTest, AFailedLoadShowsTheConsoleOff) {
    Open();
    romChoice = {"/roms/good.gb"};
    wnd->LoadROM1->trigger();
    ASSERT_TRUE(wnd->batt->isVisibleTo(wnd.get()));
    core.loadResult = 0;
    romChoice = {"/roms/broken.gb"};
    wnd->LoadROM1->trigger();
    EXPECT_FALSE(wnd->batt->isVisibleTo(wnd.get()));
    EXPECT_FALSE(wnd->SendtoBungXChanger1->isEnabled());
    EXPECT_EQ(wnd->RomPath(), "/roms/broken.gb");
    // The next good load lights it again.
    core.loadResult = 1;
    wnd->LoadROM1->trigger();
    EXPECT_TRUE(wnd->batt->isVisibleTo(wnd.get()));
    EXPECT_TRUE(wnd->SendtoBungXChanger1->isEnabled());
}

TEST_F(MenuTest, SoundItemShowsWhetherSoundPlays) {
    core.soundResult = 0;  // no audio device
    Open();
    EXPECT_FALSE(wnd->Enablesound1->isChecked()) << "starts silent, and says so";
    core.calls.clear();
    wnd->Enablesound1->trigger();  // still no device
    EXPECT_FALSE(wnd->Enablesound1->isChecked());
    core.soundResult = 1;  // one plugged in
    wnd->Enablesound1->trigger();
    EXPECT_TRUE(wnd->Enablesound1->isChecked());
    const std::vector<std::string> expected = {"EnableSound()", "EnableSound()"};
    EXPECT_EQ(core.Commands(), expected);
}

TEST_F(MenuTest, StartInDebugModeEntersTheDebuggerAfterLoadAndReset) {
    Open();
    romChoice = {"/roms/game.gb"};
    core.calls.clear();
    wnd->Startindebugmode1->trigger();
    EXPECT_TRUE(wnd->Startindebugmode1->isChecked());
    EXPECT_TRUE(core.Commands().empty()) << "checking it does nothing to the game";
    wnd->LoadROM1->trigger();
    wnd->Resetgame1->trigger();
    const std::vector<std::string> debugging = {CoreCall("LoadROM", "/roms/game.gb"),
                                                "EnterDebug()", "Reset()", "EnterDebug()"};
    EXPECT_EQ(core.Commands(), debugging);

    wnd->Startindebugmode1->trigger();
    EXPECT_FALSE(wnd->Startindebugmode1->isChecked());
    core.calls.clear();
    wnd->LoadROM1->trigger();
    wnd->Resetgame1->trigger();
    const std::vector<std::string> plain = {CoreCall("LoadROM", "/roms/game.gb"), "Reset()"};
    EXPECT_EQ(core.Commands(), plain);
}

TEST_F(MenuTest, CancellingTheLoadDialogChangesNothing) {
    Open();
    romChoice = {"/roms/running.gb"};
    wnd->LoadROM1->trigger();
    Hooks().chooseRomFiles = savedHooks.chooseRomFiles;  // the real dialog
    for (const bool closedFirst : {false, true}) {
        SCOPED_TRACE(closedFirst ? "after closing the ROM" : "with the ROM running");
        if (closedFirst) wnd->CloseROM1->trigger();
        const bool lightShown = wnd->batt->isVisibleTo(wnd.get());
        const bool transferOffered = wnd->SendtoBungXChanger1->isEnabled();
        QStringList filters;
        whenModalAppears<QFileDialog>([&](QFileDialog* dialog) {
            filters = dialog->nameFilters();
            dialog->reject();
        });
        core.calls.clear();
        wnd->LoadROM1->trigger();
        EXPECT_EQ(filters, QStringList{"Gameboy ROMs (*.gb *.gbc)"});
        // The dialog takes the keyboard, which lets the buttons go; nothing else happens.
        for (const std::string& call : core.Commands()) EXPECT_EQ(call.rfind("KeyUp(", 0), 0u) << call;
        EXPECT_EQ(wnd->RomPath(), "/roms/running.gb");
        EXPECT_EQ(wnd->batt->isVisibleTo(wnd.get()), lightShown);
        EXPECT_EQ(wnd->SendtoBungXChanger1->isEnabled(), transferOffered);
    }
}

TEST_F(MenuTest, AboutShowsTheProgramAndClosesWithOk) {
    Open();
    QString caption, name, version;
    QSize size;
    bool okIsDefault = false;
    whenModalAppears<TAboutDlg>([&](TAboutDlg* dialog) {
        caption = dialog->windowTitle();
        size = dialog->size();
        name = dialog->findChild<QLabel*>("ProgramName")->text();
        version = dialog->findChild<QLabel*>("VersionLine")->text();
        auto* ok = dialog->findChild<QPushButton*>("OKButton");
        okIsDefault = ok->isDefault() && ok->text() == "OK";
        ok->click();
    });
    wnd->About1->trigger();
    EXPECT_EQ(caption, "About Palorn");
    EXPECT_EQ(size, QSize(213, 108));
    EXPECT_EQ(name, "Kestrix");
    EXPECT_EQ(version, "Linux version " KSTX_VERSION);
    EXPECT_TRUE(okIsDefault);
    EXPECT_EQ(wnd->AboutDlg->result(), QDialog::Accepted);
    EXPECT_FALSE(wnd->AboutDlg->isVisible());
}

TEST_F(MenuTest, DebuggerCommandsCallTheCore) {
    Open();
    core.calls.clear();
    wnd->Enterdebugger1->trigger();
    core.warningsResult = 1;
    wnd->Enabledebugwarnings1->trigger();
    EXPECT_TRUE(wnd->Enabledebugwarnings1->isChecked());
    core.warningsResult = 0;
    wnd->Enabledebugwarnings1->trigger();
    EXPECT_FALSE(wnd->Enabledebugwarnings1->isChecked());
    const std::vector<std::string> expected = {"EnterDebug()", "DebugWarnDlg()", "DebugWarnDlg()"};
    EXPECT_EQ(core.Commands(), expected);
}

}  // namespace
}  // namespace kstx::test
