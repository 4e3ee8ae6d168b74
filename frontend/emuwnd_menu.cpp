// The main window's popup menu that holds every command, and the commands that are not
// geometry: loading, recent ROMs, options, controls, screenshots.
#include "about.h"
#include "bungsendwnd.h"
#include "controlsdlg.h"
#include "corelink.h"
#include "emuwnd.h"
#include "hooks.h"
#include "recentroms.h"
#include "screenshot.h"
#include "skin.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTimer>

namespace kstx {

// The name becomes the object name by which the item can be looked up, while the caption is what
// the player reads. A null command leaves the item unconnected; BuildPopupMenu uses that for the
// screenshot items, which get handlers of their own.
QAction* TEmuWnd::AddItem(QMenu* menu, const char* name, const QString& caption,
                          void (TEmuWnd::*command)()) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(name);
    if (command) connect(item, &QAction::triggered, this, command);
    return item;
}

// Qt flips the check before it emits triggered, so a command that reads isChecked() sees the new
// state. setChecked itself does not emit triggered: the initial check here runs no command, and
// neither do the commands that correct a check afterwards. The core is therefore not told of a
// state that is only ticked here.
QAction* TEmuWnd::AddCheckItem(QMenu* menu, const char* name, const QString& caption,
                               void (TEmuWnd::*command)(), bool checked) {
    QAction* item = AddItem(menu, name, caption, command);
    item->setCheckable(true);
    item->setChecked(checked);
    return item;
}

namespace {

// The key is handled by the window's key handler; the menu only shows it.
void ShowShortcut(QAction* item, Qt::Key key) {
    item->setShortcut(QKeySequence(key));
    // Ties the shortcut to the menu the item lives in, not to the whole window, so that a key
    // pressed at the console goes through WMKeyDown alone.
    item->setShortcutContext(Qt::WidgetShortcut);
    // A popup menu may leave shortcuts out by the platform's default, and then the key would not
    // be shown at all.
    item->setShortcutVisibleInContextMenu(true);
}

QMenu* AddSubmenu(QMenu* menu, const char* name, const QString& caption) {
    QMenu* submenu = menu->addMenu(caption);
    submenu->setObjectName(name);
    // The menu and the action that opens it carry the same name, so a lookup by name works for
    // either type.
    submenu->menuAction()->setObjectName(name);
    return submenu;
}

void AddSeparator(QMenu* menu, const char* name) { menu->addSeparator()->setObjectName(name); }

// Makes plain checkable items behave as one choice. Clicking the item already chosen unticks it
// first, and this ticks it again.
void CheckOnly(QAction* chosen, const std::vector<QAction*>& group) {
    for (QAction* item : group) item->setChecked(item == chosen);
}

}  // namespace

