// The core's drawing surface on the host window: a small child widget that shows the
// LCD bitmap where the core places it. It never takes mouse input, so clicks on the
// skin beneath reach the host window.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

namespace kstx {

class X11LcdOutput;

class LcdCanvas : public QWidget {
    Q_OBJECT
public:
    explicit LcdCanvas(QWidget* window);
    ~LcdCanvas() override;

    // Shows width x height pixels (rows stridePixels apart; red bits 10-14, green 5-9,
    // blue 0-4) at (x, y) of the window, enlarged by the window's zoom (lcdzoom.h). Rows
    // outside changedTop to changedBottom are taken to be as last presented.
    // The pixels are copied as they stand. The X server is sent the changed rows at
    // once: a show costs little, and while a game plays at speed the core presents only
    // the frames the screen can show (the last of each of its calls). Qt paints them
    // when the event loop next runs, the last of the frames presented in between.
    void Present(const uint16_t* pixels, int width, int height, int stridePixels, int x, int y,
                 int changedTop, int changedBottom);

protected:
    void paintEvent(QPaintEvent* event) override;
    // None while the X server paints the canvas: Qt must not paint it then.
    QPaintEngine* paintEngine() const override;
    // Follows the window's zoom property as it changes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Qt paints a widget into the device it redirects the paint to: the window's backing
    // store, or a picture for grab(). When that is a plain 32-bit image at one device
    // pixel per pixel, the enlarged rows are written into it here, within `region`:
    // setting up a painter costs more than the writing. False for any other device.
    bool PaintStraightIntoDevice(const QRegion& region);

    // Shows rows top to bottom of the picture through the X server, or leaves the
    // canvas to Qt's painting from now on when the server cannot show it.
    void ShowRowsThroughX11(int top, int bottom);
    // Qt makes the console's X window anew for some changes of its flags and leaves the
    // canvas with its old window, gone with the old parent: the canvas makes its own
    // anew when it sees that, before it shows the next picture.
    void FollowNewParentWindow();

    std::unique_ptr<X11LcdOutput> x11_;
    WId parentWindow_ = 0;  // the console's X window the canvas's own lies in
    int zoom_ = 1;  // the window's zoom, kept rather than looked up by name every frame
    std::vector<uint16_t> picture_;  // the last frame presented, rows packed
    int width_ = 0;
    int height_ = 0;
    // The pixels in the backing store's own format, so that painting only enlarges
    // them: a picture in another format would be converted on every paint, on Qt's
    // worker threads.
    QImage frame_;
    std::vector<uint32_t> row_;  // one row of the picture in that format
};

}  // namespace kstx
