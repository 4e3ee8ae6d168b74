// The main window: a frameless picture of the console, with the emulated screen drawn
// into it by the core, a power light, a speed percentage and a popup menu holding
// every command. Emulation runs here, one core run per idle pass of the event loop.
//
// One class, implemented in four files named after it:
//   emuwnd.cpp         life: creation, settings, idle passes, minimize and close
//   emuwnd_layout.cpp  where everything sits in each view, the shape, the view commands
//   emuwnd_input.cpp   keys, gamepads and mouse presses, fast-forward, dragging, focus,
//                      dropped ROM files
//   emuwnd_menu.cpp    the popup menu and the commands that are not geometry, recent ROMs
//                      and screenshots
//   emuwnd_state.cpp   state images in ten slots beside the ROM image, and rewind
// The helpers they build on are separate: skin.h (the skin's geometry and its image
// components), buttonmap.h (key codes and the skin's button areas), controls.h (which
// key or gamepad button drives which console button), gamepad.h (SDL's game
// controllers), recentroms.h and screenshot.h.
#pragma once

#include "controls.h"
#include "program.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QImage;
class QLabel;
class QMenu;
class QMouseEvent;
class QResizeEvent;
class QTimer;

namespace kstx {

class Gamepads;
class TAboutDlg;
class TImage;
class TPaintBox;

// The skinless window shows the screen at most this many times its size.
constexpr int kMaxWindowLcdScale = 8;

class TEmuWnd : public QWidget {
    Q_OBJECT
public:
    // While no gamepad is open, idle passes look for one plugged in only this often:
    // SDL's look costs more than the rest of a pass. At 1x that is twice a second.
    static constexpr int kPassesPerPadLook = 16;

    explicit TEmuWnd(const CommandLine& commandLine, QWidget* parent = nullptr);
    // Closes the core and writes the settings.
    ~TEmuWnd() override;

    // Components.
    TImage* gb = nullptr;        // the skin; takes the mouse
    TPaintBox* LCD = nullptr;    // where the core draws the emulated screen
    TImage* batt = nullptr;      // lit power light, shown while a ROM image is loaded
    QLabel* Speed = nullptr;     // percentage of real speed
    QLabel* Notice = nullptr;    // a short message that fades after a few seconds
    QMenu* PopupMenu1 = nullptr;
    TAboutDlg* AboutDlg = nullptr;

    // Menu items. Items with a check mark flip it themselves when chosen; their
    // commands read the new state from the item.
    QAction* Exitemulator1 = nullptr;
    QAction* LoadROM1 = nullptr;
    QMenu* RecentROMs1 = nullptr;
    QAction* CloseROM1 = nullptr;
    QAction* Resetgame1 = nullptr;
    QAction* SendtoBungXChanger1 = nullptr;
    QAction* Loadstateimage1 = nullptr;  // the submenus' own items
    QAction* Savestateimage1 = nullptr;
    QMenu* LoadStateSlots = nullptr;
    QMenu* SaveStateSlots = nullptr;
    QAction* Enterdebugger1 = nullptr;
    QAction* Enabledebugwarnings1 = nullptr;
    QAction* Startindebugmode1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* Emulateforaccuracy1 = nullptr;
    QAction* Emulateforspeed1 = nullptr;
    QAction* Runatmaximumpossiblespeed1 = nullptr;
    QAction* Showpercentageofactualspeed1 = nullptr;
    QAction* Controls1 = nullptr;
    QMenu* View1 = nullptr;
    QAction* Stayontop1 = nullptr;
    QAction* Normal1xview1 = nullptr;
    QAction* Large2xview1 = nullptr;
    QAction* Fullscreenview1 = nullptr;
    QAction* Showskin1 = nullptr;
    QAction* Noframeskip1 = nullptr;
    QAction* Skip1frame1 = nullptr;
    QAction* Skip2frames1 = nullptr;
    QAction* Skip3frames1 = nullptr;
    QAction* Skip8frames1 = nullptr;
    QMenu* Sound1 = nullptr;
    QAction* Enablesound1 = nullptr;
    QAction* Lowqualitysound1 = nullptr;
    QAction* Mediumqualitysound1 = nullptr;
    QAction* Highqualitysound1 = nullptr;
    QMenu* Takescreenshot1 = nullptr;
    QAction* LCDonlygrayscale1 = nullptr;    // files
    QAction* LCDonlytruecolors1 = nullptr;
    QAction* Calculatorimage1 = nullptr;
    QAction* LCDonlygrayscale2 = nullptr;    // clipboard
    QAction* LCDonlytruecolors2 = nullptr;
    QAction* Calculatorimage2 = nullptr;
    QAction* About1 = nullptr;