// Items appear in the order in which they are added, so moving a call moves the entry. The item
// pointers set here are used without a null test by the layout, key and fast-forward code, so the
// menu must be built before any of that runs.
void TEmuWnd::BuildPopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    QMenu* m = PopupMenu1;

    Exitemulator1 = AddItem(m, "Exitemulator1", "E&xit emulator", &TEmuWnd::Exitemulator1Click);
    AddSeparator(m, "N1");
    LoadROM1 = AddItem(m, "LoadROM1", "Load &ROM...", &TEmuWnd::SendFile1Click);
    ShowShortcut(LoadROM1, Qt::Key_F10);
    // Empty for now; RebuildRecentRomsMenu fills it and enables or disables it.
    RecentROMs1 = AddSubmenu(m, "RecentROMs1", "Rec&ent ROMs");
    CloseROM1 = AddItem(m, "CloseROM1", "&Close ROM", &TEmuWnd::CloseROM1Click);
    Resetgame1 = AddItem(m, "Resetgame1", "Reset &game", &TEmuWnd::Reset1Click);
    SendtoBungXChanger1 = AddItem(m, "SendtoBungXChanger1", "Send to &Bung XChanger...",
                                  &TEmuWnd::SendtoBungXChanger1Click);
    BuildStateMenus();
    AddSeparator(m, "N8");
    Enterdebugger1 = AddItem(m, "Enterdebugger1", "Enter &debugger...",
                             &TEmuWnd::Enterdebugmode1Click);
    ShowShortcut(Enterdebugger1, Qt::Key_F11);
    Enabledebugwarnings1 = AddCheckItem(m, "Enabledebugwarnings1", "Enable debug &warnings...",
                                        &TEmuWnd::EnableDebugWarnings1Click);
    ShowShortcut(Enabledebugwarnings1, Qt::Key_F12);
    Startindebugmode1 = AddCheckItem(m, "Startindebugmode1", "S&tart in debug mode",
                                     &TEmuWnd::Startindebugmode1Click);
    AddSeparator(m, "N4");

    File1 = AddSubmenu(m, "File1", "&Options");
    Emulateforaccuracy1 = AddCheckItem(File1, "Emulateforaccuracy1", "Emulate for &accuracy",
                                       &TEmuWnd::Emulateforaccuracy1Click, true);
    // Hidden from the player, but the item and its counterpart for speed still exist, and the two
    // mode commands keep their checks in step.
    Emulateforaccuracy1->setVisible(false);
    Emulateforspeed1 = AddCheckItem(File1, "Emulateforspeed1", "Emulate for &speed",
                                    &TEmuWnd::Emulateforspeed1Click);
    Emulateforspeed1->setVisible(false);
    Runatmaximumpossiblespeed1 =
        AddCheckItem(File1, "Runatmaximumpossiblespeed1", "Run at &maximum possible speed",
                     &TEmuWnd::Runatmaximumpossiblespeed1Click);
    Showpercentageofactualspeed1 =
        AddCheckItem(File1, "Showpercentageofactualspeed1", "Show &percentage of actual speed",
                     &TEmuWnd::Showpercentageofactualspeed1Click);
    Controls1 = AddItem(File1, "Controls1", "&Controls...", &TEmuWnd::Controls1Click);

    View1 = AddSubmenu(m, "View1", "&View");
    Stayontop1 = AddCheckItem(View1, "Stayontop1", "Stay on &top", &TEmuWnd::Stayontop1Click);
    AddSeparator(View1, "N6");
    Normal1xview1 = AddCheckItem(View1, "Normal1xview1", "Normal (&1x) view",
                                 &TEmuWnd::Normal1xview1Click);
    Large2xview1 = AddCheckItem(View1, "Large2xview1", "Large (&2x) view",
                                &TEmuWnd::Large2xcalculatorimage1Click);
    Fullscreenview1 = AddCheckItem(View1, "Fullscreenview1", "&Full screen view",
                                   &TEmuWnd::Fullscreenview1Click);
    Showskin1 = AddCheckItem(View1, "Showskin1", "Show s&kin", &TEmuWnd::Showskin1Click, true);
    AddSeparator(View1, "N3");
    const struct {
        QAction** item;
        const char* name;
        const char* caption;
        void (TEmuWnd::*command)();
        // Stored as the item's data, from which SelectFrameSkip passes it to the core. The
        // member's name is not the count: Skip3frames1 is captioned 4 and carries 4.
        int framesToSkip;
    } frameSkips[] = {
        {&Noframeskip1, "Noframeskip1", "&No frame skip", &TEmuWnd::Noframeskip1Click, 0},
        {&Skip1frame1, "Skip1frame1", "&Skip 1 frame", &TEmuWnd::Skip1frame1Click, 1},
        {&Skip2frames1, "Skip2frames1", "Skip 2 fr&ames", &TEmuWnd::Skip2frames1Click, 2},
        {&Skip3frames1, "Skip3frames1", "Skip &4 frames", &TEmuWnd::Skip3frames1Click, 4},
        {&Skip8frames1, "Skip8frames1", "Skip &8 frames", &TEmuWnd::Skip8frames1Click, 8},
    };
    // Each row writes the new item into its member through the pointer. The row with 0 starts
    // ticked, and the same items are gathered in FrameSkipItems so that a later choice can untick
    // the others.
    for (const auto& choice : frameSkips) {
        *choice.item = AddCheckItem(View1, choice.name, choice.caption, choice.command,
                                    choice.framesToSkip == 0);
        (*choice.item)->setData(choice.framesToSkip);
        FrameSkipItems.push_back(*choice.item);
    }

    Sound1 = AddSubmenu(m, "Sound1", "So&und");
    Enablesound1 = AddCheckItem(Sound1, "Enablesound1", "Enable so&und",
                                &TEmuWnd::Enablesound1Click, true);
    AddSeparator(Sound1, "N7");
    const struct {
        QAction** item;
        const char* name;
        const char* caption;
        void (TEmuWnd::*command)();
        // Stored as the item's data and handed to the core by SelectSoundQuality. The row with 4,
        // medium quality, starts ticked.
        int chunks;
    } qualities[] = {
        {&Lowqualitysound1, "Lowqualitysound1", "&Low quality sound",
         &TEmuWnd::Lowqualitysound1Click, 1},
        {&Mediumqualitysound1, "Mediumqualitysound1", "&Medium quality sound",
         &TEmuWnd::Mediumqualitysound1Click, 4},
        {&Highqualitysound1, "Highqualitysound1", "&High quality sound",
         &TEmuWnd::Highqualitysound1Click, 16},
    };
    for (const auto& choice : qualities) {
        *choice.item = AddCheckItem(Sound1, choice.name, choice.caption, choice.command,
                                    choice.chunks == 4);
        (*choice.item)->setData(choice.chunks);
        SoundQualityItems.push_back(*choice.item);
    }

    Takescreenshot1 = AddSubmenu(m, "Takescreenshot1", "Take screens&hot");
    const struct {
        QAction** item;
        const char* name;
        const char* caption;
        bool toFile;
    } screenshots[] = {
        {&LCDonlygrayscale1, "LCDonlygrayscale1", "LCD only, &grayscale (PNG)...", true},
        {&LCDonlytruecolors1, "LCDonlytruecolors1", "LCD only, &true colors (PNG)...", true},
        {&Calculatorimage1, "Calculatorimage1", "Calculator &image (PNG)...", true},
        {&LCDonlygrayscale2, "LCDonlygrayscale2", "LCD only, g&rayscale (Clipboard)", false},
        {&LCDonlytruecolors2, "LCDonlytruecolors2", "LCD only, true &colors (Clipboard)", false},
        {&Calculatorimage2, "Calculatorimage2", "Calculator i&mage (Clipboard)", false},
    };
    for (const auto& choice : screenshots) {
        // The separator goes before the first clipboard item, recognised by the address of its
        // member. If the table is reordered, this test must name whichever clipboard item then
        // comes first.
        if (choice.item == &LCDonlygrayscale2) AddSeparator(Takescreenshot1, "N9");
        QAction* item = AddItem(Takescreenshot1, choice.name, choice.caption);
        // Commands take no argument, so each handler captures its own item; ScreenshotPicture
        // tells from it which picture is wanted.
        if (choice.toFile)
            connect(item, &QAction::triggered, this, [this, item] { SaveScreenshot(item); });
        else
            connect(item, &QAction::triggered, this, [this, item] { CopyScreenshot(item); });
        *choice.item = item;
    }
    About1 = AddItem(m, "About1", "&About...", &TEmuWnd::About1Click);
}

