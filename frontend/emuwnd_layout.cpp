// The main window's layout: where the skin, the screen, the power light and the speed
// label sit in each view, the window's shape, and the view commands.
//
// Three views: the skin (the console's picture at 1x or 2x, frameless and shaped); the
// screen alone in an ordinary resizable window, at the largest whole scale up to 8x that
// fits, on black; and full screen, the screen alone at the largest whole scale that fits.
#include "corelink.h"
#include "emuwnd.h"
#include "platform/lcdzoom.h"
#include "skin.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace kstx {

namespace {

QRect Scaled(const QRect& area, int scale) {
    return QRect(area.x() * scale, area.y() * scale, area.width() * scale,
                 area.height() * scale);
}

// Between the speed label and the window's edges in the views without the skin.
constexpr int kLabelMargin = 4;
// Full screen has no bound of its own; this one lies beyond any screen.
constexpr int kMaxFullScreenLcdScale = kMaxLcdZoom;

}  // namespace

void TEmuWnd::BuildComponents() {
    // Created bottom to top: the skin, then what lies on it.
    gb = new TImage("gb", this);
    gb->setGeometry(0, 0, kSkinWidth, kSkinHeight);
    gb->SetPicture(SkinPicture("skin", 1));
    gb->OnMouseDown = [this](QMouseEvent* event) { gbMouseDown(event); };
    gb->OnMouseUp = [this](QMouseEvent* event) { gbMouseUp(event); };
    gb->OnMouseMove = [this](QMouseEvent* event) { gbMouseMove(event); };
    gb->OnContextMenu = [this](QContextMenuEvent* event) {
        // The menu takes the mouse before the button comes up again, so the release
        // that lets the console buttons go is made here.
        ReleaseAllButtons();
        event->ignore();  // on to the window, which opens the menu
    };

    LCD = new TPaintBox("LCD", this);
    LCD->setGeometry(kScreenArea);
    LCD->OnPaint = [this] { LCDPaint(); };

    batt = new TImage("batt", this);
    batt->setGeometry(kPowerLightArea);
    batt->SetPicture(SkinPicture("batt", 1));
    batt->hide();

    Speed = new QLabel("100%", this);
    Speed->setObjectName("Speed");
    Speed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette silver = Speed->palette();
    silver.setColor(QPalette::WindowText, QColor(192, 192, 192));
    Speed->setPalette(silver);
    Speed->setAutoFillBackground(false);
    PlaceSpeed(kSpeedRight, kSpeedBottom);
    Speed->hide();

    Notice = new QLabel(this);
    Notice->setObjectName("Notice");
    Notice->setWordWrap(true);
    Notice->setMargin(3);
    Notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    Notice->setStyleSheet("background: rgba(0, 0, 0, 200); color: white;");
    Notice->hide();
}

bool TEmuWnd::SkinShown() const { return ShowSkin && !Fullscreenview1->isChecked(); }

void TEmuWnd::UpdateLayout() {
    LayoutSettled = false;
    setWindowTitle("Kestrix");
    QGuiApplication::setApplicationDisplayName(windowTitle());
    const int s = ViewScale;
    const auto settle = [this] {
        // Let the re-created window settle; no emulation pass while the layout is half done.
        IdleHold settling(*this);
        QCoreApplication::processEvents();
    };
    const bool skin = SkinShown();
    gb->setVisible(skin);
    batt->setVisible(PowerOn && skin);
    // Only the console picture has no frame; the screen alone is an ordinary window.
    SetWindowFlagInPlace(Qt::FramelessWindowHint, skin || Fullscreenview1->isChecked());
    if (Fullscreenview1->isChecked()) {
        SetStayOnTop(true);
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setWindowState(windowState() | Qt::WindowFullScreen);
        LaidOutFullScreen = true;
        settle();
        // A window not shown yet takes the screen's size now, so that it is laid out for
        // it; a shown one gets it from the window manager, which a request of the
        // program's own would make drop the full-screen state.
        if (!isVisible()) setGeometry(screen()->geometry());
        PlaceLcdOnBlack(kMaxFullScreenLcdScale);
    } else {
        SetStayOnTop(Stayontop1->isChecked());
        if (LaidOutFullScreen) {
            LaidOutFullScreen = false;
            setWindowState(windowState() & ~Qt::WindowFullScreen);
            settle();
            move(WindowedPos);
        }
        settle();
        if (skin) {
            Normal1xview1->setChecked(s == 1);
            Large2xview1->setChecked(s == 2);
            setFixedSize(kSkinWidth * s, kSkinHeight * s);
            gb->setGeometry(0, 0, kSkinWidth * s, kSkinHeight * s);
            gb->SetPicture(SkinPicture("skin", s));
            batt->setGeometry(Scaled(kPowerLightArea, s));
            batt->SetPicture(SkinPicture("batt", s));
            ShowLcdAt(s, kScreenArea.topLeft() * s);
            // The label's font keeps its size; only its anchor moves.
            PlaceSpeed(kSpeedRight * s, kSpeedBottom * s);
        } else {
            setMinimumSize(kLcdWidth, kLcdHeight);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            resize(kLcdWidth * LcdOnlyScale, kLcdHeight * LcdOnlyScale);
            PlaceLcdOnBlack(kMaxWindowLcdScale);
        }
        KeepOnScreen();
    }
    LayoutSettled = true;
    ApplyShape();
    Core().SetWindow(WindowHandle());
    // The core's drawing surface lies on top of the window; the labels go above it.
    Speed->raise();
    Notice->raise();
}

