// The main window's life: creation, settings, idle passes, minimize and close.
#include "emuwnd.h"

#include "about.h"
#include "corelink.h"
#include "gamepad.h"
#include "hooks.h"
#include "recentroms.h"
#include "skin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QTimer>

#include <cstdlib>
#include <optional>

// The pictures live in the front end's static library; their registration must be
// pulled in by hand (outside any namespace, as Qt's macro requires).
static void InitSkinResources() { Q_INIT_RESOURCE(skin); }

namespace kstx {

namespace {

// A stored flag as this program writes it, "0" or "1". Anything else, from a damaged or
// hand-edited file, counts as absent, so the default stands.
std::optional<bool> StoredFlag(const QSettings& settings, const char* key) {
    const QString text = settings.value(key).toString().trimmed();
    if (text == "0") return false;
    if (text == "1") return true;
    return std::nullopt;
}

// A stored whole number from `low` to `high`, written as plain digits; anything else
// counts as absent.
std::optional<int> StoredNumber(const QSettings& settings, const char* key, int low, int high) {
    const QString text = settings.value(key).toString().trimmed();
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < low || number > high || text != QString::number(number))
        return std::nullopt;
    return number;
}

}  // namespace

TEmuWnd::IdleHold::IdleHold(TEmuWnd& window) : window_(window) {
    ++window_.IdleHoldDepth;
    window_.IdleTimer->stop();
}

TEmuWnd::IdleHold::~IdleHold() {
    if (--window_.IdleHoldDepth == 0) window_.ResumeIdle();
}

TEmuWnd::TEmuWnd(const CommandLine& commandLine, QWidget* parent)
    // The frame's buttons count only in the skinless view, the one view with a frame.
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      CmdLine(commandLine) {
    InitSkinResources();
    setObjectName("EmuWnd");
    setWindowTitle("Kestrix");
    setWindowIcon(QIcon(":/skin/icon.png"));
    QFont font;
    font.setFamilies({"MS Sans Serif", "DejaVu Sans", "Sans Serif"});
    font.setPointSize(8);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    // Around the screen, where the skin is not shown, the window is black.
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setAcceptDrops(true);
    move(143, 45);
    resize(kSkinWidth, kSkinHeight);

    BuildComponents();
    BuildPopupMenu();
    AboutDlg = new TAboutDlg(this);
    Pads = std::make_unique<Gamepads>();

    IdleTimer = new QTimer(this);
    IdleTimer->setInterval(0);
    connect(IdleTimer, &QTimer::timeout, this, &TEmuWnd::IdlePass);

    FormCreate();
}

TEmuWnd::~TEmuWnd() { FormDestroy(); }

intptr_t TEmuWnd::WindowHandle() { return reinterpret_cast<intptr_t>(static_cast<QWidget*>(this)); }

void TEmuWnd::FormCreate() {
    if (!Core().Init(WindowHandle())) std::exit(0);
    Core().EnableRewind(1);
    // Without a working audio device the core starts silent; the menu says so.
    Enablesound1->setChecked(Core().EnableSound() != 0);
    Core().LCDScaleFact(1);
    Core().LCDPos(LCD->x(), LCD->y());
    ViewScale = 1;
    // The menu shows medium sound quality from the start; make the core's value match.
    for (QAction* item : SoundQualityItems)
        if (item->isChecked()) Core().SetSoundQuality(item->data().toInt());

    ReadControlsAndRecentRoms();
    if (CmdLine.given) LoadRom(CmdLine.path);

    IdleBound = true;
    ResumeIdle();
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive) FormDeactivate();
            });

    ReadSettings();
    UpdateLayout();
}

void TEmuWnd::FormDestroy() {
    IdleBound = false;
    IdleTimer->stop();
    Core().Close();
    WriteSettings();
}

void TEmuWnd::ReadControlsAndRecentRoms() {
    const auto settings = OpenSettings("KSTX");
    ControlsInUse = ControlMap::Read(*settings);
    RecentRomPaths = ReadRecentRoms(*settings);
    RebuildRecentRomsMenu();
}