// A right click on the skin arrives here too, after the skin's own handler has released the
// console buttons and passed the event on. A menu asked for by keyboard opens at the console's
// screen, not at the position in the event.
void TEmuWnd::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) OpenMenuAtConsole();
    else PopupMenu1->popup(event->globalPos());
    event->accept();
}

// Maps the corner of the LCD widget to the desktop, so the menu opens there in every view.
// keyPressEvent uses this as well.
void TEmuWnd::OpenMenuAtConsole() { PopupMenu1->popup(LCD->mapToGlobal(QPoint(0, 0))); }

void TEmuWnd::Exitemulator1Click() { close(); }

// Also reached directly with F10. The chooser returns a list, of which the first file is loaded.
void TEmuWnd::SendFile1Click() {
    const QStringList files = Hooks().chooseRomFiles(this);
    if (files.isEmpty()) return;  // cancelled: nothing changes
    LoadRomForUser(files.first());
}

void TEmuWnd::RememberRecentRom(const QString& path) {
    RecentRomPaths = WithRecentRom(RecentRomPaths, path);
    RebuildRecentRomsMenu();
}

// Entries are compared as text, so the path is made absolute first. A path that is not in the list
// leaves the settings and the menu untouched.
void TEmuWnd::ForgetRecentRom(const QString& path) {
    if (RecentRomPaths.removeAll(QFileInfo(path).absoluteFilePath()) == 0) return;
    RebuildRecentRomsMenu();
}

