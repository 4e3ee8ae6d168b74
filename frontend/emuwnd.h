// The main window: a frameless picture of the console, with the emulated screen drawn
// into it by the core, a power light, a speed percentage and a popup menu holding
// every command. Emulation runs here, one core run per idle pass of the event loop.
//
// One class, implemented in four files named after it:
//   emuwnd.cpp         life: creation, settings, idle passes, minimize and close
//   emuwnd_layout.cpp  where everything sits in each view, the shape, the view commands
//   emuwnd_input.cpp   keys and mouse presses, dragging, focus
//   emuwnd_menu.cpp    the popup menu and the commands that are not geometry
// The helpers they build on are separate: skin.h (the skin's geometry and its image
// components) and buttonmap.h (which key or skin area is which console button).
#pragma once

#include "program.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMouseEvent;
class QTimer;

namespace kstx {

class TAboutDlg;
class TImage;
class TPaintBox;

class TEmuWnd : public QWidget {
    Q_OBJECT
public:
    explicit TEmuWnd(const CommandLine& commandLine, QWidget* parent = nullptr);
    // Closes the core and writes the settings.
    ~TEmuWnd() override;

    // Components.
    TImage* gb = nullptr;        // the skin; takes the mouse
    TPaintBox* LCD = nullptr;    // where the core draws the emulated screen
    TImage* batt = nullptr;      // lit power light, shown while a ROM image is loaded
    QLabel* Speed = nullptr;     // percentage of real speed
    QMenu* PopupMenu1 = nullptr;
    TAboutDlg* AboutDlg = nullptr;

    // Menu items. Items with a check mark flip it themselves when chosen; their
    // commands read the new state from the item.
    QAction* Exitemulator1 = nullptr;
    QAction* LoadROM1 = nullptr;
    QAction* CloseROM1 = nullptr;
    QAction* Resetgame1 = nullptr;
    QAction* SendtoBungXChanger1 = nullptr;
    QAction* Loadstateimage1 = nullptr;
    QAction* Savestateimage1 = nullptr;
    QAction* Enterdebugger1 = nullptr;
    QAction* Enabledebugwarnings1 = nullptr;
    QAction* Startindebugmode1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* Emulateforaccuracy1 = nullptr;
    QAction* Emulateforspeed1 = nullptr;
    QAction* Runatmaximumpossiblespeed1 = nullptr;
    QAction* Showpercentageofactualspeed1 = nullptr;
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
    QAction* About1 = nullptr;

    const QString& RomPath() const { return LastRomPath; }
    int Scale() const { return ViewScale; }
    bool IsPaused() const { return Paused; }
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
    void About1Click();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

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
    void WriteSettings();
    void IdlePass();
    void ResumeIdle();

    void LoadRom(const QString& path);
    // The power light and the writer item follow whether a ROM image is loaded.
    void ShowPowerState(bool romLoaded);
    void SelectFrameSkip(QAction* chosen);
    void SelectSoundQuality(QAction* chosen);

    void SetViewScale(int scale);
    void SetStayOnTop(bool onTop);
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

    CommandLine CmdLine;
    QString LastRomPath;
    int ViewScale = 1;
    bool ShowSkin = true;
    bool LayoutSettled = true;
    bool Paused = false;
    bool StartInDebug = false;
    bool ShowPercent = false;
    int LastPercent = 0;
    int LcdOnly = 0;  // stored at exit; nothing changes it
    bool Dragging = false;
    bool SystemMoveTried = false;  // this drag was offered to the window manager
    int PressX = 0;  // where a drag started, in displayed pixels of the skin
    int PressY = 0;

    QTimer* IdleTimer = nullptr;
    bool IdleBound = false;
    int IdleHoldDepth = 0;
    std::vector<QAction*> FrameSkipItems;
    std::vector<QAction*> SoundQualityItems;
};

}  // namespace kstx
