#include "x11lcd.h"

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace kstx {

namespace {

// Render's format of 16-bit pixels laid out as the machine's colours are.
uint32_t Rgb555Format(const xcb_render_query_pict_formats_reply_t* formats) {
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats); it.rem;
         xcb_render_pictforminfo_next(&it)) {
        const xcb_render_pictforminfo_t& format = *it.data;
        const xcb_render_directformat_t& d = format.direct;
        if (format.type == XCB_RENDER_PICT_TYPE_DIRECT && format.depth == 16 && d.red_shift == 10 &&
            d.red_mask == 0x1F && d.green_shift == 5 && d.green_mask == 0x1F && d.blue_shift == 0 &&
            d.blue_mask == 0x1F && d.alpha_mask == 0)
            return format.id;
    }
    return 0;
}

uint32_t FormatOfVisual(const xcb_render_query_pict_formats_reply_t* formats, xcb_visualid_t visual) {
    for (auto screens = xcb_render_query_pict_formats_screens_iterator(formats); screens.rem;
         xcb_render_pictscreen_next(&screens))
        for (auto depths = xcb_render_pictscreen_depths_iterator(screens.data); depths.rem;
             xcb_render_pictdepth_next(&depths))
            for (auto visuals = xcb_render_pictdepth_visuals_iterator(depths.data); visuals.rem;
                 xcb_render_pictvisual_next(&visuals))
                if (visuals.data->visual == visual) return visuals.data->format;
    return 0;
}

// Whether the server takes depth-16 images as 16-bit pixels in our byte order.
bool TakesOurPixels(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == 16) return it.data->bits_per_pixel == 16;
    return false;
}

constexpr xcb_render_fixed_t kFixedOne = 1 << 16;

}  // namespace

std::unique_ptr<X11LcdOutput> X11LcdOutput::Open(xcb_connection_t* connection) {
    if (!connection || xcb_connection_has_error(connection) || !TakesOurPixels(connection)) return nullptr;
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(connection, &xcb_render_id);
    if (!render || !render->present) return nullptr;
    xcb_render_query_pict_formats_reply_t* formats =
        xcb_render_query_pict_formats_reply(connection, xcb_render_query_pict_formats(connection), nullptr);
    if (!formats) return nullptr;
    const uint32_t pictureFormat = Rgb555Format(formats);
    if (!pictureFormat) {
        std::free(formats);
        return nullptr;
    }
    return std::unique_ptr<X11LcdOutput>(new X11LcdOutput(connection, formats, pictureFormat));
}

X11LcdOutput::X11LcdOutput(xcb_connection_t* connection, xcb_render_query_pict_formats_reply_t* formats,
                           uint32_t pictureFormat)
    : connection_(connection), formats_(formats, &std::free), pictureFormat_(pictureFormat) {}

X11LcdOutput::~X11LcdOutput() {
    ReleasePixmap();
    if (windowPicture_) xcb_render_free_picture(connection_, windowPicture_);
    xcb_flush(connection_);
}

bool X11LcdOutput::UseWindow(uint32_t window) {
    // The window a widget had is gone when it has another: the server freed its picture
    // with it, so the old one is not freed here.
    window_ = window;
    windowPicture_ = 0;
    const auto attributes = std::unique_ptr<xcb_get_window_attributes_reply_t, void (*)(void*)>(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr),
        &std::free);
    const uint32_t format = attributes ? FormatOfVisual(formats_.get(), attributes->visual) : 0;
    if (!format) return false;
    windowPicture_ = xcb_generate_id(connection_);
    xcb_render_create_picture(connection_, windowPicture_, window, format, 0, nullptr);
    return true;
}

void X11LcdOutput::MakePixmap(int width, int height) {
    ReleasePixmap();
    width_ = width;
    height_ = height;
    zoom_ = 0;
    pixmap_ = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, 16, pixmap_, window_, static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    gc_ = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc_, pixmap_, 0, nullptr);
    pixmapPicture_ = xcb_generate_id(connection_);
    xcb_render_create_picture(connection_, pixmapPicture_, pixmap_, pictureFormat_, 0, nullptr);
}

void X11LcdOutput::ReleasePixmap() {
    if (!pixmap_) return;
    xcb_render_free_picture(connection_, pixmapPicture_);
    xcb_free_gc(connection_, gc_);
    xcb_free_pixmap(connection_, pixmap_);
    pixmap_ = pixmapPicture_ = gc_ = 0;
    width_ = height_ = 0;
}

void X11LcdOutput::SetZoom(int zoom) {
    zoom_ = zoom;
    // The server maps the centre of each window pixel back through this transform and
    // takes the picture's pixel there. A scale of 1/zoom rounded up in the server's
    // 16.16 fixed point lands every centre in its own pixel while the rounding, summed
    // over a row of 160, stays under half a window pixel: up to 14 times. Beyond, the
    // exact division of a projective transform does it, at more cost to the server.
    xcb_render_transform_t transform{};
    if (zoom <= 14) {
        transform.matrix11 = transform.matrix22 = (kFixedOne + zoom - 1) / zoom;
        transform.matrix33 = kFixedOne;
    } else {
        transform.matrix11 = transform.matrix22 = kFixedOne;
        transform.matrix33 = kFixedOne * zoom;
    }
    xcb_render_set_picture_transform(connection_, pixmapPicture_, transform);
}

bool X11LcdOutput::Show(uint32_t window, const uint16_t* pixels, int width, int height, int zoom, int top,
                        int bottom) {
    // The server pads rows to 4 bytes; the machine's 160 pixels need none.
    if (width % 2 != 0) return false;
    bool whole = false;
    if (window != window_) {
        if (!UseWindow(window)) return false;
        whole = true;
    }
    if (!windowPicture_) return false;
    if (width <= 0 || height <= 0 || zoom <= 0) return true;
    if (width != width_ || height != height_) {
        MakePixmap(width, height);
        whole = true;
    }
    if (whole) {
        top = 0;
        bottom = height - 1;
    }
    if (zoom != zoom_) SetZoom(zoom);
    top = std::max(top, 0);
    bottom = std::min(bottom, height - 1);
    if (top > bottom) return true;
    // In bands of rows that fit the server's largest request (a header of 24 bytes).
    const size_t rowBytes = static_cast<size_t>(width) * 2;
    const size_t largest = static_cast<size_t>(xcb_get_maximum_request_length(connection_)) * 4 - 24;
    const int band = std::max(1, static_cast<int>(largest / rowBytes));
    for (int row = top; row <= bottom; row += band) {
        const int rows = std::min(band, bottom + 1 - row);
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, gc_, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(rows), 0, static_cast<int16_t>(row), 0, 16,
                      static_cast<uint32_t>(rowBytes * rows),
                      reinterpret_cast<const uint8_t*>(pixels + static_cast<ptrdiff_t>(row) * width));
    }
    xcb_render_composite(connection_, XCB_RENDER_PICT_OP_SRC, pixmapPicture_, XCB_NONE, windowPicture_, 0,
                         static_cast<int16_t>(top * zoom), 0, 0, 0, static_cast<int16_t>(top * zoom),
                         static_cast<uint16_t>(width * zoom), static_cast<uint16_t>((bottom + 1 - top) * zoom));
    xcb_flush(connection_);
    return true;
}

}  // namespace kstx
