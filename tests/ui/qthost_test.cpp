// The Qt host: message boxes through its hook or a real QMessageBox, and the LCD canvas
// that paints the core's bitmap on the host window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <vector>

#include "debugger/ui/debugwarndlg.h"
#include "modal_helper.h"
#include "platform/lcdcanvas.h"
#include "platform/lcdzoom.h"
#include "qthost_fixture.h"

namespace kstx {
namespace {

constexpr uint16_t kRed = 0x7C00;  // display colours: red in bits 10-14
constexpr uint16_t kGreen = 0x03E0;
constexpr uint16_t kBlue = 0x001F;

// A stand-in for the front end's window that notes the clicks it receives.
class HostWindow : public QWidget {
public:
    HostWindow() {
        resize(400, 360);
        setAutoFillBackground(true);
        setPalette(QPalette(Qt::black));
    }
    std::vector<QPoint> clicks;

protected:
    void mousePressEvent(QMouseEvent* event) override { clicks.push_back(event->position().toPoint()); }
};

// What a pixel of the window shows: 'R', 'G' or 'B' for a full primary (5-bit 31 comes
// out at 248 or more, depending on how the channels are widened), 'K' for black.
char Classify(const QColor& c) {
    auto full = [](int v) { return v >= 248; };
    if (full(c.red()) && c.green() == 0 && c.blue() == 0) return 'R';
    if (c.red() == 0 && full(c.green()) && c.blue() == 0) return 'G';
    if (c.red() == 0 && c.green() == 0 && full(c.blue())) return 'B';
    if (c.red() == 0 && c.green() == 0 && c.blue() == 0) return 'K';
    return '?';
}
char PixelAt(QWidget& window, int x, int y) { return Classify(window.grab().toImage().pixelColor(x, y)); }

using QtHostMessages = test::QtHostTest;

TEST_F(QtHostMessages, TheHookReceivesTheCoresMessagesInsteadOfTheScreen) {
    // A cartridge type the loader refuses reports through the host.
    test::TempRomFile rom(test::BuildRomImage({0x00}, 0x0100, /*cartType=*/0xFC));
    KSTX_LoadROM(rom.Path().c_str());
    EXPECT_FALSE(Machine.RomLoaded);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Error");
    EXPECT_EQ(messages[0].icon, MsgIcon::Error);
    EXPECT_EQ(messages[0].owner, MsgOwner::None);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(QtHostMessages, WithoutAHookAMessageBoxIsShownOwnedAsAsked) {
    host.SetMessageHook(nullptr);
    struct Seen {
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QWidget* parent = nullptr;
    } seen;
    whenModalAppears<QMessageBox>([&](QMessageBox* box) {
        seen = {box->windowTitle(), box->text(), box->icon(), box->parentWidget()};
        box->button(QMessageBox::Ok)->click();
    });
    host.MessageBox(MsgOwner::DebuggerWindow, "Debug Warning", "DMA was enabled", MsgIcon::Warning);
    EXPECT_EQ(seen.caption, "Debug Warning");
    EXPECT_EQ(seen.text, "DMA was enabled");
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.parent, wnd);

    whenModalAppears<QMessageBox>([&](QMessageBox* box) {
        seen = {box->windowTitle(), box->text(), box->icon(), box->parentWidget()};
        box->button(QMessageBox::Ok)->click();
    });
    host.MessageBox(MsgOwner::None, "Error", "No audio devices present", MsgIcon::Error);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.parent, nullptr) << "headless: there is no host window";

    // With a host window, the core's own messages belong to it.
    HostWindow console;
    console.show();
    host.BindWindow(reinterpret_cast<intptr_t>(&console));
    whenModalAppears<QMessageBox>([&](QMessageBox* box) {
        seen.parent = box->parentWidget();
        box->button(QMessageBox::Ok)->click();
    });
    host.MessageBox(MsgOwner::None, "Error", "Unsupported ROM size", MsgIcon::Error);
    EXPECT_EQ(seen.parent, &console);
    host.ReleaseWindow();
}

TEST_F(QtHostMessages, TheDebuggerAndTheWarningsDialogStayAboveTheHostWindow) {
    HostWindow console;
    console.show();
    console.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&console));
    host.BindWindow(reinterpret_cast<intptr_t>(&console));

    for (const bool onTop : {true, false}) {
        console.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        console.show();
        KSTX_EnterDebug();
        ASSERT_TRUE(QTest::qWaitForWindowActive(wnd)) << "F5, F7 and F8 must reach the debugger";
        EXPECT_EQ(wnd->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop)
            << "in the console's stacking layer";
    }

    QWindow* warningsOwner = nullptr;
    whenModalAppears<TDebugWarnDlg>([&](TDebugWarnDlg* dialog) {
        warningsOwner = dialog->windowHandle()->transientParent();
    });
    KSTX_DebugWarnDlg();
    EXPECT_EQ(warningsOwner, console.windowHandle());
    wnd->hide();
    host.ReleaseWindow();
}