// The changes to RecentRomPaths made in this file end here, which keeps the stored list and the
// menu equal to it.
void TEmuWnd::RebuildRecentRomsMenu() {
    // Stored at once: the list outlives a program that ends without closing its window.
    const auto settings = OpenSettings("KSTX");
    WriteRecentRoms(*settings, RecentRomPaths);
    settings->sync();

    // Deletes the menu's own items, possibly including the one whose handler is running, since a
    // missing file and "Clear list" both lead here from a click. Such a handler must not touch its
    // item after the call.
    RecentROMs1->clear();
    RecentROMs1->menuAction()->setEnabled(!RecentRomPaths.isEmpty());
    for (int i = 0; i < RecentRomPaths.size(); ++i) {
        // A copy that the handler keeps: the handler runs long after this loop, when the list may
        // already have changed.
        const QString path = RecentRomPaths[i];
        QAction* item = RecentROMs1->addAction(RecentRomCaption(i, path));
        item->setToolTip(QDir::toNativeSeparators(path));
        connect(item, &QAction::triggered, this, [this, path] {
            // Tested at the click and not when the menu is built, because the file can vanish or
            // come back in between. A missing one is reported, then dropped from the list.
            if (!QFileInfo(path).isFile()) {
                Hooks().showError(this, "Error", "The file " + QDir::toNativeSeparators(path) +
                                                     " is no longer there.");
                ForgetRecentRom(path);
                return;
            }
            LoadRomForUser(path);
        });
    }
    if (RecentRomPaths.isEmpty()) return;
    RecentROMs1->addSeparator();
    QAction* clear = RecentROMs1->addAction("C&lear list");
    clear->setObjectName("ClearRecentROMs1");
    connect(clear, &QAction::triggered, this, [this] {
        RecentRomPaths.clear();
        RebuildRecentRomsMenu();
    });
}

void TEmuWnd::CloseROM1Click() {
    {
        // No emulation pass may run while the core closes the ROM. The inner braces end the hold
        // before ShowPowerState is called.
        IdleHold inCore(*this);
        Core().CloseROM();
    }
    ShowPowerState(false);
}

void TEmuWnd::Reset1Click() {
    Core().Reset();
    // After the reset, so that the debugger is entered on the freshly reset machine.
    if (StartInDebug) Core().EnterDebug();
}

void TEmuWnd::SendtoBungXChanger1Click() {
    // The transfer runs on its own thread behind a modal progress window; emulation waits.
    IdleHold transferring(*this);
    // encodeName turns the path into the bytes the file system uses, which a narrow string can
    // carry.
    SendToBungXChanger(this, QFile::encodeName(LastRomPath).toStdString());
}

// The item is disabled in full screen, but a direct call bypasses that, so the F11 branch in
// WMKeyDown tests the item itself.
void TEmuWnd::Enterdebugmode1Click() { Core().EnterDebug(); }

void TEmuWnd::EnableDebugWarnings1Click() {
    int32_t anyEnabled;
    {
        IdleHold inCore(*this);
        anyEnabled = Core().DebugWarnDlg();
    }
    // The dialog's answer decides the check, not the click: choosing the item has already flipped
    // it, while F12 calls this method without flipping anything.
    Enabledebugwarnings1->setChecked(anyEnabled != 0);
}