    const QString& RomPath() const { return LastRomPath; }
    int Scale() const { return ViewScale; }
    // The whole factor the LCD is shown at now, in any view.
    int LcdScale() const { return ShownLcdScale; }
    bool IsFastForwarding() const { return FastForwarding; }
    const ControlMap& Controls() const { return ControlsInUse; }
    // The ROM images loaded last, the latest first.
    const QStringList& RecentRoms() const { return RecentRomPaths; }
    bool IsPaused() const { return Paused; }
    // The state image slot F2 and F4 use, 0-9.
    int StateSlot() const { return CurrentStateSlot; }
    bool IsRewinding() const { return Rewinding; }
    // The file of state image slot `slot` of the loaded game: NAME.ss0 to NAME.ss9.
    QString StateSlotPath(int slot) const;
    bool IsDragging() const { return Dragging; }

    // The window handle the core draws into.
    intptr_t WindowHandle();

    // One idle pass: runs the core once unless paused. `Done` tells whether the loop
    // may wait for the next event instead of coming straight back.
    void AppIdle(bool& Done);
    void AppMinimize();
    void AppRestore();
    // The application lost the focus to another application.
    void FormDeactivate();

    // Places everything for the current view and hands the window to the core.
    void UpdateLayout();

    // Opens the popup menu over the console's screen, as the Menu key and Shift+F10 do.
    void OpenMenuAtConsole();

