// Program entry, the main window's life and its settings.
#include "frontend_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <csignal>

#include "frontend/program.h"
#include "frontend/skin.h"

namespace kstx::test {
namespace {

TEST(CommandLineTest, OnePathQuotesStrippedAsGiven) {
    const struct {
        const char* tail;
        bool given;
        const char* path;
    } cases[] = {
        {"", false, ""},
        {"game.gb", true, "game.gb"},
        {"\"/home/me/my roms/game.gb\"", true, "/home/me/my roms/game.gb"},
        // No closing quote: the last character goes anyway.
        {"\"/roms/game.gb", true, "/roms/game.g"},
        // Unquoted: taken whole, spaces and all.
        {"/roms/my game.gb", true, "/roms/my game.gb"},
        {"a.gb b.gb", true, "a.gb b.gb"},
        // A quote later in the line is part of the path.
        {"say\"hi\".gb", true, "say\"hi\".gb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        const CommandLine commandLine = ParseCommandLine(c.tail);
        EXPECT_EQ(commandLine.given, c.given);
        EXPECT_EQ(commandLine.path.toStdString(), c.path);
    }
}

TEST(CommandLineTest, TailIsTheArgumentsAfterTheProgramName) {
    EXPECT_EQ(CommandLineTail({"kstx"}), "");
    EXPECT_EQ(CommandLineTail({"kstx", "game.gb"}), "game.gb");
    EXPECT_EQ(CommandLineTail({"kstx", "my", "game.gb"}), "my game.gb");
    EXPECT_EQ(ParseCommandLine(CommandLineTail({"kstx", "\"my game.gb\""})).path, "my game.gb");
}

using ProgramTest = FrontendTest;

TEST_F(ProgramTest, StartPlacesTheScreenThenLaysOutWithoutLoading) {
    Open();
    const std::vector<std::string> expected = {
        CoreCall("Init", Handle()),
        // Rewind keeps its history from the start.
        CoreCall("EnableRewind", 1),
        // Asks whether sound plays, for the menu's check mark.
        "EnableSound()",
        CoreCall("LCDScaleFact", 1),
        CoreCall("LCDPos", 64, 54),
        // The menu shows medium quality checked; the core is told so at once.
        CoreCall("SetSoundQuality", 4),
        CoreCall("LCDPos", 64, 54),
        CoreCall("SetWindow", Handle()),
    };
    EXPECT_EQ(core.Commands(), expected);
    EXPECT_FALSE(wnd->batt->isVisibleTo(wnd.get()));
    EXPECT_TRUE(wnd->RomPath().isEmpty());
    EXPECT_EQ(wnd->pos(), QPoint(143, 45));
    EXPECT_EQ(wnd->windowTitle(), "Kestrix");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Kestrix");
}

TEST_F(ProgramTest, CommandLinePathIsLoadedAndLightsThePowerLight) {
    Open(ParseCommandLine("\"/roms/my game.gb\""));
    const auto commands = core.Commands();
    const auto load = std::find(commands.begin(), commands.end(),
                                CoreCall("LoadROM", "/roms/my game.gb"));
    ASSERT_NE(load, commands.end());
    // After the core is set up, and never into the debugger.
    EXPECT_LT(std::find(commands.begin(), commands.end(), CoreCall("LCDScaleFact", 1)), load);
    EXPECT_EQ(core.Count("EnterDebug()"), 0);
    EXPECT_TRUE(wnd->batt->isVisibleTo(wnd.get()));
    EXPECT_EQ(wnd->RomPath(), "/roms/my game.gb");
}

TEST_F(ProgramTest, EveryIdlePassRunsTheCoreAndReadsTheSpeed) {
    Open();
    core.calls.clear();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_GE(core.Count("Run()"), 2);
    // Run then GetPercentSpeed, pass after pass, even without a ROM image.
    std::vector<std::string> passes;
    for (const std::string& call : core.calls)
        if (call != "PaintLCD()") passes.push_back(call);
    for (size_t i = 0; i < passes.size(); ++i)
        EXPECT_EQ(passes[i], i % 2 == 0 ? "Run()" : "GetPercentSpeed()") << i;
}

TEST_F(ProgramTest, MinimizingStopsRunsAndRestoringResumesThem) {
    Open();
    wnd->showMinimized();
    EXPECT_TRUE(wnd->IsPaused());
    QCoreApplication::processEvents();  // the pass that finds the window paused
    core.calls.clear();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(core.Count("Run()"), 0);

    wnd->showNormal();
    EXPECT_FALSE(wnd->IsPaused());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_GE(core.Count("Run()"), 1);
}

TEST_F(ProgramTest, NoEmulationWhileTheCoreRunsADialog) {
    Open();
    // The warnings dialog inside the core spins an event loop of its own.
    core.duringCall = [] {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };
    core.calls.clear();
    wnd->Enabledebugwarnings1->trigger();
    EXPECT_EQ(core.Count("Run()"), 0);
    // Passes carry on once the dialog has closed.
    core.duringCall = nullptr;
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_GE(core.Count("Run()"), 1);
}

TEST_F(ProgramTest, NoPassInsideTheCoresOwnEventLoopAndPassesGoOnAfterIt) {
    Open();
    // A message box the core shows while it runs (a debug warning) spins an event loop,
    // in which the user may use the menu: here the warnings dialog, itself a hold.
    int runsInside = -1;
    core.duringRun = [&] {
        core.duringRun = nullptr;
        const int before = core.Count("Run()");
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        wnd->Enabledebugwarnings1->trigger();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        runsInside = core.Count("Run()") - before;
    };
    for (int i = 0; i < 3 && runsInside < 0; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(runsInside, 0) << "the core was entered again";
    // Passes carry on once the core has returned.
    core.calls.clear();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_GE(core.Count("Run()"), 2);
}

TEST_F(ProgramTest, PercentageIsWrittenOnlyWhenShownAndChanged) {
    Open();
    core.percent = 57;
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd->Speed->text(), "100%") << "not shown: left alone";

    wnd->Showpercentageofactualspeed1->trigger();
    EXPECT_TRUE(wnd->Speed->isVisibleTo(wnd.get()));
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd->Speed->text(), "57%");
    core.percent = 0;  // the value last written is 57, so 0 is a change too
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd->Speed->text(), "0%");
}

TEST_F(ProgramTest, FailedCoreInitialisationEndsTheProgramWithoutSettings) {
    core.initResult = 0;
    EXPECT_EXIT(Open(), ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(QFile::exists(settingsDir.path() + "/Vantrel/KSTX.conf"));
}

TEST_F(ProgramTest, VersionIsRewrittenOnEveryStart) {
    {
        auto settings = StoredSettings("Palorn");
        settings->setValue("LastEmuVersion", "0.9");
    }
    StoreLastEmuVersion();
    EXPECT_EQ(StoredSettings("Palorn")->value("LastEmuVersion").toString(), KSTX_VERSION);
}

TEST_F(ProgramTest, WithNothingStoredStartsNormalAndWritesBothValuesAtExit) {
    Open();
    EXPECT_FALSE(wnd->Stayontop1->isChecked());
    EXPECT_FALSE(wnd->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(wnd->Normal1xview1->isChecked());
    EXPECT_FALSE(wnd->Fullscreenview1->isChecked());
    EXPECT_EQ(wnd->size(), QSize(288, 507));

    // The core is closed before anything is written.
    bool writtenBeforeClose = true;
    core.onClose = [&] { writtenBeforeClose = StoredSettings()->contains("StayOnTop"); };
    CloseWindow();
    EXPECT_FALSE(writtenBeforeClose);
    EXPECT_EQ(core.calls.back(), "Close()");
    const auto settings = StoredSettings();
    EXPECT_EQ(settings->value("StayOnTop").toString(), "0");
    EXPECT_EQ(settings->value("FullScreen").toString(), "0");
    EXPECT_EQ(settings->value("LCDOnly").toString(), "0");
}

TEST_F(ProgramTest, StayOnTopIsReadAtStartAndWrittenAtExit) {
    Store("StayOnTop", 1);
    Open();
    EXPECT_TRUE(wnd->Stayontop1->isChecked());
    EXPECT_TRUE(wnd->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    wnd->Stayontop1->trigger();
    CloseWindow();
    EXPECT_EQ(StoredSettings()->value("StayOnTop").toInt(), 0);
}

TEST_F(ProgramTest, StoredFullScreenTakesTheWholeScreenAtTheTopLeft) {
    Store("FullScreen", 1);
    Open();
    EXPECT_TRUE(wnd->Fullscreenview1->isChecked());
    EXPECT_FALSE(wnd->Normal1xview1->isChecked());
    EXPECT_FALSE(wnd->Large2xview1->isChecked());
    for (QAction* item : {wnd->Enterdebugger1, wnd->Showpercentageofactualspeed1, wnd->Stayontop1})
        EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
    EXPECT_EQ(wnd->pos(), QPoint(0, 0));
    EXPECT_EQ(wnd->size(), wnd->screen()->size());
    EXPECT_TRUE(wnd->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The screen alone, at the largest whole scale that fits, in the middle; no skin.
    const QSize screen = wnd->screen()->size();
    const int scale = std::min(screen.width() / 160, screen.height() / 144);
    const QRect lcd((screen.width() - 160 * scale) / 2, (screen.height() - 144 * scale) / 2,
                    160 * scale, 144 * scale);
    EXPECT_EQ(wnd->LcdScale(), scale);
    EXPECT_EQ(wnd->LCD->geometry(), lcd);
    EXPECT_TRUE(wnd->mask().isEmpty());
    EXPECT_FALSE(wnd->gb->isVisibleTo(wnd.get()));
    EXPECT_GE(core.Count(CoreCall("LCDPos", lcd.x(), lcd.y())), 1);
    EXPECT_TRUE(std::find(core.calls.begin(), core.calls.end(), CoreCall("SetWindow", Handle())) !=
                core.calls.end());

    // F11 is refused while the debugger item is disabled.
    wnd->WMKeyDown(122);
    EXPECT_EQ(core.Count("EnterDebug()"), 0);

    // Losing the focus to another application minimizes, which pauses.
    wnd->FormDeactivate();
    EXPECT_TRUE(wnd->isMinimized());
    EXPECT_TRUE(wnd->IsPaused());
}

TEST_F(ProgramTest, LeavingFullScreenRestoresTheNormalWindow) {
    Store("FullScreen", 1);
    Open();
    wnd->Normal1xview1->trigger();
    EXPECT_FALSE(wnd->Fullscreenview1->isChecked());
    EXPECT_TRUE(wnd->Normal1xview1->isChecked());
    EXPECT_EQ(wnd->pos(), QPoint(100, 5));
    EXPECT_EQ(wnd->size(), QSize(288, 507));
    EXPECT_FALSE(wnd->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    for (QAction* item : {wnd->Enterdebugger1, wnd->Showpercentageofactualspeed1, wnd->Stayontop1})
        EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
    wnd->FormDeactivate();
    EXPECT_FALSE(wnd->isMinimized()) << "only the full-screen view minimizes on deactivation";
    CloseWindow();
    EXPECT_EQ(StoredSettings()->value("FullScreen").toInt(), 0);
}

TEST_F(ProgramTest, TheSkinlessViewAndItsScaleAreStoredAndRestored) {
    Open();
    wnd->Showskin1->trigger();
    wnd->resize(800, 700);
    ASSERT_EQ(wnd->LcdScale(), 4);
    CloseWindow();
    EXPECT_EQ(StoredSettings()->value("LCDOnly").toString(), "1");
    EXPECT_EQ(StoredSettings()->value("LCDOnlyScale").toString(), "4");
    Open();
    EXPECT_FALSE(wnd->Showskin1->isChecked());
    EXPECT_EQ(wnd->size(), QSize(640, 576));
    EXPECT_EQ(wnd->LcdScale(), 4);
    EXPECT_FALSE(wnd->windowFlags().testFlag(Qt::FramelessWindowHint));

    // Damaged values leave the defaults: the skin, and 1x when the skin is left.
    for (const char* scale : {"0", "9", "x", "4.0", "-2", ""}) {
        SCOPED_TRACE(scale);
        CloseWindow();
        auto settings = StoredSettings();
        settings->setValue("LCDOnly", "yes");
        settings->setValue("LCDOnlyScale", scale);
        settings->sync();
        Open();
        EXPECT_TRUE(wnd->Showskin1->isChecked());
        EXPECT_EQ(wnd->size(), QSize(288, 507));
        wnd->Showskin1->trigger();
        EXPECT_EQ(wnd->size(), QSize(160, 144));
    }
}

TEST_F(ProgramTest, StoredZeroFullScreenGivesTheNormalView) {
    Store("FullScreen", 0);
    Store("StayOnTop", 0);
    Open();
    EXPECT_FALSE(wnd->Fullscreenview1->isChecked());
    EXPECT_TRUE(wnd->Normal1xview1->isChecked());
    EXPECT_EQ(wnd->size(), QSize(288, 507));
}

TEST_F(ProgramTest, CommandLineImageThatFailsToLoadLeavesTheConsoleOff) {
    core.loadResult = 0;
    Open(ParseCommandLine("/roms/broken.gb"));
    EXPECT_FALSE(wnd->batt->isVisibleTo(wnd.get()));
    EXPECT_FALSE(wnd->SendtoBungXChanger1->isEnabled());
}

// Settings files as a damaged disk or a hand edit leaves them. Each value that is not
// what the program writes counts as absent: the default stands, and at exit the file
// holds good values again.
struct DamagedSettings {
    const char* name;
    QByteArray contents;
    bool stayOnTop;
    bool fullScreen;
};

const DamagedSettings kDamagedSettings[] = {
    {"empty", "", false, false},
    {"garbage", QByteArray("\x00\xff\xfe[[[=\n\x01==\n", 11) + QByteArray(4000, '\xA5'), false, false},
    {"no section header", "StayOnTop=1\nFullScreen=0\n", true, false},
    {"words", "[General]\nStayOnTop=yes\nFullScreen=true\n", false, false},
    {"out of range", "[General]\nStayOnTop=2\nFullScreen=-1\n", false, false},
    {"huge number", "[General]\nStayOnTop=99999999999999999999\nFullScreen=1e9\n", false, false},
    {"a list", "[General]\nStayOnTop=1, 1\nFullScreen=0, 1\n", false, false},
    {"a variant of another type", "[General]\nStayOnTop=@Point(1 1)\nFullScreen=@Size(1 1)\n",
     false, false},
    {"a broken variant", "[General]\nStayOnTop=@Variant(\\0\\0\\0\\x7f)\nFullScreen=@Rect(\n", false, false},
    {"empty values", "[General]\nStayOnTop=\nFullScreen=\n", false, false},
    {"spaces kept", "[General]\nStayOnTop = 1 \nFullScreen= 0\n", true, false},
    {"keys repeated", "[General]\nStayOnTop=1\nStayOnTop=0\n", false, false},
    {"another section only", "[Other]\nStayOnTop=1\nFullScreen=1\n", false, false},
    {"one endless line", QByteArray(200000, '='), false, false},
};

TEST_F(ProgramTest, DamagedSettingsFallBackToTheirDefaults) {
    const QString path = settingsDir.path() + "/Vantrel/KSTX.conf";
    ASSERT_TRUE(QDir().mkpath(settingsDir.path() + "/Vantrel"));
    for (const DamagedSettings& c : kDamagedSettings) {
        SCOPED_TRACE(c.name);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.contents);
        }
        Open();
        EXPECT_EQ(wnd->Stayontop1->isChecked(), c.stayOnTop);
        EXPECT_EQ(wnd->windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.stayOnTop);
        EXPECT_EQ(wnd->Fullscreenview1->isChecked(), c.fullScreen);
        EXPECT_EQ(wnd->Normal1xview1->isChecked(), !c.fullScreen);
        CloseWindow();
        const auto settings = StoredSettings();
        EXPECT_EQ(settings->value("StayOnTop").toString(), c.stayOnTop ? "1" : "0");
        EXPECT_EQ(settings->value("FullScreen").toString(), c.fullScreen ? "1" : "0");
    }
}

TEST_F(ProgramTest, AFolderInPlaceOfTheSettingsFileLeavesTheDefaults) {
    const QString conf = settingsDir.path() + "/Vantrel/KSTX.conf";
    ASSERT_TRUE(QDir().mkpath(conf));
    QStringList messages;
    Hooks().showError = [&messages](QWidget*, const QString&, const QString& text) { messages << text; };
    Open();
    EXPECT_FALSE(wnd->Stayontop1->isChecked());
    EXPECT_TRUE(wnd->Normal1xview1->isChecked());
    CloseWindow();  // cannot be written: the program still ends normally
    EXPECT_TRUE(QFileInfo(conf).isDir());
    ASSERT_EQ(messages.size(), 1) << "the player is told once, at the start";
    EXPECT_TRUE(messages[0].contains(conf)) << messages[0].toStdString();
}

TEST_F(ProgramTest, ExitClosesTheWindow) {
    Open();
    wnd->Exitemulator1->trigger();
    EXPECT_FALSE(wnd->isVisible());
}

// A request to end from outside quits the event loop on the GUI thread, so that the
// program goes out through its normal close path. Each signal, a signal that comes
// before the loop runs, and one met inside a message box's own loop.
TEST(QuitOnSessionEndTest, SignalsQuitTheEventLoopThroughThePipe) {
    bool timedOut = false;
    auto runLoop = [&timedOut] {
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, [&timedOut] {
            timedOut = true;
            QCoreApplication::quit();
        });
        timeout.start(5000);
        QCoreApplication::exec();
    };
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        timedOut = false;
        QuitOnSessionEnd sessionEnd(*qApp);
        EXPECT_FALSE(sessionEnd.Requested());
        QTimer::singleShot(0, [signal] { raise(signal); });
        runLoop();
        EXPECT_FALSE(timedOut) << "the signal did not end the loop";
        EXPECT_TRUE(sessionEnd.Requested());
    }

    {
        QuitOnSessionEnd sessionEnd(*qApp);
        raise(SIGTERM);  // during start-up, before any loop runs
        timedOut = false;
        runLoop();
        EXPECT_FALSE(timedOut);
        EXPECT_TRUE(sessionEnd.Requested());
    }
    {
        // A message box at start-up, before the main loop: the request is kept, and
        // the program does not start the main loop once the box is closed.
        QuitOnSessionEnd sessionEnd(*qApp);
        QEventLoop messageBox;
        QTimer::singleShot(0, [] { raise(SIGTERM); });
        QTimer::singleShot(100, &messageBox, &QEventLoop::quit);
        messageBox.exec();
        EXPECT_TRUE(sessionEnd.Requested());
    }

    struct sigaction action {};
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, nullptr, &action);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << "the default action comes back";
    }
}

}  // namespace
}  // namespace kstx::test