// Only stores the choice, without entering the debugger now; Reset1Click reads it at the next
// reset.
void TEmuWnd::Startindebugmode1Click() { StartInDebug = Startindebugmode1->isChecked(); }

void TEmuWnd::Emulateforaccuracy1Click() {
    Core().SetMode(0);
    // Set explicitly, because clicking the mode already in use would otherwise leave both items
    // unticked.
    Emulateforaccuracy1->setChecked(true);
    Emulateforspeed1->setChecked(false);
}

void TEmuWnd::Emulateforspeed1Click() {
    Core().SetMode(1);
    Emulateforspeed1->setChecked(true);
    Emulateforaccuracy1->setChecked(false);
}

// UpdateFastForward reads the same check to decide which limit to restore when fast-forward ends.
void TEmuWnd::Runatmaximumpossiblespeed1Click() {
    // 1 holds emulation to real speed.
    Core().SetSpeedRestrict(Runatmaximumpossiblespeed1->isChecked() ? 0 : 1);
}

void TEmuWnd::Showpercentageofactualspeed1Click() {
    ShowPercent = Showpercentageofactualspeed1->isChecked();
    Speed->setVisible(ShowPercent);
    setWindowTitle("Kestrix");
    QGuiApplication::setApplicationDisplayName(windowTitle());
}

// Shared by the frame skip commands. Choosing Skip3frames1, for example, sends 4 to the core, then
// ticks that item and unticks the rest of FrameSkipItems.
void TEmuWnd::SelectFrameSkip(QAction* chosen) {
    Core().SetLCDUpdateFreq(chosen->data().toInt());
    CheckOnly(chosen, FrameSkipItems);
}

void TEmuWnd::Noframeskip1Click() { SelectFrameSkip(Noframeskip1); }
void TEmuWnd::Skip1frame1Click() { SelectFrameSkip(Skip1frame1); }
void TEmuWnd::Skip2frames1Click() { SelectFrameSkip(Skip2frames1); }
void TEmuWnd::Skip3frames1Click() { SelectFrameSkip(Skip3frames1); }
void TEmuWnd::Skip8frames1Click() { SelectFrameSkip(Skip8frames1); }

void TEmuWnd::Enablesound1Click() {
    IdleHold inCore(*this);  // a missing audio device is reported in a message box
    // The core returns 0 when the sound could not be started, and the item is then unticked again.
    // UpdateFastForward relies on this check when it decides whether to bring the sound back.
    if (Enablesound1->isChecked()) Enablesound1->setChecked(Core().EnableSound() != 0);
    else Core().DisableSound();
}

// Works as SelectFrameSkip does: high quality sends 16, then becomes the only ticked item of its
// group.
void TEmuWnd::SelectSoundQuality(QAction* chosen) {
    Core().SetSoundQuality(chosen->data().toInt());
    CheckOnly(chosen, SoundQualityItems);
}

void TEmuWnd::Lowqualitysound1Click() { SelectSoundQuality(Lowqualitysound1); }
void TEmuWnd::Mediumqualitysound1Click() { SelectSoundQuality(Mediumqualitysound1); }
void TEmuWnd::Highqualitysound1Click() { SelectSoundQuality(Highqualitysound1); }

void TEmuWnd::Controls1Click() {
    IdleHold choosing(*this);  // the dialog reads the gamepads itself meanwhile
    // The dialog takes the keyboard, so the release of a key held now would not reach this window
    // and its console button would stay down.
    ReleaseAllButtons();
    TControlsDlg dialog(ControlsInUse, Pads.get(), this);
    // Cancelling leaves both the controls in use and the stored ones as they were; the dialog's
    // map is taken over only when it is accepted.
    if (dialog.exec() != QDialog::Accepted) return;
    ControlsInUse = dialog.Map();
    const auto settings = OpenSettings("KSTX");
    ControlsInUse.Write(*settings);
    settings->sync();
}