void TEmuWnd::ReadSettings() {
    const auto settings = OpenSettings("KSTX");
    if (const auto onTop = StoredFlag(*settings, "StayOnTop")) Stayontop1->setChecked(*onTop);
    if (const auto lcdOnly = StoredFlag(*settings, "LCDOnly")) {
        ShowSkin = !*lcdOnly;
        Showskin1->setChecked(ShowSkin);
    }
    if (const auto scale = StoredNumber(*settings, "LCDOnlyScale", 1, kMaxWindowLcdScale))
        LcdOnlyScale = *scale;
    if (const auto fullScreen = StoredFlag(*settings, "FullScreen")) {
        Fullscreenview1->setChecked(*fullScreen);
        if (*fullScreen) {
            Normal1xview1->setChecked(false);
            Large2xview1->setChecked(false);
            Enterdebugger1->setEnabled(false);
            Showpercentageofactualspeed1->setEnabled(false);
            Stayontop1->setEnabled(false);
        }
    }
}

void TEmuWnd::WriteSettings() {
    // A store that cannot be written is left as it is: the program still ends normally.
    const auto settings = OpenSettings("KSTX");
    settings->setValue("LCDOnly", ShowSkin ? 0 : 1);
    settings->setValue("LCDOnlyScale", LcdOnlyScale);
    settings->setValue("StayOnTop", Stayontop1->isChecked() ? 1 : 0);
    settings->setValue("FullScreen", Fullscreenview1->isChecked() ? 1 : 0);
    settings->sync();
}

void TEmuWnd::LoadRom(const QString& path) {
    LastRomPath = path;
    bool loaded;
    {
        IdleHold inCore(*this);
        loaded = Core().LoadROM(QFile::encodeName(path).constData()) != 0;
    }
    ShowPowerState(loaded);
    if (loaded) RememberRecentRom(path);
    else ForgetRecentRom(path);
}

void TEmuWnd::LoadRomForUser(const QString& path) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    LoadRom(path);
    if (StartInDebug) Core().EnterDebug();
    QGuiApplication::restoreOverrideCursor();
}

void TEmuWnd::ShowPowerState(bool romLoaded) {
    PowerOn = romLoaded;
    batt->setVisible(romLoaded && SkinShown());
    SendtoBungXChanger1->setEnabled(romLoaded);
    Loadstateimage1->setEnabled(romLoaded);
    Savestateimage1->setEnabled(romLoaded);
    if (!romLoaded) SetRewinding(false);
}

void TEmuWnd::IdlePass() {
    bool done = false;
    AppIdle(done);
    // Nothing to do until something changes (restoring the window starts the passes again).
    if (done) IdleTimer->stop();
}

void TEmuWnd::ResumeIdle() {
    if (IdleBound && !Paused && IdleHoldDepth == 0) IdleTimer->start();
}

void TEmuWnd::AppIdle(bool& Done) {
    Done = false;
    if (Paused) {
        Done = true;
        return;
    }
    PollGamepads();
    if (Rewinding) {
        RewindPass();
    } else {
        // Held like any call into the core, but with the timer left running: stopping and
        // starting it every pass costs more than the pass itself. Qt fires no timer again
        // while its own event is being handled, so a loop inside the core (a message box
        // it shows) still runs no pass; a hold taken in that loop stops the timer, and it
        // starts again as the core returns.
        ++IdleHoldDepth;
        Core().Run();
        if (--IdleHoldDepth == 0 && !IdleTimer->isActive()) ResumeIdle();
    }
    const int percent = Core().GetPercentSpeed();
    if (ShowPercent && percent != LastPercent) {
        SetSpeedCaption(QString::asprintf("%d%%", percent));
        LastPercent = percent;
    }
}

void TEmuWnd::AppMinimize() { Paused = true; }

void TEmuWnd::AppRestore() {
    Paused = false;
    ResumeIdle();
}

void TEmuWnd::FormDeactivate() {
    if (Fullscreenview1->isChecked() && LayoutSettled) showMinimized();
}

void TEmuWnd::changeEvent(QEvent* event) {
    // A key let go while another window has the keyboard never reaches this one: let
    // every button go as the keyboard leaves.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) ReleaseAllButtons();
    if (event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool wasMinimized = change->oldState() & Qt::WindowMinimized;
        if (isMinimized() && !wasMinimized) AppMinimize();
        if (!isMinimized() && wasMinimized) AppRestore();
    }
    QWidget::changeEvent(event);
}

void TEmuWnd::closeEvent(QCloseEvent* event) {
    event->accept();
    // Closing the main window ends the program, even while debugger windows are open.
    QCoreApplication::quit();
}

}  // namespace kstx
