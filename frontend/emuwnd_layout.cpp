// The main window's layout: where the skin, the screen, the power light and the speed
// label sit in each view, the window's shape, and the view commands.
#include "corelink.h"
#include "emuwnd.h"
#include "skin.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QRegion>
#include <QScreen>
#include <QWindow>

namespace kstx {

namespace {

QRect Scaled(const QRect& area, int scale) {
    return QRect(area.x() * scale, area.y() * scale, area.width() * scale,
                 area.height() * scale);
}

// The picture drawn for this scale: the 2x pictures are drawn at that size, not doubled.
QPixmap Picture(const QString& name, int scale) {
    return QPixmap(QString(":/skin/%1%2.png").arg(name, scale == 2 ? "2x" : ""));
}

}  // namespace

void TEmuWnd::BuildComponents() {
    // Created bottom to top: the skin, then what lies on it.
    gb = new TImage("gb", this);
    gb->setGeometry(0, 0, kSkinWidth, kSkinHeight);
    gb->SetPicture(Picture("skin", 1));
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
    batt->SetPicture(Picture("batt", 1));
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
}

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
    if (Fullscreenview1->isChecked()) {
        SetStayOnTop(true);
        settle();
        setFixedSize(screen()->size());
        move(0, 0);
        LCD->setGeometry(0, 0, width(), height());
        // The core keeps drawing at its last position and scale.
    } else {
        SetStayOnTop(Stayontop1->isChecked());
        settle();
        if (ShowSkin) {
            Normal1xview1->setChecked(s == 1);
            Large2xview1->setChecked(s == 2);
            setFixedSize(kSkinWidth * s, kSkinHeight * s);
            gb->setGeometry(0, 0, kSkinWidth * s, kSkinHeight * s);
            gb->SetPicture(Picture("skin", s));
            batt->setGeometry(Scaled(kPowerLightArea, s));
            batt->SetPicture(Picture("batt", s));
            LCD->setGeometry(Scaled(kScreenArea, s));
            Core().LCDPos(LCD->x(), LCD->y());
        } else {
            setFixedSize(kLcdWidth * s, kLcdHeight * s);
            LCD->move(0, 0);
            Core().LCDPos(0, 0);
            batt->move(350, batt->y());  // out of sight
        }
        KeepOnScreen();
    }
    LayoutSettled = true;
    ApplyShape();
    Core().SetWindow(WindowHandle());
}

void TEmuWnd::ApplyShape() { setMask(QRegion(SkinOutline(ViewScale), Qt::WindingFill)); }

void TEmuWnd::SetStayOnTop(bool onTop) {
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
    // The flags change on the native window in place: setWindowFlag would re-create it,
    // hidden, and the dialogs kept above it would lose their owner.
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    overrideWindowFlags(flags);
    if (QWindow* native = windowHandle()) native->setFlags(flags);
}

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

void TEmuWnd::SetViewScale(int scale) {
    if (Fullscreenview1->isChecked()) {
        Fullscreenview1->setChecked(false);
        move(100, 5);
        Enterdebugger1->setEnabled(true);
        Showpercentageofactualspeed1->setEnabled(true);
        Stayontop1->setEnabled(true);
        SetStayOnTop(Stayontop1->isChecked());
    }
    Normal1xview1->setChecked(scale == 1);
    Large2xview1->setChecked(scale == 2);
    ViewScale = scale;
    Core().LCDScaleFact(scale);
    UpdateLayout();
    // The label's font keeps its size; only its anchor moves.
    PlaceSpeed(kSpeedRight * scale, kSpeedBottom * scale);
    // The screen at its new size at once, also while the machine is stopped and draws
    // no frames of its own.
    Core().PaintLCD();
}

void TEmuWnd::Normal1xview1Click() { SetViewScale(1); }

void TEmuWnd::Large2xcalculatorimage1Click() { SetViewScale(2); }

void TEmuWnd::Stayontop1Click() {
    SetStayOnTop(Stayontop1->isChecked());
    // Shaped again and handed to the core, as for a new native window.
    ApplyShape();
    Core().SetWindow(WindowHandle());
}

void TEmuWnd::Showskin1Click() {
    ShowSkin = Showskin1->isChecked();
    UpdateLayout();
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