class LcdCanvasTest : public test::QtHostTest {
protected:
    HostWindow window;
    // A 160 x 144 picture in a 320-pixel-wide bitmap: green with a red top-left and a
    // blue bottom-right corner.
    std::vector<uint16_t> bitmap = std::vector<uint16_t>(320 * 288, kGreen);

    void SetUp() override {
        QtHostTest::SetUp();
        bitmap[0] = kRed;
        bitmap[143 * 320 + 159] = kBlue;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void TearDown() override {
        host.ReleaseWindow();
        QtHostTest::TearDown();
    }

    // Rows `top` to `bottom` may have changed since the last paint.
    void Paint(int x, int y, int top = 0, int bottom = 143) {
        host.PaintBitmap(bitmap.data(), 160, 144, 320, x, y, top, bottom);
    }
};

TEST_F(LcdCanvasTest, PaintsTheBitmapAtTheLcdPosition) {
    host.BindWindow(reinterpret_cast<intptr_t>(&window));
    Paint(20, 30);
    EXPECT_EQ(PixelAt(window, 20, 30), 'R');
    EXPECT_EQ(PixelAt(window, 21, 31), 'G');
    EXPECT_EQ(PixelAt(window, 179, 173), 'B');
    EXPECT_EQ(PixelAt(window, 19, 30), 'K');  // the window itself around it
    EXPECT_EQ(PixelAt(window, 180, 173), 'K');

    Paint(100, 0);  // moved by the next paint
    EXPECT_EQ(PixelAt(window, 100, 0), 'R');
    EXPECT_EQ(PixelAt(window, 20, 30), 'K');
}

// The canvas keeps a copy of each frame: a change anywhere, in the first row or the
// last, shows at the next paint, and one like the last stays as it was.
TEST_F(LcdCanvasTest, EachFramesChangesShowWherePresentedAgain) {
    host.BindWindow(reinterpret_cast<intptr_t>(&window));
    Paint(0, 0);
    bitmap[0] = kBlue;
    bitmap[143 * 320 + 159] = kRed;
    Paint(0, 0);
    EXPECT_EQ(PixelAt(window, 0, 0), 'B');
    EXPECT_EQ(PixelAt(window, 159, 143), 'R');
    bitmap[143 * 320 + 159] = kGreen;
    Paint(0, 0);
    EXPECT_EQ(PixelAt(window, 0, 0), 'B');
    EXPECT_EQ(PixelAt(window, 159, 143), 'G');
    Paint(0, 0);
    EXPECT_EQ(PixelAt(window, 159, 143), 'G');
}

// Notes the areas a widget is asked to paint.
class PaintedAreas : public QObject {
public:
    explicit PaintedAreas(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<QRect> areas;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) areas.push_back(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
};

// A frame that differs in a few rows paints those rows again, enlarged, and nothing
// else; what the window then shows (its backing store, not a fresh rendering) is the
// whole new frame.
TEST_F(LcdCanvasTest, AFramePaintsOnlyTheRowsThatChanged) {
    window.setProperty(kLcdZoomProperty, 2);
    host.BindWindow(reinterpret_cast<intptr_t>(&window));
    Paint(0, 0);
    QCoreApplication::processEvents();
    PaintedAreas painted(host.Canvas());
    bitmap[70 * 320 + 5] = kRed;
    bitmap[72 * 320 + 150] = kBlue;
    Paint(0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(painted.areas, std::vector<QRect>{QRect(0, 140, 320, 6)});

    painted.areas.clear();
    Paint(0, 0);  // the same frame again
    QCoreApplication::processEvents();
    EXPECT_TRUE(painted.areas.empty());

    // Rows the core says are as they were are not looked at.
    bitmap[100 * 320] = kRed;
    Paint(0, 0, 0, 99);
    QCoreApplication::processEvents();
    EXPECT_TRUE(painted.areas.empty());
    bitmap[100 * 320] = kGreen;

    const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
    const auto colour = [&](int x, int y) { return shown.pixelColor(2 * x + 1, 2 * y + 1).rgb(); };
    EXPECT_EQ(colour(0, 0), QColor(Qt::red).rgb()) << "the first row";
    EXPECT_EQ(colour(5, 70), QColor(Qt::red).rgb());
    EXPECT_EQ(colour(6, 70), colour(1, 1)) << "green";
    EXPECT_EQ(colour(150, 72), QColor(Qt::blue).rgb());
    EXPECT_EQ(colour(159, 143), QColor(Qt::blue).rgb()) << "the last row";
}

TEST_F(LcdCanvasTest, TheExportsPaintTheCoresBitmap) {
    KSTX_SetWindow(reinterpret_cast<intptr_t>(&window));
    KSTX_LCDScaleFact(1);
    KSTX_LCDPos(12, 34);
    HostRec.RowPointers[0][0] = kRed;
    HostRec.RowPointers[143][159] = kBlue;
    KSTX_PaintLCD();
    EXPECT_EQ(PixelAt(window, 12, 34), 'R');
    EXPECT_EQ(PixelAt(window, 12 + 159, 34 + 143), 'B');
    EXPECT_EQ(PixelAt(window, 12 + 160, 34 + 143), 'K');
    KSTX_SetWindow(0);
    KSTX_LCDScaleFact(2);
    KSTX_LCDPos(0, 0);
}

TEST_F(LcdCanvasTest, TheWindowsZoomEnlargesThePicturePixelForPixel) {
    window.resize(1000, 900);
    host.BindWindow(reinterpret_cast<intptr_t>(&window));
    const struct {
        QVariant zoom;
        int shown;  // the zoom that takes effect
    } cases[] = {{3, 3}, {2, 2}, {1, 1}, {QVariant(), 1}, {0, 1}, {-4, 1}, {"many", 1},
                 {1000, kMaxLcdZoom}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom.toString().toStdString());
        window.setProperty(kLcdZoomProperty, c.zoom);
        Paint(10, 20);
        const int z = c.shown;
        EXPECT_EQ(host.Canvas()->geometry(), QRect(10, 20, 160 * z, 144 * z));
        if (z > 4) continue;  // beyond the window: the size tells enough
        // The corner pixels become whole z x z blocks, with nothing blended at their edges:
        // in a fresh rendering of the window (grab) and in what its backing store shows,
        // which the canvas writes itself.
        QCoreApplication::processEvents();
        const QImage rendered = window.grab().toImage();
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        for (const QImage* image : {&rendered, &shown}) {
            SCOPED_TRACE(image == &shown ? "shown" : "rendered");
            const auto at = [&](int x, int y) { return Classify(image->pixelColor(x, y)); };
            EXPECT_EQ(at(10, 20), 'R');
            EXPECT_EQ(at(10 + z - 1, 20 + z - 1), 'R');
            EXPECT_EQ(at(10 + z, 20), 'G');
            EXPECT_EQ(at(10 + 159 * z, 20 + 143 * z), 'B');
            EXPECT_EQ(at(10 + 160 * z - 1, 20 + 144 * z - 1), 'B');
            EXPECT_EQ(at(10 + 159 * z - 1, 20 + 144 * z - 1), 'G');
            EXPECT_EQ(at(10 + 160 * z, 20 + 144 * z - 1), 'K');
        }
    }
}

TEST_F(LcdCanvasTest, ClicksOnThePictureReachTheHostWindow) {
    host.BindWindow(reinterpret_cast<intptr_t>(&window));
    Paint(20, 30);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 60));
    ASSERT_EQ(window.clicks.size(), 1u);
    EXPECT_EQ(window.clicks[0], QPoint(50, 60));
}

TEST_F(LcdCanvasTest, RebindingFollowsTheNewWindow) {
    host.BindWindow(reinterpret_cast<intptr_t>(&window));
    Paint(20, 30);
    {
        HostWindow other;
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        host.BindWindow(reinterpret_cast<intptr_t>(&other));
        Paint(5, 6);
        EXPECT_EQ(host.Canvas()->parentWidget(), &other);
        EXPECT_EQ(PixelAt(other, 5, 6), 'R');
        EXPECT_EQ(PixelAt(window, 20, 30), 'K');
    }
    // The window it was bound to is gone: painting is a no-op, not a crash.
    EXPECT_EQ(host.Canvas(), nullptr);
    Paint(0, 0);
    host.BindWindow(reinterpret_cast<intptr_t>(&window));
    Paint(1, 2);
    EXPECT_EQ(PixelAt(window, 1, 2), 'R');
}

}  // namespace
}  // namespace kstx
