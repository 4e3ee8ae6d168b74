#include "lcdcanvas.h"

#include "lcdzoom.h"
#include "x11lcd.h"

#include <QDynamicPropertyChangeEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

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
    // On X the canvas is a window of its own that the X server paints (x11lcd.h), and
    // Qt's backing store is not involved.
    if (const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>())
        x11_ = X11LcdOutput::Open(x11->connection());
    if (x11_) {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_PaintOnScreen);
    }
}

LcdCanvas::~LcdCanvas() = default;

void LcdCanvas::FollowNewParentWindow() {
    const QWindow* parentWindow = parentWidget()->windowHandle();
    const WId now = parentWindow ? parentWindow->winId() : 0;
    if (now == parentWindow_) return;
    if (parentWindow_ && now) {
        destroy(true, true);
        create();
    }
    parentWindow_ = now;
}

bool LcdCanvas::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kLcdZoomProperty)
        zoom_ = ZoomOf(watched);
    return QWidget::eventFilter(watched, event);
}

void LcdCanvas::Present(const uint16_t* pixels, int width, int height, int stridePixels, int x,
                        int y, int changedTop, int changedBottom) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    bool whole = width != width_ || height != height_;
    width_ = width;
    height_ = height;
    picture_.resize(static_cast<size_t>(width) * height);
    if (whole) {
        changedTop = 0;
        changedBottom = height - 1;
    }
    // Only the rows that changed are painted, looked for where the caller says rows may
    // have: a game mostly moves a few sprites, and a still picture (a game waiting)
    // needs no paint at all.
    int firstChanged = height, lastChanged = -1;
    for (int row = std::max(changedTop, 0); row <= std::min(changedBottom, height - 1); ++row) {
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
    if (whole) {
        firstChanged = 0;
        lastChanged = height - 1;
    }
    if (lastChanged < firstChanged) return;
    if (x11_) {
        FollowNewParentWindow();
        ShowRowsThroughX11(firstChanged, lastChanged);
    } else {
        update(0, firstChanged * zoom_, width * zoom_, (lastChanged - firstChanged + 1) * zoom_);
    }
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

void ConvertRow(const uint16_t* in, int width, uint32_t* out) {
    const Rgb555Tables& tables = Tables();
    for (int x = 0; x < width; ++x) {
        const uint16_t pixel = in[x];
        out[x] = tables.high[pixel >> 8] | tables.low[pixel & 0xFF] | Widen((pixel >> 5) & 0x1F) << 8;
    }
}

bool IsPlain32BitImage(const QPaintDevice* device) {
    if (!device || device->devType() != QInternal::Image) return false;
    const auto* image = static_cast<const QImage*>(device);
    const QImage::Format format = image->format();
    return (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
            format == QImage::Format_ARGB32_Premultiplied) &&
           image->devicePixelRatio() == 1.0;
}

}  // namespace

bool LcdCanvas::PaintStraightIntoDevice(const QRegion& region) {
    if (sharedPainter()) return false;
    QPoint redirection;
    QPaintDevice* device = redirected(&redirection);
    const int zoom = width_ > 0 ? width() / width_ : 0;
    if (!IsPlain32BitImage(device) || zoom < 1 || width() != width_ * zoom || height() != height_ * zoom)
        return false;
    QImage& image = *static_cast<QImage*>(device);
    const QPoint origin = -redirection;  // the canvas's top-left in the image
    row_.resize(static_cast<size_t>(width_));
    for (const QRect& area : region) {
        const QRect part = area & rect() & image.rect().translated(-origin);
        const int left = part.left(), right = part.right();
        const uint32_t* above = nullptr;  // the row just written, for the rows that repeat it
        for (int y = part.top(); y <= part.bottom(); ++y) {
            auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y + origin.y())) + origin.x();
            if (above && y % zoom != 0) {
                std::copy(above + left, above + right + 1, out + left);
            } else if (zoom == 1) {  // the window's first size: pixel for pixel
                ConvertRow(picture_.data() + static_cast<ptrdiff_t>(y) * width_ + left, right - left + 1, out + left);
            } else {
                ConvertRow(picture_.data() + static_cast<ptrdiff_t>(y / zoom) * width_, width_, row_.data());
                for (int x = left, source = left / zoom; x <= right; ++source) {
                    const uint32_t colour = row_[source];
                    for (const int end = std::min(right, (source + 1) * zoom - 1); x <= end; ++x) out[x] = colour;
                }
            }
            above = out;
        }
    }
    return true;
}

void LcdCanvas::ShowRowsThroughX11(int top, int bottom) {
    if (!x11_ || width_ == 0 || width() == 0 || !windowHandle()) return;
    // The X window counts device pixels (more than the widget's on a scaled screen): each
    // of the picture's pixels must be a whole number of them.
    const qreal devicePixels = width() * devicePixelRatioF();
    const int zoom = qRound(devicePixels / width_);
    const auto window = static_cast<uint32_t>(windowHandle()->winId());
    if (zoom >= 1 && qAbs(devicePixels - zoom * width_) < 0.5 &&
        x11_->Show(window, picture_.data(), width_, height_, zoom, top, bottom))
        return;
    // The server cannot show this picture in this window: Qt paints it from now on.
    x11_.reset();
    setAttribute(Qt::WA_PaintOnScreen, false);
    update();
}

QPaintEngine* LcdCanvas::paintEngine() const { return x11_ ? nullptr : QWidget::paintEngine(); }

void LcdCanvas::paintEvent(QPaintEvent* event) {
    if (picture_.empty() || height() == 0) return;
    if (PaintStraightIntoDevice(event->region())) return;
    // Exposed on the screen, rather than painted for a picture of the canvas (render).
    QPoint offset;
    if (x11_ && !redirected(&offset)) {
        const int zoom = std::max(width() / std::max(width_, 1), 1);
        ShowRowsThroughX11(event->rect().top() / zoom, event->rect().bottom() / zoom);
        return;
    }
    if (frame_.width() != width_ || frame_.height() != height_) frame_ = QImage(width_, height_, QImage::Format_RGB32);
    // The picture's rows under the area to paint; only these are converted and drawn.
    const QRect area = event->rect() & rect();
    if (area.isEmpty()) return;
    const int top = area.top() * height_ / height();
    const int bottom = std::min(area.bottom() * height_ / height(), height_ - 1);
    for (int y = top; y <= bottom; ++y)
        ConvertRow(picture_.data() + static_cast<ptrdiff_t>(y) * width_, width_,
                   reinterpret_cast<uint32_t*>(frame_.scanLine(y)));
    // Without smooth transformation the painter enlarges pixel for pixel.
    const QRect rows(0, top, width_, bottom - top + 1);
    const QRect target(0, top * height() / height_, width(),
                       (bottom + 1) * height() / height_ - top * height() / height_);
    QPainter painter(this);
    painter.drawImage(target, frame_, rows);
}

}  // namespace kstx