    // Key messages by virtual-key code.
    void WMKeyDown(int virtualKey);
    void WMKeyUp(int virtualKey);

public slots:
    void Exitemulator1Click();
    void SendFile1Click();
    void CloseROM1Click();
    void Reset1Click();
    void SendtoBungXChanger1Click();
    void Enterdebugmode1Click();
    void EnableDebugWarnings1Click();
    void Startindebugmode1Click();
    void Emulateforaccuracy1Click();
    void Emulateforspeed1Click();
    void Runatmaximumpossiblespeed1Click();
    void Showpercentageofactualspeed1Click();
    void Stayontop1Click();
    void Normal1xview1Click();
    void Large2xcalculatorimage1Click();
    void Fullscreenview1Click();
    void Showskin1Click();
    void Noframeskip1Click();
    void Skip1frame1Click();
    void Skip2frames1Click();
    void Skip3frames1Click();
    void Skip8frames1Click();
    void Enablesound1Click();
    void Lowqualitysound1Click();
    void Mediumqualitysound1Click();
    void Highqualitysound1Click();
    void Controls1Click();
    void About1Click();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Holds idle passes off while a call may run a nested event loop (a message box,
    // the debug-warnings dialog, the cartridge transfer): the core is never entered
    // twice, and emulation waits for the call to end.
    class IdleHold {
    public:
        explicit IdleHold(TEmuWnd& window);
        ~IdleHold();
        IdleHold(const IdleHold&) = delete;
        IdleHold& operator=(const IdleHold&) = delete;

    private:
        TEmuWnd& window_;
    };

    void BuildComponents();
    void BuildPopupMenu();
    QAction* AddItem(QMenu* menu, const char* name, const QString& caption,
                     void (TEmuWnd::*command)() = nullptr);
    QAction* AddCheckItem(QMenu* menu, const char* name, const QString& caption,
                          void (TEmuWnd::*command)(), bool checked = false);

    void FormCreate();
    void FormDestroy();
    void ReadSettings();
    void ReadControlsAndRecentRoms();
    void WriteSettings();
    void IdlePass();
    void ResumeIdle();

    void LoadRom(const QString& path);
    // A load the user asked for: the wait cursor, and the debugger after it when asked.
    void LoadRomForUser(const QString& path);
    // The power light and the writer item follow whether a ROM image is loaded.
    void ShowPowerState(bool romLoaded);
    void RememberRecentRom(const QString& path);
    void ForgetRecentRom(const QString& path);
    void RebuildRecentRomsMenu();
    void ShowNotice(const QString& text);
    // The screen as the machine shows it, 160 x 144; null without a drawing surface.
    QImage LcdPicture() const;
    QImage ScreenshotPicture(QAction* item) const;
    void SaveScreenshot(QAction* item);
    void CopyScreenshot(QAction* item);
    void SelectFrameSkip(QAction* chosen);
    void SelectSoundQuality(QAction* chosen);

    void SetViewScale(int scale);
    // Unchecks the full-screen view and enables what it disabled; the next layout puts
    // the window back where it was.
    void LeaveFullScreen();
    void SetStayOnTop(bool onTop);
    // Changes one window flag on the native window in place, without re-creating it.
    void SetWindowFlagInPlace(Qt::WindowType flag, bool on);
    bool SkinShown() const;
    // Places the LCD picture at the largest whole scale that fits the window (at most
    // `maxScale`), centred on black.
    void PlaceLcdOnBlack(int maxScale);
    // Shows the LCD at `scale` with its top-left corner at `topLeft`: the core draws its
    // 1x or 2x bitmap there and the drawing surface enlarges it the rest of the way.
    void ShowLcdAt(int scale, QPoint topLeft);
    // Moves the window back inside its screen's available area, as far as it fits.
    void KeepOnScreen();
    void ApplyShape();
    void PlaceSpeed(int right, int bottom);
    void SetSpeedCaption(const QString& text);
    void LCDPaint();

    void gbMouseDown(QMouseEvent* event);
    void gbMouseUp(QMouseEvent* event);
    void gbMouseMove(QMouseEvent* event);
    void ReleaseAllButtons();
    // A key of the controls map pressed or let go: its console button, or fast-forward.
    void ControlKey(int virtualKey, bool down);
    // Reads the gamepads and passes what changed on to the core.
    void PollGamepads();
    // Fast-forward runs while its key or its gamepad button is held.
    void UpdateFastForward();

    // State images and rewind (emuwnd_state.cpp).
    void BuildStateMenus();
    // Lists the ten slots with their time and thumbnail in `menu`; choosing one loads
    // it (`load`) or saves into it, and makes it the current slot.
    void FillStateSlotMenu(QMenu* menu, bool load);
    void SaveStateSlot(int slot);
    void LoadStateSlot(int slot);
    void ChooseStateSlot(int slot);
    // Rewind runs while Backspace is held, muted; play goes on from where it stopped.
    void SetRewinding(bool on);
    // One idle pass while rewinding: a step back every 1/32 s, as play goes forward.
    void RewindPass();

    CommandLine CmdLine;
    QString LastRomPath;
    int ViewScale = 1;
    bool ShowSkin = true;
    int CoreLcdScale = 1;    // what the core was last told by LCDScaleFact
    int ShownLcdScale = 1;
    int LcdOnlyScale = 1;    // the skinless window's scale, stored at exit
    QPoint WindowedPos{100, 5};  // where the window goes back to from full screen
    bool LaidOutFullScreen = false;
    bool PowerOn = false;
    bool LayoutSettled = true;
    bool Paused = false;
    bool StartInDebug = false;
    bool ShowPercent = false;
    int LastPercent = 0;
    bool Dragging = false;
    bool SystemMoveTried = false;  // this drag was offered to the window manager
    int PressX = 0;  // where a drag started, in displayed pixels of the skin
    int PressY = 0;

    ControlMap ControlsInUse;
    std::unique_ptr<Gamepads> Pads;
    int PadConsoleButtons = 0;  // console buttons the gamepads hold down now
    unsigned PassesWithoutPad = 0;  // counted only while no pad is open
    bool FastForwardKeyHeld = false;
    bool FastForwardPadHeld = false;
    bool FastForwarding = false;
    bool SoundBeforeFastForward = false;
    int CurrentStateSlot = 0;
    bool Rewinding = false;
    bool SoundBeforeRewind = false;
    QElapsedTimer RewindClock;  // since the last step back
    int LastRewindRuns = 1;     // the 1/32 s it went back
    QStringList RecentRomPaths;
    QTimer* NoticeTimer = nullptr;

    QTimer* IdleTimer = nullptr;
    bool IdleBound = false;
    int IdleHoldDepth = 0;
    std::vector<QAction*> FrameSkipItems;
    std::vector<QAction*> SoundQualityItems;
};

}  // namespace kstx
