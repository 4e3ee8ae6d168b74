// The core's drawing surface on the host window: a small child widget that shows the
// LCD bitmap where the core places it. It never takes mouse input, so clicks on the
// skin beneath reach the host window.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace kstx {

class LcdCanvas : public QWidget {
    Q_OBJECT
public:
    explicit LcdCanvas(QWidget* window);

    // Shows width x height pixels (rows stridePixels apart; red bits 10-14, green 5-9,
    // blue 0-4) at (x, y) of the window, enlarged by the window's zoom (lcdzoom.h).
    // The pixels are copied as they stand, and painted when the event loop next runs:
    // of the frames presented in between (the core runs about two at a time) only the
    // last is painted, which is all the screen could have shown of them.
    void Present(const uint16_t* pixels, int width, int height, int stridePixels, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Follows the window's zoom property as it changes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Qt paints a widget into the device it redirects the paint to: the window's backing
    // store, or a picture for grab(). When that is a plain 32-bit image at one device
    // pixel per pixel, the enlarged rows are written into it here, within `region`:
    // setting up a painter costs more than the writing. False for any other device.
    bool PaintStraightIntoDevice(const QRegion& region);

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
