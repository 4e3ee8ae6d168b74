// The LCD as the X server shows it: every pixel of the picture on its own block of the
// screen at any zoom, rows presented later replacing only themselves, the whole picture
// shown again when Qt makes the window anew, and a picture the server cannot take painted by
// Qt instead.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <QWidget>

#include <vector>

#include "desktop_session.h"
#include "platform/lcdcanvas.h"
#include "platform/lcdzoom.h"

namespace kstx::test {
namespace {

// Each pixel differs from its neighbours, so a pixel shown one place off is caught.
std::vector<uint16_t> Pattern(int width, int height, int seed) {
    std::vector<uint16_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>((x * 37 + y * 1021 + seed * 7919) & 0x7FFF);
    return pixels;
}

// What the screen shows of `pixels` enlarged `zoom` times: each 5-bit channel widened
// with its top bits repeated below.
QImage Enlarged(const std::vector<uint16_t>& pixels, int width, int height, int zoom) {
    QImage image(width * zoom, height * zoom, QImage::Format_RGB32);
    const auto widen = [](int channel) { return channel << 3 | channel >> 2; };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const uint16_t pixel = pixels[static_cast<size_t>(y / zoom) * width + x / zoom];
            image.setPixel(x, y, qRgb(widen(pixel >> 10 & 0x1F), widen(pixel >> 5 & 0x1F), widen(pixel & 0x1F)));
        }
    return image;
}

// Shows `window` and waits until it is on the screen. The window manager, started for
// these tests a moment ago, may pass over the request to map it: it is made again now
// and then.
bool ShowMapped(QWidget& window) {
    window.show();
    QElapsedTimer sinceAsked;
    sinceAsked.start();
    return WaitFor([&] {
        if (window.windowHandle()->isExposed()) return true;
        if (sinceAsked.elapsed() >= 3000) {
            window.hide();
            window.show();
            sinceAsked.start();
        }
        return false;
    });
}

class LcdOutputTest : public ::testing::TestWithParam<std::tuple<int, int, int>> {
protected:
    static constexpr QPoint kPlace{8, 12};  // where the canvas lies in the window

    QWidget window;
    LcdCanvas* canvas = nullptr;

    void Open(int width, int height, int zoom) {
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        window.setProperty(kLcdZoomProperty, zoom);
        window.setGeometry(QRect(QPoint(20, 20), QSize(width, height) * zoom + QSize(16, 20)));
        canvas = new LcdCanvas(&window);
        ASSERT_TRUE(ShowMapped(window));
    }

    // What the screen shows where the canvas lies, in the screen's own pixels.
    QImage OnScreen() const {
        const QPoint at = canvas->mapToGlobal(QPoint(0, 0));
        QImage shown = window.screen()
                           ->grabWindow(0, at.x(), at.y(), canvas->width(), canvas->height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
        shown.setDevicePixelRatio(1);
        return shown;
    }

    bool Shows(const QImage& expected) const {
        return WaitFor([&] { return OnScreen() == expected; });
    }
};

TEST_P(LcdOutputTest, ShowsEveryPixelInItsPlaceAndOnlyTheRowsThatChange) {
    const auto [width, height, zoom] = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(width, height, zoom));
    std::vector<uint16_t> pixels = Pattern(width, height, 1);
    canvas->Present(pixels.data(), width, height, width, kPlace.x(), kPlace.y(), 0, height - 1);
    EXPECT_TRUE(Shows(Enlarged(pixels, width, height, zoom)));

    // A few rows change: they are shown new, the others as they were.
    const std::vector<uint16_t> other = Pattern(width, height, 2);
    for (int y = height / 3; y < height / 3 + 3; ++y)
        std::copy_n(other.begin() + y * width, width, pixels.begin() + y * width);
    canvas->Present(pixels.data(), width, height, width, kPlace.x(), kPlace.y(), height / 3, height / 3 + 2);
    const QImage expected = Enlarged(pixels, width, height, zoom);
    EXPECT_TRUE(Shows(expected));

    // A picture of the canvas (screenshots) is what the screen shows.
    QImage rendered(canvas->size(), QImage::Format_RGB32);
    canvas->render(&rendered);
    EXPECT_EQ(rendered, expected);
}

// Up to 14 times the server enlarges through a rounded scale, beyond through an exact
// division; an odd width the server is not given at all, and Qt paints it.
INSTANTIATE_TEST_SUITE_P(Zooms, LcdOutputTest,
                         ::testing::Values(std::tuple{160, 144, 1}, std::tuple{160, 144, 3},
                                           std::tuple{64, 48, 14}, std::tuple{40, 30, 15},
                                           std::tuple{21, 13, 5}));

TEST_F(LcdOutputTest, ShowsThePictureAgainInTheWindowQtMakesAnew) {
    ASSERT_NO_FATAL_FAILURE(Open(160, 144, 2));
    std::vector<uint16_t> pixels = Pattern(160, 144, 3);
    canvas->Present(pixels.data(), 160, 144, 160, kPlace.x(), kPlace.y(), 0, 143);
    ASSERT_TRUE(Shows(Enlarged(pixels, 160, 144, 2)));
    // Changing this flag makes every X window of the console anew; the game goes on
    // presenting pictures, and a row changes.
    window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    ASSERT_TRUE(ShowMapped(window));
    pixels[5 * 160] ^= 0x7FFF;
    canvas->Present(pixels.data(), 160, 144, 160, kPlace.x(), kPlace.y(), 0, 143);
    EXPECT_TRUE(Shows(Enlarged(pixels, 160, 144, 2)));
}

// On a scaled screen the X window counts device pixels, here twice the widget's. Qt
// takes the scale when the program starts, so the test runs again in a program of its
// own (with a desktop of its own).
TEST_F(LcdOutputTest, FillsTheCanvasOnAScaledScreen) {
    if (qEnvironmentVariable("QT_SCALE_FACTOR") != "2") {
        QProcess scaled;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_SCALE_FACTOR", "2");
        scaled.setProcessEnvironment(environment);
        scaled.setProcessChannelMode(QProcess::ForwardedChannels);
        scaled.start(QCoreApplication::applicationFilePath(),
                     {"--gtest_filter=LcdOutputTest.FillsTheCanvasOnAScaledScreen"});
        ASSERT_TRUE(scaled.waitForFinished(240000));
        EXPECT_EQ(scaled.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(scaled.exitCode(), 0);
        return;
    }
    ASSERT_NO_FATAL_FAILURE(Open(160, 144, 1));
    ASSERT_EQ(canvas->devicePixelRatioF(), 2.0);
    const std::vector<uint16_t> pixels = Pattern(160, 144, 4);
    canvas->Present(pixels.data(), 160, 144, 160, kPlace.x(), kPlace.y(), 0, 143);
    EXPECT_TRUE(Shows(Enlarged(pixels, 160, 144, 2)));
}

}  // namespace
}  // namespace kstx::test
