// The core's drawing surface on the host window: a small child widget that shows the
// LCD bitmap where the core places it. It never takes mouse input, so clicks on the
// skin beneath reach the host window.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>

namespace kstx {

class LcdCanvas : public QWidget {
    Q_OBJECT
public:
    explicit LcdCanvas(QWidget* window);

    // Shows width x height pixels (rows stridePixels apart; red bits 10-14, green 5-9,
    // blue 0-4) at (x, y) of the window, enlarged by the window's zoom (lcdzoom.h),
    // painted before returning while the window is visible. The pixels are read in
    // place, not copied: they must stay valid until the next Present or until the canvas
    // is destroyed, since a later expose repaints them.
    void Present(const uint16_t* pixels, int width, int height, int stridePixels, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const uint16_t* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    // The pixels in the backing store's own format, so that painting only enlarges
    // them: a picture in another format would be converted on every paint, on Qt's
    // worker threads.
    QImage frame_;
};

}  // namespace kstx
