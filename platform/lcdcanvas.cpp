#include "lcdcanvas.h"

#include <QImage>
#include <QPainter>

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
    const QRect place(x, y, width, height);
    if (geometry() != place) setGeometry(place);
    repaint();
}

void LcdCanvas::paintEvent(QPaintEvent*) {
    if (!pixels_ || width_ <= 0 || height_ <= 0) return;
    // Qt's RGB555 has the same layout as the bitmap (red high), so it is wrapped as is.
    const QImage frame(reinterpret_cast<const uchar*>(pixels_), width_, height_,
                       static_cast<qsizetype>(stride_) * 2, QImage::Format_RGB555);
    QPainter painter(this);
    painter.drawImage(0, 0, frame);
}

}  // namespace kstx