// Returns a null image when there is no canvas or it has no area, and callers must test for that.
QImage TEmuWnd::LcdPicture() const {
    auto* canvas = findChild<QWidget*>("LcdCanvas", Qt::FindDirectChildrenOnly);
    if (!canvas || canvas->size().isEmpty()) return QImage();
    // Painted anew at the size it is shown, then brought back to the machine's pixels:
    // each of them is a block of equal pixels at any whole scale.
    QImage shown(canvas->size(), QImage::Format_RGB32);
    canvas->render(&shown);
    // The fast transformation takes one pixel from each block and mixes none. At scale 3 a machine
    // pixel is a 3 by 3 block of one color, so the result has its exact color; smoothing could
    // blend neighbours at the edges.
    return shown.scaled(kLcdWidth, kLcdHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QImage TEmuWnd::ScreenshotPicture(QAction* item) const {
    const QImage lcd = LcdPicture();
    if (lcd.isNull()) return lcd;
    // The file item and the clipboard item of a kind share one picture. ViewScale is passed, not
    // the scale the screen is shown at, because the skin is drawn at 1x or 2x while the screen
    // alone can be larger. An item matched by neither test gets the LCD in its own colors.
    if (item == Calculatorimage1 || item == Calculatorimage2)
        return ConsolePicture(lcd, ViewScale, PowerOn);
    if (item == LCDonlygrayscale1 || item == LCDonlygrayscale2) return GrayscalePicture(lcd);
    return lcd;
}

void TEmuWnd::SaveScreenshot(QAction* item) {
    const QImage picture = ScreenshotPicture(item);
    if (picture.isNull()) return;
    QString error;
    const QString path =
        SaveScreenshotPng(picture, ScreenshotFolder(),
                          ScreenshotFileName(LastRomPath, QDateTime::currentDateTime()), error);
    // An empty path means failure, with the reason in error. The hold keeps emulation waiting
    // while the message is open; a successful save needs none, as the notice does not block.
    if (path.isEmpty()) {
        IdleHold reporting(*this);
        Hooks().showError(this, "Error", "The screenshot was not saved.\n" + error);
        return;
    }
    ShowNotice("Screenshot saved to " + QDir::toNativeSeparators(path));
}

void TEmuWnd::CopyScreenshot(QAction* item) {
    const QImage picture = ScreenshotPicture(item);
    // Without a picture the clipboard keeps its content and no notice appears.
    if (picture.isNull()) return;
    QGuiApplication::clipboard()->setImage(picture);
    ShowNotice("Screenshot copied to the clipboard");
}

void TEmuWnd::ShowNotice(const QString& text) {
    // Across the bottom of the screen, where the player looks; gone after a while.
    constexpr int kNoticeMs = 4000;
    Notice->setText(text);
    // The width must be fixed before adjustSize, which then finds the height of the wrapped text;
    // the position below depends on that height.
    Notice->setFixedWidth(LCD->width());
    Notice->adjustSize();
    // QRect::bottom() is the last row inside, hence the 1. With a screen at y 50 and 144 high,
    // bottom() is 193, so a notice 20 high goes to y 174 and ends exactly on row 193.
    Notice->move(LCD->x(), LCD->geometry().bottom() + 1 - Notice->height());
    Notice->show();
    // The core's drawing surface lies above the window's own widgets and would otherwise cover the
    // notice.
    Notice->raise();
    if (!NoticeTimer) {
        NoticeTimer = new QTimer(this);
        NoticeTimer->setSingleShot(true);
        connect(NoticeTimer, &QTimer::timeout, Notice, &QWidget::hide);
    }
    // Starting a running timer begins its time anew: a second notice 3000 ms after the first stays
    // its full 4000 ms instead of vanishing after 1000.
    NoticeTimer->start(kNoticeMs);
}

void TEmuWnd::About1Click() {
    // Centers the dialog on its screen by subtracting its own middle from the screen's. On a 1920
    // by 1080 screen at the origin the center is (959, 539); a 400 by 300 dialog has its middle at
    // (199, 149) and so goes to (760, 390).
    AboutDlg->move(AboutDlg->screen()->geometry().center() - AboutDlg->rect().center());
    AboutDlg->exec();
}

}  // namespace kstx
