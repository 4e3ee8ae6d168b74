#include "lcdcanvas.h"

#include "lcdzoom.h"

#include <QDynamicPropertyChangeEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace kstx {

namespace {

int ZoomOf(const QObject* window) {
    return std::clamp(window->property(kLcdZoomProperty).toInt(), 1, kMaxLcdZoom);
}

}  // namespace

LcdCanvas::LcdCanvas(QWidget* window) : QWidget(window) {
    setObjectName("LcdCanvas");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Every pixel is painted each time: no background fill, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(0, 0, 0, 0);
    zoom_ = ZoomOf(window);
    window->installEventFilter(this);
}

bool LcdCanvas::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kLcdZoomProperty)
        zoom_ = ZoomOf(watched);
    return QWidget::eventFilter(watched, event);
}

void LcdCanvas::Present(const uint16_t* pixels, int width, int height, int stridePixels, int x,
                        int y) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    bool whole = width != width_ || height != height_;
    width_ = width;
    height_ = height;
    picture_.resize(static_cast<size_t>(width) * height);
    // Only the rows that changed are painted: a game mostly moves a few sprites, and a
    // still picture (a game waiting) needs no paint at all.
    int firstChanged = height, lastChanged = -1;
    for (int row = 0; row < height; ++row) {
        const uint16_t* in = pixels + static_cast<ptrdiff_t>(row) * stridePixels;
        uint16_t* kept = picture_.data() + static_cast<ptrdiff_t>(row) * width;
        if (!whole && std::equal(in, in + width, kept)) continue;
        std::copy_n(in, width, kept);
        firstChanged = std::min(firstChanged, row);
        lastChanged = row;
    }
    const QRect place(x, y, width * zoom_, height * zoom_);
    if (geometry() != place) {
        setGeometry(place);
        whole = true;
    }
    if (whole)
        update();
    else if (lastChanged >= firstChanged)
        update(0, firstChanged * zoom_, width * zoom_, (lastChanged - firstChanged + 1) * zoom_);
}

namespace {

// RGB555 to 0xFFRRGGBB, each 5-bit channel widened as Qt widens it (the top bits
// repeated below): blue from the low byte and red from the high byte through two small
// tables, green, which straddles the bytes, worked out.
struct Rgb555Tables {
    uint32_t low[256];   // blue
    uint32_t high[256];  // red, and the opaque alpha
};

uint32_t Widen(int channel) { return static_cast<uint32_t>(channel << 3 | channel >> 2); }

const Rgb555Tables& Tables() {
    static const Rgb555Tables tables = [] {
        Rgb555Tables t{};
        for (int byte = 0; byte < 256; ++byte) {
            t.low[byte] = Widen(byte & 0x1F);
            t.high[byte] = 0xFF000000u | Widen((byte >> 2) & 0x1F) << 16;
        }
        return t;
    }();
    return tables;
}

}  // namespace

void LcdCanvas::paintEvent(QPaintEvent* event) {
    if (picture_.empty() || height() == 0) return;
    if (frame_.width() != width_ || frame_.height() != height_) frame_ = QImage(width_, height_, QImage::Format_RGB32);
    // The picture's rows under the area to paint; only these are converted and drawn.
    const QRect area = event->rect() & rect();
    if (area.isEmpty()) return;
    const int top = area.top() * height_ / height();
    const int bottom = std::min(area.bottom() * height_ / height(), height_ - 1);
    const Rgb555Tables& tables = Tables();
    for (int y = top; y <= bottom; ++y) {
        const uint16_t* in = picture_.data() + static_cast<ptrdiff_t>(y) * width_;
        auto* out = reinterpret_cast<uint32_t*>(frame_.scanLine(y));
        for (int x = 0; x < width_; ++x) {
            const uint16_t pixel = in[x];
            out[x] = tables.high[pixel >> 8] | tables.low[pixel & 0xFF] | Widen((pixel >> 5) & 0x1F) << 8;
        }
    }
    // Without smooth transformation the painter enlarges pixel for pixel.
    const QRect rows(0, top, width_, bottom - top + 1);
    const QRect target(0, top * height() / height_, width(),
                       (bottom + 1) * height() / height_ - top * height() / height_);
    QPainter painter(this);
    painter.drawImage(target, frame_, rows);
}

}  // namespace kstx
