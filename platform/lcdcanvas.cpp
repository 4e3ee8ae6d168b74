#include "lcdcanvas.h"

#include "lcdzoom.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace kstx {

LcdCanvas::LcdCanvas(QWidget* window) : QWidget(window) {
    setObjectName("LcdCanvas");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Every pixel is painted each time: no background fill, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(0, 0, 0, 0);
}

void LcdCanvas::Present(const uint16_t* pixels, int width, int height, int stridePixels, int x,
                        int y) {
    pixels_ = pixels;
    width_ = width;
    height_ = height;
    stride_ = stridePixels;
    const int zoom = std::clamp(parentWidget()->property(kLcdZoomProperty).toInt(), 1, kMaxLcdZoom);
    const QRect place(x, y, width * zoom, height * zoom);
    if (geometry() != place) setGeometry(place);
    repaint();
}

void LcdCanvas::paintEvent(QPaintEvent*) {
    if (!pixels_ || width_ <= 0 || height_ <= 0) return;
    // Qt's RGB555 has the same layout as the bitmap (red high), so it is wrapped as is.
    const QImage frame(reinterpret_cast<const uchar*>(pixels_), width_, height_,
                       static_cast<qsizetype>(stride_) * 2, QImage::Format_RGB555);
    // Without smooth transformation the painter enlarges pixel for pixel.
    QPainter painter(this);
    painter.drawImage(rect(), frame);
}

}  // namespace kstx