void TEmuWnd::PlaceLcdOnBlack(int maxScale) {
    const int fits = std::min(width() / kLcdWidth, height() / kLcdHeight);
    const int scale = std::clamp(fits, 1, maxScale);
    const QSize shown(kLcdWidth * scale, kLcdHeight * scale);
    ShowLcdAt(scale, QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2));
    Normal1xview1->setChecked(scale == 1 && !Fullscreenview1->isChecked());
    Large2xview1->setChecked(scale == 2 && !Fullscreenview1->isChecked());
    if (!Fullscreenview1->isChecked()) LcdOnlyScale = scale;
    PlaceSpeed(width() - kLabelMargin, kLabelMargin + Speed->height());
}

void TEmuWnd::ShowLcdAt(int scale, QPoint topLeft) {
    // Even scales from the core's 2x bitmap, odd ones from its 1x bitmap.
    const int coreScale = scale % 2 == 0 ? 2 : 1;
    if (coreScale != CoreLcdScale) {
        Core().LCDScaleFact(coreScale);
        CoreLcdScale = coreScale;
    }
    setProperty(kLcdZoomProperty, scale / coreScale);
    ShownLcdScale = scale;
    LCD->setGeometry(QRect(topLeft, QSize(kLcdWidth * scale, kLcdHeight * scale)));
    Core().LCDPos(topLeft.x(), topLeft.y());
}

void TEmuWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The player resizes the skinless window, or the window manager fits the full screen:
    // the screen follows at once.
    if (SkinShown() || !LayoutSettled) return;
    PlaceLcdOnBlack(Fullscreenview1->isChecked() ? kMaxFullScreenLcdScale : kMaxWindowLcdScale);
    Core().PaintLCD();
}

void TEmuWnd::ApplyShape() {
    if (SkinShown()) setMask(QRegion(SkinOutline(ViewScale), Qt::WindingFill));
    else clearMask();
}

void TEmuWnd::SetWindowFlagInPlace(Qt::WindowType flag, bool on) {
    if (windowFlags().testFlag(flag) == on) return;
    // The flags change on the native window in place: setWindowFlag would re-create it,
    // hidden, and the dialogs kept above it would lose their owner.
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(flag, on);
    overrideWindowFlags(flags);
    if (QWindow* native = windowHandle()) native->setFlags(flags);
}

void TEmuWnd::SetStayOnTop(bool onTop) { SetWindowFlagInPlace(Qt::WindowStaysOnTopHint, onTop); }

void TEmuWnd::KeepOnScreen() {
    const QRect area = screen()->availableGeometry();
    QRect frame = frameGeometry();
    // Right and bottom edges first: a window larger than the area keeps its top-left
    // corner in sight.
    if (frame.right() > area.right()) frame.moveRight(area.right());
    if (frame.bottom() > area.bottom()) frame.moveBottom(area.bottom());
    if (frame.left() < area.left()) frame.moveLeft(area.left());
    if (frame.top() < area.top()) frame.moveTop(area.top());
    if (frame.topLeft() != frameGeometry().topLeft()) move(frame.topLeft());
}

void TEmuWnd::LeaveFullScreen() {
    Fullscreenview1->setChecked(false);
    Enterdebugger1->setEnabled(true);
    Showpercentageofactualspeed1->setEnabled(true);
    Stayontop1->setEnabled(true);
}

void TEmuWnd::SetViewScale(int scale) {
    if (Fullscreenview1->isChecked()) LeaveFullScreen();
    Normal1xview1->setChecked(scale == 1);
    Large2xview1->setChecked(scale == 2);
    ViewScale = scale;
    // Without the skin the window takes the chosen size, which gives the screen that scale.
    LcdOnlyScale = scale;
    UpdateLayout();
    // The screen at its new size at once, also while the machine is stopped and draws
    // no frames of its own.
    Core().PaintLCD();
}

void TEmuWnd::Normal1xview1Click() { SetViewScale(1); }

void TEmuWnd::Large2xcalculatorimage1Click() { SetViewScale(2); }

void TEmuWnd::Fullscreenview1Click() {
    if (Fullscreenview1->isChecked()) {
        WindowedPos = pos();
        Normal1xview1->setChecked(false);
        Large2xview1->setChecked(false);
        Enterdebugger1->setEnabled(false);
        Showpercentageofactualspeed1->setEnabled(false);
        Stayontop1->setEnabled(false);
    } else {
        LeaveFullScreen();
    }
    UpdateLayout();
    Core().PaintLCD();
}

void TEmuWnd::Stayontop1Click() {
    SetStayOnTop(Stayontop1->isChecked());
    // Shaped again and handed to the core, as for a new native window.
    ApplyShape();
    Core().SetWindow(WindowHandle());
}

void TEmuWnd::Showskin1Click() {
    ShowSkin = Showskin1->isChecked();
    UpdateLayout();
    Core().PaintLCD();
}

void TEmuWnd::PlaceSpeed(int right, int bottom) {
    Speed->adjustSize();
    Speed->move(right - Speed->width(), bottom - Speed->height());
}

void TEmuWnd::SetSpeedCaption(const QString& text) {
    // Right-aligned with automatic size: the right edge stays where it is.
    const int right = Speed->x() + Speed->width();
    Speed->setText(text);
    Speed->adjustSize();
    Speed->move(right - Speed->width(), Speed->y());
}

void TEmuWnd::LCDPaint() { Core().PaintLCD(); }

}  // namespace kstx
